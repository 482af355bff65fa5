/*
 * Keeps one atomic pointer per interface slot, with a getter and a setter generated for it. The
 * setter stores with release order and the getter loads with acquire order, so a thread that reads
 * a non-null pointer also sees what the setting thread wrote to the object beforehand. A slot
 * holds the bare pointer and never deletes it.
 */
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <atomic>

// The header undefines its declaring macro of this name, which leaves the name free here. The
// pointer is constant-initialised, so a getter called during static initialisation already reads
// null.
#define KOLVI_MODULE_INTERFACE_SLOT(Type, Name)                                                                        \
    namespace                                                                                                          \
    {                                                                                                                  \
        std::atomic<Type*> g_Slot##Name{nullptr};                                                                      \
    }                                                                                                                  \
    Type* Get##Name()                                                                                                  \
    {                                                                                                                  \
        return g_Slot##Name.load(std::memory_order_acquire);                                                           \
    }                                                                                                                  \
    void Set##Name(Type* value)                                                                                        \
    {                                                                                                                  \
        g_Slot##Name.store(value, std::memory_order_release);                                                          \
    }

KOLVI_MODULE_INTERFACE_SLOT(ICaptureScreenshot, CaptureScreenshotImplementation)

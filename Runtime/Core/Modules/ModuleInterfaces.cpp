#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <atomic>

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

KOLVI_MODULE_INTERFACE_SLOT(IAnimation, IAnimation)
KOLVI_MODULE_INTERFACE_SLOT(IAudio, IAudio)
KOLVI_MODULE_INTERFACE_SLOT(IEnlighten, IEnlighten)
KOLVI_MODULE_INTERFACE_SLOT(IIMGUI, IIMGUI)
KOLVI_MODULE_INTERFACE_SLOT(IParticleSystem, IParticleSystem)
KOLVI_MODULE_INTERFACE_SLOT(IPhysics, IPhysics)
KOLVI_MODULE_INTERFACE_SLOT(IPhysics2D, IPhysics2D)
KOLVI_MODULE_INTERFACE_SLOT(IRaycast, IRaycast)
KOLVI_MODULE_INTERFACE_SLOT(ITextRendering, ITextRendering)
KOLVI_MODULE_INTERFACE_SLOT(IVRDevice, IVRDevice)
KOLVI_MODULE_INTERFACE_SLOT(IVRDeviceInitialization, VRDeviceInitialization)
KOLVI_MODULE_INTERFACE_SLOT(IVideo, IVideo)
KOLVI_MODULE_INTERFACE_SLOT(IWind, IWind)
KOLVI_MODULE_INTERFACE_SLOT(IAnalytics, AnalyticsInterface)
KOLVI_MODULE_INTERFACE_SLOT(ICaptureScreenshot, CaptureScreenshotImplementation)
KOLVI_MODULE_INTERFACE_SLOT(IXRPreInit, XRPreInitInterface)

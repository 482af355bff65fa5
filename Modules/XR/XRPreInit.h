#pragma once
// An early entry point for XR runtimes that must be consulted before the graphics device
// exists. Just before the device is created the engine publishes a registration table in
// the plug-in interface registry and, when the boot configuration's
// "xrsdk-pre-init-library" names a library, loads it and calls its "XRSDKPreInit" with the
// registry, so the library can register a provider. The four queries forward to the
// provider, or give fixed answers without one. The library name comes from the bundle: only
// a plain file name is used, found as "lib<name>.so" in the application's "Frameworks"
// folder (after the statically linked plug-ins).
//
// Threading: the provider is read and replaced under a mutex, so a library may register
// from another thread while the engine queries; the pre-graphics step runs on the main
// thread.

#include "Modules/XR/XRPluginInterface.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

struct XRPreInitProvider
{
    void* userData;
    int32_t (*QueryPreInitValue)(void* userData, uint64_t* value);
    int32_t (*QueryPreInitValueFor)(void* userData, uint32_t input, uint64_t input64, uint64_t* value);
    int32_t (*QueryPreInitNameListA)(void* userData, uint32_t capacity, uint32_t* count, char* buffer);
    int32_t (*QueryPreInitNameListB)(void* userData, uint32_t capacity, uint32_t* count, char* buffer);
};

struct XRPreInitInterface : IKolviInterface
{
    void (*RegisterPreInitProvider)(const XRPreInitProvider* provider);
};
inline constexpr KolviInterfaceGUID kKolviXRPreInitInterfaceGUID = {0x4e5eb567159f4848ULL, 0x9969601f505a455eULL};
typedef void (*XRSDKPreInitFunction)(IKolviInterfaces* interfaces);
inline constexpr const char* kXRSDKPreInitSymbol = "XRSDKPreInit";
inline constexpr const char* kXRPreInitLibraryBootKey = "xrsdk-pre-init-library";

class XRPreInit
{
  public:
    XRPreInit();
    virtual ~XRPreInit();
    XRPreInit(const XRPreInit&) = delete;
    XRPreInit& operator=(const XRPreInit&) = delete;

    virtual int32_t QueryPreInitValue(uint64_t* value);
    virtual int32_t QueryPreInitValueFor(uint32_t input, uint64_t input64, uint64_t* value);
    virtual int32_t QueryPreInitNameListA(uint32_t capacity, uint32_t* count, char* buffer);
    virtual int32_t QueryPreInitNameListB(uint32_t capacity, uint32_t* count, char* buffer);

    // A null provider is ignored; a later one replaces an earlier one.
    void RegisterPreInitProvider(const XRPreInitProvider* provider);
    // Publishes the table, then loads the boot configuration's library, if any.
    void RunPreGraphicsStep();

  private:
    Mutex m_Mutex;
    XRPreInitProvider m_Provider{};
};

// The engine's pre-initialisation interface; null before the XR module makes it.
XRPreInit* GetXRPreInit();
void CreateXRPreInit();
void DestroyXRPreInit();

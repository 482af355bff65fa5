#pragma once
// What an XR plug-in sees of the engine: the C records it fills and the interface tables it
// fetches from the plug-in interface registry. Nothing here is engine code; a plug-in
// includes only this header and Runtime/PluginInterface/PluginInterfaceRegistry.h.
//
// Loading: the engine opens "lib<libraryName>.so" from the plug-in's own folder (the folder
// of its KolviSubsystemsManifest.json) and calls its `KolviXRPluginLoad` with the registry.
// The plug-in fetches a kind's table by that kind's identifier and registers one lifecycle
// provider per descriptor it implements, before `KolviXRPluginLoad` returns. The library
// stays mapped for the rest of the process: provider pointers outlive a reload.
//
// Threading: everything on the main thread.

#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <cstdint>

// The limit on plug-in names and subsystem ids handed to RegisterLifecycleProvider: a name
// of this many bytes or more is refused.
inline constexpr int kKolviXRStringSize = 128;

typedef void* KolviSubsystemHandle;
typedef int32_t KolviSubsystemErrorCode;

enum KolviRegisterResult : int32_t
{
    kKolviRegisterResultOk = 0,
    kKolviRegisterResultNoMatchingDescriptor = 1,
    kKolviRegisterResultInvalidArguments = 2,
};

// Initialize and Start answer 0 on success; the results of Stop and Shutdown are ignored.
struct KolviLifecycleProvider
{
    void* userData;
    KolviSubsystemErrorCode (*Initialize)(KolviSubsystemHandle handle, void* argument);
    KolviSubsystemErrorCode (*Start)(KolviSubsystemHandle handle, void* argument);
    KolviSubsystemErrorCode (*Stop)(KolviSubsystemHandle handle, void* argument);
    KolviSubsystemErrorCode (*Shutdown)(KolviSubsystemHandle handle, void* argument);
};

// The argument of every lifecycle call of a managed provider: made fresh and zero-filled
// for each call; both texts are cut to fit and always NUL-terminated.
struct XRManagedProviderInfo
{
    void* userData;
    char manifestPath[256];
    char id[128];
};

typedef int32_t (*KolviRegisterLifecycleProviderFunction)(const char* pluginName, const char* id,
                                                          const KolviLifecycleProvider* provider);

// Every kind's table starts with RegisterLifecycleProvider; a kind's own functions follow it
// in that kind's table.
struct IKolviXRSubsystemInterface : IKolviInterface
{
    KolviRegisterLifecycleProviderFunction RegisterLifecycleProvider;
};

// One identifier per kind, under which the engine publishes that kind's table: the ones
// plug-ins built elsewhere already know.
inline constexpr KolviInterfaceGUID kKolviXRExampleInterfaceGUID = {0xab695a1c94804266ULL, 0xbdb5a1b347ac54b8ULL};
inline constexpr KolviInterfaceGUID kKolviXRInputInterfaceGUID = {0x48B62A9135904F53ULL, 0x80502C4C08608192ULL};
inline constexpr KolviInterfaceGUID kKolviXRCameraInterfaceGUID = {0x18284232876f4701ULL, 0x9feff8589f5f5cf4ULL};
inline constexpr KolviInterfaceGUID kKolviXRDisplayInterfaceGUID = {0x6122bb1cec2e4268ULL, 0xb265ce605363330bULL};
inline constexpr KolviInterfaceGUID kKolviXRDepthInterfaceGUID = {0x27df4866c87a48abULL, 0xac8aab5a62312cd2ULL};
inline constexpr KolviInterfaceGUID kKolviXRMeshingInterfaceGUID = {0x3007fd5885a346efULL, 0x9eeb2c84aa0a9dd9ULL};
inline constexpr KolviInterfaceGUID kKolviXRPlaneInterfaceGUID = {0x3a154dbcc01e4e5eULL, 0xa38870231cc9d80dULL};
inline constexpr KolviInterfaceGUID kKolviXRRaycastInterfaceGUID = {0xdd8b50408afb42ffULL, 0x964bbbae4aa9e383ULL};
inline constexpr KolviInterfaceGUID kKolviXRReferencePointInterfaceGUID = {0xee7d348631ff4b54ULL,
                                                                           0xb1216f4392461425ULL};
inline constexpr KolviInterfaceGUID kKolviXRSessionInterfaceGUID = {0xeee08c99940e493aULL, 0x88de7af342e14469ULL};
inline constexpr KolviInterfaceGUID kKolviXRExperienceInterfaceGUID = {0x40c7377415074f06ULL, 0x8473ac947880222eULL};
inline constexpr KolviInterfaceGUID kKolviXRGestureInterfaceGUID = {0xd105c52b7e154b63ULL, 0xac351d67ce924765ULL};

// The plug-in's one entry point.
typedef void (*KolviXRPluginLoadFunction)(IKolviInterfaces* interfaces);
inline constexpr const char* kKolviXRPluginLoadSymbol = "KolviXRPluginLoad";

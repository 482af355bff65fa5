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

// One identifier per kind, under which the engine publishes that kind's table.
inline constexpr KolviInterfaceGUID kKolviXRExampleInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E01ULL};
// The input kind's table is the one whose identifier plug-ins built elsewhere already know.
inline constexpr KolviInterfaceGUID kKolviXRInputInterfaceGUID = {0x48B62A9135904F53ULL, 0x80502C4C08608192ULL};
inline constexpr KolviInterfaceGUID kKolviXRCameraInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E03ULL};
inline constexpr KolviInterfaceGUID kKolviXRDisplayInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E04ULL};
inline constexpr KolviInterfaceGUID kKolviXRDepthInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E05ULL};
inline constexpr KolviInterfaceGUID kKolviXRMeshingInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E06ULL};
inline constexpr KolviInterfaceGUID kKolviXRPlaneInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E07ULL};
inline constexpr KolviInterfaceGUID kKolviXRRaycastInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E08ULL};
inline constexpr KolviInterfaceGUID kKolviXRReferencePointInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL,
                                                                           0x8E27A5D3B1C06E09ULL};
inline constexpr KolviInterfaceGUID kKolviXRSessionInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E0AULL};
inline constexpr KolviInterfaceGUID kKolviXRExperienceInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E0BULL};
inline constexpr KolviInterfaceGUID kKolviXRGestureInterfaceGUID = {0x4B6C1E2A9F0D4C31ULL, 0x8E27A5D3B1C06E0CULL};

// The plug-in's one entry point.
typedef void (*KolviXRPluginLoadFunction)(IKolviInterfaces* interfaces);
inline constexpr const char* kKolviXRPluginLoadSymbol = "KolviXRPluginLoad";

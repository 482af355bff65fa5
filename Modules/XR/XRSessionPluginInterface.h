#pragma once
// What a session plug-in sees: the provider it registers on its session subsystem, called at
// fixed points of every frame and at pause and resume, and the trace function through
// which any plug-in prints to the engine's console with the prefix "[XR] ".
//
// Threading: provider calls on the main thread; Trace from any thread.

#include "Modules/XR/XRPluginInterface.h"

#include <cstdint>

struct KolviXRSessionProvider
{
    void* userData;
    // The session's tracking state; the engine compares it with the last one only.
    int32_t (*GetTrackingState)(KolviSubsystemHandle handle, void* userData);
    void (*OnBeforeEarlyUpdate)(KolviSubsystemHandle handle, void* userData);
    void (*OnFrameStarted)(KolviSubsystemHandle handle, void* userData);
    void (*OnPause)(KolviSubsystemHandle handle, void* userData);
    void (*OnResume)(KolviSubsystemHandle handle, void* userData);
};

struct IKolviXRSession : IKolviXRSubsystemInterface
{
    // 0, or 2 for a null handle or record or a missing function (the defaults stay).
    int32_t (*RegisterSessionProvider)(KolviSubsystemHandle handle, const KolviXRSessionProvider* provider);
};

struct IKolviXRTrace : IKolviInterface
{
    int32_t (*Trace)(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
};
inline constexpr KolviInterfaceGUID kKolviXRTraceInterfaceGUID = {0xc633a7c9398b4a95ULL, 0xc225399ed5a2328fULL};

#pragma once
// The engine's side of the managed reflection system that ticks realtime reflection probes
// once per frame. Scripts may replace the system; the engine only keeps a handle to the
// managed wrapper (ScriptableRuntimeReflectionSystemSettings' instance), which forwards the
// tick to whichever system is current. The built-in system is installed when the first
// scene starts loading (and again after the managed domain reloads); its tick runs
// UpdateRealtimeReflectionProbes.
//
// Storage: the wrapper handle (a strong collector handle) and the dirty flag live in a
// runtime static, created on first use and destroyed at runtime cleanup; the handle is
// released before the player shuts the managed runtime down and when the callbacks are
// unregistered. The flag starts set, so the first use fetches the wrapper.
// Threading: main thread (managed code runs there only).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

// Adds / removes the engine-event callbacks: installing the built-in system (before the
// first scene loads, after a domain reload), refreshing the wrapper handle (when the
// script manager has loaded) and releasing it (when the player shuts down). The lighting
// classes' registration adds them. Registering twice adds nothing.
void RegisterReflectionSystemCallbacks();
void UnregisterReflectionSystemCallbacks();

// Creates the built-in system and installs it; nothing without a script manager. A managed
// exception of either call is logged and the step goes on.
void InstallBuiltinReflectionSystem();
// Fetches the wrapper again (logging a managed exception); a dirty mark that arrives during
// the fetch fetches once more.
void RefreshReflectionSystemInstance();
// The wrapper, fetched first when marked dirty; null when there is none.
ScriptingObjectPtr GetReflectionSystemInstance();
// The managed tick of `instance`: false for null, and when the tick raised (logged).
bool TickRealtimeProbes(ScriptingObjectPtr instance);
// Brings the wrapper up to date and ticks it; what the frame's off-screen camera pass calls.
bool TickRuntimeReflectionSystem();
// The next GetReflectionSystemInstance fetches the wrapper again.
void MarkReflectionSystemInstanceDirty();

// The engine's per-frame update of realtime reflection probes (the probe manager's Update);
// true when a probe finished an update during the call.
bool UpdateRealtimeReflectionProbes();

// The two internal calls of the reflection-system classes.
void RegisterReflectionSystemInternalCalls();

#pragma once
// The managed XR API's internal calls (the subsystem registry, the subsystems' lifecycle,
// node poses, the camera-tracking switch) and the mirror through which the subsystem
// manager announces descriptors and instances to managed code. Installed once at module
// start; main thread.

void RegisterXRScriptingBindings();

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

class XRSubsystem;
// The managed mirror of an instance; null while it has none.
ScriptingObjectPtr XRManagedObjectOf(const XRSubsystem& subsystem);

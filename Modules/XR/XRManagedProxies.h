#pragma once
// Class proxies of the XR, VR and AR modules ("KolviEngine.XRModule.dll",
// "KolviEngine.VRModule.dll", "KolviEngine.ARModule.dll"): per managed class a cached class
// handle and a strong handle on an empty array of it, looked up in every rebuild pass and
// reset in every clear pass through the proxy registry (without the module's image, or for a
// class it lacks, they stay empty, without a message). None caches fields. Main thread.
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"

#include <cstddef>

namespace Scripting
{
    // The proxies in registry order: the XR module's 58, then the VR and the AR module's.
    ModuleClassProxy* GetXRManagedProxies(size_t* count);
    const ManagedClassProxy* FindXRManagedProxy(const char* registrationName);
    // Links every proxy into the registry (the start-up node of order 0 does it). Idempotent.
    void RegisterXRManagedProxies();
} // namespace Scripting

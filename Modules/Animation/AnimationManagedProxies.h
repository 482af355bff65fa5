#pragma once
// Class proxies of the animation module ("KolviEngine.AnimationModule.dll"): per managed class
// a cached class handle and a strong handle on an empty array of it, looked up in every
// rebuild pass and reset in every clear pass through the proxy registry (without the module's
// image, or for a class it lacks, they stay empty, without a message). None caches fields.
// Main thread.
#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"

#include <cstddef>

namespace Scripting
{
    // The proxies in registry order.
    ModuleClassProxy* GetAnimationManagedProxies(size_t* count);
    const ManagedClassProxy* FindAnimationManagedProxy(const char* registrationName);
    // Links every proxy into the registry (the start-up node of order 0 does it). Idempotent.
    void RegisterAnimationManagedProxies();
} // namespace Scripting

#pragma once
// Class proxies of the ten modules that have no table of managed handles (terrain,
// accessibility, tilemap, particle system, Android bridge, grid, visual effects,
// navigation, asset bundles, cloth): per managed class a cached class handle and a strong
// handle on an empty array of it, filled in every rebuild pass and reset in every clear
// pass through the proxy registry. A class absent from the loaded images leaves its proxy
// empty (null class, invalid handle) without a message. No engine code reads them beyond
// the registry. Main thread.

#include "Runtime/Scripting/Generated/GUIModulesManagedProxies.h"

#include <cstddef>

namespace Scripting
{
    // The proxies in registry order.
    ModuleClassProxy* GetUntabledModulesManagedProxies(size_t* count);
    const ManagedClassProxy* FindUntabledModulesManagedProxy(const char* registrationName);
    // Links every proxy into the registry (the start-up node of order 0 does it). Idempotent.
    void RegisterUntabledModulesManagedProxies();
} // namespace Scripting

#pragma once
// The list of managed class proxies: each registers a lookup and a clear
// function once at start-up; the class-table passes walk the list in
// registration order. Main thread.

#include <cstddef>

namespace Scripting
{
    typedef void (*ManagedProxyFunction)();

    struct ManagedProxyEntry
    {
        const char* name;
        ManagedProxyFunction lookup;
        ManagedProxyFunction clear;
    };

    class ManagedProxyRegistry;

    // Null before CreateManagedProxyRegistry and after DestroyManagedProxyRegistry.
    ManagedProxyRegistry* GetManagedProxyRegistry();
    // Idempotent; the scripting start-up node (order -1) calls it.
    void CreateManagedProxyRegistry();
    void DestroyManagedProxyRegistry();
    // Appends; no duplicate check.
    void RegisterManagedProxy(ManagedProxyRegistry* registry, const char* name, ManagedProxyFunction lookup,
                              ManagedProxyFunction clear);
    void LookUpAllManagedProxies(ManagedProxyRegistry* registry);
    void ClearAllManagedProxies(ManagedProxyRegistry* registry);
    size_t GetManagedProxyCount(const ManagedProxyRegistry* registry);
    const ManagedProxyEntry* GetManagedProxyEntry(const ManagedProxyRegistry* registry, size_t index);
} // namespace Scripting

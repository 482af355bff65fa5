/*
 * Keeps one process-wide, append-only list of callback pairs and runs either half of it on demand.
 * A node registered at program load creates the list at runtime start-up and destroys it at
 * clean-up. Registrations and walks take the registry as a parameter and do nothing when it is
 * null.
 */
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Scripting
{
    class ManagedProxyRegistry
    {
      public:
        // Room for 128 entries up front saves regrowth during registration; it is not a limit.
        ManagedProxyRegistry() : entries(kMemDynamicArray) { entries.reserve(128); }
        dynamic_array<ManagedProxyEntry> entries;
    };

    namespace
    {
        ManagedProxyRegistry* g_Registry = nullptr;

        void InitializeRegistry(void*)
        {
            CreateManagedProxyRegistry();
        }
        void CleanupRegistry(void*)
        {
            DestroyManagedProxyRegistry();
        }
        RuntimeInitializeAndCleanupNode g_RegistryNode;
        struct RegistryNodeRegistrar
        {
            // Runs during static initialization. The node is defined above this object, so it is
            // already constructed when it gets registered.
            RegistryNodeRegistrar()
            {
                RegisterRuntimeInitializeAndCleanup(g_RegistryNode, &InitializeRegistry, &CleanupRegistry, -1);
            }
        } g_RegistryNodeRegistrar;
    } // namespace

    ManagedProxyRegistry* GetManagedProxyRegistry()
    {
        return g_Registry;
    }

    void CreateManagedProxyRegistry()
    {
        if (g_Registry == nullptr)
            g_Registry = KOLVI_NEW(ManagedProxyRegistry, kMemScriptingNativeRuntime)();
    }

    void DestroyManagedProxyRegistry()
    {
        if (g_Registry != nullptr)
            KOLVI_DELETE(g_Registry, kMemScriptingNativeRuntime);
    }

    void RegisterManagedProxy(ManagedProxyRegistry* registry, const char* name, ManagedProxyFunction lookup,
                              ManagedProxyFunction clear)
    {
        if (registry != nullptr)
            registry->entries.push_back(ManagedProxyEntry{name, lookup, clear});
    }

    void LookUpAllManagedProxies(ManagedProxyRegistry* registry)
    {
        if (registry == nullptr)
            return;
        // Index and size are read afresh on each step, so a callback may register another proxy:
        // the array can move, and the new entry is still visited in this walk.
        for (size_t i = 0; i < registry->entries.size(); ++i)
            if (registry->entries[i].lookup != nullptr)
                registry->entries[i].lookup();
    }

    void ClearAllManagedProxies(ManagedProxyRegistry* registry)
    {
        if (registry == nullptr)
            return;
        for (size_t i = 0; i < registry->entries.size(); ++i)
            if (registry->entries[i].clear != nullptr)
                registry->entries[i].clear();
    }

    size_t GetManagedProxyCount(const ManagedProxyRegistry* registry)
    {
        return registry ? registry->entries.size() : 0;
    }

    const ManagedProxyEntry* GetManagedProxyEntry(const ManagedProxyRegistry* registry, size_t index)
    {
        // Points into the array, so a later registration that grows it invalidates the pointer. An
        // index past the end gives null.
        return registry && index < registry->entries.size() ? &registry->entries[index] : nullptr;
    }
} // namespace Scripting

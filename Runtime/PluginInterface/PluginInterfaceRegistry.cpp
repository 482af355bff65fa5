/*
 * Maps 128-bit identifiers to interface pointers and fills the function tables through which
 * plug-ins look interfaces up and publish their own. Both forms of lookup and registration end in
 * the split functions, which take the map's mutex on each call. The map has to be created before
 * the profiler and graphics steps run, because a registration made without a map is dropped
 * silently. Cleanup goes the other way: the profiler registry first, then the plug-in list and the
 * map.
 */
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/PluginInterface/ProfilerCallbacksRegistry.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <map>
#include <utility>

namespace
{
    typedef std::pair<uint64_t, uint64_t> InterfaceKey; // ordered by high, then low
    typedef std::map<InterfaceKey, IKolviInterface*> InterfaceMap;

    InterfaceMap* s_Interfaces = nullptr;
    // Plug-ins may register late from any thread; the map is small and rarely used.
    Mutex& InterfacesLock()
    {
        static Mutex lock;
        return lock;
    }

    // A missing map and an unknown identifier both give null, so a caller cannot tell them apart.
    IKolviInterface* GetInterfaceSplitImpl(uint64_t high, uint64_t low)
    {
        Mutex::AutoLock lock(InterfacesLock());
        if (s_Interfaces == nullptr)
            return nullptr;
        auto it = s_Interfaces->find(InterfaceKey(high, low));
        return it == s_Interfaces->end() ? nullptr : it->second;
    }
    void RegisterInterfaceSplitImpl(uint64_t high, uint64_t low, IKolviInterface* ptr)
    {
        Mutex::AutoLock lock(InterfacesLock());
        if (s_Interfaces)
            s_Interfaces->emplace(InterfaceKey(high, low), ptr); // an existing identifier keeps its pointer
    }
    IKolviInterface* GetInterfaceImpl(KolviInterfaceGUID guid)
    {
        return GetInterfaceSplitImpl(guid.high, guid.low);
    }
    void RegisterInterfaceImpl(KolviInterfaceGUID guid, IKolviInterface* ptr)
    {
        RegisterInterfaceSplitImpl(guid.high, guid.low, ptr);
    }

    PluginInterfaceRegistry s_Registry = {&GetInterfaceImpl, &RegisterInterfaceImpl, &GetInterfaceSplitImpl,
                                          &RegisterInterfaceSplitImpl};

    // --- graphics-device events
    std::atomic<int32_t> s_DeviceType{4};
    std::atomic<int32_t> s_NextEventId{11};

    void AddDeviceEventCallbackImpl(KolviGraphicsDeviceEventCallback callback)
    {
        GlobalCallbacks::Get().graphicsDeviceEvent.Register(callback);
    }
    void RemoveDeviceEventCallbackImpl(KolviGraphicsDeviceEventCallback callback)
    {
        GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(callback);
    }

    // The lambda runs once, during static initialisation. The table is not const because the map
    // stores pointers to mutable interfaces.
    GraphicsEventsInterface s_GraphicsEvents = []
    {
        GraphicsEventsInterface table;
        table.GetDeviceType = &GetPluginDeviceType;
        table.AddDeviceEventCallback = &AddDeviceEventCallbackImpl;
        table.RemoveDeviceEventCallback = &RemoveDeviceEventCallbackImpl;
        table.ReserveEventIds = &ReservePluginEventIds;
        return table;
    }();

    // The plug-in list's lock is taken here while the map's lock is held, so code holding the
    // list's lock must not call into the map. A repeated call keeps the existing map and list.
    void InitRegistryMap(void*)
    {
        Mutex::AutoLock lock(InterfacesLock());
        if (s_Interfaces == nullptr)
            s_Interfaces = KOLVI_NEW(InterfaceMap, kMemPermanent)();
        CreateLoadedPluginList();
    }
    // Frees the map alone; the interfaces it points to belong to whoever registered them.
    void CleanupRegistryMap(void*)
    {
        DestroyLoadedPluginList();
        Mutex::AutoLock lock(InterfacesLock());
        KOLVI_DELETE(s_Interfaces, kMemPermanent);
    }
    // The registry is created before its tables are published, so that a plug-in finding one can
    // use it at once. The tables are const objects stored through a const_cast: a reader must cast
    // back to the exact table type and must not write through the pointer.
    void InitProfilerInterfaces(void*)
    {
        CreateProfilerCallbacksRegistry();
        RegisterInterfaceImpl(kProfilerCallbacksInterfaceGUID,
                              reinterpret_cast<IKolviInterface*>(
                                  const_cast<ProfilerCallbacksInterface*>(GetProfilerCallbacksInterface())));
        RegisterInterfaceImpl(kProfilerCallbacksInterfaceV2GUID,
                              reinterpret_cast<IKolviInterface*>(
                                  const_cast<ProfilerCallbacksInterfaceV2*>(GetProfilerCallbacksInterfaceV2())));
    }
    // The two identifiers stay in the map after this. Their tables are static, and the category
    // and marker functions answer -1 once the registry is gone.
    void CleanupProfilerInterfaces(void*)
    {
        DestroyProfilerCallbacksRegistry();
    }
    void InitGraphicsEvents(void*)
    {
        RegisterInterfaceImpl(kGraphicsEventsInterfaceGUID, &s_GraphicsEvents);
    }

    RuntimeInitializeAndCleanupNode s_MapNode;
    RuntimeInitializeAndCleanupNode s_ProfilerNode;
    RuntimeInitializeAndCleanupNode s_GraphicsNode;
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    return &s_Registry;
}

int32_t GetPluginDeviceType()
{
    return s_DeviceType.load();
}

void SetPluginDeviceType(int32_t type)
{
    s_DeviceType.store(type);
}

// fetch_add answers the old value, so adding count gives the end of the reserved block, whose
// first identifier is the result minus count. From 11, reserving 1 returns 12 and takes 11;
// reserving 3 next returns 15 and takes 12 to 14.
int32_t ReservePluginEventIds(int32_t count)
{
    return s_NextEventId.fetch_add(count) + count;
}

void RegisterPluginInterfaceRuntimeSteps()
{
    RegisterRuntimeInitializeAndCleanup(s_MapNode, &InitRegistryMap, &CleanupRegistryMap, -10);
    RegisterRuntimeInitializeAndCleanup(s_ProfilerNode, &InitProfilerInterfaces, &CleanupProfilerInterfaces, -9);
    // No cleanup is needed here: the table is static and its map entry goes away with the map.
    RegisterRuntimeInitializeAndCleanup(s_GraphicsNode, &InitGraphicsEvents, nullptr, 0);
}

void InitializePluginInterfaceRegistry()
{
    InitRegistryMap(nullptr);
    InitProfilerInterfaces(nullptr);
    InitGraphicsEvents(nullptr);
}

void CleanupPluginInterfaceRegistry()
{
    CleanupProfilerInterfaces(nullptr);
    CleanupRegistryMap(nullptr);
}

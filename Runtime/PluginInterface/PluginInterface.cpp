/*
 * Keeps the list of loaded plug-in records behind one mutex and broadcasts events and queries to
 * the callbacks in them. A broadcast copies the list under the lock and walks the copy, so a
 * callback may add a record or start another broadcast without waiting on itself; a record added
 * meanwhile is first seen by the next broadcast. While no list exists, added records are dropped
 * and broadcasts find no plug-ins.
 */
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

#include <vector>

namespace
{
    std::vector<LoadedPluginRecord>* s_Plugins = nullptr;

    // The local static is built on first use, so the lock works even when called during static
    // initialisation.
    Mutex& PluginsLock()
    {
        static Mutex lock;
        return lock;
    }

    // Callbacks run outside the lock: a plug-in may call back into the engine.
    std::vector<LoadedPluginRecord> Snapshot()
    {
        Mutex::AutoLock lock(PluginsLock());
        return s_Plugins ? *s_Plugins : std::vector<LoadedPluginRecord>();
    }
} // namespace

void CreateLoadedPluginList()
{
    Mutex::AutoLock lock(PluginsLock());
    if (s_Plugins == nullptr)
        s_Plugins = KOLVI_NEW(std::vector<LoadedPluginRecord>, kMemPermanent)();
}

void DestroyLoadedPluginList()
{
    Mutex::AutoLock lock(PluginsLock());
    KOLVI_DELETE(s_Plugins, kMemPermanent);
}

void AddLoadedPluginRecord(const LoadedPluginRecord& record)
{
    Mutex::AutoLock lock(PluginsLock());
    if (s_Plugins)
        s_Plugins->push_back(record);
}

namespace PluginInterface
{
    void InvokeExtensionEvent(int32_t eventId, void* data)
    {
        for (const LoadedPluginRecord& plugin : Snapshot())
            if (plugin.eventCallback)
                plugin.eventCallback(eventId, data);
    }

    // Only the data pointer is passed on, so what it points to must stay valid until the marker
    // has run, which can be after this returns.
    void InvokeExtensionEventOnRenderThread(int32_t eventId, void* data)
    {
        PluginRenderThreadService& renderThread = PluginRenderThreadService::Get();
        for (const LoadedPluginRecord& plugin : Snapshot())
            if (plugin.eventCallback)
                renderThread.InsertCustomMarker(plugin.eventCallback, eventId, data);
    }

    bool QueryExtensions(int32_t queryId, int32_t mode)
    {
        if (mode < 0 || mode > 2)
            return false;
        bool anyTrue = false;
        // There is no early exit: a plug-in is asked even when an earlier one has already answered
        // true.
        for (const LoadedPluginRecord& plugin : Snapshot())
            if (plugin.queryCallback && plugin.queryCallback(queryId, mode))
                anyTrue = true;
        if (mode == 2)
            return false;
        // With one plug-in answering true and another false, anyTrue is true, so mode 1 gives true
        // and mode 0 gives false.
        return mode == 1 ? anyTrue : !anyTrue;
    }

    void* StereoEventData(int eye)
    {
        // Static storage keeps the pointers valid after the call; an eye other than 1 gets the
        // first entry.
        static int32_t s_Eyes[2] = {0, 1};
        return &s_Eyes[eye == 1 ? 1 : 0];
    }
} // namespace PluginInterface

KOLVI_SERVICE(PluginRenderThreadService, NullPluginRenderThreadService, Subsystem::kGraphicsDevice)

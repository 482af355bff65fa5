#include "Runtime/PluginInterface/PluginInterface.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Seams/Seams.h"
#include "Runtime/Threads/Mutex.h"

#include <vector>

namespace
{
    std::vector<LoadedPluginRecord>* s_Plugins = nullptr;
    InsertCustomMarkerCallbackFunction s_InsertCustomMarker = nullptr;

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

InsertCustomMarkerCallbackFunction SetInsertCustomMarkerCallbackFunction(InsertCustomMarkerCallbackFunction function)
{
    InsertCustomMarkerCallbackFunction previous = s_InsertCustomMarker;
    s_InsertCustomMarker = function;
    return previous;
}

namespace PluginInterface
{
    void InvokeExtensionEvent(int32_t eventId, void* data)
    {
        for (const LoadedPluginRecord& plugin : Snapshot())
            if (plugin.eventCallback)
                plugin.eventCallback(eventId, data);
    }

    void InvokeExtensionEventOnRenderThread(int32_t eventId, void* data)
    {
        InsertCustomMarkerCallbackFunction insert = s_InsertCustomMarker;
        if (insert == nullptr)
            return;
        for (const LoadedPluginRecord& plugin : Snapshot())
            if (plugin.eventCallback)
                insert(plugin.eventCallback, eventId, data);
    }

    bool QueryExtensions(int32_t queryId, int32_t mode)
    {
        if (mode < 0 || mode > 2)
            return false;
        bool anyTrue = false;
        for (const LoadedPluginRecord& plugin : Snapshot())
            if (plugin.queryCallback && plugin.queryCallback(queryId, mode))
                anyTrue = true;
        if (mode == 2)
            return false;
        return mode == 1 ? anyTrue : !anyTrue;
    }
} // namespace PluginInterface

KOLVI_SEAM_VARIABLE(s_InsertCustomMarker, "InsertCustomMarkerCallbackFunction", Subsystem::kGraphicsDevice)

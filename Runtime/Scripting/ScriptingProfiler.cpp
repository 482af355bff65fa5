#include "Runtime/Scripting/ScriptingProfiler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    int32_t* g_Settings = nullptr;
    bool g_Installed = false;

    // The marker itself is opened and closed by the runtime layer around each collection.
    void OnCollectionEvent(void*, int32_t) {}
} // namespace

void ScriptingProfiler::Initialize()
{
    if (g_Settings == nullptr)
    {
        g_Settings = static_cast<int32_t*>(KOLVI_MALLOC(kMemProfiler, sizeof(int32_t)));
        *g_Settings = kDefaultSettings;
    }
    if (!g_Installed)
    {
        g_Installed = true;
        ScriptingRuntime::InstallProfiler(nullptr, &OnCollectionEvent);
    }
}

void ScriptingProfiler::Shutdown()
{
    if (g_Settings != nullptr)
    {
        KOLVI_FREE(kMemProfiler, g_Settings);
        g_Settings = nullptr;
    }
}

int32_t* ScriptingProfiler::Get()
{
    return g_Settings;
}

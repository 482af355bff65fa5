/*
 * Owns a one-word settings allocation and a collection marker with its recorder. The two have
 * separate lifetimes: Initialize and Shutdown handle the settings, while the recorder follows the
 * callbacks registered for runtime start-up and clean-up. The event callback touches only the
 * marker, so it does not depend on either.
 */
#include "Runtime/Scripting/ScriptingProfiler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    int32_t* g_Settings = nullptr;
    // Not reset by Shutdown: a later Initialize allocates new settings but does not install the
    // callback a second time.
    bool g_Installed = false;

    // Created when the program loads, before the recorder below can ask for it.
    ProfilerMarker g_GCCollectMarker(kProfilerCategoryGC, "GC.Collect");
    ProfilerRecorder* g_GCCollectRecorder = nullptr;

    void CreateGCCollectRecorder(void*)
    {
        if (g_GCCollectRecorder != nullptr)
            return;
        g_GCCollectRecorder = GetProfilerManager()->CreateRecorder(&g_GCCollectMarker);
        if (g_GCCollectRecorder != nullptr)
            g_GCCollectRecorder->SetEnabled(true);
    }

    void ReleaseGCCollectRecorder(void*)
    {
        if (g_GCCollectRecorder == nullptr)
            return;
        g_GCCollectRecorder->Release();
        // Cleared so that the getter returns no released recorder and a new start-up can create
        // another.
        g_GCCollectRecorder = nullptr;
    }

    RuntimeInitializeAndCleanupRegistration s_GCCollectRecorderRegistration(&CreateGCCollectRecorder,
                                                                            &ReleaseGCCollectRecorder);

    void OnCollectionEvent(void*, int32_t event)
    {
        // Start and end must arrive in pairs to keep the marker balanced; other events are
        // ignored.
        if (event == ScriptingRuntime::kGcEventStart)
            g_GCCollectMarker.Begin();
        else if (event == ScriptingRuntime::kGcEventEnd)
            g_GCCollectMarker.End();
    }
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
        // Nulling makes a second Shutdown harmless and lets Initialize allocate again.
        g_Settings = nullptr;
    }
}

int32_t* ScriptingProfiler::Get()
{
    return g_Settings;
}

ProfilerRecorder* ScriptingProfiler::GetGCCollectRecorder()
{
    return g_GCCollectRecorder;
}

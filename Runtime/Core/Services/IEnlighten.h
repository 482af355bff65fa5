#pragma once
// IEnlighten: the engine's one way into the realtime-GI runtime: renderers' emission and
// albedo, cameras' visible lights, and the runtime's part in a scene load. The runtime installs
// itself when it starts and puts the null implementation back when it stops. The null
// implementation (NullEnlighten) is a player without realtime GI: nothing is mapped, queued
// or loaded, outputs are never ready and a scene load skips the GI steps. Tests derive from it
// to record the calls they check.
//
// Main thread, except LoadSceneGIData and the scene-load steps (a scene's loading thread,
// "Loading.PreloadManager"; the persistent manager's loading lock is held for
// SetSceneLighting and the two updates).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Services/Service.h"

#include <cstddef>
#include <cstdint>

class EnlightenSceneMapping;
class Object;
class Renderer;
class SharedLightData;
struct ColorRGBAf;

class IEnlighten
{
  public:
    KOLVI_SERVICE_ACCESS(IEnlighten)
    virtual ~IEnlighten() = default;

    // A new emission colour (gamma space) for every material of the renderer in its system;
    // false when the renderer is not in the current mapping or its system has no data.
    virtual bool SetRendererEmissiveColor(Renderer& renderer, const ColorRGBAf& colour) = 0;
    // Queues the renderer's system for an albedo and emission re-render; false when the
    // renderer is in no system of the current mapping.
    virtual bool RequestRendererAlbedoUpdate(int32_t rendererInstanceID) = 0;
    virtual void GetSceneGIDataPath(int32_t sceneHandle, core::string& out) = 0;
    virtual void RefreshSceneGI(int32_t sceneHandle) = 0;
    virtual void UpdateSceneGI(int32_t sceneHandle, const EnlightenSceneMapping& mapping) = 0;
    virtual bool LoadSceneGIData(int32_t sceneHandle, const core::string& folder,
                                 const EnlightenSceneMapping& mapping) = 0;
    virtual void RequestAllAlbedoUpdates() = 0;
    // The next update sends the environment again, changed or not.
    virtual void InvalidateEnvironment() = 0;
    // Until the next LoadSceneGIData (or the end of the loading scene's integration) the
    // per-frame update only refreshes the outputs-ready state.
    virtual void SuspendUpdates() = 0;
    virtual void Reserved() {}
    virtual bool AreOutputsReady() const = 0;
    virtual bool GetSynchronousUpdate() const = 0;
    virtual void SetSynchronousUpdate(bool synchronous) = 0;
    virtual int32_t GetEnvironmentResolution() const = 0;
    // Six faces of resolution x resolution texels, four floats each (24 x resolution^2
    // values); null forgets supplied data. False (nothing changed) for another count.
    virtual bool SetEnvironmentData(const float* values, size_t count) = 0;
    virtual size_t GetPendingAlbedoUpdateCount() const = 0;
    virtual bool GetAsyncAlbedoAllowed() const = 0;
    virtual void SetAsyncAlbedoAllowed(bool allowed) = 0;
    // The lights a camera's culling found visible this frame.
    virtual void UpdateVisibleLights(const SharedLightData* const* lights, size_t count) = 0;

    // A scene load, in this order. Before anything of the scene is read:
    virtual void PrepareSceneLoad(int32_t sceneHandle) = 0;
    // The scene's LightmapSettings (found among the scene objects to wake) for the runtime
    // to take its lighting data from.
    virtual void SetSceneLighting(int32_t sceneHandle, Object* lightmapSettings) = 0;
    // When this answers true, the load's two update calls run, in this order.
    virtual bool IsEnabledForSceneLoad() = 0;
    virtual void UpdateDuringSceneLoad() = 0;
    virtual void UpdateSystemsDuringSceneLoad() = 0;
};

class NullEnlighten : public IEnlighten
{
  public:
    bool SetRendererEmissiveColor(Renderer&, const ColorRGBAf&) override { return false; }
    bool RequestRendererAlbedoUpdate(int32_t) override { return false; }
    void GetSceneGIDataPath(int32_t, core::string& out) override { out.clear(); }
    void RefreshSceneGI(int32_t) override {}
    void UpdateSceneGI(int32_t, const EnlightenSceneMapping&) override {}
    bool LoadSceneGIData(int32_t, const core::string&, const EnlightenSceneMapping&) override { return false; }
    void RequestAllAlbedoUpdates() override {}
    void InvalidateEnvironment() override {}
    void SuspendUpdates() override {}
    bool AreOutputsReady() const override { return false; }
    bool GetSynchronousUpdate() const override { return false; }
    void SetSynchronousUpdate(bool) override {}
    int32_t GetEnvironmentResolution() const override { return 0; }
    bool SetEnvironmentData(const float*, size_t) override { return false; }
    size_t GetPendingAlbedoUpdateCount() const override { return 0; }
    bool GetAsyncAlbedoAllowed() const override { return false; }
    void SetAsyncAlbedoAllowed(bool) override {}
    void UpdateVisibleLights(const SharedLightData* const*, size_t) override {}
    void PrepareSceneLoad(int32_t) override {}
    void SetSceneLighting(int32_t, Object*) override {}
    bool IsEnabledForSceneLoad() override { return false; }
    void UpdateDuringSceneLoad() override {}
    void UpdateSystemsDuringSceneLoad() override {}
};

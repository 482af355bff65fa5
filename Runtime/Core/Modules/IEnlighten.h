#pragma once
// The realtime-GI runtime as the rest of the engine reaches it (GetIEnlighten; null while no
// runtime is registered). Main thread, except LoadSceneGIData (a scene's loading thread).

#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>

class EnlightenSceneMapping;
class Renderer;
class SharedLightData;
struct ColorRGBAf;

class IEnlighten
{
  public:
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

  protected:
    ~IEnlighten() = default;
};

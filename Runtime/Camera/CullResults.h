#pragma once
// CullResults: what one culling pass of one camera produces and the render loop reads:
// the culling parameters it ran with, the renderer sources and the visible lists per
// source, the render nodes prepared from them, the visible lights and, per render node,
// the lights that reach it (ranked), the replacement shader of the pass and the
// rendering path fixed at cull time. The record owns its lists and its node queue and
// waits for every job that still writes into it before it goes.
//
// Threading: created, read and destroyed on the main thread; culling jobs write the
// visible lists between the start of the pass and the fences it completes.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/PerObjectCulling.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Camera;
class Shader;

// Runs on the survivors of each range of scene culling after the distance filter: keeps a
// prefix of `indices` (it may reorder) and returns its length, at most `count`. Job workers.
typedef int (*SceneCullingCallback)(const SceneNode* nodes, const AABB* bounds, int32_t* indices, int count,
                                    void* userData);

// The frustum and masks a pass culls with.
struct CullingParameters
{
    static const int kMaxPlanes = 12;
    enum LayerCull
    {
        kLayerCullNone = 0,
        kLayerCullPlanar = 1,
        kLayerCullSpherical = 2,
    };

    Matrix4x4f cullingMatrix;
    Matrix4x4f worldToCamera;
    Plane cullingPlanes[kMaxPlanes];
    int cullingPlaneCount = 0;
    Vector3f position{0, 0, 0};
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = 0x8000000000000000ull;
    // The level-of-detail selection of the camera (SceneNode.h); none while no LOD group
    // exists. The arrays belong to whoever selected the levels and outlive the pass.
    const SceneMaskArray* sceneMasks = nullptr;
    int sceneMaskArrayCount = 0;
    SceneCullingCallback cullingCallback = nullptr;
    void* cullingCallbackUserData = nullptr;
    // Per layer: mode 2 distances, or mode 1 the far plane moved to each layer's distance.
    float layerCullDistances[32] = {};
    Plane layerFarCullPlanes[32];
    int layerCull = kLayerCullNone;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    // LOD parameters.
    bool orthographic = false;
    float orthographicSize = 0.0f;
    float fieldOfView = 0.0f;
    float pixelRectHeight = 0.0f;

    bool cullLights = false;
    bool cullReflectionProbes = false;
    bool stereo = false;
    bool buildShadowRecords = true;
    int renderingPath = 1;
    int maximumLightIndices = 256;
};

// What the per-renderer-type will-render callbacks learn of the pass that will draw their
// renderers (GlobalCallbacks::willRender, argument three).
struct CullingCallbackCameraInfo
{
    Matrix4x4f cullingMatrix;
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position{0, 0, 0};
    float nearClip = 0.0f;
    float farClip = 0.0f;
    bool orthographic = false;
    // A light collecting shadow casters rather than a camera.
    bool shadowCasterPass = false;
};

// The description of a camera's pass.
CullingCallbackCameraInfo MakeCullingCallbackCameraInfo(Camera& camera, const Matrix4x4f& cullingMatrix);

// For each renderer type with will-render callbacks, calls them once with the type's
// renderers among the listed indices (in list order) and cameraInfo. Main thread.
void InvokeRendererCullingCallbacks(const IndexList* lists, const RendererCullingSource* sources, int listCount,
                                    const CullingCallbackCameraInfo& cameraInfo);

class CullResults
{
  public:
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for every job still referenced by the record.
    void CompleteAllJobs();
    // The render nodes of the visible renderers, prepared on first request; the renderer
    // types' will-render callbacks run first (InvokeRendererCullingCallbacks), and with
    // lights culled the per-node light culling is scheduled once the nodes exist.
    RenderNodeQueue& GetRenderNodeQueue();
    // For each renderer type with will-render callbacks, calls them once with the type's
    // visible renderers (in list order) and cameraInfo. Main thread.
    void InvokeRendererCullingCallbacks();
    // The ranked lights of node i (after the per-object fence); none without lists.
    const LightScore* GetNodeLights(uint32_t nodeIndex, size_t& count, bool& offScreen) const;
    bool HasPerObjectLights() const { return !perObjectLights.lightOffsets.empty(); }
    // Waits for the light culling and the per-node light lists.
    void CompleteLightCulling();
    bool HasRenderNodeQueue() const { return m_RenderNodesPrepared; }

    CullingParameters parameters;
    // The pass as the will-render callbacks see it (filled by the camera's cull).
    CullingCallbackCameraInfo cameraInfo;
    bool isCulled = false;
    int renderingPath = 1;
    // Instance ID of the replacement shader (0 none) and the id of its tag.
    int32_t replacementShader = 0;
    int replacementTagID = 0;
    JobFence sceneCullingFence;
    RendererCullingSource sources[kCullingListFixedCount];
    int sourceCount = 0;
    SceneCullingOutput sceneCullingOutput;
    // The lights of the pass (entry 0 is the main directional light when hasMainLight)
    // and, per render node, the indices of the lights reaching it, ranked.
    VisibleLightSet visibleLights;
    JobFence lightCullingFence;
    PerObjectCullingOutput perObjectLights;
    // This pass's own copy of the light-probe proxy volumes' render records (the manager
    // rebuilds its table every frame); node preparation looks renderers' volumes up in it.
    ProxyVolumeTable proxyVolumes;

  private:
    void SchedulePerObjectLights();

    dynamic_array<PerObjectRenderer> m_PerObjectRenderers{kMemTempJobAlloc};
    RenderNodeQueue m_RenderNodeQueue;
    bool m_RenderNodesPrepared = false;
};

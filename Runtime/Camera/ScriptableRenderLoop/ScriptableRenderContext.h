#pragma once
// The scriptable render context: when the graphics settings name a render pipeline asset
// (a scriptable object of a script class), cameras are rendered by managed code. A context
// is made for one render and handed, with the cameras, to the managed entry point
// RenderPipelineManager.DoRenderLoop_Internal; the pipeline's script records command
// buffers into it (ExecuteCommandBuffer) and runs them (Submit), sharing one table of
// temporary render textures across the buffers.
//
// It fills the render-state override a pass applies (Runtime/Shaders/ShaderImpl/RenderStateBlock.h).
//
// Storage: a context owns one reference on every buffer it holds and the temporaries its
// buffers made; all are released by Submit (buffers) and the destructor (both).
// Threading: main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ShaderImpl/RenderStateBlock.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;
struct ShaderPassContext;

class ScriptableRenderContext
{
  public:
    // The first context made in a process with the blit shader present makes the blit
    // material; without the shader each context logs "Unable to use Blit. Shader is not yet
    // initialized!".
    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Keeps a reference on the buffer until the next Submit (its commands as they are then).
    void ExecuteCommandBuffer(RenderingCommandBuffer& buffer);
    // Runs the held buffers in order, then drops them.
    void Submit(ShaderPassContext& passContext);
    size_t GetCommandBufferCount() const { return m_CommandBuffers.size(); }

    // Hands the cameras to the pipeline script. A render asked for while one is in progress
    // (Camera.Render from the pipeline's Render) logs the recursion error once per text and
    // is refused: it would recurse without end.
    static void ExecuteScriptableRenderLoop(ScriptableRenderContext& context, const std::vector<Camera*>& cameras);
    static bool IsRendering();
    static Material* GetBlitMaterial();

  private:
    std::vector<RenderingCommandBuffer*> m_CommandBuffers;
    std::vector<TempRTPair> m_Temporaries;
};

// A render pipeline asset is named by the graphics settings, resolves to a script object and
// that object has its managed instance.
bool IsScriptableRenderPipelineActive();
// The managed instance of that asset, or null.
ScriptingObjectPtr GetRenderPipelineAssetObject();
// At the end of every rendered frame, with a pipeline or without: every camera's one-frame
// renderer list (canvas batches bound to it, video camera planes) is emptied, so the next
// frame draws only what it submits again.
void ClearAllIntermediateRenderers();

// What a culling pass asks for, as a script pipeline's culling parameters carry it.
enum ScriptableCullingOptions : int32_t
{
    kScriptableCullingNone = 0,
    kScriptableCullingForceEvenIfCameraIsNotActive = 1 << 0,
    kScriptableCullingOcclusionCull = 1 << 1,
    kScriptableCullingNeedsLighting = 1 << 2,
    kScriptableCullingNeedsReflectionProbes = 1 << 3,
    kScriptableCullingStereo = 1 << 4,
    kScriptableCullingDisablePerObjectCulling = 1 << 5,
    kScriptableCullingShadowCasters = 1 << 6,
};

// A camera as a script pipeline sees it. Field for field the managed
// KolviEngine.Rendering.CameraProperties (planes are normal xyz and distance).
struct ScriptableCameraProperties
{
    Rectf screenRect;
    Vector3f viewDirection;
    float projectionNear;
    float projectionFar;
    float cameraNear;
    float cameraFar;
    float cameraAspect;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f projection;
    Matrix4x4f inverseProjection;
    Vector3f up;
    Vector3f forward;
    Vector3f right;
    Vector3f eulerAngles;
    // The frustum the pass culls with (a projection rebuilt from the clip planes, field of view
    // and aspect when the camera's own strays from it), times world-to-camera.
    Matrix4x4f cullingMatrix;
    // The projection rebuilt from the projection's own near and far planes.
    Matrix4x4f implicitProjection;
    int32_t isOblique;
    int32_t isImplicitProjection;
    // The culling frustum with its far plane at the shadow distance.
    float shadowCullPlanes[24];
    // Each layer's cull distance, at most the shadow distance.
    float shadowCullDistances[32];
    float layerCullDistances[32];
    int32_t layerCullSpherical;
    Matrix4x4f stereoWorldToCamera[2];
    int32_t cameraType;
};

// What a camera hands a script pipeline for culling. Field for field the managed
// KolviEngine.Rendering.ScriptableCullingParameters.
struct ScriptableCullingParameters
{
    int32_t isOrthographic;
    float orthographicSize;
    float fieldOfView;
    float pixelRectHeight;
    Vector3f position;
    int32_t cullingPlaneCount;
    float cullingPlanes[40];
    int32_t cullingMask;
    int32_t layerCull;
    uint32_t sceneMaskLow;
    uint32_t sceneMaskHigh;
    float layerFarCullDistances[32];
    Matrix4x4f cullingMatrix;
    Matrix4x4f worldToCamera;
    float nearPlane;
    float farPlane;
    float shadowDistance;
    int32_t cullingOptions;
    int32_t cameraInstanceID;
    float accurateOcclusionThreshold;
    int32_t maximumPortalCullingJobs;
    float stereoSeparation;
    Matrix4x4f stereoView;
    Matrix4x4f stereoProjection;
    ScriptableCameraProperties cameraProperties;
};
static_assert(sizeof(ScriptableCameraProperties) == 976, "the managed CameraProperties is 976 bytes");
static_assert(sizeof(ScriptableCullingParameters) == 1600, "the managed ScriptableCullingParameters is 1600 bytes");

// Fills the parameters from the camera (stereo: the combined eyes' culling matrices where the
// camera renders in stereo); false, with nothing filled, for a camera that cannot render.
bool FillScriptableCullingParameters(Camera& camera, bool stereo, ScriptableCullingParameters& parameters);

// The managed context's calls (registered by the camera module).
void RegisterScriptableRenderContextInternalCalls();

struct RenderNode;
class Shader;
// Whether the batched per-draw path can draw the node's material slot with the sub-shader:
// never for a sub-shader without a per-draw layout, a slot with its own property sheet or a
// node whose light probes the script provides; the instanced batched kinds when the shader
// is batching-compatible; mesh and intermediate renderers drawn by the mesh batch draw.
bool IsNodeBatcherCompatible(const RenderNode& node, const Shader& shader, int subShaderIndex, int materialIndex);

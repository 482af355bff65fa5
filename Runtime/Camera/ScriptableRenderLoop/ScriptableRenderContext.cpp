/*
 * Runs the managed render pipeline over a list of cameras and computes the parameters such a
 * pipeline culls with. ExecuteScriptableRenderLoop makes its context the current one, invokes the
 * managed method and then withdraws the context. In between, scripts come back through the
 * internal calls, which queue copies of command buffers on the context and play them in order on
 * Submit. The state of the running loop sits in plain globals without a lock, so loops cannot nest
 * or overlap. Filling culling parameters uses no context and works outside a loop too.
 */
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    const char* const kRecursionError = "Recursive rendering is not supported in SRP (are you calling Camera.Render "
                                        "from within a render pipeline?).";
    const uint32_t kBlitMaterialHideFlags = 61;

    // True just for the span of the managed call; a loop started in that span is refused.
    bool g_Rendering = false;
    // The blit material is shared by all contexts and held by instance ID, not by pointer: once
    // the material is destroyed the lookup gives null, and the next context makes another. 0 means
    // none was made.
    int32_t g_BlitMaterial = 0;
    // The context of the render in progress: the only one scripts may use.
    ScriptableRenderContext* g_Current = nullptr;

    // A script may keep the context's value past its render; only the live one is used.
    ScriptableRenderContext& LiveContext(void* pointer)
    {
        // The script's value is compared and never dereferenced, so a stale one leads to the
        // exception. The raise must not return, because g_Current is null outside a render.
        if (pointer == nullptr || pointer != g_Current)
            Scripting::RaiseInvalidOperationException(
                "The ScriptableRenderContext is only valid inside the render pipeline's Render");
        return *g_Current;
    }

    void ScriptableRenderContext_ExecuteCommandBuffer(void* context, void* buffer)
    {
        // The context is checked before the buffer, so a call outside a render reports that first.
        ScriptableRenderContext& live = LiveContext(context);
        if (buffer == nullptr)
            Scripting::RaiseArgumentNullException("commandBuffer");
        live.ExecuteCommandBuffer(*static_cast<RenderingCommandBuffer*>(buffer));
    }

    void ScriptableRenderContext_Submit(void* context)
    {
        LiveContext(context).Submit(GetDefaultPassContext());
    }

    // The Core table's slot, rebuilt with every loaded domain: a method kept across domains
    // would outlive the one that went.
    ScriptingMethodPtr DoRenderLoopMethod()
    {
        return GetCoreScriptingClasses().renderPipelineManager_DoRenderLoop_Internal;
    }

    // A direction of unit length; the fallback when it is (nearly) zero.
    Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
    {
        const float length = Magnitude(v);
        // Dividing a near-zero vector would magnify rounding noise, or give NaN at zero. The
        // fallback is returned as it is, so callers pass one of unit length.
        return length > 1e-5f ? v / length : fallback;
    }

    // Writes four floats for each plane, so out must hold count * 4 of them.
    void StorePlanes(const Plane* planes, int count, float* out)
    {
        for (int i = 0; i < count; ++i)
        {
            out[i * 4 + 0] = planes[i].normal.x;
            out[i * 4 + 1] = planes[i].normal.y;
            out[i * 4 + 2] = planes[i].normal.z;
            out[i * 4 + 3] = planes[i].distance;
        }
    }

    // Camera-space directions through three corners of a projection's far plane.
    void FrustumCornerDirections(const Matrix4x4f& projection, Vector3f out[3])
    {
        // z = 1 is the far plane in clip space. Three corners are enough to show a change in
        // width, height or centre.
        static const Vector3f kCorners[3] = {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(-1, 1, 1)};
        Matrix4x4f inverse;
        Matrix4x4f::Invert_Full(projection, inverse);
        for (int i = 0; i < 3; ++i)
        {
            Vector3f point;
            // A corner that cannot be projected back becomes the zero vector, which UnitOr later
            // replaces with straight ahead, (0, 0, -1) in camera space.
            if (!inverse.PerspectiveMultiplyPoint3(kCorners[i], point))
                point = Vector3f(0, 0, 0);
            out[i] = point;
        }
    }

    // Whether a projection strays from the one its clip planes, field of view and aspect
    // give: some corner direction differs by more than a tenth of its length.
    bool StraysFromItsFrustum(const Matrix4x4f& projection, const Matrix4x4f& rebuilt)
    {
        Vector3f own[3], expected[3];
        FrustumCornerDirections(projection, own);
        FrustumCornerDirections(rebuilt, expected);
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f a = UnitOr(own[i], Vector3f(0, 0, -1));
            const Vector3f b = UnitOr(expected[i], Vector3f(0, 0, -1));
            // Both sides are squared: 0.01 is 0.1 squared, and b has unit length, so the limit is
            // a distance of 0.1, an angle of roughly 5.7 degrees.
            if (SqrMagnitude(a - b) > 0.01f * SqrMagnitude(b))
                return true;
        }
        return false;
    }

    Matrix4x4f ProjectionFor(const Camera& camera, float nearPlane, float farPlane)
    {
        Matrix4x4f projection;
        if (camera.GetOrthographic())
        {
            // The size is half the height: size 5 with aspect 2 gives -10 to 10 across and -5 to 5
            // up.
            const float size = camera.GetOrthographicSize();
            const float width = size * camera.GetAspect();
            projection.SetOrtho(-width, width, -size, size, nearPlane, farPlane);
        }
        else
            projection.SetPerspective(camera.GetFieldOfView(), camera.GetAspect(), nearPlane, farPlane);
        return projection;
    }

    MonoBehaviour* RenderPipelineAsset()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        // ID 0 stands both for missing settings and for no asset chosen. The ID is resolved anew
        // on each call, so no pointer to the asset is kept.
        const int32_t id = settings != nullptr ? settings->GetCustomRenderPipelineID() : 0;
        return id != 0 ? dynamic_kolvi_object_cast<MonoBehaviour>(Object::IDToPointer(id)) : nullptr;
    }
} // namespace

ScriptableRenderContext::ScriptableRenderContext()
{
    // Submit swaps this storage away, so the reservation serves the buffers queued before the
    // first Submit.
    m_CommandBuffers.reserve(128);
    if (Object::IDToPointer(g_BlitMaterial) != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopyWithDepth") : nullptr;
    if (shader == nullptr)
    {
        DebugStringToFile("Unable to use Blit. Shader is not yet initialized!",
                          "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext", 157, kLogMessageFlagError);
        return;
    }
    Material* material = Material::CreateMaterialFromShader(shader, kBlitMaterialHideFlags);
    // On failure the ID stays 0, so the next context tries again.
    g_BlitMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // Buffers still queued here were never submitted; they are dropped without being executed.
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
        buffer->Release();
    m_CommandBuffers.clear();
    ReleaseTempRTPairs(m_Temporaries);
}

// Queues without executing anything. The context owns the copy until Submit or the destructor
// releases it.
void ScriptableRenderContext::ExecuteCommandBuffer(RenderingCommandBuffer& buffer)
{
    // The commands as they are now: the script may go on recording into its buffer.
    m_CommandBuffers.push_back(buffer.CopyConstruct());
}

void ScriptableRenderContext::Submit(ShaderPassContext& passContext)
{
    std::vector<RenderingCommandBuffer*> buffers;
    // The queue is emptied before anything executes, so a buffer queued meanwhile waits for the
    // next Submit and cannot disturb the loop below.
    buffers.swap(m_CommandBuffers);
    for (RenderingCommandBuffer* buffer : buffers)
    {
        CommandBufferExecuteParams params;
        params.passContext = &passContext;
        // Every buffer gets the same set of temporaries, which the context keeps across Submits
        // and releases in its destructor.
        params.sharedTemporaries = &m_Temporaries;
        buffer->Execute(params);
        buffer->Release();
    }
}

bool ScriptableRenderContext::IsRendering()
{
    return g_Rendering;
}

Material* ScriptableRenderContext::GetBlitMaterial()
{
    return dynamic_kolvi_object_cast<Material>(Object::IDToPointer(g_BlitMaterial));
}

void ScriptableRenderContext::ExecuteScriptableRenderLoop(ScriptableRenderContext& context,
                                                          const std::vector<Camera*>& cameras)
{
    // A nested call returns before it touches g_Current, so the outer render keeps its context.
    if (g_Rendering)
    {
        LogStringOnce(kRecursionError, kLogMessageFlagError);
        return;
    }
    if (GetScriptingManagerPtr() == nullptr)
        return;
    ScriptingObjectPtr asset = GetRenderPipelineAssetObject();
    ScriptingMethodPtr method = DoRenderLoopMethod();
    ScriptingClassPtr cameraClass = GetCoreScriptingClasses().camera;
    if (asset == nullptr || method == nullptr || cameraClass == nullptr)
        return;
    // The two lists stay parallel. A camera that is null or has no managed wrapper is in neither,
    // so it gets no final event and no cleanup below.
    std::vector<int32_t> cameraIDs;
    std::vector<ScriptingObjectPtr> wrappers;
    for (Camera* camera : cameras)
        if (camera != nullptr)
            if (ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForObject(camera))
            {
                wrappers.push_back(wrapper);
                cameraIDs.push_back(camera->GetInstanceID());
            }
    ScriptingArrayPtr array = ScriptingArrayNew(cameraClass, sizeof(void*), int64_t(wrappers.size()));
    for (size_t i = 0; i < wrappers.size(); ++i)
        ScriptingArraySetRef(array, int(i), wrappers[i]);
    g_Rendering = true;
    g_Current = &context;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(asset);
    invocation.Arguments().AddArray(array);
    // The context's address comes back from scripts as the first argument of the internal calls,
    // where LiveContext compares it.
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&context));
    // The invocation logs an exception.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // Reached after a managed exception as well, since Invoke hands it back through its argument.
    // If the flag stayed set, every later loop would be refused as recursive.
    g_Rendering = false;
    g_Current = nullptr;
    // The pipeline is done with its cameras: their rendering ends here as on the built-in
    // path, with the buffers at its last event; a camera the pipeline destroyed has none.
    for (int32_t id : cameraIDs)
        if (Camera* camera = dynamic_kolvi_object_cast<Camera>(Object::IDToPointer(id)))
            camera->FireRenderEvent(kCameraEventAfterEverything);
    // Cleared after the final events, so the intermediate renderers are still there while those
    // run. Going by ID also covers a camera that the pipeline destroyed.
    if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
        for (int32_t id : cameraIDs)
            manager->ClearIntermediateRenderers(id);
}

bool IsScriptableRenderPipelineActive()
{
    // A chosen asset is not enough: the scripting manager and the asset's managed instance must
    // exist too.
    return GetRenderPipelineAssetObject() != nullptr;
}

ScriptingObjectPtr GetRenderPipelineAssetObject()
{
    if (GetScriptingManagerPtr() == nullptr)
        return nullptr;
    MonoBehaviour* asset = RenderPipelineAsset();
    return asset != nullptr ? asset->GetInstance() : nullptr;
}

void ClearAllIntermediateRenderers()
{
    if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
        manager->ClearAllIntermediateRenderers();
}

bool FillScriptableCullingParameters(Camera& camera, bool stereo, ScriptableCullingParameters& parameters)
{
    // Tested before the first write, so a false result leaves the caller's struct as it was.
    if (!camera.IsValidToRender())
        return false;
    // Resets the whole struct, so fields skipped below, such as the stereo matrices, hold their
    // defaults and no values from an earlier fill.
    parameters = ScriptableCullingParameters();
    parameters.accurateOcclusionThreshold = -1.0f;
    parameters.maximumPortalCullingJobs = 6;
    // No device here renders in stereo, so the camera's own matrices always cull.
    const bool inStereo = stereo && camera.GetStereoEnabled();

    CullingParameters culling;
    camera.CalculateCullingParameters(culling);
    parameters.isOrthographic = culling.orthographic ? 1 : 0;
    parameters.orthographicSize = culling.orthographicSize;
    parameters.fieldOfView = culling.fieldOfView;
    parameters.pixelRectHeight = culling.pixelRectHeight;
    parameters.position = culling.position;
    // The cap comes before the copy, so StorePlanes writes at most 40 floats.
    parameters.cullingPlaneCount = std::min(culling.cullingPlaneCount, 10);
    StorePlanes(culling.cullingPlanes, parameters.cullingPlaneCount, parameters.cullingPlanes);
    parameters.cullingMask = int32_t(culling.cullingMask);
    parameters.layerCull = culling.layerCull;
    // The 64-bit mask is split in two: 0x0000000500000003 gives low 3 and high 5.
    parameters.sceneMaskLow = uint32_t(culling.sceneCullingMask);
    parameters.sceneMaskHigh = uint32_t(culling.sceneCullingMask >> 32);
    for (int i = 0; i < 32; ++i)
        parameters.layerFarCullDistances[i] = culling.layerCullDistances[i];
    parameters.cullingMatrix = culling.cullingMatrix;
    parameters.worldToCamera = culling.worldToCamera;
    parameters.nearPlane = culling.nearPlane;
    parameters.farPlane = culling.farPlane;
    // The far plane is the starting value; it is replaced below only when no pipeline is active
    // and quality settings exist.
    parameters.shadowDistance = camera.GetFar();
    parameters.cullingOptions = kScriptableCullingNeedsLighting | kScriptableCullingNeedsReflectionProbes;
    if (camera.GetOcclusionCulling())
        parameters.cullingOptions |= kScriptableCullingOcclusionCull;
    parameters.cameraInstanceID = camera.GetInstanceID();
    if (inStereo)
    {
        parameters.cullingOptions |= kScriptableCullingStereo;
        parameters.stereoView = camera.GetWorldToCameraMatrix();
        parameters.stereoProjection = camera.GetProjectionMatrix();
    }

    // From here on the values come from the camera's own matrices, not from
    // CalculateCullingParameters. The culling matrix in these properties is therefore separate
    // from the one above and can differ from it.
    ScriptableCameraProperties& properties = parameters.cameraProperties;
    properties.screenRect = camera.GetPixelRect();
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    // A camera looks down its -z axis, so the negated depth row of the view matrix is the view
    // direction in world space: a row of (0, 0, -1) gives (0, 0, 1).
    properties.viewDirection =
        UnitOr(-Vector3f(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2)), Vector3f(0, 0, 1));
    properties.projectionNear = camera.GetProjectionNear();
    properties.projectionFar = camera.GetProjectionFar();
    properties.cameraNear = camera.GetNear();
    properties.cameraFar = camera.GetFar();
    properties.cameraAspect = camera.GetAspect();
    properties.worldToCamera = worldToCamera;
    // Must be filled before the axes and the position are read through the cameraToWorld reference
    // below.
    Matrix4x4f::Invert_General3D(worldToCamera, properties.cameraToWorld);
    properties.projection = projection;
    Matrix4x4f::Invert_Full(projection, properties.inverseProjection);
    const Matrix4x4f& cameraToWorld = properties.cameraToWorld;
    properties.right = UnitOr(cameraToWorld.GetAxisX(), Vector3f(1, 0, 0));
    properties.up = UnitOr(cameraToWorld.GetAxisY(), Vector3f(0, 1, 0));
    properties.forward = UnitOr(-cameraToWorld.GetAxisZ(), Vector3f(0, 0, 1));
    GameObject* owner = camera.GetGameObjectPtr();
    Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    properties.eulerAngles =
        transform != nullptr ? QuaternionToEuler(transform->GetRotation(), kOrderZXY) * kRad2Deg : Vector3f(0, 0, 0);
    // Built from the camera's settings alone. A 30 degree projection set on a 60 degree camera
    // strays from this one, so culling uses the 60 degree frustum.
    const Matrix4x4f rebuilt = ProjectionFor(camera, camera.GetNear(), camera.GetFar());
    // An orthographic camera's corners all look one way; only a perspective one can stray.
    if (!camera.GetOrthographic() && StraysFromItsFrustum(projection, rebuilt))
        properties.cullingMatrix = rebuilt * worldToCamera;
    else
        properties.cullingMatrix = projection * worldToCamera;
    // Unlike rebuilt, this takes the near and far distances of the projection itself.
    properties.implicitProjection = ProjectionFor(camera, properties.projectionNear, properties.projectionFar);
    // These two elements are 0 in ordinary perspective and orthographic matrices; x or y terms in
    // the depth row mean tilted clip planes.
    properties.isOblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f ? 1 : 0;
    properties.isImplicitProjection = camera.GetProjectionMatrixMode() != 0 ? 1 : 0;

    // Shadows reach the quality level's distance without a pipeline asset; with one, the
    // pipeline decides (the far plane here) and casters are always wanted.
    if (!IsScriptableRenderPipelineActive())
    {
        // Without quality settings the distance stays at the far plane and casters are not
        // requested. With shadows set to 0 the distance still follows the level, but the casters
        // flag stays off.
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (quality != nullptr)
        {
            parameters.shadowDistance = std::min(quality->GetCurrent().shadowDistance, camera.GetFar());
            if (quality->GetCurrent().shadows != 0)
                parameters.cullingOptions |= kScriptableCullingShadowCasters;
        }
    }
    else
        parameters.cullingOptions |= kScriptableCullingShadowCasters;

    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(properties.cullingMatrix, planes);
    const Vector3f position = cameraToWorld.GetPosition();
    // The far plane moves to the shadow distance. With forward (0, 0, 1), position z = -10 and
    // distance 40, the plane's distance is -10 + 40 = 30, so it lies at z = 30, facing the camera.
    planes[kPlaneFrustumFar] =
        Plane(-properties.forward, Dot(properties.forward, position) + parameters.shadowDistance);
    StorePlanes(planes, kPlaneFrustumNum, properties.shadowCullPlanes);
    const float* layerDistances = camera.GetLayerCullDistances();
    for (int i = 0; i < 32; ++i)
    {
        // With a shadow distance of 40, layer values of 0, 20 and 80 give 40, 20 and 40. The
        // unclamped values go into layerCullDistances.
        const float layer = layerDistances[i] > 0.0f ? layerDistances[i] : parameters.shadowDistance;
        properties.shadowCullDistances[i] = std::min(layer, parameters.shadowDistance);
        properties.layerCullDistances[i] = layerDistances[i];
    }
    properties.layerCullSpherical = camera.GetLayerCullSpherical() ? 1 : 0;
    properties.stereoWorldToCamera[0] = worldToCamera;
    properties.stereoWorldToCamera[1] = worldToCamera;
    properties.cameraType = camera.GetCameraType();
    return true;
}

namespace
{
    int32_t Camera_GetCullingParameters_Internal(ScriptingObjectPtr self, int32_t stereo,
                                                 ScriptableCullingParameters* parameters)
    {
        Camera* camera = dynamic_kolvi_object_cast<Camera>(Scripting::GetEngineObjectFromWrapper(self));
        if (camera == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        // Returns 0 both for a null struct and for a camera that cannot render; neither case
        // writes anything.
        return parameters != nullptr && FillScriptableCullingParameters(*camera, stereo != 0, *parameters) ? 1 : 0;
    }
} // namespace

void RegisterScriptableRenderContextInternalCalls()
{
    using Scripting::RegisterInternalCall;
    // The names must match the managed declarations, and the native parameters their argument
    // lists.
    RegisterInternalCall("KolviEngine.Rendering.ScriptableRenderContext::ExecuteCommandBuffer_Internal",
                         &ScriptableRenderContext_ExecuteCommandBuffer);
    RegisterInternalCall("KolviEngine.Rendering.ScriptableRenderContext::Submit_Internal",
                         &ScriptableRenderContext_Submit);
    RegisterInternalCall("KolviEngine.Camera::GetCullingParameters_Internal", &Camera_GetCullingParameters_Internal);
}

// Decides whether a node's draw with this material may go through the batcher. The layout, custom
// property and light probe checks come first and rule a node out whatever its kind.
bool IsNodeBatcherCompatible(const RenderNode& node, const Shader& shader, int subShaderIndex, int materialIndex)
{
    const ShaderImpl* impl = shader.GetShaderImpl();
    if (impl == nullptr || subShaderIndex < 0 || subShaderIndex >= impl->GetSubShaderCount())
        return false;
    if (impl->GetSubShader(subShaderIndex).perDrawLayoutStatus != 0)
        return false;
    if (node.GetCustomProperties(materialIndex) != nullptr)
        return false;
    const uint32_t flags = node.rendererData.flags;
    if (((flags & kLightProbeUsageMask) >> kLightProbeUsageShift) == kLightProbeUsageCustomProvided)
        return false;
    // Setting bit 1 folds two kinds that differ only in that bit into one comparison, as 4 | 2 and
    // 6 | 2 both give 6.
    const uint32_t kind = flags & kRendererTypeMask;
    // The batch-rendering group and the instanced intermediate kind.
    if ((kind | 2u) == kRendererIntermediateInstancedBatched && shader.IsBatchingCompatible())
        return true;
    // The kind alone does not qualify a node here: it must also be drawn through
    // RenderMultipleMeshes.
    return node.drawBatchCallback == &RenderMultipleMeshes && (kind == kRendererMesh || kind == kRendererIntermediate);
}

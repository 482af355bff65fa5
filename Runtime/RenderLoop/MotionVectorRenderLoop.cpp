/*
 * Fills a texture with per-pixel screen motion and publishes it to shaders. RenderMotionVectors
 * picks this frame's and last frame's view-projections, draws the camera's motion with a
 * full-screen pass, then collects a record for each opaque object that needs its own motion. One
 * job sorts those records in place, and render jobs, each given a slice and its own pass context,
 * draw them once the sort's fence is done. The matrices used are stored on the camera at the end,
 * so the next frame can measure motion from them.
 */
#include "Runtime/RenderLoop/MotionVectorRenderLoop.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/RenderLoop/DeferredShadingRenderLoop.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/qsort_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    ProfilerMarker g_MotionVectorRenderMarker(kProfilerCategoryRender, "MotionVector.Render");
    ProfilerMarker g_MotionVectorJobMarker(kProfilerCategoryRender, "MotionVector.RenderJob");

    const int kBuiltinMotionVectorsTexture = 15;
    // Read in two places: it makes ObjectDrawsMotionVectors accept an object whose matrix has not
    // changed, and it sets _HasLastPositionData for the shader.
    const uint32_t kRendererLastPositionBit = 1u << 9;

    // Kept between calls, so matrices from an earlier render stay on it until RenderMotionVectors
    // writes the new ones ahead of SetPass.
    BuiltinPassMaterial g_MotionVectorMaterial;

    // Gives a pointer into the graphics settings, not a copy, or null when there are no settings.
    BuiltinShaderSettings* MotionVectorSettings()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr ? &settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors) : nullptr;
    }

    // The first motion-vector pass of a shader's active sub-shader (-1 none).
    int FindMotionVectorPass(const Shader* shader)
    {
        // A null shader, a shader without an implementation and one without sub-shaders all give
        // -1, the same as finding no pass, so callers need only test the sign. The count is tested
        // before GetActiveSubShader because that returns a reference and has no way to report
        // none.
        const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        if (impl == nullptr || impl->GetSubShaderCount() == 0)
            return -1;
        const SubShader& sub = impl->GetActiveSubShader();
        for (int p = 0; p < sub.GetPassCount(); ++p)
            if (sub.GetPass(p)->state.lightMode == kPassMotionVectors)
                return p;
        return -1;
    }

    // Copies the float's bit pattern unchanged. For values of zero and above, a larger float has a
    // larger pattern, so the top bits can serve as a coarse magnitude. memcpy is used because
    // reading a float through an integer pointer is undefined behaviour.
    uint32_t MotionSortDistanceBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }

    // One object's motion draw.
    struct MotionVectorRecord
    {
        // The pointers are borrowed: a record takes no reference, so whatever it points to must
        // outlive the render jobs.
        SharedMaterialData* material = nullptr;
        Shader* shader = nullptr;
        ShaderPass* pass = nullptr;
        int passIndex = 0;
        // Position in the opaque list, not in the records. It stays valid when the sort moves the
        // record, and it also settles ties in that sort.
        uint32_t objectIndex = 0;
        Matrix4x4f previousWorld;
    };

    // What all render jobs of one call share and only read. It points at locals of
    // RenderMotionVectors, so it is valid only during that call.
    struct MotionVectorFrame
    {
        RenderLoopContext* context = nullptr;
        const dynamic_array<RenderObjectData>* objects = nullptr;
        const MotionVectorRecord* records = nullptr;
        MotionVectorMatrices matrices;
    };

    // These two overloads let SetMotionVectorMatrices write to a material or to a property sheet
    // with the same code. Taking a reference to an array of exactly two makes any other length a
    // compile error.
    void SetMatrixArrayOf(Material& material, FastPropertyName name, const Matrix4x4f (&values)[2])
    {
        material.SetMatrixArray(name, values, 2);
    }
    void SetMatrixArrayOf(ShaderPropertySheet& sheet, FastPropertyName name, const Matrix4x4f (&values)[2])
    {
        sheet.SetArray(name, kShaderPropMatrix, values, 2);
    }

    // The pass's view-projections: one of each, and in single-pass stereo both eyes' as
    // two-element arrays too.
    template <class Target> void SetMotionVectorMatrices(Target& target, const MotionVectorMatrices& matrices)
    {
        static const FastPropertyName s_NonJitteredVP("_NonJitteredVP");
        static const FastPropertyName s_PreviousVP("_PreviousVP");
        static const FastPropertyName s_StereoNonJitteredVP("_StereoNonJitteredVP");
        static const FastPropertyName s_StereoPreviousVP("_StereoPreviousVP");
        // Only this mode fills slot 1 of the matrices. In the other modes the single pair in slot
        // 0 is all there is.
        if (matrices.eyes == MotionVectorMatrices::kBothEyes)
        {
            SetMatrixArrayOf(target, s_StereoNonJitteredVP, matrices.nonJittered);
            SetMatrixArrayOf(target, s_StereoPreviousVP, matrices.previous);
            // A motion shader without stereo variants reads the single pair: it gets the left
            // eye's rather than whatever an earlier render left there.
        }
        target.SetMatrix(s_NonJitteredVP, matrices.nonJittered[0]);
        target.SetMatrix(s_PreviousVP, matrices.previous[0]);
    }

    // One render job: its slice of the sorted records and a copy of the pass context.
    struct MotionVectorRenderJob : GfxDeviceAsyncCommand
    {
        // The range is half open, from first up to but not including end, and counts sorted
        // records.
        const MotionVectorFrame* frame = nullptr;
        size_t first = 0;
        size_t end = 0;
        ShaderPassContext context;
    };

    // Draws one slice of the records. The downcast holds because RenderMotionVectors fills the
    // command list only with MotionVectorRenderJob objects. Several of these may run at once, so
    // everything written per object goes to the job's own context or to the builtins of the device
    // it draws with.
    void RunMotionVectorRenderJob(GfxDeviceAsyncCommand* command, void*)
    {
        MotionVectorRenderJob& job = *static_cast<MotionVectorRenderJob*>(command);
        const MotionVectorFrame& frame = *job.frame;
        RenderLoopProfileScope profile(g_MotionVectorJobMarker);
        GfxDevice& device = command->device != nullptr ? *command->device : GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        RenderNodeQueue& queue = *frame.context->nodeQueue;
        BatchRenderer batcher(job.context, queue, false, false, true);
        LODFadeState lodFade;
        lodFade.Init(batcher, builtins);
        static const FastPropertyName s_HasLastPositionData("_HasLastPositionData");
        static const FastPropertyName s_ForceNoMotion("_ForceNoMotion");
        static const FastPropertyName s_DepthBias("_MotionVectorDepthBias");
        static const FastPropertyName s_PreviousM("_PreviousM");
        const BuildSettings* build = GetBuildSettingsOrNull();
        // The same for every object of the job, and zero when there are no build settings.
        const float depthBias = build != nullptr && build->enableDynamicBatching ? -0.001f : 0.0f;
        ShaderPropertySheet& sheet = job.context.properties;
        for (size_t i = job.first; i < job.end; ++i)
        {
            const MotionVectorRecord& record = frame.records[i];
            const RenderObjectData& object = (*frame.objects)[record.objectIndex];
            const RenderNode& node = queue.GetNode(object.nodeIndex);
            // The node added on the previous turn must be drawn before the lines below overwrite
            // the transform sign, the fade and the property sheet it depends on. As this happens
            // on every turn, a batch here holds one node.
            batcher.Flush();
            SetWorldTransformSign(builtins, (node.transformType & 4) != 0);
            lodFade.Set(uint16_t(node.lodFade & 0xFFFFu), uint8_t(GetNodeLODFadeMode(node.lodFade)));
            // Same decoding as in ObjectDrawsMotionVectors. Camera-only objects never reach this
            // point, because no record is made for them.
            const uint32_t mode = (node.rendererData.flags & kMotionVectorsMask) >> kMotionVectorsShift;
            sheet.SetFloat(s_HasLastPositionData,
                           (node.rendererData.flags & kRendererLastPositionBit) != 0 ? 1.0f : 0.0f);
            sheet.SetFloat(s_ForceNoMotion, mode == kMotionVectorsForceNoMotion ? 1.0f : 0.0f);
            sheet.SetFloat(s_DepthBias, depthBias);
            SetMotionVectorMatrices(sheet, frame.matrices);
            sheet.SetMatrix(s_PreviousM, record.previousWorld);
            // Has to follow the writes to the sheet, since the sheet is part of the context handed
            // over here, and has to precede Add, so that the node is drawn with this pass.
            batcher.ApplyShaderPass(job.context, *record.material, record.shader, *record.pass, record.passIndex,
                                    GetBatchNodeFlags(node), true);
            batcher.Add(object.nodeIndex, object.GetMaterialIndex());
        }
        // Draws the last node, which no later turn would flush. Only then is the sign reset, so
        // that a mirrored last object does not leave its sign behind for later draws on this
        // device.
        batcher.Flush();
        SetWorldTransformSign(builtins, false);
    }

    // The records' order, sorted in a job the render jobs wait for.
    struct MotionVectorSortJobData
    {
        // All three point at data owned by RenderMotionVectors, which waits on the fence before it
        // returns.
        std::vector<MotionVectorRecord>* records = nullptr;
        const dynamic_array<RenderObjectData>* objects = nullptr;
        RenderNodeQueue* queue = nullptr;
    };

    // This is the job body: it does the sorting itself, in place. Only the records move, and the
    // opaque list keeps its order, so each objectIndex stays correct. Since no two records share
    // an objectIndex, the comparison never ends in a tie and the result does not depend on the
    // sort being stable.
    void ScheduleMotionVectorSort(void* data)
    {
        const MotionVectorSortJobData& job = *static_cast<const MotionVectorSortJobData*>(data);
        const dynamic_array<RenderObjectData>& objects = *job.objects;
        RenderNodeQueue& queue = *job.queue;
        QSort(job.records->begin(), job.records->end(),
              [&](const MotionVectorRecord& a, const MotionVectorRecord& b)
              {
                  const RenderObjectData& oa = objects[a.objectIndex];
                  const RenderObjectData& ob = objects[b.objectIndex];
                  return CompareMotionVectorObjects(oa, ob, queue.GetNode(oa.nodeIndex).canvasBatchOrder,
                                                    queue.GetNode(ob.nodeIndex).canvasBatchOrder, a.objectIndex,
                                                    b.objectIndex);
              });
    }
} // namespace

// Decides whether an object needs a draw of its own on top of the full-screen camera motion. The
// tests run in order: camera-only mode refuses even an object that moved, and the last-position
// flag accepts even one that stood still.
bool ObjectDrawsMotionVectors(uint32_t rendererFlags, bool transformChangedThisFrame, const Matrix4x4f& world,
                              const Matrix4x4f& previousWorld, bool shaderHasMotionPass)
{
    const uint32_t mode = (rendererFlags & kMotionVectorsMask) >> kMotionVectorsShift;
    if (mode == kMotionVectorsCameraOnly)
        return false;
    if ((rendererFlags & kRendererLastPositionBit) != 0)
        return true;
    // The matrices are compared only if the transform changed this frame. One element differing by
    // more than 0.00001 is enough: a shift of 0.001 along an axis counts, while 0.000001 is taken
    // as noise.
    if (transformChangedThisFrame)
        for (int i = 0; i < 16; ++i)
            if (std::fabs(world.m_Data[i] - previousWorld.m_Data[i]) > 1e-5f)
                return true;
    // An object at rest is still drawn if its shader has a motion pass, which may move vertices by
    // itself, or if it must show no motion, since the full-screen pass has already put the
    // camera's motion on its pixels and a draw is needed to replace it.
    return shaderHasMotionPass || mode == kMotionVectorsForceNoMotion;
}

// Strict ordering for the sort: the first key that differs decides. The sorting key and the render
// queue come before distance, so distance only orders objects that agree on both.
bool CompareMotionVectorObjects(const RenderObjectData& a, const RenderObjectData& b, uint16_t canvasOrderA,
                                uint16_t canvasOrderB, uint32_t positionA, uint32_t positionB)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    // The top 8 bits are the sign and the upper seven exponent bits, so a bucket spans a factor of
    // four. Distances 2.0 (0x40000000) and 7.9 both fall in bucket 0x40, while 8.0 (0x41000000)
    // starts 0x41. Negative values have the sign bit set and come after the positive ones.
    const uint32_t bucketA = MotionSortDistanceBits(a.sortDistance) >> 24,
                   bucketB = MotionSortDistanceBits(b.sortDistance) >> 24;
    if (bucketA != bucketB)
        return bucketA < bucketB;
    // Compared before the exact distance, so that within a bucket objects with equal instancing
    // keys end up side by side. The exact distance then orders only objects that share a key.
    if (a.instancingKey != b.instancingKey)
        return a.instancingKey > b.instancingKey;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (canvasOrderA != canvasOrderB)
        return canvasOrderA > canvasOrderB;
    // The last resort is the position in the opaque list, which keeps the order the same from run
    // to run.
    return positionA < positionB;
}

// Splits the records into jobs of at least 128, so that small counts do not pay for many jobs.
// With 1000 records and 4 workers, perJob is 1000 / 4 + 1 = 251 and jobCount is 1250 / 251 = 4.
// With 300 records and 8 workers, perJob rises from 38 to 128 and jobCount is 427 / 128 = 3.
MotionVectorJobSlices SliceMotionVectorJobs(int records, int workerThreads)
{
    MotionVectorJobSlices slices;
    if (records <= 0)
        return slices;
    const int jobs = workerThreads < 2 ? 1 : workerThreads;
    slices.perJob = std::max(records / jobs + 1, 128);
    // Rounds up, so the last job takes the remainder and is never empty.
    slices.jobCount = (records + slices.perJob - 1) / slices.perJob;
    return slices;
}

// The device is tested first, because the capability query at the end needs one.
// RenderMotionVectors relies on a true result: it then dereferences the settings and the shader
// without testing them again.
bool MotionVectorsSupported()
{
    if (!HasGfxDevice())
        return false;
    BuiltinShaderSettings* settings = MotionVectorSettings();
    if (settings == nullptr || settings->m_Mode == 0)
        return false;
    Shader* shader = settings->m_Shader.Dereference();
    return shader != nullptr && shader->IsSupported() &&
           GetGraphicsCaps().IsFormatSupported(kFormatRG16_SFloat, kUsageRender);
}

namespace
{
    // A projection in the device's clip space, never flipped (motion is measured in the
    // texture's own orientation whatever target the frame draws into), times the view.
    Matrix4x4f DeviceViewProjection(Matrix4x4f projection, const Matrix4x4f& view)
    {
        // Works on the by-value parameter, so the caller's projection is left as it was.
        GetGfxDevice().CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().hasMinusOneToOneClipDepth, false);
        return projection * view;
    }
} // namespace

Matrix4x4f ComputeNonJitteredViewProjection(Camera& camera, int eye)
{
    // An eye other than 0 or 1, or a camera without single-pass eyes, falls through to the
    // camera's own matrices. That is also the path for a camera drawing one eye at a time.
    const CameraStereoEyes* eyes = eye == 0 || eye == 1 ? camera.GetSinglePassEyes() : nullptr;
    if (eyes != nullptr)
        return DeviceViewProjection(eyes->projection[eye], eyes->view[eye]);
    return DeviceViewProjection(camera.GetNonJitteredProjectionMatrix(), camera.GetWorldToCameraMatrix());
}

// Pairs each current view-projection with the one stored for the same view. It must run before
// StoreMotionVectorMatrices, which overwrites the stored ones; otherwise both would be equal and
// the camera's motion would vanish. Single-pass eyes take precedence over eyeByEye.
MotionVectorMatrices ChooseMotionVectorMatrices(Camera& camera, const CameraStereoEyes* singlePassEyes, bool eyeByEye,
                                                int currentEye)
{
    MotionVectorMatrices matrices;
    if (singlePassEyes != nullptr)
    {
        matrices.eyes = MotionVectorMatrices::kBothEyes;
        for (int eye = 0; eye < 2; ++eye)
        {
            matrices.previous[eye] = camera.GetStereoPreviousViewProjectionMatrix(eye);
            matrices.nonJittered[eye] =
                DeviceViewProjection(singlePassEyes->projection[eye], singlePassEyes->view[eye]);
        }
        return matrices;
    }
    if (eyeByEye)
    {
        // Each eye moves from where that eye was: the other eye's matrix would read as motion.
        // The camera holds the eye's own view and projection while the eye draws.
        matrices.eyes = MotionVectorMatrices::kCurrentEye;
        // Any index other than 1 becomes 0, so a value such as -1 still selects a valid eye.
        matrices.eye = currentEye == 1 ? 1 : 0;
        // The pair goes in slot 0 even for eye 1. The eye field remembers where it belongs, so
        // that storing it later updates the right eye.
        matrices.previous[0] = camera.GetStereoPreviousViewProjectionMatrix(matrices.eye);
        matrices.nonJittered[0] = ComputeNonJitteredViewProjection(camera);
        return matrices;
    }
    matrices.previous[0] = camera.GetPreviousViewProjectionMatrix();
    matrices.nonJittered[0] = ComputeNonJitteredViewProjection(camera);
    return matrices;
}

// Writes back just the slots that ChooseMotionVectorMatrices filled for this mode. When eye 1
// draws alone, slot 0 goes to eye 1 and eye 0 keeps its own history.
void StoreMotionVectorMatrices(Camera& camera, const MotionVectorMatrices& matrices)
{
    switch (matrices.eyes)
    {
    case MotionVectorMatrices::kBothEyes:
        camera.SetStereoPreviousViewProjectionMatrix(0, matrices.nonJittered[0]);
        camera.SetStereoPreviousViewProjectionMatrix(1, matrices.nonJittered[1]);
        break;
    case MotionVectorMatrices::kCurrentEye:
        camera.SetStereoPreviousViewProjectionMatrix(matrices.eye, matrices.nonJittered[0]);
        break;
    case MotionVectorMatrices::kMono:
        camera.SetPreviousViewProjectionMatrix(matrices.nonJittered[0]);
        break;
    }
}

// Draws the whole motion texture for one camera. Each requirement is checked before the target is
// switched, and an early return leaves the camera's stored matrices untouched.
void RenderMotionVectors(RenderLoopContext& context)
{
    if (context.camera == nullptr || context.nodeQueue == nullptr)
        return;
    Camera& camera = *context.camera;
    const uint32_t wanted = Camera::kDepthTexDepthBit | Camera::kDepthTexMotionVectorsBit;
    // Both bits must be set; asking for motion vectors without the depth texture is not enough.
    if ((camera.GetDepthTextureMode() & wanted) != wanted || !MotionVectorsSupported())
        return;
    BuiltinShaderSettings& settings = *MotionVectorSettings();
    Shader* builtinShader = settings.m_Shader.Dereference();
    const ShaderImpl* builtinImpl = builtinShader->GetShaderImpl();
    // Passes 1 and 2 are addressed by index further down, so a shader with fewer than three passes
    // cannot be used.
    if (builtinImpl == nullptr || builtinImpl->GetSubShaderCount() == 0 ||
        builtinImpl->GetActiveSubShader().GetPassCount() < 3)
        return;
    Material* motionMaterial = g_MotionVectorMaterial.Get(settings, 3);
    if (motionMaterial == nullptr)
        return;
    // This pass draws the objects whose own shader has none, so without it nothing is rendered at
    // all.
    const int builtinPass = FindMotionVectorPass(builtinShader);
    if (builtinPass < 0)
        return;
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetDefaultPassContext();
    MotionVectorFrame frame;
    frame.context = &context;
    frame.objects = &context.opaque;
    // Having both eyes on the camera is not enough: the device must also be in single-pass stereo
    // now. Otherwise a null is passed and the per-eye or mono path is chosen.
    const bool singlePass = camera.GetSinglePassEyes() != nullptr && device.GetSinglePassStereo() != 0;
    frame.matrices = ChooseMotionVectorMatrices(camera, singlePass ? camera.GetSinglePassEyes() : nullptr,
                                                camera.IsRenderingStereoEyes(), device.GetActiveStereoEyeIndex());

    // The target's own depth holds the scene unless there is none or it is resolved from
    // several samples: then the texture has its own, filled by the camera pass.
    RenderTexture* target = camera.GetCurrentTargetTexture();
    const bool ownDepth = target == nullptr || target->GetRenderTextureDesc().antiAliasing >= 2;
    RenderTexture* motion = stack->GetBuiltinRenderTexture(kBuiltinMotionVectorsTexture, -1, -1, ownDepth ? 2 : 0,
                                                           int(kFormatRG16_SFloat), 0, 0, 1);
    if (motion == nullptr)
        return;
    motion->SetName("Motion Vectors");
    motion->Create();
    // An explicitly set depth buffer comes first, then the texture's own, then the target's. The
    // last case cannot meet a null target, because ownDepth is true whenever the target is null.
    const bool explicitDepth = camera.GetTargetColorBufferCount() > 0 && camera.GetTargetDepthBuffer().IsValid();
    RenderSurfaceHandle depth = explicitDepth ? camera.GetTargetDepthBuffer()
                                : ownDepth    ? motion->GetDepthSurface()
                                              : target->GetDepthSurface();
    RenderSurfaceHandle color = motion->GetColorSurface();
    RenderTexture::SetActiveSurfaces(1, &color, depth, &motion, 0, -1, 0, 0);

    RenderLoopProfileScope profile(g_MotionVectorRenderMarker);
    {
        // The camera's motion over every pixel; with its own depth the pass also copies the
        // scene's depth in for the objects' depth test.
        ScopedDeviceMatrices matrices(device);
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFar());
        // Must come before SetPass, which puts the material's values into effect.
        SetMotionVectorMatrices(*motionMaterial, frame.matrices);
        const int channels = motionMaterial->SetPass(ownDepth ? 2 : 1, passContext);
        // A result of -1 means the pass could not be set, so the quad is skipped, but the objects
        // below are still drawn.
        if (channels != -1)
            DrawFullScreenLightQuad(device, camera, uint32_t(channels), Rectf(0, 0, 1, 1));
    }

    // This reference keeps the shared data alive while records and jobs hold the bare pointer. It
    // is released after the last draw.
    SharedMaterialData* builtinMaterial = motionMaterial->AcquireSharedMaterialData();
    ShaderPass* builtinPassPtr = builtinImpl->GetActiveSubShader().GetPass(builtinPass);
    RenderNodeQueue& queue = *context.nodeQueue;
    std::vector<MotionVectorRecord> records;
    // At most one record is made per opaque object, so this is enough to avoid reallocation.
    records.reserve(context.opaque.size());
    for (uint32_t i = 0; i < uint32_t(context.opaque.size()); ++i)
    {
        const RenderObjectData& object = context.opaque[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const int ownPass = FindMotionVectorPass(object.shader);
        // A node without a renderer counts as unchanged. It can still be drawn through its flags
        // or its shader's own pass.
        const bool changed =
            node.renderer != nullptr && node.renderer->GetTransformInfoRaw().frame == context.frameIndex;
        if (!ObjectDrawsMotionVectors(node.rendererData.flags, changed, node.worldMatrix, node.previousWorldMatrix,
                                      ownPass >= 0))
            continue;
        // A node without materials gives null here and is drawn with the built-in pass, even if
        // its shader has a motion pass of its own.
        SharedMaterialData* material =
            node.materials != nullptr ? node.materials[object.GetMaterialIndex()].sharedData : nullptr;
        MotionVectorRecord record;
        if (ownPass >= 0 && material != nullptr)
        {
            record.material = material;
            record.shader = object.shader;
            record.pass = object.shader->GetShaderImpl()->GetActiveSubShader().GetPass(ownPass);
            record.passIndex = ownPass;
        }
        else
        {
            // With nothing to fall back on, just this object is left out; those with their own
            // pass still draw.
            if (builtinMaterial == nullptr)
                continue;
            record.material = builtinMaterial;
            record.shader = builtinShader;
            record.pass = builtinPassPtr;
            record.passIndex = builtinPass;
        }
        record.objectIndex = i;
        record.previousWorld = node.previousWorldMatrix;
        records.push_back(record);
    }
    MotionVectorSortJobData sortJob;
    sortJob.records = &records;
    sortJob.objects = &context.opaque;
    sortJob.queue = &queue;
    JobFence sorted;
    // From here until the fence completes, the sort may be moving records on another thread, so
    // this function must not read or add any.
    ScheduleJob(sorted, &ScheduleMotionVectorSort, &sortJob);

    // Taking the pointer while the sort runs is fine, because the records are reordered within the
    // same storage and none are added any more.
    frame.records = records.data();
    const MotionVectorJobSlices slices = SliceMotionVectorJobs(int(records.size()), JobQueue::GetWorkerThreadCount());
    if (slices.jobCount > 0)
    {
        // Sized once up front, so the addresses collected in commands stay valid.
        std::vector<MotionVectorRenderJob> jobs(size_t(slices.jobCount));
        std::vector<GfxDeviceAsyncCommand*> commands;
        for (int j = 0; j < slices.jobCount; ++j)
        {
            MotionVectorRenderJob& job = jobs[size_t(j)];
            job.frame = &frame;
            // With 300 records and perJob 128 the slices are 0 to 128, 128 to 256 and 256 to 300.
            // The minimum keeps the last one from running past the end.
            job.first = size_t(j) * size_t(slices.perJob);
            job.end = std::min(records.size(), job.first + size_t(slices.perJob));
            // Each job gets its own copy because it rewrites the property sheet for every object;
            // a shared one would mix the values of different jobs.
            job.context.CopyFrom(passContext);
            commands.push_back(&job);
        }
        // The sort's fence is passed along so that no job reads its slice before the order is
        // final.
        device.ExecuteAsync(slices.jobCount, &RunMotionVectorRenderJob, commands.data(), nullptr, sorted);
    }
    // Needed even when no render job was started, since the sort still uses sortJob and records,
    // which are destroyed on return.
    sorted.Complete();
    if (builtinMaterial != nullptr)
        builtinMaterial->Release();

    // Back to the camera's target, the texture published, this frame's matrix kept for the
    // next one.
    camera.SetupRender(camera.GetRenderingParams(), Camera::kRenderFlagSetRenderTarget);
    static const FastPropertyName s_MotionTexture("_CameraMotionVectorsTexture");
    // Bound only after the camera's target is active again, so the texture is not offered for
    // reading while it is still being rendered to.
    passContext.properties.SetTextureByID(s_MotionTexture, int32_t(motion->GetTextureID().m_ID), kTexDim2D, 0);
    StoreMotionVectorMatrices(camera, frame.matrices);
}

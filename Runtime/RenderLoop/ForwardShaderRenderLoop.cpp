/*
 * Draws one camera's opaque or transparent objects with their forward-lit shader passes.
 * RenderForwardShaderLoop makes a short-lived loop and runs Prepare, Sort, the shadow map search
 * of an opaque pass and PerformRendering, in that order, since each step reads what the one before
 * left. Prepare fills arrays parallel to the loop's object copy and a flat list of pass entries;
 * Sort reorders the entries alone, so an entry finds its light block, reflection and shadow flag
 * by object index. PerformRendering cuts the sorted entries into ranges, and RenderRange draws
 * each in a job, merging neighbours whose state matches.
 */
#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/ForwardLightList.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightShaderParameters.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightPassHelpers.h"
#include "Runtime/Lighting/LightmapShaderState.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

namespace
{
    ProfilerMarker g_ForwardOpaqueMarker(kProfilerCategoryRender, "RenderForwardOpaque.Render");
    ProfilerMarker g_ForwardAlphaMarker(kProfilerCategoryRender, "RenderForwardAlpha.Render");
    ProfilerMarker g_RenderLoopJobMarker(kProfilerCategoryRender, "RenderForward.RenderLoopJob");

    // Light-setup flag bits of an object (besides the light list's own flags).
    const uint32_t kSetupVertexLitSelection = 1u << 1;
    // A bit of a shader pass's own passFlags, tested in IsForwardPassUsable; unlike the constant
    // above it does not belong to an object's light-setup flags.
    const uint32_t kSoftVegetationPassFlag = 1u << 0;

    // Index values from 0xFFFE up stand for no lightmap, so 0xFFFD is the last that counts. The
    // answer picks the vertex-lit sub-shader and passes, and keeps lightmapped objects from
    // reading probe occlusion.
    bool IsLightmapped(const RenderNode& node)
    {
        return node.rendererData.lightmapIndex < 0xFFFE;
    }

    // The mode decides where an object's ambient comes from: Prepare samples light probes for
    // modes 2 to 4, reads the property sheet for kNodeLightingExplicit, and packs the mode into
    // the light list flags at kForwardModeShift.
    int NodeAmbientMode(const RenderNode& node, uint32_t probeFlags)
    {
        NodeLightingInputs inputs;
        inputs.lightProbeUsage = int((node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift);
        inputs.lightmapIndex = node.rendererData.lightmapIndex;
        inputs.dynamicLightmapIndex = node.rendererData.lightmapIndexDynamic;
        inputs.frameState = node.frameStateByte;
        return GetNodeLightingMode(probeFlags, inputs, false);
    }

    // The probes' sampling records and defaults a pass samples: the snapshot's copy, taken
    // with the culling whose probe keys index it, else the manager's.
    struct ProbeSamplingSource
    {
        // The three pointers borrow storage of the snapshot or the manager, so a source must not
        // be kept longer than either.
        const ReflectionProbeRecord* records = nullptr;
        size_t count = 0;
        const ReflectionProbeSamples* defaults = nullptr;

        size_t GetSamplingRecordCount() const { return count; }
        const ReflectionProbeRecord* GetSamplingRecords() const { return records; }
        // Dereferences without a check: a source that was never filled must not be asked. Prepare
        // therefore passes a null source when there is no probe manager.
        const ReflectionProbeSamples& GetDefaultSamples() const { return *defaults; }
    };

    // Records and probe keys must come from the same moment: the keys found by culling are
    // positions in the records copied with it, and used against a later list they could pick
    // another probe. The manager's live records serve only when the snapshot holds no copy taken
    // from it.
    ProbeSamplingSource GetProbeSamplingSource(const ReflectionProbes& manager, const CameraRenderSnapshot* snapshot)
    {
        ProbeSamplingSource source;
        if (snapshot != nullptr && snapshot->probeData.fromManager)
        {
            source.records = snapshot->probeData.sampling.data();
            source.count = snapshot->probeData.sampling.size();
            source.defaults = &snapshot->probeData.defaults;
            return source;
        }
        source.records = manager.GetSamplingRecords();
        source.count = manager.GetSamplingRecordCount();
        source.defaults = &manager.GetDefaultSamples();
        return source;
    }

    // The reflection probes an object samples: the two that per-object culling found around
    // it and their blend, else the defaults (the scene's default reflection). `reflection` is
    // a fresh record, which is what an object without probes takes: a pass makes one per
    // object, and copying each into place cost as much as making it.
    void SampleObjectReflection(ForwardReflection& reflection, const ProbeSamplingSource* probes,
                                const CameraRenderSnapshot* snapshot, const RenderNode& node, uint32_t nodeIndex)
    {
        const int usage = int((node.rendererData.flags & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift);
        // Returning early leaves the record as its constructor made it, with no texture and an
        // infinite box, which BindReflection turns into the black cube.
        if (probes == nullptr || usage == kReflectionProbesOff)
            return;
        // At most 16 probes are considered per object; valid ones after the sixteenth are dropped.
        int32_t keys[16];
        int keyCount = 0;
        size_t count = 0;
        const int32_t* list = snapshot != nullptr ? snapshot->GetNodeReflectionProbes(nodeIndex, count) : nullptr;
        for (size_t k = 0; k < count && keyCount < 16; ++k)
        {
            // Two lookups lead to a record: the node's list holds positions in activeProbes, and
            // the entry there holds the key that indexes the sampling records. Both are
            // range-checked, and an entry that fails is skipped without using up one of the 16
            // places.
            const int32_t active = list[k];
            if (active < 0 || size_t(active) >= snapshot->activeProbes.size())
                continue;
            const int32_t key = snapshot->activeProbes[active].key;
            if (key >= 0 && size_t(key) < probes->GetSamplingRecordCount())
                keys[keyCount++] = key;
        }
        ProbeSampleRenderer renderer;
        // Probes are weighed against the bounds moved to where the renderer's anchor stands.
        renderer.bounds = AABB(node.reflectionProbeSamplePosition, node.worldAABB.GetExtent());
        // The remaining usage modes are left to the sampler to tell apart; only the off mode is
        // settled above.
        renderer.usage = usage;
        // The renderer's anchor is a probe: that probe alone, at full weight.
        if (node.reflectionProbeIndices[0] != 0xFFFF &&
            node.reflectionProbeIndices[0] < probes->GetSamplingRecordCount())
        {
            // Slot 0 holds the anchor probe's record index, 0xFFFF for none, and slot 1 its
            // importance. An index beyond the records is ignored and the probes found by culling
            // are used as usual.
            renderer.overrideProbe = int32_t(node.reflectionProbeIndices[0]);
            renderer.overrideImportance = int16_t(node.reflectionProbeIndices[1]);
        }
        // The key array is uninitialised past keyCount, so an empty list goes in as null with a
        // count of zero.
        SampleReflectionProbes(probes->GetDefaultSamples(), probes->GetSamplingRecords(), renderer,
                               keyCount > 0 ? keys : nullptr, keyCount, reflection.samples);
    }

    // kolvi_SpecCube0 and kolvi_SpecCube1 with their decode values, boxes and probe positions
    // for the draws that follow (the blend in the first box minimum's w); no texture is the
    // black cube.
    void BindReflection(const ForwardReflection& reflection, BuiltinShaderParamValues& builtins)
    {
        const BuiltinShaderTexParam textures[2] = {kShaderTexSpecCube0, kShaderTexSpecCube1};
        // Each probe fills four consecutive vector parameters from its first one: decode values,
        // box maximum, box minimum, probe position. The loop below writes v to v + 3, so the enum
        // has to keep these four together and in this order.
        const int firstVector[2] = {kShaderVecSpecCube0HDR, kShaderVecSpecCube1HDR};
        for (int i = 0; i < 2; ++i)
        {
            const ReflectionProbeSample& sample = reflection.samples.samples[i];
            const float* values = sample.samplingValues;
            // Layout of the sampling values as read here: the texture's ID through SampledTexture,
            // the decode values in 1 to 4 and the probe position in 5 to 7.
            const int32_t id = ReflectionProbes::SampledTexture(values);
            PPtr<Texture> reference(id);
            Texture* texture = id != 0 ? static_cast<Texture*>(reference) : nullptr;
            // Covers both an ID of 0 and an ID whose texture can't be resolved, so the shader gets
            // a cube texture in either case as long as the generated one exists.
            if (texture == nullptr)
                texture = FindGeneratedTexture("KolviBlackCube");
            BuiltinTextureValue& slot = builtins.GetWritableTexParam(textures[i]);
            slot.textureID = texture != nullptr ? texture->GetTextureID() : TextureID();
            slot.samplingWords[0] = kTexDimCUBE;
            // The no-probe record has its centre at 0 and infinite extents, which gives a box from
            // minus to plus infinity here, so box limits never cut its reflection.
            const Vector3f max = sample.boxCentre + sample.boxExtents;
            const Vector3f min = sample.boxCentre - sample.boxExtents;
            const int v = firstVector[i];
            builtins.SetVectorParam(BuiltinShaderVectorParam(v), Vector4f(values[1], values[2], values[3], values[4]));
            builtins.SetVectorParam(BuiltinShaderVectorParam(v + 1), Vector4f(max.x, max.y, max.z, 1.0f));
            builtins.SetVectorParam(BuiltinShaderVectorParam(v + 2),
                                    Vector4f(min.x, min.y, min.z, i == 0 ? reflection.samples.blendFactor : 1.0f));
            builtins.SetVectorParam(BuiltinShaderVectorParam(v + 3),
                                    Vector4f(values[5], values[6], values[7], sample.boxProjection));
        }
        // The texture slots were filled in place through a reference, not by a setter, so the
        // values are marked as changed once both probes are written.
        builtins.SetDirty();
    }

    bool ReceivesShadows(const RenderNode& node)
    {
        return (node.rendererData.flags & kReceiveShadowsBit) != 0;
    }

    // Accepts null, as an object's block may have no main light and a visible light may have no
    // light component behind it; both count as casting nothing.
    bool LightCastsShadows(const VisibleLight* light)
    {
        return light != nullptr && light->light != nullptr && light->light->m_Shadows.m_Type != kShadowNone;
    }

    // Rectangles and discs are kept out of the additional lights' shadow records in Prepare.
    bool IsAreaLight(const VisibleLight& light)
    {
        return light.type == kLightRectangle || light.type == kLightDisc;
    }

    // Tells whether two objects can share one light setup. Lights are compared by pointer and in
    // order, so the same two lights listed the other way round count as different. Fades may
    // differ by up to 1e-6: 0.5 and 0.5000005 still match. The SH constants are left out because
    // RenderRange hands them to its SH cache for each entry.
    bool LightBlocksEqual(const ForwardLightList& a, const ForwardLightList& b)
    {
        if (&a == &b)
            return true;
        if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount ||
            a.vertexLightCount != b.vertexLightCount)
            return false;
        if (std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) > 1e-6f ||
            std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) > 1e-6f)
            return false;
        // Safe to compare with one count because the main light and both light counts were found
        // equal above.
        return std::memcmp(a.GetLights(), b.GetLights(), sizeof(const VisibleLight*) * a.GetLightCount()) == 0;
    }

    // Identifies the shader state of a draw. RenderRange compares an entry's key with the previous
    // one's to see whether the batch can go on.
    struct ForwardDrawKey
    {
        const SharedMaterialData* material = nullptr;
        const Shader* shader = nullptr;
        const ShaderPass* pass = nullptr;
        // Packed by RenderRange from bits 0 to 18 only, so the all-ones default equals no real
        // entry; resetting the key to its default therefore forces the next entry to set its state
        // again.
        uint32_t word = 0xFFFFFFFFu;

        bool operator==(const ForwardDrawKey& o) const
        {
            return material == o.material && shader == o.shader && pass == o.pass && word == o.word;
        }
    };

    // One render job: a range of the sorted pass entries.
    struct ForwardRenderJob : GfxDeviceAsyncCommand
    {
        // The loop is shared by the jobs of a pass, which only read its entries, objects and light
        // blocks; the callback cursor below is a copy of each job's own, as it moves while
        // drawing.
        ForwardShaderRenderLoop* loop = nullptr;
        size_t begin = 0;
        size_t end = 0;
        ForwardShaderRenderLoop::CallbackCursor callbacks;
    };

    // The cast down is valid because PerformRendering puts only ForwardRenderJob objects in the
    // command list; the user pointer is passed as null and stays unused.
    void RunForwardRenderJob(GfxDeviceAsyncCommand* command, void*)
    {
        ForwardRenderJob& job = *static_cast<ForwardRenderJob*>(command);
        job.loop->RenderRange(job.begin, job.end, job.callbacks);
    }

    // The render queues each pass draws: opaque up to 2500, transparent above.
    const int32_t kOpaqueStartQueue = 0;
    // Doubles as the exclusive end of the opaque pass's callback nodes: a callback node at queue
    // 2500 still belongs to the opaque pass, one at 2501 to the transparent pass.
    const int32_t kTransparentStartQueue = 2501;
    const int32_t kTransparentEndQueue = 5000;
} // namespace

// Gives 1 up to where the fade starts, then falls linearly to 0. With scale 0.1 and offset -4, a
// distance of 30 gives x = -1 and a fade of 1, 45 gives x = 0.5 and 0.5, and 60 gives x = 2,
// clamped to 1, and a fade of 0. Objects in a proxy volume stay at 1 at every distance.
float ComputeDistanceShadowmaskFade(float distanceToCamera, float fadeScale, float fadeOffset, bool proxyVolume)
{
    if (proxyVolume)
        return 1.0f;
    const float x = distanceToCamera * fadeScale + fadeOffset;
    return x < 0.0f ? 1.0f : 1.0f - std::min(1.0f, x);
}

// Decides whether an object draws a pass. Prepare asks it before making entries, so a refused pass
// costs nothing later. The vertex-lit and the forward selection accept different light modes, and
// only kPassAlways passes both. A null material skips just the check of its disabled passes.
bool IsForwardPassUsable(bool softVegetation, uint32_t passFlags, int passType, bool lightmapped,
                         bool vertexLitSelection, bool hasAdditionalLights, const SharedMaterialData* material)
{
    if ((passFlags & kSoftVegetationPassFlag) != 0 && !softVegetation)
        return false;
    bool usable;
    // Of the two vertex-lit modes exactly one fits an object: kPassVertex without a lightmap,
    // kPassVertexLM with one, so an object whose sub-shader has both doesn't draw twice.
    if (vertexLitSelection)
        usable = passType == kPassAlways || (passType == kPassVertex && !lightmapped) ||
                 (passType == kPassVertexLM && lightmapped);
    else
        usable = passType == kPassAlways || passType == kPassForwardBase ||
                 (passType == kPassForwardAdd && hasAdditionalLights);
    // An additive pass without additional lights is refused here already; it would loop over no
    // lights in RenderRange.
    if (!usable || material == nullptr)
        return usable;
    // The light mode indexes the tag table, so values outside it skip the lookup; such a pass
    // can't be disabled through the material.
    if (passType >= 0 && passType < kPassTypeCount)
    {
        const ShaderTagID tag = shadertag::kPassTypes[passType];
        for (ShaderTagID disabled : material->disabledPasses)
            if (disabled == tag)
                return false;
    }
    return true;
}

namespace
{
    // No probe: infinite boxes, no texture, decode (1, 1, 0, 0), full blend; every byte set,
    // padding zero, so records compare by their bytes.
    ReflectionProbeSamples MakeNoProbeSamples()
    {
        ReflectionProbeSamples samples;
        static_assert(std::is_trivially_copyable_v<ReflectionProbeSamples>, "the samples are plain bytes");
        // Clears padding too. ForwardReflection copies and compares whole records as bytes, and
        // leftover padding would make two equal records look different and break batches.
        std::memset(static_cast<void*>(&samples), 0, sizeof(samples));
        const float infinity = std::numeric_limits<float>::infinity();
        for (ReflectionProbeSample& sample : samples.samples)
        {
            sample.boxExtents = Vector3f(infinity, infinity, infinity);
            // Texture ID 0 makes BindReflection fall back to the black cube; the vector is the
            // decode value that goes with it.
            ReflectionProbes::PackSamplingValues(0, Vector4f(1, 1, 0, 0), sample.samplingValues);
        }
        samples.blendFactor = 1.0f;
        return samples;
    }
} // namespace

// The same sampling as in Prepare, for a single node. It completes no fence, so the snapshot's
// per-object probe lists must be ready before the call. The record passed in should be fresh,
// because without a manager, or with probes off, it's left as it is.
void SampleNodeReflection(ForwardReflection& reflection, const CameraRenderSnapshot* snapshot, const RenderNode& node,
                          uint32_t nodeIndex)
{
    const ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    const ProbeSamplingSource source = GetProbeSamplingSource(*manager, snapshot);
    SampleObjectReflection(reflection, &source, snapshot, node, nodeIndex);
}

void BindNodeReflection(const ForwardReflection& reflection, BuiltinShaderParamValues& builtins)
{
    BindReflection(reflection, builtins);
}

ForwardReflection::ForwardReflection()
{
    // Made once: a pass makes one record per object.
    static const ReflectionProbeSamples kNoProbe = MakeNoProbeSamples();
    // Copies bytes, padding included, so that operator== can use memcmp. The static is initialised
    // once even when jobs get here together, since the language guards function-local statics;
    // RenderRange does make records inside jobs.
    std::memcpy(&samples, &kNoProbe, sizeof(samples));
}

// A byte comparison can call equal values different, such as 0.0 and -0.0. That costs an extra
// bind and a broken batch, never a wrong reflection.
bool ForwardReflection::operator==(const ForwardReflection& o) const
{
    return std::memcmp(&samples, &o.samples, sizeof(samples)) == 0;
}

ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& context,
                                                 const dynamic_array<RenderObjectData>& objects,
                                                 const ForwardLoopSettings& settings)
    : m_Context(&context), m_Settings(settings), m_Objects(kMemTempJobAlloc), m_LightBlockOffsets(kMemTempJobAlloc),
      m_LightBlocks(kMemTempJobAlloc), m_Passes(kMemTempJobAlloc), m_ShadowRecords(kMemTempJobAlloc),
      m_InShadowDistance(kMemTempJobAlloc), m_ReadsProbeOcclusion(kMemTempJobAlloc), m_ProbeOcclusion(kMemTempJobAlloc),
      m_Reflections(kMemTempJobAlloc), m_GrabPasses(KOLVI_NEW(GrabPassSet, kMemTempJobAlloc)(kMemTempJobAlloc))
{
    // A copy, because Prepare writes the chosen sub-shader into each object and the caller's list
    // is const.
    m_Objects.assign(objects.begin(), objects.end());
    // Paired with the Release in the destructor, so the context stays alive for as long as the
    // loop does.
    context.AddRef();
    if (const LightmapSettings* lightmaps = GetLightmapSettingsPtr())
    {
        // Held by the loop so that all its jobs bind lightmaps from one set of shared data.
        // Without lightmap settings the members keep their defaults.
        m_Lightmaps = lightmaps->AcquireSharedData();
        m_LightmapDecode = lightmaps->GetLightmapDecodeValues();
        m_DynamicLightmapDecode = lightmaps->GetRealtimeLightmapDecodeValues();
    }
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    // Shadow jobs are released first, while the context they were made under is still held.
    ReleaseShadowJobs();
    KOLVI_DELETE(m_GrabPasses, kMemTempJobAlloc);
    m_Context->Release();
}

// Light blocks vary in size, so they lie one after another in a byte buffer and are found by
// offset. The reference points into that buffer and goes stale when it grows: during Prepare it's
// good only until the next block is built, afterwards for the life of the loop.
const ForwardLightList& ForwardShaderRenderLoop::GetLightBlock(uint32_t objectIndex) const
{
    return GetForwardLightList(m_LightBlocks, m_LightBlockOffsets[objectIndex]);
}

// Keeps one record per light, whose bounds grow to hold every receiver reported for it. Prepare
// calls it for additional lights and for main lights other than the loop's main shadow light.
void ForwardShaderRenderLoop::AddShadowReceiverBounds(const AABB& bounds, const VisibleLight* light)
{
    for (ForwardShadowRecord& record : m_ShadowRecords)
    {
        if (record.light == light)
        {
            record.receiverBounds.Encapsulate(MinMaxAABB(bounds));
            return;
        }
    }
    if (light->type != kLightDirectional)
    {
        // A local light farther than the shadow distance casts nothing onto receivers
        // inside it.
        const Matrix4x4f& view = m_Context->sort.worldToCamera;
        const Vector3f p = light->position;
        // The view's third row gives a z that is negative in front of the camera, so the sign is
        // turned to get a positive depth. At a shadow distance of 50, a light at depth 60 with a
        // reach of 5 starts at 55 and is dropped; with a reach of 15 it starts at 45 and gets a
        // record.
        const float depth = -(view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3));
        // The light's own bounding range when its component is there, else the range noted by
        // culling.
        const float reach = light->light != nullptr ? light->light->GetBoundingRange() : light->range;
        if (depth - reach > m_Settings.shadowDistance)
            return;
    }
    ForwardShadowRecord record;
    record.light = light;
    record.receiverBounds = MinMaxAABB(bounds);
    m_ShadowRecords.push_back(record);
}

// Walks the objects once, in the order given. For each it samples the reflection, picks the
// sub-shader, builds the light block, collects shadow receivers and appends an entry per usable
// pass. The parallel arrays get a value for every object, also for those that end up with no pass,
// so any object index is valid in them.
void ForwardShaderRenderLoop::Prepare(bool opaquePass)
{
    CullResults* results = m_Context->cullResults;
    RenderNodeQueue& queue = *m_Context->nodeQueue;
    // Set again below when an entry really needs a grab, so a flag from an earlier call doesn't
    // force a single job.
    m_Flags &= uint8_t(~kLoopGrabPass);
    m_MainShadowLight = nullptr;
    m_MainShadowRecord = ForwardShadowRecord();
    m_ShadowRecords.clear();
    m_InShadowDistance.resize_initialized(m_Objects.size(), 0);
    m_ReadsProbeOcclusion.resize_initialized(m_Objects.size(), 0);
    // Left uninitialised on purpose: the loop below writes an occlusion for each object before
    // anything reads it.
    m_ProbeOcclusion.resize_uninitialized(m_Objects.size());
    // Fresh records, sampled in place by the loop below.
    m_Reflections.clear();
    m_Reflections.resize_uninitialized(m_Objects.size());
    const ReflectionProbes* reflectionProbes = GetReflectionProbes();
    // HasSnapshot is asked first so that a pass only uses a snapshot that culling made and never
    // creates one itself.
    CameraRenderSnapshot* snapshot = results != nullptr && results->HasSnapshot() && reflectionProbes != nullptr
                                         ? &results->GetOrCreateSnapshot()
                                         : nullptr;
    // The per-object probe lists are written by a job. They are read by SampleObjectReflection in
    // the loop below, so the job has to be finished here.
    if (snapshot != nullptr)
        snapshot->perObjectProbes.fence.Complete();
    ProbeSamplingSource probeSampling;
    if (reflectionProbes != nullptr)
        probeSampling = GetProbeSamplingSource(*reflectionProbes, snapshot);
    // Null tells SampleObjectReflection to leave each record at its no-probe value.
    const ProbeSamplingSource* sampling = reflectionProbes != nullptr ? &probeSampling : nullptr;
    // Transparent passes collect no receivers: with this false, no object gets its shadow distance
    // flag and no shadow record is made.
    const bool shadows = opaquePass && m_Settings.shadows;
    // Receivers take shadows inside the camera's shadow volume; a loop drawn without a
    // camera measures the shadow distance from its sort position.
    CullingRange shadowRange;
    float fadeDistance = m_Settings.shadowDistance, fadeEnd = m_Settings.shadowDistance, farClip = 0.0f;
    if ((shadows || m_Settings.distanceShadowmask) && m_Context->camera != nullptr)
    {
        ShadowCullData cullData;
        PrepareShadowCullData(*m_Context->camera, GetShadowProjectionSetting(), m_Settings.shadowDistance, cullData);
        shadowRange = GetShadowReceiverRange(cullData);
        Vector4f centerAndType;
        GetShadowFadeParameters(cullData, centerAndType, fadeDistance, fadeEnd);
        farClip = cullData.farClip;
    }
    else
    {
        shadowRange.centre = m_Context->sort.position;
        // Without a camera the range is a plain sphere around the sort position; the box test
        // compares squared distances, hence the square.
        shadowRange.radiusSquared = m_Settings.shadowDistance * m_Settings.shadowDistance;
    }
    // The z and w of the result are the scale and offset that ComputeDistanceShadowmaskFade
    // applies to each object's distance.
    const Vector4f shadowFade = CalculateLightShadowFade(farClip, 1.0f, fadeDistance, fadeEnd);
    const bool additionalShadows = shadows && m_Settings.additionalLightShadows;
    // Both the visible light list and the per-node light scores come from this culling, so neither
    // may be read before it's complete.
    if (results != nullptr)
        results->CompleteLightCulling();

    ForwardActiveLights active;
    if (results != nullptr && !results->visibleLights.lights.empty())
    {
        active.lights = results->visibleLights.lights.data();
        active.count = results->visibleLights.lights.size();
        active.hasMainLight = results->visibleLights.hasMainLight;
    }
    // Shared by all objects; only its flags change inside the loop. It keeps a pointer to
    // ambientConstants, a local array that must stay in scope until the last light block is built.
    ForwardLightSettings lightSettings;
    lightSettings.pixelLightLimit = m_Settings.pixelLightCount;
    ProbeContext probes;
    SetupProbeContext(probes);
    int probeCell = 0;
    lightSettings.ambientSH = probes.ambientProbe;
    Vector4f ambientConstants[7];
    SHGetShaderConstants(lightSettings.ambientSH, ambientConstants);
    lightSettings.ambientSHConstants = ambientConstants;
    if (probes.lightProbes != nullptr && probes.lightProbes->HasOcclusion())
        lightSettings.ambientFlags |= 2u;

    // Uninitialised, as each offset is set when its object's block is built.
    m_LightBlockOffsets.resize_uninitialized(m_Objects.size());
    m_LightBlocks.clear();
    // Room for a light-less record per object up front: the buffer lives in the job
    // allocator, where each growth copies everything written so far.
    m_LightBlocks.reserve(m_Objects.size() * ForwardLightList::GetRecordSize(0));
    m_Passes.clear();
    // An object's probe SH and explicit SH vectors, made once for the loop: each object that
    // uses them writes them whole first, and the others point to neither.
    SphericalHarmonicsL2 probeSH;
    // rendererData points at these only while one object's block is being built, which is why one
    // buffer can serve the whole loop.
    Vector4f customSH[7];
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        RenderObjectData& object = m_Objects[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        SampleObjectReflection(m_Reflections[i], sampling, snapshot, node, object.nodeIndex);
        const bool lightmapped = IsLightmapped(node);
        const int ambientMode = NodeAmbientMode(node, probes.flags);
        uint32_t flags =
            (lightmapped ? uint32_t(kForwardLightmapped) : 0u) | (uint32_t(ambientMode) << kForwardModeShift);
        const ShaderImpl* impl = object.shader != nullptr ? object.shader->GetShaderImpl() : nullptr;
        int subShader = object.subShaderIndex;
        // A sub-shader index of 0 or more was chosen by the caller and is kept. A negative one is
        // resolved here: the shader's active sub-shader, or, in vertex-lit rendering, the path's
        // sub-shader 1 for lightmapped objects and 0 for others. Only this last choice sets the
        // vertex-lit flag, so preset objects keep using forward passes.
        if (subShader < 0 && impl != nullptr && impl->GetSubShaderCount() > 0)
        {
            if (!m_Settings.vertexLit)
                subShader = impl->activeSubShader;
            else
            {
                subShader = impl->pathSubShaders[lightmapped ? 1 : 0];
                flags |= kSetupVertexLitSelection;
            }
        }
        // An object without a usable sub-shader gets an empty light block and no pass.
        const bool vertexLitSelection = (flags & kSetupVertexLitSelection) != 0;
        // The index is checked against the sub-shader count because neither the preset nor the
        // path table is known to hold a valid one; -1, for instance, ends here as null.
        const SubShader* sub = impl != nullptr && subShader >= 0 && subShader < impl->GetSubShaderCount()
                                   ? &impl->GetSubShader(subShader)
                                   : nullptr;
        // Written back so RenderRange can put the resolved index into its draw key.
        object.subShaderIndex = int16_t(sub != nullptr ? subShader : -1);
        if (sub != nullptr && !vertexLitSelection)
        {
            // Without an additive pass there is nothing to draw extra pixel lights with, so the
            // light list is told to make none.
            if (!sub->hasForwardAddPass)
                flags |= kForwardNoPixelLights;
            if (sub->forwardBaseOnlyDirectional)
                flags |= kForwardNoAdditionalLights;
        }
        if (vertexLitSelection)
            flags |= kForwardVertexLit;

        size_t lightCount = 0;
        bool offScreen = false;
        // Stays null with a count of zero when there are no cull results; the block is then built
        // without scored lights.
        const LightScore* sorted =
            results != nullptr ? results->GetNodeLights(object.nodeIndex, lightCount, offScreen) : nullptr;
        (void)offScreen;
        // Only the bits the list builder knows are handed over. They're assigned, not added, so
        // nothing of the previous object's flags remains.
        lightSettings.flags = flags & (kForwardLightmapped | kForwardVertexLit | kForwardModeMask |
                                       kForwardNoPixelLights | kForwardNoAdditionalLights);
        // A new record for each object: its SH and occlusion pointers must not carry over from an
        // object that had them.
        ForwardRendererData rendererData;
        rendererData.layer = uint32_t(node.layer);
        rendererData.worldBounds = node.worldAABB;
        // Probe-lit objects take the blend the node was prepared with (at the renderer's probe
        // anchor), else that of the probes around their centre, the walk starting from the
        // cell the previous object ended in.
        if (probes.lightProbes != nullptr && ambientMode >= 2 && ambientMode <= 4)
        {
            GetNodeProbeSH(*probes.lightProbes, node, probeCell, probeSH);
            rendererData.probeSH = &probeSH;
        }
        // The shadow mask of an object without a lightmap: its probes' baked occlusion. Objects
        // that do not read it see 1 in every channel, so a variant that also takes the
        // realtime shadow leaves that shadow alone for them.
        m_ReadsProbeOcclusion[i] = 0;
        m_ProbeOcclusion[i] = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (rendererData.probeSH != nullptr && !lightmapped && probes.lightProbes->HasOcclusion())
        {
            m_ReadsProbeOcclusion[i] = 1;
            m_ProbeOcclusion[i] = GetNodeProbeOcclusion(*probes.lightProbes, node, probeCell);
            // Points into an array that already has its full size, so it doesn't move while blocks
            // are built.
            rendererData.probeOcclusion = &m_ProbeOcclusion[i];
        }
        // Property overrides belong to a material slot, so two slots of one node can bring
        // different values, explicit SH among them.
        const ShaderPropertySheet* sheet = node.GetCustomProperties(object.GetMaterialIndex());
        if (ambientMode == kNodeLightingExplicit)
        {
            GetCustomShConstants(sheet, customSH);
            rendererData.instanceSHConstants = customSH;
        }
        // Stays 0 unless distance shadowmask is on. The distance runs from the sort position to
        // the centre of the bounds, so a large object fades as a whole.
        const float fade =
            m_Settings.distanceShadowmask
                ? ComputeDistanceShadowmaskFade(Magnitude(node.worldAABB.GetCenter() - m_Context->sort.position),
                                                shadowFade.z, shadowFade.w, GetNodeProxyVolumeIndex(node) >= 0)
                : 0.0f;
        // Appends to the byte buffer and may move it, so the offset is kept and not a pointer.
        m_LightBlockOffsets[i] = BuildForwardLightList(m_LightBlocks, sorted, lightCount, active, rendererData, sheet,
                                                       !vertexLitSelection, lightSettings, fade);
        if (m_ReadsProbeOcclusion[i] != 0)
        {
            // The base pass's shadow-mask variants apply the main light's occlusion themselves;
            // the list's value would darken it twice. Additional and vertex lights have no
            // shader path for it and keep theirs.
            ForwardLightList& list =
                *reinterpret_cast<ForwardLightList*>(m_LightBlocks.data() + m_LightBlockOffsets[i]);
            list.mainLightOcclusion = 1.0f;
        }
        // Comes after the light block is built, so that GetLightBlock works for this index too;
        // only the shadow receivers and pass entries are skipped.
        if (sub == nullptr)
            continue;
        const ForwardLightList& block = GetForwardLightList(m_LightBlocks, m_LightBlockOffsets[i]);

        // An object takes shadows only if its bounds touch the shadow range. The flag set here
        // later lets RenderRange bind shadow maps for it; the bounds feed the fitting of those
        // maps.
        if (shadows && ReceivesShadows(node))
        {
            const AABB& bounds = node.worldAABB;
            if (CullingKernels::IsBoxInRange(bounds, shadowRange))
            {
                m_InShadowDistance[i] = 1;
                if (LightCastsShadows(block.mainLight))
                {
                    // The first shadow-casting main light met becomes the loop's main shadow
                    // light; other objects' different main lights get ordinary records. With main
                    // lights A, A, B, the main record spans the first two objects and B has its
                    // own.
                    if (m_MainShadowLight == nullptr)
                        m_MainShadowLight = block.mainLight;
                    if (block.mainLight == m_MainShadowLight)
                    {
                        m_MainShadowRecord.light = m_MainShadowLight;
                        m_MainShadowRecord.receiverBounds.Encapsulate(MinMaxAABB(bounds));
                    }
                    else
                        AddShadowReceiverBounds(bounds, block.mainLight);
                }
                if (additionalShadows && sub->forwardAddSupportsShadows)
                {
                    const VisibleLight* const* lights = block.GetLights();
                    for (uint32_t l = 0; l < block.pixelLightCount; ++l)
                    {
                        const VisibleLight* light = lights[l];
                        // The main shadow light is left out as it has its own record. The light
                        // also has to be marked as a shadow candidate, and area lights take no
                        // part.
                        if (LightCastsShadows(light) && light != m_MainShadowLight && light->shadowCandidate &&
                            !IsAreaLight(*light))
                            AddShadowReceiverBounds(bounds, light);
                    }
                }
            }
        }

        const bool hasAdditional = block.pixelLightCount > 0;
        const SharedMaterialData* material = node.materials[object.GetMaterialIndex()].sharedData;
        // Which passes are usable, asked once each (the first 64 remembered; later ones asked
        // again below).
        const int passCount = sub->GetPassCount();
        // Two rounds over the passes are needed: the multi-pass flag goes into the first entry
        // already, but depends on how many passes are usable in all. With a usable base and
        // additive pass at 0 and 1, the mask is 3 and the count 2, and both entries get the flag.
        uint64_t usableMask = 0;
        int usable = 0;
        for (int p = 0; p < passCount; ++p)
        {
            const ShaderPass& pass = *sub->GetPass(p);
            if (IsForwardPassUsable(m_Settings.softVegetation, pass.passFlags, pass.state.lightMode, lightmapped,
                                    vertexLitSelection, hasAdditional, material))
            {
                // Shifting a 64-bit value by 64 or more is undefined, so later passes are counted
                // here but not remembered.
                if (p < 64)
                    usableMask |= uint64_t(1) << p;
                ++usable;
            }
        }
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            ShaderPass* pass = sub->GetPass(p);
            const int type = pass->state.lightMode;
            const bool passUsable = p < 64
                                        ? ((usableMask >> p) & 1u) != 0
                                        : IsForwardPassUsable(m_Settings.softVegetation, pass->passFlags, type,
                                                              lightmapped, vertexLitSelection, hasAdditional, material);
            if (!passUsable)
                continue;
            // The low byte holds the pass's index and the bits from kForwardEntryPassTypeShift its
            // light mode, so sorting and drawing read both from the entry.
            uint32_t entryFlags = uint32_t(p & 0xFF) | (uint32_t(type & 0xFF) << kForwardEntryPassTypeShift);
            // Marks the first usable pass, not pass 0: if pass 0 was refused, the flag goes to the
            // next one that is drawn.
            if (first)
                entryFlags |= kForwardEntryFirstPass;
            if (usable >= 2)
                entryFlags |= kForwardEntryMultiPass;
            if (pass->type == kShaderPassGrab && m_Context->camera != nullptr &&
                GrabPasses::Prepare(*m_GrabPasses, *pass, *m_Context->camera))
            {
                // One entry with a grab makes PerformRendering use a single job for the whole
                // pass.
                m_Flags |= kLoopGrabPass;
                entryFlags |= kForwardEntryGrabPass;
            }
            first = false;
            m_Passes.push_back(ForwardPassEntry{pass, uint32_t(i), entryFlags});
        }
    }
}

namespace
{
    // Everything the two sort orders read of one pass entry, its object, its node and its
    // shader, gathered in one place. The orders below compare these keys and nothing else,
    // so a queue whose keys all come in as they did last time sorts into the order it did
    // last time. 32-bit fields only: no padding, so keys compare as bytes.
    struct ForwardSortKey
    {
        // Fields stand in no order of importance; the two comparison functions decide which counts
        // first.
        uint32_t sortingKey;
        int32_t renderQueue;
        // 1 for an object's first usable pass, 0 for the others; the comparisons put 1 ahead of 0.
        uint32_t firstPass;
        float sortDistance;
        uint32_t sortingGroupWord;
        uint32_t canvasBatchOrder;
        uint32_t nodeIndex;
        uint32_t materialKey;
        int32_t materialIndex;
        // Part of a static batch (the node draws a run of the batch's sub-meshes).
        uint32_t staticBatched;
        // The combined mesh a static batch draws from (high and low words), then where in it.
        uint32_t meshHigh, meshLow;
        uint32_t firstSubMesh;
        uint32_t lightmapWord;
        int32_t shaderID;
        int32_t passIndex;
        uint32_t instancingKey;
        uint32_t objectIndex;
    };
    // Guards the memcmp in SortForwardEntries. A new field has to be 32 bits wide, be set in
    // MakeForwardSortKey and raise the 18 here.
    static_assert(sizeof(ForwardSortKey) == 18 * sizeof(uint32_t), "sort keys compare as bytes: no padding");

    // Sets every field, which the byte comparison depends on: the key is declared without
    // initialisers, and an unset field would hold arbitrary bytes and hide that a scene is
    // unchanged.
    ForwardSortKey MakeForwardSortKey(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue,
                                      const ForwardPassEntry& entry)
    {
        const RenderObjectData& object = loop.GetObjects()[entry.objectIndex];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        ForwardSortKey key;
        key.sortingKey = object.sortingKey;
        key.renderQueue = object.renderQueue;
        key.firstPass = (entry.flags & kForwardEntryFirstPass) != 0 ? 1u : 0u;
        key.sortDistance = object.sortDistance;
        key.sortingGroupWord = object.sortingGroupWord;
        key.canvasBatchOrder = node.canvasBatchOrder;
        key.nodeIndex = object.nodeIndex;
        key.materialKey = object.materialKey;
        key.materialIndex = object.GetMaterialIndex();
        key.staticBatched = node.rendererData.subMeshCount != 0 ? 1u : 0u;
        // Comparing the high word first and then the low one orders the halves as the whole 64-bit
        // ID would.
        key.meshHigh = uint32_t(uint64_t(node.meshID) >> 32);
        key.meshLow = uint32_t(uint64_t(node.meshID));
        key.firstSubMesh = node.rendererData.firstSubMesh;
        // Both indices in one word, the dynamic one on top: dynamic index 0xFFFF with lightmap
        // index 3 gives 0xFFFF0003. Entries that share both lightmaps compare equal and can end up
        // next to each other.
        key.lightmapWord = uint32_t(node.rendererData.lightmapIndexDynamic) << 16 | node.rendererData.lightmapIndex;
        key.shaderID = object.shader != nullptr ? object.shader->GetInstanceID() : 0;
        key.passIndex = entry.GetPassIndex();
        key.instancingKey = object.instancingKey;
        key.objectIndex = entry.objectIndex;
        return key;
    }

    // Returns a negative, zero or positive order. Batched entries go ahead of unbatched ones; two
    // unbatched entries give 0 and are left to the caller's further rules.
    int CompareStaticBatching(const ForwardSortKey& a, const ForwardSortKey& b)
    {
        if (a.staticBatched && b.staticBatched)
        {
            if (a.materialKey != b.materialKey)
                return a.materialKey < b.materialKey ? -1 : 1;
            // One batch's sub-meshes together, so two batches of one material do not interleave.
            if (a.meshHigh != b.meshHigh)
                return a.meshHigh < b.meshHigh ? -1 : 1;
            if (a.meshLow != b.meshLow)
                return a.meshLow < b.meshLow ? -1 : 1;
            if (a.firstSubMesh != b.firstSubMesh)
                return a.firstSubMesh < b.firstSubMesh ? -1 : 1;
            return 0;
        }
        if (a.staticBatched != b.staticBatched)
            return a.staticBatched ? -1 : 1;
        return 0;
    }

    // Orders for few state changes once sorting key and queue are settled. Lightmaps, shader,
    // material and pass are compared before the exact distance, so entries that can share a batch
    // become neighbours; distance only settles what is left.
    bool OpaqueKeyLess(const ForwardSortKey& a, const ForwardSortKey& b, bool frontToBack)
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue;
        // Within a queue every object's first pass comes before any object's later pass, so
        // additive passes fall on surfaces that are already drawn.
        if (a.firstPass != b.firstPass)
            return a.firstPass != 0;
        if (frontToBack)
        {
            // Only the top byte of the float counts: the sign and seven exponent bits, which makes
            // coarse steps of a factor of four. Distances are negative in front of the camera: -2
            // (0xC0000000) up to just short of -8 share 0xC0, and -8 (0xC1000000) starts 0xC1.
            // Nearer steps go first, and within one step state grouping still applies.
            uint32_t da, db;
            std::memcpy(&da, &a.sortDistance, 4);
            std::memcpy(&db, &b.sortDistance, 4);
            if ((da >> 24) != (db >> 24))
                return (da >> 24) < (db >> 24);
        }
        const int batched = CompareStaticBatching(a, b);
        if (batched != 0)
            return batched < 0;
        // Two batched entries that tie in material, mesh and sub-mesh keep the objects' original
        // order and skip the state rules below.
        if (a.staticBatched && b.staticBatched)
            return a.objectIndex < b.objectIndex;
        if (a.lightmapWord != b.lightmapWord)
            return a.lightmapWord < b.lightmapWord;
        if (a.shaderID != b.shaderID)
            return a.shaderID < b.shaderID;
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        if (a.passIndex != b.passIndex)
            return a.passIndex < b.passIndex;
        // The direction hardly matters; what counts is that entries with equal instancing keys end
        // up together.
        if (a.instancingKey != b.instancingKey)
            return a.instancingKey > b.instancingKey;
        // Nearer first: of -2 and -8, the larger -2 wins. Transparent entries use the opposite
        // direction.
        if (a.sortDistance != b.sortDistance)
            return a.sortDistance > b.sortDistance;
        if (a.canvasBatchOrder != b.canvasBatchOrder)
            return a.canvasBatchOrder > b.canvasBatchOrder;
        return a.objectIndex < b.objectIndex;
    }

    // Orders for correct blending: distance comes straight after sorting key and queue, and state
    // grouping decides only among entries at the same distance.
    bool TransparentKeyLess(const ForwardSortKey& a, const ForwardSortKey& b)
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue;
        // Farthest first: -8 is less than -2 and is drawn before it, so nearer surfaces blend over
        // farther ones.
        if (a.sortDistance != b.sortDistance)
            return a.sortDistance < b.sortDistance;
        // The group word is compared only if at least one side has something other than all ones
        // in its top 20 bits; otherwise differences in the low 12 bits are ignored.
        if (((a.sortingGroupWord >> 12) != 0xFFFFFu || (b.sortingGroupWord >> 12) != 0xFFFFFu) &&
            a.sortingGroupWord != b.sortingGroupWord)
            return a.sortingGroupWord < b.sortingGroupWord;
        if (a.canvasBatchOrder != b.canvasBatchOrder)
            return a.canvasBatchOrder < b.canvasBatchOrder;
        // Materials of one node are drawn in slot order, so their layering doesn't depend on
        // material keys.
        if (a.nodeIndex == b.nodeIndex && a.materialKey != b.materialKey && a.materialIndex != b.materialIndex)
            return a.materialIndex < b.materialIndex;
        // Unlike in the opaque order this comes after the distance, so an object's later passes
        // aren't held back behind nearer objects.
        if (a.firstPass != b.firstPass)
            return a.firstPass != 0;
        const int batched = CompareStaticBatching(a, b);
        if (batched != 0)
            return batched < 0;
        if (!a.staticBatched || !b.staticBatched)
        {
            if (a.lightmapWord != b.lightmapWord)
                return a.lightmapWord < b.lightmapWord;
            if (a.shaderID != b.shaderID)
                return a.shaderID < b.shaderID;
            if (a.materialKey != b.materialKey)
                return a.materialKey < b.materialKey;
            if (a.passIndex != b.passIndex)
                return a.passIndex < b.passIndex;
        }
        return a.objectIndex < b.objectIndex;
    }
} // namespace

// Builds both keys for each comparison, which suits single questions. Sort gathers all keys once
// instead and compares those by the same rules.
bool ForwardOpaqueEntryLess(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue, bool frontToBack,
                            const ForwardPassEntry& ea, const ForwardPassEntry& eb)
{
    return OpaqueKeyLess(MakeForwardSortKey(loop, queue, ea), MakeForwardSortKey(loop, queue, eb), frontToBack);
}

bool ForwardTransparentEntryLess(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue,
                                 const ForwardPassEntry& ea, const ForwardPassEntry& eb)
{
    return TransparentKeyLess(MakeForwardSortKey(loop, queue, ea), MakeForwardSortKey(loop, queue, eb));
}

namespace
{
    // The order each camera's last forward queues were sorted into, as positions of the
    // prepared entries, with the sort keys the entries came in with. A sort is a function of
    // its keys, so when this frame's keys equal last frame's byte for byte (an unchanged
    // scene), last frame's order is the order a sort would give and is taken as it stands.
    // When keys changed but last frame's order is still strictly increasing under them, it
    // is the one order a sort can give (no two entries tie), and is taken too. Otherwise the
    // entries are sorted as always. A stale or reused camera key only costs a sort.
    class KeptForwardOrders
    {
      public:
        struct Slot
        {
            // Serves as an identity only and is never dereferenced here, so a camera that is gone
            // does no harm.
            const void* camera = nullptr;
            bool opaque = false;
            // Not part of the keys although the opaque order depends on it, so it has to be
            // compared beside them.
            bool frontToBack = false;
            uint64_t lastUse = 0;
            std::vector<uint32_t> order;
            // The keys of the entries in the order they were prepared, and this frame's,
            // gathered beside them and swapped in.
            std::vector<ForwardSortKey> keys;
            std::vector<ForwardSortKey> incoming;
        };

        // The slot of the camera's queue, or the least recently used one emptied for it.
        Slot& Find(const void* camera, bool opaque)
        {
            // A slot matches only if it holds an order. When none does, the least recently used
            // one is emptied; with no order its count differs from the new one, so the caller has
            // to sort.
            Slot* oldest = &m_Slots[0];
            for (Slot& slot : m_Slots)
            {
                if (slot.camera == camera && slot.opaque == opaque && !slot.order.empty())
                {
                    slot.lastUse = ++m_Clock;
                    return slot;
                }
                if (slot.lastUse < oldest->lastUse)
                    oldest = &slot;
            }
            oldest->camera = camera;
            oldest->opaque = opaque;
            oldest->order.clear();
            oldest->keys.clear();
            oldest->lastUse = ++m_Clock;
            return *oldest;
        }

        // Must be held from before Find until the slot is no longer used, since another sort could
        // reuse the same slot.
        std::mutex mutex;

      private:
        // A camera that draws both passes takes two slots, so four such cameras fit; with more,
        // slots are taken over and those queues are sorted anew.
        Slot m_Slots[8];
        uint64_t m_Clock = 0;
    };

    KeptForwardOrders& GetKeptForwardOrders()
    {
        static KeptForwardOrders orders;
        return orders;
    }

    // Puts the entries into drawing order, reusing the camera's last order when that's provably
    // right, and reports which way was taken. The comparison must be the same function for the
    // same value of `opaque`, because a kept order is only valid under the rules it was sorted by.
    template <typename Less>
    ForwardSortResult SortForwardEntries(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue,
                                         dynamic_array<ForwardPassEntry>& passes, const void* camera, bool opaque,
                                         bool frontToBack, Less less)
    {
        const size_t count = passes.size();
        // Zero or one entry is in order already; the camera's kept order is left alone.
        if (count < 2)
            return ForwardSortResult::kSorted;
        KeptForwardOrders& kept = GetKeptForwardOrders();
        std::lock_guard<std::mutex> lock(kept.mutex);
        KeptForwardOrders::Slot& slot = kept.Find(camera, opaque);
        // An alias of the slot's spare buffer, whose memory is reused from frame to frame.
        std::vector<ForwardSortKey>& keys = slot.incoming;
        keys.resize(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = MakeForwardSortKey(loop, queue, passes[i]);
        const bool sameCount = slot.order.size() == count && slot.keys.size() == count;
        ForwardSortResult result = ForwardSortResult::kSorted;
        // A changed front-to-back setting fails here even with equal keys and goes on to the
        // strictness check under the new rules.
        if (sameCount && slot.frontToBack == frontToBack &&
            std::memcmp(slot.keys.data(), keys.data(), count * sizeof(ForwardSortKey)) == 0)
            result = ForwardSortResult::kSameEntries;
        else if (sameCount)
        {
            bool strict = true;
            // One pass of neighbour comparisons: an order of 2, 0, 1 asks whether key 2 is less
            // than key 0 and key 0 less than key 1. A tie fails the check, since a sort might then
            // place the two differently.
            for (size_t i = 1; i < count && strict; ++i)
                strict = less(keys[slot.order[i - 1]], keys[slot.order[i]]);
            if (strict)
                result = ForwardSortResult::kKeptLastOrder;
        }
        if (result == ForwardSortResult::kSorted)
        {
            // Sorting positions by their entries' keys moves the entries exactly as sorting
            // the entries would.
            slot.order.resize(count);
            for (size_t i = 0; i < count; ++i)
                slot.order[i] = uint32_t(i);
            std::sort(slot.order.begin(), slot.order.end(),
                      [&](uint32_t a, uint32_t b) { return less(keys[a], keys[b]); });
        }
        // From here `keys` names last frame's values, so nothing below may read it as this
        // frame's.
        slot.keys.swap(keys);
        slot.frontToBack = frontToBack;
        dynamic_array<ForwardPassEntry> ordered(kMemTempJobAlloc);
        ordered.resize_uninitialized(count);
        // The order lists source positions: with 2, 0, 1 the result is entry 2, then 0, then 1.
        for (size_t i = 0; i < count; ++i)
            ordered[i] = passes[slot.order[i]];
        passes.swap(ordered);
        return result;
    }
} // namespace

// Uses one kept order per camera for each pass kind. The front-to-back setting affects opaque
// entries only, so transparent ones always store false and a change of it can't upset their kept
// order.
ForwardSortResult ForwardShaderRenderLoop::Sort(bool opaquePass)
{
    const RenderNodeQueue& queue = *m_Context->nodeQueue;
    const bool frontToBack = m_Settings.frontToBack;
    const void* camera = m_Context->camera;
    if (opaquePass)
        return SortForwardEntries(*this, queue, m_Passes, camera, true, frontToBack,
                                  [frontToBack](const ForwardSortKey& a, const ForwardSortKey& b)
                                  { return OpaqueKeyLess(a, b, frontToBack); });
    return SortForwardEntries(*this, queue, m_Passes, camera, false, false,
                              [](const ForwardSortKey& a, const ForwardSortKey& b)
                              { return TransparentKeyLess(a, b); });
}

namespace
{
    // Process-wide; read by RenderForwardShaderLoop at each call.
    bool g_EmptyPassesSkipTheLoop = true;

    // What a pass sets before its draws, in this order: the camera's matrices, its clear when
    // asked, the ambient, the before event.
    void BeginForwardPass(GfxDevice& device, Camera* camera, bool opaquePass, bool clearCameraTarget)
    {
        // Without a camera the device keeps the matrices the caller set, and there's neither a
        // clear nor an event.
        if (camera != nullptr)
        {
            device.SetProjectionMatrix(camera->GetProjectionMatrix());
            device.SetViewMatrix(camera->GetWorldToCameraMatrix());
            camera->LoadSinglePassEyeMatrices(device);
            if (clearCameraTarget)
                camera->Clear();
        }
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            settings->SetupAmbient(device);
        if (camera != nullptr)
            camera->FireRenderEvent(opaquePass ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);
    }

    // What follows its draws: the camera's view back (command buffers at the events and the
    // draws may have changed it) and the after event.
    void EndForwardPass(GfxDevice& device, Camera* camera, bool opaquePass)
    {
        if (camera == nullptr)
            return;
        // Put back before the event fires, so command buffers attached to it start from the
        // camera's view.
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
        camera->LoadSinglePassEyeMatrices(device);
        camera->FireRenderEvent(opaquePass ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha);
    }

    // A pass with nothing to draw. Of the loop's work only what outlives it is done: the
    // jobs its preparation completes, and the light keywords and shadow fade values its
    // shadow collection leaves without receivers; then the pass's own settings and events
    // as a pass that drew nothing sets them.
    void RenderEmptyForwardPass(RenderLoopContext& context, bool opaquePass, bool clearCameraTarget)
    {
        RenderLoopProfileScope profile(opaquePass ? g_ForwardOpaqueMarker : g_ForwardAlphaMarker);
        GfxDevice& device = GetGfxDevice();
        Camera* camera = context.camera;
        if (CullResults* results = context.cullResults)
        {
            // The same condition as in Prepare, so an empty pass waits for the probe job in the
            // same cases and creates no snapshot either.
            if (results->HasSnapshot() && GetReflectionProbes() != nullptr)
                results->GetOrCreateSnapshot().perObjectProbes.fence.Complete();
            results->CompleteLightCulling();
        }
        if (opaquePass && camera != nullptr)
        {
            // Works on the default pass context, which later passes copy from; keywords left by an
            // earlier pass would otherwise reach their shaders.
            GetDefaultPassContext().ClearLightKeywords();
            SetForwardShadowFadeValues(*camera);
        }
        BeginForwardPass(device, camera, opaquePass, clearCameraTarget);
        device.SetFrontFaceFlip(false);
        EndForwardPass(device, camera, opaquePass);
    }
} // namespace

// With false, an empty pass runs the full loop too, which allows the two ways to be compared.
void SetForwardEmptyPassesSkipTheLoop(bool skip)
{
    g_EmptyPassesSkipTheLoop = skip;
}

// Needs Prepare and Sort to have run. Sets up the pass, splits the sorted entries into ranges of
// nearly equal size and runs RenderRange on each in a render job.
void ForwardShaderRenderLoop::PerformRendering(bool opaquePass, bool clearCameraTarget)
{
    RenderLoopProfileScope profile(opaquePass ? g_ForwardOpaqueMarker : g_ForwardAlphaMarker);
    GfxDevice& device = GetGfxDevice();
    Camera* camera = m_Context->camera;
    // Done before BeginForwardPass, so the camera's matrices are set after the shadow work, and
    // before the jobs, which copy the default pass context as it stands then.
    if (opaquePass && camera != nullptr)
        CollectShadows(m_MainShadowLight, GetDefaultPassContext());
    BeginForwardPass(device, camera, opaquePass, clearCameraTarget);
    // Keeps the grab and shadow bits already found for this pass and sets the batching bits anew
    // from the settings. Preview cameras draw without instancing.
    m_Flags = uint8_t((m_Flags & (kLoopGrabPass | kLoopShadowsCollected | kLoopSoftShadows)) |
                      (m_Settings.dynamicBatching ? kLoopDynamicBatching : 0) |
                      (m_Context->sort.cameraType != kCameraTypePreview ? kLoopInstancing : 0));

    const size_t count = m_Passes.size();
    if (count == 0 && m_Context->nodeQueue->GetProjectorCount() == 0)
    {
        // Nothing to draw and no callback node to run: a render job would only set up its
        // pass state and put the front face back, which costs a camera of an empty scene
        // more than its clear.
        device.SetFrontFaceFlip(false);
        FinishPass(opaquePass);
        return;
    }
    // A grab pass needs all the entries drawn in sequence by one job; otherwise the device's job
    // count is the upper limit.
    int jobs = (m_Flags & kLoopGrabPass) != 0 ? 1 : std::max(1, device.GetRenderJobCount());
    const size_t minimum = size_t(std::max(1, device.GetRenderJobMinBatch()));
    // With 1000 entries, 4 jobs and a minimum of 100 this gives 251 per job, and the line below
    // rounds up to 4 jobs, the last with 247. With 100 entries the minimum wins and one job takes
    // all. With no entries but callback nodes waiting, one job with an empty range remains to run
    // them.
    const size_t perJob = std::max(count / size_t(jobs) + 1, minimum);
    jobs = int(std::max<size_t>(1, (count + perJob - 1) / perJob));
    dynamic_array<ForwardRenderJob> scratches(kMemTempJobAlloc);
    // Sized once before addresses are taken: the command list points into this array, so it must
    // not grow afterwards.
    scratches.resize_initialized(size_t(jobs));
    dynamic_array<GfxDeviceAsyncCommand*> commands(kMemTempJobAlloc);
    for (int j = 0; j < jobs; ++j)
    {
        ForwardRenderJob& job = scratches[size_t(j)];
        job.loop = this;
        job.begin = std::min(count, size_t(j) * perJob);
        job.end = std::min(count, job.begin + perJob);
        // Only the last job is told to run the callback nodes that remain after the final entry.
        job.callbacks = MakeCallbackCursor(job.begin, opaquePass, j + 1 == jobs);
        commands.push_back(&job);
    }
    // The jobs read the local arrays above and this loop, which its caller deletes soon after, so
    // this relies on the jobs being done with them when the call returns.
    device.ExecuteAsync(jobs, &RunForwardRenderJob, commands.data(), nullptr, JobFence());
    FinishPass(opaquePass);
}

// The common end of a drawn pass and one without entries. Shadow textures go only after the after
// event has fired.
void ForwardShaderRenderLoop::FinishPass(bool opaquePass)
{
    EndForwardPass(GetGfxDevice(), m_Context->camera, opaquePass);
    ReleaseShadowTextures();
}

// Works out where a job starts among the callback nodes, which lie behind the prepared nodes. The
// skipping stops at the first node that is not below the limit, so it relies on callback nodes
// standing in ascending queue order.
ForwardShaderRenderLoop::CallbackCursor ForwardShaderRenderLoop::MakeCallbackCursor(size_t begin, bool opaquePass,
                                                                                    bool lastJob) const
{
    const RenderNodeQueue& queue = *m_Context->nodeQueue;
    CallbackCursor cursor;
    cursor.lastJob = lastJob;
    cursor.endQueue = opaquePass ? kTransparentStartQueue : kTransparentEndQueue;
    const uint32_t first = queue.GetPreparedCount(), last = first + queue.GetProjectorCount();
    cursor.next = first;
    if (begin == 0)
    {
        // Callback nodes below the pass's first queue belong to the pass before.
        cursor.currentQueue = opaquePass ? kOpaqueStartQueue : kTransparentStartQueue;
        while (cursor.next < last && queue.GetCallbackNodeQueue(cursor.next) < cursor.currentQueue)
            ++cursor.next;
        return cursor;
    }
    // A later job goes on from the queue of the entry before its range, and callback nodes up to
    // that queue are skipped so they don't draw a second time. If the entry before is at 2000 and
    // callback nodes wait at 2000 and 2450, the job starts at the one at 2450.
    cursor.currentQueue = m_Objects[m_Passes[begin - 1].objectIndex].renderQueue;
    while (cursor.next < last && queue.GetCallbackNodeQueue(cursor.next) <= cursor.currentQueue)
        ++cursor.next;
    return cursor;
}

// Draws one range of sorted entries. Pending nodes collect in the batcher while the state stays
// the same; on a change it flushes, binds the new state and collects again. Anything that alters
// shared state must therefore come after a flush, or nodes already collected would draw with it.
void ForwardShaderRenderLoop::RenderRange(size_t begin, size_t end, CallbackCursor cursor)
{
    RenderLoopProfileScope profile(g_RenderLoopJobMarker);
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext passContext;
    // A copy for this job, so its keyword changes don't reach other jobs or the default context.
    passContext.CopyFrom(GetDefaultPassContext());
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    RenderNodeQueue& queue = *m_Context->nodeQueue;
    // Saved because additive lights narrow the scissor; it's put back after each such draw and
    // again at the end.
    const bool scissorWasEnabled = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();

    BatchRenderer batcher(passContext, queue, (m_Flags & kLoopDynamicBatching) != 0, (m_Flags & kLoopInstancing) != 0,
                          false);
    ShConstantsCache shCache;
    InitShConstantsCache(shCache, batcher, builtins, passContext);
    const CullResults* cullResults = m_Context->cullResults;
    const dynamic_array<LightProbeProxyVolumeRenderData>* proxyRecords =
        GetProxyVolumeRecords(cullResults != nullptr ? &cullResults->proxyVolumes : nullptr);
    ProxyVolumeState proxyVolume;
    proxyVolume.InitDefault(batcher, builtins, proxyRecords != nullptr);
    LODFadeState lodFade;
    lodFade.Init(batcher, builtins);
    LightmapSTState lightmapST;
    lightmapST.Init(batcher, builtins);
    ProbeOcclusionState probeOcclusion;
    probeOcclusion.Init(batcher, builtins);
    SetLightmapDecodeValues(m_LightmapDecode, m_DynamicLightmapDecode, passContext);
    LightmapIndices boundLightmaps;
    // Binds once up front so that boundLightmaps describes what is really bound before the first
    // entry is compared with it.
    ApplyLightmaps(m_Lightmaps.Get(), boundLightmaps, passContext, builtins, true);

    Texture* spotCookie = nullptr;
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        spotCookie = settings->GetSpotCookie();
    Texture* attenuation = GetAttenuationTexture();
    // All zero: the SH given to passes that take none and to nodes lit by a proxy volume.
    const Vector4f defaultSH[7] = {};

    ForwardDrawKey previousKey;
    const ForwardLightList* previousBlock = nullptr;
    bool previousWasAdd = false;
    // Draws without a probe see the black cube; the slot goes back to it after the loop.
    ForwardReflection boundReflection;
    // Makes the bound state match boundReflection from the start; otherwise a first object without
    // probes would skip its bind and draw with whatever was there before.
    BindReflection(boundReflection, builtins);
    bool lightKeywordsSet = false;
    const uint32_t callbackEnd = queue.GetPreparedCount() + queue.GetProjectorCount();
    // Callback nodes draw themselves between the entries, once the queue they wait for is
    // reached; what they leave bound is not the state the next entry remembers.
    auto runCallbacksUpTo = [&](int32_t renderQueue, bool inclusive)
    {
        while (cursor.next < callbackEnd)
        {
            const int32_t nodeQueue = queue.GetCallbackNodeQueue(cursor.next);
            // With a limit of 2450, an inclusive run draws a node at 2450 and an exclusive one
            // leaves it.
            if (inclusive ? nodeQueue > renderQueue : nodeQueue >= renderQueue)
                break;
            // Advanced before the callback is checked or run, so a node without a callback is
            // passed over and the loop can't stall on it.
            const uint32_t index = cursor.next++;
            RenderNode& callbackNode = queue.GetNode(index);
            if (callbackNode.queueCallback == nullptr)
                continue;
            previousKey = ForwardDrawKey();
            previousBlock = nullptr;
            callbackNode.queueCallback(queue, index, passContext);
        }
    };
    for (size_t e = begin; e < end; ++e)
    {
        const ForwardPassEntry& entry = m_Passes[e];
        const RenderObjectData& object = m_Objects[entry.objectIndex];
        if (object.renderQueue > cursor.currentQueue)
        {
            // Collected nodes belong to the lower queue and have to be on screen before the
            // callback nodes of the next one draw.
            batcher.Flush();
            runCallbacksUpTo(object.renderQueue, true);
            cursor.currentQueue = object.renderQueue;
        }
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const int materialIndex = object.GetMaterialIndex();
        SharedMaterialData* material = node.materials[materialIndex].sharedData;
        Shader* shader = object.shader;
        if (material == nullptr || entry.pass == nullptr)
            continue;
        const int passType = entry.GetPassType();
        const int fadeMode = GetNodeLODFadeMode(node.lodFade);
        const bool crossFade = fadeMode == 2 || fadeMode == 3;
        const bool mirrored = (node.transformType & kOddNegativeScaleTransform) != 0;
        ForwardDrawKey key;
        key.material = material;
        key.shader = shader;
        key.pass = entry.pass;
        // Both must hold: shadows were collected for this pass, and Prepare found the object
        // inside the shadow range.
        const bool inShadowDistance =
            (m_Flags & kLoopShadowsCollected) != 0 && m_InShadowDistance[entry.objectIndex] != 0;
        const ProbeOcclusionUse occlusionUse =
            m_ReadsProbeOcclusion[entry.objectIndex] != 0 ? ProbeOcclusionUse::kFromProbes : ProbeOcclusionUse::kNone;
        // Everything besides material, shader and pass that changes the shader variant or render
        // state. Sub-shader 1, mirrored and in shadow distance gives 0x1 + 0x8000 + 0x20000 =
        // 0x28001.
        key.word = uint32_t(object.subShaderIndex & 0x7FFF) | (mirrored ? 1u << 15 : 0u) | (crossFade ? 1u << 16 : 0u) |
                   (inShadowDistance ? 1u << 17 : 0u) |
                   (occlusionUse == ProbeOcclusionUse::kFromProbes ? 1u << 18 : 0u);
        const ForwardLightList& block = GetLightBlock(entry.objectIndex);

        const bool isAdd = passType == kPassForwardAdd;
        // A batch goes on only if neither this nor the previous entry is additive, the key and
        // lights match and the batcher accepts the node, which it shows by returning 0. After a
        // callback node previousBlock is null, which alone forces a new setup.
        bool stateStays = !isAdd && !previousWasAdd && previousBlock != nullptr && key == previousKey &&
                          LightBlocksEqual(block, *previousBlock) &&
                          batcher.CanAppend(GetNodeSlotPropertiesHash(node, materialIndex), GetBatchNodeFlags(node),
                                            node.batchKey, node.GetCustomProperties(materialIndex)) == 0;
        const ForwardReflection& reflection = m_Reflections[entry.objectIndex];
        const LightmapIndices lightmaps{node.rendererData.lightmapIndex, node.rendererData.lightmapIndexDynamic};
        stateStays = stateStays && reflection == boundReflection && lightmaps == boundLightmaps;
        if (!stateStays)
        {
            // First of all steps here: the nodes collected so far must draw before lightmaps,
            // keywords or reflections change under them.
            batcher.Flush();
            ApplyLightmaps(m_Lightmaps.Get(), lightmaps, passContext, builtins, false);
            boundLightmaps = lightmaps;
            previousKey = key;
            // May be kept as a pointer because the light block buffer no longer grows after
            // Prepare.
            previousBlock = &block;
            SetCrossFadeKeyword(passContext, crossFade);
            if (!(reflection == boundReflection))
            {
                BindReflection(reflection, builtins);
                boundReflection = reflection;
            }
        }
        previousWasAdd = isAdd;

        // These per-draw values are set for each entry, also when the state stays, since objects
        // in one batch can differ in them.
        lightmapST.Set(node);
        probeOcclusion.Set(m_ProbeOcclusion[entry.objectIndex]);
        lodFade.Set(uint16_t(node.lodFade & 0xFFFFu), uint8_t(fadeMode));
        // Only base passes take ambient SH. A node lit by a proxy volume gets zeros, as its
        // ambient comes from the volume set below.
        if (passType == kPassForwardBase)
            shCache.Set(IsNodeLitByProxyVolume(proxyRecords, node) ? defaultSH : block.shConstants, true);
        else
            shCache.Set(defaultSH, false);
        if (proxyRecords != nullptr)
            proxyVolume.Set(proxyRecords, GetNodeProxyVolumeIndex(node), int(block.mode));

        // Draws the object once per additional pixel light, so three lights make three draws. Each
        // needs its own light, shadow and scissor state, which is why they bypass batching.
        if (isAdd)
        {
            const VisibleLight* const* lights = block.GetLights();
            for (uint32_t l = 0; l < block.pixelLightCount; ++l)
            {
                const VisibleLight& light = *lights[l];
                // The list's last light fades on its own so that it doesn't pop in or out. With a
                // light fade of 0.8 and a last fade of 0.5 it's drawn at 0.4, while the lights
                // before it keep 0.8.
                const float fade = light.fade * (l + 1 == block.pixelLightCount ? block.lastPixelLightFade : 1.0f);
                SetupAdditiveLight(*light.light, device, passContext, light.light->m_Cookie.FindLoaded(), spotCookie,
                                   attenuation, fade * block.GetLightOcclusion()[l]);
                // Each additional light samples its own map (spot depth, point cube).
                if (inShadowDistance)
                    BindLightShadow(&light, passContext);
                else
                    passContext.ClearLightKeywords();
                SetupLightShadowMask(false, *light.light, m_Lightmaps.Get(), node.rendererData.lightmapIndex,
                                     passContext, builtins, occlusionUse);
                lightKeywordsSet = true;
                // Side by side each eye's half is cut to that eye's rectangle of the light;
                // slices of an array share their pixels: the union of the eyes' rectangles.
                // A light culled without the eyes has no rectangle of either eye, and one
                // scissor would span both halves: side by side it is not cut.
                const int singlePass = device.GetSinglePassStereo();
                const bool stereoRects = singlePass != 0 && light.stereo;
                const bool local =
                    light.type != kLightDirectional && (singlePass != kStereoRenderingSinglePass || stereoRects);
                // Directional lights have no limited screen area and are never cut. A local light
                // is cut, except in side-by-side stereo when it has no rectangles per eye.
                if (local)
                {
                    const RectInt viewport = device.GetViewport();
                    SetLightScissorRect(light.screenRects, stereoRects, 0, false, viewport,
                                        m_Context->renderManagerMode != 3, singlePass, device);
                }
                batcher.ApplyShaderPassAndDrawSingle(passContext, *material, shader, *entry.pass, entry.GetPassIndex(),
                                                     object.nodeIndex, materialIndex, m_GrabPasses);
                // Put back at once, so the next light or object isn't cut to this light's
                // rectangle.
                if (local)
                    RestoreScissorRect(scissorWasEnabled, savedScissor, device);
            }
            continue;
        }
        // Lights, keywords and the shader pass are set only at the start of a batch; entries that
        // continue one go straight to Add.
        if (!stateStays)
        {
            switch (passType)
            {
            case kPassVertex:
            case kPassVertexLM:
                SetupVertexLitLights(block, device, passContext);
                lightKeywordsSet = true;
                break;
            case kPassForwardBase:
                SetupForwardBaseLights(block, device, passContext, spotCookie, attenuation);
                if (inShadowDistance)
                    BindLightShadow(block.mainLight, passContext);
                else
                    passContext.ClearLightKeywords();
                // A block without a main light has no light to set a shadow mask for.
                if (block.mainLight != nullptr)
                    SetupLightShadowMask(false, *block.mainLight->light, m_Lightmaps.Get(),
                                         node.rendererData.lightmapIndex, passContext, builtins, occlusionUse);
                lightKeywordsSet = block.mainLight != nullptr;
                if (block.mainLight == nullptr)
                    passContext.word &= ~0x8000u;
                break;
            // Passes that take no lights only need the keywords of an earlier lit pass removed,
            // which the flag limits to once.
            default:
                if (lightKeywordsSet)
                    passContext.ClearLightKeywords();
                lightKeywordsSet = false;
                break;
            }
            batcher.ApplyShaderPass(passContext, *material, shader, *entry.pass, entry.GetPassIndex(),
                                    GetBatchNodeFlags(node), (entry.flags & kForwardEntryMultiPass) != 0, m_GrabPasses);
        }
        // Collects the node; the drawing happens at a later flush.
        batcher.Add(object.nodeIndex, materialIndex);
    }
    // The last batch is still pending here and needs the state it was collected under, so it goes
    // before any of the restoring below.
    batcher.Flush();
    if (!(boundReflection == ForwardReflection()))
        BindReflection(ForwardReflection(), builtins);
    device.SetFrontFaceFlip(false);
    if (lightKeywordsSet)
        passContext.ClearLightKeywords();
    RestoreScissorRect(scissorWasEnabled, savedScissor, device);
    // If each job did this, the callback nodes after the last entry would draw once per job.
    if (cursor.lastJob)
        runCallbacksUpTo(cursor.endQueue, false);
}

// Turns quality, build, device and camera settings into the loop's own. Without quality settings
// the defaults of ForwardLoopSettings stay for lights and shadows; missing build settings count as
// every feature being included.
ForwardLoopSettings GetForwardLoopSettings(const RenderLoopContext& context, bool opaquePass, bool deferredLeftover)
{
    ForwardLoopSettings settings;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const BuildSettings* build = GetBuildSettingsOrNull();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (quality != nullptr)
    {
        const QualitySetting& level = quality->GetCurrent();
        settings.pixelLightCount = level.pixelLightCount;
        settings.softVegetation = level.softVegetation;
        settings.shadowDistance = quality->GetShadowDistance();
        const bool buildShadows = build == nullptr || build->hasShadows;
        // Shadows need all of these at once: an opaque pass, support in build and device, a
        // quality level that has them and a distance above zero. Additional light shadows build on
        // this result, so they can't be on alone.
        settings.shadows =
            opaquePass && buildShadows && caps.hasShadows && level.shadows != 0 && settings.shadowDistance > 0.0f;
        settings.additionalLightShadows = settings.shadows && (build == nullptr || build->hasLocalLightShadows);
        const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
        settings.distanceShadowmask =
            level.shadowmaskMode == 1 && lightmaps != nullptr && lightmaps->GetUseShadowmask();
    }
    settings.dynamicBatching = (build == nullptr || build->enableDynamicBatching) && !deferredLeftover;
    const int sortMode = context.camera != nullptr ? context.camera->GetOpaqueSortMode() : 0;
    // Mode 1 asks for front to back. Mode 0 leaves it to the device: GPUs with hidden surface
    // removal discard covered pixels themselves, so there the order favours fewer state changes.
    settings.frontToBack = sortMode == 1 || (sortMode == 0 && !caps.hasHiddenSurfaceRemoval);
    const int path = context.cullResults != nullptr ? context.cullResults->renderingPath : 1;
    // Vertex-lit rendering overrides what the quality level set above, so this block has to stay
    // behind it. Without cull results the path counts as 1 and nothing is overridden.
    if (path == 0)
    {
        settings.vertexLit = true;
        settings.shadows = false;
        settings.additionalLightShadows = false;
        settings.pixelLightCount = 0;
        settings.shadowDistance = 0.0f;
    }
    return settings;
}

// The entry point for one forward pass over a list of objects. It does nothing without a graphics
// device or node queue.
void RenderForwardShaderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                             bool opaquePass, bool deferredLeftover, bool clearCameraTarget)
{
    if (!HasGfxDevice() || context.nodeQueue == nullptr)
        return;
    // Callback nodes count as work: a pass with no objects but such nodes still takes the full
    // loop, whose last job runs them.
    if (g_EmptyPassesSkipTheLoop && objects.empty() && context.nodeQueue->GetProjectorCount() == 0)
    {
        RenderEmptyForwardPass(context, opaquePass, clearCameraTarget);
        return;
    }
    ForwardShaderRenderLoop* loop = KOLVI_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(
        context, objects, GetForwardLoopSettings(context, opaquePass, deferredLeftover));
    // Prepare finds the main shadow light and the receivers' bounds, which FindShadowMaps uses
    // before PerformRendering collects the maps and draws.
    loop->Prepare(opaquePass);
    loop->Sort(opaquePass);
    if (opaquePass && context.cullResults != nullptr)
        loop->FindShadowMaps(loop->GetMainShadowLight(), *context.cullResults);
    loop->PerformRendering(opaquePass, clearCameraTarget);
    KOLVI_DELETE(loop, kMemTempJobAlloc);
}

/*
 * Gathers what culling found for a camera (scene nodes, lights, reflection probes) and turns it
 * into a reference-counted snapshot. Culling jobs write into a CullResults behind fences;
 * GetOrCreateSnapshot waits for them in stages, runs the will-render callbacks, prepares the
 * render nodes, copies lights, probes and lighting, and schedules the per-object light and probe
 * lists. Those lists may still be running when it returns, so their readers complete the
 * snapshot's fences first. Reset makes a record ready for another pass, and a snapshot nobody else
 * holds is emptied and kept as a spare. Job completion comes before any release, because the jobs
 * hold pointers into these arrays.
 */
#include "Runtime/Camera/CullResults.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderFrameTimes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <vector>

namespace
{
    const int kWillRenderMinEntriesPerJob = 500;

    // The world-space width of a camera's view at its far clip distance.
    float ViewSizeAtFarClip(Camera& camera)
    {
        // The orthographic size is half the view's height, hence the doubling: size 5 at aspect
        // 1.6 gives a width of 16.
        if (camera.GetOrthographic())
            return 2.0f * camera.GetOrthographicSize() * camera.GetAspect();
        // The field of view is the full vertical angle in degrees. At 60 degrees and a far
        // distance of 1000 the half height is 1000 * tan(30°), about 577, so aspect 1 gives a
        // width of about 1155.
        const float halfHeight = camera.GetFar() * std::tan(camera.GetFieldOfView() * 0.5f * kDeg2Rad);
        return 2.0f * halfHeight * camera.GetAspect();
    }

    // The renderers of the visible lists that need per-camera callbacks: the game object
    // handles "OnWillRenderObject" (node bit 28), or the renderer's type has will-render
    // callbacks. Each list's visible entries are cut into ranges of at least 500 entries
    // that run in parallel; the combine step appends the finds in list and range order.
    struct WillRenderList
    {
        // Points into the scene culling output. Its size and indices are final once the dependency
        // of the gathering has finished, so they are first read in WillRenderPrefix.
        const IndexList* visible;
        const SceneNode* nodes;
        size_t nodeCount;
        BlockRange ranges[kMaxBlockRangeJobs];
        int rangeCount;
        // The number of finds per range, written by that range's own task. Entries at or past
        // rangeCount are not written and WillRenderCombine does not read them.
        unsigned found[kMaxBlockRangeJobs];
        // Per range, the positions (into the visible list) it kept, in its own window.
        int32_t* positions;
    };

    // Shared by the three steps of the gathering (prefix, ranges, combine). It outlives the
    // function that schedules it and is freed at the end of WillRenderCombine.
    struct WillRenderJob
    {
        CullResults* results;
        bool collect[kRendererTypeCount];
        int listCount;
        // One per list of the pass (six fixed ones and one per batch renderer group).
        WillRenderList* lists;
    };

    // Reads nothing but the node, its renderer's type and the collect table, so parallel range
    // tasks can call it together. A type outside the table can still qualify through the node's
    // flag.
    bool NodeNeedsCallbacks(const SceneNode& node, const bool* collect)
    {
        if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPendingBit) != 0)
            return false;
        const uint32_t type = node.renderer->GetRendererType();
        return (node.flags & kSceneNodeWillRenderBit) != 0 || (type < kRendererTypeCount && collect[type]);
    }

    // After scene culling: the ranges of every list and the room for their finds.
    void WillRenderPrefix(void* data)
    {
        // This runs as a job because the visible counts are unknown until scene culling ends. The
        // positions buffer has room for the whole visible list, so a range that keeps all its
        // entries still fits in its window. An empty list gets no ranges and a null buffer.
        WillRenderJob& job = *static_cast<WillRenderJob*>(data);
        for (int l = 0; l < job.listCount; ++l)
        {
            WillRenderList& list = job.lists[l];
            const int visible = list.visible->size;
            list.rangeCount = visible > 0 ? ConfigureBlockRangesWithMinIndicesPerJob(list.ranges, visible,
                                                                                     kWillRenderMinEntriesPerJob)
                                          : 0;
            list.positions =
                visible > 0 ? static_cast<int32_t*>(KOLVI_MALLOC(kMemTempJobAlloc, size_t(visible) * sizeof(int32_t)))
                            : nullptr;
        }
    }

    // The task number encodes list and range. If kMaxBlockRangeJobs were 16, task 35 would be
    // range 3 of list 2 (35 / 16 = 2, 35 % 16 = 3).
    void WillRenderRange(void* data, unsigned task)
    {
        WillRenderJob& job = *static_cast<WillRenderJob*>(data);
        WillRenderList& list = job.lists[task / kMaxBlockRangeJobs];
        const int r = int(task % kMaxBlockRangeJobs);
        // Tasks are scheduled for the largest possible number of ranges, since the real number is
        // set later by the prefix step. The surplus ones end here.
        if (r >= list.rangeCount)
            return;
        const BlockRange& range = list.ranges[r];
        unsigned found = 0;
        for (unsigned p = range.startIndex; p < range.startIndex + range.rangeSize; ++p)
        {
            const int32_t index = list.visible->indices[p];
            // Writing at the range's start plus its own count keeps parallel tasks apart: a range
            // starting at 500 with two finds fills positions 500 and 501, whatever the range
            // before it found.
            if (index >= 0 && size_t(index) < list.nodeCount && NodeNeedsCallbacks(list.nodes[index], job.collect))
                list.positions[range.startIndex + found++] = int32_t(p);
        }
        // Counted in a local and stored once, so parallel tasks don't write neighbouring counters
        // for every find.
        list.found[r] = found;
    }

    // Runs once after the range tasks, so it can append to the shared result arrays without a
    // lock. The resulting order depends on the lists and not on which task finished first.
    void WillRenderCombine(void* data)
    {
        WillRenderJob* job = static_cast<WillRenderJob*>(data);
        CullResults& results = *job->results;
        for (int l = 0; l < job->listCount; ++l)
        {
            WillRenderList& list = job->lists[l];
            for (int r = 0; r < list.rangeCount; ++r)
                for (unsigned k = 0; k < list.found[r]; ++k)
                {
                    const int32_t index = list.visible->indices[list.positions[list.ranges[r].startIndex + k]];
                    const SceneNode& node = list.nodes[index];
                    // The list number sits in the upper 32 bits and the node index in the lower
                    // ones: node 5 of list 2 is 0x200000005. InvokeRendererCullingCallbacks takes
                    // it apart the same way.
                    const uint64_t packed = CullResults::PackVisibleNode(l, index);
                    // The two tests are independent: a flagged node whose type also has callbacks
                    // is recorded in both arrays.
                    if ((node.flags & kSceneNodeWillRenderBit) != 0)
                        results.willRenderNodes.push_back(packed);
                    const uint32_t type = node.renderer->GetRendererType();
                    if (type < kRendererTypeCount && job->collect[type])
                        results.rendererTypeNodes[type].push_back(packed);
                }
            if (list.positions != nullptr)
                KOLVI_FREE(kMemTempJobAlloc, list.positions);
        }
        // The lists array and the job end here, so nothing may use the job after this step. The
        // positions buffers were freed in the loop, as their pointers live in that array.
        KOLVI_FREE(kMemTempJobAlloc, job->lists);
        KOLVI_DELETE(job, kMemTempJobAlloc);
    }

    // A new value made in place: assigning a made one would build it and then copy it.
    template <class T> void MakeFresh(T& value)
    {
        // Constructing over a living object skips its destructor. A type that owns memory or a
        // reference would leak it, so such members have to be reset in another way.
        static_assert(std::is_trivially_destructible_v<T>, "the old value is not destroyed");
        new (&value) T();
    }

    bool AnyWillRenderCallback(const GlobalCallbacks& callbacks)
    {
        for (uint32_t type = 0; type < kRendererTypeCount; ++type)
            if (!callbacks.willRender[type].IsEmpty())
                return true;
        return false;
    }

    // Takes the pointer by reference and nulls it, so a second call on the same member does
    // nothing.
    void ReleaseSnapshotReference(CameraRenderSnapshot*& snapshot)
    {
        if (snapshot != nullptr)
            snapshot->Release();
        snapshot = nullptr;
    }

    // The per-object record of a renderer of the renderer scene: bounds and placement from its
    // transform information, layer, lightmap, flags, reflection-probe usage, and whether a
    // deferred path draws it forward (a material queue above 2500, or a shader without the
    // deferred pass of that path). probeBounds are the bounds reflection probes are chosen with
    // (the anchor's).
    void FillPerObjectRenderer(const BaseRenderer& renderer, const AABB& worldBounds, const AABB& probeBounds,
                               PerObjectRenderer& out)
    {
        const TransformInfo& info = renderer.GetTransformInfoRaw();
        const RendererData& data = renderer.GetRendererData();
        out.worldBounds = worldBounds;
        out.localBounds = info.localAABB;
        out.localToWorld = info.worldMatrix;
        // The mask keeps the layer within 0..31 before it is narrowed to a byte.
        out.layer = uint8_t(renderer.GetLayer() & 31);
        out.lightmapIndex = data.lightmapIndex;
        out.flags = data.flags;
        out.reflectionProbeUsage = uint8_t((data.flags & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift);
        // -1 means that no probe is forced. FillPerObjectRenderers replaces it when the node names
        // one.
        out.probeOverrideKey = -1;
        out.probeBounds = probeBounds;
        out.forwardInDeferred = 0;
        // Which deferred path draws each material forward: transparent queues always, others
        // when the active sub-shader has no pass of that path.
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        {
            Material* material = PPtr<Material>(renderer.GetMaterialID(i)).Dereference();
            Shader* shader = material != nullptr ? material->GetShader() : nullptr;
            ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
            // A material that is missing, or has no shader or sub-shader, adds no forward bit.
            if (impl == nullptr || impl->GetSubShaderCount() == 0)
                continue;
            const SubShader& sub = impl->GetActiveSubShader();
            // The first queue that is not negative wins: the material's own, then the
            // sub-shader's, then the shader's. With -1 on the material and 3000 on the sub-shader
            // the queue is 3000, which is above 2500 and sets both bits below.
            int queue = material->GetCustomRenderQueue();
            if (queue < 0)
                queue = sub.renderQueue >= 0 ? sub.renderQueue : impl->renderQueue;
            // The table may be shorter than the pass type asked for, so the size is checked first.
            // A negative entry means the sub-shader has no such pass.
            auto hasPass = [&](int passType) {
                return size_t(passType) < sub.passIndexByLightMode.size() &&
                       sub.passIndexByLightMode[size_t(passType)] >= 0;
            };
            // Bit 1 belongs to the path built on kPassPrepassBase and bit 2 to the one built on
            // kPassDeferred. The bits are OR-ed over the materials, so a single forward material
            // marks the whole renderer: one lacking just the prepass gives 1, and a second one
            // lacking just the deferred pass makes it 3.
            if (queue > 2500 || !hasPass(kPassPrepassBase))
                out.forwardInDeferred |= 1;
            if (queue > 2500 || !hasPass(kPassDeferred))
                out.forwardInDeferred |= 2;
        }
    }

    // The per-object records of the snapshot's nodes, which its light lists and probe
    // selection are worked out for.
    void FillPerObjectRenderers(CameraRenderSnapshot& snapshot)
    {
        const uint32_t count = snapshot.renderNodes.GetNodeCount();
        // Records run parallel to the render nodes: record i describes node i, which lets the
        // finished light and probe lists be looked up by node index. The storage starts
        // uninitialized, so the loop has to write each record completely.
        snapshot.perObjectRenderers.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const RenderNode& node = snapshot.renderNodes.GetNode(i);
            PerObjectRenderer& record = snapshot.perObjectRenderers[i];
            // Gives the raw storage defined values first. The branch for nodes without a renderer
            // relies on it, as it leaves out lightmapIndex, probeOverrideKey and
            // forwardInDeferred.
            record = PerObjectRenderer();
            if (node.renderer != nullptr)
            {
                // Probes are chosen where the renderer's anchor stands; an anchor that is a probe
                // is the one chosen.
                FillPerObjectRenderer(*node.renderer, node.worldAABB,
                                      AABB(node.reflectionProbeSamplePosition, node.worldAABB.GetExtent()), record);
                // 0xFFFF in the first slot means that the node names no probe of its own.
                if (node.reflectionProbeIndices[0] != 0xFFFF)
                    record.probeOverrideKey = int32_t(node.reflectionProbeIndices[0]);
            }
            else
            {
                // A node without a renderer carries its placement, layer and flags itself. It has
                // no anchor, so its probes are chosen with its world bounds.
                record.worldBounds = node.worldAABB;
                record.localBounds = node.localAABB;
                record.localToWorld = node.worldMatrix;
                record.layer = uint8_t(node.layer);
                record.flags = node.rendererData.flags;
                record.reflectionProbeUsage =
                    uint8_t((node.rendererData.flags & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift);
                record.probeBounds = node.worldAABB;
            }
        }
    }

    // The manager's probes as published now, read under the mutex the culling jobs read them
    // under.
    void CopyProbeManagerData(SnapshotProbeData& out)
    {
        const ReflectionProbes* manager = GetReflectionProbes();
        out.fromManager = manager != nullptr;
        if (manager == nullptr)
            return;
        // The snapshot's mutex is taken before the source's and held to the end of the function.
        // Code that needs both has to take them in this order, or two threads could block each
        // other.
        Mutex::AutoLock lock(out.mutex);
        if (const ReflectionProbeCullingData* source = GetReflectionProbeCullingSource())
        {
            Mutex* sourceMutex = source->mutex;
            if (sourceMutex != nullptr)
                sourceMutex->Lock();
            // Boxes and records are parallel arrays of probeCount entries, so they are copied
            // together or not at all. When they are skipped, the destination keeps what it held,
            // which is nothing for a new or cleared snapshot.
            if (source->probeCount > 0 && source->boxes != nullptr && source->records != nullptr)
            {
                out.boxes.assign(source->boxes, source->boxes + source->probeCount);
                out.records.assign(source->records, source->records + source->probeCount);
            }
            if (sourceMutex != nullptr)
                sourceMutex->Unlock();
        }
        // The sampling records and defaults come from the manager itself and not from the culling
        // source, so they are copied even when no culling source is published.
        const ReflectionProbeRecord* sampling = manager->GetSamplingRecords();
        if (sampling != nullptr)
            out.sampling.assign(sampling, sampling + manager->GetSamplingRecordCount());
        out.defaults = manager->GetDefaultSamples();
    }

    // The scene's lighting now: the lightmap settings' shared block (a reference: changes
    // after this copy it on write) and decode values, the render settings' ambient.
    void CopyLightingData(SnapshotLightingData& out, bool& realtimeGI)
    {
        // Set first, so that a scene without lightmap settings reports realtime GI as off.
        realtimeGI = false;
        if (LightmapSettings* settings = GetLightmapSettingsPtr())
        {
            const LightmapSettingsSharedData& defaults = GetOrCreateLightingDefaults(*settings);
            out.lightmaps = settings->AcquireSharedData();
            out.lightmapDecode = settings->GetLightmapDecodeValues();
            out.realtimeLightmapDecode = settings->GetRealtimeLightmapDecodeValues();
            realtimeGI = defaults.m_GISettings.IsRealtimeGIEnabled();
        }
        if (const RenderSettings* settings = GetRenderSettingsPtr())
        {
            out.ambientProbe = settings->GetAmbientProbeForRendering();
            out.ambientSkyColor = settings->GetAmbientSkyColor();
            out.indirectSpecularColor = settings->GetIndirectSpecularColor();
            out.ambientMode = settings->GetAmbientModeValue();
            // Tells readers that the ambient values above were really copied. Without render
            // settings neither they nor this flag are touched.
            out.fromRenderSettings = true;
        }
    }
} // namespace

// Describes a live camera to the will-render callbacks. The culling matrix is the caller's and may
// differ from projection times view. If the camera has no Transform, position and rotation keep
// the values a new info starts with.
CullingCallbackCameraInfo MakeCullingCallbackCameraInfo(Camera& camera, const Matrix4x4f& cullingMatrix)
{
    CullingCallbackCameraInfo info;
    info.cameraValue = camera.GetCameraType();
    info.cullingMatrix = cullingMatrix;
    info.worldToCamera = camera.GetWorldToCameraMatrix();
    info.projection = camera.GetProjectionMatrix();
    // One visit of the hierarchy gives both (the same values as the separate getters).
    if (Transform* transform = camera.QueryComponent<Transform>())
        transform->GetPositionAndRotation(info.position, info.rotation);
    info.viewSize = ViewSizeAtFarClip(camera);
    info.nearClip = camera.GetNear();
    info.farClip = camera.GetFar();
    info.orthographic = camera.GetOrthographic();
    info.fromCullingData = false;
    info.shadowCasterPass = false;
    return info;
}

// The same description made from stored culling data, without touching a Camera. The view size is
// taken as stored instead of being worked out from the far clip distance, and fromCullingData lets
// a callback tell the two origins apart.
CullingCallbackCameraInfo MakeCullingCallbackCameraInfo(const LightCullingCameraData& cameraData,
                                                        const Matrix4x4f& cullingMatrix)
{
    CullingCallbackCameraInfo info;
    info.cameraValue = 1;
    info.cullingMatrix = cullingMatrix;
    // The data holds the camera's placement, while callbacks expect the view matrix, which is its
    // inverse.
    Matrix4x4f::Invert_General3D(cameraData.cameraToWorld, info.worldToCamera);
    info.projection = cameraData.projection;
    info.rotation = cameraData.rotation;
    info.position = cameraData.position;
    info.viewSize = cameraData.viewSize;
    info.nearClip = cameraData.nearDistance;
    info.farClip = cameraData.farDistance;
    info.orthographic = cameraData.orthographic;
    info.fromCullingData = true;
    info.shadowCasterPass = false;
    return info;
}

// Makes a copy that owns its lights, so it stays valid after the source set is cleared. The two
// sets must be different objects: the destination is emptied before the source is read.
void CopyVisibleLightSet(const VisibleLightSet& from, VisibleLightSet& to)
{
    to.Clear();
    // This copies bare pointers. The loop after it takes one reference per light for the new set,
    // which must not be left out, since both sets refer to the same light data.
    to.lights.assign(from.lights.begin(), from.lights.end());
    for (VisibleLight& light : to.lights)
        if (light.light != nullptr)
            light.light->AddRef();
    // The counts and shadow fields are copied one by one, so a field added to VisibleLightSet has
    // to be added here as well.
    to.hasMainLight = from.hasMainLight;
    to.directionalCount = from.directionalCount;
    to.visibleSpotCount = from.visibleSpotCount;
    to.visiblePointCount = from.visiblePointCount;
    to.visibleAreaCount = from.visibleAreaCount;
    to.offScreenSpotCount = from.offScreenSpotCount;
    to.offScreenPointCount = from.offScreenPointCount;
    to.offScreenAreaCount = from.offScreenAreaCount;
    to.directionalShadows = from.directionalShadows;
    to.directionalMixedMode2 = from.directionalMixedMode2;
    to.localMixedMode2 = from.localMixedMode2;
}

// The label serves the member arrays and is also kept, because Release needs it to free the
// snapshot itself.
CameraRenderSnapshot::CameraRenderSnapshot(MemLabelId label)
    : renderNodes(label), secondaryRenderNodes(label), lights(label), perObjectRenderers(label),
      reflectionProbes(label), activeProbes(label), probeData(label), sortingGroups(label), m_Label(label)
{
    ProxyVolumeTable::Init(proxyVolumes, label);
}

// Jobs may still be writing into the nodes and the per-object lists, so their fences are completed
// before the storage they use goes away.
CameraRenderSnapshot::~CameraRenderSnapshot()
{
    renderNodes.CompleteFences();
    renderNodes.Clear(false);
    secondaryRenderNodes.CompleteFences();
    secondaryRenderNodes.Clear(false);
    perObjectLights.fence.Complete();
    perObjectProbes.fence.Complete();
    // The lighting block goes with its last reference (lighting.lightmaps' destructor).
}

// fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
// acquire-release order makes what other holders did to the snapshot visible to the thread that
// deletes it.
void CameraRenderSnapshot::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        CameraRenderSnapshot* self = this;
        // Copied out first because m_Label is part of the object being deleted.
        const MemLabelId label = m_Label;
        KOLVI_DELETE(self, label);
    }
}

// Empties the snapshot without freeing it. The caller must be its sole holder, which
// ReleaseSnapshot checks through the reference count, because the contents vanish for everyone.
void CameraRenderSnapshot::ClearForReuse()
{
    // The per-object jobs read the renderer records, lights and active probes, so they have to end
    // before those arrays are cleared.
    perObjectLights.fence.Complete();
    perObjectProbes.fence.Complete();
    renderNodes.CompleteFences();
    renderNodes.Clear(true);
    secondaryRenderNodes.CompleteFences();
    secondaryRenderNodes.Clear(true);
    lights.Clear();
    perObjectLights = PerObjectCullingOutput();
    perObjectProbes = PerObjectCullingOutput();
    perObjectRenderers.clear();
    reflectionProbes.clear();
    activeProbes.clear();
    proxyVolumes.records.clear();
    proxyVolumes.enabled = false;
    // The probe data is emptied field by field, which leaves its mutex as it is.
    probeData.boxes.clear();
    probeData.records.clear();
    probeData.sampling.clear();
    probeData.defaults = ReflectionProbeSamples{};
    probeData.fromManager = false;
    // Assigning a new value also drops the reference to the shared lightmap block, so a spare
    // snapshot does not keep old lightmap data alive.
    lighting = SnapshotLightingData();
    realtimeGI = false;
    sortingGroups.clear();
}

// Readable once perObjectLights.fence is complete. Returns null with a count of 0 when no light
// lists were made.
const LightScore* CameraRenderSnapshot::GetNodeLights(uint32_t nodeIndex, size_t& count, bool& offScreen) const
{
    count = 0;
    offScreen = false;
    // A node's list ends where the next one begins, so the offsets hold one entry more than there
    // are nodes. With 4 offsets, nodes 0 to 2 have lists and node 3 gives null.
    if (size_t(nodeIndex) + 1 >= perObjectLights.lightOffsets.size())
        return nullptr;
    // The off-screen mark is a bit stored inside the offset word, so an offset read directly has
    // to be masked before it is used as a position.
    offScreen = (uint32_t(perObjectLights.lightOffsets[nodeIndex]) & PerObjectCullingOutput::kOffScreenBit) != 0;
    return perObjectLights.GetLights(nodeIndex, count);
}

// perObjectProbes.fence must be complete before this is called; nothing here waits for it.
const int32_t* CameraRenderSnapshot::GetNodeReflectionProbes(uint32_t nodeIndex, size_t& count) const
{
    return perObjectProbes.GetProbes(nodeIndex, count);
}

CullResults::CullResults(MemLabelId label)
    : willRenderNodes(label), sortingGroups(label), sources(label), visibleLights(label),
      fullStrengthShadowFlags(label), visibleReflectionProbes(label), reflectionProbeCandidates(label),
      extensions(label), m_Label(label)
{
    // The slots of the fixed lists exist from the start, so they can be filled by index. Batch
    // renderer group lists come after them.
    sources.resize_initialized(kCullingListFixedCount, RendererCullingSource());
    ProxyVolumeTable::Init(proxyVolumes, label);
    for (dynamic_array<uint64_t>& list : rendererTypeNodes)
        list.set_memory_label(label);
    sceneCullingOutput.lists.set_memory_label(label);
}

// ReleasePass may turn the current snapshot into the spare, so the spare is released after it.
CullResults::~CullResults()
{
    ReleasePass();
    ReleaseSnapshotReference(m_SpareSnapshot);
}

// The order matters: jobs end first, then the snapshot goes, and the extensions' user data last,
// because the snapshot's nodes were prepared through the providers that own that data.
void CullResults::ReleasePass()
{
    CompleteAllJobs();
    ReleaseSnapshot();
    for (CullResultsExtension& extension : extensions)
        if (extension.release != nullptr)
            extension.release(extension.nodes.userData);
    extensions.clear();
}

// Makes the record like new but keeps the spare snapshot for the next pass. A member added to the
// class needs its line here, or its old value leaks into the next pass.
void CullResults::Reset()
{
    ReleasePass();
    // Every member as a new record has it (the declaration's order).
    willRenderNodes.clear();
    for (dynamic_array<uint64_t>& list : rendererTypeNodes)
        list.clear();
    MakeFresh(parameters);
    MakeFresh(lodSelection);
    MakeFresh(lodMasks);
    sortingGroups.clear();
    MakeFresh(cullingCameraData);
    MakeFresh(cameraInfo);
    isCulled = false;
    renderingPath = 1;
    replacementShader = 0;
    replacementTagID = 0;
    // The fences can be cleared without a wait because ReleasePass has already completed them.
    sceneCullingFence.Clear();
    willRenderFence.Clear();
    // Cuts the array back to the fixed lists, dropping those added for batch renderer groups. The
    // loop then writes every slot, since resizing leaves new ones uninitialized.
    sources.resize_uninitialized(kCullingListFixedCount);
    for (RendererCullingSource& source : sources)
        source = RendererCullingSource();
    sourceCount = 0;
    sceneCullingOutput.Release();
    sceneCullingOutput.usesExtension = false;
    visibleLights.Clear();
    fullStrengthShadowFlags.clear();
    lightCullingFence.Clear();
    visibleReflectionProbes.clear();
    reflectionProbeCullingFence.Clear();
    MakeFresh(reflectionProbeData);
    reflectionProbeCandidates.clear();
    reflectionProbeCulling = ReflectionProbeCullingOutput();
    proxyVolumes.records.clear();
    proxyVolumes.enabled = false;
    needsPerObjectLights = true;
    m_WillRenderGathered = false;
}

// Afterwards the culling arrays and the snapshot's nodes and per-object lists can be changed or
// freed. A snapshot exists only after GetOrCreateSnapshot, hence the null check.
void CullResults::CompleteAllJobs()
{
    sceneCullingFence.Complete();
    willRenderFence.Complete();
    lightCullingFence.Complete();
    reflectionProbeCullingFence.Complete();
    if (m_Snapshot != nullptr)
    {
        m_Snapshot->perObjectLights.fence.Complete();
        m_Snapshot->perObjectProbes.fence.Complete();
        m_Snapshot->renderNodes.CompleteFences();
    }
}

// Sets counters back before scene culling. The light array and the index lists are left alone; the
// lists get their room in AllocateSourceListsFromParameters.
void CullResults::PrepareSceneCullingOutput()
{
    visibleLights.directionalCount = 0;
    visibleLights.visibleSpotCount = 0;
    visibleLights.visiblePointCount = 0;
    visibleLights.offScreenSpotCount = 0;
    visibleLights.offScreenPointCount = 0;
    sceneCullingOutput.usesExtension = false;
}

void CullResults::AllocateSourceListsFromParameters(int listCount)
{
    // Allocation reads one source per list, so the number may not pass sourceCount: a request for
    // 9 lists with 6 sources gives 6, and a negative request gives 0.
    listCount = std::clamp(listCount, 0, sourceCount);
    sceneCullingOutput.Allocate(sources.data(), listCount);
}

// The planes are copied, but the camera description is kept as a pointer and has to live as long
// as the parameters are used.
void SetCullingPlanes(CullingParameters& parameters, const LightCullingCameraData* cameraDescription,
                      uint32_t layerCullValue, uint64_t sceneMask, const Plane* planes, int planeCount)
{
    parameters.cameraData = cameraDescription;
    // Null planes or a negative count store none, and planes past kMaxStoredPlanes are dropped.
    const int count = planes != nullptr ? std::clamp(planeCount, 0, int(CullingParameters::kMaxStoredPlanes)) : 0;
    for (int i = 0; i < count; ++i)
        parameters.cullingPlanes[i] = planes[i];
    parameters.cullingPlaneCount = count;
    parameters.cullingMask = layerCullValue;
    parameters.sceneCullingMask = sceneMask;
    // Resets the shadow caster planes, so a caller that needs them sets them after this call.
    parameters.shadowCasterPlaneCount = 0;
}

// Waits for both stages, the visible lights and the per-object lists made from them. Call it
// before GetNodeLights.
void CullResults::CompleteLightCulling()
{
    lightCullingFence.Complete();
    if (m_Snapshot != nullptr)
        m_Snapshot->perObjectLights.fence.Complete();
}

// Before a snapshot exists this answers like a node without lights, so callers need no check of
// their own.
const LightScore* CullResults::GetNodeLights(uint32_t nodeIndex, size_t& count, bool& offScreen) const
{
    if (m_Snapshot == nullptr)
    {
        count = 0;
        offScreen = false;
        return nullptr;
    }
    return m_Snapshot->GetNodeLights(nodeIndex, count, offScreen);
}

// Starts finding the nodes that need callbacks as soon as the dependency (scene culling) ends, so
// the work can overlap with the main thread. The results may be read after willRenderFence is
// complete.
void CullResults::ScheduleWillRenderGathering(const JobFence& dependency)
{
    // An earlier gathering writes to the arrays cleared below, so it has to be finished first.
    willRenderFence.Complete();
    willRenderNodes.clear();
    for (dynamic_array<uint64_t>& list : rendererTypeNodes)
        list.clear();
    // Set before the early return: a pass without nodes counts as gathered, and
    // InvokeRendererCullingCallbacks does not schedule it again.
    m_WillRenderGathered = true;
    const int listCount = std::min(sourceCount, sceneCullingOutput.listCount);
    // Visible entries index their list's nodes: lists without nodes have none to gather.
    bool anyNodes = false;
    for (int l = 0; l < listCount && !anyNodes; ++l)
        anyNodes = sources[l].nodes != nullptr && sources[l].count > 0;
    if (!anyNodes)
        return;
    WillRenderJob* job = KOLVI_NEW(WillRenderJob, kMemTempJobAlloc)();
    job->results = this;
    job->listCount = listCount;
    job->lists =
        static_cast<WillRenderList*>(KOLVI_MALLOC(kMemTempJobAlloc, sizeof(WillRenderList) * size_t(listCount)));
    // Callback arrays belong to the main thread: which types to collect is decided here.
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        job->collect[type] = !GlobalCallbacks::Get().willRender[type].IsEmpty();
    for (int l = 0; l < listCount; ++l)
    {
        // The block is raw memory, so each entry is constructed in place before its fields are
        // set.
        WillRenderList& list = *new (&job->lists[l]) WillRenderList();
        // The job keeps pointers into sceneCullingOutput.lists and the sources' nodes. These must
        // not be moved or freed until willRenderFence is complete.
        list.visible = &sceneCullingOutput.lists[l];
        list.nodes = sources[l].nodes;
        list.nodeCount = sources[l].count;
    }
    JobFence prefix;
    ScheduleJobDepends(prefix, &WillRenderPrefix, job, dependency);
    // The chain is dependency, prefix, ranges, combine. With 6 lists, 6 * kMaxBlockRangeJobs tasks
    // are scheduled, and WillRenderRange maps their numbers back to lists and ranges.
    ScheduleJobForEachDepends(willRenderFence, &WillRenderRange, job, unsigned(listCount * kMaxBlockRangeJobs), prefix,
                              &WillRenderCombine);
}

// The first call of a pass builds the snapshot and later calls return the same one. What is copied
// reflects the moment of that first call. The reference stays with this record, so a user who
// outlives the pass has to hold one of its own.
CameraRenderSnapshot& CullResults::GetOrCreateSnapshot()
{
    if (m_Snapshot != nullptr)
        return *m_Snapshot;
    // The spare was emptied when it was put aside, so it can be filled like a new snapshot.
    CameraRenderSnapshot* snapshot = m_SpareSnapshot;
    m_SpareSnapshot = nullptr;
    if (snapshot == nullptr)
        snapshot = KOLVI_NEW(CameraRenderSnapshot, m_Label)(m_Label);
    // Stored before the callbacks run: if one of them asks for the snapshot again, it gets this
    // one, still being filled, instead of starting a second.
    m_Snapshot = snapshot;

    sceneCullingFence.Complete();
    // Callbacks run before the nodes are prepared, so what they change on their renderers can
    // still reach this frame's nodes.
    InvokeRendererCullingCallbacks();
    // Node preparation runs as jobs that look renderers' volumes up in the snapshot's copy
    // (the record's own may go first), so the copy is taken before the nodes.
    ProxyVolumeTable::CopyTo(snapshot->proxyVolumes.records, proxyVolumes);
    snapshot->proxyVolumes.enabled = proxyVolumes.enabled;
    PrepareSnapshotNodes(*snapshot);

    lightCullingFence.Complete();
    CopyVisibleLightSet(visibleLights, snapshot->lights);
    // Realtime GI hears of the lights each camera sees.
    {
        // Bare pointers collected for the one call below; visibleLights keeps the lights alive
        // meanwhile.
        std::vector<const SharedLightData*> lights;
        lights.reserve(visibleLights.lights.size());
        for (const VisibleLight& light : visibleLights.lights)
            lights.push_back(light.light);
        IEnlighten::Get().UpdateVisibleLights(lights.data(), lights.size());
    }
    // The light lists are scheduled before the wait for probe culling, so the two overlap.
    const uint32_t count = snapshot->renderNodes.GetNodeCount();
    const bool perObject = needsPerObjectLights && count > 0;
    // When a condition fails nothing is scheduled, the offsets stay empty and GetNodeLights
    // returns null for the node.
    if (perObject && parameters.cullLights && !snapshot->lights.lights.empty())
    {
        FillPerObjectRenderers(*snapshot);
        // The jobs get pointers to the renderer records and the snapshot's lights, so neither
        // array may change until perObjectLights.fence is complete.
        PerObjectLightCulling::Schedule(renderingPath, snapshot->perObjectRenderers.data(), count, snapshot->lights,
                                        GetGraphicsCaps().maxRenderTargets, snapshot->perObjectLights);
    }

    reflectionProbeCullingFence.Complete();
    snapshot->reflectionProbes.assign(visibleReflectionProbes.begin(), visibleReflectionProbes.end());
    for (const VisibleReflectionProbe& probe : snapshot->reflectionProbes)
        if (probe.visible)
        {
            ActiveReflectionProbe active;
            active.bounds = probe.bounds;
            // The key is the probe's own index and not its place in this list: visible probes with
            // indices 4 and 9 around a hidden 7 give the keys 4 and 9.
            active.key = int32_t(probe.probeIndex);
            snapshot->activeProbes.push_back(active);
        }
    if (perObject && !snapshot->activeProbes.empty())
    {
        // If the light lists were scheduled, the records are already filled and their jobs may be
        // reading them, so they are not written again. They are filled here when there were no
        // lights to cull.
        if (snapshot->perObjectRenderers.size() != count)
            FillPerObjectRenderers(*snapshot);
        PerObjectReflectionProbeCulling::Schedule(snapshot->perObjectRenderers.data(), count,
                                                  snapshot->activeProbes.data(), snapshot->activeProbes.size(),
                                                  snapshot->perObjectProbes);
    }

    // By this point the callbacks have run, so probe and lighting changes made in them are part of
    // the copy.
    CopyProbeManagerData(snapshot->probeData);
    CopyLightingData(snapshot->lighting, snapshot->realtimeGI);
    snapshot->sortingGroups.assign(sortingGroups.begin(), sortingGroups.end());
    return *snapshot;
}

// Joins the visible lists and the extensions' own node providers into one node queue.
void CullResults::PrepareSnapshotNodes(CameraRenderSnapshot& snapshot)
{
    std::vector<RenderNodeExtraProvider> providers;
    for (const CullResultsExtension& extension : extensions)
        providers.push_back(extension.nodes);
    const int listCount = std::min(sourceCount, sceneCullingOutput.listCount);
    // With neither lists nor providers the queue stays empty; its node count of 0 then turns off
    // the per-object work in GetOrCreateSnapshot.
    if (listCount <= 0 && providers.empty())
        return;
    RenderNodeQueueInput input;
    input.visibleLists = sceneCullingOutput.lists.data();
    input.sources = sources.data();
    input.groupCulling = sceneCullingOutput.groupCulling;
    input.listCount = std::max(listCount, 0);
    input.proxyVolumes = &snapshot.proxyVolumes;
    // With one entry or none the selection is left out and the preparation gets null.
    input.lodData = lodSelection.count > 1 ? &lodSelection : nullptr;
    input.extraProviders = providers.data();
    input.extraProviderCount = int(providers.size());
    // Adds the time from here to the end of the function to the frame's preparation time.
    ScopedRenderFrameTimer timer(GetRenderFrameTimes().prepareSeconds);
    PrepareRenderNodes(input, kPrepareIncludeProjectors, snapshot.renderNodes);
}

// If someone else still holds the snapshot, just this record's reference is dropped and the
// contents stay intact for the other holder.
void CullResults::ReleaseSnapshot()
{
    // A record of one pass frees its snapshot; a kept one keeps a snapshot nobody else holds.
    if (m_Snapshot != nullptr && m_Label != kMemTempJobAlloc && m_SpareSnapshot == nullptr &&
        m_Snapshot->GetRefCount() == 1)
    {
        m_Snapshot->ClearForReuse();
        // The reference moves from one member to the other, so the count stays at 1 and no release
        // is needed.
        m_SpareSnapshot = m_Snapshot;
        m_Snapshot = nullptr;
        return;
    }
    ReleaseSnapshotReference(m_Snapshot);
}

// Calls the per-type callbacks with the renderers gathered for this camera. It uses
// rendererTypeNodes; willRenderNodes is left for other users.
void CullResults::InvokeRendererCullingCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!AnyWillRenderCallback(callbacks))
        return;
    sceneCullingFence.Complete();
    // If nothing was gathered ahead, it happens now. Scene culling is complete at this point, so
    // an empty dependency is enough.
    if (!m_WillRenderGathered)
        ScheduleWillRenderGathering(JobFence());
    willRenderFence.Complete();
    const int listCount = std::min(sourceCount, sceneCullingOutput.listCount);
    std::vector<const BaseRenderer*> renderers;
    // The renderers are looked up again type by type, after the callbacks of earlier types have
    // run, so a node marked for removal by one of those is skipped here.
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        if (callbacks.willRender[type].IsEmpty())
            continue;
        // Scripts may have destroyed renderers since the gathering: their nodes wait for
        // removal and are left out.
        renderers.clear();
        for (uint64_t packed : rendererTypeNodes[type])
        {
            const int list = int(packed >> 32);
            const int32_t index = int32_t(uint32_t(packed));
            // A negative index becomes a huge value as size_t, so this one comparison rejects it
            // too.
            if (list >= listCount || size_t(index) >= sources[list].count)
                continue;
            const SceneNode& node = sources[list].nodes[index];
            if (node.renderer != nullptr && (node.flags & kSceneNodeRemovalPendingBit) == 0)
                renderers.push_back(node.renderer);
        }
        // One call per type with its renderers from the different lists together. The array is
        // reused for the next type, so its pointer is good during the call and not after it.
        if (!renderers.empty())
            callbacks.willRender[type].Invoke(renderers.data(), int32_t(renderers.size()), &cameraInfo);
    }
}

// The same callbacks for lists that don't belong to a CullResults. It works on the calling thread
// without jobs, so the lists must be final when it is called. The node flag for
// "OnWillRenderObject" plays no part here.
void InvokeRendererCullingCallbacks(const IndexList* lists, const RendererCullingSource* sources, int listCount,
                                    const CullingCallbackCameraInfo& cameraInfo)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    bool collect[kRendererTypeCount] = {};
    bool any = false;
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        collect[type] = !callbacks.willRender[type].IsEmpty();
        any = any || collect[type];
    }
    // Leaves before walking the lists when no type has a callback.
    if (!any)
        return;
    // Sorted by type first, so that a type seen in several lists still gets a single call, with
    // its renderers in list order.
    std::vector<const BaseRenderer*> perType[kRendererTypeCount];
    for (int list = 0; list < listCount; ++list)
    {
        const IndexList& visible = lists[list];
        const RendererCullingSource& source = sources[list];
        for (int i = 0; i < visible.size; ++i)
        {
            const int32_t index = visible.indices[i];
            if (index < 0 || size_t(index) >= source.count)
                continue;
            const SceneNode& node = source.nodes[index];
            if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPendingBit) != 0)
                continue;
            const uint32_t type = node.renderer->GetRendererType();
            if (type < kRendererTypeCount && collect[type])
                perType[type].push_back(node.renderer);
        }
    }
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        if (!perType[type].empty())
            callbacks.willRender[type].Invoke(perType[type].data(), int32_t(perType[type].size()), &cameraInfo);
}

/*
 * Manages the data of one camera render and turns the visible nodes into sortable draw records. A
 * RenderLoop holder points at a reference-counted context, which is created for a render, given
 * its sort parameters, then its two lists, and released at the end. The parameters must be set
 * before the lists are built, because each record stores distances computed from them. The
 * image-effects and halo steps and the profiling scope stand beside this and do not touch the
 * context.
 */
#include "Runtime/RenderLoop/RenderLoopContext.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SortingGroupManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/LightPassHelpers.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>

// The marker opens first and closes last, with the device event nested inside it. Both ends test
// for a device, so a render without one still gets its marker.
RenderLoopProfileScope::RenderLoopProfileScope(const ProfilerMarker& marker) : m_Marker(marker)
{
    m_Marker.Begin();
    if (HasGfxDevice())
        GetGfxDevice().BeginProfileEvent(&m_Marker);
}

RenderLoopProfileScope::~RenderLoopProfileScope()
{
    if (HasGfxDevice())
        GetGfxDevice().EndProfileEvent();
    m_Marker.End();
}

RenderLoopContext::RenderLoopContext()
    : label(kMemTempJobAlloc), opaque(kMemTempJobAlloc), transparent(kMemTempJobAlloc)
{
}

RenderLoopContext::~RenderLoopContext() = default;

void RenderLoopContext::Release()
{
    // fetch_sub returns the count before the decrement: 2 means another holder remains, 1 means
    // this was the last reference and the object is deleted. Acquire-release order makes other
    // threads' earlier writes visible to the thread that deletes. Callers must not touch the
    // context after giving up their reference.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        RenderLoopContext* self = this;
        KOLVI_DELETE(self, kMemTempJobAlloc);
    }
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    RenderLoop* renderLoop = KOLVI_NEW(RenderLoop, kMemRenderer)();
    renderLoop->camera = &camera;
    return renderLoop;
}

void DeleteRenderLoop(RenderLoop* renderLoop)
{
    if (renderLoop == nullptr)
        return;
    if (renderLoop->context != nullptr)
        ReleaseRenderLoopContext(*renderLoop);
    // The label has to match the one in CreateRenderLoop; a holder allocated under another label
    // must not be passed here.
    KOLVI_DELETE(renderLoop, kMemRenderer);
}

// The context keeps plain pointers to the camera, the holder and the cull results, so these must
// stay alive as long as it is used. The holder owns a reference, which ReleaseRenderLoopContext
// gives up.
RenderLoopContext* CreateRenderLoopContext(Camera& camera, CullResults& cullResults, RenderLoop& renderLoop)
{
    // A context left by an interrupted render is dropped, never leaked.
    if (renderLoop.context != nullptr)
        ReleaseRenderLoopContext(renderLoop);
    RenderLoopContext* context = KOLVI_NEW(RenderLoopContext, kMemTempJobAlloc)();
    context->camera = &camera;
    context->renderLoop = &renderLoop;
    context->cullResults = &cullResults;
    context->nodeQueue = &cullResults.GetRenderNodeQueue();
    if (RendererUpdateManager* updates = GetRendererUpdateManager())
        context->frameIndex = updates->GetFrame();
    renderLoop.context = context;
    return context;
}

// Grab passes are released even when the holder has no context. The pointer is cleared before
// Release, so the holder is not left pointing at freed memory; the context itself lives on while
// someone else has a reference.
void ReleaseRenderLoopContext(RenderLoop& renderLoop)
{
    GrabPasses::ReleaseAll();
    RenderLoopContext* context = renderLoop.context;
    renderLoop.context = nullptr;
    if (context != nullptr)
        context->Release();
}

void SetupRenderLoopContext(RenderLoopContext& context, bool hasReplacementShader)
{
    Camera& camera = *context.camera;
    RenderLoopSortParameters& sort = context.sort;
    sort.worldToCamera = camera.GetWorldToCameraMatrix();
    sort.position = camera.GetPosition();
    sort.renderRect = camera.GetPixelRect();
    sort.cameraType = camera.GetCameraType();
    int mode = camera.GetTransparencySortMode();
    sort.customAxis = camera.GetTransparencySortAxis();
    // When the camera defers to the graphics settings, they replace both mode and axis. If they
    // are missing, the mode becomes the default, which is resolved from the projection below, so
    // the camera's axis plays no part.
    if (camera.GetTransparencySortFromGraphicsSettings())
    {
        if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        {
            mode = settings->GetTransparencySortMode();
            sort.customAxis = settings->GetTransparencySortAxis();
        }
        else
        {
            mode = kTransparencySortDefault;
        }
    }
    // The default has to be resolved here, since ComputeSortDistances has no case for it and would
    // write no result.
    if (mode == kTransparencySortDefault)
        mode = camera.GetOrthographic() ? kTransparencySortOrthographic : kTransparencySortPerspective;
    sort.transparencySortMode = mode;
    sort.replacement = hasReplacementShader;
}

// In the three modes a positive offset lowers sortDistance, as if the object lay farther away. In
// perspective, distances 3 and 5 give -9 and -25. viewDepth is the plain view-space z and ignores
// the offset. Any other mode writes neither result, so callers set both beforehand.
void ComputeSortDistances(const RenderLoopSortParameters& sort, const Vector3f& centre, float sortOffset,
                          float& sortDistance, float& viewDepth)
{
    const Matrix4x4f& m = sort.worldToCamera;
    const float z = m.Get(2, 0) * centre.x + m.Get(2, 1) * centre.y + m.Get(2, 2) * centre.z + m.Get(2, 3);
    switch (sort.transparencySortMode)
    {
    case kTransparencySortPerspective:
    {
        float squared = SqrMagnitude(centre - sort.position);
        if (sortOffset != 0.0f)
        {
            // A negative offset larger than the distance turns the order around: the
            // sign of t survives the square.
            const float t = std::sqrt(squared) + sortOffset;
            // Distance 3 with offset -5 gives t = -2, so squared becomes -4 and sortDistance 4,
            // above any object without an offset, whose value is at most 0.
            squared = t < 0.0f ? -(t * t) : t * t;
        }
        sortDistance = -squared;
        viewDepth = z;
        break;
    }
    case kTransparencySortOrthographic:
        sortDistance = z - sortOffset;
        viewDepth = z;
        break;
    case kTransparencySortCustomAxis:
        sortDistance = -(Dot(sort.customAxis, centre) + sortOffset);
        viewDepth = z;
        break;
    default:
        break;
    }
}

void RenderImageEffectsStep(Camera& camera, bool opaqueOnly)
{
    ShaderPassContext& passContext = GetDefaultPassContext();
    // Image effects draw without the keyword of the first word's top bit; it comes back after.
    const bool topBit = passContext.keywords.IsEnabled(31);
    passContext.keywords.Disable(31);
    // Both events fire even when there are no filters, so whatever is attached to them still runs.
    camera.FireRenderEvent(opaqueOnly ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    const std::vector<ImageFilterEntry>& filters =
        opaqueOnly ? camera.GetAfterOpaqueImageFilters() : camera.GetFinalImageFilters();
    if (!filters.empty())
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        ImageFilters::RenderImageEffects(passContext, target, target, filters);
    }
    // What the opening event's buffers changed does not reach the closing event.
    camera.SetupRender(camera.GetRenderingParams(), Camera::kRenderFlagSetRenderTarget);
    camera.FireRenderEvent(opaqueOnly ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
    // Enabled again just when it was on at entry, so a keyword that was off stays off.
    if (topBit)
        passContext.keywords.Enable(31);
}

void RenderHalosForCamera(const CullResults& cullResults, Camera& camera)
{
    const CameraStereoEyes* eyes = camera.GetSinglePassEyes();
    GetHaloManager().RenderHalosForEyes(camera.GetWorldToCameraMatrix(), eyes != nullptr ? eyes->view : nullptr,
                                        camera.GetCullingMask(), cullResults.replacementShader != 0,
                                        GetDefaultPassContext());
}

namespace
{
    // The first queue that is set wins, a negative value meaning not set: the slot's own, then
    // with a replacement the chosen sub-shader's, then the shader's. 2000 stands in when there is
    // no shader implementation. Without a replacement, sub-shader queues are not looked at. The
    // caller must have checked sharedData for null.
    int RenderQueueOfSlot(const RenderNodeMaterial& slot, const Shader* replacement, int subShader)
    {
        if (slot.customRenderQueue >= 0)
            return slot.customRenderQueue;
        if (replacement != nullptr)
        {
            const ShaderImpl* impl = replacement->GetShaderImpl();
            if (impl == nullptr)
                return 2000;
            const int own = subShader >= 0 && subShader < impl->GetSubShaderCount()
                                ? impl->GetSubShader(subShader).renderQueue
                                : -1;
            return own >= 0 ? own : impl->renderQueue;
        }
        const Shader* shader = slot.sharedData->shader;
        const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        return impl != nullptr ? impl->renderQueue : 2000;
    }

    // The group of a node, when its group identifier names one of the cull results' groups.
    const SortingGroupData* SortingGroupOfNode(const RenderLoopContext& context, const RenderNode& node)
    {
        // The group identifier sits above the low twelve bits: a word of 0x3005 gives group 3. An
        // identifier outside this render's groups counts as no group.
        const uint32_t id = node.rendererData.sortingGroupWord >> 12;
        if (id == kSortingGroupNone || context.cullResults == nullptr ||
            id >= context.cullResults->sortingGroups.size())
            return nullptr;
        return &context.cullResults->sortingGroups[id];
    }
} // namespace

void BuildRenderObjectLists(RenderLoopContext& context, const Shader* replacement, int replacementTagID)
{
    context.opaque.clear_dealloc();
    context.transparent.clear_dealloc();
    if (context.nodeQueue == nullptr)
        return;
    RenderNodeQueue& queue = *context.nodeQueue;
    // Room for a record per node in either list up front: growing a list of a thousand
    // records copies it about ten times.
    context.opaque.reserve(queue.GetNodeCount());
    context.transparent.reserve(queue.GetNodeCount());
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        if (((node.rendererData.flags & kCastShadowsMask) >> kCastShadowsShift) == 3 || node.materials == nullptr)
            continue;
        // A node inside a sorting group sorts as the group does: by the group's centre and
        // key, with no offset of its own, so the group's members stay together.
        Vector3f centre = node.worldAABB.GetCenter();
        float sortOffset = node.sortOffset;
        uint32_t sortingKey = node.rendererData.sortingKey;
        if (const SortingGroupData* group = SortingGroupOfNode(context, node))
        {
            centre = group->position;
            sortOffset = 0.0f;
            sortingKey = group->sortKey;
        }
        // Computed once per node, so its materials share the same distances. The zeros remain if
        // the sort mode is unknown.
        float sortDistance = 0.0f, viewDepth = 0.0f;
        ComputeSortDistances(context.sort, centre, sortOffset, sortDistance, viewDepth);
        const uint16_t firstSubMesh = node.rendererData.firstSubMesh;
        const uint16_t subMeshCount = node.rendererData.subMeshCount;
        for (int m = 0; m < node.materialCount; ++m)
        {
            const RenderNodeMaterial& slot = node.materials[m];
            if (slot.sharedData == nullptr)
                continue;
            int subShader = -1;
            if (replacement != nullptr)
            {
                // With a replacement, a material for which no sub-shader is found goes into
                // neither list; without one the index stays -1.
                subShader = GetReplacementSubShaderIndexOfData(slot.sharedData->shader, replacement, replacementTagID,
                                                               slot.sharedData);
                if (subShader < 0)
                    continue;
            }
            RenderObjectData record{};
            record.shader = replacement != nullptr ? const_cast<Shader*>(replacement) : slot.sharedData->shader;
            const bool instancing = (slot.sharedData->flags & kSharedMaterialInstancing) != 0;
            // The top twelve bits hold the low twelve bits of the owner ID, the rest 20 bits of
            // the slot's property hash: ID 5 and hash 0x2469 give 0x00501234. Instanced materials
            // leave the hash out, so slots that differ just in their properties keep one key.
            record.materialKey = uint32_t(slot.sharedData->ownerID) << 20;
            if (!instancing)
                record.materialKey |= (GetNodeSlotPropertiesHash(node, m) >> 1) & 0xFFFFFu;
            record.nodeIndex = n;
            record.renderQueue = int16_t(RenderQueueOfSlot(slot, replacement, subShader));
            int subMesh = m;
            // Slots beyond the node's range repeat its last sub-mesh: first 4 and count 2 give 4,
            // 5, 5 for slots 0, 1, 2. With a count of 0 the slot number itself is the sub-mesh.
            if (subMeshCount != 0)
                subMesh = std::min(int(firstSubMesh) + m, int(firstSubMesh) + int(subMeshCount) - 1);
            record.subMeshIndex = uint16_t(subMesh);
            record.subShaderIndex = int16_t(subShader);
            record.rendererPriority = node.rendererData.rendererPriority;
            record.SetMaterialIndex(m);
            record.sortDistance = sortDistance;
            // Stored with the opposite sign of the view-space z, unlike sortDistance, which is
            // kept as computed.
            record.viewDepth = -viewDepth;
            // Nodes carry no mesh batching identifier in this build; the sub-mesh alone
            // keys instanced draws.
            record.instancingKey = instancing ? record.subMeshIndex : 0;
            record.sortingKey = sortingKey;
            record.sortingGroupWord = node.rendererData.sortingGroupWord;
            (record.renderQueue <= kRenderLoopLastOpaqueQueue ? context.opaque : context.transparent).push_back(record);
        }
    }
}

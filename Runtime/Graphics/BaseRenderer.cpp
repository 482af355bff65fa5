/*
 * Copies a renderer's state into a RenderNode, a snapshot for one draw that also holds references
 * to property sheets and shared material data. FillRenderNodeBasics has to run first: it empties
 * the pointer fields without releasing them and copies the bounds and flags that the probe fill
 * reads. The custom property and material fills then add references, with arrays taken from a
 * per-thread page allocator, and ReleaseRenderNodeReferences gives those references back. The
 * material fill has two forms, one of which takes only shared data that is already built. The
 * sorting accessors pack group ID, group order and key into two 32-bit words.
 */
#include "Runtime/Graphics/BaseRenderer.h"

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Core/Services/LightingServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

KOLVI_SERVICE(RendererCameraService, NullRendererCameraService, Subsystem::kCameras)

namespace
{
    // Indexed by the renderer type's number, so the order of the names has to follow the enum. A
    // type added without a name here would leave a null entry at the end of the table.
    const char* const kRendererTypeNames[kRendererTypeCount] = {
        "Unknown",
        "MeshRenderer",
        "SkinnedMeshRenderer",
        "SpriteRenderer",
        "TilemapRenderer",
        "TrailRenderer",
        "LineRenderer",
        "ParticleSystemRenderer",
        "BillboardRenderer",
        "SpriteMask",
        "SpriteShapeRenderer",
        "VFXRenderer",
        "IntermediateRenderer",
        "BatchRendererGroup",
        "QuadTreeBatchedNodeRenderer",
        "IntermediateInstancedBatched",
    };

    // A null allocator gives null, just as a failed allocation would, so callers have a single
    // case to handle. The memory belongs to the allocator; nodes never free their arrays.
    void* AllocateNodeArray(PerThreadPageAllocator* allocator, size_t bytes)
    {
        return allocator != nullptr ? allocator->Allocate(bytes, 16) : nullptr;
    }

    // Yields null both for an ID with no object and for an object that is not a Material, which
    // makes the cast safe to use for any ID.
    Material* FindLoadedMaterial(int32_t instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->IsDerivedFrom<Material>() ? static_cast<Material*>(object) : nullptr;
    }
} // namespace

const char* GetRendererTypeName(uint32_t type)
{
    return type < kRendererTypeCount ? kRendererTypeNames[type] : "Unknown";
}

// Without an array the single sheet answers for whatever index is passed, even one out of range.
// The range check applies only to the array, which has one entry per material slot.
ShaderPropertySheet* RenderNode::GetCustomProperties(int materialIndex) const
{
    if (!HasSheetArray())
        return static_cast<ShaderPropertySheet*>(customProperties);
    if (materialIndex < 0 || materialIndex >= materialCount)
        return nullptr;
    return static_cast<const RenderNodeSheetEntry*>(customProperties)[materialIndex].sheet;
}

BaseRenderer::BaseRenderer(RendererType type)
{
    // The type shares the flags word with the default flags; the mask keeps a large type value
    // from spilling into the other bits.
    m_RendererData.flags = kDefaultRendererFlags | (uint32_t(type) & kRendererTypeMask);
}

BaseRenderer::~BaseRenderer()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

void BaseRenderer::InvokeWillRenderCallbacks()
{
    RendererCameraService::Get().InvokeWillRenderCallbacks(*this);
}

// The group word holds the ID in its upper 20 bits and the order in its lower 12. ID 3 with order
// 5 gives 0x3005. Higher bits of the ID are dropped, so 0x100001 is stored as 1.
void BaseRenderer::SetSortingGroupID(uint32_t id)
{
    m_RendererData.sortingGroupWord = (m_RendererData.sortingGroupWord & 0xFFFu) | ((id & 0xFFFFFu) << 12);
}

// Replaces the lower 12 bits and leaves the ID alone. Orders wrap at 4096: 4097 is stored as 1.
void BaseRenderer::SetSortingGroupOrder(uint32_t order)
{
    m_RendererData.sortingGroupWord = (m_RendererData.sortingGroupWord & ~0xFFFu) | (order & 0xFFFu);
}

// The group word takes the high half, so comparing two values as plain integers orders by group
// ID, then group order, and by the sorting key last. SetSortingData splits the value the same way.
uint64_t BaseRenderer::GetSortingData() const
{
    return uint64_t(m_RendererData.sortingKey) | (uint64_t(m_RendererData.sortingGroupWord) << 32);
}

void BaseRenderer::SetSortingData(uint64_t value)
{
    m_RendererData.sortingKey = uint32_t(value);
    m_RendererData.sortingGroupWord = uint32_t(value >> 32);
}

void BaseRenderer::FillRenderNodeBasics(uint32_t lodFade, RenderNode& node) const
{
    node.worldMatrix = m_TransformInfo.worldMatrix;
    node.previousWorldMatrix = m_TransformInfo.prevWorldMatrix;
    node.worldAABB = m_TransformInfo.worldAABB;
    node.localAABB = m_TransformInfo.localAABB;
    node.transformType = m_TransformInfo.transformType;
    node.rendererData = m_RendererData;
    node.frameStateA = 0;
    node.layer = GetLayer();
    // This count also bounds the later walks over the sheet and material arrays, including the one
    // that releases them, so those arrays must be filled for the same number of slots.
    node.materialCount = GetMaterialCount();
    node.frameStateB = 0;
    // Keeps the low 24 bits: 0x01000005 becomes 5.
    node.lodFade = lodFade & 0xFFFFFFu;
    node.lodMask = 0;
    node.frameStateByte = 0;
    node.frameStateC = 0;
    node.lightProbeProxyVolumeIndex = 0xFFFF;
    node.canvasBatchOrder = 0;
    node.sortOffset = 0.0f;
    node.reflectionProbeIndices[0] = 0xFFFF;
    node.reflectionProbeIndices[1] = 0xFFFF;
    node.reflectionProbeSamplePosition = m_TransformInfo.worldAABB.GetCenter();
    node.lightProbeCoordinates = LightProbeSamplingCoordinates();
    // Pointer fields start empty so that a node released before the later fills (or by a
    // kind that skips one) releases nothing it does not hold.
    node.customProperties = nullptr;
    node.customPropertiesWord = 0;
    node.customPropertiesSecondHash = 0;
    node.materials = nullptr;
    node.rendererTypeData = nullptr;
    node.drawCallback = nullptr;
    node.drawBatchCallback = nullptr;
    node.drawUserData = nullptr;
    node.cleanupCallback = nullptr;
    node.cleanupUserData = nullptr;
    node.queueCallback = nullptr;
    node.extraData = nullptr;
    node.frameStateD = 0;
    node.meshID = 0;
    node.batchFlags = 0;
    node.batchKey = 0;
    node.instanceID = 0;
    // A plain pointer with no reference taken: the renderer has to outlive the node's use of it.
    node.renderer = const_cast<BaseRenderer*>(this);
}

// Bit 0 of customPropertiesWord tells the two layouts apart. A single sheet stores its value hash
// with that bit cleared (0x1235 becomes 0x1234), while an array stores exactly 1 and keeps the
// hashes in its entries. With more than one sheet, count must equal node.materialCount, because
// the release walks that many entries. The node takes its own reference to each non-null sheet.
void BaseRenderer::FillRenderNodeCustomProperties(ShaderPropertySheet* const* sheets, int count,
                                                  PerThreadPageAllocator* allocator, RenderNode& node)
{
    if (count <= 1)
    {
        ShaderPropertySheet* sheet = count == 1 ? sheets[0] : nullptr;
        if (sheet != nullptr)
            sheet->Retain();
        node.customProperties = sheet;
        node.customPropertiesWord = sheet != nullptr ? uint32_t(sheet->GetValueHash()) & ~1u : 0u;
        node.customPropertiesSecondHash = sheet != nullptr ? sheet->GetLayoutHash() : 0;
        return;
    }
    RenderNodeSheetEntry* entries =
        static_cast<RenderNodeSheetEntry*>(AllocateNodeArray(allocator, sizeof(RenderNodeSheetEntry) * size_t(count)));
    if (entries == nullptr)
    {
        // Without per-frame memory the node cannot hold an array; it keeps no sheet at all
        // rather than one that belongs to a single slot.
        node.customProperties = nullptr;
        node.customPropertiesWord = 0;
        node.customPropertiesSecondHash = 0;
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        ShaderPropertySheet* sheet = sheets[i];
        if (sheet != nullptr)
            sheet->Retain();
        entries[i].sheet = sheet;
        entries[i].hashWord = sheet != nullptr ? uint32_t(sheet->GetValueHash()) & ~1u : 0u;
        entries[i].secondHash = sheet != nullptr ? sheet->GetLayoutHash() : 0;
    }
    node.customProperties = entries;
    node.customPropertiesWord = 1;
    node.customPropertiesSecondHash = 0;
}

// Sets both probe usage fields to zero and leaves the remaining flags, the renderer type among
// them, as they were.
void BaseRenderer::ClearNodeProbes(RenderNode& node)
{
    node.rendererData.flags &= ~(kReflectionProbeUsageMask | kLightProbeUsageMask);
    node.lightProbeProxyVolumeIndex = 0xFFFF;
    node.reflectionProbeIndices[0] = 0xFFFF;
}

// Needs node.worldAABB and node.rendererData already filled. The hint goes both ways: it is where
// the tetrahedron search starts, and it receives the tetrahedron found, for the caller to pass in
// next time.
void BaseRenderer::FillRenderNodeProbes(int32_t anchorInstanceID, int32_t& tetrahedronHint, int proxyVolumeIndex,
                                        const void*, RenderNode& node)
{
    // Probes are sampled where the renderer's anchor stands, else at the bounds centre. An
    // anchor that is a probe itself is the one probe the renderer samples: its index and its
    // importance (16 bits each, 0xFFFF none).
    node.reflectionProbeIndices[0] = 0xFFFF;
    node.reflectionProbeIndices[1] = 0xFFFF;
    AABB samplingBounds = node.worldAABB;
    // Light probes are blended where the anchor stands (the position the anchor manager
    // keeps), else at the bounds centre.
    Vector3f lightProbePosition = node.worldAABB.GetCenter();
    if (const ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
    {
        // An anchor that is unknown to the manager or still pending has no usable position yet, so
        // the bounds centre stays in force.
        if (anchorInstanceID != 0 && anchors->HasAnchor(anchorInstanceID) && !anchors->IsPending(anchorInstanceID))
            lightProbePosition = anchors->GetAnchorPosition(anchorInstanceID);
        int probeIndex = -1, importance = -1;
        anchors->GetProbeSamplingBounds(anchorInstanceID, node.worldAABB, samplingBounds, probeIndex, importance);
        // 0xFFFF means no probe, so 65534 is the largest index that can be stored. The importance
        // goes through int16_t, which turns -1 into 0xFFFF.
        if (probeIndex >= 0 && probeIndex < 0xFFFF)
        {
            node.reflectionProbeIndices[0] = uint16_t(probeIndex);
            node.reflectionProbeIndices[1] = uint16_t(int16_t(importance));
        }
    }
    node.reflectionProbeSamplePosition = samplingBounds.GetCenter();
    node.lightProbeProxyVolumeIndex = proxyVolumeIndex >= 0 ? uint16_t(proxyVolumeIndex) : uint16_t(0xFFFF);
    uint32_t usage = (node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift;
    // Proxy volume usage without a volume falls back to blending. The flags are rewritten too, so
    // that whoever reads the node later sees the mode that the coordinates were computed for.
    if (usage == kLightProbeUsageProxyVolume && proxyVolumeIndex < 0)
    {
        usage = kLightProbeUsageBlendProbes;
        node.rendererData.flags = (node.rendererData.flags & ~kLightProbeUsageMask) | (usage << kLightProbeUsageShift);
    }
    LightProbeSamplingCoordinates& coordinates = node.lightProbeCoordinates;
    coordinates = LightProbeSamplingCoordinates();
    switch (usage)
    {
    case kLightProbeUsageExplicitIndex:
        // Here the hint is the index itself: it is copied without a search and left unchanged.
        coordinates.tetrahedronIndex = tetrahedronHint;
        break;
    case kLightProbeUsageBlendProbes:
    case kLightProbeUsageProxyVolume:
    case kLightProbeUsageCustomProvided:
    {
        // Without a probe set the search finds no tetrahedron (index -1). The set is only read
        // here, so job workers may walk it.
        int index = tetrahedronHint;
        Vector4f weights;
        if (!LightingService::Get().FindLightProbeTetrahedron(lightProbePosition, index, weights))
        {
            // The coordinates were reset above, so a failed search leaves default weights beside
            // index -1. The hint is dropped as well, so the next search does not start from a
            // stale tetrahedron.
            coordinates.tetrahedronIndex = -1;
            tetrahedronHint = -1;
            break;
        }
        coordinates.weights[0] = weights.x;
        coordinates.weights[1] = weights.y;
        coordinates.weights[2] = weights.z;
        coordinates.weights[3] = weights.w;
        coordinates.tetrahedronIndex = index;
        coordinates.valid = true;
        tetrahedronHint = index;
        break;
    }
    default:
        break;
    }
}

// Each non-null sharedData carries a reference that ReleaseRenderNodeReferences returns. If the
// array cannot be allocated, node.materials stays null while node.materialCount keeps its value,
// so readers must test the pointer and not the count.
void BaseRenderer::FillRenderNodeMaterials(PerThreadPageAllocator* allocator, RenderNode& node) const
{
    const int count = GetMaterialCount();
    node.materials = nullptr;
    if (count < 1)
        return;
    RenderNodeMaterial* materials =
        static_cast<RenderNodeMaterial*>(AllocateNodeArray(allocator, sizeof(RenderNodeMaterial) * size_t(count)));
    if (materials == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        Object* object = DereferenceObjectByInstanceID(GetMaterialID(i));
        Material* material =
            object != nullptr && object->IsDerivedFrom<Material>() ? static_cast<Material*>(object) : nullptr;
        if (material != nullptr)
        {
            materials[i].sharedData = material->AcquireSharedMaterialData();
            materials[i].customRenderQueue = material->GetCustomRenderQueue();
            continue;
        }
        // An empty or missing slot draws with the engine's default material.
        Material* fallback = Material::GetDefaultMaterial();
        materials[i].sharedData = fallback != nullptr ? fallback->AcquireSharedMaterialData() : nullptr;
        // The default material's own queue is not consulted; an empty slot reports -1.
        materials[i].customRenderQueue = -1;
    }
    node.materials = materials;
}

// Fills the same array as FillRenderNodeMaterials, but looks materials up with FindLoadedMaterial
// and takes only finished shared data. A sharedData entry can therefore be null even though its
// slot has a material.
void BaseRenderer::FillRenderNodeMaterialsThreaded(PerThreadPageAllocator* allocator, RenderNode& node) const
{
    const int count = GetMaterialCount();
    node.materials = nullptr;
    if (count < 1)
        return;
    RenderNodeMaterial* materials =
        static_cast<RenderNodeMaterial*>(AllocateNodeArray(allocator, sizeof(RenderNodeMaterial) * size_t(count)));
    if (materials == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        Material* material = FindLoadedMaterial(GetMaterialID(i));
        // Nothing is built here: a material whose data is not ready gives none, an empty or
        // missing slot the default material's data when that is ready.
        const Material* source = material != nullptr ? material : Material::GetDefaultMaterial();
        SharedMaterialData* shared = source != nullptr ? source->TryAcquireBuiltSharedMaterialData() : nullptr;
        materials[i].sharedData = shared;
        materials[i].customRenderQueue = material != nullptr ? material->GetCustomRenderQueue() : -1;
    }
    node.materials = materials;
}

// Empty slots (ID 0) do not hold the answer back, but a nonzero ID without a loaded material does.
// With IDs 0 and 12 the result depends on 12 alone; with no slots it is true.
bool BaseRenderer::MaterialsReadyForThreadedPrepare() const
{
    const int count = GetMaterialCount();
    for (int i = 0; i < count; ++i)
    {
        const int32_t id = GetMaterialID(i);
        if (id == 0)
            continue;
        const Material* material = FindLoadedMaterial(id);
        if (material == nullptr || !material->IsSharedMaterialDataReady())
            return false;
    }
    return true;
}

// The array test has to come before customPropertiesWord is cleared, since that word records the
// layout. Pointers are nulled after their release, so a second call on the same node finds nothing
// to release. The arrays themselves are left to the page allocator.
void ReleaseRenderNodeReferences(RenderNode& node)
{
    if (node.HasSheetArray())
    {
        RenderNodeSheetEntry* entries = static_cast<RenderNodeSheetEntry*>(node.customProperties);
        for (int i = 0; i < node.materialCount && entries != nullptr; ++i)
        {
            if (entries[i].sheet != nullptr)
                entries[i].sheet->Release();
            entries[i].sheet = nullptr;
        }
    }
    else if (node.customProperties != nullptr)
    {
        static_cast<ShaderPropertySheet*>(node.customProperties)->Release();
    }
    node.customProperties = nullptr;
    node.customPropertiesWord = 0;
    if (node.materials != nullptr)
    {
        for (int i = 0; i < node.materialCount; ++i)
        {
            if (node.materials[i].sharedData != nullptr)
                node.materials[i].sharedData->Release();
            node.materials[i].sharedData = nullptr;
        }
    }
    node.materials = nullptr;
}

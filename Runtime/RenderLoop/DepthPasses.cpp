/*
 * Draws render nodes either as a depth pass, through a shadow caster pass per item, or with a
 * replacement shader, through all passes of the sub-shader picked for each item. The Render
 * functions filter their input into flat DepthPassItem records, each with a 64-bit sort key, and
 * pass them to RunDepthPassItems. That starts one sort job over the array and hands slices of the
 * same array to render jobs, which wait on the sort's fence, so a slice is a range of the sorted
 * order. The jobs share one DepthPassFrame and the node queue, while each has its own copy of the
 * pass context.
 */
#include "Runtime/RenderLoop/DepthPasses.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightPassHelpers.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/qsort_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    ProfilerMarker g_DepthPassJobMarker(kProfilerCategoryRender, "DepthPass.Job");
    ProfilerMarker g_ReplacementPassJobMarker(kProfilerCategoryRender, "ReplacementPass.Job");

    // One draw candidate: a node, one of its material slots, and the shader and sub-shader to draw
    // it with. It refers to the node by index, so sorting moves only these small records.
    struct DepthPassItem
    {
        uint64_t sortKey = 0;
        uint32_t nodeIndex = 0;
        int subShaderIndex = 0;
        const Shader* shader = nullptr;
        int materialIndex = 0;
        // Replacement items only.
        uint32_t nodeSortingKey = 0;
        uint16_t canvasBatchOrder = 0;
    };

    // What all jobs of one pass read in common. RunDepthPassItems fills it before the jobs are
    // issued, and the jobs only read it.
    struct DepthPassFrame
    {
        RenderLoopContext* context = nullptr;
        const DepthPassItem* items = nullptr;
        bool dynamicBatching = false;
        bool replacement = false;
        // The camera's, as the pass was made: the jobs draw with it whatever the device holds.
        Matrix4x4f view;
    };

    // One slice of the item array, the half-open range from first to end. It derives from the
    // device's command type so that RunDepthPassJob can cast the command it receives back to its
    // slice.
    struct DepthPassJob : GfxDeviceAsyncCommand
    {
        const DepthPassFrame* frame = nullptr;
        size_t first = 0;
        size_t end = 0;
        // A private copy, because the depth route sets light keywords on it and applying passes
        // uses it while other jobs run.
        ShaderPassContext context;
    };

    uint64_t DepthPassItemKey(const RenderNode& node, const RenderObjectData& object, int subShaderIndex, float depth)
    {
        const bool staticBatched = node.rendererData.subMeshCount != 0;
        // The key builder drops the lowest bit of the ID and keeps eight, so after the shift by 20
        // it is bits 21 to 28 of materialKey that order the items.
        return MakeDepthPassSortKey(subShaderIndex, staticBatched, node.batchKey, depth,
                                    int32_t(object.materialKey >> 20), node.rendererData.firstSubMesh);
    }

    // Draws one slice in sorted order. Replacement items are drawn singly, pass by pass; depth
    // items are collected in the batcher for as long as material, shader and state stay the same,
    // and a change of any of them flushes the batch.
    void RunDepthPassJob(GfxDeviceAsyncCommand* command, void*)
    {
        DepthPassJob& job = *static_cast<DepthPassJob*>(command);
        const DepthPassFrame& frame = *job.frame;
        RenderLoopProfileScope profile(frame.replacement ? g_ReplacementPassJobMarker : g_DepthPassJobMarker);
        GfxDevice& device = command->device != nullptr ? *command->device : GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        RenderNodeQueue& queue = *frame.context->nodeQueue;
        BatchRenderer batcher(job.context, queue, frame.dynamicBatching, true, frame.replacement);
        LODFadeState lodFade;
        lodFade.Init(batcher, builtins);
        device.SetViewMatrix(frame.view);
        if (!frame.replacement)
        {
            // The casters draw the camera's own depth: no light's bias moves them, and they
            // take the variants of a hard-shadowed directional light's casters.
            builtins.SetVectorParam(kShaderVecLightShadowBias, Vector4f(0, 0, 0, 0));
            job.context.SetLightKeywords(kLightDirectional, kShadowHard,
                                         GetShadowProjectionSetting() == kShadowProjectionStableFit ? 1 : 0, false, 0);
        }
        const SharedMaterialData* previousMaterial = nullptr;
        const Shader* previousShader = nullptr;
        // A real state uses only bits 0 to 16, so this value matches none and the first drawable
        // item is sure to apply its pass.
        uint32_t previousState = ~0u;
        for (size_t i = job.first; i < job.end; ++i)
        {
            const DepthPassItem& item = frame.items[i];
            const RenderNode& node = queue.GetNode(item.nodeIndex);
            SharedMaterialData* material = node.materials[item.materialIndex].sharedData;
            const ShaderImpl* impl = item.shader->GetShaderImpl();
            const bool mirrored = (node.transformType & 4) != 0;
            lodFade.Set(uint16_t(node.lodFade & 0xFFFFu), uint8_t(GetNodeLODFadeMode(node.lodFade)));
            if (frame.replacement)
            {
                SetWorldTransformSign(builtins, mirrored);
                const SubShader& sub = impl->GetSubShader(item.subShaderIndex);
                // Passes run in their sub-shader order for one item before the next item starts,
                // so the sorted order holds between items even when a sub-shader has several
                // passes.
                for (int p = 0; p < sub.GetPassCount(); ++p)
                    batcher.ApplyShaderPassAndDrawSingle(job.context, *material, const_cast<Shader*>(item.shader),
                                                         *sub.GetPass(p), p, item.nodeIndex, item.materialIndex);
                continue;
            }
            int passIndex = -1;
            ShaderPass* pass = item.shader->GetShadowCasterPass(item.subShaderIndex, &passIndex);
            // Skipping here leaves the previous values alone: they still describe the pass that
            // was last applied, so the next item can join the open batch.
            if (pass == nullptr)
                continue;
            // Packs what splits a batch besides material and shader: sub-shader in bits 0 to 14,
            // mirroring in bit 15, fade mode 2 in bit 16. Sub-shader 1 on a mirrored node without
            // that fade mode gives 0x8001.
            const uint32_t state = (uint32_t(item.subShaderIndex) & 0x7FFFu) | (mirrored ? 1u << 15 : 0u) |
                                   (GetNodeLODFadeMode(node.lodFade) == 2 ? 1u << 16 : 0u);
            if (material != previousMaterial || item.shader != previousShader || state != previousState)
            {
                // The items gathered so far belong to the pass applied before, so they must be
                // drawn before the transform sign and the pass change.
                batcher.Flush();
                SetWorldTransformSign(builtins, mirrored);
                batcher.ApplyShaderPass(job.context, *material, const_cast<Shader*>(item.shader), *pass, passIndex,
                                        GetBatchNodeFlags(node), false);
                previousMaterial = material;
                previousShader = item.shader;
                previousState = state;
            }
            batcher.Add(item.nodeIndex, item.materialIndex);
        }
        // Draws the last run, which no later state change would flush. The sign is then put back
        // to unmirrored, so a slice ending on a mirrored node does not leave its setting in the
        // device's values.
        batcher.Flush();
        SetWorldTransformSign(builtins, false);
    }

    // Orders depth items by key; the material index settles ties, such as two slots of one node
    // whose keys are equal.
    bool CompareDepthItems(const DepthPassItem& a, const DepthPassItem& b)
    {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.materialIndex < b.materialIndex;
    }

    // The node's sorting key outranks everything else here: an item with 1 is drawn before one
    // with 2 whatever their sub-shaders or depths. The packed key decides only within equal
    // sorting keys.
    bool CompareReplacementItems(const DepthPassItem& a, const DepthPassItem& b)
    {
        if (a.nodeSortingKey != b.nodeSortingKey)
            return a.nodeSortingKey < b.nodeSortingKey;
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        // Descending, unlike the two tests above: canvas order 5 is drawn before 3.
        return a.canvasBatchOrder > b.canvasBatchOrder;
    }

    struct DepthPassSortJobData
    {
        std::vector<DepthPassItem>* items = nullptr;
        bool replacement = false;
    };

    void SortDepthPassItemsJob(void* data)
    {
        const DepthPassSortJobData& job = *static_cast<const DepthPassSortJobData*>(data);
        std::vector<DepthPassItem>& items = *job.items;
        if (job.replacement)
            QSort(items.begin(), items.end(), &CompareReplacementItems);
        else
            QSort(items.begin(), items.end(), &CompareDepthItems);
    }

    // Sorts the items in a job and draws them in render jobs that wait for the sort.
    void RunDepthPassItems(RenderLoopContext& context, std::vector<DepthPassItem>& items, bool replacement,
                           bool dynamicBatching)
    {
        if (items.empty())
            return;
        DepthPassSortJobData sortJob;
        sortJob.items = &items;
        sortJob.replacement = replacement;
        JobFence sorted;
        ScheduleJob(sorted, &SortDepthPassItemsJob, &sortJob);
        GfxDevice& device = GetGfxDevice();
        DepthPassFrame frame;
        frame.context = &context;
        // Taken while the sort may be running. The sort reorders elements in place and the vector
        // is not resized, so the pointer stays good and the jobs see the sorted items through it.
        frame.items = items.data();
        frame.replacement = replacement;
        frame.dynamicBatching = dynamicBatching;
        frame.view = context.sort.worldToCamera;
        const DepthPassJobSlices slices = SliceDepthPassJobs(int(items.size()), device.GetRenderJobCount());
        // Sized once up front: the command list holds addresses of these elements, which a later
        // growth of the vector would invalidate.
        std::vector<DepthPassJob> jobs(size_t(slices.jobCount));
        std::vector<GfxDeviceAsyncCommand*> commands;
        ShaderPassContext& passContext = GetDefaultPassContext();
        for (int j = 0; j < slices.jobCount; ++j)
        {
            DepthPassJob& job = jobs[size_t(j)];
            job.frame = &frame;
            job.first = size_t(j) * size_t(slices.perJob);
            // The last job also takes the remainder of the division, so no item at the tail is
            // lost.
            job.end = j + 1 == slices.jobCount ? items.size() : job.first + size_t(slices.perJob);
            job.context.CopyFrom(passContext);
            commands.push_back(&job);
        }
        device.ExecuteAsync(slices.jobCount, &RunDepthPassJob, commands.data(), nullptr, sorted);
        // The items live on the caller's stack: the sort is over before they go.
        sorted.Complete();
    }
} // namespace

// Packs the draw order into 64 bits, most significant first: sub-shader (8 bits), static batch
// (14), coarse depth (10), material (8), first sub-mesh (8), batch identifier (16). Sub-shader 1,
// not static batched, batch 5, depth 2.0, material 12 and sub-mesh 0 give 0x01FFFD0006000005.
// Fields are masked, so larger values wrap; that affects the order only, as the items keep the
// full indices.
uint64_t MakeDepthPassSortKey(int subShaderIndex, bool staticBatched, uint32_t batchIdentifier, float depth,
                              int32_t materialInstanceID, uint32_t firstSubMesh)
{
    uint32_t depthBits;
    std::memcpy(&depthBits, &depth, 4);
    // Items outside a static batch share the highest value, so they come after the static batches
    // of their sub-shader and are ordered by depth next. For static ones the batch goes before
    // depth.
    const uint64_t batch14 = staticBatched ? (batchIdentifier & 0x3FFFu) : 0x3FFFu;
    // The top ten bits of a float are sign, exponent and one mantissa bit, so depth falls into
    // coarse steps: 1.0 gives 254, 1.5 gives 255, and 2.0 up to just below 3.0 gives 256. Within a
    // step, material and mesh decide, which brings like items together. Negative depths have the
    // sign bit set, so they sort after positive ones, by growing magnitude.
    return (uint64_t(uint32_t(subShaderIndex) & 0xFFu) << 56) | (batch14 << 42) | (uint64_t(depthBits >> 22) << 32) |
           (uint64_t((uint32_t(materialInstanceID) >> 1) & 0xFFu) << 24) | (uint64_t(firstSubMesh & 0xFFu) << 16) |
           uint64_t(batchIdentifier & 0xFFFFu);
}

DepthPassJobSlices SliceDepthPassJobs(int items, int deviceRenderJobs)
{
    DepthPassJobSlices slices;
    if (items <= 0)
        return slices;
    // About one job per 256 items, capped by the device's count but at least one. 600 items with 8
    // jobs allowed give 3 jobs of 200; 1000 items with 3 allowed give 333 each, and the caller's
    // last slice takes 334.
    slices.jobCount = std::max(1, std::min(deviceRenderJobs, items / 256 + 1));
    slices.perJob = items / slices.jobCount;
    return slices;
}

// Decides whether an object belongs in the depth pass: its queue must not lie beyond the last
// opaque one, and the shader that will draw it needs a shadow caster pass in that sub-shader.
// Otherwise the default choice is returned.
DepthPassItemChoice ChooseDepthPassItem(int renderQueue, const Shader* drawingShader, int subShaderIndex)
{
    DepthPassItemChoice choice;
    if (renderQueue > kRenderLoopLastOpaqueQueue || drawingShader == nullptr || subShaderIndex < 0)
        return choice;
    if (drawingShader->GetShadowCasterPass(subShaderIndex, nullptr) == nullptr)
        return choice;
    choice.drawn = true;
    choice.subShaderIndex = subShaderIndex;
    return choice;
}

void RenderDepthPassItems(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                          const Shader* replacement, DepthPassSortDepth sortDepth)
{
    if (!HasGfxDevice() || objects.empty() || context.nodeQueue == nullptr)
        return;
    RenderNodeQueue& queue = *context.nodeQueue;
    std::vector<DepthPassItem> items;
    items.reserve(objects.size());
    for (const RenderObjectData& object : objects)
    {
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        if (node.materials == nullptr || node.materials[object.GetMaterialIndex()].sharedData == nullptr)
            continue;
        const Shader* shader = replacement != nullptr ? replacement : object.shader;
        // An index already chosen for the object wins; a negative one falls back to the active
        // sub-shader of the object's own shader, even when a replacement draws it. With no shader
        // either, -1 makes the choice below reject the object.
        const int sub = object.subShaderIndex >= 0 ? object.subShaderIndex
                        : object.shader != nullptr ? object.shader->GetActiveSubShaderIndex()
                                                   : -1;
        const DepthPassItemChoice choice = ChooseDepthPassItem(object.renderQueue, shader, sub);
        if (!choice.drawn)
            continue;
        DepthPassItem item;
        const float depth = sortDepth == kDepthPassSortBySortDistance ? object.sortDistance : -object.viewDepth;
        item.sortKey = DepthPassItemKey(node, object, choice.subShaderIndex, depth);
        item.nodeIndex = object.nodeIndex;
        item.subShaderIndex = choice.subShaderIndex;
        item.shader = shader;
        item.materialIndex = object.GetMaterialIndex();
        items.push_back(item);
    }
    const BuildSettings* build = GetBuildSettingsOrNull();
    // Passed as depth items even when a replacement shader is given, so only its shadow caster
    // pass is drawn, with batching, and not all of its passes.
    RunDepthPassItems(context, items, false, build != nullptr && build->enableDynamicBatching);
}

// Draws the context's opaque and transparent objects with the replacement shader, using the
// sub-shader index each object already carries. Both lists go into one array, so the sorting keys
// order them together; there is no render queue test.
void RenderReplacementPassItems(RenderLoopContext& context, Shader* replacement)
{
    if (!HasGfxDevice() || replacement == nullptr || context.nodeQueue == nullptr)
        return;
    const ShaderImpl* impl = replacement->GetShaderImpl();
    if (impl == nullptr)
        return;
    RenderNodeQueue& queue = *context.nodeQueue;
    std::vector<DepthPassItem> items;
    for (const dynamic_array<RenderObjectData>* list : {&context.opaque, &context.transparent})
        for (const RenderObjectData& object : *list)
        {
            const RenderNode& node = queue.GetNode(object.nodeIndex);
            // The index is used on the replacement's own sub-shaders in the job, so it has to lie
            // within that shader's count.
            if (object.subShaderIndex < 0 || object.subShaderIndex >= impl->GetSubShaderCount() ||
                node.materials == nullptr || node.materials[object.GetMaterialIndex()].sharedData == nullptr)
                continue;
            DepthPassItem item;
            item.sortKey = DepthPassItemKey(node, object, object.subShaderIndex, -object.viewDepth);
            item.nodeIndex = object.nodeIndex;
            item.subShaderIndex = object.subShaderIndex;
            item.shader = replacement;
            item.materialIndex = object.GetMaterialIndex();
            item.nodeSortingKey = object.sortingKey;
            item.canvasBatchOrder = node.canvasBatchOrder;
            items.push_back(item);
        }
    const BuildSettings* build = GetBuildSettingsOrNull();
    RunDepthPassItems(context, items, true, build != nullptr && build->enableDynamicBatching);
}

// Like RenderReplacementPassItems, but for a list of the caller's choosing, and the sub-shader is
// looked up per material from the tag instead of being read from the object. Depth in the key is
// the object's sort distance.
void RenderReplacementPassForList(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                  Shader* replacement, int tagID)
{
    if (!HasGfxDevice() || replacement == nullptr || context.nodeQueue == nullptr)
        return;
    const ShaderImpl* impl = replacement->GetShaderImpl();
    if (impl == nullptr)
        return;
    RenderNodeQueue& queue = *context.nodeQueue;
    std::vector<DepthPassItem> items;
    for (const RenderObjectData& object : objects)
    {
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const int m = object.GetMaterialIndex();
        const SharedMaterialData* material =
            node.materials != nullptr && m < node.materialCount ? node.materials[m].sharedData : nullptr;
        if (material == nullptr)
            continue;
        const int sub = GetReplacementSubShaderIndexOfData(material->shader, replacement, tagID, material);
        // A negative result means there is no sub-shader to draw this material with, so the object
        // is left out of the pass.
        if (sub < 0 || sub >= impl->GetSubShaderCount())
            continue;
        DepthPassItem item;
        const bool staticBatched = node.rendererData.subMeshCount != 0;
        item.sortKey = MakeDepthPassSortKey(sub, staticBatched, node.batchKey, object.sortDistance,
                                            int32_t(material->ownerID), node.rendererData.firstSubMesh);
        item.nodeIndex = object.nodeIndex;
        item.subShaderIndex = sub;
        item.shader = replacement;
        item.materialIndex = m;
        item.nodeSortingKey = object.sortingKey;
        item.canvasBatchOrder = node.canvasBatchOrder;
        items.push_back(item);
    }
    const BuildSettings* build = GetBuildSettingsOrNull();
    RunDepthPassItems(context, items, true, build != nullptr && build->enableDynamicBatching);
}

// Works straight from the node queue, without object lists, and makes one item per material slot
// that finds a replacement sub-shader. A node with three such slots adds three items.
void RenderReplacementPassForNodes(RenderLoopContext& context, Shader* replacement, int tagID)
{
    if (!HasGfxDevice() || replacement == nullptr || context.nodeQueue == nullptr)
        return;
    const ShaderImpl* impl = replacement->GetShaderImpl();
    if (impl == nullptr)
        return;
    RenderNodeQueue& queue = *context.nodeQueue;
    const Matrix4x4f& view = context.sort.worldToCamera;
    std::vector<DepthPassItem> items;
    // Every node, shadows-only ones too: what the camera does not see may still have a
    // replacement sub-shader that draws it.
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        if (node.materials == nullptr)
            continue;
        // Taken once per node from the centre of its bounds in view space, so the slots of one
        // node share a depth and the other key fields separate them.
        const float depth = view.MultiplyPoint3(node.worldAABB.GetCenter()).z;
        for (int m = 0; m < node.materialCount; ++m)
        {
            const SharedMaterialData* material = node.materials[m].sharedData;
            if (material == nullptr)
                continue;
            const int sub = GetReplacementSubShaderIndexOfData(material->shader, replacement, tagID, material);
            if (sub < 0 || sub >= impl->GetSubShaderCount())
                continue;
            DepthPassItem item;
            const bool staticBatched = node.rendererData.subMeshCount != 0;
            item.sortKey = MakeDepthPassSortKey(sub, staticBatched, node.batchKey, depth, int32_t(material->ownerID),
                                                node.rendererData.firstSubMesh);
            item.nodeIndex = n;
            item.subShaderIndex = sub;
            item.shader = replacement;
            item.materialIndex = m;
            // There is no RenderObjectData on this route, so the sorting key comes from the node's
            // renderer data.
            item.nodeSortingKey = node.rendererData.sortingKey;
            item.canvasBatchOrder = node.canvasBatchOrder;
            items.push_back(item);
        }
    }
    const BuildSettings* build = GetBuildSettingsOrNull();
    RunDepthPassItems(context, items, true, build != nullptr && build->enableDynamicBatching);
}

/*
 * Turns sequences of objects that share a mesh into instanced draws, with the per-instance values
 * packed into scratch constant buffers. Setup reads the shader programs of a pass and derives the
 * property layout, the buffer list and the largest batch; the render methods need that state and
 * leave it unchanged. They split their input into batches, allocate zeroed blocks, schedule a job
 * that fills them, release the blocks against the job's fence and issue the draw. The capabilities
 * are one file-wide value that Reset and Setup read, so they must be up to date before Setup runs.
 * Where a batch changes the bound buffer sizes, the declared ones are put back before the next
 * batch and at the end of a render call.
 */
#include "Runtime/Graphics/Batching/InstancingBatcher.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    const char kInstancingBatcherSource[] = "Runtime/GfxDevice/InstancingBatcher";
    // Fixed arrays in this file have this length, so Setup ignores a ninth distinct buffer rather
    // than let an index run past them.
    const int kMaxInstancingBuffers = 8;

    // Shared by the batchers and not guarded by a lock. A batcher takes its resizable flag and
    // instance limit from here in Reset and Setup, so a later change reaches those two with the
    // next Setup.
    InstancingCapabilities s_InstancingCapabilities;

    void BatcherWarn(const char* text)
    {
        DebugStringToFile(text, kInstancingBatcherSource, 0, kLogMessageFlagScriptingWarning);
    }

    const char* BatcherNameOf(int32_t id)
    {
        return FastPropertyName::FromIndex(id).GetName();
    }

    // Expects a non-zero multiple. A value of 33 with multiple 32 gives 64, while 64 stays 64.
    uint32_t RoundUpToMultiple(uint32_t value, uint32_t multiple)
    {
        return (value + multiple - 1) / multiple * multiple;
    }

    FastPropertyName InstancingBaseInstanceName()
    {
        static const FastPropertyName s_Name("kolvi_BaseInstanceID");
        return s_Name;
    }

    // One batch's fill: what the job reads, copied so that the caller may move on.
    struct InstancingFillJob
    {
        InstancingFillJob() : items(kMemTempJobAlloc) {}
        InstancedPropertyLayout layout;
        uint8_t* buffers[kMaxInstancingBuffers] = {};
        uint32_t first = 0;
        uint32_t count = 0;
        // Held by pointer, unlike the items: the sheet has to stay alive until the job has run.
        const ShaderPropertySheet* defaults = nullptr;
        // Render-node batches: the batch's own items from instance `first` on.
        dynamic_array<uint8_t> items;
        // Its entries pointer refers to the items array above, so both live and die with the job.
        InstancedRenderNodeBatch nodes;
        // Sheet batches.
        bool fromSheet = false;
        InstancedDrawBuiltins builtins;
    };

    // The job function owns its data and deletes it after the fill. A job that is never scheduled
    // has to be deleted by whoever created it.
    void RunInstancingFillJob(void* data)
    {
        InstancingFillJob* job = static_cast<InstancingFillJob*>(data);
        if (job->fromSheet)
            FillInstancedPropertiesFromSheet(job->layout, job->buffers, job->first, job->count, job->defaults,
                                             job->builtins);
        else
            // The copied items start at the batch's first instance.
            FillInstancedPropertiesFromRenderNodes(job->layout, job->buffers, 0, job->count, job->defaults, job->nodes);
        KOLVI_DELETE(job, kMemTempJobAlloc);
    }

    void OnInstancingGraphicsCapsInitialized()
    {
        UpdateInstancingCapabilities();
    }
} // namespace

// ---------------------------------------------------------------------------------
// Capabilities

InstancingCapabilities ComputeInstancingCapabilities(const GraphicsCaps& caps, int renderer)
{
    InstancingCapabilities out;
    out.flags = 0;
    out.maxConstantBufferSize = 0;
    // The largest 32-bit value stands for no limit, so taking a minimum with a real limit yields
    // the real one.
    out.maxInstances = 0xFFFFFFFFu;
    // Without this caps bit the result has no flags and a constant buffer size of 0.
    if ((caps.shaderCaps & 0x800u) == 0)
        return out;
    out.flags |= kInstancingSupported;
    // Clamped to 0..65536 bytes: a negative caps value becomes 0 and a larger one is cut to 65536.
    out.maxConstantBufferSize = uint32_t(std::min(std::max(caps.maxConstantBufferSize, 0), 65536));
    // Renderers outside this list still report instancing as supported, but keep their buffers at
    // the declared size.
    switch (renderer)
    {
    case kGfxRendererD3D11:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererPS4:
    case kGfxRendererXboxOne:
    case kGfxRendererMetal:
    case kGfxRendererOpenGLCore:
    case kGfxRendererD3D12:
    case kGfxRendererVulkan:
    case kGfxRendererSwitch:
    case kGfxRendererXboxOneD3D12:
        break;
    default:
        return out;
    }
    // Resizing works out how many instances fit into the largest buffer, which a size of 0 cannot
    // answer, so the resizable flag is withheld.
    if (out.maxConstantBufferSize == 0)
        return out;
    out.flags |= kInstancingResizableBuffers;
    // These renderers get a buffer of exactly the bytes a batch uses; on the others
    // ComputeBatchBuffers rounds the size up.
    if (renderer == kGfxRendererMetal || renderer == kGfxRendererVulkan || renderer == kGfxRendererSwitch)
        out.flags |= kInstancingExactBufferSize;
    if (renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
    {
        out.flags |= kInstancingResizeBy32;
        // A caps value of zero or less is read as no limit, not as a batch of no instances.
        out.maxInstances = caps.maxInstancesPerBatch > 0 ? uint32_t(caps.maxInstancesPerBatch) : 0xFFFFFFFFu;
    }
    return out;
}

void UpdateInstancingCapabilities()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    // Without a device the null renderer is passed on, which falls into the default case and so
    // never gets resizable buffers.
    const int renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    s_InstancingCapabilities = ComputeInstancingCapabilities(GetGraphicsCaps(), renderer);
}

void RegisterInstancingCapabilitiesCallback()
{
    CallbackArray& callbacks = GlobalCallbacks::Get().graphicsCapsInitialized;
    // The check keeps repeated calls from adding the callback a second time.
    if (!callbacks.IsRegistered(&OnInstancingGraphicsCapsInitialized))
        callbacks.Register(&OnInstancingGraphicsCapsInitialized);
}

const InstancingCapabilities& GetInstancingCapabilities()
{
    return s_InstancingCapabilities;
}

// Hands back the replaced value so that a caller can restore it afterwards. Batchers that are
// already set up keep the limits they derived from the old one.
InstancingCapabilities SetInstancingCapabilities(const InstancingCapabilities& capabilities)
{
    const InstancingCapabilities previous = s_InstancingCapabilities;
    s_InstancingCapabilities = capabilities;
    return previous;
}

bool SupportsInstancing()
{
    return (s_InstancingCapabilities.flags & kInstancingSupported) != 0;
}

bool InstancingUsesResizableBuffersBy32()
{
    // Both bits are required, since rounding by 32 has no meaning for buffers that keep their
    // declared size.
    const uint32_t both = kInstancingResizableBuffers | kInstancingResizeBy32;
    return (s_InstancingCapabilities.flags & both) == both;
}

void SetInstancingKeywords(ShaderKeywordSet& keywords, InstancingKeywordMode mode)
{
    // Both keywords are cleared first, so at most one is on afterwards and any other mode leaves
    // the two off.
    keywords.Disable(kKeywordInstancingOn);
    keywords.Disable(kKeywordProceduralInstancingOn);
    if (mode == kInstancingKeywordsInstanced)
        keywords.Enable(kKeywordInstancingOn);
    else if (mode == kInstancingKeywordsProcedural)
        keywords.Enable(kKeywordProceduralInstancingOn);
}

// ---------------------------------------------------------------------------------
// Set-up

InstancingBatcher::InstancingBatcher()
    : m_ParameterNames(kMemGfxDevice), m_BufferKeys(kMemGfxDevice), m_LastProperty(kMemGfxDevice)
{
    Reset();
}

InstancingBatcher::~InstancingBatcher() = default;

void InstancingBatcher::Reset()
{
    // Starts from what the device can do; Setup may turn this off for a pass whose buffers do not
    // qualify.
    m_ResizableBuffers = (s_InstancingCapabilities.flags & kInstancingResizableBuffers) != 0;
    m_MaxInstances = 0xFFFFFFFFu;
    m_BuiltinMask = 0;
    m_ParameterNames.clear();
    m_BufferKeys.clear();
    m_LastProperty.clear();
    m_Layout.properties.clear();
    m_Layout.groupMask = 0;
}

// Null entries among the six programs are skipped. A first walk collects the instancing buffers
// with their properties and the instance limit, the middle part checks and refines that limit, and
// a second walk adds the names of ordinary values. Each failure after a warning about the whole
// pass ends in Reset, so no half-built layout remains.
void InstancingBatcher::Setup(const GpuProgramParamRecord* const programs[6])
{
    Reset();
    char text[512];
    for (int p = 0; p < 6; ++p)
    {
        if (programs[p] == nullptr)
            continue;
        for (const ConstantBufferInfo& cb : programs[p]->GetConstantBuffers())
        {
            if (cb.kind != kConstantBufferInstancing)
                continue;
            // Loose values beside the struct arrays rule out the whole buffer, not just those
            // values.
            if (!cb.values.empty())
            {
                std::snprintf(text, sizeof(text), "Instancing: CB '%s' has non-struct arrays. Ignoring.",
                              BatcherNameOf(cb.nameID));
                BatcherWarn(text);
                continue;
            }
            if (cb.structs.empty())
                continue;
            // One buffer that is not a single struct array of declared length 2 turns resizing off
            // for the whole pass, and nothing later in this call turns it back on.
            if (m_ResizableBuffers && !(cb.structs.size() == 1 && cb.structs[0].arraySize == 2))
                m_ResizableBuffers = false;
            // Size in the high half, name in the low half: 256 bytes with name 7 give
            // 0x0000010000000007. Programs that declare the same buffer therefore share one index,
            // while the same name with another size counts as a separate buffer.
            const uint64_t key = (uint64_t(cb.size) << 32) | uint32_t(cb.nameID);
            auto found = std::find(m_BufferKeys.begin(), m_BufferKeys.end(), key);
            int bufferIndex = int(found - m_BufferKeys.begin());
            if (found == m_BufferKeys.end())
            {
                if (m_BufferKeys.size() >= size_t(kMaxInstancingBuffers))
                {
                    std::snprintf(text, sizeof(text),
                                  "Instancing: more than %d instancing buffers in one pass; CB '%s' is ignored.",
                                  kMaxInstancingBuffers, BatcherNameOf(cb.nameID));
                    BatcherWarn(text);
                    continue;
                }
                m_BufferKeys.push_back(key);
            }
            for (const StructParamInfo& s : cb.structs)
            {
                if (s.arraySize < 1)
                {
                    std::snprintf(text, sizeof(text), "Instancing: Ignore non-array property '%s' declared in CB '%s'.",
                                  BatcherNameOf(s.nameID), BatcherNameOf(cb.nameID));
                    BatcherWarn(text);
                    continue;
                }
                // The shortest array of the pass limits the batch, because one instance index
                // addresses them all.
                m_MaxInstances = std::min(m_MaxInstances, uint32_t(s.arraySize));
                for (const StructMemberInfo& m : s.members)
                {
                    const InstancedProperty* added = AddInstancedProperty(
                        m_Layout, m.nameID, bufferIndex, m.type, m.rows, m.columns, s.structSize, s.index + m.index);
                    // Without an added property there is neither a mask bit nor a name to record.
                    if (added == nullptr)
                        continue;
                    // Built-in properties become bits of the mask, which later decides the item
                    // layout. The others are listed by name and kind so that sheets can be matched
                    // against them.
                    if (added->builtin < kInstancedBuiltinCount)
                        m_BuiltinMask |= 1u << added->builtin;
                    else
                        m_ParameterNames.push_back(ParameterName{added->nameID, added->GetKind()});
                }
            }
        }
    }
    // The limit still has its starting value, so no struct array was found and there is nothing to
    // lay out.
    if (m_MaxInstances == 0xFFFFFFFFu)
        return;

    // A buffer the device cannot bind whole, or a batch of no instance, draws nothing
    // instanced (rather than allocating scratch memory of that size).
    const uint32_t maxSize = s_InstancingCapabilities.maxConstantBufferSize;
    // A maximum of 0 means the size is not known and turns this check off. The upper half of the
    // key is the declared size in bytes.
    for (uint64_t key : m_BufferKeys)
        if (maxSize != 0 && uint32_t(key >> 32) > maxSize)
        {
            std::snprintf(text, sizeof(text),
                          "Instancing: CB '%s' of %u bytes exceeds the largest constant buffer (%u bytes); the pass "
                          "is not drawn instanced.",
                          BatcherNameOf(int32_t(uint32_t(key))), uint32_t(key >> 32), maxSize);
            BatcherWarn(text);
            Reset();
            return;
        }
    if (m_BuiltinMask != 0)
        DetectInstancedBuiltinGroups(m_Layout);

    // For each buffer, finds the property whose first-instance value ends furthest into the
    // buffer. Its end tells how many bytes the last instance of a batch needs: with values ending
    // at byte 64 and byte 80, the second is chosen.
    m_LastProperty.resize_uninitialized(m_BufferKeys.size());
    for (size_t b = 0; b < m_BufferKeys.size(); ++b)
    {
        uint32_t best = 0xFFFFFFFFu, bestEnd = 0;
        for (size_t e = 0; e < m_Layout.properties.size(); ++e)
        {
            const InstancedProperty& p = m_Layout.properties[e];
            if (p.constantBuffer != b)
                continue;
            const uint32_t end = p.offset + GetInstancedComponentSize(p.GetBaseType()) * p.componentCount;
            if (best == 0xFFFFFFFFu || end > bestEnd)
            {
                best = uint32_t(e);
                bestEnd = end;
            }
        }
        // Stays at 0xFFFFFFFF for a buffer that contributed no property; the readers of this array
        // test for that before they index the layout.
        m_LastProperty[b] = best;
    }
    // The declared array length no longer counts here. The limit is worked out again from the
    // device's own maximum and the room in each buffer.
    if (m_ResizableBuffers)
    {
        m_MaxInstances = s_InstancingCapabilities.maxInstances;
        for (size_t b = 0; b < m_BufferKeys.size(); ++b)
        {
            if (m_LastProperty[b] == 0xFFFFFFFFu)
                continue;
            const InstancedProperty& p = m_Layout.properties[m_LastProperty[b]];
            // With a 65536-byte maximum, offset 64 and stride 128, (65536 - 64) / 128 gives 511
            // instances. An offset at or past the maximum gives 0, and the lower bound on the
            // stride avoids a division by zero.
            const uint32_t room = maxSize > p.offset ? (maxSize - p.offset) / std::max<uint32_t>(p.stride, 1) : 0;
            m_MaxInstances = std::min(m_MaxInstances, room);
        }
    }
    // A limit of 0 must not survive, because RenderMeshInstanced advances by it and would never
    // reach its end.
    if (m_MaxInstances == 0 || m_Layout.properties.empty())
    {
        BatcherWarn("Instancing: no instance fits the instancing buffers of the pass; it is not drawn instanced.");
        Reset();
        return;
    }

    // Kind 3 marks an ordinary value, one that is not instanced. These entries are added after the
    // instanced ones, and the sort below depends on that order.
    for (int p = 0; p < 6; ++p)
    {
        if (programs[p] == nullptr)
            continue;
        for (const ValueParamInfo& v : programs[p]->GetValueParams())
            m_ParameterNames.push_back(ParameterName{v.nameID, 3});
        for (const ConstantBufferInfo& cb : programs[p]->GetConstantBuffers())
            if (cb.kind != kConstantBufferInstancing)
                for (const ValueParamInfo& v : cb.values)
                    m_ParameterNames.push_back(ParameterName{v.nameID, 3});
    }
    // The stable sort keeps equal names in insertion order and unique keeps the first, so a name
    // that is both instanced and ordinary stays instanced: (9,1), (4,3), (9,3) becomes (4,3),
    // (9,1).
    std::stable_sort(m_ParameterNames.begin(), m_ParameterNames.end(),
                     [](const ParameterName& a, const ParameterName& b) { return a.nameID < b.nameID; });
    auto last = std::unique(m_ParameterNames.begin(), m_ParameterNames.end(),
                            [](const ParameterName& a, const ParameterName& b) { return a.nameID == b.nameID; });
    m_ParameterNames.resize_uninitialized(size_t(last - m_ParameterNames.begin()));
}

// Binary search, valid only on the list as Setup leaves it, sorted and free of duplicates. Gives 3
// for an ordinary value and -1 for a name the pass does not know.
int InstancingBatcher::GetParameterKind(int32_t nameID) const
{
    auto it = std::lower_bound(m_ParameterNames.begin(), m_ParameterNames.end(), nameID,
                               [](const ParameterName& p, int32_t id) { return p.nameID < id; });
    return it != m_ParameterNames.end() && it->nameID == nameID ? it->kind : -1;
}

// Decides whether a sheet's values can all travel as per-instance data: one unmatched property is
// enough to refuse the sheet.
bool InstancingBatcher::IsSheetCompatible(const ShaderPropertySheet& sheet) const
{
    // Properties are stored grouped by type, so anything after the matrices, such as a texture or
    // buffer, makes the two numbers differ.
    if (sheet.GetTypeEnd(kShaderPropMatrix) != sheet.GetPropertyCount())
        return false;
    for (int kind = kShaderPropFloat; kind <= kShaderPropMatrix; ++kind)
        for (int i = sheet.GetTypeStart(kind); i < sheet.GetTypeEnd(kind); ++i)
        {
            if (sheet.GetArraySize(i) > 1)
                return false;
            // An unknown name gives -1 here, which matches no kind and refuses the sheet as well.
            if (GetParameterKind(sheet.GetName(i).index) != kind)
                return false;
        }
    return true;
}

// An instance takes up `stride` consecutive items: its own first, then optional groups. With all
// three groups the offsets are 1, 8 and 9 and the stride is 11, so 25 items make 2 instances and
// the 3 left over are ignored.
uint32_t InstancingBatcher::GetInstanceItemLayout(uint32_t itemCount, uint32_t& stride, uint32_t groupOffsets[3]) const
{
    stride = 1;
    // Offset 0 means the group is absent; it cannot be mistaken for a real one because slot 0
    // holds the instance's own item.
    groupOffsets[0] = groupOffsets[1] = groupOffsets[2] = 0;
    // Any one of these bits reserves the full group of seven items, slots 1 to 7.
    if ((m_BuiltinMask & 0x7F0u) != 0)
    {
        groupOffsets[0] = 1;
        stride = 8;
    }
    if ((m_BuiltinMask & (1u << kInstancedProbesOcclusion)) != 0)
    {
        groupOffsets[1] = stride;
        stride += 1;
    }
    // Two items are reserved even if just one of the two lightmap properties is in use.
    if ((m_BuiltinMask & ((1u << kInstancedLightmapST) | (1u << kInstancedDynamicLightmapST))) != 0)
    {
        groupOffsets[2] = stride;
        stride += 2;
    }
    return itemCount / stride;
}

// ---------------------------------------------------------------------------------
// Batch buffers

void InstancingBatcher::ComputeBatchBuffers(uint32_t count, BatchBuffers& out) const
{
    out = BatchBuffers();
    out.count = int(m_BufferKeys.size());
    uint32_t allocation = count;
    // On these devices the allocation moves in steps of 32 instances, so nearby counts share a
    // buffer size: 40 becomes 64, unless the batch limit is lower.
    if (m_ResizableBuffers && (s_InstancingCapabilities.flags & kInstancingResizeBy32) != 0)
        allocation = std::min(m_MaxInstances, RoundUpToMultiple(std::max<uint32_t>(count, 1), 32));
    for (int b = 0; b < out.count; ++b)
    {
        const uint64_t key = m_BufferKeys[size_t(b)];
        const uint32_t declared = uint32_t(key >> 32);
        out.ids[b] = int32_t(uint32_t(key));
        // With no property to measure, or no instance, the declared size stands for both the
        // buffer and its data.
        if (m_LastProperty[size_t(b)] == 0xFFFFFFFFu || count == 0)
        {
            out.sizes[b] = out.dataSizes[b] = declared;
            continue;
        }
        const InstancedProperty& p = m_Layout.properties[m_LastProperty[size_t(b)]];
        const uint32_t tail = p.offset + GetInstancedComponentSize(p.GetBaseType()) * p.componentCount;
        // The last instance needs its bytes only up to the end of the last property, not a full
        // stride. Three instances with stride 128 and a tail of 80 use 2 * 128 + 80 = 336 bytes.
        out.dataSizes[b] = (count - 1) * p.stride + tail;
        if (m_ResizableBuffers)
        {
            // Rounding to 2048 bytes reduces the number of distinct sizes. An allocation of 64
            // instances with stride 128 and tail 80 needs 63 * 128 + 80 = 8144 bytes and gets
            // 8192.
            out.sizes[b] = (s_InstancingCapabilities.flags & kInstancingExactBufferSize) != 0
                               ? out.dataSizes[b]
                               : RoundUpToMultiple((allocation - 1) * p.stride + tail, 2048);
            // One buffer that differs from its declaration marks the whole batch, since sizes are
            // bound and restored for all its buffers together.
            out.resized = out.resized || out.sizes[b] != declared;
        }
        else
            // The program binds the buffer at its declared size: the whole of it is written
            // (instances past the batch as zeros) and uploaded.
            out.sizes[b] = declared;
    }
}

void InstancingBatcher::AllocateBatch(GfxDevice& device, uint32_t count, BatchBuffers& out) const
{
    ComputeBatchBuffers(count, out);
    // The new sizes are bound before the blocks are requested, so the binding and the blocks agree
    // when the draw is issued.
    if (out.resized)
    {
        int32_t sizes[kMaxInstancingBuffers];
        for (int b = 0; b < out.count; ++b)
            sizes[b] = int32_t(out.sizes[b]);
        device.SetConstantBufferBindings(out.ids, sizes, out.count);
    }
    device.AllocateScratchConstantBuffers(out.blocks, out.sizes, out.count);
    // Padding and instances beyond the batch are not written by the fill, so the block is cleared
    // first. A block the device could not provide stays null, and the callers check for that.
    for (int b = 0; b < out.count; ++b)
        if (out.blocks[b] != nullptr)
            std::memset(out.blocks[b], 0, out.sizes[b]);
}

// Undoes the size change of AllocateBatch, taking the sizes from the keys. It has to run before
// the batch record is reused, because the record's IDs and resized flag tell it what to do.
void InstancingBatcher::RestoreDeclaredSizes(GfxDevice& device, const BatchBuffers& batch) const
{
    if (!batch.resized)
        return;
    int32_t sizes[kMaxInstancingBuffers];
    for (int b = 0; b < batch.count; ++b)
        sizes[b] = int32_t(uint32_t(m_BufferKeys[size_t(b)] >> 32));
    device.SetConstantBufferBindings(batch.ids, sizes, batch.count);
}

// ---------------------------------------------------------------------------------
// Drawing

void InstancingBatcher::RenderInstances(RenderNodeQueue& queue, const void* items, uint32_t itemCount,
                                        uint32_t channelMask, InstancingPrepareFunction prepare,
                                        const ShaderPropertySheet* defaults)
{
    if (!IsActive() || items == nullptr || itemCount == 0 || prepare == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    uint32_t stride = 1;
    uint32_t groups[3];
    // Counts whole instances, not items, so fewer items than one stride draw nothing.
    const uint32_t instanceCount = GetInstanceItemLayout(itemCount, stride, groups);
    if (instanceCount == 0)
        return;
    // A view onto the caller's raw items, 16 bytes each. The fill job receives copies of the same
    // bytes, so the layout must match what the caller wrote.
    struct Item
    {
        uint32_t nodeIndex;
        int32_t subMesh;
        uint32_t words[2];
    };
    const Item* all = static_cast<const Item*>(items);
    const uint32_t nodeCount = queue.GetNodeCount();
    // An index outside the queue yields null instead of a read past the nodes.
    auto nodeOf = [&](uint32_t instance) -> const RenderNode*
    {
        const uint32_t index = all[size_t(instance) * stride].nodeIndex;
        return index < nodeCount ? &queue.GetNode(index) : nullptr;
    };
    // An item without a node gets mesh 0, so it still compares cleanly against its neighbours when
    // runs are formed.
    auto keyOf = [&](uint32_t instance, uintptr_t& mesh, int32_t& subMesh)
    {
        const RenderNode* node = nodeOf(instance);
        mesh = node != nullptr ? node->meshID : 0;
        subMesh = all[size_t(instance) * stride].subMesh;
    };

    const RenderNode* firstNode = nodeOf(0);
    if (firstNode == nullptr)
        return;
    // With instanced matrices the device needs nothing but the winding; otherwise the first node's
    // matrix serves the whole call. Either way the state is set once, so the instances passed
    // together must agree on it.
    if ((m_BuiltinMask & ((1u << kInstancedObjectToWorld) | (1u << kInstancedWorldToObject))) != 0)
        device.SetFrontFaceFlip((firstNode->transformType & kOddNegativeScaleTransform) != 0);
    else
        SetDeviceWorldMatrixAndType(firstNode->worldMatrix, firstNode->transformType);

    ShaderPropertySheet baseInstance(kMemTempJobAlloc);
    baseInstance.SetFloat(InstancingBaseInstanceName(), 0.0f);

    InstancingPreparedDraw prepared;
    bool hasPrepared = false;
    BatchBuffers batch;
    // Walk the runs: a run ends where the mesh or sub-mesh changes or the batch is full.
    uint32_t start = 0, offset = 0;
    // True when the next run shows a different mesh or sub-mesh from the one prepared last, and
    // for the first run.
    bool needsPreparation = true;
    uintptr_t previousMesh = 0;
    int32_t previousSubMesh = 0;
    keyOf(0, previousMesh, previousSubMesh);
    // Draws one run. A run at offset 0 opens a new batch first: it allocates the buffers and
    // schedules the fill for the runs that follow too, which then just draw from their own offset.
    auto drawRun = [&](uint32_t runStart, uint32_t runCount, uint32_t runOffset, bool prepareRun)
    {
        if (runOffset == 0)
        {
            if (batch.count > 0)
                RestoreDeclaredSizes(device, batch);
            // Covers the remaining instances up to the limit, not just this run. With 10 left and
            // a limit of 8 the batch holds 8, even if the first run has 3.
            const uint32_t n = std::min(m_MaxInstances, instanceCount - runStart);
            AllocateBatch(device, n, batch);
            InstancingFillJob* job = KOLVI_NEW(InstancingFillJob, kMemTempJobAlloc)();
            // The layout is copied because the batcher may be reset or set up again before the job
            // runs.
            job->layout.properties = m_Layout.properties;
            job->layout.groupMask = m_Layout.groupMask;
            for (int b = 0; b < batch.count; ++b)
                job->buffers[b] = static_cast<uint8_t*>(batch.blocks[b]);
            job->first = 0;
            job->count = n;
            job->defaults = defaults;
            // Three instances with a stride of 11 items copy 3 * 11 * 16 = 528 bytes.
            const size_t bytes = size_t(n) * stride * sizeof(Item);
            job->items.resize_uninitialized(bytes);
            std::memcpy(job->items.data(), all + size_t(runStart) * stride, bytes);
            job->nodes.entries = job->items.data();
            job->nodes.entriesPerInstance = stride;
            job->nodes.shSlot = groups[0];
            job->nodes.occlusionSlot = groups[1];
            job->nodes.lightmapSlot = groups[2];
            job->nodes.nodes = &queue;
            JobFence fence;
            bool writable = true;
            // One missing block cancels the fill for the whole batch, since the job writes to all
            // of them.
            for (int b = 0; b < batch.count; ++b)
                writable = writable && batch.blocks[b] != nullptr;
            if (writable)
            {
                ScheduleJob(fence, &RunInstancingFillJob, job);
                // The job reads the nodes through a pointer to the queue, so the queue is told
                // which fence covers that use.
                queue.AddFence(fence);
            }
            else
                KOLVI_DELETE(job, kMemTempJobAlloc);
            // The blocks are given back before the job may have finished; the fence tells the
            // device when the writes are done. It stays empty if no job was scheduled.
            device.ReleaseScratchConstantBuffers(fence, batch.blocks, batch.ids, batch.sizes, batch.count);
        }
        // A run that merely continues the same mesh in a new batch reuses the last result,
        // including a failed one, so such a run is skipped as well.
        if (prepareRun)
        {
            const RenderNode* node = nodeOf(runStart);
            hasPrepared =
                node != nullptr && prepare(*node, channelMask, all[size_t(runStart) * stride].subMesh, prepared);
        }
        if (!hasPrepared)
            return;
        // The start within the batch is passed twice, as this property and as the first instance
        // of the range: a run at offset 5 sends 5.5 and 5.
        baseInstance.SetFloat(InstancingBaseInstanceName(), float(runOffset) + 0.5f);
        device.SetShaderPropertiesCopied(baseInstance);
        DrawBuffersRange range = prepared.range;
        range.instanceCount = runCount;
        range.firstInstance = runOffset;
        device.DrawBuffers(prepared.indexBuffer, prepared.indexStride, prepared.vertexBuffers, prepared.vertexStrides,
                           prepared.streamCount, &range, 1, prepared.declaration);
    };
    // With a limit of 4 and the meshes A A A B B B, instance 3 differs and draws 3 at offset 0.
    // Instance 4 finds the batch full and draws 1 at offset 3. The last 2 are drawn after the loop
    // at offset 0 of a second batch, without preparing B again.
    for (uint32_t i = 1; i < instanceCount; ++i)
    {
        uintptr_t mesh;
        int32_t subMesh;
        keyOf(i, mesh, subMesh);
        const bool full = offset + i - start == m_MaxInstances;
        const bool differs = mesh != previousMesh || subMesh != previousSubMesh;
        if (!full && !differs)
            continue;
        drawRun(start, i - start, offset, needsPreparation);
        // A full batch restarts at offset 0, which makes drawRun allocate; a mere mesh change
        // moves on within the same buffers.
        offset = full ? 0 : offset + (i - start);
        needsPreparation = differs;
        start = i;
        previousMesh = mesh;
        previousSubMesh = subMesh;
    }
    // The loop draws a run only when it meets the start of the next, so the final one is always
    // left over.
    drawRun(start, instanceCount - start, offset, needsPreparation);
    RestoreDeclaredSizes(device, batch);
}

void InstancingBatcher::RenderMeshInstanced(const InstancingPreparedDraw& draw, const ShaderPropertySheet& sheet,
                                            const InstancedDrawBuiltins& builtins, int instanceCount,
                                            const ShaderPropertySheet* defaults, JobFence* dependencies)
{
    if (!IsActive() || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    uint32_t count = 0;
    // A negative count asks for the length of the sheet's matrix array. Without that array the
    // count is 0 and nothing is drawn; an array size below 1 counts as a single matrix.
    if (instanceCount >= 0)
        count = uint32_t(instanceCount);
    else
    {
        static const FastPropertyName s_Matrices("kolvi_ObjectToWorldArray");
        const int index = sheet.FindPropertyIndex(s_Matrices, kShaderPropMatrix);
        count = index >= 0 ? uint32_t(std::max(1, sheet.GetArraySize(index))) : 0u;
    }
    if (count == 0)
        return;

    // The sheet's ordinary values go to the device as they are; instanced ones are the jobs'.
    ShaderPropertySheet values(kMemTempJobAlloc);
    // Each batch here is one draw from the start of its buffers, so the base instance stays 0 and
    // is set once.
    values.SetFloat(InstancingBaseInstanceName(), 0.0f);
    for (int kind = kShaderPropFloat; kind < kShaderPropTypeCount; ++kind)
        for (int i = sheet.GetTypeStart(kind); i < sheet.GetTypeEnd(kind); ++i)
        {
            const FastPropertyName name = sheet.GetName(i);
            if (kind <= kShaderPropMatrix)
            {
                // Kind 3 lets ordinary values through; instanced names and names the pass does not
                // know are left out.
                if (GetParameterKind(name.index) == 3)
                    values.SetArray(name, kind, sheet.GetValueData(i), std::max(1, sheet.GetArraySize(i)));
            }
            else if (kind == kShaderPropTexture)
            {
                if (const ShaderTextureValue* t = sheet.FindTexture(name))
                    values.SetTextureProperty(name, *t);
            }
            else if (kind == kShaderPropBuffer)
            {
                int32_t handle = 0;
                // The sheet stores the buffer handle as raw bytes in its value data, so it is
                // copied out rather than read through a cast pointer.
                std::memcpy(&handle, sheet.GetValueData(i), 4);
                values.SetBuffer(name, handle);
            }
        }
    device.SetShaderPropertiesCopied(values);

    BatchBuffers batch;
    // A count of 1000 with a limit of 511 gives batches of 511 and 489. Setup rejects a limit of
    // 0, without which this loop would not advance.
    for (uint32_t first = 0; first < count; first += m_MaxInstances)
    {
        const uint32_t n = std::min(count - first, m_MaxInstances);
        if (batch.count > 0)
            RestoreDeclaredSizes(device, batch);
        AllocateBatch(device, n, batch);
        bool writable = true;
        for (int b = 0; b < batch.count; ++b)
            writable = writable && batch.blocks[b] != nullptr;
        JobFence fence;
        if (writable)
        {
            InstancingFillJob* job = KOLVI_NEW(InstancingFillJob, kMemTempJobAlloc)();
            job->layout.properties = m_Layout.properties;
            job->layout.groupMask = m_Layout.groupMask;
            for (int b = 0; b < batch.count; ++b)
                job->buffers[b] = static_cast<uint8_t*>(batch.blocks[b]);
            // The batch's position in the whole draw, because the sheet fill reads from the full
            // source arrays. RenderInstances passes 0 instead, as its items are already cut to the
            // batch.
            job->first = first;
            job->count = n;
            job->defaults = defaults;
            job->fromSheet = true;
            job->builtins = builtins;
            ScheduleJob(fence, &RunInstancingFillJob, job);
            if (dependencies != nullptr)
                *dependencies = fence;
        }
        device.ReleaseScratchConstantBuffers(fence, batch.blocks, batch.ids, batch.sizes, batch.count);
        DrawBuffersRange range = draw.range;
        range.instanceCount = n;
        range.firstInstance = 0;
        device.DrawBuffers(draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.vertexStrides, draw.streamCount,
                           &range, 1, draw.declaration);
    }
    RestoreDeclaredSizes(device, batch);
}

// Fills one batch of the largest size with default values, directly on the calling thread. Returns
// false if the pass does not use resizable buffers or a block is missing.
bool InstancingBatcher::FillDefaultInstances(const ShaderPropertySheet* defaults)
{
    if (!m_ResizableBuffers || !IsActive() || !HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    BatchBuffers batch;
    AllocateBatch(device, m_MaxInstances, batch);
    // One missing block gives up the attempt, but the blocks that were obtained still have to go
    // back to the device.
    for (int b = 0; b < batch.count; ++b)
        if (batch.blocks[b] == nullptr)
        {
            JobFence none;
            device.ReleaseScratchConstantBuffers(none, batch.blocks, batch.ids, batch.sizes, batch.count);
            return false;
        }
    InstancedDrawBuiltins builtins;
    FillInstancedPropertiesFromSheet(m_Layout, reinterpret_cast<uint8_t* const*>(batch.blocks), 0, m_MaxInstances,
                                     defaults, builtins);
    // The fill above ran without a job and is complete, so an empty fence is enough for the
    // release.
    JobFence none;
    device.ReleaseScratchConstantBuffers(none, batch.blocks, batch.ids, batch.sizes, batch.count);
    return true;
}

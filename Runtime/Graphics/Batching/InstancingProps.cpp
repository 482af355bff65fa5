/*
 * Builds layouts of per-instance shader properties and fills the constant arrays that instanced
 * draws read. Properties are added one at a time, sorted by buffer and offset, and group detection
 * runs after the last one to mark built-ins that can be written in one go. Two fill functions then
 * walk the finished layout, one taking values from a batch of render nodes, the other from a
 * single property sheet plus data given by the draw. Both convert to the base type of the entry
 * and place instance `first` at element zero of the destination. They share the built-in table,
 * whose name ids are resolved once, and the sprite accessor, which must be registered before
 * sprite values can be filled.
 */
#include "Runtime/Graphics/Batching/InstancingProps.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
    const char kInstancingPropsSource[] = "Runtime/GfxDevice/InstancingProps";

    // The row number is the built-in's identity: it is stored in InstancedProperty::builtin and
    // used as the bit number in group masks. The fourth column, groupSize, is set on the first row
    // of a group and counts the rows that follow on, itself included, so kolvi_SHAr with 3 covers
    // SHAr, SHAg and SHAb. Reordering rows breaks the masks, the groups and the row arithmetic in
    // the fill functions. Both ids stay -1 until GetInstancedBuiltinArrays() runs.
    InstancedBuiltinArray s_InstancedBuiltins[kInstancedBuiltinCount] = {
        {-1, -1, 1, 0, "kolvi_RenderingLayer", "kolvi_RenderingLayerArray", "float"},
        {-1, -1, 2, 0, "kolvi_LODFade", "kolvi_LODFadeArray", "float2"},
        {-1, -1, 2, 2, "kolvi_SpriteFlipArray", "kolvi_SpriteFlipArray", "float2"},
        {-1, -1, 4, 0, "kolvi_SpriteRendererColorArray", "kolvi_SpriteRendererColorArray", "float4"},
        {-1, -1, 4, 3, "kolvi_SHAr", "kolvi_SHArArray", "float4"},
        {-1, -1, 4, 0, "kolvi_SHAg", "kolvi_SHAgArray", "float4"},
        {-1, -1, 4, 0, "kolvi_SHAb", "kolvi_SHAbArray", "float4"},
        {-1, -1, 4, 4, "kolvi_SHBr", "kolvi_SHBrArray", "float4"},
        {-1, -1, 4, 0, "kolvi_SHBg", "kolvi_SHBgArray", "float4"},
        {-1, -1, 4, 0, "kolvi_SHBb", "kolvi_SHBbArray", "float4"},
        {-1, -1, 4, 0, "kolvi_SHC", "kolvi_SHCArray", "float4"},
        {-1, -1, 4, 0, "kolvi_ProbesOcclusion", "kolvi_ProbesOcclusionArray", "float4"},
        {-1, -1, 4, 2, "kolvi_LightmapST", "kolvi_LightmapSTArray", "float4"},
        {-1, -1, 4, 0, "kolvi_DynamicLightmapST", "kolvi_DynamicLightmapSTArray", "float4"},
        {-1, -1, 16, 2, "kolvi_ObjectToWorldArray", "kolvi_ObjectToWorldArray", "float4x4"},
        {-1, -1, 16, 0, "kolvi_WorldToObjectArray", "kolvi_WorldToObjectArray", "float4x4"},
    };

    // Stored with release and loaded with acquire, so a thread that sees the pointer also sees
    // what was written before it was registered. While it is null no instance counts as a sprite.
    std::atomic<InstancedSpriteAccessor> s_InstancedSpriteAccessor{nullptr};

    // Registered as the unit starts, so that profiler captures know the render loop's device
    // idle sample before the first frame records it.
    ProfilerMarker s_RenderLoopDeviceIdleMarker(kProfilerCategoryRender, "RenderLoopDevice.Idle");

    // `format` may hold at most one %s, which receives `name`; a null name prints as an empty
    // string. Text beyond 511 characters is cut off by snprintf.
    void InstancedWarn(const char* format, const char* name, int32_t objectID = 0)
    {
        char text[512];
        std::snprintf(text, sizeof(text), format, name != nullptr ? name : "");
        DebugStringToFile(text, kInstancingPropsSource, 0, kLogMessageFlagScriptingWarning, objectID);
    }

    const char* InstancedNameOf(int32_t id)
    {
        return FastPropertyName::FromIndex(id).GetName();
    }

    // Component counts a member may have, by base type.
    bool IsSupportedInstancedCount(InstancedBaseType type, uint32_t count)
    {
        // Integers stop at four components, so a group of integer built-ins, which adds up to more
        // than that, is rejected as a whole.
        if (type == kInstancedInt)
            return count >= 1 && count <= 4;
        // The larger counts cover joined groups: 6 is sprite flip plus colour, 8 two lightmap
        // vectors, 12 and 16 the two probe groups, 32 a pair of matrices. The fill functions use
        // stack buffers of 32 floats, so a count above 32 must not be let through here.
        switch (count)
        {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 8:
        case 12:
        case 16:
        case 32:
            return true;
        default:
            return false;
        }
    }

    // Writes `count` components converted to the entry's base type.
    void WriteInstancedComponents(uint8_t* destination, const float* values, uint32_t count, InstancedBaseType type)
    {
        // The bytes written are count * 4 for float and int and count * 2 for half. All stores go
        // through memcpy, so the destination needs no particular alignment.
        switch (type)
        {
        case kInstancedFloat:
            std::memcpy(destination, values, count * 4u);
            break;
        case kInstancedHalf:
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalf(values[i]);
                std::memcpy(destination + 2 * i, &h, 2);
            }
            break;
        case kInstancedInt:
            for (uint32_t i = 0; i < count; ++i)
            {
                const float v = values[i];
                // Truncation toward zero, saturated where the float lies outside 32 bits.
                int32_t n = 0;
                // NaN and both infinities stay 0, because converting them to an integer is
                // undefined. Finite values saturate: 3e9 becomes INT32_MAX, while -2.7 becomes -2.
                if (std::isfinite(v))
                    n = v >= 2147483647.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : int32_t(v);
                std::memcpy(destination + 4 * i, &n, 4);
            }
            break;
        }
    }

    // The values of one instance of a plain (non-built-in) entry: the first `count`
    // floats of the value, padded with zeros.
    void WriteInstancedValue(uint8_t* destination, const uint8_t* value, uint32_t available, uint32_t count,
                             InstancedBaseType type)
    {
        // Zero-filled first, so a null value or a short one still gives defined output: with 4
        // floats available and a count of 6, the last two components are 0. The count must already
        // have passed IsSupportedInstancedCount(), or it could run past the array.
        float floats[32] = {};
        if (value != nullptr)
            std::memcpy(floats, value, std::min(available, count) * 4u);
        WriteInstancedComponents(destination, floats, count, type);
    }

    const ShaderPropertySheet* InstanceNodeSheet(const RenderNode& node, int32_t subMesh)
    {
        return node.GetCustomProperties(subMesh);
    }

    uint32_t InstanceSheetLayoutHash(const ShaderPropertySheet* sheet)
    {
        // A missing sheet hashes to 0, which lets neighbouring instances without a sheet fall into
        // one run in the render node fill.
        return sheet != nullptr ? uint32_t(sheet->GetLayoutHash()) : 0u;
    }

    // Floats that a value of the kind holds per element.
    uint32_t InstancedKindFloats(int kind)
    {
        // Kind 2 is a matrix of 16 floats, kind 1 a vector of 4, and other kinds count as one
        // float.
        return kind == 2 ? 16u : kind == 1 ? 4u : 1u;
    }

    // One 16-byte slot of a batch's entry array. Slot 0 of an instance is read as this struct; the
    // slots holding probe, occlusion and lightmap data are read as four floats instead, which is
    // why the size is asserted.
    struct InstanceEntryItem
    {
        uint32_t nodeIndex;
        int32_t subMesh;
        uint32_t words[2];
    };
    static_assert(sizeof(InstanceEntryItem) == 16, "an instance entry is 16 bytes");

    // An instance owns entriesPerInstance consecutive slots. With 8 slots per instance, slot 1 of
    // instance 2 is item 2 * 8 + 1 = 17. Neither index is checked here.
    const InstanceEntryItem& InstanceItemOf(const InstancedRenderNodeBatch& batch, uint32_t instance, uint32_t slot = 0)
    {
        return static_cast<const InstanceEntryItem*>(batch.entries)[size_t(instance) * batch.entriesPerInstance + slot];
    }
    // Slots of one instance are contiguous, so a caller may read on past the first four floats: 12
    // floats from here cover three slots.
    const float* InstanceFloatsOf(const InstancedRenderNodeBatch& batch, uint32_t instance, uint32_t slot)
    {
        return reinterpret_cast<const float*>(&InstanceItemOf(batch, instance, slot));
    }

    // The node world matrix and its affine inverse (zeros when not invertible).
    void WriteInstanceMatrices(uint8_t* destination, const Matrix4x4f& m, bool world, bool inverse,
                               InstancedBaseType /*float only*/)
    {
        if (world)
        {
            std::memcpy(destination, m.m_Data, 64);
            destination += 64;
        }
        // The destination has moved on only if the world matrix was written, so the inverse lands
        // at byte 64 of a pair and at byte 0 when asked for alone.
        if (inverse)
        {
            Matrix4x4f inv;
            Matrix4x4f::InvertAffine(m, inv);
            std::memcpy(destination, inv.m_Data, 64);
        }
    }

    // Result of InstancedSpanOf(): `entries` is how far the layout walk must advance, `components`
    // how many values are written per instance.
    struct InstancedGroupSpan
    {
        uint32_t components;
        size_t entries;
    };

    // How many entries entry `e` consumes and how many components it covers.
    InstancedGroupSpan InstancedSpanOf(const InstancedPropertyLayout& layout, size_t e, uint32_t excluded)
    {
        const InstancedProperty& p = layout.properties[e];
        InstancedGroupSpan span{p.componentCount, 1};
        if (p.builtin >= kInstancedBuiltinCount)
            return span;
        const uint32_t bit = 1u << p.builtin;
        const uint8_t size = s_InstancedBuiltins[p.builtin].groupSize;
        // An entry stands alone when its group was not detected in this layout, when the caller
        // excluded the group, or when its row does not start one. Excluding a group makes its
        // members be visited one by one, each with its own component count.
        if ((layout.groupMask & bit) == 0 || (excluded & bit) != 0 || size <= 1)
            return span;
        span.components = 0;
        // Relies on groupMask being current: the following entries are summed without checking
        // that they belong to the group. For SHAr, SHAg and SHAb this gives 4 + 4 + 4 = 12
        // components over 3 entries.
        for (size_t i = 0; i < size && e + i < layout.properties.size(); ++i)
            span.components += layout.properties[e + i].componentCount;
        span.entries = size;
        return span;
    }
} // namespace

const InstancedBuiltinArray* GetInstancedBuiltinArrays()
{
    static std::once_flag s_Once;
    // The ids are resolved on the first call rather than in the table's initialiser, and call_once
    // makes concurrent first calls wait until the whole table is filled. Group sizes are constant,
    // so code that needs only those reads the table directly.
    std::call_once(s_Once,
                   []
                   {
                       for (InstancedBuiltinArray& row : s_InstancedBuiltins)
                       {
                           row.propertyNameID = FastPropertyName(row.propertyName).index;
                           row.arrayNameID = FastPropertyName(row.arrayName).index;
                       }
                   });
    return s_InstancedBuiltins;
}

// Inserts a property at its sorted place and returns it, or returns null when the slot is already
// taken or the parameter type is not one of float, int, uint or half. The pointer leads into the
// list, so a later insertion can invalidate it. The group mask is not updated here; call
// DetectInstancedBuiltinGroups() once the last property is in.
const InstancedProperty* AddInstancedProperty(InstancedPropertyLayout& layout, int32_t nameID, int constantBuffer,
                                              int parameterType, int rows, int columns, int arrayStride, int offset)
{
    dynamic_array<InstancedProperty>& list = layout.properties;
    size_t at = 0;
    // Sorted by buffer first and then by offset, so buffer 0 offset 64 comes before buffer 1
    // offset 0. Group detection compares only neighbours in the list and depends on this order.
    while (at < list.size() && (int(list[at].constantBuffer) < constantBuffer ||
                                (int(list[at].constantBuffer) == constantBuffer && int(list[at].offset) < offset)))
        ++at;
    // The first property registered at a buffer and offset wins; a second one at the same place is
    // refused and the layout stays as it was.
    if (at < list.size() && int(list[at].constantBuffer) == constantBuffer && int(list[at].offset) == offset)
        return nullptr;
    InstancedBaseType base;
    switch (parameterType)
    {
    case kShaderParamFloat:
        base = kInstancedFloat;
        break;
    case kShaderParamInt:
    case kShaderParamUInt:
        base = kInstancedInt;
        break;
    case kShaderParamHalf:
        base = kInstancedHalf;
        break;
    default:
        return nullptr;
    }
    const InstancedBuiltinArray* table = GetInstancedBuiltinArrays();
    InstancedProperty p{};
    p.nameID = nameID;
    p.builtin = kInstancedNotBuiltin;
    // The shader declares a built-in by its array name, but the stored id is that of the property
    // name, since sheets are searched with it later. An entry declared as kolvi_SHArArray is
    // therefore looked up as kolvi_SHAr.
    for (int row = 0; row < kInstancedBuiltinCount; ++row)
        if (table[row].arrayNameID == nameID)
        {
            p.nameID = table[row].propertyNameID;
            p.builtin = uint8_t(row);
            break;
        }
    p.constantBuffer = uint8_t(constantBuffer);
    // Two or more rows make a matrix, one row with several columns a vector, and 1x1 leaves both
    // flags clear. The base type shares the same byte.
    p.typeFlags = uint8_t(base | (rows >= 2 ? kInstancedMatrix : columns != 1 ? kInstancedVector : 0));
    p.componentCount = uint8_t(rows * columns);
    p.offset = uint16_t(offset);
    // An array stride of 0 means tightly packed elements: a float4 then gets 4 components * 4
    // bytes = 16.
    p.stride = uint16_t(arrayStride != 0 ? arrayStride : int(p.componentCount) * int(GetInstancedComponentSize(base)));
    list.insert(list.begin() + ptrdiff_t(at), p);
    return &list[at];
}

// Recomputes groupMask from scratch, so it can be run again after the layout changes. A set bit
// tells the fill functions that the group starting at that table row is laid out as one block and
// can be written with a single copy per instance.
void DetectInstancedBuiltinGroups(InstancedPropertyLayout& layout)
{
    layout.groupMask = 0;
    const dynamic_array<InstancedProperty>& list = layout.properties;
    for (size_t e = 0; e < list.size();)
    {
        const InstancedProperty& first = list[e];
        const uint32_t size = first.builtin < kInstancedBuiltinCount ? s_InstancedBuiltins[first.builtin].groupSize : 0;
        // Skips plain properties, built-ins that do not start a group, and groups that would run
        // past the end of the list.
        if (size == 0 || e + size > list.size())
        {
            ++e;
            continue;
        }
        bool together = true;
        for (uint32_t i = 1; i < size && together; ++i)
        {
            const InstancedProperty& previous = list[e + i - 1];
            const InstancedProperty& p = list[e + i];
            // Members must follow in table order, in the same buffer, with equal stride and base
            // type, and each must begin where the previous one ends. Float4 SHAr, SHAg and SHAb at
            // offsets 0, 16 and 32 with stride 48 pass and set bit 4; as three separate arrays of
            // stride 16 they fail on the offsets.
            together =
                p.builtin == first.builtin + i && p.constantBuffer == previous.constantBuffer &&
                p.stride == previous.stride && p.GetBaseType() == previous.GetBaseType() &&
                uint32_t(p.offset) == uint32_t(previous.offset) +
                                          GetInstancedComponentSize(previous.GetBaseType()) * previous.componentCount;
        }
        if (together)
        {
            layout.groupMask |= 1u << first.builtin;
            e += size;
        }
        else
            ++e;
    }
}

// Searches the instance's sheet first and the defaults second; either may be null. On success it
// gives the property's index in the sheet that matched and the byte offset of its values there, so
// both results must be used with that same sheet. If neither has the name in this kind, the index
// is -1 and the offset 0.
InstancedValueSource FindInstancedPropertyValue(int32_t nameID, int kind, const ShaderPropertySheet* instanceSheet,
                                                const ShaderPropertySheet* defaults, int& propertyIndex,
                                                uint32_t& valueOffset)
{
    const FastPropertyName name = FastPropertyName::FromIndex(nameID);
    const ShaderPropertySheet* sheets[2] = {instanceSheet, defaults};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int index = sheets[s]->FindPropertyIndex(name, kind);
        if (index >= 0)
        {
            propertyIndex = index;
            valueOffset = sheets[s]->GetDescriptor(index) & kDescOffsetMask;
            // The loop index doubles as the result, so the enum's first two values must stay in
            // the order of the `sheets` array: instance sheet, then defaults.
            return InstancedValueSource(s);
        }
    }
    propertyIndex = -1;
    valueOffset = 0;
    return kInstancedValueAbsent;
}

void SetInstancedSpriteAccessor(InstancedSpriteAccessor accessor)
{
    s_InstancedSpriteAccessor.store(accessor, std::memory_order_release);
}

// Returns false when no accessor is registered, the entry is null or its node index is out of
// range. Otherwise the accessor's answer decides, and the sprite data it reads is dropped.
bool IsSpriteRendererInstance(const void* instanceEntry, const RenderNodeQueue& nodes)
{
    const InstancedSpriteAccessor accessor = s_InstancedSpriteAccessor.load(std::memory_order_acquire);
    if (accessor == nullptr || instanceEntry == nullptr)
        return false;
    const uint32_t nodeIndex = static_cast<const InstanceEntryItem*>(instanceEntry)->nodeIndex;
    if (nodeIndex >= nodes.GetNodeCount())
        return false;
    InstancedSpriteData data;
    return accessor(nodes.GetNode(nodeIndex), data);
}

// `index` counts whole matrices of 16 floats and is not checked, so the caller must keep it inside
// the array.
void WriteInstanceObjectToWorld(uint32_t index, uint8_t* destination, const float* matrices)
{
    std::memcpy(destination, matrices + size_t(index) * 16, 64);
}

void WriteInstanceWorldToObject(uint32_t index, uint8_t* destination, const float* matrices)
{
    Matrix4x4f m, inv;
    std::memcpy(m.m_Data, matrices + size_t(index) * 16, 64);
    Matrix4x4f::InvertAffine(m, inv);
    std::memcpy(destination, inv.m_Data, 64);
}

// Writes 128 bytes: the world matrix, then its inverse, matching the layout of the joined
// ObjectToWorld and WorldToObject group.
void WriteInstanceObjectMatrices(uint32_t index, uint8_t* destination, const float* matrices)
{
    WriteInstanceObjectToWorld(index, destination, matrices);
    WriteInstanceWorldToObject(index, destination + 64, matrices);
}

// ---------------------------------------------------------------------------------
// InstancedDrawBuiltins

InstancedDrawBuiltins::InstancedDrawBuiltins()
    : excludedGroups(0x1004u), sheet(nullptr), sh{}, probeOcclusion{}, occlusionChannel(0), sources(0),
      instanceIndexCount(-1), instanceIndices(nullptr)
{
}

// Takes a reference on the sheet and copies the probe and occlusion data, so those arrays need not
// outlive the call. The index array is kept as a pointer only and must stay alive until the draw's
// properties have been filled.
InstancedDrawBuiltins::InstancedDrawBuiltins(ShaderPropertySheet& s, const float* shL0L1, const float* shL2,
                                             const float* occlusion, int32_t channel, int32_t indexCount,
                                             const uint32_t* indices)
    : excludedGroups(0x1004u), sheet(&s), sh{}, probeOcclusion{}, occlusionChannel(channel), sources(0),
      instanceIndexCount(indexCount), instanceIndices(indices)
{
    sheet->Retain();
    if (shL0L1 != nullptr)
    {
        // Fills rows 0 to 2 of `sh` with 3 * 4 floats; the second-order terms below take rows 3 to
        // 6 with 4 * 4. Row n thus belongs to built-in kInstancedSHAr + n.
        std::memcpy(sh[0], shL0L1, sizeof(float) * 12);
        sources |= kSourceSHL0L1;
    }
    else
        excludedGroups |= 1u << kInstancedSHAr;
    if (shL2 != nullptr)
    {
        std::memcpy(sh[3], shL2, sizeof(float) * 16);
        sources |= kSourceSHL2;
    }
    else
        excludedGroups |= 1u << kInstancedSHBr;
    if (occlusion != nullptr)
    {
        std::memcpy(probeOcclusion, occlusion, sizeof(probeOcclusion));
        sources |= kSourceOcclusion;
        // Occlusion given by the draw takes the place of the channel copy, so -1 stops the sheet
        // fill from overwriting SHC's w.
        occlusionChannel = -1;
    }
}

InstancedDrawBuiltins::~InstancedDrawBuiltins()
{
    if (sheet != nullptr)
        sheet->Release();
}

// The sheet pointer is set to null first because the assignment operator releases whatever the
// object holds.
InstancedDrawBuiltins::InstancedDrawBuiltins(const InstancedDrawBuiltins& other) : sheet(nullptr)
{
    *this = other;
}

InstancedDrawBuiltins& InstancedDrawBuiltins::operator=(const InstancedDrawBuiltins& other)
{
    if (this == &other)
        return *this;
    // The new sheet is retained before the old one is released. If both objects share one sheet,
    // the reverse order could drop its last reference while it is still needed.
    if (other.sheet != nullptr)
        other.sheet->Retain();
    if (sheet != nullptr)
        sheet->Release();
    excludedGroups = other.excludedGroups;
    sheet = other.sheet;
    std::memcpy(sh, other.sh, sizeof(sh));
    std::memcpy(probeOcclusion, other.probeOcclusion, sizeof(probeOcclusion));
    occlusionChannel = other.occlusionChannel;
    sources = other.sources;
    instanceIndexCount = other.instanceIndexCount;
    instanceIndices = other.instanceIndices;
    return *this;
}

// ---------------------------------------------------------------------------------
// Filling from render nodes

void FillInstancedPropertiesFromRenderNodes(const InstancedPropertyLayout& layout, uint8_t* const* buffers,
                                            uint32_t first, uint32_t count, const ShaderPropertySheet* defaults,
                                            const InstancedRenderNodeBatch& batch)
{
    if (count == 0 || batch.entries == nullptr || batch.nodes == nullptr)
        return;
    const RenderNodeQueue& nodes = *batch.nodes;
    const uint32_t nodeCount = nodes.GetNodeCount();
    const size_t entryCount = layout.properties.size();
    for (size_t e = 0; e < entryCount;)
    {
        const InstancedProperty& p = layout.properties[e];
        const InstancedGroupSpan span = InstancedSpanOf(layout, e, batch.excludedGroups);
        const size_t consumed = span.entries;
        const InstancedBaseType type = p.GetBaseType();
        const uint32_t components = span.components;
        uint8_t* destination = buffers[p.constantBuffer] + p.offset;
        const uint32_t stride = p.stride;
        // Advances before any of the `continue` statements below, so an entry or whole group that
        // is skipped cannot stall the loop.
        e += consumed;
        if (!IsSupportedInstancedCount(type, components))
        {
            InstancedWarn(
                "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.",
                InstancedNameOf(p.nameID));
            continue;
        }
        auto nodeOf = [&](uint32_t instance) -> const RenderNode*
        {
            const uint32_t index = InstanceItemOf(batch, instance).nodeIndex;
            return index < nodeCount ? &nodes.GetNode(index) : nullptr;
        };

        if (p.builtin >= kInstancedBuiltinCount)
        {
            // Plain values: per run of instances whose sheets share a layout hash, the source
            // is decided once.
            const int kind = p.GetKind();
            uint32_t i = first;
            const uint32_t end = first + count;
            while (i < end)
            {
                const RenderNode* node = nodeOf(i);
                const ShaderPropertySheet* sheet =
                    node != nullptr ? InstanceNodeSheet(*node, InstanceItemOf(batch, i).subMesh) : nullptr;
                const uint32_t hash = InstanceSheetLayoutHash(sheet);
                int index = -1;
                uint32_t offset = 0;
                // The lookup by name is the costly part. Sheets with an equal layout hash are
                // taken to hold the property at the same offset, so one result serves the whole
                // run; hashes A, A, B give two lookups for three instances.
                const InstancedValueSource source =
                    FindInstancedPropertyValue(p.nameID, kind, sheet, defaults, index, offset);
                const uint32_t available =
                    index >= 0 ? InstancedKindFloats(kind) *
                                     uint32_t(std::max(
                                         1, (source == kInstancedValueInSheet ? sheet : defaults)->GetArraySize(index)))
                               : 0u;
                uint32_t run = i;
                while (run < end)
                {
                    const RenderNode* n = nodeOf(run);
                    const ShaderPropertySheet* s =
                        n != nullptr ? InstanceNodeSheet(*n, InstanceItemOf(batch, run).subMesh) : nullptr;
                    if (run != i && InstanceSheetLayoutHash(s) != hash)
                        break;
                    // Stays null when neither sheet has the property, or when this instance has no
                    // sheet although the run reads from sheets. WriteInstancedValue() then writes
                    // zeros.
                    const uint8_t* value = nullptr;
                    if (source == kInstancedValueInSheet && s != nullptr)
                        value = s->GetValues().data() + offset;
                    else if (source == kInstancedValueInDefaults)
                        value = defaults->GetValues().data() + offset;
                    WriteInstancedValue(destination + size_t(run - first) * stride, value, available, components, type);
                    ++run;
                }
                i = run;
            }
            continue;
        }

        const uint32_t row = p.builtin;
        const bool grouped = consumed > 1;
        // Built-ins in render-node batches: only the combinations below are filled.
        bool handled = false;
        if (type == kInstancedInt)
            handled = false;
        else if (!grouped && row == kInstancedRenderingLayer && components == 1 && type == kInstancedFloat)
        {
            handled = true;
            // The mask's 32 bits are copied as they are, not converted to a float value, so the
            // shader has to reinterpret them. This is why a half entry is not accepted here.
            for (uint32_t k = 0; k < count; ++k)
                if (const RenderNode* node = nodeOf(first + k))
                    std::memcpy(destination + size_t(k) * stride, &node->rendererData.renderingLayerMask, 4);
        }
        else if (!grouped && row == kInstancedLODFade && components == 2 && type == kInstancedFloat)
        {
            handled = true;
            for (uint32_t k = 0; k < count; ++k)
                if (const RenderNode* node = nodeOf(first + k))
                {
                    // The low 16 bits hold the fade and the next 8 the mode. The second component
                    // keeps only the fade's top four bits: 0x9ABC gives 39612 / 65535, about
                    // 0.604, and 0x9000 / 65535, about 0.563. Mode 3 negates both.
                    const uint32_t fade = node->lodFade & 0xFFFFu;
                    const uint32_t mode = (node->lodFade >> 16) & 0xFFu;
                    float v[2] = {float(fade) / 65535.0f, float(fade & 0xF000u) / 65535.0f};
                    if (mode == 3)
                    {
                        v[0] = -v[0];
                        v[1] = -v[1];
                    }
                    std::memcpy(destination + size_t(k) * stride, v, 8);
                }
        }
        else if ((row == kInstancedSpriteFlip || row == kInstancedSpriteColor) &&
                 ((!grouped && components == (row == kInstancedSpriteFlip ? 2u : 4u)) || (grouped && components == 6)))
        {
            handled = true;
            // Only the first instance is tested, and if it is no sprite the property is skipped
            // for the whole batch with one warning. Later instances that the accessor rejects are
            // passed over silently.
            if (!IsSpriteRendererInstance(&InstanceItemOf(batch, first), nodes))
            {
                const RenderNode* node = nodeOf(first);
                InstancedWarn(
                    "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values "
                    "are undefined.",
                    nullptr, node != nullptr ? node->instanceID : 0);
                continue;
            }
            const InstancedSpriteAccessor accessor = s_InstancedSpriteAccessor.load(std::memory_order_acquire);
            for (uint32_t k = 0; k < count; ++k)
            {
                const RenderNode* node = nodeOf(first + k);
                InstancedSpriteData sprite{ColorRGBAf(1, 1, 1, 1), 0, 0};
                if (node == nullptr || !accessor(*node, sprite))
                    continue;
                // Maps the flip flag to a scale factor: 0 gives 1 and 1 gives -1.
                const float flip[2] = {1.0f - 2.0f * sprite.flipX, 1.0f - 2.0f * sprite.flipY};
                const float color[4] = {sprite.color.r, sprite.color.g, sprite.color.b, sprite.color.a};
                uint8_t* out = destination + size_t(k) * stride;
                if (grouped)
                {
                    float both[6] = {flip[0], flip[1], color[0], color[1], color[2], color[3]};
                    WriteInstancedComponents(out, both, 6, type);
                }
                else if (row == kInstancedSpriteFlip)
                    WriteInstancedComponents(out, flip, 2, type);
                else
                    WriteInstancedComponents(out, color, 4, type);
            }
        }
        else if (row >= kInstancedSHAr && row <= kInstancedSHC &&
                 ((!grouped && components == 4) || (grouped && ((row == kInstancedSHAr && components == 12) ||
                                                                (row == kInstancedSHBr && components == 16)))))
        {
            handled = true;
            // Row 4 is SHAr, so the difference is the slot within the probe block: SHBr, row 7,
            // reads from shSlot + 3. A joined group reads 12 or 16 floats straight across the
            // consecutive slots.
            for (uint32_t k = 0; k < count; ++k)
                WriteInstancedComponents(destination + size_t(k) * stride,
                                         InstanceFloatsOf(batch, first + k, batch.shSlot + (row - 4)), components,
                                         type);
        }
        else if (!grouped && row == kInstancedProbesOcclusion && components == 4)
        {
            handled = true;
            for (uint32_t k = 0; k < count; ++k)
                WriteInstancedComponents(destination + size_t(k) * stride,
                                         InstanceFloatsOf(batch, first + k, batch.occlusionSlot), 4, type);
        }
        else if ((row == kInstancedLightmapST || row == kInstancedDynamicLightmapST) && type == kInstancedFloat &&
                 ((!grouped && components == 4) || (grouped && row == kInstancedLightmapST && components == 8)))
        {
            handled = true;
            // Raw float copies, which is why this branch demands the float type. A joined pair
            // takes 8 floats from two neighbouring slots, and the dynamic lightmap vector alone
            // comes from lightmapSlot + 1.
            for (uint32_t k = 0; k < count; ++k)
                std::memcpy(destination + size_t(k) * stride,
                            InstanceFloatsOf(batch, first + k, batch.lightmapSlot + (row - kInstancedLightmapST)),
                            components * 4u);
        }
        else if ((row == kInstancedObjectToWorld || row == kInstancedWorldToObject) && type == kInstancedFloat &&
                 ((!grouped && components == 16) || (grouped && row == kInstancedObjectToWorld && components == 32)))
        {
            handled = true;
            const bool world = row == kInstancedObjectToWorld;
            // A joined entry needs both matrices. The inverse is computed from the node's world
            // matrix for each instance and is not stored in the batch.
            const bool inverse = grouped || row == kInstancedWorldToObject;
            for (uint32_t k = 0; k < count; ++k)
                if (const RenderNode* node = nodeOf(first + k))
                    WriteInstanceMatrices(destination + size_t(k) * stride, node->worldMatrix, world, inverse, type);
        }
        // Reached for integer built-ins and for component counts or types that no branch accepts.
        // The destination keeps its former bytes.
        if (!handled)
            InstancedWarn("Instancing: Unhandled property '%s'. Values are undefined.", InstancedNameOf(p.nameID));
    }
}

// ---------------------------------------------------------------------------------
// Filling from one sheet's arrays

void FillInstancedPropertiesFromSheet(const InstancedPropertyLayout& layout, uint8_t* const* buffers, uint32_t first,
                                      uint32_t count, const ShaderPropertySheet* defaults,
                                      const InstancedDrawBuiltins& builtins)
{
    if (count == 0)
        return;
    const ShaderPropertySheet* sheet = builtins.sheet;
    const size_t entryCount = layout.properties.size();
    const uint32_t end = first + count;
    for (size_t e = 0; e < entryCount;)
    {
        const InstancedProperty& p = layout.properties[e];
        const InstancedGroupSpan span = InstancedSpanOf(layout, e, builtins.excludedGroups);
        const uint32_t components = span.components;
        const bool grouped = span.entries > 1;
        const InstancedBaseType type = p.GetBaseType();
        uint8_t* destination = buffers[p.constantBuffer] + p.offset;
        const uint32_t stride = p.stride;
        e += span.entries;
        if (!IsSupportedInstancedCount(type, components))
        {
            InstancedWarn(
                "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.",
                InstancedNameOf(p.nameID));
            continue;
        }
        const uint32_t row = p.builtin;
        if (type != kInstancedInt && row < kInstancedBuiltinCount)
        {
            // Probe data given by the draw: one value for all instances.
            const float* constant = nullptr;
            // A lone member picks its own row, such as sh[1] for SHAg. A joined group starts at
            // its first row and reads on through the following ones, 12 or 16 floats.
            if (row >= kInstancedSHAr && row <= kInstancedSHAb &&
                (builtins.sources & InstancedDrawBuiltins::kSourceSHL0L1) &&
                ((!grouped && components == 4) || (grouped && row == kInstancedSHAr && components == 12)))
                constant = builtins.sh[row - kInstancedSHAr];
            else if (row >= kInstancedSHBr && row <= kInstancedSHC &&
                     (builtins.sources & InstancedDrawBuiltins::kSourceSHL2) &&
                     ((!grouped && components == 4) || (grouped && row == kInstancedSHBr && components == 16)))
                constant = builtins.sh[row - kInstancedSHAr];
            else if (row == kInstancedProbesOcclusion && components == 4 &&
                     (builtins.sources & InstancedDrawBuiltins::kSourceOcclusion))
                constant = builtins.probeOcclusion;
            if (constant != nullptr)
            {
                for (uint32_t k = 0; k < count; ++k)
                    WriteInstancedComponents(destination + size_t(k) * stride, constant, components, type);
                continue;
            }
            const bool matrixRow =
                (row == kInstancedObjectToWorld || row == kInstancedWorldToObject) &&
                ((!grouped && components == 16) || (grouped && row == kInstancedObjectToWorld && components == 32));
            // Both matrices as halves have no source; one half matrix reads the draw's arrays
            // like any other value.
            if (matrixRow && grouped && type != kInstancedFloat)
            {
                InstancedWarn("Instancing: Unhandled property '%s'. Values are undefined.", InstancedNameOf(p.nameID));
                continue;
            }
            if (matrixRow && type == kInstancedFloat)
            {
                static const FastPropertyName s_Matrices("kolvi_ObjectToWorldArray");
                // Both matrix built-ins read this one property; WorldToObject is derived by
                // inversion and is not looked up under its own name.
                const int index = sheet != nullptr ? sheet->FindPropertyIndex(s_Matrices, kShaderPropMatrix) : -1;
                const uint32_t arraySize = index >= 0 ? uint32_t(std::max(1, sheet->GetArraySize(index))) : 0u;
                const float* matrices =
                    index >= 0 ? reinterpret_cast<const float*>(sheet->GetValueData(index)) : nullptr;
                const bool indexed = builtins.instanceIndexCount >= 0 && builtins.instanceIndices != nullptr;
                const uint32_t bytes = components * 4u;
                for (uint32_t i = first; i < end; ++i)
                {
                    uint8_t* out = destination + size_t(i - first) * stride;
                    // Instances past the data, and index values outside the matrix array,
                    // get zero matrices rather than bytes left from another batch.
                    uint32_t element = i;
                    bool valid = matrices != nullptr;
                    if (indexed)
                    {
                        // With indices {7, 3} and a count of 2, instance 1 uses matrix 3 and
                        // instance 2 gets zeros. The count is tested before the index array is
                        // read, so the read stays inside it.
                        valid = valid && i < uint32_t(builtins.instanceIndexCount);
                        element = valid ? builtins.instanceIndices[i] : 0;
                    }
                    valid = valid && element < arraySize;
                    if (!valid)
                    {
                        std::memset(out, 0, bytes);
                        continue;
                    }
                    if (grouped)
                        WriteInstanceObjectMatrices(element, out, matrices);
                    else if (row == kInstancedObjectToWorld)
                        WriteInstanceObjectToWorld(element, out, matrices);
                    else
                        WriteInstanceWorldToObject(element, out, matrices);
                }
                continue;
            }
        }

        // Plain values (and the built-ins nothing above supplied): the draw's arrays, then one
        // constant for the instances past them.
        const int kind = p.GetKind();
        int index = -1;
        uint32_t offset = 0;
        const InstancedValueSource source = FindInstancedPropertyValue(p.nameID, kind, sheet, nullptr, index, offset);
        uint32_t filled = first;
        if (source == kInstancedValueInSheet)
        {
            const uint32_t arraySize = uint32_t(std::max(1, sheet->GetArraySize(index)));
            const uint32_t elementFloats = InstancedKindFloats(kind);
            const uint8_t* values = sheet->GetValues().data() + offset;
            // With 5 elements, first = 3 and end = 7, instances 3 and 4 come from the array and 5
            // and 6 from the constant below. If first is already past the array, nothing is copied
            // here.
            const uint32_t limit = std::min(arraySize, end);
            for (; filled < limit; ++filled)
                WriteInstancedValue(destination + size_t(filled - first) * stride,
                                    values + size_t(filled) * elementFloats * 4, elementFloats, components, type);
            // Probe occlusion taken into SHC's w from the sheet's occlusion array.
            if (row == kInstancedSHC && type != kInstancedInt && builtins.occlusionChannel >= 0 &&
                builtins.occlusionChannel < 4)
            {
                static const FastPropertyName s_Occlusion("kolvi_ProbesOcclusion");
                const int o = sheet->FindPropertyIndex(s_Occlusion, kShaderPropVector);
                if (o >= 0)
                {
                    const uint32_t occlusionSize = uint32_t(std::max(1, sheet->GetArraySize(o)));
                    const float* occlusion = reinterpret_cast<const float*>(sheet->GetValueData(o));
                    // Stops at the shorter of the two arrays, so only instances whose SHC came
                    // from the sheet have w replaced. The others keep the constant written further
                    // down.
                    const uint32_t stop = std::min(std::min(arraySize, occlusionSize), end);
                    const uint32_t size = GetInstancedComponentSize(type);
                    // Overwrites the fourth component alone, at byte 12 for float and byte 6 for
                    // half. It has to follow the SHC copy above, which writes w as well.
                    for (uint32_t i = first; i < stop; ++i)
                        WriteInstancedComponents(destination + size_t(i - first) * stride + 3 * size,
                                                 occlusion + size_t(i) * 4 + builtins.occlusionChannel, 1, type);
                }
            }
        }
        if (filled < end)
        {
            float constant[32] = {};
            int d = -1;
            uint32_t dOffset = 0;
            // The sheet is passed as null so that only the defaults are searched; its array has
            // already been used as far as it goes.
            if (FindInstancedPropertyValue(p.nameID, kind, nullptr, defaults, d, dOffset) == kInstancedValueInDefaults)
                std::memcpy(constant, defaults->GetValues().data() + dOffset,
                            std::min<uint32_t>(InstancedKindFloats(kind), components) * 4u);
            else if (row == kInstancedProbesOcclusion)
                constant[0] = constant[1] = constant[2] = constant[3] = 1.0f;
            for (; filled < end; ++filled)
                WriteInstancedComponents(destination + size_t(filled - first) * stride, constant, components, type);
        }
    }
}

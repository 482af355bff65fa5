/*
 * Works out where fixed groups of built-in values lie inside a per-draw constant buffer, and keeps
 * a small table of other engine buffers with their name ids and sizes. The builder takes a size
 * first, then parameters, which mark their bytes in an ownership map; Finish scans that map and
 * derives each group's start from its lowest claimed byte. CopyTo then hands over the placements
 * but not the status, so callers read GetStatus as well. The group tables drive name lookup, byte
 * sizes and validity bits alike, so their order matters everywhere.
 */
#include "Runtime/Shaders/BuiltinConstantBuffers.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
    struct GroupMember
    {
        const char* name;
        int rows;
        // Permits type 3 parameters and 8-byte rows for this member; without it the member takes
        // 16 bytes a row even in a half buffer.
        bool halfCapable;
    };

    struct Group
    {
        const GroupMember* members;
        int count;
    };

    const GroupMember kGroup0[] = {{"kolvi_ObjectToWorld", 4, false},
                                   {"kolvi_WorldToObject", 4, false},
                                   {"kolvi_LODFade", 1, false},
                                   {"kolvi_WorldTransformParams", 1, true}};
    const GroupMember kGroup1[] = {{"kolvi_RenderingLayer", 1, false}};
    const GroupMember kGroup2[] = {{"kolvi_LightmapST", 1, false}, {"kolvi_DynamicLightmapST", 1, false}};
    const GroupMember kGroup3[] = {{"kolvi_SHAr", 1, true}, {"kolvi_SHAg", 1, true}, {"kolvi_SHAb", 1, true},
                                   {"kolvi_SHBr", 1, true}, {"kolvi_SHBg", 1, true}, {"kolvi_SHBb", 1, true},
                                   {"kolvi_SHC", 1, true}};
    const GroupMember kGroup4[] = {{"kolvi_ProbeVolumeParams", 1, false},
                                   {"kolvi_ProbeVolumeWorldToObject", 4, false},
                                   {"kolvi_ProbeVolumeSizeInv", 1, false},
                                   {"kolvi_ProbeVolumeMin", 1, false}};
    const GroupMember kGroup5[] = {{"kolvi_ProbesOcclusion", 1, false}};
    const GroupMember kGroup6[] = {{"kolvi_MatrixPreviousM", 4, false},
                                   {"kolvi_MatrixPreviousMI", 4, false},
                                   {"kolvi_MotionVectorsParams", 1, false}};
    const GroupMember kGroup7[] = {{"kolvi_SpecCube0_HDR", 1, true}};
    const GroupMember kGroup8[] = {{"kolvi_SpecCube1_HDR", 1, true}};
    const GroupMember kGroup9[] = {{"kolvi_LightData", 1, true}, {"kolvi_LightIndices", 2, true}};

    // A position here is the group number used in the ownership map, in the validGroups bits and
    // in the layout arrays. The counts are written by hand and must equal the array lengths, since
    // lookups and size sums run up to them.
    const Group kGroups[kBuiltinPerRendererGroupCount] = {{kGroup0, 4}, {kGroup1, 1}, {kGroup2, 2}, {kGroup3, 7},
                                                          {kGroup4, 4}, {kGroup5, 1}, {kGroup6, 3}, {kGroup7, 1},
                                                          {kGroup8, 1}, {kGroup9, 2}};

    // Cannot collide with a real owner, because group numbers stop at 9.
    const uint8_t kUnclaimed = 0xFF;
    const int32_t kMaxPerDrawBufferSize = 65536;
    const char* const kPerDrawName = "KolviPerDraw";

    struct BufferNameEntry
    {
        const char* name;
        int32_t size;
    };
    const BufferNameEntry kBufferNames[kBuiltinConstantBufferCount] = {{"KolviStereoGlobals", 1088},
                                                                       {"KolviStereoGlobals_LeftRight", 1088},
                                                                       {"KolviStereoEyeIndex", 16},
                                                                       {"KolviEyeIndex_Left", 16},
                                                                       {"KolviEyeIndex_Right", 16},
                                                                       {"KolviStereoEyeIndices", 32},
                                                                       {"KolviStereoEyeIndices_LeftRight", 32},
                                                                       {"KolviDrawCallInfo", 16}};

    // Parallel to kBufferNames; entries hold {-1, 0} until InitBuiltinConstantBufferNames has run.
    BuiltinConstantBufferName s_BufferNames[kBuiltinConstantBufferCount];

    // Bytes of a group's members up to (not including) `member`, and in total.
    int GroupBytes(int group, int member, bool halfBuffer)
    {
        // For group 0 and member 1 this gives 64, the bytes of the first matrix. The whole group
        // gives 64 + 64 + 16 + 16 = 160, or 152 in a half buffer, where only its last member
        // shrinks to 8.
        int bytes = 0;
        for (int m = 0; m < member; ++m)
        {
            const GroupMember& g = kGroups[group].members[m];
            bytes += g.rows * (halfBuffer && g.halfCapable ? 8 : 16);
        }
        return bytes;
    }
} // namespace

void BuiltinPerRendererLayout::Reset()
{
    validGroups = 0;
    // Differs from the 0 that CopyTo writes for a builder that was never given a size.
    bufferSize = -1;
    for (int g = 0; g < kBuiltinPerRendererGroupCount; ++g)
    {
        groupOffset[g] = -1;
        groupSize[g] = 0;
    }
    usesHalf = false;
}

bool FindBuiltinPerRendererGroup(const char* name, int& group, int& member)
{
    if (name == nullptr)
        return false;
    for (int g = 0; g < kBuiltinPerRendererGroupCount; ++g)
        for (int m = 0; m < kGroups[g].count; ++m)
            if (StrICmp(kGroups[g].members[m].name, name) == 0)
            {
                // The outputs are written only on a match; after a false result they keep what the
                // caller had in them.
                group = g;
                member = m;
                return true;
            }
    return false;
}

bool IsBuiltinPerRendererName(const char* name)
{
    int group = 0, member = 0;
    return FindBuiltinPerRendererGroup(name, group, member);
}

BuiltinPerRendererLayoutBuilder::BuiltinPerRendererLayoutBuilder()
{
    for (int g = 0; g < kBuiltinPerRendererGroupCount; ++g)
    {
        m_GroupOffset[g] = -1;
        m_GroupSize[g] = 0;
    }
}

BuiltinPerRendererLayoutBuilder::~BuiltinPerRendererLayoutBuilder()
{
    // The label must be the one used for the allocation in SetConstantBufferSize.
    if (m_Owners != nullptr)
        KOLVI_FREE(kMemTempJobAlloc, m_Owners);
}

void BuiltinPerRendererLayoutBuilder::SetStatus(int32_t status, const char* name)
{
    // The latest call wins, so a status set earlier can be replaced. A null name becomes empty
    // text because std::string cannot be assigned from a null pointer.
    m_Status = status;
    m_OffendingName = name != nullptr ? name : "";
}

void BuiltinPerRendererLayoutBuilder::SetConstantBufferSize(int32_t size)
{
    if (m_BufferSize == 0)
    {
        // A size of zero or less is ignored while none is stored; once one is stored, it counts as
        // a mismatch like any other different value.
        if (size <= 0)
            return;
        // The size comes from stored program data; no device binds a constant buffer
        // this large, so the map is never sized by a damaged file.
        if (size > kMaxPerDrawBufferSize)
            return SetStatus(kPerDrawBeyondBuffer, kPerDrawName);
        m_BufferSize = size;
        m_Owners = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(size) * 2, 16));
        // Fills both bytes of each pair, so byte b of the buffer has its group at b * 2 and its
        // member at b * 2 + 1.
        std::memset(m_Owners, kUnclaimed, size_t(size) * 2);
        return;
    }
    // Checked without looking at the current status, so a mismatch replaces an earlier refusal.
    if (size != m_BufferSize)
        SetStatus(kPerDrawSizeMismatch, "");
}

void BuiltinPerRendererLayoutBuilder::AddParameter(const BuiltinPerRendererParameter& p)
{
    if (m_Status != kPerDrawOK)
        return;
    const char* name = FastPropertyName::FromIndex(p.nameID).GetName();
    // The type and column checks come before the name lookup, so they refuse parameters that
    // belong to no group too.
    if (p.type != 0 && p.type != 3)
        return SetStatus(kPerDrawUnsupportedType, name);
    if (p.columns <= 2)
        return SetStatus(kPerDrawNarrowParameter, name);
    int group = 0, member = 0;
    // Parameters outside the table may share the buffer; they claim nothing and set no status.
    if (!FindBuiltinPerRendererGroup(name, group, member))
        return;
    const GroupMember& info = kGroups[group].members[member];
    const bool isHalf = p.type == 3;
    if (info.halfCapable)
    {
        if (isHalf)
        {
            // Only half-capable members are counted, so a plain float matrix can sit beside half
            // values without making the buffer mixed.
            ++m_HalfCount;
            if (p.offset % 8 != 0)
                return SetStatus(kPerDrawHalfMisaligned, name);
        }
        else
        {
            ++m_FloatCount;
            if (p.offset % 16 != 0)
                return SetStatus(kPerDrawFloatMisaligned, name);
        }
    }
    else if (isHalf)
        return SetStatus(kPerDrawHalfNotAllowed, name);
    else if (p.offset % 16 != 0)
        return SetStatus(kPerDrawFloatMisaligned, name);

    // Half reaches this point only for half-capable members: two rows take 16 bytes as half and 32
    // as float. The 64-bit sum keeps an offset near the 32-bit limit from overflowing in the range
    // check.
    const int64_t span = int64_t(info.rows) * (isHalf ? 8 : 16);
    // A buffer that never got a size (or a negative offset) has no bytes to claim.
    if (p.offset < 0 || int64_t(p.offset) + span > int64_t(m_BufferSize) || m_Owners == nullptr)
        return SetStatus(kPerDrawBeyondBuffer, name);
    for (int64_t b = p.offset; b < p.offset + span; ++b)
    {
        uint8_t* owner = m_Owners + b * 2;
        // Bytes already held by the same group keep their first claim, so the same parameter
        // arriving again from another variant passes.
        if (owner[0] == kUnclaimed)
        {
            owner[0] = uint8_t(group);
            owner[1] = uint8_t(member);
        }
        else if (owner[0] != group)
            return SetStatus(kPerDrawOverlap, name);
    }
}

void BuiltinPerRendererLayoutBuilder::Finish()
{
    if (m_HalfCount >= 1 && m_FloatCount >= 1)
        return SetStatus(kPerDrawMixedPrecision, kPerDrawName);
    if (m_Owners == nullptr)
        return;
    // With mixed use refused above, one half parameter means that half-capable members take 8
    // bytes a row throughout the buffer.
    const bool halfBuffer = m_HalfCount != 0;
    for (int32_t position = 0; position < m_BufferSize; ++position)
    {
        // The scan runs upwards, so the first byte met for a group is the start of its lowest
        // claimed member. The offset of -1 marks a group as not yet placed and makes its later
        // bytes skip.
        const uint8_t group = m_Owners[position * 2];
        if (group == kUnclaimed || m_GroupOffset[group] != -1)
            continue;
        const int member = m_Owners[position * 2 + 1];
        const int total = GroupBytes(group, kGroups[group].count, halfBuffer);
        // Steps back over the members that precede the found one. With kolvi_WorldToObject at 64,
        // the start is 64 - 64 = 0, even if kolvi_ObjectToWorld was never declared.
        const int groupStart = position - GroupBytes(group, member, halfBuffer);
        // The whole group must fit, including undeclared members: group 0 at 0 needs 160 bytes, so
        // a 128-byte buffer is refused.
        if (groupStart < 0 || groupStart + total > m_BufferSize)
            return SetStatus(kPerDrawOverlap, kPerDrawName);
        for (int b = groupStart; b < groupStart + total; ++b)
        {
            // Unclaimed bytes are accepted as undeclared members, but another group's byte is not.
            // With group 0 starting at 0, kolvi_RenderingLayer at 144 would fall inside its range
            // of 0 to 159.
            const uint8_t owner = m_Owners[b * 2];
            if (owner != kUnclaimed && owner != group)
                return SetStatus(kPerDrawOverlap, kPerDrawName);
        }
        m_ValidGroups |= 1u << group;
        m_GroupOffset[group] = groupStart;
        m_GroupSize[group] = total;
    }
}

void BuiltinPerRendererLayoutBuilder::CopyTo(BuiltinPerRendererLayout& layout) const
{
    layout.validGroups = m_ValidGroups;
    layout.bufferSize = m_BufferSize;
    for (int g = 0; g < kBuiltinPerRendererGroupCount; ++g)
    {
        layout.groupOffset[g] = m_GroupOffset[g];
        layout.groupSize[g] = m_GroupSize[g];
    }
    layout.usesHalf = m_HalfCount > 0;
}

void InitBuiltinConstantBufferNames()
{
    for (int i = 0; i < kBuiltinConstantBufferCount; ++i)
    {
        s_BufferNames[i].nameID = FastPropertyName(kBufferNames[i].name).index;
        s_BufferNames[i].size = kBufferNames[i].size;
    }
}

BuiltinConstantBufferName GetBuiltinConstantBufferName(int index)
{
    // Out-of-range indexes, negative ones included, yield the default {-1, 0} instead of reading
    // past the table.
    if (index < 0 || index >= kBuiltinConstantBufferCount)
        return BuiltinConstantBufferName();
    return s_BufferNames[index];
}

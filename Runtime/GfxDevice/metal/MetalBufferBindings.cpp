/*
 * Carries constant data and buffer bindings to the Metal encoders. A program's buffers are added
 * as items; WriteConstants lays out their group when needed and stores the bytes, and BindGroups
 * or UploadDrawGroup passes the resulting offsets to SetBuffer. SetBuffer compares them with a
 * table of recorded bindings, and FlushBindings sends the differences. The group state joins the
 * two halves: once a copy is bound, the next changing write goes to new memory. EndFrameConstants
 * retires the slices of a frame, and ResetConstantBuffers prepares the next one.
 */
#include "Runtime/GfxDevice/metal/MetalBufferBindings.h"

#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"

#include "platform/metal/Encoders.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The size fills the upper half and the name ID the lower, so buffers of one name but
    // different sizes get different keys: size 16 with ID 7 gives 0x1000000007.
    uint64_t KeyOf(const char* name, uint32_t size)
    {
        return (uint64_t(size) << 32) | uint32_t(ResolveShaderPropertyName(name));
    }

    // Exact multiples stay as they are: with a multiple of 262144, 1 gives 262144 and 262145 gives
    // 524288.
    uint32_t RoundUpTo(uint32_t value, uint32_t multiple)
    {
        return (value + multiple - 1) / multiple * multiple;
    }
} // namespace

// The first index sets both ends and later ones only widen them, so indices in between count as
// dirty too: 5 and then 2 give 2..5.
void MetalDirtyRange::Add(int32_t index)
{
    if (Empty())
    {
        lowest = highest = index;
        return;
    }
    lowest = std::min(lowest, index);
    highest = std::max(highest, index);
}

MetalBufferBindings::MetalBufferBindings() : m_Items(kMemGfxDevice) {}

// The name is resolved on each call. As the size is part of the key, a buffer of this name with
// another size does not match.
uint64_t MetalBufferBindings::DrawCallInfoKey()
{
    return KeyOf("KolviDrawCallInfo", 16);
}

uint64_t MetalBufferBindings::StereoGlobalsKey()
{
    return KeyOf("KolviStereoGlobals", 1088);
}

uint64_t MetalBufferBindings::StereoEyeIndexKey()
{
    return KeyOf("KolviStereoEyeIndex", 16);
}

int MetalBufferBindings::FindConstantBuffer(uint64_t key) const
{
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i].key == key)
            return int(i);
    return -1;
}

// A key seen before, for instance from another stage, only gains that stage's bind index; its
// group stays as first chosen and no new layout is needed.
void MetalBufferBindings::AddConstantBuffer(uint64_t key, uint32_t size, bool perDraw, int stage, int index)
{
    const int existing = FindConstantBuffer(key);
    if (existing >= 0)
    {
        m_Items[existing].bindIndex[stage] = index;
        return;
    }
    uint32_t group = 0;
    const int32_t itemIndex = int32_t(m_Items.size());
    // Tested first, so a well-known key added as per-draw lands in group 1 and its item index is
    // not remembered.
    if (perDraw)
        group = 1;
    else if (key == DrawCallInfoKey())
    {
        group = 4;
        m_DrawCallInfoItem = itemIndex;
    }
    else if (key == StereoEyeIndexKey())
    {
        group = 4;
        m_EyeIndexItem = itemIndex;
    }
    else if (key == StereoGlobalsKey())
        m_StereoGlobalsItem = itemIndex;
    MetalConstantBufferItem item;
    item.key = key;
    item.group = group;
    item.size = size;
    item.offset = 0;
    item.bindIndex[stage] = index;
    m_Items.push_back(item);
    m_Groups[group].state = kGroupNeedsLayout;
}

// Keeps the name half of the key and replaces the size half, so later lookups need the new key.
// Items behind this one may shift, hence a new layout for the whole group.
void MetalBufferBindings::ResizeConstantBuffer(uint64_t key, uint32_t size)
{
    const int item = FindConstantBuffer(key);
    if (item < 0)
        return;
    m_Items[item].key = (uint64_t(size) << 32) | uint32_t(key);
    m_Items[item].size = size;
    m_Groups[m_Items[item].group].state = kGroupNeedsLayout;
}

// Steps past the old copy and places the group's items at 64-byte boundaries: sizes 16 and 1088
// get offsets 0 and 64, and the copy is 1152 bytes long. Contents are not carried over, so the
// constants must be written again.
void MetalBufferBindings::LayoutGroup(uint32_t group)
{
    MetalConstantGroup& g = m_Groups[group];
    g.used += g.length;
    g.length = 0;
    for (MetalConstantBufferItem& item : m_Items)
    {
        if (item.group != group)
            continue;
        item.offset = g.length;
        g.length = (g.length + item.size + 63) / 64 * 64;
    }
    EnsureGroupSpace(group);
    g.state = kGroupWritten;
}

// Callers advance `used` before room is checked, so the sum can pass the end of the slice: 262144
// used plus 1024 wanted is recorded as 262144 in a slice of that size.
void MetalBufferBindings::RecordGroupHighWater(MetalConstantGroup& g)
{
    if (g.slice.size != 0)
        g.highWater = std::min(g.used + g.length, g.slice.size);
}

void MetalBufferBindings::EnsureGroupSpace(uint32_t group)
{
    MetalConstantGroup& g = m_Groups[group];
    if (g.slice.buffer && g.slice.size >= g.used + g.length)
        return;
    if (g.slice.buffer)
        RecordGroupHighWater(g);
    // Even an empty group asks for 262144 bytes; that holds 227 copies of 1152 bytes before the
    // next request.
    if (m_Scratch != nullptr)
        m_Scratch->Allocate(RoundUpTo(std::max<uint32_t>(g.length, 1), 262144), &g.slice, 64);
    g.used = 0;
    g.highWater = 0;
}

// The binding calls use the same sum of slice offset, `used` and item offset for the GPU, so both
// sides must change together.
uint8_t* MetalBufferBindings::CurrentCopy(uint32_t group) const
{
    const MetalConstantGroup& g = m_Groups[group];
    return g.slice.contents != nullptr ? g.slice.contents + g.slice.offset + g.used : nullptr;
}

uint8_t* MetalBufferBindings::GetItemData(int item) const
{
    if (item < 0 || size_t(item) >= m_Items.size())
        return nullptr;
    uint8_t* copy = CurrentCopy(m_Items[item].group);
    return copy != nullptr ? copy + m_Items[item].offset : nullptr;
}

// Returns true only when bytes were stored. False also covers an unchanged small write, so it does
// not by itself mean failure.
bool MetalBufferBindings::WriteConstants(int itemIndex, uint32_t offset, const void* data, uint32_t length)
{
    if (itemIndex < 0 || size_t(itemIndex) >= m_Items.size())
        return false;
    const MetalConstantBufferItem& item = m_Items[itemIndex];
    MetalConstantGroup& g = m_Groups[item.group];
    if (g.state == kGroupUnused)
        return false;
    // Layout waits for the first write, so the buffers added before it are placed in one pass. It
    // can change the slice, so the address is taken afterwards.
    if (g.state == kGroupNeedsLayout)
        LayoutGroup(item.group);
    uint8_t* copy = CurrentCopy(item.group);
    if (copy == nullptr)
        return false;
    uint8_t* destination = copy + item.offset + offset;
    if (g.state == kGroupBound || g.state == kGroupRebind)
    {
        // The current copy may be read by a draw already encoded: unchanged small writes
        // cost nothing, anything else moves the group to a fresh copy.
        if (length <= 64 && std::memcmp(destination, data, length) == 0)
            return false;
        const uint8_t* previous = copy;
        const uint32_t previousLength = g.length;
        const mtl::Ref<mtl::Buffer> previousBuffer = g.slice.buffer; // keeps the old copy alive
        // The whole group moves, since its items share one `used`: a 1152-byte copy at 0 is
        // followed by one at 1152, or at 0 of a new slice when the old one is full.
        g.used += g.length;
        EnsureGroupSpace(item.group);
        uint8_t* fresh = CurrentCopy(item.group);
        if (fresh == nullptr)
            return false;
        std::memmove(fresh, previous, previousLength);
        // Until the next bind, further writes go in place, so a run of changes costs one copy of
        // the group.
        g.state = kGroupWritten;
        destination = fresh + item.offset + offset;
    }
    if (length == 8)
        std::memcpy(destination, data, 8);
    else if (length == 4)
        std::memcpy(destination, data, 4);
    else
        std::memcpy(destination, data, length);
    return true;
}

// Changed buffers only wait in the table after this, so FlushBindings has to follow before the
// draw.
void MetalBufferBindings::BindGroups()
{
    for (const MetalConstantBufferItem& item : m_Items)
    {
        const MetalConstantGroup& g = m_Groups[item.group];
        if (g.state != kGroupWritten && g.state != kGroupRebind)
            continue;
        for (int stage = 0; stage < kMetalStageCount; ++stage)
            if (item.bindIndex[stage] >= 0)
                SetBuffer(stage, item.bindIndex[stage], g.slice.buffer.get(), g.slice.offset + g.used + item.offset,
                          false);
    }
    // States change after the item loop because items share groups; marking a group inside it
    // would skip all its items but the first.
    for (MetalConstantGroup& g : m_Groups)
        if (g.state != kGroupUnused && g.state != kGroupBound)
            g.state = kGroupBound;
}

// Binds only the draw-call information and eye index, so the other groups are not touched between
// draws. Marking the group bound makes the next changed value take a fresh copy, and the earlier
// draw keeps its own.
void MetalBufferBindings::UploadDrawGroup()
{
    MetalConstantGroup& g = m_Groups[4];
    if (g.state == kGroupUnused || g.state == kGroupBound)
        return;
    if (g.state == kGroupNeedsLayout)
        LayoutGroup(4);
    for (int32_t itemIndex : {m_DrawCallInfoItem, m_EyeIndexItem})
    {
        if (itemIndex < 0)
            continue;
        const MetalConstantBufferItem& item = m_Items[itemIndex];
        for (int stage = kMetalStageVertex; stage <= kMetalStageFragment; ++stage)
            if (item.bindIndex[stage] >= 0)
                SetBuffer(stage, item.bindIndex[stage], g.slice.buffer.get(), g.slice.offset + g.used + item.offset,
                          false);
    }
    g.state = kGroupBound;
}

// `stage` selects the column of bindIndex to read, while the target is always the compute stage.
void MetalBufferBindings::BindComputeConstantBuffers(int stage)
{
    for (const MetalConstantBufferItem& item : m_Items)
    {
        const MetalConstantGroup& g = m_Groups[item.group];
        if (g.state == kGroupNeedsLayout || item.bindIndex[stage] < 0)
            continue;
        SetBuffer(kMetalStageCompute, item.bindIndex[stage], g.slice.buffer.get(),
                  g.slice.offset + g.used + item.offset, false);
    }
}

// Points a group at memory supplied by the caller. An item of another group at this index loses
// it, so that two items do not compete for one slot. A slice offset of 1024 and an offset of 256
// bind at 1280.
void MetalBufferBindings::BindExternalConstantBuffer(int stage, int index, uint32_t group, uint32_t size,
                                                     const MetalBufferSlice& slice, uint32_t offset)
{
    int found = -1;
    for (size_t i = 0; i < m_Items.size(); ++i)
    {
        if (m_Items[i].bindIndex[stage] != index)
            continue;
        if (m_Items[i].group == group)
            found = int(i);
        else
            m_Items[i].bindIndex[stage] = -1;
        break;
    }
    if (found < 0)
    {
        MetalConstantBufferItem item;
        item.key = uint64_t(size) << 32;
        item.group = group;
        item.size = size;
        item.bindIndex[stage] = index;
        m_Items.push_back(item);
        found = int(m_Items.size() - 1);
    }
    MetalConstantGroup& g = m_Groups[group];
    g.slice = slice;
    g.used = 0;
    g.length = 0;
    g.highWater = 0;
    g.state = kGroupWritten;
    m_Items[found].offset = offset;
}

// Slices and positions survive, so the next program's constants are placed behind copies that
// earlier draws may use. The three item indices are cleared because they point into the emptied
// list.
void MetalBufferBindings::ResetProgramConstants()
{
    m_Items.clear();
    for (MetalConstantGroup& g : m_Groups)
        g.state = kGroupUnused;
    m_DrawCallInfoItem = m_StereoGlobalsItem = m_EyeIndexItem = -1;
}

void MetalBufferBindings::ResetConstantBuffers()
{
    MetalConstantGroup& g0 = m_Groups[0];
    g0.slice.size = 0; // a new region for the new frame
    // With the size at 0 the room check fails, so a new slice is requested. The length returns to
    // 0 afterwards; left at 512, the first layout would start at 512.
    g0.length = 512;
    g0.used = 0;
    EnsureGroupSpace(0);
    g0.used = 0;
    g0.length = 0;
    for (int group : {1, 4})
    {
        m_Groups[group].used += m_Groups[group].length;
        m_Groups[group].length = 0;
    }
    for (int group : {2, 3})
    {
        MetalConstantGroup& g = m_Groups[group];
        g.slice.Reset();
        g.used = g.length = g.highWater = 0;
    }
    ResetProgramConstants();
}

void MetalBufferBindings::RecordHighWater()
{
    for (MetalConstantGroup& g : m_Groups)
        if (g.slice.buffer)
            RecordGroupHighWater(g);
}

// The marks are recorded first, because a size of 0 makes the recorder skip a group. The zero then
// sends the next non-empty copy to a new slice.
void MetalBufferBindings::EndFrameConstants()
{
    RecordHighWater();
    for (MetalConstantGroup& g : m_Groups)
        g.slice.size = 0;
}

// Bindings do not carry over to a new encoder, so the table is emptied and SetBuffer sees each
// buffer as changed. The data stays valid, so it is bound again without a new layout.
void MetalBufferBindings::InvalidateBindings()
{
    ResetBindingTable();
    for (MetalConstantGroup& g : m_Groups)
        if (g.state == kGroupWritten || g.state == kGroupBound)
            g.state = kGroupRebind;
}

// Stores addresses, not bytes, and holds no reference to the buffers: the old memory must stay
// alive and unchanged until RestoreGroups has run.
MetalBufferBindings::GroupSnapshot MetalBufferBindings::SnapshotGroups() const
{
    GroupSnapshot s;
    for (int i = 0; i < 5; ++i)
    {
        const MetalConstantGroup& g = m_Groups[i];
        if (g.state == kGroupWritten || g.state == kGroupBound || g.state == kGroupRebind)
        {
            s.data[i] = CurrentCopy(uint32_t(i));
            s.length[i] = g.length;
        }
    }
    return s;
}

// Layout comes first because it decides where the present copy lies. A group whose length differs
// is left alone, as its old offsets may no longer fit.
void MetalBufferBindings::RestoreGroups(const GroupSnapshot& s)
{
    for (int i = 0; i < 5; ++i)
    {
        if (m_Groups[i].state == kGroupNeedsLayout)
            LayoutGroup(uint32_t(i));
        uint8_t* now = CurrentCopy(uint32_t(i));
        if (s.data[i] != nullptr && now != nullptr && m_Groups[i].length == s.length[i] && now != s.data[i])
            std::memmove(now, s.data[i], s.length[i]);
    }
}

// Drops a binding that equals the recorded one, and ignores indices outside the table. With
// flushNow, changes already waiting for the stage go out too, even when this binding is unchanged.
void MetalBufferBindings::SetBuffer(int stage, int index, mtl::Buffer* buffer, uint64_t offset, bool flushNow)
{
    if (stage < 0 || stage >= kMetalStageCount || index < 0 || index >= kMetalBufferSlots)
        return;
    if (m_Buffers[stage][index] != buffer)
    {
        m_Buffers[stage][index] = buffer;
        m_Offsets[stage][index] = offset;
        m_ChangedBuffers[stage].Add(index);
        m_ChangedAny[stage].Add(index);
        if (!flushNow)
            return;
    }
    else if (m_Offsets[stage][index] != offset)
    {
        m_Offsets[stage][index] = offset;
        m_ChangedAny[stage].Add(index);
        // An offset alone goes out at once unless buffers are waiting to be sent.
        if (!m_ChangedBuffers[stage].Empty() && !flushNow)
            return;
    }
    else if (!flushNow)
        return;
    FlushBindings(stage, stage);
}

void MetalBufferBindings::FlushBindings(int firstStage, int lastStage)
{
    if (m_Context == nullptr)
        return;
    for (int stage = firstStage; stage <= std::min(lastStage, 2); ++stage)
    {
        MetalDirtyRange& any = m_ChangedAny[stage];
        MetalDirtyRange& changed = m_ChangedBuffers[stage];
        // Checked before the encoder is fetched, so a compute stage without changes does not ask
        // for one.
        if (any.Empty())
            continue;
        mtl::RenderCommandEncoder* render = stage != kMetalStageCompute ? m_Context->renderEncoder.get() : nullptr;
        mtl::ComputeCommandEncoder* compute =
            stage == kMetalStageCompute ? m_Context->GetAsyncComputeEncoder() : nullptr;
        const int lo = any.lowest, hi = any.highest;
        if (render == nullptr && compute == nullptr)
        {
            // No encoder to send to: the bindings stay recorded for the next encoder.
            continue;
        }
        // The offset calls act on the buffer already bound at that index, so they are right only
        // while no buffer change is waiting.
        if (lo == hi && changed.Empty())
        {
            const uint64_t offset = m_Offsets[stage][lo];
            if (stage == kMetalStageVertex)
                render->setVertexBufferOffset(offset, lo);
            else if (stage == kMetalStageFragment)
                render->setFragmentBufferOffset(offset, lo);
            else
                compute->setBufferOffset(offset, lo);
        }
        else if (lo == hi)
        {
            mtl::Buffer* b = m_Buffers[stage][lo];
            const uint64_t offset = m_Offsets[stage][lo];
            if (stage == kMetalStageVertex)
                render->setVertexBuffer(b, offset, lo);
            else if (stage == kMetalStageFragment)
                render->setFragmentBuffer(b, offset, lo);
            else
                compute->setBuffer(b, offset, lo);
        }
        else
        {
            // One call covers the whole range, and unchanged slots inside it are sent again with
            // their recorded values: changes at 2 and 5 give location 2 and length 4.
            const mtl::Range range{uint64_t(lo), uint64_t(hi - lo + 1)};
            mtl::NSUInteger offsets[kMetalBufferSlots];
            for (int i = lo; i <= hi; ++i)
                offsets[i - lo] = m_Offsets[stage][i];
            if (stage == kMetalStageVertex)
                render->setVertexBuffers(&m_Buffers[stage][lo], offsets, range);
            else if (stage == kMetalStageFragment)
                render->setFragmentBuffers(&m_Buffers[stage][lo], offsets, range);
            else
                compute->setBuffers(&m_Buffers[stage][lo], offsets, range);
        }
        any.Clear();
        changed.Clear();
    }
}

// Changes still waiting are dropped here, not sent.
void MetalBufferBindings::ResetBindingTable()
{
    for (int stage = 0; stage < kMetalStageCount; ++stage)
    {
        for (int i = 0; i < kMetalBufferSlots; ++i)
        {
            m_Buffers[stage][i] = nullptr;
            m_Offsets[stage][i] = 0;
        }
        m_ChangedBuffers[stage].Clear();
        m_ChangedAny[stage].Clear();
    }
}

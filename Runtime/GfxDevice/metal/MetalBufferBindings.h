#pragma once
// The buffer bindings of the Metal device: per stage (0 compute, 1 vertex, 2 fragment)
// and argument index (0..30) the Metal buffer and offset that should be bound, with the
// changed indices collected into dirty ranges and sent to the encoders with as few calls
// as possible; and the constant-buffer allocator, which places the current programs'
// constant buffers into per-frame scratch memory in five groups and moves a group to a
// fresh copy whenever its data changes after the group was bound (copy on write), so
// constants an encoded draw refers to are never overwritten.
//
// Groups: 0 ordinary constants, 1 per-draw (and instance data), 2 per-item windows of a
// batch, 3 an item's own buffer, 4 the draw-call information and eye index.
// Group states: 0 unused, 1 needs layout, 2 written and not bound, 3 bound, 4 valid but to
// be bound again (after an encoder ended).
//
// Ownership: a member of the command context. Threading: the device's thread only.
#include "Runtime/GfxDevice/metal/ScratchMemoryMetal.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class MetalCommandContext;

enum MetalStage : int32_t
{
    kMetalStageCompute = 0,
    kMetalStageVertex = 1,
    kMetalStageFragment = 2,
    kMetalStageCount = 3,
    kMetalBufferSlots = 31,
};

enum MetalGroupState : int32_t
{
    kGroupUnused = 0,
    kGroupNeedsLayout = 1,
    kGroupWritten = 2,
    kGroupBound = 3,
    kGroupRebind = 4,
};

struct MetalConstantGroup
{
    MetalBufferSlice slice;
    uint32_t used = 0;   // offset of the current copy inside the slice
    uint32_t length = 0; // bytes of one copy
    uint32_t highWater = 0;
    int32_t state = kGroupUnused;
};

struct MetalConstantBufferItem
{
    uint64_t key = 0; // size << 32 | name ID
    uint32_t group = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    int32_t bindIndex[6] = {-1, -1, -1, -1, -1, -1};
};

// A range of argument indices; empty while `lowest` is -1.
struct MetalDirtyRange
{
    int32_t lowest = -1;
    int32_t highest = -1;

    bool Empty() const { return lowest == -1 || lowest == highest + 1; }
    void Add(int32_t index);
    void Clear() { lowest = highest = -1; }
};

class MetalBufferBindings
{
  public:
    MetalBufferBindings();

    // The well-known constant buffers' keys (made on first use from their names).
    static uint64_t DrawCallInfoKey();
    static uint64_t StereoGlobalsKey();
    static uint64_t StereoEyeIndexKey();

    void SetContext(MetalCommandContext* context) { m_Context = context; }
    void SetScratch(MetalScratchBuffer* scratch) { m_Scratch = scratch; }
    MetalScratchBuffer* GetScratch() const { return m_Scratch; }

    // Constant-buffer allocator.
    void AddConstantBuffer(uint64_t key, uint32_t size, bool perDraw, int stage, int index);
    int FindConstantBuffer(uint64_t key) const;
    void ResizeConstantBuffer(uint64_t key, uint32_t size);
    void BindExternalConstantBuffer(int stage, int index, uint32_t group, uint32_t size, const MetalBufferSlice& slice,
                                    uint32_t offset);
    bool WriteConstants(int item, uint32_t offset, const void* data, uint32_t length);
    void LayoutGroup(uint32_t group);
    void EnsureGroupSpace(uint32_t group);
    void BindGroups();
    void UploadDrawGroup();
    void BindComputeConstantBuffers(int stage);
    void ResetProgramConstants();
    void ResetConstantBuffers();
    void EndFrameConstants();
    // Groups in state 2 or 3 go to 4 (after an encoder ended); the table is reset first.
    void InvalidateBindings();
    // Records each group's high-water mark as a frame end does.
    void RecordHighWater();

    struct GroupSnapshot
    {
        const uint8_t* data[5] = {};
        uint32_t length[5] = {};
    };
    GroupSnapshot SnapshotGroups() const;
    void RestoreGroups(const GroupSnapshot& snapshot);

    // Binding table.
    void SetBuffer(int stage, int index, mtl::Buffer* buffer, uint64_t offset, bool flushNow);
    void FlushBindings(int firstStage, int lastStage);
    void ResetBindingTable();

    // Inspection (tests and the device).
    const MetalConstantGroup& GetGroup(int group) const { return m_Groups[group]; }
    MetalConstantGroup& GetGroup(int group) { return m_Groups[group]; }
    const dynamic_array<MetalConstantBufferItem>& GetItems() const { return m_Items; }
    dynamic_array<MetalConstantBufferItem>& GetItems() { return m_Items; }
    int32_t GetDrawCallInfoItem() const { return m_DrawCallInfoItem; }
    int32_t GetStereoGlobalsItem() const { return m_StereoGlobalsItem; }
    int32_t GetEyeIndexItem() const { return m_EyeIndexItem; }
    mtl::Buffer* GetBoundBuffer(int stage, int index) const { return m_Buffers[stage][index]; }
    uint64_t GetBoundOffset(int stage, int index) const { return m_Offsets[stage][index]; }
    const MetalDirtyRange& GetChangedBuffers(int stage) const { return m_ChangedBuffers[stage]; }
    const MetalDirtyRange& GetChangedAny(int stage) const { return m_ChangedAny[stage]; }
    // CPU address of an item's bytes in its group's current copy (null when not laid out).
    uint8_t* GetItemData(int item) const;

  private:
    uint8_t* CurrentCopy(uint32_t group) const;
    void RecordGroupHighWater(MetalConstantGroup& g);

    MetalConstantGroup m_Groups[5];
    dynamic_array<MetalConstantBufferItem> m_Items;
    int32_t m_DrawCallInfoItem = -1;
    int32_t m_StereoGlobalsItem = -1;
    int32_t m_EyeIndexItem = -1;
    mtl::Buffer* m_Buffers[kMetalStageCount][kMetalBufferSlots] = {};
    uint64_t m_Offsets[kMetalStageCount][kMetalBufferSlots] = {};
    MetalDirtyRange m_ChangedBuffers[kMetalStageCount];
    MetalDirtyRange m_ChangedAny[kMetalStageCount];
    MetalScratchBuffer* m_Scratch = nullptr;
    MetalCommandContext* m_Context = nullptr;
};

#pragma once
// The record of DrawBuffersBatch: a run of draw items that a render loop prepared ahead,
// each with a block of per-item constants, optionally a constant buffer and textures of
// its own and per-instance data, drawn with a few program sets (vertex layout, index and
// vertex buffers) that the items step through in order.
//
// Storage and ownership: the record itself is copied (80 bytes); the arrays it points to
// belong to the producer until the device has drawn the batch, except `items`, which the
// producer allocates with kMemTempJobAlloc and the device frees once it has drawn (the
// other arrays may follow the items in that allocation). Instance data records are
// reference counted: the device gives back one reference per item that points at one.
// Threading: built on any thread, drawn on the thread that owns the device.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstdint>

class GfxBuffer;
class VertexDeclaration;

enum GfxBatchItemFlags : uint8_t
{
    kBatchItemHasOwnBuffer = 1,
    kBatchItemNextProgramSet = 2,
    kBatchItemFrontFaceFlip = 4,
};

// Where a batch binds a constant window: bit 25 binds it to the vertex stage at the
// argument index in bits 4..7, bit 26 to the fragment stage at the index in bits 8..11.
enum GfxBatchBinding : uint32_t
{
    kBatchBindVertexStage = 1u << 25,
    kBatchBindFragmentStage = 1u << 26,
    kBatchBindVertexIndexShift = 4,
    kBatchBindFragmentIndexShift = 8,
};
constexpr uint32_t MakeBatchBinding(bool vertex, uint32_t vertexIndex, bool fragment, uint32_t fragmentIndex)
{
    return (vertex ? uint32_t(kBatchBindVertexStage) | ((vertexIndex & 15u) << kBatchBindVertexIndexShift) : 0u) |
           (fragment ? uint32_t(kBatchBindFragmentStage) | ((fragmentIndex & 15u) << kBatchBindFragmentIndexShift)
                     : 0u);
}

struct GfxBatchItem
{
    GfxBuffer* buffer = nullptr; // the item's own constant buffer (with kBatchItemHasOwnBuffer)
    uint8_t flags = 0;
    uint8_t rangeCount = 0;
    uint8_t fragmentTextureCount = 0;
    uint8_t bufferVertexTextureCount = 0;
    uint8_t bufferFragmentTextureCount = 0;
    uint8_t padding[3] = {};
};
static_assert(sizeof(GfxBatchItem) == 16, "a batch item is 16 bytes");

// Per-instance data of one item: `elementCount` elements of `stride` bytes each.
struct GfxBatchInstanceData
{
    std::atomic<int32_t> refCount{1};
    uint32_t elementCount = 0;
    uint32_t stride = 0;
    uint8_t* data = nullptr;
};
// A record holding a copy of `count` elements of `stride` bytes (one reference, label
// TempJobAlloc); null when the size does not fit in memory.
GfxBatchInstanceData* CreateBatchInstanceData(uint32_t count, uint32_t stride, const void* elements);
// Gives back one reference; the last frees the record and its data.
void ReleaseBatchInstanceData(GfxBatchInstanceData* instances);

enum
{
    kBatchMaxVertexStreams = 4
};

struct GfxBatchProgramSet
{
    VertexDeclaration* vertexDeclaration = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    int32_t streamCount = 0;
    GfxBuffer* vertexBuffers[kBatchMaxVertexStreams] = {};
};

struct GfxDrawBuffersBatch
{
    int32_t itemCount = 0;
    GfxBatchItem* items = nullptr;
    // One per item (null: the item has none); read only when `instanceBinding` binds.
    GfxBatchInstanceData* const* instanceData = nullptr;
    // The items' ranges one after the other (rangeCount each).
    const DrawBuffersRange* ranges = nullptr;
    // Consumed in item order: the item's fragment textures, then (with its own buffer)
    // the buffer's vertex and fragment textures.
    const TextureBinding* textures = nullptr;
    // Taken in order by the items that carry kBatchItemNextProgramSet.
    const GfxBatchProgramSet* programSets = nullptr;
    // itemCount blocks of constantSize bytes, one after the other.
    const uint8_t* constants = nullptr;
    uint32_t bufferBinding = 0;
    uint32_t constantsBinding = 0;
    uint32_t instanceBinding = 0;
    uint32_t constantSize = 0;
    // Bytes of the per-item window each draw sees (the programs' declared buffer size).
    uint32_t windowSize = 0;
};
static_assert(sizeof(GfxDrawBuffersBatch) == 80, "the batch record is 80 bytes");

// What a device that has drawn (or skipped) a batch gives back: one reference of every
// item's instance data, and the item array.
void ReleaseDrawBuffersBatch(const GfxDrawBuffersBatch& batch);

#pragma once
// Scratch memory of the Metal device: data that lives one frame (constants, instance
// data, dynamic geometry, GPU-only temporaries) is cut with a bump pointer from Metal
// buffers ("chunks") of a MetalScratchBuffer. A chunk serves one frame only; it waits in
// the free queue afterwards and is handed out again only once the GPU has finished the
// frame it was stamped with. The pool of chunks follows the measured need (three times
// the average chunks taken per frame) and trims idle chunks every 60 frames.
//
// Ownership: a scratch buffer owns its chunks; a chunk that may still be read by the GPU
// when its scratch buffer is reset or destroyed goes to the device's retired-chunk list,
// which frees it once that frame has completed (or at device destruction).
// Threading: Allocate takes the scratch buffer's mutex and may be called from any
// recording thread; Update, Reset and the retired list belong to the device's thread.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Mutex.h"

#include "platform/metal/Object.h"
#include "platform/metal/Resource.h"

#include <cstdint>
#include <deque>

// A region of a Metal buffer as handed to users.
struct MetalBufferSlice
{
    mtl::Ref<mtl::Buffer> buffer;
    uint64_t storageMode = 0;
    uint8_t* contents = nullptr; // the buffer's first byte (not the region's); null for private storage
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t frameIndex = 0;

    // Stores the buffer (strong), reads its storage mode and keeps the CPU address given.
    void SetBuffer(mtl::Buffer* newBuffer, void* cpuAddress);
    void Reset();
    // The region's CPU address (null for private storage or no buffer).
    uint8_t* Data() const { return contents != nullptr ? contents + offset : nullptr; }
};

struct MetalScratchChunk
{
    int32_t ownerId = 0;
    uint64_t options = 0;
    mtl::Ref<mtl::Buffer> buffer;
    int32_t frameIndex = 0;
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint8_t* contents = nullptr;

    void SetBuffer(mtl::Ref<mtl::Buffer> newBuffer, uint64_t resourceOptions);
};

// Chunks retired while the GPU may still read them (owned by the device).
typedef std::deque<MetalScratchChunk*> MetalRetiredChunks;
// Frees the retired chunks the GPU has finished (all of them with `force`); without
// force it does nothing unless the current frame index is a multiple of 10.
void ReleaseRetiredScratchChunks(MetalRetiredChunks& chunks, bool force);

class MetalScratchBuffer
{
  public:
    // `retired`: where chunks still in flight go when the buffer is reset (may be null:
    // they are freed at once).
    MetalScratchBuffer(int32_t id, uint32_t minChunkSize, uint32_t maxChunkCount, uint32_t minKeptChunks,
                       uint64_t resourceOptions, MetalRetiredChunks* retired);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    // Region of `size` bytes at `alignment` (0: none): its CPU address (null for private
    // storage or when no chunk could hold it); `outSlice` (optional) describes it.
    void* Allocate(uint32_t size, MetalBufferSlice* outSlice, uint32_t alignment);
    // Once per frame index: the statistics window and trimming.
    void Update();
    // Drops every chunk (in-flight ones to the retired list).
    void Reset();

    int32_t GetId() const { return m_Id; }
    uint32_t GetMinChunkSize() const { return m_MinChunkSize; }
    uint32_t GetReuseThreshold() const { return m_ReuseThreshold; }
    uint32_t GetAverageChunksPerFrame() const { return m_AverageChunks; }
    size_t GetFreeChunkCount() const { return m_Free.size(); }
    bool HasCurrentChunk() const { return m_Current != nullptr; }
    const MetalScratchChunk* GetCurrentChunk() const { return m_Current; }
    const char* GetLabel() const { return m_Label; }

  private:
    void NewChunk(uint32_t size);
    mtl::Ref<mtl::Buffer> CreateChunkBuffer(uint32_t size);
    void Trim();
    void FreeChunk(MetalScratchChunk* chunk);

    int32_t m_Id;
    uint64_t m_Options;
    char m_Label[32];
    int32_t m_LabelCounter = -1;
    int32_t m_LastUpdateFrame = -1;
    uint32_t m_MinChunkSize;
    uint32_t m_MaxChunkCount;
    uint32_t m_MinKeptChunks;
    uint32_t m_ReuseThreshold = 0;
    uint32_t m_WindowFrames = 0;
    uint32_t m_WindowChunks = 0;
    uint32_t m_ChunksThisFrame = 0;
    uint32_t m_AverageChunks = 0;
    double m_WindowStart = 0;
    int32_t m_TrimReusableCount = 0;
    int32_t m_FramesSinceTrim = 0;
    MetalScratchChunk* m_Current = nullptr;
    std::deque<MetalScratchChunk*> m_Free;
    Mutex m_Mutex;
    MetalRetiredChunks* m_Retired;
};

// The per-frame dynamic geometry buffer's scratch memory: a device buffer re-pointed at a
// fresh region of the general scratch buffer for every chunk of geometry.
class MetalDynamicVBOScratchMemory : public DynamicVBOScratchMemory
{
  public:
    explicit MetalDynamicVBOScratchMemory(MetalScratchBuffer* scratch) : m_Scratch(scratch) {}
    ~MetalDynamicVBOScratchMemory() override;
    void* RebindBuffer(GfxBuffer* buffer, uint64_t size) override;
    const MetalBufferSlice& GetSlice() const { return m_Slice; }

  private:
    MetalScratchBuffer* m_Scratch;
    MetalBufferSlice m_Slice;
    MetalBufferSlice m_Held;
    uint32_t m_RequestedSize = 0;
};

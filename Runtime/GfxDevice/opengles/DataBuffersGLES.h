#pragma once
// GL buffer objects of the OpenGL ES device and the process-wide pool that recycles them.
//
// Every GL buffer the device uses (vertex, index, constant, random-write, the per-draw
// scratch buffers) is a DataBufferGLES taken from DataBufferPoolGLES and given back to it.
// The pool keeps buffers the GPU may still read out of reuse until a later frame (fence
// objects tell it when the GPU finished a frame, or on the software rasteriser a finish once a
// frame's fence is due; without them it assumes four frames),
// reuses free buffers by usage and size, and trims idle ones every tenth frame. A write
// into a buffer that is still in flight therefore never waits: the caller releases it
// and acquires another one.
//
// Invariant: a DataBufferGLES is in exactly one place: held by one user, in the pool's
// pending list (in flight), or in the free list of its usage.
// Threading: the thread that owns the GL context; no locks.
// Failure: GL errors are not read; a usage above 10 logs and is treated as dynamic.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class ApiGLES;
class DataBufferPoolGLES;

// Buffer usages (pool free lists and GL usage hints).
enum DataBufferUsageGLES : uint32_t
{
    kDataBufferVertexStatic = 0,
    kDataBufferVertexDynamic = 1,
    kDataBufferVertexStream = 2,
    kDataBufferVertexGPU = 3,
    kDataBufferIndexStatic = 4,
    kDataBufferIndexDynamic = 5,
    kDataBufferIndexStream = 6,
    kDataBufferConstantStatic = 7,
    kDataBufferConstantDynamic = 8,
    kDataBufferRandomWrite = 9,
    kDataBufferCounterCopy = 10,
    kDataBufferUsageCount = 11,
};

class DataBufferGLES
{
  public:
    DataBufferGLES(DataBufferPoolGLES& pool, uint64_t size, uint32_t usage, bool zeroFill);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void AllocateStorage(uint64_t size, const void* data);
    void Upload(uint64_t offset, uint64_t size, const void* data);
    void* Map(uint64_t offset, uint64_t length, uint32_t access);
    void FlushMappedRange(uint64_t offset, uint64_t length);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t size);
    // Marks the buffer as handed to the GPU in the pool's current frame.
    void SetLastUse();
    // Maps the whole storage and zeroes it (storage allocated first when missing).
    void Clear(uint64_t size);

    uint32_t GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    uint32_t GetUsage() const { return m_Usage; }
    uint32_t GetGLUsage() const { return m_GLUsage; }
    bool HasStorage() const { return m_HasStorage; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }
    bool IsInFlight() const;
    // The generic bind target index of the usage (ApiGLES::BindBuffer).
    uint32_t GetBindTarget() const;

  private:
    friend class DataBufferPoolGLES;
    DataBufferPoolGLES& m_Pool;
    uint32_t m_Name = 0;
    uint64_t m_Size = 0;
    uint32_t m_Usage = 0;
    uint32_t m_GLUsage = 0;
    bool m_HasStorage = false;
    bool m_MappedReadOnly = false;
    uint32_t m_LastUseFrame = 0;
};

class DataBufferPoolGLES
{
  public:
    // The process-wide pool, made on first use.
    static DataBufferPoolGLES& Get();
    // Frees every pooled buffer (GL objects deleted) and the pool; the next Get makes a new one.
    static void Destroy();
    static bool Exists();

    DataBufferGLES* Acquire(uint64_t size, uint32_t usage, bool zeroFill = false);
    void Release(DataBufferGLES* buffer);
    // Once per frame at the device's EndFrame: polls fences, advances the frame, moves
    // finished buffers to the free lists, trims every tenth frame.
    void AdvanceFrame();
    // The GL context died: every pooled buffer is forgotten without a GL call.
    void OnContextLost();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount(uint32_t usage) const;
    size_t GetFreeCount() const;

  private:
    DataBufferPoolGLES();
    ~DataBufferPoolGLES();
    void Trim();
    void DeleteBuffer(DataBufferGLES* buffer, bool glDelete);
    // The two ways frames are known done: a finish once a frame's fence is due (the software
    // rasteriser; true when it ran), or the signalled fences, oldest first.
    bool FinishDueFrames(ApiGLES& api);
    void ReleaseSignalledFrames(ApiGLES& api);

    uint32_t m_CurrentFrame = 4;
    uint32_t m_CompletedFrame = 0;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<uint64_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    struct Fence
    {
        uint32_t frame;
        void* sync;
    };
    std::vector<Fence> m_Fences;
};

// The GL usage hint of a buffer usage (GL_DYNAMIC_DRAW, with the error, for unknown ones).
uint32_t GetGLUsageForDataBufferGLES(uint32_t usage);

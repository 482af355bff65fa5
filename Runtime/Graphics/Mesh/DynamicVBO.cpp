/*
 * Hands out short-lived vertex and index space for geometry that is rewritten all the time, and
 * draws it. A chunk is reserved and mapped by GetChunk, filled by the caller, unmapped by
 * ReleaseChunk (which also turns emulated quads into triangles) and then drawn by DrawChunk. Its
 * space comes from buffers kept per thread and device; their records hang on one shared list so
 * that a device release or the shutdown can reach those of other threads. Frame geometry buffers
 * take a second route: each is a whole buffer that stays on a pending list until
 * RecycleFrameGeometryBuffers takes it back. DynamicVBOGeometry offers both routes to the rest of
 * the engine.
 */
#include "Runtime/Graphics/Mesh/DynamicVBO.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
    // One thread's transient buffers and its current reservations.
    struct ThreadTransientBuffers
    {
        // Links the record into g_Records. A record is not freed when its thread ends; it stays on
        // the list until ShutdownDynamicVBO.
        ThreadTransientBuffers* next = nullptr;
        // The device the buffers below were made by; buffers of another device are stale.
        GfxDevice* device = nullptr;
        TransientBufferHandle slot[2]; // vertices, indices
        // Byte range of the latest reservation in each slot. Handles carry no offset, so this is
        // the one place where a chunk's position is kept; end is also where the next appended
        // reservation looks for room.
        uint64_t start[2] = {};
        uint64_t end[2] = {};
    };

    // Head of a lock-free list. Nodes are pushed singly or as a chain, but are taken off only by
    // detaching the whole list.
    std::atomic<ThreadTransientBuffers*> g_Records{nullptr};
    // Records made before the last shutdown are not reused.
    std::atomic<uint32_t> g_Generation{1};
    // A thread may draw through two live devices by turns (a direct client and the device it
    // forwards to): each keeps its own record, so neither's buffers are dropped for the
    // other's. A third device takes the older record, whose device is gone.
    constexpr int kThreadDeviceRecords = 2;
    thread_local ThreadTransientBuffers* t_Records[kThreadDeviceRecords] = {};
    // The record used last: the one a handle without a matching buffer refers to.
    thread_local int t_LastRecord = 0;
    // Starts at 0 while g_Generation starts at 1, so a thread's first lookup takes the reset path
    // once, on pointers that are still null.
    thread_local uint32_t t_Generation = 0;
    // Settled by the first device that reserves a buffer and then shared by all devices;
    // ShutdownDynamicVBO does not reset it.
    std::atomic<int32_t> g_Mode{kTransientBufferUndecided};

    // Frame buffers handed out since the last recycle. Neither this list nor the free pools have a
    // lock, so their users must not run at the same time.
    dynamic_array<TransientBufferHandle>& PendingFrameBuffers()
    {
        static dynamic_array<TransientBufferHandle> s_Pending(kMemGfxDevice);
        return s_Pending;
    }
    // Idle pooled frame buffers, one list for vertices and one for every other target.
    dynamic_array<TransientBufferHandle>& FreePool(uint32_t target)
    {
        static dynamic_array<TransientBufferHandle> s_Vertices(kMemGfxDevice);
        static dynamic_array<TransientBufferHandle> s_Indices(kMemGfxDevice);
        return target == kGfxBufferTargetVertex ? s_Vertices : s_Indices;
    }

    // Puts the chain first..last in front of the list. A failed exchange reloads head, so
    // last->next has to be set again on each try. The release order makes the records' contents
    // visible to whoever detaches the list with acquire.
    void PushRecords(ThreadTransientBuffers* first, ThreadTransientBuffers* last)
    {
        ThreadTransientBuffers* head = g_Records.load(std::memory_order_relaxed);
        do
            last->next = head;
        while (!g_Records.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
    }

    // Every access to t_Records goes through here or through the shutdown itself. After a shutdown
    // the thread's old pointers name deleted records; the generation check drops them before they
    // can be read.
    ThreadTransientBuffers*& ThreadRecordSlot(int index)
    {
        const uint32_t generation = g_Generation.load(std::memory_order_acquire);
        if (t_Generation != generation)
        {
            for (ThreadTransientBuffers*& record : t_Records)
                record = nullptr;
            t_LastRecord = 0;
            t_Generation = generation;
        }
        return t_Records[index];
    }

    // Creates the record only if the slot is empty. An existing record may still belong to another
    // device; ReserveTransientBuffer notices that and resets it.
    ThreadTransientBuffers& NewThreadRecord(int index)
    {
        ThreadTransientBuffers*& record = ThreadRecordSlot(index);
        if (record == nullptr)
        {
            record = KOLVI_NEW(ThreadTransientBuffers, kMemGfxDevice)();
            PushRecords(record, record);
        }
        return *record;
    }

    // The calling thread's record for the device; a new or the older one when it has none.
    ThreadTransientBuffers& GetThreadTransientBuffers(const GfxDevice& device)
    {
        // Three passes in order of preference: a record of this device, then an unused one (null,
        // or emptied by ReleaseAllThreadTransientBuffers), then the one not used last.
        int chosen = -1;
        for (int i = 0; i < kThreadDeviceRecords && chosen < 0; ++i)
            if (ThreadTransientBuffers* record = ThreadRecordSlot(i); record != nullptr && record->device == &device)
                chosen = i;
        for (int i = 0; i < kThreadDeviceRecords && chosen < 0; ++i)
            if (ThreadTransientBuffers* record = ThreadRecordSlot(i); record == nullptr || record->device == nullptr)
                chosen = i;
        if (chosen < 0)
            chosen = 1 - t_LastRecord;
        t_LastRecord = chosen;
        return NewThreadRecord(chosen);
    }

    // The record whose buffer a handle names, else the one used last.
    ThreadTransientBuffers& GetThreadTransientBuffers(const TransientBufferHandle& handle)
    {
        const int slot = handle.target == kGfxBufferTargetVertex ? 0 : 1;
        for (int i = 0; i < kThreadDeviceRecords; ++i)
            if (ThreadTransientBuffers* record = ThreadRecordSlot(i);
                record != nullptr && handle.buffer != nullptr && record->slot[slot].buffer == handle.buffer)
                return *record;
        return NewThreadRecord(t_LastRecord);
    }

    int SlotOf(uint32_t target)
    {
        return target == kGfxBufferTargetVertex ? 0 : 1;
    }

    // Works for any multiple, not just powers of two, because vertex strides such as 12 are passed
    // in: RoundUp(100, 12) is 108. A multiple of 0 returns the value unchanged instead of dividing
    // by zero.
    uint64_t RoundUp(uint64_t value, uint64_t multiple)
    {
        return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
    }

    // Decides two things: these renderers restart their transient buffers at offset 0, and they
    // take frame geometry from the free pools instead of the render buffer manager.
    bool IsPooledRenderer(GfxDeviceRenderer renderer)
    {
        switch (renderer)
        {
        case kGfxRendererPS4:
        case kGfxRendererMetal:
        case kGfxRendererD3D12:
        case kGfxRendererVulkan:
        case kGfxRendererSwitch:
        case kGfxRendererXboxOneD3D12:
            return true;
        default:
            return false;
        }
    }

    // Decided once per process, at the first transient buffer of any thread. OpenGL devices
    // restart at offset 0 (the driver renames a buffer written while in use); devices that
    // map memory directly restart too, giving each reservation fresh scratch memory.
    void DecideMode(const GfxDevice& device)
    {
        int32_t undecided = kTransientBufferUndecided;
        // The exchange succeeds only while the mode is undecided, so later calls leave it as it
        // is.
        if (!g_Mode.compare_exchange_strong(undecided, kTransientBufferAppend))
            return;
        const GfxDeviceRenderer renderer = device.GetRenderer();
        if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
            renderer == kGfxRendererOpenGLCore || IsPooledRenderer(renderer))
            g_Mode.store(kTransientBufferRestart);
    }

    // Frees what the handle owns and resets it, so destroying the same handle again does nothing.
    void DestroyHandle(GfxDevice& device, TransientBufferHandle& handle)
    {
        if (handle.scratch != nullptr)
            KOLVI_DELETE(handle.scratch, kMemGfxDevice);
        if (handle.buffer != nullptr)
            device.DeleteBuffer(handle.buffer);
        handle = TransientBufferHandle();
    }

    bool CreateTransientBuffer(GfxDevice& device, TransientBufferHandle& slot, uint32_t target, uint64_t size)
    {
        // Sizes have a floor so that many small chunks share one buffer. Vertices get at least 1
        // MiB in steps of 64 KiB: 1,100,000 bytes become 17 * 65,536 = 1,114,112. Indices get at
        // least 128 KiB in steps of 2 KiB: 131,073 bytes become 133,120.
        const uint64_t bytes = target == kGfxBufferTargetVertex ? RoundUp(std::max<uint64_t>(size, 1048576), 65536)
                                                                : RoundUp(std::max<uint64_t>(size, 131072), 2048);
        DynamicVBOScratchMemory* scratch = nullptr;
        GfxBuffer* buffer = device.CreateBufferSimple(scratch, bytes, target, uint32_t(g_Mode.load()));
        if (buffer == nullptr)
            return false;
        // The device fills in scratch only if it maps memory directly; otherwise the buffer still
        // has to be initialised before use. The slot is written only after success, so a failure
        // leaves it as it was.
        if (scratch == nullptr)
            device.InitializeBuffer(buffer, nullptr, 0);
        slot.buffer = buffer;
        slot.scratch = scratch;
        slot.target = target;
        return true;
    }

    // ---- The device's service ----

    class DynamicVBOGeometry : public DynamicGeometryService
    {
      public:
        DynamicVBO* CreateDynamicVBO(GfxDevice& device, MemLabelId label) override
        {
            return KOLVI_NEW(TransientDynamicVBO, label)(device);
        }

        void DestroyDynamicVBO(DynamicVBO* vbo, MemLabelId label) override
        {
            if (vbo == nullptr)
                return;
            // Must come before the delete, which takes the device reference with it. It releases
            // the device's transient buffers of all threads, not just the space this object used,
            // so no other chunk of the device may be open.
            ReleaseGeometryBufferPools(vbo->GetDevice());
            KOLVI_DELETE(vbo, label);
        }

        GeometryBufferRef AllocateGeometrySpace(DynamicVBO& vbo, int kind, uint32_t count, uint32_t size) override
        {
            GeometryBufferRef ref;
            // Multiplied in 64 bits so that a large request is refused instead of wrapping:
            // 100,000 * 65,536 is 6,553,600,000, above UINT32_MAX. Zero bytes or another kind also
            // give an empty reference.
            const uint64_t bytes = uint64_t(count) * size;
            if (bytes == 0 || bytes > UINT32_MAX || (kind != 1 && kind != 2))
                return ref;
            const TransientBufferHandle handle =
                AllocateFrameGeometryBuffer(vbo.GetDevice(), uint32_t(kind), uint32_t(bytes));
            // The kind is set even when the allocation failed, so callers have to test the buffer.
            // The offset is 0 because each allocation has a buffer to itself.
            ref.buffer = handle.buffer;
            ref.kind = uint32_t(kind);
            ref.offset = 0;
            ref.mapped = handle.mapped;
            return ref;
        }

        bool GetChunk(DynamicVBO& vbo, uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                      void** outVertices, void** outIndices) override
        {
            return vbo.GetChunkIndex16(vertexStride, vertexCount, indexCount, topology, outVertices, outIndices);
        }

        void ReleaseChunk(DynamicVBO& vbo, uint32_t vertexCount, uint32_t indexCount) override
        {
            vbo.ReleaseChunk(vertexCount, indexCount);
        }

        // Draws with the device the object was made for; the device passed in is not used.
        void DrawChunk(DynamicVBO& vbo, GfxDevice&, VertexDeclaration* declaration) override
        {
            vbo.DrawChunk(declaration);
        }

        uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const uint8_t* vertexData,
                                        uint32_t firstVertex, uint32_t vertexCount,
                                        const VertexChannelsInfo& sourceChannels, uint32_t shaderChannels,
                                        uint32_t transformFlags) override
        {
            // The leading :: selects the free function; without it the method would call itself.
            return ::TransformBatchVertices(destination, matrix, vertexData, firstVertex, vertexCount, sourceChannels,
                                            shaderChannels, transformFlags);
        }

        void ReleasePendingGeometryBuffers() override { RecycleFrameGeometryBuffers(); }

        void ForgetVertexDeclarations() override { GetMeshVertexFormatManager().ForgetDeclarations(); }
    };
    DynamicVBOGeometry s_DynamicVBOGeometry;

    void CleanupDynamicVBORecords(void*)
    {
        ShutdownDynamicVBO();
    }
    RuntimeInitializeAndCleanupRegistration g_RecordCleanup(nullptr, &CleanupDynamicVBORecords);
} // namespace

// ---- Transient buffers ----

bool ReserveTransientBuffer(GfxDevice& device, uint32_t target, uint32_t count, uint32_t stride)
{
    ThreadTransientBuffers& record = GetThreadTransientBuffers(device);
    const int s = SlotOf(target);
    TransientBufferHandle& slot = record.slot[s];
    // A 64-bit product, as count * stride can exceed 32 bits.
    const uint64_t size = uint64_t(count) * stride;
    if (record.device != &device)
    {
        // Buffers of a device that is gone were freed with it.
        record.slot[0] = record.slot[1] = TransientBufferHandle();
        record.device = &device;
    }
    if (slot.buffer == nullptr)
    {
        DecideMode(device);
        if (!CreateTransientBuffer(device, slot, target, size))
            return false;
        // A new buffer has nothing in it yet, so appending begins at 0 and not at the end of an
        // earlier buffer.
        record.end[s] = 0;
    }
    if (g_Mode.load() != kTransientBufferRestart && slot.scratch == nullptr)
    {
        // The start is aligned to the stride so that it can be expressed as a base vertex. With
        // end 100 and stride 32 the reservation starts at 128; ten vertices then move end to 448.
        const uint64_t start = RoundUp(record.end[s], stride);
        if (start + size <= slot.buffer->GetBufferSize())
        {
            record.start[s] = start;
            record.end[s] = start + size;
            return true;
        }
    }
    // Reached when restarting, or when the appended range did not fit. With 1,000,000 bytes used
    // of 1,048,576, a request for 100,000 starts again at 0 in the same buffer. Without scratch
    // memory, the buffer is replaced only if the request is larger than all of it.
    if (slot.scratch != nullptr)
        device.RebindScratchMemoryBuffer(slot.scratch, slot.buffer, size);
    else if (slot.buffer->GetBufferSize() < size)
    {
        DestroyHandle(device, slot);
        if (!CreateTransientBuffer(device, slot, target, size))
            return false;
    }
    record.start[s] = 0;
    record.end[s] = size;
    return true;
}

// The handle names just the buffer and the target; the offset stays in the thread's record. The
// second lookup finds the record the reservation has just used. An empty handle means failure.
TransientBufferHandle GetThreadTransientBuffer(GfxDevice& device, uint32_t target, uint32_t count, uint32_t stride)
{
    TransientBufferHandle handle;
    if (!ReserveTransientBuffer(device, target, count, stride))
        return handle;
    handle.buffer = GetThreadTransientBuffers(device).slot[SlotOf(target)].buffer;
    handle.target = target;
    return handle;
}

// Reads the latest reservation of that target, not one remembered by the handle. A chunk therefore
// has to be mapped and drawn before the same thread reserves the same target on that device again.
// Real buffers and empty handles start at 0.
uint32_t GetTransientBufferOffset(const TransientBufferHandle& handle)
{
    if (handle.realBuffer || handle.target == 0)
        return 0;
    return uint32_t(GetThreadTransientBuffers(handle).start[SlotOf(handle.target)]);
}

// A larger reservation may have replaced the buffer since the handle was made. If no record holds
// the handle's buffer, the buffer of the record used last is returned. Real buffers come back
// unchanged.
TransientBufferHandle ResolveTransientBufferHandle(const TransientBufferHandle& handle)
{
    if (handle.realBuffer || handle.target == 0)
        return handle;
    TransientBufferHandle resolved;
    resolved.buffer = GetThreadTransientBuffers(handle).slot[SlotOf(handle.target)].buffer;
    resolved.target = handle.target;
    return resolved;
}

// Reports kTransientBufferUndecided until the first transient buffer is made.
TransientBufferMode GetTransientBufferMode()
{
    return TransientBufferMode(g_Mode.load());
}

void ReleaseAllThreadTransientBuffers(GfxDevice& device)
{
    // Detaches the whole list so that it can be walked privately. The records are emptied but not
    // deleted, because their threads still point to them. Those threads must not be reserving
    // meanwhile, as the slots are not atomic.
    ThreadTransientBuffers* first = g_Records.exchange(nullptr, std::memory_order_acquire);
    if (first == nullptr)
        return;
    ThreadTransientBuffers* last = first;
    for (ThreadTransientBuffers* record = first; record != nullptr; record = record->next)
    {
        last = record;
        // Another device's buffers stay with their record until that device releases them.
        if (record->device != &device)
            continue;
        for (TransientBufferHandle& slot : record->slot)
            DestroyHandle(device, slot);
        // Assigning a fresh record also clears next, so the link is saved and restored; otherwise
        // the walk would stop here and lose the rest of the chain. The null device marks the
        // record as free for reuse.
        ThreadTransientBuffers* next = record->next;
        *record = ThreadTransientBuffers();
        record->next = next;
    }
    // last is now the tail of the detached chain, so records pushed by other threads in the
    // meantime stay linked behind it.
    PushRecords(first, last);
}

// ---- Frame geometry buffers ----

bool UsesPooledGeometryBuffers(const GfxDevice& device)
{
    return IsPooledRenderer(device.GetRenderer());
}

TransientBufferHandle AllocateFrameGeometryBuffer(GfxDevice& device, uint32_t target, uint32_t size)
{
    TransientBufferHandle result;
    result.realBuffer = true;
    result.target = target;
    // A size of 0 counts as 1 and still gets a full step. 70,000 vertex bytes become 131,072;
    // 3,000 index bytes become 4,096.
    const uint64_t bytes = RoundUp(std::max<uint64_t>(size, 1), target == kGfxBufferTargetVertex ? 65536 : 2048);
    if (UsesPooledGeometryBuffers(device))
    {
        dynamic_array<TransientBufferHandle>& pool = FreePool(target);
        // A new buffer goes through the pool too, so new and reused ones share the rebind and
        // mapping below. Reuse ignores the size a buffer was made with; the rebind passes the size
        // needed now.
        if (pool.empty())
        {
            TransientBufferHandle created;
            created.realBuffer = true;
            created.target = target;
            created.buffer = device.CreateBufferSimple(created.scratch, bytes, target, 1);
            if (created.buffer == nullptr)
                return TransientBufferHandle();
            pool.push_back(created);
        }
        result = pool.back();
        pool.pop_back();
        device.RebindScratchMemoryBuffer(result.scratch, result.buffer, bytes);
        result.mapped = device.BeginBufferWriteWhole(result.buffer);
    }
    else
    {
        RenderBufferManager* manager = GetRenderBufferManager();
        // Buffers from the manager are returned without a mapped pointer, unlike the pooled ones.
        result.buffer = manager != nullptr ? manager->GetBuffers().GetTempBuffer(bytes, target, 0) : nullptr;
        if (result.buffer == nullptr)
            return TransientBufferHandle();
    }
    // From here the pending list is responsible for the buffer, so the handle may be used only
    // until the next recycle.
    PendingFrameBuffers().push_back(result);
    return result;
}

void RecycleFrameGeometryBuffers()
{
    dynamic_array<TransientBufferHandle>& pending = PendingFrameBuffers();
    RenderBufferManager* manager = GetRenderBufferManager();
    for (TransientBufferHandle& entry : pending)
    {
        // Scratch memory tells the two origins apart: entries that have it return to their free
        // pool, the others to the manager. The mapped pointer is cleared because the next use maps
        // the buffer anew.
        if (entry.scratch != nullptr)
        {
            entry.mapped = nullptr;
            FreePool(entry.target).push_back(entry);
        }
        else if (manager != nullptr && entry.buffer != nullptr)
            manager->GetBuffers().ReleaseTempBuffer(entry.buffer);
    }
    pending.clear();
}

void ReleaseGeometryBufferPools(GfxDevice& device)
{
    // Recycling comes first so that pooled buffers still pending reach the free pools and are
    // destroyed with them below.
    RecycleFrameGeometryBuffers();
    PendingFrameBuffers().clear_dealloc();
    for (uint32_t target : {uint32_t(kGfxBufferTargetVertex), uint32_t(kGfxBufferTargetIndex)})
    {
        dynamic_array<TransientBufferHandle>& pool = FreePool(target);
        for (TransientBufferHandle& entry : pool)
            DestroyHandle(device, entry);
        pool.clear_dealloc();
    }
    ReleaseAllThreadTransientBuffers(device);
}

// ---- TransientDynamicVBO ----

TransientDynamicVBO::TransientDynamicVBO(GfxDevice& device) : DynamicVBO(device), m_QuadIndices(kMemGfxDevice) {}

// Releases no transient buffers: they belong to the threads' records and are shared with other
// objects.
TransientDynamicVBO::~TransientDynamicVBO() = default;

void TransientDynamicVBO::FailChunk(void** outVertices, void** outIndices)
{
    // Unmaps a vertex buffer that was already mapped when the index step failed. It has to run
    // before the handles are reset, since they hold the mapping. The zero counts make the quad
    // conversion reserve nothing.
    ReleaseChunk(0, 0);
    m_VertexHandle = TransientBufferHandle();
    m_IndexHandle = TransientBufferHandle();
    m_VertexCount = m_IndexCount = 0;
    m_RenderMode = -1;
    m_HasIndices = false;
    m_EmulatingQuads = false;
    *outVertices = nullptr;
    *outIndices = nullptr;
}

bool TransientDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount,
                                   int renderMode, void** outVertices, void** outIndices)
{
    // Resets the handles without ending a write, so the previous chunk must have been released by
    // now.
    m_VertexHandle = TransientBufferHandle();
    m_IndexHandle = TransientBufferHandle();
    *outVertices = nullptr;
    *outIndices = nullptr;
    m_VertexStride = vertexStride;
    m_IndexSize = indexSize;
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    m_RenderMode = renderMode;
    m_HasIndices = indexCount > 0;
    m_QuadsFromVertexOrder = false;
    // A device that draws quads itself takes the caller's indices as they are.
    m_EmulatingQuads = renderMode == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad;
    if (m_EmulatingQuads)
    {
        // Emulated quads are collected in m_QuadIndices, which holds 16-bit values, so other index
        // sizes are refused. The caller writes to that array and ReleaseChunk converts it; with no
        // indices the quads follow the vertex order.
        if (indexSize != 2)
        {
            FailChunk(outVertices, outIndices);
            return false;
        }
        m_QuadIndices.resize_uninitialized(indexCount);
        *outIndices = indexCount > 0 ? m_QuadIndices.data() : nullptr;
    }
    // Checked in 64 bits because offsets and reservations are passed on as 32-bit values:
    // 70,000,000 vertices of 64 bytes are 4,480,000,000 bytes and fail. Zero bytes are no failure;
    // the output pointer just stays null.
    const uint64_t vertexBytes = uint64_t(vertexCount) * vertexStride;
    if (vertexBytes > UINT32_MAX || uint64_t(indexCount) * indexSize > UINT32_MAX)
    {
        FailChunk(outVertices, outIndices);
        return false;
    }
    if (vertexBytes > 0)
    {
        m_VertexHandle = GetThreadTransientBuffer(GetDevice(), kGfxBufferTargetVertex, vertexCount, vertexStride);
        void* mapped = m_VertexHandle.buffer != nullptr
                           ? GetDevice().BeginBufferWrite(m_VertexHandle.buffer,
                                                          GetTransientBufferOffset(m_VertexHandle), size_t(vertexBytes))
                           : nullptr;
        if (mapped == nullptr)
        {
            m_VertexHandle = TransientBufferHandle();
            FailChunk(outVertices, outIndices);
            return false;
        }
        // A non-null mapped pointer is the sign for ReleaseChunk that a write has to be ended.
        m_VertexHandle.mapped = mapped;
        *outVertices = mapped;
    }
    const uint64_t indexBytes = uint64_t(indexCount) * indexSize;
    if (!m_EmulatingQuads && indexBytes > 0)
    {
        m_IndexHandle = GetThreadTransientBuffer(GetDevice(), kGfxBufferTargetIndex, indexCount, indexSize);
        void* mapped = m_IndexHandle.buffer != nullptr
                           ? GetDevice().BeginBufferWrite(m_IndexHandle.buffer, GetTransientBufferOffset(m_IndexHandle),
                                                          size_t(indexBytes))
                           : nullptr;
        if (mapped == nullptr)
        {
            m_IndexHandle = TransientBufferHandle();
            FailChunk(outVertices, outIndices);
            return false;
        }
        m_IndexHandle.mapped = mapped;
        *outIndices = mapped;
    }
    return true;
}

void TransientDynamicVBO::ReleaseChunk(uint32_t actualVertexCount, uint32_t actualIndexCount)
{
    // Never more than was reserved.
    m_VertexCount = std::min(actualVertexCount, m_VertexCount);
    // The clamped counts are used both for the bytes reported as written and for the conversion
    // below, so they have to be set first.
    m_IndexCount = std::min(actualIndexCount, m_IndexCount);
    if (m_VertexHandle.mapped != nullptr)
    {
        GetDevice().EndBufferWrite(m_VertexHandle.buffer, size_t(m_VertexCount) * m_VertexStride);
        m_VertexHandle.mapped = nullptr;
    }
    if (m_IndexHandle.mapped != nullptr)
    {
        GetDevice().EndBufferWrite(m_IndexHandle.buffer, size_t(m_IndexCount) * m_IndexSize);
        m_IndexHandle.mapped = nullptr;
    }
    if (m_EmulatingQuads)
    {
        // Reads m_QuadIndices, so it must run before the clear. Clearing the flag afterwards keeps
        // a second release from converting again.
        ConvertQuadsToTriangles();
        m_QuadIndices.clear();
        m_EmulatingQuads = false;
    }
}

void TransientDynamicVBO::ConvertQuadsToTriangles()
{
    const bool fromIndices = !m_QuadIndices.empty() && m_HasIndices;
    // Incomplete quads are dropped: 10 vertices give 2 quads. Caller indices are taken up to
    // 16,384, which is 4,096 quads.
    const uint32_t n = fromIndices ? std::min<uint32_t>(m_IndexCount, 16384) : m_VertexCount;
    const uint32_t quads = n / 4;
    // Generated from the vertex order, one piece of at most 16,384 vertices is indexed; the
    // draw repeats those indices for every piece.
    const uint32_t indexedQuads = fromIndices ? quads : std::min<uint32_t>(quads, 16384 / 4);
    m_IndexHandle = TransientBufferHandle();
    m_IndexSize = 2;
    m_RenderMode = kPrimitiveTriangles;
    m_QuadsFromVertexOrder = !fromIndices;
    // Counts the triangles of all quads, while the buffer may hold fewer. For 40,000 vertices in
    // order this is 60,000, but just 4,096 * 6 = 24,576 indices are written.
    m_IndexCount = 6 * quads;
    m_HasIndices = quads > 0;
    if (quads == 0)
        return;
    m_IndexHandle = GetThreadTransientBuffer(GetDevice(), kGfxBufferTargetIndex, 6 * indexedQuads, 2);
    uint16_t* out = m_IndexHandle.buffer != nullptr
                        ? static_cast<uint16_t*>(GetDevice().BeginBufferWrite(
                              m_IndexHandle.buffer, GetTransientBufferOffset(m_IndexHandle), size_t(12) * indexedQuads))
                        : nullptr;
    if (out == nullptr)
    {
        m_IndexHandle = TransientBufferHandle();
        m_IndexCount = 0;
        m_HasIndices = false;
        return;
    }
    for (uint32_t q = 0; q < indexedQuads; ++q, out += 6)
    {
        uint16_t a, b, c, d;
        if (fromIndices)
            a = m_QuadIndices[4 * q], b = m_QuadIndices[4 * q + 1], c = m_QuadIndices[4 * q + 2],
            d = m_QuadIndices[4 * q + 3];
        else
            a = uint16_t(4 * q), b = uint16_t(4 * q + 1), c = uint16_t(4 * q + 2), d = uint16_t(4 * q + 3);
        // Splits the quad along a-c into two triangles with the same winding. Quad 1 in vertex
        // order gives 4, 5, 6 and 4, 6, 7.
        out[0] = a, out[1] = b, out[2] = c, out[3] = a, out[4] = c, out[5] = d;
    }
    GetDevice().EndBufferWrite(m_IndexHandle.buffer, size_t(12) * indexedQuads);
}

void TransientDynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    const bool indexed = m_IndexHandle.buffer != nullptr;
    if ((m_HasIndices && m_IndexCount == 0) || m_VertexCount == 0 || (m_HasIndices && !indexed))
        return;
    const TransientBufferHandle vertices = ResolveTransientBufferHandle(m_VertexHandle);
    if (vertices.buffer == nullptr)
        return;
    // Keeps the division below from dividing by zero.
    const uint32_t stride = m_VertexStride == 0 ? 1 : m_VertexStride;
    // Turns the byte offset into a base vertex, since the stream is bound without an offset:
    // offset 128 with stride 32 is vertex 4.
    const uint32_t base = (GetTransientBufferOffset(m_VertexHandle) + stride - 1) / stride;
    const uint32_t indexOffset = indexed ? GetTransientBufferOffset(m_IndexHandle) : 0;
    GfxBuffer* streams[2] = {vertices.buffer, nullptr};
    uint32_t strides[2] = {m_VertexStride, 0};
    int streamCount = 1;
    auto draw = [&](uint32_t baseVertex, uint32_t vertexCount, uint32_t indexCount)
    {
        DrawBuffersRange range;
        range.topology = m_RenderMode;
        if (indexed)
        {
            range.firstIndexByte = indexOffset;
            range.indexCount = indexCount;
            range.baseVertex = int32_t(baseVertex);
        }
        else
            range.firstVertex = baseVertex;
        range.vertexCount = vertexCount;
        // Bit 1 of the mask means that the declaration reads stream 1, which is filled from the
        // device's default vertex buffer. The base vertex applies to that stream as well, so the
        // buffer has to cover baseVertex + vertexCount and not just the vertices drawn.
        if (declaration != nullptr && (declaration->GetStreamMask() & 2) != 0)
        {
            streams[1] = GetDevice().GetDefaultVertexBuffer(0, baseVertex + vertexCount);
            strides[1] = streams[1] != nullptr ? streams[1]->GetStride() : 0;
            streamCount = streams[1] != nullptr ? 2 : 1;
        }
        GfxBuffer* indexBuffer = indexed ? ResolveTransientBufferHandle(m_IndexHandle).buffer : nullptr;
        GetDevice().DrawBuffers(indexBuffer, m_IndexSize, streams, strides, streamCount, &range, 1, declaration);
    };
    if (!m_QuadsFromVertexOrder)
    {
        draw(base, m_VertexCount, m_IndexCount);
        return;
    }
    // The same indices serve every piece; only the base vertex moves, so 16-bit indices are enough
    // for any vertex count. 40,000 vertices are drawn as 16,384, 16,384 and 7,232, the last with
    // 1,808 quads or 10,848 indices.
    for (uint32_t first = 0; first < m_VertexCount; first += 16384)
    {
        const uint32_t piece = std::min<uint32_t>(m_VertexCount - first, 16384);
        if (piece / 4 > 0)
            draw(base + first, piece, 6 * (piece / 4));
    }
}

void TransientDynamicVBO::ReleaseTransientBuffers()
{
    // Affects the buffers of every thread on this device, not just those this object has used.
    ReleaseAllThreadTransientBuffers(GetDevice());
}

// ---- Installation ----

void InstallDynamicVBOService()
{
    DynamicGeometryService::Set(&s_DynamicVBOGeometry);
}

void ShutdownDynamicVBO()
{
    // Frees the records but does not destroy the buffers they name, so each device must have
    // released its transient buffers before. No other thread may be using its record now.
    ThreadTransientBuffers* record = g_Records.exchange(nullptr, std::memory_order_acquire);
    // Tells the other threads to forget their pointers at their next lookup; the calling thread's
    // own are cleared below.
    g_Generation.fetch_add(1, std::memory_order_acq_rel);
    while (record != nullptr)
    {
        ThreadTransientBuffers* next = record->next;
        KOLVI_DELETE(record, kMemGfxDevice);
        record = next;
    }
    for (ThreadTransientBuffers*& own : t_Records)
        own = nullptr;
    t_LastRecord = 0;
}

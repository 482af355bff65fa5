/*
 * Reads a mesh's vertex bytes from a file and turns them, along with its indices, into device
 * buffers through the async upload manager. One pooled command carries the state of an upload:
 * issuing queues the read, OnMeshDataRead checks it and schedules PrepareMeshUploadJob, and
 * MeshUploadStep creates the buffers. The caller holds one reference and the upload in flight
 * holds another; whichever is released last resets the command and gives it back to the pool. The
 * final state is stored before the upload drops its reference, so a caller that still holds its
 * own can read the result.
 */
#include "Runtime/Graphics/Mesh/AsyncMeshUpload.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/File/File.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/StreamPath.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/ConcurrentFreeList.h"
#include "Runtime/Threads/Semaphore.h"

#include <cstring>

namespace
{
    constexpr int kInitialPoolCommands = 32;

    // The free list carries a node per command; the node's first word points at it.
    class CommandPool
    {
      public:
        CommandPool() : m_List(kMemGfxDevice, sizeof(AtomicNode), 1) {}
        ~CommandPool() { Empty(); }
        CommandPool(const CommandPool&) = delete;
        CommandPool& operator=(const CommandPool&) = delete;

        AsyncMeshUploadCommand* Take()
        {
            // An empty list is not a failure: a new command is made, so the pool grows with the
            // number of uploads in flight at once.
            if (AtomicNode* node = m_List.Pop())
            {
                m_Count.fetch_sub(1, std::memory_order_relaxed);
                return static_cast<AsyncMeshUploadCommand*>(node->data[0]);
            }
            return Make();
        }
        void Give(AsyncMeshUploadCommand* command)
        {
            // The command must already be reset, since another thread can take it as soon as it is
            // pushed. The counter follows separately, so it is only approximate while other
            // threads use the pool.
            m_List.Push(command->node);
            m_Count.fetch_add(1, std::memory_order_relaxed);
        }
        void Fill(int count)
        {
            for (int i = 0; i < count; ++i)
                Give(Make());
        }
        void Empty()
        {
            // Frees the idle commands alone. One still in use is not in the list and comes back
            // through Give() later.
            while (AtomicNode* node = m_List.Pop())
            {
                m_Count.fetch_sub(1, std::memory_order_relaxed);
                AsyncMeshUploadCommand* command = static_cast<AsyncMeshUploadCommand*>(node->data[0]);
                KOLVI_DELETE(command, kMemGfxDevice);
                KOLVI_FREE(kMemGfxDevice, node);
            }
        }
        int Count() const { return m_Count.load(std::memory_order_relaxed); }

      private:
        AsyncMeshUploadCommand* Make()
        {
            // Node and command point at each other: Take() gets from node to command and Give()
            // from command to node, with no allocation in either. The pair stays together until
            // Empty() frees both.
            AtomicNode* node = static_cast<AtomicNode*>(KOLVI_MALLOC(kMemGfxDevice, sizeof(AtomicNode)));
            std::memset(node, 0, sizeof(AtomicNode));
            AsyncMeshUploadCommand* command = KOLVI_NEW(AsyncMeshUploadCommand, kMemGfxDevice)();
            command->node = node;
            node->data[0] = command;
            return command;
        }

        ConcurrentFreeList m_List;
        std::atomic<int> m_Count{0};
    };

    CommandPool& Pool()
    {
        // Built on first use, so it is ready whatever order static objects are constructed in.
        static CommandPool s_Pool;
        return s_Pool;
    }

    CappedSemaphore& MeshUploadSemaphore()
    {
        static CappedSemaphore s_Semaphore(1);
        return s_Semaphore;
    }

    void StartPool(void*)
    {
        FillAsyncMeshUploadPool();
    }
    void StopPool(void*)
    {
        EmptyAsyncMeshUploadPool();
    }
    RuntimeInitializeAndCleanupRegistration s_PoolRegistration(&StartPool, &StopPool);

    // Back to the state the pool keeps (strings keep their storage).
    void Reset(AsyncMeshUploadCommand& command)
    {
        command.path.clear();
        command.offset = command.size = 0;
        // Copying the layout of an empty VertexData clears both layouts.
        VertexData empty(kMemGfxDevice);
        command.sourceLayout.CopyLayout(empty);
        command.destinationLayout.CopyLayout(empty);
        command.needsConversion = false;
        command.destinationSize = command.vertexCount = 0;
        command.indexData = nullptr;
        command.indexCount = 0;
        command.indexStride = 2;
        command.dynamic = command.discardIndices = command.keepVertices = false;
        command.name.clear();
        command.mesh = nullptr;
        command.cookRequests = 0;
        // Only the pointers are dropped here; no device buffer is released. Whoever wants the
        // finished buffers must take them out of the command before the last reference goes.
        command.readBuffer = command.uploadSource = nullptr;
        for (GfxBuffer*& buffer : command.vertexBuffers)
            buffer = nullptr;
        command.indexBuffer = nullptr;
        command.state.store(kAsyncMeshUploadPending, std::memory_order_relaxed);
        command.handle = AsyncUploadHandle();
        // Frees the storage instead of just emptying the array, so idle commands do not hold on to
        // index data.
        command.movedIndices.clear_dealloc();
    }

    void Release(AsyncMeshUploadCommand* command)
    {
        // fetch_sub returns the count before the subtraction, so 1 means this was the last holder:
        // with two holders the first sees 2 and leaves, the second sees 1 and recycles. The
        // acquire and release ordering makes the other holder's writes visible before the reset.
        if (command == nullptr || command->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        Reset(*command);
        Pool().Give(command);
    }

    void Finish(AsyncMeshUploadCommand& command, AsyncMeshUploadState state)
    {
        // Stored before the signal, so a woken waiter finds the final state. The release order
        // pairs with the acquire loads in WaitForAsyncMeshUpload, which makes the buffer pointers
        // written earlier visible too.
        command.state.store(state, std::memory_order_release);
        MeshUploadSemaphore().Signal(1);
    }

    // Job worker, after the read: the device's formats, the physics meshes, the mesh's copy.
    void PrepareMeshUploadJob(void* data)
    {
        AsyncMeshUploadCommand& command = *static_cast<AsyncMeshUploadCommand*>(data);
        // Without a conversion uploadSource is the read buffer itself and the bytes are used as
        // they were read.
        if (command.needsConversion)
            CopyChannelsBetween(command.vertexCount, command.sourceLayout.GetChannelMask(), command.sourceLayout,
                                command.readBuffer, command.destinationLayout, command.uploadSource);
        SharedMeshData& shared = command.mesh->GetWritableSharedData();
        VertexData& vertices = shared.vertexData;
        if (command.keepVertices)
        {
            // The mesh gets its own copy, because the upload's buffer is not the mesh's to keep.
            // Collision meshes are then cooked from that copy.
            vertices.AllocateStoredData(command.destinationSize);
            std::memcpy(vertices.GetDataPtr(), command.uploadSource, command.destinationSize);
            command.mesh->CookRequestedCollisionMeshes(command.cookRequests);
        }
        else if (command.cookRequests != 0)
        {
            // The mesh keeps no vertices but cooking needs them, so it borrows the upload's bytes
            // for this one call. The loan must end before the job does, or the mesh would go on
            // pointing into a buffer it does not own.
            vertices.LendData(command.uploadSource);
            command.mesh->CookRequestedCollisionMeshes(command.cookRequests);
            vertices.LendData(nullptr);
        }
        // The bytes stay where indexData points (the command's copy with triangle lists, or the
        // mesh's own bytes moved into the command); the mesh keeps an empty array.
        if (command.discardIndices && !command.movedIndices.empty())
            shared.indexBuffer.clear_dealloc();
        else if (command.discardIndices)
            command.movedIndices.swap(shared.indexBuffer);
    }

    JobFence OnMeshDataRead(bool success, const AsyncUploadParams& params)
    {
        AsyncMeshUploadCommand& command = *static_cast<AsyncMeshUploadCommand*>(params.userData);
        // A read that reports success but delivers a different number of bytes counts as failed
        // too.
        if (!success || params.readSize != command.size)
        {
            // The state has to be stored before the release: once the last reference is gone, the
            // command is reset and may already serve another mesh.
            Finish(command, kAsyncMeshUploadFailed);
            Release(&command);
            return JobFence();
        }
        command.readBuffer = params.buffer;
        // The extra buffer was requested only for a conversion, as the place for the converted
        // vertices.
        command.uploadSource = command.needsConversion ? params.extraBuffer : params.buffer;
        JobFence fence;
        // The job writes the bytes and the mesh data that the upload step depends on, so the step
        // must not run before this fence completes.
        ScheduleJob(fence, &PrepareMeshUploadJob, &command);
        return fence;
    }

    GfxBuffer* CreateFilledBuffer(GfxDevice& device, const AsyncMeshUploadCommand& command, uint64_t size,
                                  uint32_t stride, GfxBufferTarget target, const void* bytes)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.stride = stride;
        desc.target = target;
        desc.mode = command.dynamic ? kGfxBufferModeDynamic : kGfxBufferModeImmutable;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer == nullptr)
            return nullptr;
        // The bytes live until this step returns: the device copies them now.
        device.InitializeBuffer(buffer, bytes, 0);
        device.SetBufferName(buffer, command.name.c_str());
        return buffer;
    }

    AsyncUploadStep MeshUploadStep(GfxDevice& device, const AsyncUploadParams& params)
    {
        // The whole upload is done in one step: buffers first, then the index bytes are freed,
        // then the state is published, and the reference goes last.
        AsyncMeshUploadCommand& command = *static_cast<AsyncMeshUploadCommand*>(params.userData);
        const VertexData& layout = command.destinationLayout;
        for (int s = 0; s < kMaxVertexStreams && s < 4; ++s)
        {
            const VertexStream& stream = layout.GetStream(s);
            // Unused streams, and all streams of a mesh without vertices, keep their null pointer.
            // A used one takes its own part of the block: 1000 vertices with a stride of 32 give
            // 32000 bytes, starting at the stream's offset.
            if (stream.channelMask != 0 && command.vertexCount != 0)
                command.vertexBuffers[s] =
                    CreateFilledBuffer(device, command, uint64_t(command.vertexCount) * stream.stride, stream.stride,
                                       kGfxBufferTargetVertex, command.uploadSource + stream.offset);
        }
        // Sizes are multiplied in 64 bits; 300 indices of 2 bytes make a buffer of 600 bytes.
        if (command.indexCount != 0)
            command.indexBuffer =
                CreateFilledBuffer(device, command, uint64_t(command.indexCount) * command.indexStride,
                                   command.indexStride, kGfxBufferTargetIndex, command.indexData);
        // The device has copied the indices by now, so they can go. indexData may point into this
        // array and is cleared with it.
        command.movedIndices.clear_dealloc();
        command.indexData = nullptr;
        Finish(command, kAsyncMeshUploadReady);
        Release(&command);
        return kAsyncUploadFinished;
    }
} // namespace

AsyncMeshUploadCommand* AcquireAsyncMeshUploadCommand()
{
    AsyncMeshUploadCommand* command = Pool().Take();
    // This is the caller's reference, to be given up with ReleaseAsyncMeshUploadCommand. A relaxed
    // store is enough because nobody else holds the command yet.
    command->references.store(1, std::memory_order_relaxed);
    return command;
}

void ReleaseAsyncMeshUploadCommand(AsyncMeshUploadCommand*& command)
{
    // Accepts null. The caller's pointer is cleared as well, because the command may be recycled
    // at once.
    Release(command);
    command = nullptr;
}

void IssueAsyncMeshUpload(AsyncMeshUploadCommand& command)
{
    // The upload's own reference, taken before queueing because the callbacks may run and release
    // it before QueueUpload returns. The path, range, layouts, mesh and index fields must be
    // filled in by then.
    command.references.fetch_add(1, std::memory_order_relaxed);
    command.state.store(kAsyncMeshUploadPending, std::memory_order_relaxed);
    command.needsConversion = !VertexData::LayoutEquals(command.sourceLayout, command.destinationLayout);
    // Asks for room for the converted vertices beside the bytes read, or for nothing when the
    // layouts match.
    const uint32_t extra = command.needsConversion ? command.destinationSize : 0;
    AsyncUploadCallbacks callbacks;
    callbacks.readComplete = &OnMeshDataRead;
    callbacks.upload = &MeshUploadStep;
    callbacks.userData = &command;
    command.handle =
        GetAsyncUploadManager().QueueUpload(command.path.c_str(), command.offset, command.size, extra, callbacks);
}

AsyncMeshUploadState WaitForAsyncMeshUpload(AsyncMeshUploadCommand& command)
{
    // The caller must still hold its reference here, since the state is read from the command
    // itself.
    if (GetAsyncUploadManager().IsUploadDone(command.handle))
        return AsyncMeshUploadState(command.state.load(std::memory_order_acquire));
    // Without a device nobody runs the slices that start the read.
    if (!HasGfxDevice())
        return AsyncMeshUploadState(command.state.load(std::memory_order_acquire));
    GetGfxDevice().WaitForAsyncUpload(command.handle.request, command.handle.version,
                                      UpdateCurrentAsyncUploadSettings());
    // Behind a render thread the wait is only recorded; the semaphore is shared by all meshes.
    while (command.state.load(std::memory_order_acquire) == kAsyncMeshUploadPending)
        MeshUploadSemaphore().WaitForSignal();
    return AsyncMeshUploadState(command.state.load(std::memory_order_acquire));
}

const char* CheckAsyncMeshStream(const StreamingInfo& stream, const VertexData& sourceLayout, core::string& outPath)
{
    // Returns null when the stream can be used, otherwise a phrase naming the problem. The checks
    // build on one another: the size is compared only after the layout proves consistent, and the
    // file is opened last.
    const char* problem = ResolveStreamPath(stream.path.c_str(), outPath);
    if (problem != nullptr)
        return problem;
    if (!sourceLayout.HasConsistentStoredLayout(true))
        return "a vertex layout it cannot hold";
    if (uint64_t(stream.size) != uint64_t(sourceLayout.GetExpectedDataSize()) || stream.size == 0)
        return "a size that is not what its layout needs for its vertex count";
    File file;
    if (!file.Open(outPath.c_str(), kFileModeRead))
        return "a file that does not open";
    // The sum is made in 64 bits, so it does not wrap at the 32-bit limit. With a file of 1000
    // bytes, offset 900 and size 100 fit exactly, while size 101 is refused.
    if (uint64_t(stream.offset) + uint64_t(stream.size) > file.GetFileLength())
        return "a range past the end of the file";
    return nullptr;
}

void FillAsyncMeshUploadPool()
{
    // Adds this many commands on each call, whatever the pool already holds.
    Pool().Fill(kInitialPoolCommands);
}

void EmptyAsyncMeshUploadPool()
{
    Pool().Empty();
}

int GetAsyncMeshUploadPoolCount()
{
    // Counts idle commands only; those taken for an upload are left out until they are released.
    return Pool().Count();
}

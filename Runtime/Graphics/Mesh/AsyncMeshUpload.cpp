#include "Runtime/Graphics/Mesh/AsyncMeshUpload.h"

#include "Runtime/File/File.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/StreamPath.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <cstring>

struct AsyncMeshUploadCommand
{
    std::atomic<int32_t> references{1};
    std::atomic<int32_t> state{kAsyncMeshUploadPending};
    VertexData* vertices = nullptr;
    uint32_t size = 0;
    AsyncUploadHandle handle;
};

namespace
{
    CappedSemaphore& MeshUploadSemaphore()
    {
        static CappedSemaphore s_Semaphore(1);
        return s_Semaphore;
    }

    void Release(AsyncMeshUploadCommand* command)
    {
        if (command != nullptr && command->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            KOLVI_DELETE(command, kMemGfxDevice);
    }

    // On the file-read thread, while nobody else touches the mesh's vertex block.
    JobFence OnMeshDataRead(bool success, const AsyncUploadParams& params)
    {
        AsyncMeshUploadCommand* command = static_cast<AsyncMeshUploadCommand*>(params.userData);
        if (success && params.readSize == command->size)
        {
            command->vertices->AllocateStoredData(command->size);
            memcpy(command->vertices->GetDataPtr(), params.buffer, command->size);
            command->state.store(kAsyncMeshUploadReady, std::memory_order_release);
        }
        else
            command->state.store(kAsyncMeshUploadFailed, std::memory_order_release);
        MeshUploadSemaphore().Signal(1);
        if (!success)
            Release(command);
        return JobFence();
    }

    AsyncUploadStep MeshUploadStep(GfxDevice&, const AsyncUploadParams& params)
    {
        Release(static_cast<AsyncMeshUploadCommand*>(params.userData));
        return kAsyncUploadFinished;
    }
} // namespace

AsyncMeshUploadCommand* IssueAsyncMeshUpload(const StreamingInfo& stream, VertexData& vertices, const char* meshName,
                                             int instanceID)
{
    core::string path;
    const char* problem = ResolveStreamPath(stream.path.c_str(), path);
    if (problem == nullptr)
    {
        if (!vertices.HasConsistentStoredLayout(true))
            problem = "a vertex layout it cannot hold";
        else if (uint64_t(stream.size) != uint64_t(vertices.GetExpectedDataSize()) || stream.size == 0)
            problem = "a size that is not what its layout needs for its vertex count";
        else
        {
            File file;
            if (!file.Open(path.c_str(), kFileModeRead))
                problem = "a file that does not open";
            else if (uint64_t(stream.offset) + uint64_t(stream.size) > file.GetFileLength())
                problem = "a range past the end of the file";
        }
    }
    if (problem != nullptr)
    {
        ErrorStringObject(Format("Mesh '%s' has stream data (offset %u, size %u in %s) with %s", meshName,
                                 stream.offset, stream.size, path.c_str(), problem)
                              .c_str(),
                          instanceID);
        return nullptr;
    }
    AsyncMeshUploadCommand* command = KOLVI_NEW(AsyncMeshUploadCommand, kMemGfxDevice)();
    command->vertices = &vertices;
    command->size = stream.size;
    // One reference for the manager's side, released by the upload step or a failed read.
    command->references.fetch_add(1, std::memory_order_relaxed);
    AsyncUploadCallbacks callbacks;
    callbacks.readComplete = &OnMeshDataRead;
    callbacks.upload = &MeshUploadStep;
    callbacks.userData = command;
    command->handle = GetAsyncUploadManager().QueueUpload(path.c_str(), stream.offset, stream.size, 0, callbacks);
    return command;
}

AsyncMeshUploadState WaitForAsyncMeshUpload(AsyncMeshUploadCommand& command)
{
    // Without a device nobody runs the slices that start the read.
    if (!HasGfxDevice())
        return AsyncMeshUploadState(command.state.load(std::memory_order_acquire));
    if (!GetAsyncUploadManager().IsUploadDone(command.handle))
        GetGfxDevice().WaitForAsyncUpload(command.handle.request, command.handle.version,
                                          UpdateCurrentAsyncUploadSettings());
    // Behind a render thread the wait is only recorded; the semaphore is shared by all meshes.
    while (command.state.load(std::memory_order_acquire) == kAsyncMeshUploadPending)
        MeshUploadSemaphore().WaitForSignal();
    return AsyncMeshUploadState(command.state.load(std::memory_order_acquire));
}

void ReleaseAsyncMeshUploadCommand(AsyncMeshUploadCommand*& command)
{
    Release(command);
    command = nullptr;
}

#pragma once
// The asynchronous upload of a mesh whose vertex bytes lie in a resource file (its stream
// data): the bytes are read through the upload manager and go from its buffer straight into
// device buffers, without becoming the mesh's vertex block.
//
// The mesh fills a command on the loading thread (Mesh::FillAsyncUploadCommand) and issues it;
// once read, a job converts the bytes to the device's formats when the stored layout has a
// format the device cannot fetch (into the extra area behind the read bytes) and cooks the
// physics meshes the mesh asks for; then, on the thread that runs the device, the upload step
// creates one vertex buffer per stream of the device layout and the index buffer, fills and
// names them after the mesh, and marks the command ready. The main thread waits at awake and
// the mesh adopts the buffers.
//
// The buffers are created in the upload step, not in the job: a device links a buffer into its
// list (which only its own thread touches) when it creates or initialises it.
//
// Commands are pooled: 32 are made at start-up, more when all are out; a released command goes
// back to the pool, which is emptied at shutdown. Reference counts: acquire 1, issue 2; the
// upload step (or a failed read) drops one, the mesh drops the last after its wait.
//
// Threads: loading thread (fill, issue), file-read thread (read callback), job worker
// (conversion, cooking), the device's thread (upload step), main thread (wait, adoption).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class GfxBuffer;
class Mesh;
struct AtomicNode;
struct StreamingInfo;

enum AsyncMeshUploadState : int32_t
{
    kAsyncMeshUploadPending = 0,
    kAsyncMeshUploadReady = 1,
    kAsyncMeshUploadFailed = 2,
};

struct AsyncMeshUploadCommand
{
    AsyncMeshUploadCommand()
        : sourceLayout(kMemGfxDevice), destinationLayout(kMemGfxDevice), movedIndices(kMemGfxDevice)
    {
    }
    AsyncMeshUploadCommand(const AsyncMeshUploadCommand&) = delete;
    AsyncMeshUploadCommand& operator=(const AsyncMeshUploadCommand&) = delete;

    std::atomic<int32_t> references{0};
    // The resolved file of the stream data, its offset and size.
    core::string path;
    uint32_t offset = 0;
    uint32_t size = 0;
    // The layout of the bytes in the file, and the one the device takes (layouts only).
    VertexData sourceLayout;
    VertexData destinationLayout;
    bool needsConversion = false;
    uint32_t destinationSize = 0;
    uint32_t vertexCount = 0;
    const uint8_t* indexData = nullptr;
    uint32_t indexCount = 0;
    uint32_t indexStride = 2;
    bool dynamic = false;
    bool discardIndices = false;
    // The mesh keeps a CPU copy of the vertices (readable or skinned meshes read them).
    bool keepVertices = false;
    core::string name;
    Mesh* mesh = nullptr;
    int32_t cookRequests = 0;
    // The manager's buffer of read bytes, and what is uploaded: those bytes, or the
    // conversion area behind them.
    uint8_t* readBuffer = nullptr;
    uint8_t* uploadSource = nullptr;
    GfxBuffer* vertexBuffers[4] = {};
    GfxBuffer* indexBuffer = nullptr;
    std::atomic<int32_t> state{kAsyncMeshUploadPending};
    AsyncUploadHandle handle;
    // Index bytes the device still has to copy that the mesh does not hold: its own bytes moved
    // in (discarded indices), or a copy followed by the triangle lists of strip and quad sub-meshes.
    dynamic_array<uint8_t> movedIndices;
    // The pool's node that carries the command.
    AtomicNode* node = nullptr;
};

// A command from the pool (a new one when the pool is empty), with one reference.
AsyncMeshUploadCommand* AcquireAsyncMeshUploadCommand();
// Drops one reference; the last puts the command back in the pool, emptied. Nulls the pointer.
void ReleaseAsyncMeshUploadCommand(AsyncMeshUploadCommand*& command);
// Starts the read of a filled command; loading thread.
void IssueAsyncMeshUpload(AsyncMeshUploadCommand& command);
// Main thread: the state once the read and the upload have finished (1 ready, 2 failed).
AsyncMeshUploadState WaitForAsyncMeshUpload(AsyncMeshUploadCommand& command);

// What is wrong with a stream record for the layout of its bytes (its size must be what the
// layout needs for its vertex count, its range inside the file), or null with outPath set to
// the file.
const char* CheckAsyncMeshStream(const StreamingInfo& stream, const VertexData& sourceLayout, core::string& outPath);

// The pool's start-up fill and shutdown emptying (registered at start-up; tests call them).
void FillAsyncMeshUploadPool();
void EmptyAsyncMeshUploadPool();
// Commands waiting in the pool.
int GetAsyncMeshUploadPoolCount();

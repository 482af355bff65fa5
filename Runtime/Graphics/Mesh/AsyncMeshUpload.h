#pragma once
// The mesh side of the asynchronous upload: a mesh whose vertex bytes lie in a resource file
// (its stream data) has them read through the upload manager, straight into its vertex block
// on the file-read thread while the mesh is not yet awake; the main thread waits for them at
// awake and uploads the mesh as usual (a mesh that is not readable drops the block again).
//
// The stored record is checked before anything is read: its size must be what the stored
// layout needs for the vertex count, and its range must lie inside the file. A record that
// does not fit or a failed read leaves the mesh empty with "Failed loading async data for
// mesh".
//
// Ownership: the mesh owns its command; the command stays until the mesh released it and
// the manager has finished with it (a reference each).

#include "Runtime/GfxDevice/AsyncUploadManager.h"

#include <cstdint>

class VertexData;
struct StreamingInfo;
struct AsyncMeshUploadCommand;

enum AsyncMeshUploadState : int32_t
{
    kAsyncMeshUploadPending = 0,
    kAsyncMeshUploadReady = 1,
    kAsyncMeshUploadFailed = 2,
};

// Null (after one error naming the mesh) when the record does not fit its layout or file.
// The vertex block must stay untouched until WaitForAsyncMeshUpload returned.
AsyncMeshUploadCommand* IssueAsyncMeshUpload(const StreamingInfo& stream, VertexData& vertices, const char* meshName,
                                             int instanceID);
// Main thread: the state once the read has finished.
AsyncMeshUploadState WaitForAsyncMeshUpload(AsyncMeshUploadCommand& command);
// Drops the mesh's reference; the command goes once the manager has finished with it too.
void ReleaseAsyncMeshUploadCommand(AsyncMeshUploadCommand*& command);

#pragma once
// AsyncUploadManager: brings resource data kept outside serialized objects (a texture's
// or a mesh's stream data) from a file into one ring buffer without blocking the thread
// that asks, lets the owner prepare it on job threads, and hands it to the thread that
// owns the graphics device in time-limited slices, so a large upload spreads over frames.
// It knows nothing of textures or meshes: an owner describes a request by path, offset,
// read size, scratch size and two callbacks, and gets a handle that tells when it is done.
//
// Threads: any thread queues; the file-read thread completes reads and calls readComplete;
// job workers run what readComplete scheduled; upload callbacks, AsyncResourceUpload and
// WaitForUpload run on the thread that owns the device. Reads start only after the first
// time slice has configured the ring's size, at most kReadSlotCount at once, strictly in
// queueing order.
// Failures: a failed or short read completes the request without an upload callback (the
// owner hears readComplete(false)); a request larger than kMaxRingBytes is failed the
// same way instead of growing the ring to a size a damaged record asks for.

#include "Runtime/Jobs/JobFence.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
struct AsyncUploadRequest;

// What both callbacks see: the buffer holds the read bytes, then the extra scratch bytes.
struct AsyncUploadParams
{
    void* userData = nullptr;
    uint8_t* buffer = nullptr;
    uint32_t readSize = 0;
    uint8_t* extraBuffer = nullptr;
    uint32_t extraSize = 0;
};

enum AsyncUploadStep : int32_t
{
    kAsyncUploadFinished = 0,
    // Call again; this slice may go on with it.
    kAsyncUploadContinue = 1,
    // Call again in a later slice.
    kAsyncUploadLater = 2,
};

// Called once on the file-read thread; the upload callback waits for the returned fence.
using AsyncUploadReadComplete = JobFence (*)(bool success, const AsyncUploadParams& params);
// Called on the device thread until it answers kAsyncUploadFinished.
using AsyncUploadStepFunction = AsyncUploadStep (*)(GfxDevice& device, const AsyncUploadParams& params);

// An owner's callbacks for one request (not a seam: every request brings its own).
struct AsyncUploadCallbacks
{
    AsyncUploadReadComplete readComplete = nullptr;
    AsyncUploadStepFunction upload = nullptr;
    void* userData = nullptr;
};

// Complete once the request's version has moved past the handle's. A null request means
// nothing was queued: treat it as complete.
struct AsyncUploadHandle
{
    AsyncUploadRequest* request = nullptr;
    uint32_t version = 0;
    bool IsNull() const { return request == nullptr; }
};

struct AsyncUploadSettings
{
    int32_t bufferSizeMB = 16;
    bool persistentBuffer = true;
};

class AsyncUploadManager
{
  public:
    static constexpr int kReadSlotCount = 32;
    static constexpr uint64_t kMaxRingBytes = 512ull * 1024 * 1024;

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Any thread. The path is copied.
    AsyncUploadHandle QueueUpload(const char* path, uint32_t offset, uint32_t readSize, uint32_t extraSize,
                                  const AsyncUploadCallbacks& callbacks);
    bool IsUploadDone(const AsyncUploadHandle& handle) const;
    // One time slice; device thread.
    void AsyncResourceUpload(GfxDevice& device, int timeSliceMs, const AsyncUploadSettings& settings);
    // Returns once the request has completed, running slices meanwhile; device thread.
    void WaitForUpload(GfxDevice& device, AsyncUploadRequest* request, uint32_t version,
                       const AsyncUploadSettings& settings);
    void SignalWork();

    // For tests: requests queued whose read has not completed; the ring's capacity (0 without one).
    int GetPendingCount() const;
    uint64_t GetRingCapacity() const;

    struct Impl;

  private:
    Impl* m_Impl;
};

AsyncUploadManager& GetAsyncUploadManager();

// The word of the handle's request that moves on from the handle's version when the request
// completes (null for a null handle), for a waiter that only watches it.
const std::atomic<uint32_t>* GetUploadVersionRecord(const AsyncUploadHandle& handle);

// The settings as the devices pass them (GfxDevice::ProcessAsyncUploads and
// WaitForAsyncUpload take a pointer to one): a render thread may read them while the main
// thread stores the next frame's values.
struct SharedAsyncUploadSettings
{
    std::atomic<int32_t> bufferSizeMB{16};
    std::atomic<bool> persistentBuffer{true};

    void Store(const AsyncUploadSettings& settings);
    AsyncUploadSettings Load() const;
};
// Null gives the defaults.
AsyncUploadSettings LoadAsyncUploadSettings(const void* shared);

// The settings of the current quality level (the defaults without quality settings), stored
// where the devices read them. Main thread.
SharedAsyncUploadSettings* UpdateCurrentAsyncUploadSettings(int* timeSliceMs = nullptr);
// The per-frame entry: one slice of the current quality level's time slice through
// GfxDevice::ProcessAsyncUploads, at least `minimumSliceMs` long. Main thread; nothing
// without a device.
void UpdateAsyncUploads(int minimumSliceMs = 0);

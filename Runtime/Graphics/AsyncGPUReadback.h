#pragma once
// Asynchronous GPU read-back: copies a texture region (or a compute buffer's bytes) from
// the GPU into CPU memory without stalling the frame. AsyncGPUReadbackData is one
// read-back with its destination memory and the device's object for it; native callers
// poll it themselves. AsyncGPUReadbackManager owns the read-backs requested through it,
// polls them once per frame ("EarlyUpdate/UpdateAsyncReadbackManager") and recycles them
// one frame after they completed; a request value {node, version} reads as done and in
// error once its node has been recycled. A request may carry one managed completion
// callback (an Action of the request), kept under a strong collector handle until the
// request completes and then called once, on the main thread, from that frame's step.
//
// Storage: destinations up to 64 bytes live inside the record, larger ones are one
// allocation (label TempBackgroundJobAlloc, 16-byte aligned). Manager nodes are reused
// through a free list and freed at shutdown.
// Threading: main thread; only the device object is shared with the render thread.

#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class Texture;

class AsyncGPUReadbackData
{
  public:
    static const int32_t kStatusError = GfxAsyncReadbackData::kStatusNone;

    AsyncGPUReadbackData() = default;
    ~AsyncGPUReadbackData() { Release(); }
    AsyncGPUReadbackData(const AsyncGPUReadbackData&) = delete;
    AsyncGPUReadbackData& operator=(const AsyncGPUReadbackData&) = delete;

    // Makes room for `capacity` bytes and creates the device object.
    void Init(uint64_t capacity);
    int32_t RequestBuffer(GfxBuffer* buffer, uint32_t size, uint32_t offset);
    int32_t RequestTexture(Texture* texture, int mip, int x, int width, int y, int height, int z, int depth,
                           GraphicsFormat destinationFormat);
    // Advances a pending read-back (waiting for it with `wait`) and returns the status.
    int32_t Update(bool wait);
    int32_t GetStatus() const;
    // Waits for a pending read-back, then frees everything.
    void Release();

    const AsyncReadbackRequest& GetDescriptor() const { return m_Descriptor; }
    uint8_t* GetDestination() const { return m_Destination; }
    uint32_t GetLayerDataSize() const { return m_LayerDataSize; }

  private:
    GfxAsyncReadbackData* m_DeviceData = nullptr;
    AsyncReadbackRequest m_Descriptor;
    uint8_t* m_Destination = nullptr;
    bool m_HeapDestination = false;
    uint32_t m_LayerDataSize = 0;
    uint64_t m_Capacity = 0;
    alignas(16) uint8_t m_Inline[64] = {};
};

// The bytes a texture read-back needs, or 0 after logging why it cannot be made.
uint32_t ValidateTextureReadback(Texture* texture, int mip, int x, int width, int y, int height, int z, int depth,
                                 GraphicsFormat destinationFormat);
// The bytes a buffer read-back copies (`size`), or 0 after logging why it cannot be made.
uint32_t ValidateBufferReadback(const GfxBuffer* buffer, uint32_t size, uint32_t offset);
// The colour format of a texture of any kind (0 for kinds without one).
GraphicsFormat GetTextureGraphicsFormat(const Texture* texture);

class AsyncGPUReadbackManager
{
  public:
    struct Node;
    // A request as managed code holds it; valid while the node's version matches.
    struct Request
    {
        Node* node = nullptr;
        int32_t version = 0;

        bool IsValid() const;
        bool IsDone() const;
        bool HasError() const;
        int GetLayerCount() const;
        uint32_t GetLayerDataSize() const;
        // Null unless the data has arrived; any layer index is accepted.
        const uint8_t* GetDataRaw(int layer) const;
        // Blocks until a pending read-back has arrived (or failed); the data then stays until
        // the frame step after next recycles it, as for one that arrived by itself.
        void WaitForCompletion() const;
    };

    static AsyncGPUReadbackManager& GetInstance();
    static void Shutdown();

    Request RequestTexture(Texture* texture, int mip);
    // `size` bytes of the buffer from byte `offset`; an invalid request when they cannot be read.
    Request RequestBuffer(GfxBuffer* buffer, uint32_t size, uint32_t offset);
    Request RequestTextureRegion(Texture* texture, int mip, int x, int width, int y, int height, int z, int depth,
                                 GraphicsFormat destinationFormat);
    // Replaces the request's callback. A null callback only drops the earlier one; a pending
    // request keeps the new one until it completes; a request that is done (or stale) calls
    // it at once. The callback receives the request value; an exception it throws is logged.
    void SetScriptingCallback(const Request& request, ScriptingObjectPtr callback);
    // The per-frame step: recycles last frame's completed requests, then moves the ones
    // that stopped pending to the completed list and calls their callbacks.
    void Update();
    void ReleaseAll();
    int GetInFlightCount() const;

  private:
    AsyncGPUReadbackManager() = default;
    ~AsyncGPUReadbackManager();
    void Recycle(Node* node);
    // A node from the free list (or a new one) holding `size` bytes, queued as in flight.
    Node* TakeNode(uint32_t size);

    Node* m_InFlight = nullptr;
    Node* m_Completed = nullptr;
    Node* m_Free = nullptr;
};

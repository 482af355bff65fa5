#pragma once
// The base of a device's asynchronous read-back objects: a status the caller polls.
// Back ends derive their own record (the Metal device's read-back); the base device
// creates bare records that report "none" (it cannot read back asynchronously).
//
// Ownership: created and destroyed through the device (CreateAsyncReadbackData,
// DestroyAsyncReadbackData) under the device's memory label.

#include <cstdint>

class GfxAsyncReadbackData
{
  public:
    enum Status : int32_t
    {
        kStatusDone = 0,
        kStatusPending = 1,
        kStatusNone = 0x7FFFFFFF, // idle or failed
    };

    virtual ~GfxAsyncReadbackData() {}

    int32_t status = kStatusNone;
};

// One asynchronous read-back request: a compute buffer's bytes (kind 0; x is the byte
// offset, width the byte size) or a texture region (kinds 1 to 5; 2 is a 3D texture,
// whose z and depth are planes; the others read slices z .. z + depth - 1).
struct AsyncReadbackRequest
{
    uint32_t resource = 0; // compute-buffer ID or texture ID
    void* destination = nullptr;
    uint32_t format = 0; // GraphicsFormat of the destination
    int32_t kind = 0;
    uint32_t x = 0, y = 0, z = 0;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t mipLevel = 0;
};

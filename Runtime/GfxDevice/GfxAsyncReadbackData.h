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

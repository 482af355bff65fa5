#pragma once
// GPU frame objects: device objects that commands of several frames use (BeginGpuObjectUse,
// EndGpuObjectUse) and that the main thread and the render thread both hold. A counted
// reference keeps one alive; the last release hands its device resource back through the
// device's ReleaseGpuObjectResource and returns the object to its pool, from which the next
// acquisition takes it again.
//
// Threading: references are taken and dropped on any thread (atomic, full barrier); the
// thread that drops the last one releases the resource with the device it names (the render
// thread's real device behind a threaded client, the only device otherwise).

#include <atomic>
#include <cstddef>
#include <cstdint>

class GfxDevice;

struct GpuFrameObject
{
    std::atomic<int32_t> refCount{0};
    // The frame stamp of the object's last use, written by the back ends' BeginGpuObjectUse.
    std::atomic<uint64_t> lastUse{0};
    // The device resource behind the object (the caller's; the device takes it back).
    void* resource = nullptr;
    GpuFrameObject* nextFree = nullptr;
};

// An object from the pool (a new one when the pool is empty) holding one reference.
GpuFrameObject* AcquireGpuFrameObject(void* resource);
void RetainGpuFrameObject(GpuFrameObject& object);
// Drops one reference; the last one calls device.ReleaseGpuObjectResource(object), clears
// the object and pools it. Null does nothing.
void ReleaseGpuFrameObject(GpuFrameObject* object, GfxDevice& device);
// Objects waiting in the pool.
size_t GetPooledGpuFrameObjectCount();

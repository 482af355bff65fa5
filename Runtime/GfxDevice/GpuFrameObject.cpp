/*
 * Recycles small reference-counted objects through one process-wide free list guarded by a mutex.
 * Acquiring pops an object or makes one, and the release that takes the count from 1 to 0 gives
 * the resource back and pushes the object again.
 */
#include "Runtime/GfxDevice/GpuFrameObject.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <memory>
#include <mutex>
#include <vector>

namespace
{
    // The pool keeps every object it ever made (objects are small and reused), so a pointer
    // the render thread still reads is never freed under it.
    struct GpuFrameObjectPool
    {
        std::mutex mutex;
        GpuFrameObject* free = nullptr;
        size_t freeCount = 0;
        // Owns the objects; the free list only links through them.
        std::vector<std::unique_ptr<GpuFrameObject>> all;
    };

    GpuFrameObjectPool& Pool()
    {
        static GpuFrameObjectPool s_Pool;
        return s_Pool;
    }
} // namespace

GpuFrameObject* AcquireGpuFrameObject(void* resource)
{
    GpuFrameObjectPool& pool = Pool();
    GpuFrameObject* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.free != nullptr)
        {
            object = pool.free;
            pool.free = object->nextFree;
            --pool.freeCount;
        }
        else
        {
            pool.all.push_back(std::make_unique<GpuFrameObject>());
            object = pool.all.back().get();
        }
    }
    // Written outside the lock, since a popped object belongs to this caller alone until it is
    // handed on.
    object->nextFree = nullptr;
    object->resource = resource;
    object->lastUse.store(0);
    object->refCount.store(1, std::memory_order_seq_cst);
    return object;
}

void RetainGpuFrameObject(GpuFrameObject& object)
{
    object.refCount.fetch_add(1, std::memory_order_seq_cst);
}

void ReleaseGpuFrameObject(GpuFrameObject* object, GfxDevice& device)
{
    if (object == nullptr || object->refCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // The resource must go before the object is pooled: once on the free list, another thread may
    // take it and overwrite `resource`.
    device.ReleaseGpuObjectResource(object);
    object->resource = nullptr;
    GpuFrameObjectPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    object->nextFree = pool.free;
    pool.free = object;
    ++pool.freeCount;
}

size_t GetPooledGpuFrameObjectCount()
{
    GpuFrameObjectPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.freeCount;
}

#include "Modules/ParticleSystem/ParticleBufferPool.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr uint64_t kNotHanded = UINT64_MAX;

    struct PoolEntry
    {
        GfxBuffer* buffer = nullptr;
        // The open whole-buffer write, null while the buffer is handed out or not mapped yet.
        void* mapped = nullptr;
        // The main thread's frame that took it, kNotHanded while free. Frames are counted on
        // both sides (the frame-end task's two halves), so the render side knows which of
        // the handed-out buffers the frame it ends has finished with, however far ahead the
        // main thread runs: a frame number is the parity of a frame that is never confused
        // with the one two frames later.
        uint64_t handedIn = kNotHanded;
    };

    struct PoolList
    {
        ParticleBufferKind kind;
        uint32_t initialBytes;
        std::vector<PoolEntry> entries;
        uint32_t wantedBytes = 0;
        uint32_t wantedCount = 0;
        uint32_t bufferBytes = 0; // the size the entries' buffers were made with
    };

    struct Pool
    {
        Mutex lock;
        PoolList lists[2] = {{ParticleBufferKind::Vertex, ParticleBufferPoolStats::kInitialVertexBytes, {}},
                             {ParticleBufferKind::Index, ParticleBufferPoolStats::kInitialIndexBytes, {}}};
        struct Retired
        {
            GfxBuffer* buffer;
            uint64_t deleteAt; // the render side's frame whose end deletes it
        };
        std::vector<Retired> retired;
        GfxDevice* registeredWith = nullptr;
        GfxDevice* device = nullptr; // the device (client) the buffers were made through
        uint64_t mainFrame = 0;
        uint64_t renderFrame = 0;
        bool shuttingDown = false;
        bool announced = false;
        uint64_t handedOut = 0;
    };

    Pool& GetPool()
    {
        static Pool s_Pool;
        return s_Pool;
    }

    PoolList& ListOf(Pool& pool, ParticleBufferKind kind)
    {
        return pool.lists[kind == ParticleBufferKind::Vertex ? 0 : 1];
    }

    GfxBuffer* CreatePoolBuffer(GfxDevice& device, ParticleBufferKind kind, uint32_t bytes)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.target = kind == ParticleBufferKind::Vertex ? kGfxBufferTargetVertex : kGfxBufferTargetIndex;
        // Written whole by the CPU every use, read by the GPU in the frame that wrote it.
        desc.mode = kGfxBufferModeDynamic;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer != nullptr)
            device.InitializeBuffer(buffer, nullptr, 0);
        return buffer;
    }

    // The size a request of `bytes` asks the buffers to grow to: the first power of 1.5 at
    // least as large, truncated.
    uint32_t GrownSize(uint32_t bytes)
    {
        const double exponent = std::ceil(std::log(double(std::max(bytes, 1u))) / 0.4054651);
        const double grown = std::pow(1.5, exponent);
        return grown >= double(UINT32_MAX) ? UINT32_MAX : uint32_t(grown);
    }

    bool PoolServes(const GfxDevice& device)
    {
        return device.IsDeviceClient() && !IsRendererKindWithoutBufferPool(device);
    }

    void RenderSideMaintenance(Pool& pool, GfxDevice& device)
    {
        Mutex::AutoLock lock(pool.lock);
        const uint64_t frame = pool.renderFrame;
        // Retired buffers go at the end of the frame after their last use: the draws of the
        // frame that wrote them have been submitted.
        size_t kept = 0;
        for (const Pool::Retired& retired : pool.retired)
        {
            if (retired.deleteAt <= frame)
                device.DeleteBuffer(retired.buffer);
            else
                pool.retired[kept++] = retired;
        }
        pool.retired.resize(kept);
        for (PoolList& list : pool.lists)
        {
            if (list.entries.empty())
                continue;
            if (list.bufferBytes < list.wantedBytes && !pool.shuttingDown)
            {
                for (PoolEntry& entry : list.entries)
                {
                    // A buffer the main thread already handed out in a later frame is still
                    // being written; it is deleted only after that frame's end.
                    if (entry.mapped != nullptr)
                        device.EndBufferWrite(entry.buffer, 0);
                    const uint64_t lastUse =
                        entry.handedIn != kNotHanded && entry.handedIn > frame ? entry.handedIn : frame;
                    if (entry.buffer != nullptr)
                        pool.retired.push_back(Pool::Retired{entry.buffer, lastUse + 1});
                    entry.buffer = CreatePoolBuffer(device, list.kind, list.wantedBytes);
                    entry.mapped = nullptr;
                }
                list.bufferBytes = list.wantedBytes;
            }
            if (list.entries.size() < list.wantedCount && !pool.shuttingDown)
            {
                const size_t first = list.entries.size();
                list.entries.resize(list.wantedCount);
                for (size_t i = first; i < list.entries.size(); ++i)
                    list.entries[i].buffer = CreatePoolBuffer(device, list.kind, list.bufferBytes);
            }
            for (PoolEntry& entry : list.entries)
            {
                if (pool.shuttingDown)
                {
                    if (entry.mapped != nullptr)
                        device.EndBufferWrite(entry.buffer, 0);
                    entry.mapped = nullptr;
                    continue;
                }
                // Handed out in the frame that ends here or before: its draw or the frame's
                // end has ended its write. Later frames' buffers are still being written.
                if (entry.handedIn != kNotHanded && entry.handedIn <= frame)
                    entry.handedIn = kNotHanded;
                if (entry.mapped == nullptr && entry.handedIn == kNotHanded && entry.buffer != nullptr)
                    entry.mapped = device.BeginBufferWrite(entry.buffer, 0, 0);
            }
        }
        ++pool.renderFrame;
        pool.shuttingDown = false;
    }

    void ShutdownOnRenderSide(GfxDevice& device, bool onRenderSide)
    {
        if (onRenderSide)
            RenderSideMaintenance(GetPool(), device);
    }
} // namespace

bool IsRendererKindWithoutBufferPool(const GfxDevice& device)
{
    // The same renderers hand out frame geometry from a pool of their own.
    return UsesPooledGeometryBuffers(device);
}

void InitializeParticleBufferPools()
{
    Pool& pool = GetPool();
    GfxDevice* device = pool.device;
    if (device == nullptr)
        return;
    // Made outside the lock: through the threaded client a creation may wait for room in
    // the command stream, which the render thread makes only once it has the lock.
    GfxBuffer* first[2];
    for (int i = 0; i < 2; ++i)
        first[i] = CreatePoolBuffer(*device, pool.lists[i].kind, pool.lists[i].initialBytes);
    {
        Mutex::AutoLock lock(pool.lock);
        for (int i = 0; i < 2; ++i)
        {
            PoolList& list = pool.lists[i];
            list.entries.assign(1, PoolEntry());
            list.wantedBytes = list.bufferBytes = list.initialBytes;
            list.wantedCount = 1;
            list.entries[0].buffer = first[i];
        }
        pool.handedOut = 0;
    }
    CallbackArray& shutdown = GlobalCallbacks::Get().playerWillShutdown;
    if (!shutdown.IsRegistered(&ShutdownParticleBufferPool))
        shutdown.Register(&ShutdownParticleBufferPool);
}

GeometryBufferRef AcquirePooledBuffer(GfxDevice& device, ParticleBufferKind kind, uint32_t size)
{
    Pool& pool = GetPool();
    if (!PoolServes(device))
        return GeometryBufferRef();
    if (pool.registeredWith != &device)
    {
        // A new device: the old one's buffers and its pending frame ends went with it.
        {
            Mutex::AutoLock lock(pool.lock);
            for (PoolList& list : pool.lists)
            {
                list.entries.clear();
                list.bufferBytes = 0;
            }
            pool.retired.clear();
            pool.mainFrame = pool.renderFrame = 0;
        }
        pool.registeredWith = pool.device = &device;
        device.RegisterEndOfFrameTask(&ParticleBufferPoolFrameCallback);
    }
    bool empty;
    {
        Mutex::AutoLock lock(pool.lock);
        empty = pool.lists[0].entries.empty();
    }
    if (empty)
        InitializeParticleBufferPools();
    Mutex::AutoLock lock(pool.lock);
    PoolList& list = ListOf(pool, kind);

    bool allBusy = true;
    for (PoolEntry& entry : list.entries)
    {
        const bool busy = entry.handedIn != kNotHanded;
        allBusy = allBusy && busy;
        if (busy || entry.mapped == nullptr || list.bufferBytes < size)
            continue;
        entry.handedIn = pool.mainFrame;
        GeometryBufferRef ref;
        ref.buffer = entry.buffer;
        ref.kind = uint32_t(kind);
        ref.offset = 0;
        ref.mapped = entry.mapped;
        // One use a mapping: the render side maps it again after this frame.
        entry.mapped = nullptr;
        ++pool.handedOut;
        if (!pool.announced)
        {
            pool.announced = true;
            LogPrintf("Particles: geometry jobs write into pooled buffers\n");
        }
        return ref;
    }
    if (allBusy)
        ++list.wantedCount;
    if (list.bufferBytes < size)
        list.wantedBytes = std::max(list.wantedBytes, GrownSize(size));
    return GeometryBufferRef();
}

void ParticleBufferPoolFrameCallback(GfxDevice& device, bool onRenderSide)
{
    Pool& pool = GetPool();
    if (!onRenderSide)
    {
        Mutex::AutoLock lock(pool.lock);
        ++pool.mainFrame;
        return;
    }
    RenderSideMaintenance(pool, device);
}

void ShutdownParticleBufferPool()
{
    Pool& pool = GetPool();
    GfxDevice* device = pool.device;
    if (device == nullptr)
        return;
    {
        Mutex::AutoLock lock(pool.lock);
        if (pool.lists[0].entries.empty())
            return;
    }
    // The next acquire, on whatever device, starts a new pool.
    pool.registeredWith = pool.device = nullptr;
    if (device != GetGfxDeviceUnchecked())
    {
        // The device that made the buffers is gone, and its buffers with it.
        Mutex::AutoLock lock(pool.lock);
        for (PoolList& list : pool.lists)
            list.entries.clear();
        pool.retired.clear();
        return;
    }
    // Jobs still writing into handed-out buffers finish (and end their writes) first.
    device->FinishPendingGeometryJobs();
    {
        Mutex::AutoLock lock(pool.lock);
        pool.shuttingDown = true;
    }
    device->InvokeWithDevice(&ShutdownOnRenderSide);
    device->WaitOnCPUFence(device->InsertCPUFence());
    ParticleBufferPoolStats stats = GetParticleBufferPoolStats();
    std::vector<GfxBuffer*> buffers;
    {
        Mutex::AutoLock lock(pool.lock);
        for (const Pool::Retired& retired : pool.retired)
            buffers.push_back(retired.buffer);
        pool.retired.clear();
        for (PoolList& list : pool.lists)
        {
            for (const PoolEntry& entry : list.entries)
                if (entry.buffer != nullptr)
                    buffers.push_back(entry.buffer);
            list.entries.clear();
            list.bufferBytes = 0;
        }
    }
    for (GfxBuffer* buffer : buffers)
        device->DeleteBuffer(buffer);
    LogPrintf("Particles: buffer pool released %u vertex buffers of %u bytes and %u index buffers of %u bytes; "
              "%llu passes wrote into them\n",
              stats.vertexBuffers, stats.vertexBytes, stats.indexBuffers, stats.indexBytes,
              static_cast<unsigned long long>(stats.handedOut));
}

ParticleBufferPoolStats GetParticleBufferPoolStats()
{
    Pool& pool = GetPool();
    Mutex::AutoLock lock(pool.lock);
    ParticleBufferPoolStats stats;
    stats.vertexBuffers = uint32_t(pool.lists[0].entries.size());
    stats.indexBuffers = uint32_t(pool.lists[1].entries.size());
    stats.vertexBytes = pool.lists[0].bufferBytes;
    stats.indexBytes = pool.lists[1].bufferBytes;
    stats.wantedVertexBytes = pool.lists[0].wantedBytes;
    stats.wantedIndexBytes = pool.lists[1].wantedBytes;
    stats.wantedVertexBuffers = pool.lists[0].wantedCount;
    stats.wantedIndexBuffers = pool.lists[1].wantedCount;
    stats.handedOut = pool.handedOut;
    return stats;
}

/*
 * Turns gathered frame times into reports and runs GPU read-backs. RequestAsyncReadback blits a
 * buffer or texture region into a staging buffer, marks the record pending and commits. The
 * completion handler later copies or converts the bytes into the request's destination and then
 * stores the done status, which WaitAsyncReadback polls for. The handler holds the record and the
 * destination as plain pointers, so both must stay valid until it has run. Records are built in a
 * pool's memory and must go back through FreeAsyncReadbackData.
 */
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"

#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include "platform/metal/Device.h"

#include <cstring>
#include <memory>
#include <sched.h>

void FrameTimingManagerMetal::FillFrameReport(FrameTimingReport& report)
{
    // Zero means not set yet. The present time is then taken as the start, so the CPU time below
    // is not measured from zero.
    if (m_FirstFrameTime == 0)
        m_FirstFrameTime = m_PresentTime;
    report.presentTime = m_PresentTime;
    report.cpuFrameTime = double(m_CompleteTime - m_FirstFrameTime) / 10000.0;
    report.completeTime = m_CompleteTime;
    // The two GPU times are in seconds, so 0.004 and 0.002 are reported as 6 milliseconds.
    report.gpuFrameTime = (m_MainGpuTime + m_ComputeGpuTime) * 1000.0;
    report.heightScale = m_HeightScale;
    report.widthScale = m_WidthScale;
    report.syncInterval = m_SyncInterval;
}

float FrameTimingManagerMetal::GetDisplayRefreshRate()
{
    MetalPlatformService& platform = MetalPlatformService::Get();
    const int rate = platform.ScreenMaximumFramesPerSecond();
    return rate > 0 ? float(rate) : 60.0f;
}

namespace
{
    void SetStatus(GfxAsyncReadbackData* data, int32_t status)
    {
        // The release store pairs with the acquire load in GetStatus: a thread that sees the done
        // status also sees the bytes the handler wrote to the destination before it.
        __atomic_store_n(&data->status, status, __ATOMIC_RELEASE);
    }

    int32_t GetStatus(const GfxAsyncReadbackData* data)
    {
        return __atomic_load_n(&data->status, __ATOMIC_ACQUIRE);
    }
} // namespace

AsyncReadbackDataMetal* NewAsyncReadbackData(FixedSizeAllocator& pool)
{
    void* memory = pool.Allocate();
    // An exhausted pool gives null, which the other read-back functions accept and ignore.
    if (memory == nullptr)
        return nullptr;
    AsyncReadbackDataMetal* data = new (memory) AsyncReadbackDataMetal();
    data->status = GfxAsyncReadbackData::kStatusNone;
    return data;
}

void FreeAsyncReadbackData(FixedSizeAllocator& pool, AsyncReadbackDataMetal* data)
{
    if (data == nullptr)
        return;
    // The object was built by placement new in pool memory, so its destructor is called by hand
    // and the memory returns to the pool.
    data->~AsyncReadbackDataMetal();
    pool.Free(data);
}

void RequestAsyncReadback(GfxDeviceMetal& device, AsyncReadbackDataMetal* data, const AsyncReadbackRequest& request)
{
    if (data == nullptr)
        return;
    // Metal allows one open encoder per command buffer, so the render pass must end before a blit
    // encoder can start.
    device.FinishRenderPass(true);
    MetalCommandContext& context = device.GetContext();
    mtl::Device* metal = GetMetalDevice();
    if (metal == nullptr)
        return;
    // The completion handlers capture this copy, since they run after the function has returned
    // and the caller's request may be gone.
    const AsyncReadbackRequest r = request;
    if (r.kind == 0)
    {
        BufferMetal* buffer = device.FindComputeBuffer(r.resource);
        if (buffer == nullptr || buffer->GetMetalBuffer() == nullptr)
            return;
        // Marks the region as in use this frame, so that a CPU write to a renaming buffer moves to
        // a fresh region instead of changing the bytes before the GPU has copied them.
        buffer->StampFrame();
        const uint64_t contents = buffer->GetStorage().size - buffer->GetHeaderSize();
        // For buffers, x and width count bytes after the header. With 256 bytes of contents, x 192
        // and width 64 fit, while width 65 is refused. The 64-bit sum keeps the check from
        // wrapping.
        if (r.width == 0 || uint64_t(r.x) + r.width > contents)
            return;
        mtl::Ref<mtl::Buffer> staging = metal->newBufferWithLength(r.width, 0);
        if (!staging)
            return;
        if (mtl::BlitCommandEncoder* blit = context.GetBlitEncoder())
            blit->copyFromBuffer(buffer->GetMetalBuffer(), buffer->GetStorageOffset() + buffer->GetHeaderSize() + r.x,
                                 staging.get(), 0, r.width);
        context.EndBlitEncoder();
        // Metal takes completion handlers only before the commit. The captured reference keeps the
        // staging buffer alive until the handler has copied from it.
        context.GetCommandBuffer(true)->addCompletedHandler(
            [data, staging, r](mtl::CommandBuffer*)
            {
                std::memcpy(r.destination, staging->contents(), r.width);
                SetStatus(data, GfxAsyncReadbackData::kStatusDone);
            });
        // Must come before the commit: the handler may run at once, and a later store of pending
        // would overwrite its done status and leave WaitAsyncReadback spinning.
        SetStatus(data, GfxAsyncReadbackData::kStatusPending);
        context.Commit(kMetalCommit);
        return;
    }
    if (r.kind >= 1 && r.kind <= 5)
    {
        if (r.resource > gfxresourceidmap::kMaxResourceID)
        {
            gfxresourceidmap::ReportOutOfRange("GetResource", r.resource);
            return;
        }
        TextureMetal* record = TexturesMetal::GetRecord(TextureID(r.resource));
        mtl::Texture* t = record != nullptr ? record->texture.get() : nullptr;
        if (t == nullptr)
            return;
        const bool is3D = r.kind == 2;
        // In a 3D texture z counts depth slices, in the other kinds array slices.
        const uint32_t layers = is3D ? uint32_t(t->depth() * t->arrayLength()) : MetalTextureSliceCount(t);
        // Each mip level halves the size, down to 1: width 256 at level 3 is 32, and width 4 at
        // level 3 would shift to 0 and becomes 1.
        const uint32_t levelWidth = std::max<uint32_t>(uint32_t(t->width()) >> r.mipLevel, 1);
        const uint32_t levelHeight = std::max<uint32_t>(uint32_t(t->height()) >> r.mipLevel, 1);
        if (r.mipLevel >= t->mipmapLevelCount() || r.width == 0 || r.height == 0 || r.depth == 0 ||
            r.x + r.width > levelWidth || r.y + r.height > levelHeight || r.z + r.depth > layers)
            return;
        const uint32_t bpp = GetMetalBytesPerPixel(t->pixelFormat());
        // The staging rows are tightly packed. A 64 by 32 region at 4 bytes per pixel has rows of
        // 256 bytes and images of 8192, so three slices take 24576.
        const uint64_t rowBytes = uint64_t(bpp) * r.width;
        const uint64_t imageBytes = rowBytes * r.height;
        mtl::Ref<mtl::Buffer> staging = metal->newBufferWithLength(imageBytes * r.depth, 0);
        if (!staging)
            return;
        mtl::BlitCommandEncoder* blit = context.GetBlitEncoder();
        if (blit != nullptr)
        {
            // One blit can copy a box of a 3D texture, but array slices need one blit each. Both
            // leave the images imageBytes apart, so the handler reads them alike.
            if (is3D)
                blit->copyFromTexture(t, 0, r.mipLevel, mtl::Origin{r.x, r.y, r.z},
                                      mtl::Size{r.width, r.height, r.depth}, staging.get(), 0, rowBytes, imageBytes);
            else
                for (uint32_t s = 0; s < r.depth; ++s)
                    blit->copyFromTexture(t, r.z + s, r.mipLevel, mtl::Origin{r.x, r.y, 0},
                                          mtl::Size{r.width, r.height, 1}, staging.get(), s * imageBytes, rowBytes,
                                          imageBytes);
        }
        context.EndBlitEncoder();
        // Read now, so that the handler needs no access to the texture.
        const GraphicsFormat source = GetGraphicsFormatFromMetal(t->pixelFormat());
        context.GetCommandBuffer(true)->addCompletedHandler(
            [data, staging, r, source, imageBytes](mtl::CommandBuffer*)
            {
                const GraphicsFormat destination = GraphicsFormat(r.format);
                // The destination has its own row size, as its format may differ from the
                // texture's. With rows of 1024 bytes and height 32, slice 2 starts at byte 65536.
                const int32_t destinationRow = ComputeRowBytes(int(r.width), destination);
                for (uint32_t s = 0; s < r.depth; ++s)
                    ConvertImage(source, static_cast<const uint8_t*>(staging->contents()) + s * imageBytes, destination,
                                 static_cast<uint8_t*>(r.destination) + size_t(s) * r.height * destinationRow,
                                 destinationRow, int(r.width), int(r.height), 1);
                SetStatus(data, GfxAsyncReadbackData::kStatusDone);
            });
        SetStatus(data, GfxAsyncReadbackData::kStatusPending);
        context.Commit(kMetalCommit);
        return;
    }
    // For an unknown kind nothing was queued, so the record is left idle and a wait on it returns
    // at once.
    SetStatus(data, GfxAsyncReadbackData::kStatusNone);
}

void WaitAsyncReadback(AsyncReadbackDataMetal* data, bool wait)
{
    if (data == nullptr || !wait)
        return;
    // The request has already committed its work, so polling is enough and nothing needs to be
    // flushed here.
    while (GetStatus(data) == GfxAsyncReadbackData::kStatusPending)
        sched_yield();
}

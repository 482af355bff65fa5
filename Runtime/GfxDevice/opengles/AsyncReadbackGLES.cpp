// Asynchronous read-back on the OpenGL ES device: glReadPixels into a pixel-pack buffer
// followed by a fence; the copy out to the caller's memory happens once GL reports the
// fence signalled, so queueing never waits for the GPU.
//
// The software rasteriser gets no fence: any query of a sync object that finds it signalled
// frees the driver's fence without the lock its workers signal under, and a worker still
// inside its signal then writes into freed memory (heap corruption found much later; the
// buffer pool stopped asking for the same reason). There a read is done at the first update
// after the frame it was issued in has ended: with no finish where the buffer pool's has
// covered that frame, else after a finish of its own (a wait finishes at once).
#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include <cstring>

namespace
{
    class AsyncReadbackGLES : public GfxAsyncReadbackData
    {
      public:
        uint32_t buffer = 0;
        GLsync fence = nullptr;
        // The buffer pool's frame the read was issued in (the software rasteriser's rule).
        uint32_t frame = 0;
        uint32_t bytes = 0;
        uint32_t width = 0, height = 0;
        GraphicsFormat readFormat = kFormatNone;
        GraphicsFormat destinationFormat = kFormatNone;
        uint8_t* destination = nullptr;
    };

    void ReleaseGLObjects(ApiGLES& api, AsyncReadbackGLES& readback)
    {
        if (readback.fence != nullptr)
            api.gl.glDeleteSync(readback.fence);
        readback.fence = nullptr;
        if (readback.buffer != 0)
            api.gl.glDeleteBuffers(1, &readback.buffer);
        readback.buffer = 0;
    }
} // namespace

GfxAsyncReadbackData* GfxDeviceGLES::CreateAsyncReadbackData()
{
    return KOLVI_NEW(AsyncReadbackGLES, m_MemoryLabel)();
}

void GfxDeviceGLES::DestroyAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    AsyncReadbackGLES* readback = static_cast<AsyncReadbackGLES*>(data);
    ReleaseGLObjects(m_Api, *readback);
    KolviDeleteImpl(readback, m_MemoryLabel);
}

void GfxDeviceGLES::QueueAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    if (data == nullptr)
        return;
    AsyncReadbackGLES& readback = static_cast<AsyncReadbackGLES&>(*data);
    ReleaseGLObjects(m_Api, readback);
    readback.status = GfxAsyncReadbackData::kStatusNone;
    const TextureGLES* texture = request != nullptr ? TextureIdMapGLES::Query(request->resource) : nullptr;
    // Only 2D textures read back here; a level without pixel-pack buffers cannot.
    if (texture == nullptr || request->kind != 1 || texture->name == 0 || texture->target != GL_TEXTURE_2D ||
        GetGraphicsCapsGLES().level < kLevelES30 || request->destination == nullptr)
        return;
    const GraphicsFormat destination = GraphicsFormat(request->format);
    const GraphicsFormat stored = GraphicsFormat(texture->format);
    // GL ES guarantees reads as 8-bit RGBA (or float RGBA for float targets); the
    // destination format is reached from there.
    const GraphicsFormat readFormat = IsFloatFormat(stored) ? kFormatRGBA32_SFloat : kFormatRGBA8_UNorm;
    const uint64_t bytes = ComputeTextureSize(int(request->width), int(request->height), readFormat);
    if (bytes == 0 || bytes > 0x7FFFFFFFull)
        return;

    const HandleGLES previousRead = m_Api.GetFramebufferBinding(kFramebufferRead);
    HandleGLES framebuffer = m_Api.CreateFramebuffer();
    m_Api.BindFramebuffer(kFramebufferRead, framebuffer);
    m_Api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name,
                                    GLint(request->mipLevel));
    const bool complete = m_Api.gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const bool software = GetGraphicsCapsGLES().isSoftwareRasterizer;
    if (complete)
    {
        m_Api.gl.glGenBuffers(1, &readback.buffer);
        m_Api.gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, readback.buffer);
        m_Api.gl.glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        m_Api.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const GLFormatDescGLES& desc = m_Api.translate().GetFormatDesc(readFormat);
        m_Api.gl.glReadPixels(GLint(request->x), GLint(request->y), GLsizei(request->width), GLsizei(request->height),
                              desc.format, desc.type, nullptr);
        m_Api.gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (software)
            readback.frame = DataBufferPoolGLES::Get().GetCurrentFrame();
        else
            readback.fence = m_Api.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_Api.gl.glFlush();
    }
    m_Api.BindFramebuffer(kFramebufferRead, previousRead);
    m_Api.DeleteFramebuffer(framebuffer, previousRead);
    if (!complete || (!software && readback.fence == nullptr))
    {
        ReleaseGLObjects(m_Api, readback);
        return;
    }
    readback.bytes = uint32_t(bytes);
    readback.width = request->width;
    readback.height = request->height;
    readback.readFormat = readFormat;
    readback.destinationFormat = destination;
    readback.destination = static_cast<uint8_t*>(request->destination);
    readback.status = GfxAsyncReadbackData::kStatusPending;
}

void GfxDeviceGLES::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr || data->status != GfxAsyncReadbackData::kStatusPending)
        return;
    AsyncReadbackGLES& readback = static_cast<AsyncReadbackGLES&>(*data);
    bool ok = false;
    if (readback.fence == nullptr)
    {
        // The software rasteriser: no sync object to ask (see the top of the file).
        const DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
        const uint32_t now = pool.GetCurrentFrame();
        // Callers poll once a frame and expect the read a frame later, as a driver's fence
        // would give it. A pool made anew since (its frames start over) proves nothing.
        const bool finished = now >= readback.frame && pool.GetCompletedFrame() >= readback.frame;
        if (!finished && !wait && now == readback.frame)
            return;
        if (!finished)
            m_Api.gl.glFinish();
        ok = true;
    }
    else
    {
        const GLuint64 timeout = wait ? GLuint64(10) * 1000 * 1000 * 1000 : 0;
        const GLenum result = m_Api.gl.glClientWaitSync(readback.fence, GL_SYNC_FLUSH_COMMANDS_BIT, timeout);
        if (result == GL_TIMEOUT_EXPIRED && !wait)
            return;
        ok = result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
    }
    if (ok)
    {
        m_Api.gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, readback.buffer);
        const void* mapped = m_Api.gl.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, readback.bytes, GL_MAP_READ_BIT);
        if (mapped == nullptr)
            ok = false;
        else if (GetLinearFormat(readback.destinationFormat) == GetLinearFormat(readback.readFormat))
            std::memcpy(readback.destination, mapped, readback.bytes);
        else
            ok = ConvertImage(readback.readFormat, mapped, readback.destinationFormat, readback.destination,
                              ComputeRowBytes(int(readback.width), readback.destinationFormat), int(readback.width),
                              int(readback.height), 1);
        if (mapped != nullptr)
            m_Api.gl.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        m_Api.gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ReleaseGLObjects(m_Api, readback);
    readback.status = ok ? GfxAsyncReadbackData::kStatusDone : GfxAsyncReadbackData::kStatusNone;
}

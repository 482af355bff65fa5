/*
 * Sizes a layer in pixels, releases its claim on a renderbuffer and reads GL pixels back into an
 * Image. ReadRenderbufferPixels wraps the renderbuffer in a temporary framebuffer and leaves the
 * reading and row flipping to ReadFramebufferPixels, so both need a current context on the calling
 * thread. The share group's layer map holds raw Layer pointers, which is why destruction goes
 * through detachStorage under the group's mutex.
 */
#include "platform/eagl/Layer.h"
#include "platform/eagl/ShareGroup.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>

namespace eagl
{
    uint32_t Image::pixel(int x, int y) const
    {
        // The last test covers a picture whose buffer is shorter than its stated size.
        if (x < 0 || y < 0 || x >= width || y >= height || rgba.size() < size_t(width) * size_t(height) * 4)
            return 0;
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        // Red lands in the top byte: opaque red (255, 0, 0, 255) gives 0xFF0000FF.
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }

    Layer::~Layer()
    {
        detachStorage();
    }

    void Layer::setBoundsSize(double w, double h)
    {
        // NaN fails the comparison and infinity fails isfinite, so lround later gets a finite
        // bound.
        m_Width = (w > 0 && std::isfinite(w)) ? w : 0;
        m_Height = (h > 0 && std::isfinite(h)) ? h : 0;
    }

    int Layer::pixelWidth() const
    {
        return int(std::lround(m_Width * m_Scale));
    }

    int Layer::pixelHeight() const
    {
        return int(std::lround(m_Height * m_Scale));
    }

    bool Layer::takeCapture(Image& out)
    {
        if (!m_HasCapture)
            return false;
        out = std::move(m_Capture);
        m_Capture = Image();
        m_HasCapture = false;
        return true;
    }

    void Layer::detachStorage()
    {
        // The group is held weakly, so it may already be gone; then only the fields are reset.
        if (auto group = m_StorageGroup.lock())
        {
            std::lock_guard<std::mutex> lock(group->mutex);
            auto it = group->layers.find(m_Renderbuffer);
            // The entry may have passed to another layer, whose claim must stay.
            if (it != group->layers.end() && it->second == this)
                group->layers.erase(it);
        }
        m_StorageGroup.reset();
        m_Renderbuffer = 0;
        m_StorageWidth = m_StorageHeight = 0;
    }

    bool ReadFramebufferPixels(int x, int y, int width, int height, Image& out)
    {
        out = Image();
        if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
            return false;
        GLint packAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        // Rows are packed without padding, as the flip below assumes; alignment 8 would pad odd
        // widths.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> bottomUp(size_t(width) * size_t(height) * 4);
        // Earlier errors are drained so that the check after the read reports this read alone.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        bool ok = glGetError() == GL_NO_ERROR;
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        if (!ok)
            return false;
        out.width = width;
        out.height = height;
        out.rgba.resize(bottomUp.size());
        size_t row = size_t(width) * 4;
        // GL returns the bottom row first: with height 3, output row 0 comes from row 2.
        for (int r = 0; r < height; ++r)
            std::memcpy(&out.rgba[size_t(r) * row], &bottomUp[size_t(height - 1 - r) * row], row);
        return true;
    }

    bool ReadRenderbufferPixels(unsigned renderbuffer, int width, int height, Image& out)
    {
        out = Image();
        if (renderbuffer == 0)
            return false;
        GLint oldRead = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                  ReadFramebufferPixels(0, 0, width, height, out);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
        glDeleteFramebuffers(1, &fbo);
        return ok;
    }
} // namespace eagl

/*
 * Hands out textures to draw into and takes them back, so that they are reused from one present to
 * the next. A texture goes from the pool, or from the device when the pool is empty, into a
 * drawable, becomes the shown image on present, and can return to the pool when the next present
 * replaces it. A drawable dropped without a present gives its texture back directly. Pooled
 * textures have to match the layer's current size and format, because they are handed out again
 * without a check.
 */
#include "platform/quartzcore/MetalLayer.h"

#include <cstring>

namespace qc
{
    // The drawable keeps a Ref to the layer as well as to the texture, because both presenting and
    // the destructor call back into the layer.
    MetalDrawable::MetalDrawable(MetalLayer* layer, mtl::Ref<mtl::Texture> texture, uint64_t drawableID)
        : m_Layer(layer), m_Texture(std::move(texture)), m_ID(drawableID)
    {
    }

    MetalDrawable::~MetalDrawable()
    {
        // A drawable let go without being presented gives its texture back at once.
        if (!m_Presented)
            m_Layer->Returned(m_Texture.get());
    }

    void MetalDrawable::present()
    {
        presentAfterMinimumDuration(0.0);
    }

    void MetalDrawable::presentAfterMinimumDuration(double seconds)
    {
        // A second present is ignored, and the same flag keeps the destructor from calling
        // Returned, so each drawable lowers m_Out once.
        if (m_Presented)
            return;
        m_Presented = true;
        m_Layer->Presented(this, seconds);
    }

    mtl::Device* MetalLayer::device() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Device.get();
    }

    void MetalLayer::setDevice(mtl::Device* device)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Setting the device already in place keeps the pool. A different one empties it, as the
        // free textures came from the old device.
        if (m_Device.get() != device)
        {
            m_Device = mtl::Ref<mtl::Device>(device);
            m_Free.clear();
            ++m_Generation;
        }
    }

    mtl::PixelFormat MetalLayer::pixelFormat() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Format;
    }

    void MetalLayer::setPixelFormat(mtl::PixelFormat format)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (format != m_Format)
        {
            m_Format = format;
            m_Free.clear();
            ++m_Generation;
        }
    }

    bool MetalLayer::framebufferOnly() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_FramebufferOnly;
    }

    void MetalLayer::setFramebufferOnly(bool only)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_FramebufferOnly = only;
        // Only the free textures are reached here. The shown one, and those held by drawables, get
        // the flag in nextDrawable when they are handed out again.
        for (mtl::Ref<mtl::Texture>& t : m_Free)
            t->setFramebufferOnly(only);
    }

    void MetalLayer::setDrawableSize(uint64_t width, uint64_t height)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (width != m_Width || height != m_Height)
        {
            m_Width = width;
            m_Height = height;
            m_Free.clear();
            ++m_Generation;
        }
    }

    uint64_t MetalLayer::drawableWidth() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Width;
    }

    uint64_t MetalLayer::drawableHeight() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Height;
    }

    void MetalLayer::setMaximumDrawableCount(int count)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Clamped to 2 or 3: 1 becomes 2 and 5 becomes 3. Lowering the limit takes no drawable
        // back; nextDrawable answers null until enough of them have been presented or dropped.
        m_MaxDrawables = count < 2 ? 2 : count > 3 ? 3 : count;
    }

    mtl::Ref<MetalDrawable> MetalLayer::nextDrawable()
    {
        mtl::Ref<mtl::Texture> texture;
        uint64_t id = 0;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // The shown texture is not counted in m_Out, so with a limit of 3 there can be three
            // drawables out and a fourth texture on show.
            if (!m_Device || m_Width == 0 || m_Height == 0 || m_Out >= m_MaxDrawables)
                return nullptr;
            if (!m_Free.empty())
            {
                texture = m_Free.back();
                m_Free.pop_back();
            }
            else
            {
                mtl::Ref<mtl::TextureDescriptor> d =
                    mtl::TextureDescriptor::texture2DDescriptorWithPixelFormat(m_Format, m_Width, m_Height, false);
                d->usage = mtl::TextureUsageRenderTarget |
                           (m_FramebufferOnly ? mtl::TextureUsageUnknown : mtl::TextureUsageShaderRead);
                texture = m_Device->newTextureWithDescriptor(*d);
                if (!texture)
                    return nullptr;
                texture->setLabel("CAMetalLayer Drawable");
            }
            texture->setFramebufferOnly(m_FramebufferOnly);
            ++m_Out;
            // Ids start at 1. The refusals above return before both counters change, so they use
            // up neither an id nor a place.
            id = ++m_HandedOut;
        }
        // Built after the lock is released: the mutex is not recursive, and a drawable's
        // destructor takes it through Returned.
        return mtl::Make<MetalDrawable>(this, texture, id);
    }

    void MetalLayer::Presented(MetalDrawable* drawable, double minimumDuration)
    {
        // The old image has to be pooled before m_Presented is overwritten below. After a resize
        // from 640x480 to 1280x720 it fails the test and is let go instead.
        std::lock_guard<std::mutex> lock(m_Lock);
        // The image shown until now goes back to the pool (when it still fits the layer).
        if (m_Presented && m_Presented->width() == m_Width && m_Presented->height() == m_Height &&
            m_Presented->pixelFormat() == m_Format)
            m_Free.push_back(m_Presented);
        m_Presented = mtl::Ref<mtl::Texture>(drawable->texture());
        --m_Out;
        ++m_PresentCount;
        m_LastDuration = minimumDuration;
    }

    void MetalLayer::Returned(mtl::Texture* texture)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The count falls even when the texture is not kept: the drawable is gone either way, but
        // a texture from before a resize must stay out of the pool.
        --m_Out;
        if (texture != nullptr && texture->width() == m_Width && texture->height() == m_Height &&
            texture->pixelFormat() == m_Format)
            m_Free.push_back(mtl::Ref<mtl::Texture>(texture));
    }

    mtl::Ref<mtl::Texture> MetalLayer::presentedTexture() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The Ref keeps the texture alive, not its contents: after a later present it may be
        // pooled, handed out and drawn over.
        return m_Presented;
    }

    bool MetalLayer::copyPresentedImage(std::vector<uint8_t>& out, uint64_t& width, uint64_t& height) const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Presented || !m_Presented->hasStorage())
            return false;
        const mtl::TextureStorage::Plane* p = m_Presented->plane(0, 0);
        width = m_Presented->width();
        height = m_Presented->height();
        // Copied under the lock, so a present on another thread cannot replace the image between
        // reading its size and its bytes.
        out.assign(p->data, p->data + p->imageBytes);
        return true;
    }

    uint64_t MetalLayer::presentCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_PresentCount;
    }

    uint64_t MetalLayer::drawablesHandedOut() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_HandedOut;
    }

    double MetalLayer::lastMinimumDuration() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_LastDuration;
    }
} // namespace qc

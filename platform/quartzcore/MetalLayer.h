#pragma once
// platform/quartzcore: the layer-side pieces the engine's GPU device draws to, in place
// of the platform's animation-layer classes.
//
// Roles implemented:
//   - a GPU layer: device, pixel format, drawable size, framebuffer-only, presents with
//     transaction, draws asynchronously, opacity and background colour (MetalLayer)
//   - drawables over CPU textures of the layer's size and format, at most
//     `maximumDrawableCount` in use at a time; `nextDrawable` answers nil at once when
//     none is free (no waiting), when the layer has no device or a zero size
//   - presentation through a command buffer: the drawable's texture becomes the layer's
//     presented image when the buffer completes; the layer counts presents and keeps the
//     minimum duration asked for
// Not implemented here:
//   - compositing, transactions and animation; the display link (platform/hostkit)
//   - colour-space conversion of presented images
//
// Threading: the layer may be used from any thread (one lock); presentation happens on
// the GPU timeline.
#include "platform/metal/Metal.h"

#include <mutex>
#include <vector>

namespace qc
{
    class MetalLayer;

    class MetalDrawable : public mtl::Drawable
    {
      public:
        MetalDrawable(MetalLayer* layer, mtl::Ref<mtl::Texture> texture, uint64_t drawableID);
        ~MetalDrawable() override;
        const char* className() const override { return "CAMetalDrawable"; }

        mtl::Texture* texture() const override { return m_Texture.get(); }
        MetalLayer* layer() const { return m_Layer.get(); }
        uint64_t drawableID() const { return m_ID; }
        bool wasPresented() const { return m_Presented; }
        void present() override;
        void presentAfterMinimumDuration(double seconds) override;

      private:
        mtl::Ref<MetalLayer> m_Layer;
        mtl::Ref<mtl::Texture> m_Texture;
        uint64_t m_ID;
        bool m_Presented = false;
    };

    class MetalLayer : public mtl::Object
    {
      public:
        MetalLayer() = default;
        const char* className() const override { return "CAMetalLayer"; }

        mtl::Device* device() const;
        void setDevice(mtl::Device* device);
        mtl::PixelFormat pixelFormat() const;
        void setPixelFormat(mtl::PixelFormat format);
        bool framebufferOnly() const;
        void setFramebufferOnly(bool only);
        // Width and height in pixels.
        void setDrawableSize(uint64_t width, uint64_t height);
        uint64_t drawableWidth() const;
        uint64_t drawableHeight() const;
        int maximumDrawableCount() const { return m_MaxDrawables; }
        void setMaximumDrawableCount(int count);

        bool presentsWithTransaction = false;
        bool drawsAsynchronously = false;
        bool opaque = true;
        float backgroundColor[4] = {0, 0, 0, 0};

        mtl::Ref<MetalDrawable> nextDrawable();

        // The screen: the texture of the last presented drawable (nil before the first).
        mtl::Ref<mtl::Texture> presentedTexture() const;
        // Copies the presented image's level 0 as it is stored (rows tightly packed);
        // false before the first present.
        bool copyPresentedImage(std::vector<uint8_t>& out, uint64_t& width, uint64_t& height) const;
        uint64_t presentCount() const;
        uint64_t drawablesHandedOut() const;
        double lastMinimumDuration() const;

        // ---- Drawables' own use ----
        void Presented(MetalDrawable* drawable, double minimumDuration);
        void Returned(mtl::Texture* texture);

      private:
        mutable std::mutex m_Lock;
        mtl::Ref<mtl::Device> m_Device;
        mtl::PixelFormat m_Format = mtl::PixelFormatBGRA8Unorm;
        bool m_FramebufferOnly = true;
        uint64_t m_Width = 0, m_Height = 0;
        int m_MaxDrawables = 3;
        // Textures of the current size and format: free ones, and how many are out.
        std::vector<mtl::Ref<mtl::Texture>> m_Free;
        int m_Out = 0;
        uint64_t m_Generation = 0;
        mtl::Ref<mtl::Texture> m_Presented;
        uint64_t m_PresentCount = 0;
        uint64_t m_HandedOut = 0;
        double m_LastDuration = 0;
    };
} // namespace qc

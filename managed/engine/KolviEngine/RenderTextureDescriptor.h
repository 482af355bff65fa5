#pragma once
// KolviEngine.RenderTextureDescriptor: every creation setting of a render texture in one
// 48-byte value, passed to the engine and back byte for byte (the engine's render texture
// stores it unchanged). Any thread; it is a plain value.

#include "KolviEngine/Experimental/Rendering/GraphicsFormat.h"
#include "KolviEngine/TextureFormat.h"

namespace KolviEngine
{
    struct RenderTextureDescriptor
    {
        XK_STRUCT(RenderTextureDescriptor)

        // Bits of m_Flags (the same word is the engine render texture's flags).
        enum : int32_t
        {
            kFlagMipMap = 1,
            kFlagAutoGenerateMips = 2,
            kFlagSRGB = 4,
            kFlagCreatedFromScript = 32,
            kFlagAllowVerticalFlip = 128,
            kFlagDynamicallyScalable = 1024,
            kFlagBindMS = 2048,
        };

        int32_t m_Width = 0;
        int32_t m_Height = 0;
        int32_t m_MsaaSamples = 0;
        int32_t m_VolumeDepth = 0;
        int32_t m_MipCount = 0;
        int32_t m_GraphicsFormat = 0;
        // 0 no depth buffer, 1 16 bits, 2 24 bits (an index into the depth-bits table).
        int32_t m_DepthBufferFormat = 0;
        int32_t m_Dimension = 0;
        int32_t m_ShadowSamplingMode = 0;
        int32_t m_VrUsage = 0;
        int32_t m_Flags = 0;
        int32_t m_Memoryless = 0;

        RenderTextureDescriptor() = default;
        RenderTextureDescriptor(int32_t width, int32_t height, Experimental::Rendering::GraphicsFormat colorFormat,
                                int32_t depthBufferBits, int32_t mipCount);
        // The full mip chain.
        RenderTextureDescriptor(int32_t width, int32_t height, Experimental::Rendering::GraphicsFormat colorFormat,
                                int32_t depthBufferBits);
        // The linear graphics format of colorFormat, replaced by what the device can render.
        RenderTextureDescriptor(int32_t width, int32_t height, RenderTextureFormat colorFormat,
                                int32_t depthBufferBits);

        int32_t get_width() const { return m_Width; }
        void set_width(int32_t value) { m_Width = value; }
        int32_t get_height() const { return m_Height; }
        void set_height(int32_t value) { m_Height = value; }
        int32_t get_msaaSamples() const { return m_MsaaSamples; }
        void set_msaaSamples(int32_t value) { m_MsaaSamples = value; }
        int32_t get_volumeDepth() const { return m_VolumeDepth; }
        void set_volumeDepth(int32_t value) { m_VolumeDepth = value; }
        void set_mipCount(int32_t value) { m_MipCount = value; }
        Experimental::Rendering::GraphicsFormat get_graphicsFormat() const
        {
            return Experimental::Rendering::GraphicsFormat(m_GraphicsFormat);
        }
        // Also sets or clears the sRGB flag by the new format.
        void set_graphicsFormat(Experimental::Rendering::GraphicsFormat value);
        RenderTextureFormat get_colorFormat() const;
        void set_sRGB(bool value);
        // 0, 16 or 24; an index outside the table raises IndexOutOfRangeException.
        int32_t get_depthBufferBits() const;
        // 0 or less: none; 1 to 16: 16 bits; more: 24 bits.
        void set_depthBufferBits(int32_t value);
        void set_dimension(int32_t value) { m_Dimension = value; }
        void set_shadowSamplingMode(int32_t value) { m_ShadowSamplingMode = value; }
        void set_vrUsage(int32_t value) { m_VrUsage = value; }
        void set_memoryless(int32_t value) { m_Memoryless = value; }
        void set_createdFromScript(bool value) { SetOrClearRenderTextureCreationFlag(value, kFlagCreatedFromScript); }
        void set_useDynamicScale(bool value) { SetOrClearRenderTextureCreationFlag(value, kFlagDynamicallyScalable); }
        void SetOrClearRenderTextureCreationFlag(bool value, int32_t flag)
        {
            m_Flags = value ? (m_Flags | flag) : (m_Flags & ~flag);
        }
    };
    static_assert(sizeof(RenderTextureDescriptor) == 48, "the engine stores the descriptor byte for byte");
} // namespace KolviEngine

#include "KolviEngine/RenderTextureDescriptor.h"

#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::RenderTextureDescriptor, "KolviEngine.CoreModule.dll", "KolviEngine", "RenderTextureDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Width, xk::FA_Private)
    XK_FIELD(m_Height, xk::FA_Private)
    XK_FIELD(m_MsaaSamples, xk::FA_Private)
    XK_FIELD(m_VolumeDepth, xk::FA_Private)
    XK_FIELD(m_MipCount, xk::FA_Private)
    XK_FIELD(m_GraphicsFormat, xk::FA_Private)
    XK_FIELD(m_DepthBufferFormat, xk::FA_Private)
    XK_FIELD(m_Dimension, xk::FA_Private)
    XK_FIELD(m_ShadowSamplingMode, xk::FA_Private)
    XK_FIELD(m_VrUsage, xk::FA_Private)
    XK_FIELD(m_Flags, xk::FA_Private)
    XK_FIELD(m_Memoryless, xk::FA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetCompatibleFormat, "KolviEngine.SystemInfo::GetCompatibleFormat(KolviEngine.Experimental.Rendering.GraphicsFormat,KolviEngine.Experimental.Rendering.FormatUsage)", int32_t(int32_t, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using Experimental::Rendering::FormatUsage;
    using Experimental::Rendering::GraphicsFormat;
    using Experimental::Rendering::GraphicsFormatUtility;

    namespace
    {
        constexpr int32_t kDepthBitsByFormat[] = {0, 16, 24};

        int32_t DepthBufferFormatOfBits(int32_t bits)
        {
            return bits <= 0 ? 0 : bits <= 16 ? 1 : 2;
        }
    } // namespace

    RenderTextureDescriptor::RenderTextureDescriptor(int32_t width, int32_t height, GraphicsFormat colorFormat,
                                                     int32_t depthBufferBits, int32_t mipCount)
    {
        m_Width = width;
        m_Height = height;
        m_MsaaSamples = 1;
        m_VolumeDepth = 1;
        m_Flags = kFlagAutoGenerateMips | kFlagAllowVerticalFlip;
        set_graphicsFormat(colorFormat);
        set_depthBufferBits(depthBufferBits);
        m_MipCount = mipCount;
        m_Dimension = 2;
        m_ShadowSamplingMode = 2;
    }

    RenderTextureDescriptor::RenderTextureDescriptor(int32_t width, int32_t height, GraphicsFormat colorFormat,
                                                     int32_t depthBufferBits)
        : RenderTextureDescriptor(width, height, colorFormat, depthBufferBits, -1)
    {
    }

    RenderTextureDescriptor::RenderTextureDescriptor(int32_t width, int32_t height, RenderTextureFormat colorFormat,
                                                     int32_t depthBufferBits)
        : RenderTextureDescriptor(
              width, height,
              GraphicsFormat(XK_CALL(GetCompatibleFormat)(
                  int32_t(GraphicsFormatUtility::GetGraphicsFormat(colorFormat, false)), int32_t(FormatUsage::Render))),
              depthBufferBits)
    {
    }

    void RenderTextureDescriptor::set_graphicsFormat(GraphicsFormat value)
    {
        m_GraphicsFormat = int32_t(value);
        SetOrClearRenderTextureCreationFlag(GraphicsFormatUtility::IsSRGBFormat(value), kFlagSRGB);
    }

    RenderTextureFormat RenderTextureDescriptor::get_colorFormat() const
    {
        return GraphicsFormatUtility::GetRenderTextureFormat(get_graphicsFormat());
    }

    void RenderTextureDescriptor::set_sRGB(bool value)
    {
        set_graphicsFormat(GraphicsFormatUtility::GetGraphicsFormat(
            GraphicsFormatUtility::GetRenderTextureFormat(get_graphicsFormat()), value));
    }

    int32_t RenderTextureDescriptor::get_depthBufferBits() const
    {
        if (m_DepthBufferFormat < 0 || m_DepthBufferFormat > 2)
            xk::ThrowIndexOutOfRange();
        return kDepthBitsByFormat[m_DepthBufferFormat];
    }

    void RenderTextureDescriptor::set_depthBufferBits(int32_t value)
    {
        m_DepthBufferFormat = DepthBufferFormatOfBits(value);
    }
} // namespace KolviEngine

#include "KolviEngine/ImageConversion.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ImageConversion, "KolviEngine.ImageConversionModule.dll", "KolviEngine", "ImageConversion", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(LoadImage, bool(Ref<KolviEngine::Texture2D>, Ref<xk::Array<uint8_t>>, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(LoadImage, bool(Ref<KolviEngine::Texture2D>, Ref<xk::Array<uint8_t>>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EncodeToPNG, Ref<xk::Array<uint8_t>>(Ref<KolviEngine::Texture2D>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EncodeToJPG, Ref<xk::Array<uint8_t>>(Ref<KolviEngine::Texture2D>, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EncodeToJPG, Ref<xk::Array<uint8_t>>(Ref<KolviEngine::Texture2D>), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(LoadImage, "KolviEngine.ImageConversion::LoadImage(KolviEngine.Texture2D,System.Byte[],System.Boolean)", int32_t(Ref<KolviEngine::Texture2D>, Ref<xk::Array<uint8_t>>, int32_t))
    XK_INTERNAL_CALL(EncodeToPNG, "KolviEngine.ImageConversion::EncodeToPNG(KolviEngine.Texture2D)", Ref<xk::Array<uint8_t>>(Ref<KolviEngine::Texture2D>))
    XK_INTERNAL_CALL(EncodeToJPG, "KolviEngine.ImageConversion::EncodeToJPG(KolviEngine.Texture2D,System.Int32)", Ref<xk::Array<uint8_t>>(Ref<KolviEngine::Texture2D>, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    bool ImageConversion::LoadImage(Ref<Texture2D> tex, Ref<xk::Array<uint8_t>> data, bool markNonReadable)
    {
        return XK_CALL(LoadImage)(tex, data, markNonReadable ? 1 : 0) != 0;
    }

    bool ImageConversion::LoadImage(Ref<Texture2D> tex, Ref<xk::Array<uint8_t>> data)
    {
        return LoadImage(tex, data, false);
    }

    Ref<xk::Array<uint8_t>> ImageConversion::EncodeToPNG(Ref<Texture2D> tex)
    {
        return XK_CALL(EncodeToPNG)(tex);
    }

    Ref<xk::Array<uint8_t>> ImageConversion::EncodeToJPG(Ref<Texture2D> tex, int32_t quality)
    {
        return XK_CALL(EncodeToJPG)(tex, quality);
    }

    Ref<xk::Array<uint8_t>> ImageConversion::EncodeToJPG(Ref<Texture2D> tex)
    {
        return EncodeToJPG(tex, 75);
    }
} // namespace KolviEngine

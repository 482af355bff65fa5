#include "KolviEngine/Texture.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Texture, "KolviEngine.CoreModule.dll", "KolviEngine", "Texture", xk::TA_Public | xk::TA_Abstract)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mipmapCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isReadable, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_METHOD(get_wrapMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_wrapMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_filterMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_filterMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_texelSize, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetDataWidth, "KolviEngine.Texture::GetDataWidth()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(GetDataHeight, "KolviEngine.Texture::GetDataHeight()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_mipmapCount, "KolviEngine.Texture::get_mipmapCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isReadable, "KolviEngine.Texture::get_isReadable()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_wrapMode, "KolviEngine.Texture::get_wrapMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_wrapMode, "KolviEngine.Texture::set_wrapMode(KolviEngine.TextureWrapMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_filterMode, "KolviEngine.Texture::get_filterMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_filterMode, "KolviEngine.Texture::set_filterMode(KolviEngine.FilterMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_texelSize_Injected, "KolviEngine.Texture::get_texelSize_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Texture2D, "KolviEngine.CoreModule.dll", "KolviEngine", "Texture2D", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_format, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isReadable, xk::MA_Public | xk::MA_SpecialName | xk::MA_Virtual)
    XK_STATIC_METHOD_SIG(get_whiteTexture, Ref<KolviEngine::Texture2D>(), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetPixel, xk::MA_Public)
    XK_METHOD(SetPixel, xk::MA_Public)
    XK_METHOD(GetPixels32, xk::MA_Public)
    XK_METHOD(SetPixels32, xk::MA_Public)
    XK_METHOD(Apply, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_format, "KolviEngine.Texture2D::get_format()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_isReadable, "KolviEngine.Texture2D::get_isReadable()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_whiteTexture, "KolviEngine.Texture2D::get_whiteTexture()", Ref<KolviEngine::Texture2D>())
    XK_INTERNAL_CALL(GetPixelImpl_Injected, "KolviEngine.Texture2D::GetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,KolviEngine.Color&)", void(Ref<Self>, int32_t, int32_t, int32_t, KolviEngine::Color*))
    XK_INTERNAL_CALL(SetPixelImpl_Injected, "KolviEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,KolviEngine.Color&)", void(Ref<Self>, int32_t, int32_t, int32_t, KolviEngine::Color*))
    XK_INTERNAL_CALL(GetPixels32, "KolviEngine.Texture2D::GetPixels32(System.Int32)", Ref<xk::Array<KolviEngine::Color32>>(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetAllPixels32, "KolviEngine.Texture2D::SetAllPixels32(KolviEngine.Color32[],System.Int32)", void(Ref<Self>, Ref<xk::Array<KolviEngine::Color32>>, int32_t))
    XK_INTERNAL_CALL(ApplyImpl, "KolviEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)", void(Ref<Self>, int32_t, int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    int32_t Texture::get_width()
    {
        return XK_CALL(GetDataWidth)(this);
    }
    int32_t Texture::get_height()
    {
        return XK_CALL(GetDataHeight)(this);
    }
    int32_t Texture::get_mipmapCount()
    {
        return XK_CALL(get_mipmapCount)(this);
    }
    bool Texture::get_isReadable()
    {
        return XK_CALL(get_isReadable)(this) != 0;
    }
    int32_t Texture::get_wrapMode()
    {
        return XK_CALL(get_wrapMode)(this);
    }
    void Texture::set_wrapMode(int32_t value)
    {
        XK_CALL(set_wrapMode)(this, value);
    }
    int32_t Texture::get_filterMode()
    {
        return XK_CALL(get_filterMode)(this);
    }
    void Texture::set_filterMode(int32_t value)
    {
        XK_CALL(set_filterMode)(this, value);
    }
    Vector2 Texture::get_texelSize()
    {
        Vector2 size;
        XK_CALL(get_texelSize_Injected)(this, &size);
        return size;
    }

    int32_t Texture2D::get_format()
    {
        return XK_CALL(get_format)(this);
    }
    bool Texture2D::get_isReadable()
    {
        return XK_CALL(get_isReadable)(this) != 0;
    }
    Ref<Texture2D> Texture2D::get_whiteTexture()
    {
        return XK_CALL(get_whiteTexture)();
    }
    Color Texture2D::GetPixel(int32_t x, int32_t y)
    {
        Color color;
        XK_CALL(GetPixelImpl_Injected)(this, 0, x, y, &color);
        return color;
    }
    void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
    {
        XK_CALL(SetPixelImpl_Injected)(this, 0, x, y, &color);
    }
    Ref<xk::Array<Color32>> Texture2D::GetPixels32()
    {
        return XK_CALL(GetPixels32)(this, 0);
    }
    void Texture2D::SetPixels32(Ref<xk::Array<Color32>> colors)
    {
        XK_CALL(SetAllPixels32)(this, colors, 0);
    }
    void Texture2D::Apply()
    {
        XK_CALL(ApplyImpl)(this, 1, 0);
    }
} // namespace KolviEngine

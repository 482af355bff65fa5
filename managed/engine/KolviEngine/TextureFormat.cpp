/*
 * Registers the three pixel-format enumerations with the runtime and turns their values into names
 * for messages. The definedness checks are built on those names: a value is boxed, converted to a
 * string, and judged by the first character of the result. The public functions are thin typed
 * wrappers over two templates, so both texture formats and render texture formats follow the same
 * rule.
 */
#include "KolviEngine/TextureFormat.h"

#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::TextureFormat, "KolviEngine.CoreModule.dll", "KolviEngine", "TextureFormat", xk::TA_Public)
    XK_ENUM_VALUE(Alpha8) XK_ENUM_VALUE(BGRA4444) XK_ENUM_VALUE(RGB24) XK_ENUM_VALUE(RGBA32) XK_ENUM_VALUE(ARGB32)
    XK_ENUM_VALUE(ARGBFloat) XK_ENUM_VALUE(RGB565) XK_ENUM_VALUE(BGR24) XK_ENUM_VALUE(R16) XK_ENUM_VALUE(DXT1)
    XK_ENUM_VALUE(DXT3) XK_ENUM_VALUE(DXT5) XK_ENUM_VALUE(RGBA4444) XK_ENUM_VALUE(BGRA32) XK_ENUM_VALUE(RHalf)
    XK_ENUM_VALUE(RGHalf) XK_ENUM_VALUE(RGBAHalf) XK_ENUM_VALUE(RFloat) XK_ENUM_VALUE(RGFloat) XK_ENUM_VALUE(RGBAFloat)
    XK_ENUM_VALUE(YUY2) XK_ENUM_VALUE(RGB9e5Float) XK_ENUM_VALUE(RGBFloat) XK_ENUM_VALUE(BC6H) XK_ENUM_VALUE(BC7)
    XK_ENUM_VALUE(BC4) XK_ENUM_VALUE(BC5) XK_ENUM_VALUE(DXT1Crunched) XK_ENUM_VALUE(DXT5Crunched) XK_ENUM_VALUE(PVRTC_RGB2)
    XK_ENUM_VALUE(PVRTC_RGBA2) XK_ENUM_VALUE(PVRTC_RGB4) XK_ENUM_VALUE(PVRTC_RGBA4) XK_ENUM_VALUE(ETC_RGB4) XK_ENUM_VALUE(EAC_R)
    XK_ENUM_VALUE(EAC_R_SIGNED) XK_ENUM_VALUE(EAC_RG) XK_ENUM_VALUE(EAC_RG_SIGNED) XK_ENUM_VALUE(ETC2_RGB) XK_ENUM_VALUE(ETC2_RGBA1)
    XK_ENUM_VALUE(ETC2_RGBA8) XK_ENUM_VALUE(ASTC_4x4) XK_ENUM_VALUE(ASTC_5x5) XK_ENUM_VALUE(ASTC_6x6) XK_ENUM_VALUE(ASTC_8x8)
    XK_ENUM_VALUE(ASTC_10x10) XK_ENUM_VALUE(ASTC_12x12) XK_ENUM_VALUE(ETC_RGB4_Legacy) XK_ENUM_VALUE(ETC2_RGBA8_Legacy) XK_ENUM_VALUE(RG16)
    XK_ENUM_VALUE(R8) XK_ENUM_VALUE(ETC_RGB4Crunched) XK_ENUM_VALUE(ETC2_RGBA8Crunched) XK_ENUM_VALUE(ASTC_HDR_4x4) XK_ENUM_VALUE(ASTC_HDR_5x5)
    XK_ENUM_VALUE(ASTC_HDR_6x6) XK_ENUM_VALUE(ASTC_HDR_8x8) XK_ENUM_VALUE(ASTC_HDR_10x10) XK_ENUM_VALUE(ASTC_HDR_12x12)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::RenderTextureFormat, "KolviEngine.CoreModule.dll", "KolviEngine", "RenderTextureFormat", xk::TA_Public)
    XK_ENUM_VALUE(RGBA32) XK_ENUM_VALUE(Depth) XK_ENUM_VALUE(RGBAHalf) XK_ENUM_VALUE(Shadowmap) XK_ENUM_VALUE(RGB565)
    XK_ENUM_VALUE(BGRA4444) XK_ENUM_VALUE(BGRA5551) XK_ENUM_VALUE(Default) XK_ENUM_VALUE(RGB10A2) XK_ENUM_VALUE(DefaultHDR)
    XK_ENUM_VALUE(RGBA64) XK_ENUM_VALUE(RGBAFloat) XK_ENUM_VALUE(RGFloat) XK_ENUM_VALUE(RGHalf) XK_ENUM_VALUE(RFloat)
    XK_ENUM_VALUE(RHalf) XK_ENUM_VALUE(R8) XK_ENUM_VALUE(RGBAInt) XK_ENUM_VALUE(RGInt) XK_ENUM_VALUE(RInt)
    XK_ENUM_VALUE(BGRA32) XK_ENUM_VALUE(Video) XK_ENUM_VALUE(RG11B10Float) XK_ENUM_VALUE(RG32) XK_ENUM_VALUE(RGBAUShort)
    XK_ENUM_VALUE(RG16) XK_ENUM_VALUE(BGRA10XR) XK_ENUM_VALUE(BGR10XR) XK_ENUM_VALUE(R16)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::RenderTextureReadWrite, "KolviEngine.CoreModule.dll", "KolviEngine", "RenderTextureReadWrite", xk::TA_Public)
    XK_ENUM_VALUE(Default) XK_ENUM_VALUE(Linear) XK_ENUM_VALUE(sRGB)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace
    {
        // Boxing gives the bare number its enumeration class, so ToString can answer with that
        // enumeration's name. The same number therefore reads differently by type: 4 is "RGBA32"
        // as a TextureFormat and "RGB565" as a RenderTextureFormat.
        template <class E> Ref<System::String> EnumValueName(E value)
        {
            return Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<E>(), &value))->ToString();
        }
    } // namespace

    Ref<System::String> TextureFormatName(TextureFormat format)
    {
        return EnumValueName(format);
    }
    Ref<System::String> RenderTextureFormatName(RenderTextureFormat format)
    {
        return EnumValueName(format);
    }
    // A value without a name prints as its number.
    template <class E> bool IsDefinedValue(E value)
    {
        Ref<System::String> name = EnumValueName(value);
        // An empty name is treated as starting with '0', which makes the value count as undefined
        // and avoids reading a character that is not there.
        const char16_t first = name->get_Length() > 0 ? name->data()[0] : u'0';
        // An enumerator's name cannot start with a digit or a minus sign, so either one marks a
        // printed number. TextureFormat 4 gives "RGBA32" and is defined; 35 falls in the gap
        // between ETC_RGB4 and EAC_R, gives "35" and is not; -1 is caught by the minus sign.
        return !(first == u'-' || (first >= u'0' && first <= u'9'));
    }
    // Tells only whether the enumeration has the value, not whether the device can use it. Each
    // call builds a string, which matters in code that runs often.
    bool IsDefinedTextureFormat(TextureFormat format)
    {
        return IsDefinedValue(format);
    }
    bool IsDefinedRenderTextureFormat(RenderTextureFormat format)
    {
        return IsDefinedValue(format);
    }
} // namespace KolviEngine

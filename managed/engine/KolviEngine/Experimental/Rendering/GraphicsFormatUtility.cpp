/*
 * Forwards format questions to the engine through internal calls and keeps no tables or state of
 * its own. Enumerations cross the boundary as 32-bit integers and flags as 1 or 0, and the answers
 * are cast back on return. Only the overload taking a RenderTextureReadWrite decides anything
 * here: it reduces that setting to an sRGB flag and then goes through the flag overload.
 */
#include "KolviEngine/Experimental/Rendering/GraphicsFormatUtility.h"

#include "KolviEngine/SystemInfo.h"
#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::RenderTextureFormat;
using KolviEngine::RenderTextureReadWrite;
using KolviEngine::TextureFormat;
using KolviEngine::Experimental::Rendering::GraphicsFormat;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Experimental::Rendering::GraphicsFormatUtility, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Rendering", "GraphicsFormatUtility", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(GetGraphicsFormat, GraphicsFormat(TextureFormat, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetGraphicsFormat, GraphicsFormat(RenderTextureFormat, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetGraphicsFormat, GraphicsFormat(RenderTextureFormat, RenderTextureReadWrite), xk::MA_Public)
    XK_STATIC_METHOD_SIG(IsSRGBFormat, bool(GraphicsFormat), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRenderTextureFormat, RenderTextureFormat(GraphicsFormat), xk::MA_Public)
    XK_STATIC_METHOD_SIG(IsCompressedTextureFormat, bool(TextureFormat), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetGraphicsFormat_Native_TextureFormat, "KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat(KolviEngine.TextureFormat,System.Boolean)", int32_t(int32_t, int32_t))
    XK_INTERNAL_CALL(GetGraphicsFormat_Native_RenderTextureFormat, "KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_RenderTextureFormat(KolviEngine.RenderTextureFormat,System.Boolean)", int32_t(int32_t, int32_t))
    XK_INTERNAL_CALL(IsSRGBFormat, "KolviEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(KolviEngine.Experimental.Rendering.GraphicsFormat)", int32_t(int32_t))
    XK_INTERNAL_CALL(GetRenderTextureFormat, "KolviEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat(KolviEngine.Experimental.Rendering.GraphicsFormat)", int32_t(int32_t))
    XK_INTERNAL_CALL(IsCompressedTextureFormat, "KolviEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat(KolviEngine.TextureFormat)", int32_t(int32_t))
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Experimental::Rendering
{
    GraphicsFormat GraphicsFormatUtility::GetGraphicsFormat(TextureFormat format, bool isSRGB)
    {
        // Once cast to an integer, a TextureFormat can no longer be told from a
        // RenderTextureFormat, so the entry point's name carries the difference. Calling the other
        // entry here would look the number up in the wrong enumeration.
        return GraphicsFormat(XK_CALL(GetGraphicsFormat_Native_TextureFormat)(int32_t(format), isSRGB ? 1 : 0));
    }
    GraphicsFormat GraphicsFormatUtility::GetGraphicsFormat(RenderTextureFormat format, bool isSRGB)
    {
        // Both render-texture overloads end in this call, so a change here also affects requests
        // made with a RenderTextureReadWrite.
        return GraphicsFormat(XK_CALL(GetGraphicsFormat_Native_RenderTextureFormat)(int32_t(format), isSRGB ? 1 : 0));
    }
    // The engine already takes the sRGB form of a request only in a linear-colour-space
    // project, so Default is an sRGB request.
    GraphicsFormat GraphicsFormatUtility::GetGraphicsFormat(RenderTextureFormat format,
                                                            RenderTextureReadWrite readWrite)
    {
        // The default follows the project: a gamma project cannot render to sRGB formats.
        const bool isSRGB =
            readWrite == RenderTextureReadWrite::Default
                ? KolviEngine::QualitySettings::get_activeColorSpace() == KolviEngine::ColorSpace::Linear
                : readWrite == RenderTextureReadWrite::sRGB;
        // The bool argument selects the flag overload, so this does not call itself. Default
        // passes true in a linear project and false in a gamma one; sRGB passes true and Linear
        // passes false without looking at the project's colour space.
        return GetGraphicsFormat(format, isSRGB);
    }
    bool GraphicsFormatUtility::IsSRGBFormat(GraphicsFormat format)
    {
        // Any non-zero answer counts as true, so the native side need not return exactly 1.
        return XK_CALL(IsSRGBFormat)(int32_t(format)) != 0;
    }
    RenderTextureFormat GraphicsFormatUtility::GetRenderTextureFormat(GraphicsFormat format)
    {
        // The returned integer is cast without a range check, so the caller receives whatever
        // value the engine gives, even one the enumeration does not name.
        return RenderTextureFormat(XK_CALL(GetRenderTextureFormat)(int32_t(format)));
    }
    bool GraphicsFormatUtility::IsCompressedTextureFormat(TextureFormat format)
    {
        // Takes the serialized TextureFormat, unlike IsSRGBFormat, which takes a GraphicsFormat;
        // the cast to an integer hides a mix-up of the two, so the parameter type is what guards
        // it.
        return XK_CALL(IsCompressedTextureFormat)(int32_t(format)) != 0;
    }
} // namespace KolviEngine::Experimental::Rendering

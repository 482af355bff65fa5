/*
 * Registers the screenshot class with the runtime and funnels its four overloads into one internal
 * call that takes two 32-bit integers, the super-size and the eye. Each shorter overload fills in
 * what its caller left out, with 1 for the size and LeftEye for the eye. The texture reference
 * that comes back is returned as it is, so callers have to handle null.
 */
#include "KolviEngine/ScreenCapture.h"

#include "xk/icall.h"
#include "xk/register.h"

using Mode = KolviEngine::ScreenCapture::StereoScreenCaptureMode;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::ScreenCapture::StereoScreenCaptureMode, "KolviEngine.ScreenCaptureModule.dll", "", "StereoScreenCaptureMode", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::ScreenCapture)
    XK_ENUM_VALUE(LeftEye) XK_ENUM_VALUE(RightEye) XK_ENUM_VALUE(BothEyes)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ScreenCapture, "KolviEngine.ScreenCaptureModule.dll", "KolviEngine", "ScreenCapture", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(CaptureScreenshotAsTexture, Ref<KolviEngine::Texture2D>(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CaptureScreenshotAsTexture, Ref<KolviEngine::Texture2D>(int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CaptureScreenshotAsTexture, Ref<KolviEngine::Texture2D>(Mode), xk::MA_Public)
    XK_STATIC_METHOD_SIG(CaptureScreenshotAsTexture, Ref<KolviEngine::Texture2D>(int32_t, Mode), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(CaptureScreenshotAsTexture, "KolviEngine.ScreenCapture::CaptureScreenshotAsTexture(System.Int32,KolviEngine.ScreenCapture/StereoScreenCaptureMode)", Ref<KolviEngine::Texture2D>(int32_t, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    // Sends the pair (1, 1), since LeftEye has the value 1.
    Ref<Texture2D> ScreenCapture::CaptureScreenshotAsTexture()
    {
        return XK_CALL(CaptureScreenshotAsTexture)(1, int32_t(StereoScreenCaptureMode::LeftEye));
    }

    // superSize goes to the engine as given; no range is checked on the way.
    Ref<Texture2D> ScreenCapture::CaptureScreenshotAsTexture(int32_t superSize)
    {
        return XK_CALL(CaptureScreenshotAsTexture)(superSize, int32_t(StereoScreenCaptureMode::LeftEye));
    }

    // Keeps the size at 1, so BothEyes sends (1, 3).
    Ref<Texture2D> ScreenCapture::CaptureScreenshotAsTexture(StereoScreenCaptureMode stereoCaptureMode)
    {
        return XK_CALL(CaptureScreenshotAsTexture)(1, int32_t(stereoCaptureMode));
    }

    Ref<Texture2D> ScreenCapture::CaptureScreenshotAsTexture(int32_t superSize,
                                                             StereoScreenCaptureMode stereoCaptureMode)
    {
        // The internal call is declared on plain integers, and an enum class does not convert to
        // one implicitly, hence the cast.
        return XK_CALL(CaptureScreenshotAsTexture)(superSize, int32_t(stereoCaptureMode));
    }
} // namespace KolviEngine

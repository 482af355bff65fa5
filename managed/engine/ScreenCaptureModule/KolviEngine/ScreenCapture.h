#pragma once
// KolviEngine.ScreenCapture (image "KolviEngine.ScreenCaptureModule.dll"): the current
// screen into a new texture. Call it at the end of a frame (after WaitForEndOfFrame); when
// no image can be read it returns null and the engine logs why. The default form captures
// at the screen's own size (super-size 1) for the left eye.
// Main thread.

#include "KolviEngine/Texture.h"

namespace KolviEngine
{
    using xk::Ref;

    class ScreenCapture : public System::Object
    {
        XK_CLASS(ScreenCapture, System::Object)
      public:
        enum class StereoScreenCaptureMode : int32_t
        {
            LeftEye = 1,
            RightEye = 2,
            BothEyes = 3,
        };

        static Ref<Texture2D> CaptureScreenshotAsTexture();
        static Ref<Texture2D> CaptureScreenshotAsTexture(int32_t superSize);
        static Ref<Texture2D> CaptureScreenshotAsTexture(StereoScreenCaptureMode stereoCaptureMode);
        // Both passed through as given.
        static Ref<Texture2D> CaptureScreenshotAsTexture(int32_t superSize, StereoScreenCaptureMode stereoCaptureMode);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::ScreenCapture::StereoScreenCaptureMode)

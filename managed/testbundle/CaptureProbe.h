#pragma once
// CaptureProbe: waits for frame `frame` (Time.frameCount), then for the end of that frame,
// captures the screen with ScreenCapture.CaptureScreenshotAsTexture and logs the texture's
// size and an FNV-1a hash of its red, green and blue bytes, rows from the top (the order of
// a PNG file), in one line:
//   [Capture] frame=<n> size=<w>x<h> rgb=<8 hex digits>
// or "[Capture] frame=<n> no texture".

#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class CaptureProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CaptureProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t frame = 10;
        void Start();
        xk::Iterator CaptureAtEndOfFrame();
    };
} // namespace TestBundle

#pragma once
// Eyedropper: the drawing screen's colour sampler. Opening it captures the screen at the end of
// the frame and shows the capture in its panel with its hint; while it is open, a touch on the
// canvas samples the capture's pixel under the pointer; closing it drops the capture and puts the
// panel away. What the sample does with the colour (the current colour, the picker, the swatch
// row) is the drawing screen's. Logs "[Studio] eyedropper open". Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "xk/iterator.h"

namespace KolviEngine
{
    class Canvas;
}
namespace KolviEngine::UI
{
    class RawImage;
}

namespace studio
{
    using xk::Ref;

    class Eyedropper : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Eyedropper, KolviEngine::MonoBehaviour)
      public:
        // ---- scene settings: the panel and the hint shown while it is open, the image that
        // shows the capture (the sample is read through it) and the canvas whose scale factor
        // turns the image's rectangle into pixels.
        Ref<KolviEngine::GameObject> eyedropperPanel, eyedropperHint;
        Ref<KolviEngine::UI::RawImage> screenshotImage;
        Ref<KolviEngine::Canvas> screenCanvas;

        // ---- state
        bool eyedropperActive = false;
        Ref<KolviEngine::Texture2D> screenshot;
        // The last sample: the pointer, the image's lower-left corner in pixels, the pointer's
        // place in the image (0..1) and the texture pixel read.
        KolviEngine::Vector2 pointerPosition;
        KolviEngine::Vector3 imageOrigin;
        float sampleU = 0, sampleV = 0;
        int32_t sampleX = 0, sampleY = 0;

        // Captures the screen at the end of this frame and opens the panel over it.
        void Open();
        xk::Iterator CaptureScreenshot();
        // The capture's pixel under the pointer (the frame's first touch, else the mouse): the
        // pointer's place in the image's rectangle picks the texture's pixel. False, with
        // nothing read, when there is no capture or the pointer lies outside the image.
        bool Sample(KolviEngine::Color& colour);
        // Drops the capture and puts the panel and the hint away.
        void Close();
    };
} // namespace studio

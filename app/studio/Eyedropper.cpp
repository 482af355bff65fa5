/*
 * Freezes the screen into a texture and reads colours back from it by pointer position. A
 * coroutine takes the capture after a yield, so nothing new can be sampled right after opening.
 * Sampling and closing share that capture through the image that shows it and through
 * `screenshot`.
 */
#include "Eyedropper.h"

#include "KolviEngine/Canvas.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/ScreenCapture.h"
#include "KolviEngine/Touch.h"
#include "KolviEngine/YieldInstruction.h"
#include "StudioLog.h"
#include "ui/RawImage.h"
#include "xk/register.h"

#include <algorithm>

// clang-format off
XK_BEGIN_CLASS(studio::Eyedropper, "Assembly-CSharp.dll", "", "Eyedropper", xk::TA_Public)
    XK_FIELD(eyedropperPanel, xk::FA_Public)
    XK_FIELD(eyedropperHint, xk::FA_Public)
    XK_FIELD(screenshotImage, xk::FA_Public)
    XK_FIELD(screenCanvas, xk::FA_Public)
    XK_FIELD(eyedropperActive, xk::FA_Private)
    XK_FIELD(screenshot, xk::FA_Private)
    XK_FIELD(pointerPosition, xk::FA_Private)
    XK_FIELD(imageOrigin, xk::FA_Private)
    XK_FIELD(sampleU, xk::FA_Private)
    XK_FIELD(sampleV, xk::FA_Private)
    XK_FIELD(sampleX, xk::FA_Private)
    XK_FIELD(sampleY, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(CaptureScreenshot, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    void Eyedropper::Open()
    {
        StartCoroutine(CaptureScreenshot());
    }

    xk::Iterator Eyedropper::CaptureScreenshot()
    {
        // The capture comes before the panel and hint are activated below, so neither covers the
        // picture being sampled.
        co_yield xk::New<KolviEngine::WaitForEndOfFrame>();
        screenshot = KolviEngine::ScreenCapture::CaptureScreenshotAsTexture();
        if (screenshotImage)
            screenshotImage->set_texture(screenshot);
        if (eyedropperPanel)
            eyedropperPanel->SetActive(true);
        if (eyedropperHint)
            eyedropperHint->SetActive(true);
        eyedropperActive = screenshot != nullptr;
        Log(eyedropperActive ? "[Studio] eyedropper open" : "[Studio] eyedropper: no screenshot");
    }

    // A false result leaves `colour` and the four `sample` fields as they were, though
    // `pointerPosition` has already moved.
    bool Eyedropper::Sample(KolviEngine::Color& colour)
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        if (touches->get_Length() > 0)
            pointerPosition = touches->at_unchecked(0).get_position();
        else
        {
            const Vector3 mouse = KolviEngine::Input::get_mousePosition();
            pointerPosition = Vector2(mouse.x, mouse.y);
        }
        // Without the image the capture is the screen itself, pixel for pixel.
        Ref<KolviEngine::Texture> shown = screenshotImage ? screenshotImage->get_texture() : nullptr;
        // The image's own texture wins; `screenshot` serves only when the image is absent or shows
        // nothing.
        Ref<KolviEngine::Texture2D> texture = shown ? xk::As<KolviEngine::Texture2D>(shown) : screenshot;
        if (!texture)
            return false;
        const float scale = screenCanvas ? screenCanvas->get_scaleFactor() : 1.0f;
        Ref<KolviEngine::RectTransform> rectTransform =
            screenshotImage ? screenshotImage->get_rectTransform() : nullptr;
        // Dividing by the scale cancels the multiplication below: 1920 pixels at scale 2 give 960,
        // then 1920 again.
        KolviEngine::Rect r(0, 0, float(texture->get_width()) / scale, float(texture->get_height()) / scale);
        Vector3 position(0, 0, 0);
        if (rectTransform)
        {
            r = rectTransform->get_rect();
            position = rectTransform->get_position();
        }
        // The rectangle is relative to `position`: with x 960, xMin -200 and scale 2, the left
        // edge is at 560.
        imageOrigin = Vector3(position.x + r.get_xMin() * scale, position.y + r.get_yMin() * scale, 0);
        const float w = r.get_width() * scale, h = r.get_height() * scale;
        // Left and bottom edges count as inside, right and top do not; an empty rectangle stops
        // here, before the divisions.
        if (w <= 0 || h <= 0 || pointerPosition.x < imageOrigin.x || pointerPosition.y < imageOrigin.y ||
            pointerPosition.x >= imageOrigin.x + w || pointerPosition.y >= imageOrigin.y + h)
            return false;
        sampleU = (pointerPosition.x - imageOrigin.x) / w;
        sampleV = (pointerPosition.y - imageOrigin.y) / h;
        // With origin 560 and width 800, pointer x 760 gives 0.25, pixel 480 of 1920. The clamp
        // covers a product that rounds up to the full width.
        sampleX = std::min(int32_t(sampleU * float(texture->get_width())), texture->get_width() - 1);
        sampleY = std::min(int32_t(sampleV * float(texture->get_height())), texture->get_height() - 1);
        colour = texture->GetPixel(sampleX, sampleY);
        return true;
    }

    void Eyedropper::Close()
    {
        // The image lets go of the texture before it is destroyed.
        if (screenshotImage)
            screenshotImage->set_texture(nullptr);
        if (screenshot)
            KolviEngine::Object::Destroy(screenshot);
        // Clearing the reference keeps a second call from destroying the same texture again.
        screenshot = nullptr;
        if (eyedropperPanel)
            eyedropperPanel->SetActive(false);
        if (eyedropperHint)
            eyedropperHint->SetActive(false);
    }
} // namespace studio

#include "WebCamProbe.h"

#include "TestLogText.h"
#include "xk/array.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::WebCamProbe, "Assembly-CSharp.dll", "", "WebCamProbe", xk::TA_Public)
    XK_FIELD(screen, xk::FA_Public)
    XK_FIELD(camera, xk::FA_Private)
    XK_FIELD(told, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void WebCamProbe::Start()
    {
        // No size or rate asked for: the camera picks its defaults.
        camera = xk::New<KolviEngine::WebCamTexture>(0, 0, 0);
        // Before Play there is no picture to read: an error, and zero colours.
        camera->GetPixels32();
        // Nor a turn or a mirroring to tell: two more errors, answering 0 and false.
        LogLine("[WebCam] before play rotation=")
            .Int(camera->get_videoRotationAngle())
            .Text(" mirrored=")
            .Bool(camera->get_videoVerticallyMirrored())
            .Post();
        camera->Play();
        if (screen)
            screen->set_texture(camera);
    }

    void WebCamProbe::Update()
    {
        if (told || !camera || !camera->get_didUpdateThisFrame())
            return;
        told = true;
        LogLine("[WebCam] playing device=")
            .Str(camera->get_deviceName())
            .Text(" width=")
            .Int(camera->get_width())
            .Text(" height=")
            .Int(camera->get_height())
            .Text(" rotation=")
            .Int(camera->get_videoRotationAngle())
            .Text(" mirrored=")
            .Bool(camera->get_videoVerticallyMirrored())
            .Post();
        // The picture read back, bottom row first: the middle of the middle row's first and
        // sixth bars (eight bars across the width).
        Ref<xk::Array<KolviEngine::Color32>> pixels = camera->GetPixels32();
        const int32_t width = camera->get_width();
        const int32_t middle = (camera->get_height() / 2) * width;
        LogLine line("[WebCam] pixels count=");
        line.Int(pixels ? pixels->get_Length() : -1);
        if (pixels && pixels->get_Length() >= middle + width)
            for (int32_t x : {width / 16, width * 11 / 16})
            {
                const KolviEngine::Color32 c = (*pixels)[middle + x];
                line.Text(" ").Int(c.r).Text(",").Int(c.g).Text(",").Int(c.b);
            }
        line.Post();
        // An array of another size is refused.
        Ref<xk::Array<KolviEngine::Color32>> wrong = camera->GetPixels32(xk::Array<KolviEngine::Color32>::New(3));
        LogLine("[WebCam] wrong size refused=").Bool(!wrong).Post();
    }
} // namespace TestBundle

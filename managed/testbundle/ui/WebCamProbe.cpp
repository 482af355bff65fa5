#include "WebCamProbe.h"

#include "TestLogText.h"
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
        camera = xk::New<KolviEngine::WebCamTexture>(1280, 720, 30);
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
    }
} // namespace TestBundle

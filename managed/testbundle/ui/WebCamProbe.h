#pragma once
// WebCamProbe: on Start makes a 1280 x 720, 30 frames a second camera texture of the default
// camera, plays it and shows it in the raw image `screen`. Logs once, at the first frame the
// camera brought a picture:
//   [WebCam] playing device=<name> width=<n> height=<n> rotation=<deg> mirrored=<bool>
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/WebCamTexture.h"
#include "ui/RawImage.h"

namespace TestBundle
{
    using xk::Ref;

    class WebCamProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WebCamProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::UI::RawImage> screen;
        Ref<KolviEngine::WebCamTexture> camera;
        bool told = false;
        void Start();
        void Update();
    };
} // namespace TestBundle

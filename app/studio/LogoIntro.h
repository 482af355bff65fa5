#pragma once
// LogoIntro: the behaviour of a short intro scene drawn with the immediate-mode GUI: the logo
// in a square in the middle of the screen for 2 s, then the full-screen picture for 1 s
// (both stretched to fill, alpha blended), then the studio's boot scene replaces the scene.
// Main thread only.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"
#include "xk/iterator.h"

namespace studio
{
    using xk::Ref;

    class LogoIntro : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LogoIntro, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Texture> logoTexture;
        Ref<KolviEngine::Texture> fullTexture;
        bool showFull = false;

        void Start();
        void OnGUI();
        xk::Iterator RunIntro();
    };
} // namespace studio

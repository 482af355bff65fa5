#pragma once
// CardProbeDisplay: puts the newest 2D render texture named `probeName` (the card probe's own
// texture, made after its capture's pooled pair) on `display`'s material at engine frame
// `showAt`, and logs how many such textures there are and the centre colour of the one shown:
//   [Card] textures=<n> shown centre=<r>,<g>,<b>
// (or "[Card] no texture named <name>").
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Renderer.h"

namespace TestBundle
{
    using xk::Ref;

    class CardProbeDisplay : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CardProbeDisplay, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> probeName;
        Ref<KolviEngine::Renderer> display;
        int32_t showAt = 2;

        void Update();

      private:
        void Show();
    };
} // namespace TestBundle

#pragma once
// SwatchButton: one swatch of the studio's recent-colour row; its button's click hands the
// swatch's colour to the drawing screen (StudioScreen::SelectSwatch). Main thread.

#include "KolviEngine/MonoBehaviour.h"

namespace studio
{
    struct StudioContext;
    class SwatchButton : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(SwatchButton, KolviEngine::MonoBehaviour)
      public:
        // The drawing screen every SwatchButton works with (null: it went).
        static void Attach(StudioContext* studio);
        void Pick();
    };
} // namespace studio

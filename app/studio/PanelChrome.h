#pragma once
// PanelChrome: the drawing screen's panels as playback and background mode show them. While the
// animation plays only the panels tagged for playback stand; background mode leaves a few of
// them standing (kKeptPanels), recolours the panels' graphics, lights the mode button's icon and
// hides the hint shown outside it and the eye button's icon, whose picture says whether the
// background picture is turned off. Logs "[Studio] playback panels: ..." and
// "[Studio] background chrome: ...". Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Sprite.h"
#include "xk/array.h"

namespace KolviEngine::UI
{
    class Graphic;
    class Image;
} // namespace KolviEngine::UI

namespace studio
{
    using xk::Ref;

    class PanelChrome : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PanelChrome, KolviEngine::MonoBehaviour)
      public:
        // The panels, the graphics background mode recolours (in the panels' order), the mode
        // button (its first child is its icon), the hint shown only outside background mode,
        // and the eye button's icon with its two pictures.
        Ref<xk::Array<Ref<KolviEngine::GameObject>>> panels;
        Ref<xk::Array<Ref<KolviEngine::UI::Graphic>>> panelGraphics;
        KolviEngine::Color backgroundColourOn = KolviEngine::Color(0.25f, 0.25f, 0.45f, 1),
                           backgroundColourOff = KolviEngine::Color(0.25f, 0.25f, 0.28f, 1);
        Ref<KolviEngine::Component> modeButton, modeHint;
        Ref<KolviEngine::UI::Image> backgroundToggleIcon;
        Ref<KolviEngine::Sprite> backgroundShownSprite, backgroundHiddenSprite;

        void ApplyPlayback(bool playing);
        void ApplyBackgroundMode(bool background);
        // The eye button's picture: the background picture turned off or on.
        void ShowBackgroundOff(bool off);
    };
} // namespace studio

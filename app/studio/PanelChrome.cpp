/*
 * Switches the active flags, colours and sprites of a fixed set of panels for playback and for
 * background mode. ApplyPlayback and ApplyBackgroundMode write the same panel flags and neither
 * remembers the earlier state, so the last call decides what stands. Panels are picked by tag for
 * playback but by array position for background mode, so reordering `panels` changes which ones
 * are kept.
 */
#include "PanelChrome.h"

#include "KolviEngine/Transform.h"
#include "StudioLog.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "xk/register.h"
#include "xk/string.h"

#include <algorithm>
#include <iterator>
#include <string>

// clang-format off
XK_BEGIN_CLASS(studio::PanelChrome, "Assembly-CSharp.dll", "", "PanelChrome", xk::TA_Public)
    XK_FIELD(panels, xk::FA_Public)
    XK_FIELD(panelGraphics, xk::FA_Public)
    XK_FIELD(backgroundColourOn, xk::FA_Public)
    XK_FIELD(backgroundColourOff, xk::FA_Public)
    XK_FIELD(modeButton, xk::FA_Public)
    XK_FIELD(modeHint, xk::FA_Public)
    XK_FIELD(backgroundToggleIcon, xk::FA_Public)
    XK_FIELD(backgroundShownSprite, xk::FA_Public)
    XK_FIELD(backgroundHiddenSprite, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Color;

    namespace
    {
        // The panels background mode leaves standing (by their place in `panels`).
        constexpr int32_t kKeptPanels[] = {2, 8, 9, 10};
        // The panels that stay up while the animation plays carry this tag (the bundle's tags
        // list names it).
        constexpr const char* kPlaybackTag = "Playback";
    } // namespace

    // The two sets swap: with 11 panels of which 3 are tagged, playing shows those 3 and stopping
    // shows the other 8. Null entries are skipped but still count in the logged total.
    void PanelChrome::ApplyPlayback(bool playing)
    {
        const int32_t count = panels ? panels->get_Length() : 0;
        int32_t shown = 0;
        for (int32_t i = 0; i < count; ++i)
            if (Ref<KolviEngine::GameObject> panel = panels->at_unchecked(i))
            {
                const bool tagged = panel->CompareTag(xk::NewStringUtf8(kPlaybackTag));
                panel->SetActive(playing ? tagged : !tagged);
                shown += panel->get_activeSelf() ? 1 : 0;
            }
        Log(std::string("[Studio] playback panels: ") + (playing ? "" : "restored, ") + std::to_string(shown) + " of " +
            std::to_string(count) + " shown");
    }

    void PanelChrome::ApplyBackgroundMode(bool background)
    {
        // The child count is checked first because GetChild(0) needs a child to return.
        if (modeButton && modeButton->get_transform()->get_childCount() > 0)
            if (Ref<KolviEngine::UI::Graphic> icon =
                    modeButton->get_transform()->GetChild(0)->GetComponent<KolviEngine::UI::Graphic>())
                icon->set_color(background ? Color(1, 1, 1, 1) : Color(0.5f, 0.5f, 0.5f, 1));
        if (backgroundToggleIcon)
        {
            // Leaving the mode puts the shown picture back, whatever ShowBackgroundOff set;
            // entering it leaves the sprite alone.
            if (!background)
                backgroundToggleIcon->set_sprite(backgroundShownSprite);
            backgroundToggleIcon->get_gameObject()->SetActive(!background);
        }
        const int32_t count = panels ? panels->get_Length() : 0;
        int32_t hidden = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            // Done before the null check on the panel, so a graphic is recoloured even where its
            // panel is missing; panelGraphics may also be shorter than panels.
            if (panelGraphics && i < panelGraphics->get_Length() && panelGraphics->at_unchecked(i))
                panelGraphics->at_unchecked(i)->set_color(background ? backgroundColourOn : backgroundColourOff);
            Ref<KolviEngine::GameObject> panel = panels->at_unchecked(i);
            if (!panel)
                continue;
            // Kept panels aren't touched on entering, so one that was already inactive stays so.
            // With 12 panels, none null, indices 0, 1, 3 to 7 and 11 are switched off and hidden
            // ends at 8.
            const bool kept = std::find(std::begin(kKeptPanels), std::end(kKeptPanels), i) != std::end(kKeptPanels);
            if (!background)
                panel->SetActive(true);
            else if (!kept)
            {
                panel->SetActive(false);
                ++hidden;
            }
        }
        if (modeHint)
            modeHint->get_gameObject()->SetActive(!background);
        if (background)
            Log("[Studio] background chrome: " + std::to_string(hidden) + " panels hidden");
        else
            Log("[Studio] background chrome: panels restored");
    }

    // Changes only the picture, never whether the icon is active.
    void PanelChrome::ShowBackgroundOff(bool off)
    {
        if (backgroundToggleIcon)
            backgroundToggleIcon->set_sprite(off ? backgroundHiddenSprite : backgroundShownSprite);
    }
} // namespace studio

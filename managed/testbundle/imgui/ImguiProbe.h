#pragma once
// ImguiProbe: an OnGUI that draws one of each immediate-mode control and logs what the
// user does with them:
//   [IMGUI] ready                          after the first repaint
//   [IMGUI] skin <name> stored=<bool>      the default skin's name, and whether it is the
//                                          resource file's "GameSkin/GameSkin.guiskin"
//   [IMGUI] click Button | click Layout    a completed click
//   [IMGUI] toggle on=<bool>               the toggle flipped
//   [IMGUI] slider value=<v>               the slider moved (one decimal)
//   [IMGUI] window x=<x> y=<y>             the window was dragged (on release)
//   [IMGUI] key down code=<k> char=<c> modifiers=<m>   a key event reached OnGUI
// Layout in pixels of a 400 x 300 screen at scale 1: box (10,10,180,60) with a label,
// button (10,80,120,40), toggle (140,80,100,40), slider (10,130,200,20, 0..100), scroll
// view (220,10,150,100) over 130 x 300, a GUILayout area (220,130,150,100), `picture` by
// GUI.DrawTexture at (10,170,40,40) and by Graphics.DrawTexture at (60,170,40,40), a group
// (110,170,40,40) holding the picture at (20,0,60,40) (cut at the group's right edge), the
// picture with corners rounded at radius 10 at (175,170,30,30), and
// a window (10,220,150,60) dragged by its top 20 pixels, and "Glyphs" in white at
// (220,255) over the black screen.
//
// ThrowingGUI: an OnGUI that throws on every event, logging "[IMGUI] throwing" once; the
// first exception's message ends in "(first)".
// ExitingGUI: an OnGUI that leaves through GUIUtility.ExitGUI on every event, logging
// "[IMGUI] exiting" once.

#include "KolviEngine/GUI.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"

namespace TestBundle
{
    class ImguiProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ImguiProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Texture2D> picture;

        void OnGUI();
        void DrawWindow(int32_t id);

      private:
        // "[Glyph] U+<code> size=16 quad=x,y,w,h" for each glyph of the white label at
        // (220, 255), laid out by the text generator with the label's font and size.
        void LogLabelGlyphs();
        xk::Ref<KolviEngine::GUIStyle> whiteLabel;
        bool toggled = false;
        float sliderValue = 0.0f;
        KolviEngine::Vector2 scroll;
        KolviEngine::Rect windowRect = KolviEngine::Rect(10, 220, 150, 60);
        bool readyLogged = false;
        bool windowMoved = false;
        xk::Ref<KolviEngine::GUI::WindowFunction> windowFunction;
    };

    class ThrowingGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ThrowingGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI();

      private:
        bool logged = false;
    };

    class ExitingGUI : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ExitingGUI, KolviEngine::MonoBehaviour)
      public:
        void OnGUI();

      private:
        bool logged = false;
    };
} // namespace TestBundle

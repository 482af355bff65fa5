/*
 * Draws a fixed set of immediate-mode controls and turns what they return into log lines. The
 * values live in fields: each event passes the kept value in and takes the new one back, and a
 * difference between the two is what gets logged. DrawWindow supplies the window's body, and a
 * drag there shows up in OnGUI as a changed rectangle. The first repaint also logs the label's
 * glyph quads and the skin, with the ready line last.
 */
#include "ImguiProbe.h"

#include "KolviEngine/Event.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/Graphics.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/TextGenerator.h"

#include <cstdio>
#include "TestLogText.h"
#include "xk/register.h"

namespace TestBundle
{
    using namespace KolviEngine;
    using namespace xk::literals;

    void ImguiProbe::OnGUI()
    {
        Ref<Event> e = Event::get_current();
        // Checked before any control runs, because a control that uses the event changes its type
        // and the key would go unlogged.
        if (e->get_type() == EventType::KeyDown)
            LogLine("[IMGUI] key down code=")
                .Int(int32_t(e->get_keyCode()))
                .Text(" char=")
                .Int(int32_t(e->get_character()))
                .Text(" modifiers=")
                .Int(int32_t(e->get_modifiers()))
                .Post();
        GUI::Box(Rect(10, 10, 180, 60), u"Box"_s);
        GUI::Label(Rect(20, 30, 160, 24), u"Label"_s);
        if (GUI::Button(Rect(10, 80, 120, 40), u"Button"_s))
            LogLine("[IMGUI] click Button").Post();
        const bool flipped = GUI::Toggle(Rect(140, 80, 100, 40), toggled, u"Toggle"_s);
        if (flipped != toggled)
        {
            toggled = flipped;
            LogLine("[IMGUI] toggle on=").Bool(toggled).Post();
        }
        const float value = GUI::HorizontalSlider(Rect(10, 130, 200, 20), sliderValue, 0.0f, 100.0f);
        if (value != sliderValue)
        {
            sliderValue = value;
            LogLine("[IMGUI] slider value=").Fixed(value, 1).Post();
        }
        // Up to EndScrollView, positions count from the corner of the 130 x 300 content: at scroll
        // (0, 0) the label lands at (220, 10) on screen. The returned offset must be kept, or the
        // view would spring back.
        scroll = GUI::BeginScrollView(Rect(220, 10, 150, 100), scroll, Rect(0, 0, 130, 300));
        GUI::Label(Rect(0, 0, 130, 24), u"Scrolled"_s);
        GUI::Box(Rect(0, 30, 130, 40), u"Inside"_s);
        GUI::EndScrollView();

        if (windowFunction.raw() == nullptr)
            windowFunction = xk::MakeDelegate<GUI::WindowFunction>(this, &ImguiProbe::DrawWindow);
        const Rect moved = GUI::Window(1, windowRect, windowFunction, u"Window"_s);
        if (moved.get_x() != windowRect.get_x() || moved.get_y() != windowRect.get_y())
            windowMoved = true;
        windowRect = moved;
        // A drag spans many events, so a move is only noted above and logged at the release. The
        // raw type still says MouseUp after a control has used the event.
        if (windowMoved && e->get_rawType() == EventType::MouseUp)
        {
            windowMoved = false;
            LogLine("[IMGUI] window x=").Fixed(windowRect.get_x(), 0).Text(" y=").Fixed(windowRect.get_y(), 0).Post();
        }

        GUILayout::BeginArea(Rect(220, 130, 150, 100));
        GUILayout::Label(u"Area"_s, nullptr);
        if (GUILayout::Button(u"Layout"_s, nullptr))
            LogLine("[IMGUI] click Layout").Post();
        GUILayout::EndArea();

        // Graphics.DrawTexture draws at once whatever the event is, so without this check the
        // picture would be drawn on input events too.
        if (e->get_type() == EventType::Repaint && picture.raw() != nullptr)
        {
            GUI::DrawTexture(Rect(10, 170, 40, 40), picture);
            Graphics::DrawTexture(Rect(60, 170, 40, 40), picture);
            // Corners cut at a radius of 10 by the rounded-rectangle material.
            GUI::DrawTexture(Rect(175, 170, 30, 30), picture, ScaleMode::StretchToFill, true, 0.0f, Color(1, 1, 1, 1),
                             0.0f, 10.0f);
        }
        // Begin and end run even with no picture, which keeps the pair balanced. The picture spans
        // x 130 to 190 on screen and the group ends at 150, so 20 of its 60 pixels show.
        GUI::BeginGroup(Rect(110, 170, 40, 40));
        if (picture.raw() != nullptr)
            GUI::DrawTexture(Rect(20, 0, 60, 40), picture);
        GUI::EndGroup();

        if (whiteLabel.raw() == nullptr)
        {
            whiteLabel = xk::New<GUIStyle>();
            whiteLabel->get_normal()->set_textColor(Color(1, 1, 1, 1));
        }
        // LogLabelGlyphs repeats this position, size and text in its own numbers, so the two have
        // to change together.
        GUI::Label(Rect(220, 255, 170, 30), GUIContent::Temp(u"Glyphs"_s), whiteLabel);

        if (e->get_type() == EventType::Repaint && !readyLogged)
        {
            readyLogged = true;
            LogLabelGlyphs();
            // The default skin is the resource file's stored skin.
            Ref<GUISkin> stored = Resources::GetBuiltinResource<GUISkin>(u"GameSkin/GameSkin.guiskin"_s);
            LogLine("[IMGUI] skin ")
                .Str(GUI::get_skin()->get_name())
                .Text(" stored=")
                .Bool(stored.raw() != nullptr && stored.raw() == GUI::get_skin().raw())
                .Post();
            LogLine("[IMGUI] ready").Post();
        }
    }

    // Lays the label's text out a second time with its own generator and reads the quads back from
    // the vertices, four to a quad.
    void ImguiProbe::LogLabelGlyphs()
    {
        TextGenerationSettings settings;
        settings.font = Resources::GetBuiltinResource<Font>(u"Arial.ttf"_s);
        settings.color = Color(1, 1, 1, 1);
        settings.fontSize = 16;
        settings.lineSpacing = 1;
        settings.richText = true;
        settings.scaleFactor = 1;
        settings.textAnchor = TextAnchor::UpperLeft;
        settings.horizontalOverflow = HorizontalWrapMode::Overflow;
        settings.verticalOverflow = VerticalWrapMode::Overflow;
        settings.generationExtents = Vector2(170, 30);
        settings.pivot = Vector2(0, 1);
        Ref<TextGenerator> generator = xk::New<TextGenerator>();
        Ref<System::String> text = u"Glyphs"_s;
        generator->Populate(text, settings);
        Ref<xk::List<UIVertex>> verts = generator->get_verts();
        // Quad n is paired with character n, and the second condition stops before a quad that
        // lacks any of its four vertices. Six characters need 24 vertices, the last quad using 20
        // to 23.
        for (int32_t i = 0, quad = 0; i < text->get_Length() && 4 * quad + 3 < verts->get_Count(); ++i, ++quad)
        {
            // Vertices 0 and 2 are opposite corners. The generator's y grows upward and the
            // screen's downward, so y is subtracted: corners (1, -3) and (12, -15) log as
            // quad=221,258,11,12.
            const Vector3 topLeft = verts->get_Item(4 * quad).position;
            const Vector3 bottomRight = verts->get_Item(4 * quad + 2).position;
            char code[8];
            std::snprintf(code, sizeof code, "%04X", unsigned(text->data()[i]));
            LogLine("[Glyph] U+")
                .Text(code)
                .Text(" size=16 quad=")
                .Fixed(220 + topLeft.x, 0)
                .Text(",")
                .Fixed(255 - topLeft.y, 0)
                .Text(",")
                .Fixed(bottomRight.x - topLeft.x, 0)
                .Text(",")
                .Fixed(topLeft.y - bottomRight.y, 0)
                .Post();
        }
    }

    // Coordinates here count from the window's corner. The label starts at y 24, below the
    // 20-pixel drag strip, and the strip's width of 10000 simply exceeds the window's 150, so the
    // strip covers the full width.
    void ImguiProbe::DrawWindow(int32_t)
    {
        GUI::Label(Rect(6, 24, 120, 24), u"In window"_s);
        GUI::DragWindow(Rect(0, 0, 10000, 20));
    }

    void ThrowingGUI::OnGUI()
    {
        if (!logged)
        {
            // Set before the throw, since nothing after it runs; later events skip this block and
            // throw the message without "(first)".
            logged = true;
            LogLine("[IMGUI] throwing").Post();
            xk::Throw(xk::New<System::InvalidOperationException>(u"OnGUI fails on purpose (first)"_s));
        }
        xk::Throw(xk::New<System::InvalidOperationException>(u"OnGUI fails on purpose"_s));
    }

    void ExitingGUI::OnGUI()
    {
        if (!logged)
        {
            logged = true;
            LogLine("[IMGUI] exiting").Post();
        }
        // Does not return normally, so anything to be logged has to come before it.
        GUIUtility::ExitGUI();
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::ImguiProbe, "Assembly-CSharp.dll", "", "ImguiProbe", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(picture, xk::FA_Public)
    XK_FIELD(toggled, xk::FA_Private)
    XK_FIELD(sliderValue, xk::FA_Private)
    XK_FIELD(scroll, xk::FA_Private)
    XK_FIELD(windowRect, xk::FA_Private)
    XK_FIELD(readyLogged, xk::FA_Private)
    XK_FIELD(windowMoved, xk::FA_Private)
    XK_FIELD(windowFunction, xk::FA_Private)
    XK_FIELD(whiteLabel, xk::FA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
    XK_METHOD(DrawWindow, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ThrowingGUI, "Assembly-CSharp.dll", "", "ThrowingGUI", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(logged, xk::FA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ExitingGUI, "Assembly-CSharp.dll", "", "ExitingGUI", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(logged, xk::FA_Private)
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
// clang-format on

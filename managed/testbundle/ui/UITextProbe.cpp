/*
 * Dumps where each visible glyph of some UI texts lands on screen, so a test can compare the
 * numbers. Start prepares the one text that has no font, and LateUpdate waits for its second call
 * before passing the texts one by one to LogGlyphs. That method pairs characters with generator
 * quads and posts one line per pair; the closing "texts ready" line follows the last glyph line.
 */
#include "UITextProbe.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <cmath>
#include <cstdio>

// clang-format off
XK_BEGIN_CLASS(TestBundle::UITextProbe, "Assembly-CSharp.dll", "", "UITextProbe", xk::TA_Public)
    XK_FIELD(texts, xk::FA_Public)
    XK_FIELD(fontless, xk::FA_Public)
    XK_FIELD(m_LateUpdates, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace KolviEngine;
    using xk::Ref;

    void UITextProbe::Start()
    {
        if (fontless)
            fontless->AssignDefaultFont();
    }

    void UITextProbe::LateUpdate()
    {
        // The canvases build their meshes after the first LateUpdate.
        if (++m_LateUpdates != 2)
            return;
        // A null array skips the loop; null entries are tolerated too, since LogGlyphs returns on
        // them.
        for (int32_t i = 0; texts.raw() && i < texts->get_Length(); ++i)
            LogGlyphs(texts->at_unchecked(i));
        LogGlyphs(fontless);
        LogLine("[UI] texts ready frame=").Int(Time::get_frameCount()).Post();
    }

    void UITextProbe::LogGlyphs(Ref<UI::Text> text)
    {
        if (!text)
            return;
        // The drawn quads are the generator's over the pixels per unit, moved as one block
        // (no move on a canvas that does not snap to pixels): the glyphs in string order,
        // spaces having none.
        Ref<xk::List<UIVertex>> verts = text->get_cachedTextGenerator()->get_verts();
        const float unitsPerPixel = 1.0f / text->get_pixelsPerUnit();
        Ref<System::String> str = text->get_text();
        const float screenHeight = float(Screen::get_height());
        Ref<Transform> transform = text->get_transform();
        // Font size 14 at 1.5 pixels per unit gives 21.
        const int32_t size = int32_t(std::lround(float(text->get_fontSize()) * text->get_pixelsPerUnit()));
        int32_t quad = 0;
        for (int32_t i = 0; str.raw() && i < str->get_Length(); ++i)
        {
            const char16_t c = str->data()[i];
            // Skipping a space leaves quad where it is, so "A B" uses quads 0 and 1. With 8
            // vertices quad 2 would need index 11, so further characters are dropped.
            if (c == u' ' || 4 * quad + 3 >= verts->get_Count())
                continue;
            // Corners 0 and 2 of a quad are diagonal opposites, enough for position and size.
            const Vector3 topLeft = transform->TransformPoint(verts->get_Item(4 * quad).position * unitsPerPixel);
            const Vector3 bottomRight =
                transform->TransformPoint(verts->get_Item(4 * quad + 2).position * unitsPerPixel);
            char code[8];
            std::snprintf(code, sizeof code, "%04X", unsigned(c));
            // Screen y grows upwards, so it is flipped: height 600 and top 580 log as 20.
            LogLine("[Glyph] ")
                .Str(text->get_gameObject()->get_name())
                .Text(" U+")
                .Text(code)
                .Text(" size=")
                .Int(size)
                .Text(" quad=")
                .Fixed(topLeft.x, 0)
                .Text(",")
                .Fixed(screenHeight - topLeft.y, 0)
                .Text(",")
                .Fixed(bottomRight.x - topLeft.x, 0)
                .Text(",")
                .Fixed(topLeft.y - bottomRight.y, 0)
                .Post();
            ++quad;
        }
    }
} // namespace TestBundle

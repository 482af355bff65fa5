/*
 * Lays a text out once, draws it as a mesh and logs the measurements. Start fills m_Generator and
 * builds the mesh from its vertices; the second Update reads the same vertices back and pairs them
 * with the characters by counting. So text and fontSize must not change in between, or sizes and
 * glyphs no longer match the quads. OnDestroy drops the font event and the generator.
 */
#include "TextLabel.h"

#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <cstdio>

// clang-format off
XK_BEGIN_CLASS(TestBundle::TextLabel, "Assembly-CSharp.dll", "", "TextLabel", xk::TA_Public)
    XK_FIELD(font, xk::FA_Public)
    XK_FIELD(text, xk::FA_Public)
    XK_FIELD(fontSize, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(m_Generator, xk::FA_Private)
    XK_FIELD(m_RebuiltHandler, xk::FA_Private)
    XK_CTOR()
    XK_FIELD(m_Updates, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(OnFontRebuilt, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace KolviEngine;
    using namespace xk::literals;
    using xk::Ref;

    namespace
    {
        // The length is checked before each character is read, so a prefix that would run past the
        // end of the text gives false.
        bool StartsWith(const char16_t* text, int32_t length, int32_t at, const char* prefix)
        {
            for (int32_t k = 0; prefix[k] != 0; ++k)
                if (at + k >= length || text[at + k] != char16_t(prefix[k]))
                    return false;
            return true;
        }
    } // namespace

    void TextLabel::Start()
    {
        Ref<Font> used = font ? font : Resources::GetBuiltinResource<Font>(u"Arial.ttf"_s);
        Ref<RectTransform> rect = xk::Cast<RectTransform>(get_transform());
        const Rect area = rect->get_rect();
        TextGenerationSettings settings;
        settings.font = used;
        settings.color = color;
        settings.fontSize = fontSize;
        settings.lineSpacing = 1;
        settings.richText = true;
        settings.scaleFactor = 1;
        settings.textAnchor = TextAnchor::UpperLeft;
        settings.generationExtents = Vector2(area.get_width(), area.get_height());
        settings.pivot = rect->get_pivot();
        m_Generator = xk::New<TextGenerator>();
        m_Generator->Populate(text, settings);

        // Quads of four corners (top left first, clockwise) become two triangles each.
        Ref<xk::List<UIVertex>> verts = m_Generator->get_verts();
        const int32_t count = verts->get_Count();
        Ref<xk::List<Vector3>> positions = xk::New<xk::List<Vector3>>(count);
        Ref<xk::List<Color32>> colors = xk::New<xk::List<Color32>>(count);
        Ref<xk::List<Vector2>> uvs = xk::New<xk::List<Vector2>>(count);
        // Four vertices need six indices, so 8 vertices reserve room for 12.
        Ref<xk::List<int32_t>> triangles = xk::New<xk::List<int32_t>>(count / 4 * 6);
        for (int32_t i = 0; i < count; ++i)
        {
            const UIVertex v = verts->get_Item(i);
            positions->Add(v.position);
            colors->Add(v.color);
            uvs->Add(v.uv0);
        }
        // An incomplete group of vertices at the end is skipped. For q = 4 the indices are 4, 5, 6
        // and 6, 7, 4: two triangles that share the diagonal from 4 to 6.
        for (int32_t q = 0; q + 3 < count; q += 4)
            for (int32_t corner : {0, 1, 2, 2, 3, 0})
                triangles->Add(q + corner);
        Ref<Mesh> mesh = xk::New<Mesh>();
        mesh->SetVertices(positions);
        mesh->SetColors(colors);
        mesh->SetUVs(0, uvs);
        mesh->SetTriangles(triangles, 0);
        Ref<CanvasRenderer> renderer = GetComponent<CanvasRenderer>();
        // A missing font or material leads to a null texture here instead of a call through a null
        // reference.
        Ref<Material> fontMaterial = used ? used->get_material() : nullptr;
        renderer->SetMesh(mesh);
        renderer->SetMaterialAndTexture(Canvas::GetDefaultCanvasMaterial(),
                                        fontMaterial ? fontMaterial->get_mainTexture() : nullptr);

        Ref<System::String> objectName = get_gameObject()->get_name();
        Ref<xk::List<UICharInfo>> characters = m_Generator->get_characters();
        LogLine("[Text] ")
            .Str(objectName)
            .Text(" font=")
            .Str(used ? used->get_name() : nullptr)
            .Text(" lines=")
            .Int(m_Generator->get_lineCount())
            .Text(" characters=")
            .Int(m_Generator->get_characterCount())
            .Text(" visible=")
            .Int(m_Generator->get_characterCountVisible())
            .Post();
        const int32_t pair = text ? text->IndexOf(u"AV"_s) : -1;
        // The character after the pair is needed because its cursor marks where the pair ends. A
        // pair found at index 3 therefore needs at least six entries.
        if (pair >= 0 && pair + 2 < characters->get_Count())
        {
            const UICharInfo a = characters->get_Item(pair), v = characters->get_Item(pair + 1),
                             after = characters->get_Item(pair + 2);
            // The AV value is a distance between cursors, so kerning between the two letters shows
            // up as a difference from the sum of A and V.
            LogLine("[Text] ")
                .Str(objectName)
                .Text(" AV=")
                .Fixed(after.cursorPos.x - a.cursorPos.x, 0)
                .Text(" A=")
                .Fixed(a.charWidth, 0)
                .Text(" V=")
                .Fixed(v.charWidth, 0)
                .Post();
        }

        // The delegate is kept in a field so that OnDestroy can remove the same one. As it is
        // added last, a rebuild raised during the layout above is not logged by this label.
        m_RebuiltHandler = xk::MakeDelegate<System::Action1<Ref<Font>>>(this, &TextLabel::OnFontRebuilt);
        Font::add_textureRebuilt(m_RebuiltHandler);
    }

    // The counter goes up on each call, so the report is written on the second one and not
    // repeated. It is skipped if there is no generator by then.
    void TextLabel::Update()
    {
        // The canvas has placed its rectangles by the second frame.
        if (++m_Updates != 2 || !m_Generator)
            return;
        Ref<System::String> objectName = get_gameObject()->get_name();
        Ref<xk::List<UIVertex>> verts = m_Generator->get_verts();
        const int32_t count = verts->get_Count();
        // The glyphs in text order are the quads in order: every character but spaces and
        // tag characters has one.
        const char16_t* chars = text ? text->data() : nullptr;
        const int32_t length = text ? text->get_Length() : 0;
        const float screenHeight = float(Screen::get_height());
        Ref<Transform> transform = get_transform();
        // Here i walks the characters while quad counts the glyphs seen, and the two drift apart
        // at each space and tag.
        int32_t size = fontSize, quad = 0;
        for (int32_t i = 0; i < length;)
        {
            if (chars[i] == u'<')
            {
                if (StartsWith(chars, length, i, "<size="))
                {
                    // For <size=30> the index moves six characters on to the 3, and the digits
                    // build 3, then 30. The loop after the branches skips the rest of the tag.
                    size = 0;
                    for (i += 6; i < length && chars[i] >= u'0' && chars[i] <= u'9'; ++i)
                        size = size * 10 + int32_t(chars[i] - u'0');
                }
                else if (StartsWith(chars, length, i, "</size>"))
                    size = fontSize;
                while (i < length && chars[i] != u'>')
                    ++i;
                // Steps over the closing bracket. If a tag is not closed, i ends up past the
                // length and the outer loop stops.
                ++i;
                continue;
            }
            const char16_t c = chars[i++];
            // Characters without a quad must not advance the counter. The last condition guards
            // the vertex list when the generator made fewer quads than the text has characters:
            // with 8 vertices, quad 2 would need index 11 and is skipped.
            if (c == u' ' || c == u'\n' || c == u'\t' || 4 * quad + 3 >= count)
                continue;
            // Vertices 0 and 2 of a quad are opposite corners, enough to get its position and
            // size.
            const Vector3 topLeft = transform->TransformPoint(verts->get_Item(4 * quad).position);
            const Vector3 bottomRight = transform->TransformPoint(verts->get_Item(4 * quad + 2).position);
            char code[8];
            std::snprintf(code, sizeof code, "%04X", unsigned(c));
            // World y grows upwards while the log counts from the top, hence the subtraction: with
            // a screen height of 720, a top edge at y 700 prints as 20.
            LogLine("[Glyph] ")
                .Str(objectName)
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

        LogLine("[Text] ").Str(objectName).Text(" ready").Post();
    }

    void TextLabel::OnDestroy()
    {
        // Both fields are still null if Start did not run. The font event is static and would
        // otherwise keep calling into this label after its destruction.
        if (m_RebuiltHandler)
            Font::remove_textureRebuilt(m_RebuiltHandler);
        if (m_Generator)
            m_Generator->Dispose();
    }

    void TextLabel::OnFontRebuilt(Ref<Font> rebuilt)
    {
        LogLine("[Text] ").Str(get_gameObject()->get_name()).Text(" atlas rebuilt").Post();
    }
} // namespace TestBundle

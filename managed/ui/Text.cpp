/*
 * Lays out a string with a TextGenerator and turns the resulting vertices into quads for the
 * canvas. Setters only store a value and mark vertices or layout dirty; the real work happens
 * later in OnPopulateMesh and the preferred size getters, which both build their input with
 * GetGenerationSettings. The generator works in pixels while the mesh and layout use canvas units,
 * and get_pixelsPerUnit is the one conversion between them. While enabled, the component is
 * registered with FontUpdateTracker so that FontTextureChanged can discard glyph coordinates that
 * no longer fit the font texture.
 */
#include "ui/Text.h"

#include "KolviEngine/Canvas.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Shader.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/ClassTables.h"
#include "ui/FontUpdateTracker.h"

using KolviEngine::UI::Text;

// clang-format off
XK_BEGIN_CLASS(Text, "KolviEngine.UI.dll", "KolviEngine.UI", "Text", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Text"_s, 10))
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_FIELD(m_FontData, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Text, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TextAreaAttribute, 3, 10)))
    XK_FIELD(m_TextCache, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TextCacheForLayout, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_DisableFontTextureRebuiltCallback, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_TempVerts, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_cachedTextGenerator, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cachedTextGeneratorForLayout, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mainTexture, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(FontTextureChanged, xk::MA_Public)
    XK_METHOD(get_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_text, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_supportRichText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_supportRichText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_resizeTextForBestFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_resizeTextForBestFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_resizeTextMinSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_resizeTextMinSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_resizeTextMaxSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_resizeTextMaxSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_alignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_alignByGeometry, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alignByGeometry, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lineSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_lineSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontStyle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontStyle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pixelsPerUnit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(UpdateGeometry, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(AssignDefaultFont, xk::MA_Assembly)
    XK_METHOD(GetGenerationSettings, xk::MA_Public)
    XK_METHOD(GetTextAnchorPivot, xk::MA_Public | xk::MA_Static)
    XK_METHOD_SIG(OnPopulateMesh, void(Ref<KolviEngine::UI::VertexHelper>), xk::MA_Family | xk::MA_Virtual)
    KOLVI_UI_LAYOUT_ELEMENT_METHODS
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    void Text::ctor()
    {
        m_FontData = FontData::get_defaultFontData();
        m_Text = u""_s;
        // Scratch space for one quad, allocated once and reused by OnPopulateMesh so that a
        // rebuild does not allocate it again.
        m_TempVerts = xk::Array<UIVertex>::New(4);
        MaskableGraphic::ctor();
        // Selects the VertexHelper form of OnPopulateMesh, the one overridden here. It is set
        // after the base constructor so that the base cannot overwrite it.
        useLegacyMeshGeneration_ = false;
    }

    // Created on first use, with the current text length as a size hint when there is text. It
    // holds the drawn result, so measuring must use the other generator.
    Ref<TextGenerator> Text::get_cachedTextGenerator()
    {
        if (!m_TextCache.raw())
        {
            m_TextCache = m_Text.raw() && m_Text->get_Length() != 0 ? xk::New<TextGenerator>(m_Text->get_Length())
                                                                    : xk::New<TextGenerator>();
        }
        return m_TextCache;
    }

    // A separate generator for measuring. Sharing one would let a preferred size query, which uses
    // different extents, replace the vertices generated for drawing.
    Ref<TextGenerator> Text::get_cachedTextGeneratorForLayout()
    {
        if (!m_TextCacheForLayout.raw())
            m_TextCacheForLayout = xk::New<TextGenerator>();
        return m_TextCacheForLayout;
    }

    // The font's own texture comes first because the generated glyph coordinates refer to it. The
    // material's texture and then the Graphic default are used only when the font cannot supply
    // one.
    Ref<Texture> Text::get_mainTexture()
    {
        Ref<Font> font = get_font();
        if (font && font->get_material() && font->get_material()->get_mainTexture())
            return font->get_material()->get_mainTexture();
        if (m_Material)
            return m_Material->get_mainTexture();
        return Graphic::get_mainTexture();
    }

    // The font texture was rebuilt, so the glyph coordinates in the cached vertices may be wrong
    // even though text and settings are unchanged.
    void Text::FontTextureChanged()
    {
        if (IsDestroyed() || m_DisableFontTextureRebuiltCallback)
            return;
        // Done before the active check, so an inactive text also drops its old vertices and
        // generates new ones when it is next drawn.
        get_cachedTextGenerator()->Invalidate();
        if (!IsActive())
            return;
        // During a canvas rebuild the geometry is refreshed on the spot, as marking it dirty would
        // ask for another rebuild from inside the running one. At any other time the normal dirty
        // route is used.
        if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
            UpdateGeometry();
        else
            SetAllDirty();
    }

    void Text::set_font(Ref<Font> value)
    {
        if (KolviEngine::Object::op_Equality(m_FontData->get_font(), value))
            return;
        // Untracking happens while get_font still returns the old font, and tracking after the new
        // one is stored, so each call sees the font it concerns.
        FontUpdateTracker::UntrackText(this);
        m_FontData->set_font(value);
        FontUpdateTracker::TrackText(this);
        SetAllDirty();
    }

    void Text::set_text(Ref<System::String> value)
    {
        // Null and empty count as the same text. Clearing stores an empty string, never null, and
        // repeating it on an already empty text does nothing.
        if (System::String::IsNullOrEmpty(value))
        {
            if (System::String::IsNullOrEmpty(m_Text))
                return;
            m_Text = u""_s;
            SetVerticesDirty();
        }
        else if (!System::String::op_Equality(m_Text, value))
        {
            m_Text = value;
            SetVerticesDirty();
            // New text can change the preferred size as well as the mesh, so the layout is told
            // too.
            SetLayoutDirty();
        }
    }

    // Shared body of the simple setters: takes a FontData getter and setter as member pointers,
    // writes only on a real change and then marks what is affected. Pass layout as true when the
    // setting can alter the preferred size.
    template <class T> void Text::SetSetting(T (FontData::*get)(), void (FontData::*set)(T), T value, bool layout)
    {
        if (((*m_FontData).*get)() == value)
            return;
        ((*m_FontData).*set)(value);
        SetVerticesDirty();
        if (layout)
            SetLayoutDirty();
    }

    void Text::set_supportRichText(bool value)
    {
        SetSetting(&FontData::get_richText, &FontData::set_richText, value, true);
    }
    void Text::set_resizeTextForBestFit(bool value)
    {
        SetSetting(&FontData::get_bestFit, &FontData::set_bestFit, value, true);
    }
    void Text::set_resizeTextMinSize(int32_t value)
    {
        SetSetting(&FontData::get_minSize, &FontData::set_minSize, value, true);
    }
    void Text::set_resizeTextMaxSize(int32_t value)
    {
        SetSetting(&FontData::get_maxSize, &FontData::set_maxSize, value, true);
    }
    void Text::set_alignment(TextAnchor value)
    {
        SetSetting(&FontData::get_alignment, &FontData::set_alignment, value, true);
    }
    void Text::set_alignByGeometry(bool value)
    {
        // The only setting here that skips the layout, since it is treated as moving glyphs
        // without changing the preferred size.
        SetSetting(&FontData::get_alignByGeometry, &FontData::set_alignByGeometry, value, false);
    }
    void Text::set_fontSize(int32_t value)
    {
        SetSetting(&FontData::get_fontSize, &FontData::set_fontSize, value, true);
    }
    void Text::set_horizontalOverflow(HorizontalWrapMode value)
    {
        SetSetting(&FontData::get_horizontalOverflow, &FontData::set_horizontalOverflow, value, true);
    }
    void Text::set_verticalOverflow(VerticalWrapMode value)
    {
        SetSetting(&FontData::get_verticalOverflow, &FontData::set_verticalOverflow, value, true);
    }
    void Text::set_lineSpacing(float value)
    {
        SetSetting(&FontData::get_lineSpacing, &FontData::set_lineSpacing, value, true);
    }
    void Text::set_fontStyle(FontStyle value)
    {
        SetSetting(&FontData::get_fontStyle, &FontData::set_fontStyle, value, true);
    }

    // Generator pixels per canvas unit. Results from the generator are divided by this, so it must
    // be the same value that went into the settings as scaleFactor.
    float Text::get_pixelsPerUnit()
    {
        Ref<Canvas> localCanvas = get_canvas();
        if (!localCanvas)
            return 1.0f;
        Ref<Font> font = get_font();
        // Dynamic fonts render glyphs at the size asked for, so only the canvas scale counts: at
        // scale 2, a unit is 2 pixels and the glyphs come out sharp.
        if (!font || font->get_dynamic())
            return localCanvas->get_scaleFactor();
        if (m_FontData->get_fontSize() <= 0 || font->get_fontSize() <= 0)
            return 1.0f;
        // A fixed-size font has glyphs of one size, and scaling the mesh provides the rest. A font
        // made at 16 and shown at 32 gives 0.5, so vertices are later multiplied by 2. Sizes of
        // zero or less were sent away above with 1.
        return float(font->get_fontSize()) / float(m_FontData->get_fontSize());
    }

    void Text::OnEnable()
    {
        MaskableGraphic::OnEnable();
        // Font texture changes were not reported while the text was untracked, so the cached
        // vertices cannot be relied on after enabling.
        get_cachedTextGenerator()->Invalidate();
        FontUpdateTracker::TrackText(this);
    }

    void Text::OnDisable()
    {
        FontUpdateTracker::UntrackText(this);
        MaskableGraphic::OnDisable();
    }

    // Without a font nothing can be generated, so the existing geometry is left alone.
    void Text::UpdateGeometry()
    {
        if (get_font())
            Graphic::UpdateGeometry();
    }

    void Text::AssignDefaultFont()
    {
        set_font(Resources::GetBuiltinResource<Font>(xk::NewStringUtf8(kDefaultFontName)));
    }

    // Collects FontData, colour, pivot and scale for one generator run. Drawing passes the rect
    // size as extents; measuring passes zero for a dimension it wants left open.
    TextGenerationSettings Text::GetGenerationSettings(Vector2 extents)
    {
        TextGenerationSettings settings;
        settings.generationExtents = extents;
        Ref<Font> font = get_font();
        // Sizes are handed over for dynamic fonts only. For other fonts they keep their initial
        // values and the size takes effect through get_pixelsPerUnit.
        if (font && font->get_dynamic())
        {
            settings.fontSize = m_FontData->get_fontSize();
            settings.resizeTextMinSize = m_FontData->get_minSize();
            settings.resizeTextMaxSize = m_FontData->get_maxSize();
        }
        settings.textAnchor = m_FontData->get_alignment();
        settings.alignByGeometry = m_FontData->get_alignByGeometry();
        settings.scaleFactor = get_pixelsPerUnit();
        settings.color = m_Color;
        settings.font = font;
        settings.pivot = get_rectTransform()->get_pivot();
        settings.richText = m_FontData->get_richText();
        settings.lineSpacing = m_FontData->get_lineSpacing();
        settings.fontStyle = m_FontData->get_fontStyle();
        settings.resizeTextForBestFit = m_FontData->get_bestFit();
        settings.updateBounds = false;
        settings.horizontalOverflow = m_FontData->get_horizontalOverflow();
        settings.verticalOverflow = m_FontData->get_verticalOverflow();
        settings.generateOutOfBounds = false;
        return settings;
    }

    // Expresses an anchor as a pivot, x from 0 at the left to 1 at the right and y from 0 at the
    // bottom to 1 at the top: UpperCenter is (0.5, 1). A value outside the enum gives the lower
    // left corner.
    Vector2 Text::GetTextAnchorPivot(TextAnchor anchor)
    {
        switch (anchor)
        {
        case TextAnchor::LowerLeft:
            return Vector2(0, 0);
        case TextAnchor::LowerCenter:
            return Vector2(0.5f, 0);
        case TextAnchor::LowerRight:
            return Vector2(1, 0);
        case TextAnchor::MiddleLeft:
            return Vector2(0, 0.5f);
        case TextAnchor::MiddleCenter:
            return Vector2(0.5f, 0.5f);
        case TextAnchor::MiddleRight:
            return Vector2(1, 0.5f);
        case TextAnchor::UpperLeft:
            return Vector2(0, 1);
        case TextAnchor::UpperCenter:
            return Vector2(0.5f, 1);
        case TextAnchor::UpperRight:
            return Vector2(1, 1);
        }
        return Vector2(0, 0);
    }

    void Text::OnPopulateMesh(Ref<VertexHelper> toFill)
    {
        if (!get_font())
            return;
        // Generating text can add glyphs and so rebuild the font texture, which would call
        // FontTextureChanged in the middle of this method. The flag makes that call return at
        // once, and it must be reset on each way out from here on.
        m_DisableFontTextureRebuiltCallback = true;
        Vector2 extents = get_rectTransform()->get_rect().get_size();
        TextGenerationSettings settings = GetGenerationSettings(extents);
        get_cachedTextGenerator()->PopulateWithErrors(get_text(), settings, get_gameObject());

        Ref<xk::List<UIVertex>> verts = get_cachedTextGenerator()->get_verts();
        float unitsPerPixel = 1.0f / get_pixelsPerUnit();
        int32_t vertCount = verts->get_Count();
        // Empty text still has to clear the helper, otherwise the previous mesh contents would
        // stay.
        if (vertCount <= 0)
        {
            toFill->Clear();
            m_DisableFontTextureRebuiltCallback = false;
            return;
        }
        Vector3 first = verts->get_Item(0).position;
        // Finds how far the first vertex is from the pixel grid and shifts all vertices by that
        // one amount. If it lies at x = 10.3 and snaps to 10, the whole text moves by -0.3,
        // keeping the spacing between glyphs intact.
        Vector2 roundingOffset = Vector2(first.x, first.y) * unitsPerPixel;
        roundingOffset = PixelAdjustPoint(roundingOffset) - roundingOffset;
        toFill->Clear();
        const bool offset = roundingOffset != Vector2::get_zero();
        for (int32_t i = 0; i < vertCount; ++i)
        {
            // Vertices come in groups of four per glyph quad, and i & 3 is the slot within the
            // group: vertex 6 goes to slot 2 of the second quad. The quad is emitted once slot 3
            // is filled.
            int32_t tempVertsIndex = i & 3;
            UIVertex v = verts->get_Item(i);
            // Scaling comes before the shift because roundingOffset is already in canvas units.
            v.position = v.position * unitsPerPixel;
            if (offset)
            {
                v.position.x += roundingOffset.x;
                v.position.y += roundingOffset.y;
            }
            m_TempVerts->at_unchecked(tempVertsIndex) = v;
            if (tempVertsIndex == 3)
                toFill->AddUIVertexQuad(m_TempVerts);
        }
        m_DisableFontTextureRebuiltCallback = false;
    }

    float Text::get_preferredWidth()
    {
        // Zero extents put no real width into the request; the generator reports the width the
        // text would like, in pixels, and the division turns it into canvas units.
        TextGenerationSettings settings = GetGenerationSettings(Vector2::get_zero());
        return get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / get_pixelsPerUnit();
    }

    float Text::get_preferredHeight()
    {
        // Height depends on where lines wrap, so the current width is passed in and only the
        // height is left open. The width therefore has to be settled before this is asked.
        TextGenerationSettings settings = GetGenerationSettings(Vector2(GetPixelAdjustedRect().get_size().x, 0.0f));
        return get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / get_pixelsPerUnit();
    }
} // namespace KolviEngine::UI

/*
 * Registers the record with the class tables and supplies the two pieces of behaviour it has
 * beyond plain accessors: a factory for default settings and a bounding of the sizes after
 * loading. Some serialized fields also carry a second, unprefixed name, such as fontSize for
 * m_FontSize. The load callback is where sizes are bounded; the setters store what they are given,
 * so values set from code can lie outside the range until the next load.
 */
#include "ui/FontData.h"

#include "KolviEngine/Mathf.h"
#include "ui/ClassTables.h"

using KolviEngine::UI::FontData;

// clang-format off
XK_BEGIN_CLASS(FontData, "KolviEngine.UI.dll", "KolviEngine.UI", "FontData", xk::TA_Public | xk::TA_Serializable)
    XK_IMPLEMENTS(KolviEngine::ISerializationCallbackReceiver)
    XK_FIELD(m_Font, xk::FA_Private, KOLVI_UI_FORMERLY(u"font"_s))
    XK_FIELD(m_FontSize, xk::FA_Private, KOLVI_UI_FORMERLY(u"fontSize"_s))
    XK_FIELD(m_FontStyle, xk::FA_Private, KOLVI_UI_FORMERLY(u"fontStyle"_s))
    XK_FIELD(m_BestFit, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MinSize, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MaxSize, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Alignment, xk::FA_Private, KOLVI_UI_FORMERLY(u"alignment"_s))
    XK_FIELD(m_AlignByGeometry, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_RichText, xk::FA_Private, KOLVI_UI_FORMERLY(u"richText"_s))
    XK_FIELD(m_HorizontalOverflow, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_VerticalOverflow, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_LineSpacing, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_defaultFontData, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontStyle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontStyle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bestFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_bestFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_minSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_minSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maxSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_maxSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_alignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_alignByGeometry, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alignByGeometry, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalOverflow, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lineSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_lineSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnBeforeSerialize, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnAfterDeserialize, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::UI
{
    // Makes a new record on each call, so a caller may change the result without touching another
    // widget's settings. The font is not assigned here and stays null; a text using these defaults
    // is ignored by FontUpdateTracker until it has one.
    Ref<FontData> FontData::get_defaultFontData()
    {
        Ref<FontData> data = xk::New<FontData>();
        data->m_FontSize = 14;
        data->m_LineSpacing = 1.0f;
        data->m_FontStyle = FontStyle::Normal;
        data->m_BestFit = false;
        data->m_MinSize = 10;
        data->m_MaxSize = 40;
        data->m_Alignment = TextAnchor::UpperLeft;
        data->m_HorizontalOverflow = HorizontalWrapMode::Wrap;
        data->m_VerticalOverflow = VerticalWrapMode::Truncate;
        data->m_RichText = true;
        data->m_AlignByGeometry = false;
        return data;
    }

    // The order matters: the font size is bounded first because it then serves as the upper limit
    // for the minimum and the lower limit for the maximum. Loaded values of size 400, min 350 and
    // max 20 become 300, then 300, then 300; size 14, min 20 and max 10 become 14, 14 and 14.
    // Clamping the other two first would measure them against a size that may still change.
    void FontData::OnAfterDeserialize()
    {
        m_FontSize = Mathf::Clamp(m_FontSize, 0, 300);
        m_MinSize = Mathf::Clamp(m_MinSize, 0, m_FontSize);
        m_MaxSize = Mathf::Clamp(m_MaxSize, m_FontSize, 300);
    }
} // namespace KolviEngine::UI

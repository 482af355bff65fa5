#pragma once
// KolviEngine.UI.FontData: the typographic settings of a text widget (font, size, style,
// best fit and its size range, alignment, rich text, overflow, line spacing), a
// serializable record. Plain construction leaves every field zero, false or null;
// get_defaultFontData gives the widget's defaults. After loading, the sizes are clamped
// to 0..300 with min <= size <= max. Main thread.

#include "KolviEngine/Font.h"
#include "KolviEngine/SerializationAttributes.h"
#include "KolviEngine/TextEnumerations.h"

namespace KolviEngine::UI
{
    using xk::Ref;

    class FontData : public System::Object, public ISerializationCallbackReceiver
    {
        XK_CLASS(FontData, System::Object)
      public:
        Ref<Font> m_Font;
        int32_t m_FontSize;
        FontStyle m_FontStyle;
        bool m_BestFit;
        int32_t m_MinSize;
        int32_t m_MaxSize;
        TextAnchor m_Alignment;
        bool m_AlignByGeometry;
        bool m_RichText;
        HorizontalWrapMode m_HorizontalOverflow;
        VerticalWrapMode m_VerticalOverflow;
        float m_LineSpacing;

        void ctor() {}
        static Ref<FontData> get_defaultFontData();

        Ref<Font> get_font() { return m_Font; }
        void set_font(Ref<Font> value) { m_Font = value; }
        int32_t get_fontSize() { return m_FontSize; }
        void set_fontSize(int32_t value) { m_FontSize = value; }
        FontStyle get_fontStyle() { return m_FontStyle; }
        void set_fontStyle(FontStyle value) { m_FontStyle = value; }
        bool get_bestFit() { return m_BestFit; }
        void set_bestFit(bool value) { m_BestFit = value; }
        int32_t get_minSize() { return m_MinSize; }
        void set_minSize(int32_t value) { m_MinSize = value; }
        int32_t get_maxSize() { return m_MaxSize; }
        void set_maxSize(int32_t value) { m_MaxSize = value; }
        TextAnchor get_alignment() { return m_Alignment; }
        void set_alignment(TextAnchor value) { m_Alignment = value; }
        bool get_alignByGeometry() { return m_AlignByGeometry; }
        void set_alignByGeometry(bool value) { m_AlignByGeometry = value; }
        bool get_richText() { return m_RichText; }
        void set_richText(bool value) { m_RichText = value; }
        HorizontalWrapMode get_horizontalOverflow() { return m_HorizontalOverflow; }
        void set_horizontalOverflow(HorizontalWrapMode value) { m_HorizontalOverflow = value; }
        VerticalWrapMode get_verticalOverflow() { return m_VerticalOverflow; }
        void set_verticalOverflow(VerticalWrapMode value) { m_VerticalOverflow = value; }
        float get_lineSpacing() { return m_LineSpacing; }
        void set_lineSpacing(float value) { m_LineSpacing = value; }

        void OnBeforeSerialize() override {}
        void OnAfterDeserialize() override;
    };
} // namespace KolviEngine::UI

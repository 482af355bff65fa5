#pragma once
// KolviEngine.UI.Text: a maskable graphic drawing a string with an engine font through the
// engine's text generator, one quad per glyph, snapped as a block to the pixel grid. Its
// settings live in a FontData record; it reports its preferred size to layout (measured
// with a second generator so measuring never evicts the drawn layout) and is remeshed when
// its font's atlas is rebuilt (FontUpdateTracker). A text without a font keeps its mesh.
// Main thread.

#include "KolviEngine/TextGenerator.h"
#include "ui/FontData.h"
#include "ui/LayoutInterfaces.h"
#include "ui/MaskableGraphic.h"

namespace KolviEngine::UI
{
    class Text : public MaskableGraphic, public ILayoutElement
    {
        XK_CLASS(Text, MaskableGraphic)
      public:
        Ref<FontData> m_FontData;
        Ref<System::String> m_Text;
        Ref<TextGenerator> m_TextCache;
        Ref<TextGenerator> m_TextCacheForLayout;
        bool m_DisableFontTextureRebuiltCallback;
        Ref<xk::Array<UIVertex>> m_TempVerts;

        // The name the engine's built-in default font is looked up under.
        static constexpr const char* kDefaultFontName = "Arial.ttf";

        void ctor();

        Ref<TextGenerator> get_cachedTextGenerator();
        Ref<TextGenerator> get_cachedTextGeneratorForLayout();
        Ref<Texture> get_mainTexture() override;
        void FontTextureChanged();
        Ref<Font> get_font() { return m_FontData->get_font(); }
        void set_font(Ref<Font> value);
        virtual Ref<System::String> get_text() { return m_Text; }
        virtual void set_text(Ref<System::String> value);
        bool get_supportRichText() { return m_FontData->get_richText(); }
        void set_supportRichText(bool value);
        bool get_resizeTextForBestFit() { return m_FontData->get_bestFit(); }
        void set_resizeTextForBestFit(bool value);
        int32_t get_resizeTextMinSize() { return m_FontData->get_minSize(); }
        void set_resizeTextMinSize(int32_t value);
        int32_t get_resizeTextMaxSize() { return m_FontData->get_maxSize(); }
        void set_resizeTextMaxSize(int32_t value);
        TextAnchor get_alignment() { return m_FontData->get_alignment(); }
        void set_alignment(TextAnchor value);
        bool get_alignByGeometry() { return m_FontData->get_alignByGeometry(); }
        void set_alignByGeometry(bool value);
        int32_t get_fontSize() { return m_FontData->get_fontSize(); }
        void set_fontSize(int32_t value);
        HorizontalWrapMode get_horizontalOverflow() { return m_FontData->get_horizontalOverflow(); }
        void set_horizontalOverflow(HorizontalWrapMode value);
        VerticalWrapMode get_verticalOverflow() { return m_FontData->get_verticalOverflow(); }
        void set_verticalOverflow(VerticalWrapMode value);
        float get_lineSpacing() { return m_FontData->get_lineSpacing(); }
        void set_lineSpacing(float value);
        FontStyle get_fontStyle() { return m_FontData->get_fontStyle(); }
        void set_fontStyle(FontStyle value);
        float get_pixelsPerUnit();

        TextGenerationSettings GetGenerationSettings(Vector2 extents);
        static Vector2 GetTextAnchorPivot(TextAnchor anchor);
        void AssignDefaultFont();

        void CalculateLayoutInputHorizontal() override {}
        void CalculateLayoutInputVertical() override {}
        float get_minWidth() override { return 0; }
        float get_preferredWidth() override;
        float get_flexibleWidth() override { return -1; }
        float get_minHeight() override { return 0; }
        float get_preferredHeight() override;
        float get_flexibleHeight() override { return -1; }
        int32_t get_layoutPriority() override { return 0; }

        void OnEnable() override;
        void OnDisable() override;
        void UpdateGeometry() override;
        void OnPopulateMesh(Ref<VertexHelper> toFill) override;
        void OnPopulateMesh(Ref<Mesh> m) override { Graphic::OnPopulateMesh(m); }

      private:
        // Stores a changed setting and marks the text's vertices (and its layout) dirty.
        template <class T> void SetSetting(T (FontData::*get)(), void (FontData::*set)(T), T value, bool layout);
    };
} // namespace KolviEngine::UI

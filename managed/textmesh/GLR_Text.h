#pragma once
// Zavazozizu.GLR_Text: the base of the text package's text components. It holds every
// setting of a text object (source text, font and material, colour, sizes, spacing,
// wrapping, overflow, visibility limits, margins), the dirty flags that say what must be
// recomputed, the buffer of code points the layout reads, and the layout results.
//
// Setters store only a changed value, record what it invalidates and raise the UI
// library's vertex, layout or material dirty requests; they never lay out. The queued
// rebuild converts the input (escapes, surrogate pairs, the line-break tag), then lays the
// buffer out: markup, glyph look-up (a dynamic font asset adds missing glyphs to its atlas,
// characters no font has draw as the missing-glyph character), wrapping, auto-size,
// overflow, alignment and justification, and one quad per visible character. The layout
// results are the text info records; the canvas component hands the mesh to its renderer.
//
// A markup tag needing more attribute slots or value places than the parser keeps is not a
// tag: it shows as text. Main thread only.

#include "GLR_FontAsset.h"
#include "GLR_MaterialReference.h"
#include "GLR_SpriteAsset.h"
#include "GLR_TextInfo.h"
#include "KolviEngine/Vector4.h"
#include "xk/text.h"
#include "ui/LayoutInterfaces.h"
#include "ui/MaskableGraphic.h"

namespace Zavazozizu
{
    struct GLR_LayoutState;
    class GLR_SpriteAnimator;

    // Horizontal part (1 left, 2 centre, 4 right, 8 justified, 16 flush, 32 geometry
    // centre) plus vertical part (256 top, 512 middle, 1024 bottom, 2048 baseline, 4096
    // midline, 8192 capline).
    enum class TextAlignmentOptions : int32_t
    {
        TopLeft = 257,
        Top = 258,
        TopRight = 260,
        TopJustified = 264,
        Left = 513,
        Center = 514,
        Right = 516,
        Justified = 520,
        BottomLeft = 1025,
        Bottom = 1026,
        BottomRight = 1028,
        BaselineLeft = 2049,
        Baseline = 2050,
        MidlineLeft = 4097,
        Midline = 4098,
        CaplineLeft = 8193,
        Capline = 8194,
    };

    enum class TextOverflowModes : int32_t
    {
        Overflow = 0,
        Ellipsis = 1,
        Masking = 2,
        Truncate = 3,
        ScrollRect = 4,
        Page = 5,
        Linked = 6,
    };

    enum class TextInputSources : int32_t
    {
        Text = 0,
        SetText = 1,
        SetCharArray = 2,
        String = 3,
    };

    // One element of the parsed buffer: a code point and the source units it stands for.
    struct GLR_ParsedChar
    {
        XK_STRUCT(GLR_ParsedChar)
        int32_t unicode = 0;
        int32_t stringIndex = 0;
        int32_t length = 0;
    };

    class GLR_Text : public KolviEngine::UI::MaskableGraphic, public KolviEngine::UI::ILayoutElement
    {
        XK_CLASS(GLR_Text, KolviEngine::UI::MaskableGraphic)
      public:
        // Settings.
        Ref<System::String> m_text;
        bool m_isRightToLeft = false;
        Ref<GLR_FontAsset> m_fontAsset;
        Ref<Material> m_sharedMaterial;
        KolviEngine::Color m_fontColor = KolviEngine::Color::get_white();
        float m_fontSize = 36;
        float m_fontSizeBase = 36;
        int32_t m_fontWeight = 400;
        bool m_enableAutoSizing = false;
        float m_fontSizeMin = 0;
        float m_fontSizeMax = 0;
        int32_t m_fontStyle = 0;
        TextAlignmentOptions m_textAlignment = TextAlignmentOptions::TopLeft;
        float m_characterSpacing = 0;
        float m_wordSpacing = 0;
        float m_lineSpacing = 0;
        float m_lineSpacingMax = 0;
        float m_paragraphSpacing = 0;
        float m_charWidthMaxAdj = 0;
        bool m_enableWordWrapping = false;
        float m_wordWrappingRatios = 0.4f;
        TextOverflowModes m_overflowMode = TextOverflowModes::Overflow;
        bool m_enableKerning = false;
        bool m_enableExtraPadding = false;
        bool m_isRichText = true;
        // Set by an input field that scrolls the text: a mask that clips the text then never
        // culls it, since its rectangle may lie mostly outside the mask.
        bool m_ignoreRectMaskCulling = false;
        bool m_parseCtrlCharacters = true;
        bool m_ignoreColorTags = false;
        int32_t m_firstVisibleCharacter = 0;
        int32_t m_maxVisibleCharacters = 99999;
        int32_t m_maxVisibleWords = 99999;
        int32_t m_maxVisibleLines = 99999;
        int32_t m_pageToDisplay = 1;
        KolviEngine::Vector4 m_margin;
        // Inline sprites: the component's sheet (else the settings' default), and whether
        // every sprite takes the text's colour.
        Ref<GLR_SpriteAsset> m_spriteAsset;
        bool m_tintAllSprites = false;
        // Linked overflow: the component that shows what does not fit here, and whether this
        // one shows another's.
        Ref<GLR_Text> m_overflowTarget;
        bool m_isOverflowTarget = false;
        bool m_autoSizeTextContainer = false;
        bool m_defaultsPending = false;
        // 3-D text: sizes in points are world units x 0.1 unless orthographic; overlay text
        // draws over the scene without a depth test; culling hides back faces.
        bool m_isOrthographic = false;
        bool m_isCullingEnabled = false;
        bool m_isOverlay = false;
        // Eight vertices per character: the glyph's quad and a copy one font size deeper.
        bool m_isVolumetricText = false;

        // State and results.
        bool m_propertiesChanged = false;
        bool m_layoutRecalcRequired = false;
        bool m_inputParseRequired = false;
        bool m_bufferModifiedByLayout = false;
        // The default sheet found for inline sprites without a sheet of their own.
        Ref<GLR_SpriteAsset> m_defaultSpriteAsset;
        Ref<GLR_SpriteAnimator> m_spriteAnimator;
        TextInputSources m_inputSource = TextInputSources::Text;
        Ref<xk::Array<GLR_ParsedChar>> m_internalCharacters;
        // The staging buffer of AssignFormatted (256 units and the count written).
        Ref<xk::Array<char16_t>> m_inputChars;
        int32_t m_inputCharCount = 0;
        // The hashes of the named styles open during a conversion (16 places, markup-stack
        // discipline: a push past the end is dropped, the base entry is never removed).
        Ref<xk::Array<int32_t>> m_namedStyleStack;
        int32_t m_namedStyleIndex = 0;
        // 255 builds and uploads the mesh; 0 lays out only.
        int32_t m_buildMode = 255;
        Ref<GLR_TextInfo> m_textInfo;
        Ref<KolviEngine::Mesh> m_mesh;
        bool m_usesBold = false;
        int32_t m_firstOverflowCharacterIndex = -1;
        float m_padding = 0;
        float m_preferredWidth = 0;
        float m_preferredHeight = 0;
        bool m_preferredWidthDirty = true;
        bool m_preferredHeightDirty = true;
        bool m_measuringForLayout = false;
        float m_innerWidth = 0;
        float m_innerHeight = 0;
        float m_fontScale = 0;
        Ref<GLR_Character> m_underlineCharacter;
        Ref<GLR_Character> m_ellipsisCharacter;
        Ref<xk::List<Ref<GLR_FontAsset>>> m_searchList;
        // The materials of the last layout: entry i draws mesh buffer i (0: the component's own).
        MaterialReference::Table m_materialReferences;
        MaterialReference::Lookup m_materialReferenceIndexLookup;
        // The layout's extents: the laid-out text's bounds in local space.
        KolviEngine::Vector2 m_boundsMin;
        KolviEngine::Vector2 m_boundsMax;
        float m_renderedWidth = 0;
        float m_renderedHeight = 0;

        void ctor();

        // Content.
        Ref<System::String> get_text() { return m_text; }
        void set_text(Ref<System::String> value);
        void SetText(Ref<System::String> text) { set_text(text); }

        // Content given directly (converted at once; `text` keeps its value). Strings take no
        // escapes; builders take them when escapes are parsed; character and code-point
        // arrays take only \n, \r and \t. Named-style and line-break tags expand in all of
        // them (strings only with rich text).
        void AssignText(Ref<System::String> text) { AssignText(text, false); }
        void AssignText(Ref<System::String> text, bool syncTextInputBox);
        void AssignBuilder(Ref<System::Text::StringBuilder> builder);
        void AssignChars(Ref<xk::Array<char16_t>> chars);
        // Units start .. start + length - 1; a range past the array raises ArgumentOutOfRange.
        void AssignChars(Ref<xk::Array<char16_t>> chars, int32_t start, int32_t length);
        // Code points start .. start + length - 1, cut short at the array's end.
        void AssignCodePoints(Ref<xk::Array<int32_t>> codes, int32_t start, int32_t length);
        // The format with {0}, {1} and {2} (optionally {0:N}, N decimals, kept for later
        // placeholders of the call) printed from the numbers, rounded half up. The printed
        // text must fit in 256 units: a longer one, a placeholder cut off by the end of the
        // format or a negative decimal count raises and leaves the content as it was.
        void AssignFormatted(Ref<System::String> format, float a) { AssignFormatted(format, a, 255, 255); }
        void AssignFormatted(Ref<System::String> format, float a, float b) { AssignFormatted(format, a, b, 255); }
        void AssignFormatted(Ref<System::String> format, float a, float b, float c);
        // Sets `text` and lays it out without building a mesh.
        void LayoutOnly(Ref<System::String> text);
        bool get_isRightToLeftText() { return m_isRightToLeft; }
        void set_isRightToLeftText(bool value);

        // Font and material.
        Ref<GLR_FontAsset> get_font() { return m_fontAsset; }
        void set_font(Ref<GLR_FontAsset> value);
        Ref<Material> get_fontSharedMaterial() { return m_sharedMaterial; }
        void set_fontSharedMaterial(Ref<Material> value);
        Ref<Material> get_material() override;
        void set_material(Ref<Material> value) override;
        KolviEngine::Color get_color() override { return m_fontColor; }
        void set_color(KolviEngine::Color value) override;
        float get_alpha() { return m_fontColor.a; }
        void set_alpha(float value);

        // Size and style.
        float get_fontSize() { return m_fontSize; }
        void set_fontSize(float value);
        int32_t get_fontWeight() { return m_fontWeight; }
        void set_fontWeight(int32_t value);
        bool get_enableAutoSizing() { return m_enableAutoSizing; }
        void set_enableAutoSizing(bool value);
        float get_fontSizeMin() { return m_fontSizeMin; }
        void set_fontSizeMin(float value);
        float get_fontSizeMax() { return m_fontSizeMax; }
        void set_fontSizeMax(float value);
        int32_t get_fontStyle() { return m_fontStyle; }
        void set_fontStyle(int32_t value);
        TextAlignmentOptions get_alignment() { return m_textAlignment; }
        void set_alignment(TextAlignmentOptions value);
        float get_characterSpacing() { return m_characterSpacing; }
        void set_characterSpacing(float value);
        float get_wordSpacing() { return m_wordSpacing; }
        void set_wordSpacing(float value);
        float get_lineSpacing() { return m_lineSpacing; }
        void set_lineSpacing(float value);
        float get_paragraphSpacing() { return m_paragraphSpacing; }
        void set_paragraphSpacing(float value);
        float get_characterWidthAdjustment() { return m_charWidthMaxAdj; }
        void set_characterWidthAdjustment(float value);
        bool get_enableWordWrapping() { return m_enableWordWrapping; }
        void set_enableWordWrapping(bool value);
        float get_wordWrappingRatios() { return m_wordWrappingRatios; }
        void set_wordWrappingRatios(float value);
        TextOverflowModes get_overflowMode() { return m_overflowMode; }
        void set_overflowMode(TextOverflowModes value);
        bool get_enableKerning() { return m_enableKerning; }
        void set_enableKerning(bool value);
        bool get_extraPadding() { return m_enableExtraPadding; }
        void set_extraPadding(bool value);
        bool get_ignoreRectMaskCulling() { return m_ignoreRectMaskCulling; }
        void set_ignoreRectMaskCulling(bool value) { m_ignoreRectMaskCulling = value; }
        bool get_richText() { return m_isRichText; }
        void set_richText(bool value);
        bool get_parseCtrlCharacters() { return m_parseCtrlCharacters; }
        void set_parseCtrlCharacters(bool value);
        int32_t get_firstVisibleCharacter() { return m_firstVisibleCharacter; }
        void set_firstVisibleCharacter(int32_t value);
        int32_t get_maxVisibleCharacters() { return m_maxVisibleCharacters; }
        void set_maxVisibleCharacters(int32_t value);
        int32_t get_maxVisibleWords() { return m_maxVisibleWords; }
        void set_maxVisibleWords(int32_t value);
        int32_t get_maxVisibleLines() { return m_maxVisibleLines; }
        void set_maxVisibleLines(int32_t value);
        int32_t get_pageToDisplay() { return m_pageToDisplay; }
        void set_pageToDisplay(int32_t value);
        KolviEngine::Vector4 get_margin() { return m_margin; }
        void set_margin(KolviEngine::Vector4 value);
        bool get_havePropertiesChanged() { return m_propertiesChanged; }
        void set_havePropertiesChanged(bool value);
        virtual bool get_autoSizeTextContainer() { return m_autoSizeTextContainer; }
        virtual void set_autoSizeTextContainer(bool value) { m_autoSizeTextContainer = value; }

        Ref<GLR_Text> get_overflowTarget() { return m_overflowTarget; }
        // A new target takes the overflow; the old one (and the chain behind it) goes back to
        // overflow mode 0 and shows its text from the start. A target whose chain leads back
        // here is refused with a warning (the chain would never end).
        void set_overflowTarget(Ref<GLR_Text> value);
        bool get_isOverflowTarget() { return m_isOverflowTarget; }
        void set_isOverflowTarget(bool value);
        Ref<GLR_SpriteAsset> get_spriteAsset() { return m_spriteAsset; }
        void set_spriteAsset(Ref<GLR_SpriteAsset> value);
        bool get_tintAllSprites() { return m_tintAllSprites; }
        void set_tintAllSprites(bool value);

        // Results.
        bool get_isTextOverflowing() { return m_firstOverflowCharacterIndex != -1; }
        int32_t get_firstOverflowCharacterIndex() { return m_firstOverflowCharacterIndex; }
        Ref<GLR_TextInfo> get_textInfo() { return m_textInfo; }
        virtual Ref<KolviEngine::Mesh> get_mesh() { return m_mesh; }
        float get_pixelsPerUnit();
        KolviEngine::Bounds get_textBounds();
        float get_renderedWidth() { return m_renderedWidth; }
        float get_renderedHeight() { return m_renderedHeight; }
        // The laid-out characters as text.
        Ref<System::String> GetParsedText();

        // ILayoutElement: the preferred size is measured lazily for unlimited space (width)
        // and for the rectangle's width (height).
        void CalculateLayoutInputHorizontal() override {}
        void CalculateLayoutInputVertical() override {}
        float get_minWidth() override { return 0; }
        float get_preferredWidth() override;
        float get_flexibleWidth() override { return -1; }
        float get_minHeight() override { return 0; }
        float get_preferredHeight() override;
        float get_flexibleHeight() override { return -1; }
        int32_t get_layoutPriority() override { return 0; }
        // The size the text would take in a rectangle of the given size (0 or less: unlimited).
        KolviEngine::Vector2 GetPreferredValues(float width, float height);

        // Lays the text out and rebuilds its mesh and text info at once.
        virtual void ForceMeshUpdate();
        // Rebuilds now when the component is ready (the base has no renderer to build for).
        virtual void RebuildNow() {}
        // Called once per drain of the package's update manager while the component is
        // registered for per-frame updates.
        virtual void PerFrameUpdate() {}
        // Hands a mesh rewritten outside a layout (a sprite animation frame) to the renderer
        // of material `index`.
        using KolviEngine::UI::MaskableGraphic::UpdateGeometry;
        virtual void UpdateGeometry(Ref<KolviEngine::Mesh> mesh, int32_t index) {}
        // Converts the content into the parsed buffer (escapes, surrogates, line-break tags).
        void ConvertInput();

        // The layout pass: fills the text info and, when `buildMesh`, the mesh buffers.
        // Answers the size the laid-out text takes (width from the left margin edge to the
        // furthest advance, height from the top ascender to the lowest descender).
        KolviEngine::Vector2 BuildTextMesh(bool buildMesh, float width, float height);
        // Reads one markup tag whose body starts at `startIndex` (after '<'); on success
        // applies it to `state` and answers true with `endIndex` at the closing '>'.
        bool ParseMarkupTag(GLR_LayoutState& state, int32_t startIndex, int32_t& endIndex);
        // <sprite ...>: the sheet, the sprite and its colour into `state` (elementKind 1).
        bool ParseSpriteTag(GLR_LayoutState& state, const char16_t* tag, int32_t tagLength);
        // The component's sheet, else the settings' default sprite asset, else the one
        // stored under kDefaultSpriteAssetPath (remembered once found).
        Ref<GLR_SpriteAsset> DefaultSpriteAsset();
        static constexpr const char* kDefaultSpriteAssetPath = "Sprite Assets/Default Sprite Asset";
        // The animator of the component's object, added on first need.
        Ref<GLR_SpriteAnimator> GetSpriteAnimator();

        static KolviEngine::Vector2 PackUV(float x, float y, float scale);
        // The factor from point sizes to the component's units (1 for a canvas text).
        virtual float PointScale() { return 1; }
        bool get_isVolumetricText() { return m_isVolumetricText; }
        void set_isVolumetricText(bool value);

        // Decorations drawn into mesh 0 with the underscore glyph from `index` on (advanced by
        // the vertices written): an underline or strikethrough as a strip of three quads (two
        // caps and a stretched middle, level at the lower of the two ends), a highlight as one
        // quad sampling the glyph's middle. Every vertex's alpha is capped by the component's.
        // Without an underscore glyph nothing is drawn (a warning unless the settings disable
        // them).
        void AppendUnderlineQuads(KolviEngine::Vector3 start, KolviEngine::Vector3 end, int32_t& index,
                                  float startScale, float endScale, float maxScale, float sdfScale,
                                  KolviEngine::Color32 color);
        void AppendHighlightQuad(KolviEngine::Vector3 start, KolviEngine::Vector3 end, int32_t& index,
                                 KolviEngine::Color32 color);

      protected:
        void MarkChanged(bool parse, bool layout);
        template <class T> void SetAutoSizeSetting(T& field, T value);
        void ApplyDefaultSettings();
        // The font asset of the component, or the settings' default when it has none.
        bool LoadFontAsset();
        void ResolveSpecialCharacters(Ref<GLR_FontAsset> fontAsset);
        virtual void RecomputeMarginArea();
        // The rebuild both components run once dirty: margins, input conversion, the auto-size
        // start, the layout, and (unless laying out only) the upload and the text-changed event.
        void RebuildLayoutAndMesh();
        void StringToBuffer(Ref<System::String> source);
        void InputCharsToBuffer();
        void BuilderToBuffer(Ref<System::Text::StringBuilder> builder);
        void WriteParsed(int32_t& w, int32_t code, int32_t index, int32_t length);
        // The character for a code point: the element's font asset and its fallbacks, the
        // settings' fallbacks, the default font asset, then the missing-glyph character.
        Ref<GLR_Character> FindCharacter(uint32_t unicode, GLR_LayoutState& state, Ref<GLR_FontAsset>& fontAsset);
        // A new font asset was assigned and loaded.
        virtual void OnFontAssetChanged() {}
        // Hands the laid-out mesh to the renderer (the canvas component).
        virtual void UploadMesh() {}
        virtual void EmptyMeshes() {}
        // What the layout's overflow handling asks of the component (building a mesh only):
        // its first line did not fit in a mode that keeps nothing then (ellipsis, truncate,
        // linked), and an overflow in a mode that shows no masked rectangle (overflow,
        // ellipsis, truncate, page) ends rectangle masking.
        virtual void ClearMeshesForOverflow(TextOverflowModes) {}
        virtual void EndOverflowMasking() {}
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::TextAlignmentOptions)
XK_ENUM_DECL(Zavazozizu::TextOverflowModes)
XK_ENUM_DECL(Zavazozizu::TextInputSources)

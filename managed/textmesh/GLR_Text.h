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

#include "GLR_ColorGradient.h"
#include "GLR_FontAsset.h"
#include "GLR_MaterialReference.h"
#include "GLR_SmallRecords.h"
#include "GLR_SpriteAsset.h"
#include "GLR_TextInfo.h"
#include "KolviEngine/Vector4.h"
#include "xk/text.h"
#include "ui/LayoutInterfaces.h"
#include "ui/MaskableGraphic.h"

#include <cmath>
#include <optional>

namespace Zavazozizu
{
    struct GLR_LayoutState;
    class GLR_Settings;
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

    // The corner colours of a vertex gradient.
    struct VertexGradient
    {
        XK_STRUCT(VertexGradient)
        KolviEngine::Color topLeft = KolviEngine::Color::get_white();
        KolviEngine::Color topRight = KolviEngine::Color::get_white();
        KolviEngine::Color bottomLeft = KolviEngine::Color::get_white();
        KolviEngine::Color bottomRight = KolviEngine::Color::get_white();
    };

    // How the second texture coordinate of a character runs across the text: 0 over the
    // character, 1 over its line, 2 over the whole text, 3 over the character kept square.
    enum class TextureMappingOptions : int32_t
    {
        Character = 0,
        Line = 1,
        Paragraph = 2,
        MatchAspect = 3,
    };

    // How one record's quad goes into its mesh: the atlas rectangle, the corner colours
    // (bottom-left, top-left, top-right, bottom-right) and the distance-field scale.
    struct GLR_QuadLook
    {
        KolviEngine::Vector2 uvMin;
        KolviEngine::Vector2 uvMax;
        KolviEngine::Color32 corners[4];
        float sdfScale = 0;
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
        // Corner colours: the preset's when one is set, else `vertexGradient`, in `gradientMode`.
        bool m_vertexGradientEnabled = false;
        ColorMode m_gradientMode = ColorMode::FourCornersGradient;
        VertexGradient m_vertexGradient;
        Ref<GLR_ColorGradient> m_gradientPreset;
        // The material's face and outline look as last read or written.
        KolviEngine::Color32 m_faceColor = KolviEngine::Color32(255, 255, 255, 255);
        KolviEngine::Color32 m_outlineColor = KolviEngine::Color32(0, 0, 0, 255);
        float m_outlineWidth = 0;
        TextureMappingOptions m_uvHorizontalMode = TextureMappingOptions::Character;
        TextureMappingOptions m_uvVerticalMode = TextureMappingOptions::Character;
        float m_uvLineShift = 0;
        // Non-zero: the mesh's quads are written last character first.
        int32_t m_reverseQuadOrder = 0;
        bool m_shrinkVertexBuffers = true;
        bool m_keepVisibleDescender = true;
        bool m_refreshEachUpdate = false;
        bool m_auxiliaryFlag = true;
        // minWidth, minHeight, flexibleWidth, flexibleHeight and two spare values, reported
        // as they are to the layout system.
        Ref<xk::Array<float>> m_layoutElementValues;
        int32_t m_layoutPriority = 0;

        // State and results.
        bool m_propertiesChanged = false;
        bool m_layoutRecalcRequired = false;
        bool m_inputParseRequired = false;
        bool m_bufferModifiedByLayout = false;
        // The sheet found for inline sprites when the component has none.
        Ref<GLR_SpriteAsset> m_foundSpriteAsset;
        Ref<GLR_SpriteAnimator> m_spriteAnimator;
        Ref<KolviEngine::Transform> m_cachedTransform;
        Ref<KolviEngine::RectTransform> m_cachedRectTransform;
        TextInputSources m_inputSource = TextInputSources::Text;
        Ref<xk::Array<GLR_ParsedChar>> m_internalCharacters;
        // The staging buffer of AssignFormatted (256 units and the count written).
        Ref<xk::Array<char16_t>> m_inputChars;
        int32_t m_inputCharCount = 0;
        // The buffer AssignFormatted prints into before it takes the place of m_inputChars.
        Ref<xk::Array<char16_t>> m_inputCharsSpare;
        // The hashes of the named styles open during a conversion (16 places, markup-stack
        // discipline: a push past the end is dropped, the base entry is never removed).
        Ref<xk::Array<int32_t>> m_namedStyleStack;
        int32_t m_namedStyleIndex = 0;
        // 255 builds and uploads the mesh; 0 lays out only.
        int32_t m_buildMode = 255;
        Ref<GLR_TextInfo> m_textInfo;
        // The records a measuring pass writes, so the last layout's text info stays as it was.
        Ref<GLR_TextInfo> m_measureTextInfo;
        Ref<KolviEngine::Mesh> m_mesh;
        bool m_usesBold = false;
        int32_t m_firstOverflowIndex = -1;
        float m_padding = 0;
        float m_preferredWidthCache = 0;
        float m_preferredHeightCache = 0;
        bool m_preferredWidthDirty = true;
        bool m_preferredHeightDirty = true;
        bool m_measuringForLayout = false;
        float m_innerWidth = 0;
        float m_innerHeight = 0;
        float m_fontScale = 0;
        // The font of the last laid-out element (none before the first layout): its point size
        // is what pixelsPerUnit measures against.
        Ref<GLR_FontAsset> m_elementFontAsset;
        Ref<GLR_Character> m_underlineCharacter;
        Ref<GLR_Character> m_ellipsisCharacter;
        Ref<xk::List<Ref<GLR_FontAsset>>> m_searchList;
        // The materials of the last layout: entry i draws mesh buffer i (0: the component's own).
        MaterialReference::Table m_materialReferences;
        MaterialReference::Lookup m_materialIndexById;
        // The most drawn characters one mesh takes; the copy of a material its further
        // characters draw with (by the full material's instance id), kept for later layouts.
        static constexpr int32_t kMaxQuadsPerMesh = 16383;
        Ref<xk::Dictionary<int32_t, Ref<Material>>> m_splitMaterials;
        // The component's own copy of its shared material, and the copies of every material
        // of the last layout (made on first read of `material` and `materials`).
        Ref<Material> m_materialInstance;
        Ref<xk::Array<Ref<Material>>> m_materialInstances;
        // The layout's geometry: the visible glyph quads' box, and the cap height of the first
        // line (the midline and capline anchors).
        Extents m_geometryBounds;
        float m_topCapHeight = 0;
        // Line-spacing reduction auto-size applied in the last layout.
        float m_lineSpacingReduction = 0;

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
        bool get_rightToLeft() { return m_isRightToLeft; }
        void set_rightToLeft(bool value);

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
        bool get_autoSize() { return m_enableAutoSizing; }
        void set_autoSize(bool value);
        float get_autoSizeMin() { return m_fontSizeMin; }
        void set_autoSizeMin(float value);
        float get_autoSizeMax() { return m_fontSizeMax; }
        void set_autoSizeMax(float value);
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
        float get_maxCharNarrowing() { return m_charWidthMaxAdj; }
        void set_maxCharNarrowing(float value);
        bool get_wordWrapping() { return m_enableWordWrapping; }
        void set_wordWrapping(bool value);
        float get_letterJustifyShare() { return m_wordWrappingRatios; }
        void set_letterJustifyShare(float value);
        TextOverflowModes get_overflowMode() { return m_overflowMode; }
        void set_overflowMode(TextOverflowModes value);
        bool get_kerning() { return m_enableKerning; }
        void set_kerning(bool value);
        bool get_addedPadding() { return m_enableExtraPadding; }
        void set_addedPadding(bool value);
        bool get_cullingIgnored() { return m_ignoreRectMaskCulling; }
        void set_cullingIgnored(bool value);
        bool get_ignoreColorTags() { return m_ignoreColorTags; }
        void set_ignoreColorTags(bool value);
        bool get_richText() { return m_isRichText; }
        void set_richText(bool value);
        bool get_parseEscapes() { return m_parseCtrlCharacters; }
        void set_parseEscapes(bool value);
        int32_t get_firstShownCharacter() { return m_firstVisibleCharacter; }
        void set_firstShownCharacter(int32_t value);
        int32_t get_visibleCharacterLimit() { return m_maxVisibleCharacters; }
        void set_visibleCharacterLimit(int32_t value);
        int32_t get_visibleWordLimit() { return m_maxVisibleWords; }
        void set_visibleWordLimit(int32_t value);
        int32_t get_visibleLineLimit() { return m_maxVisibleLines; }
        void set_visibleLineLimit(int32_t value);
        int32_t get_displayedPage() { return m_pageToDisplay; }
        void set_displayedPage(int32_t value);
        KolviEngine::Vector4 get_margin() { return m_margin; }
        void set_margin(KolviEngine::Vector4 value);
        bool get_vertexGradientEnabled() { return m_vertexGradientEnabled; }
        void set_vertexGradientEnabled(bool value);
        VertexGradient get_vertexGradient() { return m_vertexGradient; }
        void set_vertexGradient(VertexGradient value);
        ColorMode get_gradientMode() { return m_gradientMode; }
        void set_gradientMode(ColorMode value);
        Ref<GLR_ColorGradient> get_gradientPreset() { return m_gradientPreset; }
        void set_gradientPreset(Ref<GLR_ColorGradient> value);
        // Copies a live preset's corners into `vertexGradient`.
        void ApplyGradientPreset(Ref<GLR_ColorGradient> preset);
        // Read from the shared material when there is one (cached otherwise); a write hands
        // the value to the subclass's material first.
        KolviEngine::Color32 get_faceColor();
        void set_faceColor(KolviEngine::Color32 value);
        KolviEngine::Color32 get_outlineColor();
        void set_outlineColor(KolviEngine::Color32 value);
        float get_outlineWidth();
        void set_outlineWidth(float value);
        float get_lineSpacingReductionLimit() { return m_lineSpacingMax; }
        void set_lineSpacingReductionLimit(float value);
        TextureMappingOptions get_uvHorizontalMode() { return m_uvHorizontalMode; }
        void set_uvHorizontalMode(TextureMappingOptions value);
        TextureMappingOptions get_uvVerticalMode() { return m_uvVerticalMode; }
        void set_uvVerticalMode(TextureMappingOptions value);
        float get_uvLineShift() { return m_uvLineShift; }
        void set_uvLineShift(float value);
        int32_t get_reverseQuadOrder() { return m_reverseQuadOrder; }
        void set_reverseQuadOrder(int32_t value);
        bool get_shrinkVertexBuffers() { return m_shrinkVertexBuffers; }
        void set_shrinkVertexBuffers(bool value);
        // 3-D text settings kept by the base; the hooks hand them to the material.
        bool get_overlay() { return m_isOverlay; }
        void set_overlay(bool value);
        bool get_orthographic() { return m_isOrthographic; }
        void set_orthographic(bool value);
        bool get_culling() { return m_isCullingEnabled; }
        void set_culling(bool value);
        // 255 builds and uploads the mesh; 0 lays out only (the text-changed event still comes).
        int32_t get_buildMode() { return m_buildMode; }
        void set_buildMode(int32_t value);
        // On: every per-frame call rebuilds the text, changed or not.
        bool get_refreshEachUpdate() { return m_refreshEachUpdate; }
        void set_refreshEachUpdate(bool value) { m_refreshEachUpdate = value; }
        bool get_keepVisibleDescender() { return m_keepVisibleDescender; }
        void set_keepVisibleDescender(bool value);
        bool get_auxiliaryFlag() { return m_auxiliaryFlag; }
        void set_auxiliaryFlag(bool value);
        float get_requestedFontSize() { return m_fontSizeBase; }
        // The component's own instances of its materials (made on first read); a write
        // assigns shared materials like `sharedMaterials`.
        Ref<xk::Array<Ref<Material>>> get_sharedMaterials() { return CollectSharedMaterials(); }
        void set_sharedMaterials(Ref<xk::Array<Ref<Material>>> value);
        Ref<xk::Array<Ref<Material>>> get_materials() { return ResolveMaterialInstances(); }
        void set_materials(Ref<xk::Array<Ref<Material>>> value) { set_sharedMaterials(value); }
        bool get_havePropertiesChanged() { return m_propertiesChanged; }
        void set_havePropertiesChanged(bool value);
        virtual bool get_autoSizeContainer() { return m_autoSizeTextContainer; }
        virtual void set_autoSizeContainer(bool value) { m_autoSizeTextContainer = value; }

        Ref<GLR_Text> get_overflowTarget() { return m_overflowTarget; }
        // A new target takes the overflow; the old one (and the chain behind it) goes back to
        // overflow mode 0 and shows its text from the start. A target whose chain leads back
        // here is refused with a warning (the chain would never end).
        void set_overflowTarget(Ref<GLR_Text> value);
        bool get_isOverflowTarget() { return m_isOverflowTarget; }
        void set_isOverflowTarget(bool value);
        Ref<GLR_SpriteAsset> get_defaultSpriteAsset() { return m_spriteAsset; }
        void set_defaultSpriteAsset(Ref<GLR_SpriteAsset> value);
        bool get_tintSprites() { return m_tintAllSprites; }
        void set_tintSprites(bool value);

        // Results.
        bool get_hasOverflow() { return m_firstOverflowIndex != -1; }
        int32_t get_firstOverflowIndex() { return m_firstOverflowIndex; }
        Ref<GLR_TextInfo> get_textInfo() { return m_textInfo; }
        virtual Ref<KolviEngine::Mesh> get_mesh() { return m_mesh; }
        float get_pixelsPerUnit();
        // Bounds of the laid-out characters from their line metrics (to the advance, descender
        // to ascender); zero bounds without a text info. The plain form takes the visible
        // characters from their left edge; the flagged form takes every character from its
        // origin, or with the flag only the visible ones up to the visibility limits.
        KolviEngine::Bounds get_textBounds() { return TextBounds(); }
        KolviEngine::Bounds TextBounds();
        KolviEngine::Bounds TextBounds(bool visibleOnly);
        // The mesh's bounds (zero bounds without a mesh).
        KolviEngine::Bounds get_bounds();
        // The size of the matching text bounds.
        KolviEngine::Vector2 RenderedSize();
        KolviEngine::Vector2 RenderedSize(bool visibleOnly);
        float RenderedWidth() { return RenderedSize().x; }
        float RenderedWidth(bool visibleOnly) { return RenderedSize(visibleOnly).x; }
        float RenderedHeight() { return RenderedSize().y; }
        float RenderedHeight(bool visibleOnly) { return RenderedSize(visibleOnly).y; }
        float get_renderedWidth() { return RenderedWidth(); }
        float get_renderedHeight() { return RenderedHeight(); }
        // The laid-out characters as text.
        Ref<System::String> GetParsedText();

        // ILayoutElement: the preferred size is measured lazily for unlimited space (width)
        // and for the rectangle's width (height).
        void CalculateLayoutInputHorizontal() override {}
        void CalculateLayoutInputVertical() override {}
        float get_minWidth() override { return (*m_layoutElementValues)[0]; }
        float get_preferredWidth() override;
        float get_flexibleWidth() override { return (*m_layoutElementValues)[2]; }
        float get_minHeight() override { return (*m_layoutElementValues)[1]; }
        float get_preferredHeight() override;
        float get_flexibleHeight() override { return (*m_layoutElementValues)[3]; }
        int32_t get_layoutPriority() override { return m_layoutPriority; }

        // Fresh measurements: the width for unlimited space, the height for the width inside
        // the margins (32767 when that is 0); the `For` forms for the given area. Each clears
        // its dirty flag; without package settings they answer 0 and convert nothing.
        float MeasureWidth();
        float MeasureHeight();
        float MeasureWidthFor(KolviEngine::Vector2 margin);
        float MeasureHeightFor(KolviEngine::Vector2 margin);
        KolviEngine::Vector2 PreferredValues();
        KolviEngine::Vector2 PreferredValues(float width, float height);
        // A width or height no layout limits (what the auto-sized container measures at).
        static constexpr float kUnlimitedArea = 2147483648.0f;
        // Another text measured in the component's buffer (its settings and dirty flags stay).
        KolviEngine::Vector2 PreferredValues(Ref<System::String> text);
        KolviEngine::Vector2 PreferredValues(Ref<System::String> text, float width, float height);
        // The measuring pass: the size the buffer takes at `fontSize` within `width` x
        // `height` (32767 or more: unlimited), without building a mesh; an auto-sized text
        // measured without `skipAutoSize` first shrinks until its words fit the width.
        virtual KolviEngine::Vector2 MeasurePreferredSize(bool skipAutoSize, float fontSize, float width, float height);
        // Sizes the layout's buffers for the converted characters; answers their count.
        virtual int32_t SizeBuffersForText(Ref<xk::Array<GLR_ParsedChar>> characters);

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
        // furthest advance, height from the top ascender to the lowest descender). A measuring
        // pass (not `buildMesh`) lays out at `measureSize` when it is positive, and searches
        // the auto-size size down from there unless `skipAutoSize`.
        KolviEngine::Vector2 BuildTextMesh(bool buildMesh, float width, float height, float measureSize = -1,
                                           bool skipAutoSize = true);
        // The stages of BuildTextMesh, over the state they share (GLR_TextLayout.cpp).
        struct MeshBuild;
        struct LayoutPass;
        // One layout at `size`: fills the records and the lines (baselines included) and
        // tells in the build's result whether the text ran over the width or the height.
        void LayOutPass(MeshBuild& b, float size, float charWidthAdjustment);
        // The walk over the parsed buffer: markup, glyphs, pen and line breaks. True when the
        // pass gave up at a word too wide while auto-size may still try a smaller size.
        bool LayOutCharacters(MeshBuild& b, LayoutPass& lp);
        // An inline sprite in its place (nothing for an empty entry of its sheet).
        void PlaceSprite(MeshBuild& b, LayoutPass& lp, int32_t index, int32_t spriteMaterial);
        // Anchors the block in the rectangle (the page shown, the vertical alignment) and
        // sizes the text info for the records.
        void AnchorBlock(MeshBuild& b);
        // Aligns and justifies each line and emits its characters' records, quads and words.
        void EmitLines(MeshBuild& b);
        // Underlines, strikethroughs and highlights, after the characters in mesh 0.
        void EmitDecorations(MeshBuild& b);
        // Reads one markup tag whose body starts at `startIndex` (after '<'); on success
        // applies it to `state` and answers true with `endIndex` at the closing '>'.
        bool ParseMarkupTag(GLR_LayoutState& state, int32_t startIndex, int32_t& endIndex);
        // The stages of ParseMarkupTag (GLR_TextMarkup.cpp). The scan reads the tag's
        // characters into its name and attribute slots (false: no tag); each Apply stage
        // answers for the tags of its kind (applied or not) and nothing for the others.
        struct MarkupTag;
        bool ScanMarkupTag(GLR_LayoutState& state, int32_t startIndex, int32_t& endIndex, int32_t& tagLength,
                           int32_t& unit);
        std::optional<bool> ApplyStyleTag(GLR_LayoutState& state, MarkupTag& tag);
        std::optional<bool> ApplySizeAndSpacingTag(GLR_LayoutState& state, MarkupTag& tag);
        std::optional<bool> ApplyLineLayoutTag(GLR_LayoutState& state, MarkupTag& tag);
        std::optional<bool> ApplyColorAndAssetTag(GLR_LayoutState& state, MarkupTag& tag);
        // <rotate=degrees>, <scale=x> and their closing tags: the markup transform.
        std::optional<bool> ApplyTransformTag(GLR_LayoutState& state, MarkupTag& tag);
        void LogTableTag(MarkupTag& tag);
        // <sprite ...>: the sheet, the sprite and its colour into `state` (elementKind 1).
        bool ParseSpriteTag(GLR_LayoutState& state, const char16_t* tag, int32_t tagLength);
        // The component's sheet, else the settings' default sprite asset, else the one
        // stored under kDefaultSpriteAssetPath (remembered once found).
        Ref<GLR_SpriteAsset> DefaultSpriteAsset();
        static constexpr const char* kDefaultSpriteAssetPath = "Sprite Assets/Default Sprite Asset";
        // The animator of the component's object, added on first need.
        Ref<GLR_SpriteAnimator> GetSpriteAnimator();
        // The object's transform and rect transform, looked up again whenever the one held is
        // no longer live: adding a rect transform to an object replaces its plain transform.
        Ref<KolviEngine::Transform> get_transform() override;
        Ref<KolviEngine::RectTransform> get_rectTransform();

        static KolviEngine::Vector2 PackUV(float x, float y, float scale);
        // The same packing of x and y, in double precision.
        static float PackUV(double x, double y);
        // The font asset's variant for `fontWeight` (entry fontWeight / 100 of its weight
        // table): the italic one when the component's style is italic. Null when the table
        // has no such entry.
        Ref<GLR_FontAsset> GetFontAssetForWeight(int32_t fontWeight);
        // The factor from point sizes to the component's units (1 for a canvas text).
        virtual float PointScale() { return 1; }
        // Screen pixels per unit of a glyph's scale, for the distance field's sharpness: the
        // transform's world scale (its lossy scale y); the canvas text refines it by the way its
        // canvas reaches the screen.
        virtual float DistanceFieldScale(float lossyScaleY) { return std::fabs(lossyScaleY); }
        bool get_volumetric() { return m_isVolumetricText; }
        void set_volumetric(bool value);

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
        // Record `index` of the text info into its material's mesh buffer, taking its vertex
        // index there: its corners when it is visible, a collapsed quad when a visibility
        // limit hides it. A character of volumetric text takes eight vertices.
        void AppendCharacterQuad(int32_t index, const GLR_QuadLook& look);
        void AppendSpriteQuad(int32_t index, const GLR_QuadLook& look);

        // A copy of `source` with its keywords, named after it with " (Instance)".
        virtual Ref<Material> MakeMaterialInstance(Ref<Material> source);

      protected:
        void AppendQuad(int32_t index, const GLR_QuadLook& look, bool volumetric);
        // Material hooks of the subclasses (the base has no renderer: none of them acts).
        virtual Ref<Material> ResolveMaterialInstance(Ref<Material> material) { return nullptr; }
        // Stores a newly assigned shared material (and its padding); the 3-D text also hands it
        // to its renderer.
        virtual void OnSharedMaterialAssigned(Ref<Material> material);
        virtual Ref<xk::Array<Ref<Material>>> CollectSharedMaterials() { return nullptr; }
        virtual void AssignSharedMaterials(Ref<xk::Array<Ref<Material>>> materials) {}
        virtual Ref<xk::Array<Ref<Material>>> ResolveMaterialInstances() { return nullptr; }
        virtual void ApplyFaceColor(KolviEngine::Color32 color) {}
        virtual void ApplyOutlineColor(KolviEngine::Color32 color) {}
        virtual void ApplyOutlineWidth(float width) {}
        virtual void ApplyOverlayDepth() {}
        virtual void ApplyCulling() {}
        // The padding the materials need, after the added-padding switch or a material change:
        // the base's own (m_padding); the components also pad their sub-meshes.
        virtual void RefreshPadding();
        // The material steps both components take alike, on the shared material: the
        // perspective filter by the projection, the environment map's matrix from its rotation
        // (kept in `rotation`), and the padding `material` needs (kept in m_padding).
        void ApplySharedPerspectiveFilter();
        void RefreshSharedEnvMatrix(KolviEngine::Matrix4x4& rotation);
        float SharedMaterialPaddingFor(Ref<Material> material);
        virtual KolviEngine::Bounds ComputeContentBounds() { return KolviEngine::Bounds(); }
        // The measurement set-up shared by every query: the size auto-size measures at, the
        // conversion when the buffer is stale; false without package settings.
        bool PrepareMeasurement(float& size);
        // Set-up, then MeasurePreferredSize.
        KolviEngine::Vector2 Measure(KolviEngine::Vector2 margin, bool skipAutoSize = true);
        // The rectangle a new component takes from the settings.
        virtual KolviEngine::Vector2 DefaultContainerSize(GLR_Settings& settings);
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
XK_ENUM_DECL(Zavazozizu::TextureMappingOptions)

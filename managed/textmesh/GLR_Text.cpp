/*
 * Holds the part of a text component that its variants share: the type tables, the property
 * setters, the rebuild sequence, the size queries and the font lookup. Setters store a value and
 * flag what has gone stale, namely the converted characters, the preferred sizes, the vertices or
 * the material. RebuildLayoutAndMesh later refreshes the inner area, converts the input if needed,
 * runs BuildTextMesh, uploads the mesh and reports the change. Measuring runs the same
 * BuildTextMesh with a separate text info. Both paths share the m_internalCharacters buffer, so
 * measuring a foreign string must set m_bufferModifiedByLayout to make the next rebuild convert
 * again.
 */
#include "GLR_Text.h"
#include "GLR_CanvasSubMesh.h"
#include "GLR_EventHub.h"

#include "GLR_SpriteAnimator.h"

#include "GLR_FontAssetUtilities.h"
#include "GLR_LayoutState.h"
#include "GLR_Settings.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Resources.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "TextMeshUtilities.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/ClassTables.h"

#include <cmath>
#include <string>

using namespace Zavazozizu;
using KolviEngine::Vector2;
using KolviEngine::Vector4;

// clang-format off
XK_BEGIN_ENUM(TextAlignmentOptions, "Zavazozizu.dll", "Zavazozizu", "TextAlignmentOptions", xk::TA_Public)
    XK_ENUM_VALUE(TopLeft) XK_ENUM_VALUE(Top) XK_ENUM_VALUE(TopRight) XK_ENUM_VALUE(TopJustified) XK_ENUM_VALUE(Left)
    XK_ENUM_VALUE(Center) XK_ENUM_VALUE(Right) XK_ENUM_VALUE(Justified) XK_ENUM_VALUE(BottomLeft) XK_ENUM_VALUE(Bottom)
    XK_ENUM_VALUE(BottomRight) XK_ENUM_VALUE(BaselineLeft) XK_ENUM_VALUE(Baseline) XK_ENUM_VALUE(MidlineLeft)
    XK_ENUM_VALUE(Midline) XK_ENUM_VALUE(CaplineLeft) XK_ENUM_VALUE(Capline)
XK_END_CLASS()
XK_BEGIN_ENUM(TextOverflowModes, "Zavazozizu.dll", "Zavazozizu", "TextOverflowModes", xk::TA_Public)
    XK_ENUM_VALUE(Overflow) XK_ENUM_VALUE(Ellipsis) XK_ENUM_VALUE(Masking) XK_ENUM_VALUE(Truncate)
    XK_ENUM_VALUE(ScrollRect) XK_ENUM_VALUE(Page) XK_ENUM_VALUE(Linked)
XK_END_CLASS()
XK_BEGIN_ENUM(TextInputSources, "Zavazozizu.dll", "Zavazozizu", "TextInputSources", xk::TA_Public)
    XK_ENUM_VALUE(Text) XK_ENUM_VALUE(SetText) XK_ENUM_VALUE(SetCharArray) XK_ENUM_VALUE(String)
XK_END_CLASS()
XK_BEGIN_ENUM(TextureMappingOptions, "Zavazozizu.dll", "Zavazozizu", "TextureMappingOptions", xk::TA_Public)
    XK_ENUM_VALUE(Character) XK_ENUM_VALUE(Line) XK_ENUM_VALUE(Paragraph) XK_ENUM_VALUE(MatchAspect)
XK_END_CLASS()
XK_BEGIN_STRUCT(VertexGradient, "Zavazozizu.dll", "Zavazozizu", "VertexGradient", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(topLeft, xk::FA_Public)
    XK_FIELD(topRight, xk::FA_Public)
    XK_FIELD(bottomLeft, xk::FA_Public)
    XK_FIELD(bottomRight, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_ParsedChar, "Zavazozizu.dll", "Zavazozizu", "GLR_ParsedChar", xk::TA_Public)
    XK_FIELD(unicode, xk::FA_Public)
    XK_FIELD(stringIndex, xk::FA_Public)
    XK_FIELD(length, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_Text, "Zavazozizu.dll", "Zavazozizu", "GLR_Text", xk::TA_Public | xk::TA_Abstract)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_FIELD(m_text, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isRightToLeft, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontAsset, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_sharedMaterial, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontColor, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontSize, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontSizeBase, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontWeight, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableAutoSizing, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontSizeMin, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontSizeMax, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontStyle, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_textAlignment, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_characterSpacing, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_wordSpacing, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_lineSpacing, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_lineSpacingMax, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_paragraphSpacing, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_charWidthMaxAdj, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableWordWrapping, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_wordWrappingRatios, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_overflowMode, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableKerning, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableExtraPadding, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isRichText, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_ignoreRectMaskCulling, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_parseCtrlCharacters, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_ignoreColorTags, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_firstVisibleCharacter, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_maxVisibleCharacters, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_maxVisibleWords, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_maxVisibleLines, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_pageToDisplay, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_margin, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_spriteAsset, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_tintAllSprites, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_overflowTarget, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isOverflowTarget, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_autoSizeTextContainer, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultsPending, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isOrthographic, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isCullingEnabled, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isOverlay, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_isVolumetricText, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_vertexGradientEnabled, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_gradientMode, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_vertexGradient, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_gradientPreset, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_faceColor, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_outlineColor, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_outlineWidth, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_uvHorizontalMode, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_uvVerticalMode, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_uvLineShift, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_reverseQuadOrder, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_shrinkVertexBuffers, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_keepVisibleDescender, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_refreshEachUpdate, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_auxiliaryFlag, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_layoutElementValues, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_layoutPriority, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_propertiesChanged, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_layoutRecalcRequired, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputParseRequired, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_bufferModifiedByLayout, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_foundSpriteAsset, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_spriteAnimator, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_cachedTransform, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_cachedRectTransform, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputSource, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_internalCharacters, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputChars, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputCharCount, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputCharsSpare, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_namedStyleStack, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_namedStyleIndex, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_buildMode, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_textInfo, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_measureTextInfo, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_mesh, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_usesBold, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_firstOverflowIndex, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_padding, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredWidthCache, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredHeightCache, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredWidthDirty, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredHeightDirty, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_measuringForLayout, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_innerWidth, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_innerHeight, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_fontScale, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_elementFontAsset, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_underlineCharacter, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_ellipsisCharacter, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_searchList, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_materialReferences, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_materialIndexById, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_splitMaterials, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_materialInstance, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_materialInstances, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_geometryBounds, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_topCapHeight, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_lineSpacingReduction, xk::FA_Family | xk::FA_NotSerialized)
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_volumetric, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_volumetric, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetText, xk::MA_Public)
    XK_METHOD(get_overflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_overflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isOverflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isOverflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultSpriteAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultSpriteAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tintSprites, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_tintSprites, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(AssignText, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(AssignText, void(Ref<System::String>, bool), xk::MA_Public)
    XK_METHOD(AssignBuilder, xk::MA_Public)
    XK_METHOD_SIG(AssignChars, void(Ref<xk::Array<char16_t>>), xk::MA_Public)
    XK_METHOD_SIG(AssignChars, void(Ref<xk::Array<char16_t>>, int32_t, int32_t), xk::MA_Public)
    XK_METHOD(AssignCodePoints, xk::MA_Public)
    XK_METHOD_SIG(AssignFormatted, void(Ref<System::String>, float), xk::MA_Public)
    XK_METHOD_SIG(AssignFormatted, void(Ref<System::String>, float, float), xk::MA_Public)
    XK_METHOD_SIG(AssignFormatted, void(Ref<System::String>, float, float, float), xk::MA_Public)
    XK_METHOD(LayoutOnly, xk::MA_Public)
    XK_METHOD(RebuildNow, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_material, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_material, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_color, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_color, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontStyle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontStyle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_alignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_alignment, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wordWrapping, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_wordWrapping, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_autoSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_autoSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cullingIgnored, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cullingIgnored, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ignoreColorTags, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ignoreColorTags, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textInfo, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_margin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ForceMeshUpdate, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetParsedText, xk::MA_Public)
    KOLVI_UI_LAYOUT_ELEMENT_METHODS
    XK_METHOD(MeasureWidth, xk::MA_Public)
    XK_METHOD(MeasureHeight, xk::MA_Public)
    XK_METHOD(MeasureWidthFor, xk::MA_Public)
    XK_METHOD(MeasureHeightFor, xk::MA_Public)
    XK_METHOD_SIG(PreferredValues, KolviEngine::Vector2(), xk::MA_Public)
    XK_METHOD_SIG(PreferredValues, KolviEngine::Vector2(float, float), xk::MA_Public)
    XK_METHOD_SIG(PreferredValues, KolviEngine::Vector2(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(PreferredValues, KolviEngine::Vector2(Ref<System::String>, float, float), xk::MA_Public)
    XK_METHOD(get_bounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textBounds, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(TextBounds, KolviEngine::Bounds(), xk::MA_Public)
    XK_METHOD_SIG(TextBounds, KolviEngine::Bounds(bool), xk::MA_Public)
    XK_METHOD_SIG(RenderedSize, KolviEngine::Vector2(), xk::MA_Public)
    XK_METHOD_SIG(RenderedSize, KolviEngine::Vector2(bool), xk::MA_Public)
    XK_METHOD(get_renderedWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_renderedHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_faceColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_faceColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_outlineColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_outlineColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_outlineWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_outlineWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_vertexGradientEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_vertexGradientEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_vertexGradient, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_vertexGradient, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_gradientPreset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_gradientPreset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ApplyGradientPreset, xk::MA_Public)
    XK_METHOD(get_sharedMaterials, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sharedMaterials, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_materials, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_materials, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(MakeMaterialInstance, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_uvHorizontalMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uvHorizontalMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uvVerticalMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uvVerticalMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uvLineShift, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uvLineShift, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_reverseQuadOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_reverseQuadOrder, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lineSpacingReductionLimit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_lineSpacingReductionLimit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_overlay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_overlay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_orthographic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_orthographic, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_culling, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_culling, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_buildMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_buildMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_refreshEachUpdate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_refreshEachUpdate, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    // Leaves the text info null, which is why the bounds, size and parsed-text queries below test
    // m_textInfo before they read it.
    void GLR_Text::ctor()
    {
        m_textInfo = nullptr;
        // A new managed array is zeroed, so after the next line the six values read -1, -1, 0, 0,
        // 0, 0.
        m_layoutElementValues = xk::Array<float>::New(6);
        (*m_layoutElementValues)[0] = (*m_layoutElementValues)[1] = -1;
        // Runs after the array is allocated, so whatever the base constructor triggers already
        // finds m_layoutElementValues in place.
        KolviEngine::UI::MaskableGraphic::ctor();
    }

    // Common tail of most setters. The flags are only raised here and never lowered, so several
    // writes before one rebuild add up: a spacing change followed by a rich-text change leaves
    // both the layout and the conversion pending. Pass parse when the converted characters could
    // differ, and layout when the measured size could differ.
    void GLR_Text::MarkChanged(bool parse, bool layout)
    {
        m_propertiesChanged = true;
        // A false argument leaves an earlier request standing; assigning the argument straight to
        // the flag would lose a conversion that another setter asked for.
        if (parse)
            m_inputParseRequired = true;
        if (layout)
        {
            m_layoutRecalcRequired = true;
            // A changed layout changes the preferred sizes too, whether or not a layout pass asks.
            m_preferredWidthDirty = m_preferredHeightDirty = true;
            // Vertices are marked in both branches, since a change of layout also moves the quads;
            // only this branch tells the layout system that the size may differ.
            SetVerticesDirty();
            SetLayoutDirty();
        }
        else
            SetVerticesDirty();
    }

    // The comparison is by content, so a new string object with the same characters asks for no
    // rebuild. A different text switches the input source to String, so that the next conversion
    // reads m_text and not what an earlier call supplied by another route.
    void GLR_Text::set_text(Ref<System::String> value)
    {
        if (System::String::op_Equality(m_text, value))
            return;
        m_text = value;
        m_inputSource = TextInputSources::String;
        MarkChanged(true, true);
    }

    // Links this text to the one that shows its overflow. The links must never form a loop,
    // because the walk below ends only at a null link. Passing null unlinks the current target. A
    // refused link returns before anything is changed or marked.
    void GLR_Text::set_overflowTarget(Ref<GLR_Text> value)
    {
        if (value.raw() != m_overflowTarget.raw())
        {
            const Ref<GLR_Text> self(this);
            // Follows the links from the proposed target. If A already feeds B, then asking B to
            // feed A walks A, then B, finds B itself and refuses. A null value skips the loop.
            for (Ref<GLR_Text> t = value; t; t = t->m_overflowTarget)
                if (t.raw() == self.raw())
                {
                    KolviEngine::Debug::LogWarning(
                        u"A linked text component cannot take the overflow of its own chain."_s, this);
                    return;
                }
            // Takes the former target out of use: its mode goes back to Overflow, its own link is
            // cut and its target flag is dropped.
            if (Ref<GLR_Text> old = m_overflowTarget)
            {
                m_overflowTarget = nullptr;
                if (old->m_overflowMode != TextOverflowModes::Overflow)
                    old->set_overflowMode(TextOverflowModes::Overflow);
                // The call recurses through this same branch in the old target, so the whole old
                // chain comes apart and not just its first link. For A to B to C, relinking A also
                // separates B from C.
                old->set_overflowTarget(nullptr);
                old->set_isOverflowTarget(false);
            }
            // Stored and flagged only after the old chain is taken apart. If A feeds B, B feeds C
            // and A is now linked to C, the recursion above clears the flag on C; setting it here
            // afterwards puts it back.
            m_overflowTarget = value;
            if (value)
                value->set_isOverflowTarget(true);
        }
        // Also reached when the target is the same as before, so writing the current target again
        // still asks for a new layout.
        MarkChanged(false, true);
    }

    // Called by set_overflowTarget on both the old and the new target. A text that stops being a
    // target shows from its first character again, where as a target it could start further into
    // the text.
    void GLR_Text::set_isOverflowTarget(bool value)
    {
        m_isOverflowTarget = value;
        // Only the release resets the start index; becoming a target leaves the current value as
        // it is.
        if (!value)
            m_firstVisibleCharacter = 0;
        MarkChanged(false, true);
    }

    // Written even when unchanged: the sheet's sprites may have changed under it.
    void GLR_Text::set_defaultSpriteAsset(Ref<GLR_SpriteAsset> value)
    {
        m_spriteAsset = value;
        MarkChanged(true, true);
    }

    // Colours do not alter character widths, so neither a new conversion nor new preferred sizes
    // are requested; only the vertices are rebuilt.
    void GLR_Text::set_ignoreColorTags(bool value)
    {
        if (m_ignoreColorTags == value)
            return;
        m_ignoreColorTags = value;
        MarkChanged(false, false);
    }

    // A canvas-side setting: it marks the text changed but asks for no new mesh.
    void GLR_Text::set_cullingIgnored(bool value)
    {
        if (m_ignoreRectMaskCulling == value)
            return;
        m_ignoreRectMaskCulling = value;
        m_propertiesChanged = true;
    }

    // As with the colour tags, tinting changes vertex colours and no sizes, hence no parse and no
    // layout request.
    void GLR_Text::set_tintSprites(bool value)
    {
        if (m_tintAllSprites == value)
            return;
        m_tintAllSprites = value;
        MarkChanged(false, false);
    }

    // The mesh buffers start again empty, since every character changes its vertex count.
    void GLR_Text::set_volumetric(bool value)
    {
        if (m_isVolumetricText == value)
            return;
        m_isVolumetricText = value;
        // Done before the rebuild is requested, so that the next build fills buffers that already
        // have the new vertex count for each character.
        if (m_textInfo.raw())
            m_textInfo->ResetVertexLayout(value);
        MarkChanged(true, true);
    }

    void GLR_Text::set_rightToLeft(bool value)
    {
        if (m_isRightToLeft == value)
            return;
        m_isRightToLeft = value;
        MarkChanged(true, true);
    }

    // Assigning null does not leave the text without a font: LoadFontAsset then falls back to the
    // default one. Both a conversion and a layout are requested, because characters are looked up
    // in the font and their metrics come from it.
    void GLR_Text::set_font(Ref<GLR_FontAsset> value)
    {
        if (KolviEngine::Object::op_Equality(m_fontAsset, value))
            return;
        m_fontAsset = value;
        // LoadFontAsset also replaces a material that belongs to another atlas, so the change hook
        // runs only once the font, the material and the padding agree. It is not called when no
        // font could be found.
        if (LoadFontAsset())
            OnFontAssetChanged();
        MarkChanged(true, true);
    }

    // Changes the material without marking the layout dirty, so the cached preferred sizes stay
    // valid. The input is converted again, and both the vertices and the material are marked,
    // since the padding taken from the new material affects the quads.
    void GLR_Text::set_fontSharedMaterial(Ref<Material> value)
    {
        if (KolviEngine::Object::op_Equality(m_sharedMaterial, value))
            return;
        OnSharedMaterialAssigned(value);
        m_propertiesChanged = true;
        m_inputParseRequired = true;
        SetVerticesDirty();
        SetMaterialDirty();
    }

    // Padding is derived from the material, so the two are updated together; a material stored on
    // its own would leave quads sized for the previous one.
    void GLR_Text::OnSharedMaterialAssigned(Ref<Material> material)
    {
        m_sharedMaterial = material;
        m_padding = ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold);
    }

    // Prefers the instance resolved from the shared material, then the shared material itself, and
    // falls back to the default material when the text has none.
    Ref<Material> GLR_Text::get_material()
    {
        if (Ref<Material> instance = ResolveMaterialInstance(m_sharedMaterial))
            return instance;
        return m_sharedMaterial ? m_sharedMaterial : get_defaultMaterial();
    }

    // No equality check is made on the array, so each write requests a conversion as well as new
    // vertices and a material update.
    void GLR_Text::set_sharedMaterials(Ref<xk::Array<Ref<Material>>> value)
    {
        AssignSharedMaterials(value);
        m_propertiesChanged = true;
        m_inputParseRequired = true;
        SetVerticesDirty();
        SetMaterialDirty();
    }

    Ref<Material> GLR_Text::MakeMaterialInstance(Ref<Material> source)
    {
        return GLR_CanvasSubMesh::CreateMaterialInstance(source);
    }

    // Gradients only colour the corners of the quads, so the vertices are marked and the layout
    // and conversion stay untouched. The other gradient setters follow the same rule.
    void GLR_Text::set_vertexGradientEnabled(bool value)
    {
        if (m_vertexGradientEnabled == value)
            return;
        m_propertiesChanged = true;
        m_vertexGradientEnabled = value;
        SetVerticesDirty();
    }

    // Has no equality test, unlike the enabling switch: writing the same gradient again still
    // requests new vertices.
    void GLR_Text::set_vertexGradient(VertexGradient value)
    {
        m_propertiesChanged = true;
        m_vertexGradient = value;
        SetVerticesDirty();
    }

    void GLR_Text::set_gradientMode(ColorMode value)
    {
        if (m_gradientMode == value)
            return;
        m_propertiesChanged = true;
        m_gradientMode = value;
        SetVerticesDirty();
    }

    // Keeps a reference to the preset, while ApplyGradientPreset copies its four corners into the
    // component's own gradient.
    void GLR_Text::set_gradientPreset(Ref<GLR_ColorGradient> value)
    {
        m_propertiesChanged = true;
        m_gradientPreset = value;
        SetVerticesDirty();
    }

    // The corners are copied at the time of the call, so later edits to the preset do not reach
    // this text until it is applied again. A null preset leaves the present gradient alone.
    void GLR_Text::ApplyGradientPreset(Ref<GLR_ColorGradient> preset)
    {
        if (!preset)
            return;
        m_vertexGradient = VertexGradient{preset->topLeft, preset->topRight, preset->bottomLeft, preset->bottomRight};
        SetVerticesDirty();
    }

    namespace
    {
        bool SameColor32(KolviEngine::Color32 a, KolviEngine::Color32 b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }
        KolviEngine::Color32 ToColor32(KolviEngine::Color c)
        {
            // Clamps to 0..1 first, because converting a float outside the range of uint8_t is
            // undefined, and then truncates instead of rounding: 0.5 gives 127.5 and becomes 127,
            // while 1.7 is clamped to 1 and becomes 255.
            auto byte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f); };
            return KolviEngine::Color32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
        }
    } // namespace

    // The material is the source of truth while there is one. The value read is also written to
    // m_faceColor, so this getter changes the field that set_faceColor compares against. Without a
    // material the last stored colour is returned.
    KolviEngine::Color32 GLR_Text::get_faceColor()
    {
        if (!m_sharedMaterial)
            return m_faceColor;
        m_faceColor = ToColor32(m_sharedMaterial->GetColor(ShaderUtilities::ID(ShaderUtilities::FaceColor)));
        return m_faceColor;
    }

    // The colour goes to the material through ApplyFaceColor as well as into the field, because
    // the getter reads it back from the material. The comparison is made on the 8-bit channels.
    void GLR_Text::set_faceColor(KolviEngine::Color32 value)
    {
        if (SameColor32(m_faceColor, value))
            return;
        ApplyFaceColor(value);
        m_propertiesChanged = true;
        m_faceColor = value;
        SetVerticesDirty();
        SetMaterialDirty();
    }

    // Works like get_faceColor: it reads the material when there is one and refreshes the stored
    // copy, with the same clamping and truncation to 8 bits.
    KolviEngine::Color32 GLR_Text::get_outlineColor()
    {
        if (!m_sharedMaterial)
            return m_outlineColor;
        m_outlineColor = ToColor32(m_sharedMaterial->GetColor(ShaderUtilities::ID(ShaderUtilities::OutlineColor)));
        return m_outlineColor;
    }

    void GLR_Text::set_outlineColor(KolviEngine::Color32 value)
    {
        if (SameColor32(m_outlineColor, value))
            return;
        ApplyOutlineColor(value);
        m_propertiesChanged = true;
        m_outlineColor = value;
        SetVerticesDirty();
    }

    // Refreshes the stored width from the material, so the next set_outlineWidth compares with
    // what the material holds at this moment.
    float GLR_Text::get_outlineWidth()
    {
        if (!m_sharedMaterial)
            return m_outlineWidth;
        m_outlineWidth = m_sharedMaterial->GetFloat(ShaderUtilities::ID(ShaderUtilities::OutlineWidth));
        return m_outlineWidth;
    }

    // The width is handed to ApplyOutlineWidth before the field is stored; code in that call which
    // reads m_outlineWidth still sees the old value.
    void GLR_Text::set_outlineWidth(float value)
    {
        if (m_outlineWidth == value)
            return;
        ApplyOutlineWidth(value);
        m_propertiesChanged = true;
        m_outlineWidth = value;
        SetVerticesDirty();
    }

    void GLR_Text::set_material(Ref<Material> value)
    {
        // Instance ids are compared only when both materials exist. Assigning null therefore
        // passes this test and clears the material, after which get_material falls back to the
        // default one.
        if (m_sharedMaterial && value && m_sharedMaterial->GetInstanceID() == value->GetInstanceID())
            return;
        m_sharedMaterial = value;
        // Recomputed at once, for the same reason as in OnSharedMaterialAssigned: the padding has
        // to match the material just stored.
        m_padding = ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold);
        m_propertiesChanged = true;
        m_inputParseRequired = true;
        SetVerticesDirty();
        SetMaterialDirty();
    }

    namespace
    {
        bool ApproximatelyEqual(KolviEngine::Color a, KolviEngine::Color b)
        {
            // Each channel may differ by less than 0.00001. One step of an 8-bit colour is about
            // 0.0039, so every visible change passes, while rounding noise from animated or
            // computed colours is ignored.
            auto near = [](float x, float y) { return std::fabs(x - y) < 1e-5f; };
            return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
        }
    } // namespace

    // A colour within the tolerance is dropped and not stored, so the field keeps the earlier
    // value. Only the vertices are requested, since the colour has no effect on sizes.
    void GLR_Text::set_color(KolviEngine::Color value)
    {
        if (ApproximatelyEqual(m_fontColor, value))
            return;
        m_propertiesChanged = true;
        m_fontColor = value;
        SetVerticesDirty();
    }

    // Compares exactly, without the tolerance of set_color, so even a tiny step of a slow fade is
    // stored and drawn.
    void GLR_Text::set_alpha(float value)
    {
        if (m_fontColor.a == value)
            return;
        m_fontColor.a = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

// Generates a setter that ignores an equal value, stores a new one and passes two fixed flags to
// MarkChanged. When adding a property, set Parse if it influences how the input is turned into
// characters, and Layout if it can change the preferred size. With both false only the vertices
// are rebuilt.
#define GLR_TEXT_SETTER(Name, Field, Type, Parse, Layout)                                                              \
    void GLR_Text::set_##Name(Type value)                                                                              \
    {                                                                                                                  \
        if (Field == value)                                                                                            \
            return;                                                                                                    \
        Field = value;                                                                                                 \
        MarkChanged(Parse, Layout);                                                                                    \
    }
    // The two flags differ by property. Spacing moves characters but leaves them the same, so it
    // asks for layout alone; rich text alters which characters remain and asks for both; alignment
    // and the character limit change neither the input nor the preferred size and ask for vertices
    // only. The line limit and the visible descender ask for a conversion without a new layout.
    GLR_TEXT_SETTER(fontWeight, m_fontWeight, int32_t, true, true)
    GLR_TEXT_SETTER(fontStyle, m_fontStyle, int32_t, true, true)
    GLR_TEXT_SETTER(alignment, m_textAlignment, TextAlignmentOptions, false, false)
    GLR_TEXT_SETTER(characterSpacing, m_characterSpacing, float, false, true)
    GLR_TEXT_SETTER(wordSpacing, m_wordSpacing, float, false, true)
    GLR_TEXT_SETTER(lineSpacing, m_lineSpacing, float, false, true)
    GLR_TEXT_SETTER(paragraphSpacing, m_paragraphSpacing, float, false, true)
    GLR_TEXT_SETTER(maxCharNarrowing, m_charWidthMaxAdj, float, false, true)
    GLR_TEXT_SETTER(wordWrapping, m_enableWordWrapping, bool, true, true)
    GLR_TEXT_SETTER(letterJustifyShare, m_wordWrappingRatios, float, false, true)
    GLR_TEXT_SETTER(overflowMode, m_overflowMode, TextOverflowModes, false, true)
    GLR_TEXT_SETTER(kerning, m_enableKerning, bool, false, true)
    GLR_TEXT_SETTER(richText, m_isRichText, bool, true, true)
    GLR_TEXT_SETTER(parseEscapes, m_parseCtrlCharacters, bool, true, true)
    GLR_TEXT_SETTER(firstShownCharacter, m_firstVisibleCharacter, int32_t, false, false)
    GLR_TEXT_SETTER(visibleCharacterLimit, m_maxVisibleCharacters, int32_t, false, false)
    GLR_TEXT_SETTER(visibleWordLimit, m_maxVisibleWords, int32_t, false, false)
    GLR_TEXT_SETTER(visibleLineLimit, m_maxVisibleLines, int32_t, true, false)
    GLR_TEXT_SETTER(displayedPage, m_pageToDisplay, int32_t, false, false)
    GLR_TEXT_SETTER(lineSpacingReductionLimit, m_lineSpacingMax, float, false, true)
    GLR_TEXT_SETTER(uvHorizontalMode, m_uvHorizontalMode, TextureMappingOptions, false, false)
    GLR_TEXT_SETTER(uvVerticalMode, m_uvVerticalMode, TextureMappingOptions, false, false)
    GLR_TEXT_SETTER(uvLineShift, m_uvLineShift, float, false, false)
    GLR_TEXT_SETTER(keepVisibleDescender, m_keepVisibleDescender, bool, true, false)
#undef GLR_TEXT_SETTER

    // Written even when unchanged: a write asks for a new mesh.
    void GLR_Text::set_reverseQuadOrder(int32_t value)
    {
        m_reverseQuadOrder = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    // Also written without an equality check, so setting the same value again still requests new
    // vertices.
    void GLR_Text::set_shrinkVertexBuffers(bool value)
    {
        m_shrinkVertexBuffers = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    // Reported only: it asks for no new mesh.
    void GLR_Text::set_auxiliaryFlag(bool value)
    {
        if (m_auxiliaryFlag == value)
            return;
        m_auxiliaryFlag = value;
        m_propertiesChanged = true;
    }

    // Read by the next rebuild, which it does not request.
    void GLR_Text::set_buildMode(int32_t value)
    {
        if (m_buildMode == value)
            return;
        m_buildMode = value;
        m_propertiesChanged = true;
    }

    void GLR_Text::set_overlay(bool value)
    {
        if (m_isOverlay == value)
            return;
        m_isOverlay = value;
        // ApplyOverlayDepth takes no argument and can learn the new state only from the component,
        // so the field has to be stored before the call.
        ApplyOverlayDepth();
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    void GLR_Text::set_orthographic(bool value)
    {
        if (m_isOrthographic == value)
            return;
        m_propertiesChanged = true;
        m_isOrthographic = value;
        SetVerticesDirty();
    }

    // The material's culling changes; the mesh stays as it is.
    void GLR_Text::set_culling(bool value)
    {
        if (m_isCullingEnabled == value)
            return;
        m_isCullingEnabled = value;
        // Follows the store for the same reason as the overlay call: the new state is read from
        // the component and not passed in.
        ApplyCulling();
        m_propertiesChanged = true;
    }

    // Separates the size in use from the size the user asked for. With auto-size on, m_fontSize is
    // a working value that each rebuild resets, so a write then leaves m_fontSizeBase alone.
    void GLR_Text::set_fontSize(float value)
    {
        if (m_fontSize == value)
            return;
        m_fontSize = value;
        if (!m_enableAutoSizing)
            m_fontSizeBase = value;
        MarkChanged(false, true);
    }

    // The auto-size switches change the next layout without marking the text changed.
    template <class T> void GLR_Text::SetAutoSizeSetting(T & field, T value)
    {
        if (field == value)
            return;
        field = value;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    // Nothing is resized here. The next RebuildLayoutAndMesh starts from the base size clamped to
    // the allowed range, and the build takes it from there.
    void GLR_Text::set_autoSize(bool value)
    {
        SetAutoSizeSetting(m_enableAutoSizing, value);
    }

    void GLR_Text::set_autoSizeMin(float value)
    {
        SetAutoSizeSetting(m_fontSizeMin, value);
    }

    void GLR_Text::set_autoSizeMax(float value)
    {
        SetAutoSizeSetting(m_fontSizeMax, value);
    }

    // The order matters: RefreshPadding reads m_enableExtraPadding, so the field must hold the new
    // value before the call, and the vertices must be rebuilt afterwards with the new padding.
    void GLR_Text::set_addedPadding(bool value)
    {
        if (m_enableExtraPadding == value)
            return;
        m_propertiesChanged = true;
        m_enableExtraPadding = value;
        RefreshPadding();
        SetVerticesDirty();
    }

    void GLR_Text::RefreshPadding()
    {
        m_padding = ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold);
    }

    // The inner area is recomputed straight away, so a query made before the next rebuild already
    // sees the space that the new margins leave.
    void GLR_Text::set_margin(Vector4 value)
    {
        if (m_margin == value)
            return;
        m_margin = value;
        RecomputeMarginArea();
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    // Any change of the flag, to false as well as to true, requests a conversion and marks
    // everything dirty.
    void GLR_Text::set_havePropertiesChanged(bool value)
    {
        if (m_propertiesChanged == value)
            return;
        m_propertiesChanged = value;
        m_inputParseRequired = true;
        SetAllDirty();
    }

    // Runs the full sequence of a rebuild. The area and the characters must be current before
    // BuildTextMesh uses them, and listeners are told last, so they find finished records and, in
    // full mode, an uploaded mesh.
    void GLR_Text::RebuildLayoutAndMesh()
    {
        RecomputeMarginArea();
        // Three cases need a conversion: the content or its parsing changed, a measurement of
        // another string overwrote the buffer, or nothing has been converted yet.
        if (m_inputParseRequired || m_bufferModifiedByLayout || !m_internalCharacters.raw())
            ConvertInput();
        // Auto-size starts each rebuild from the requested size and not from the result of the
        // last one, so a text that once shrank can grow again. With a range of 18 to 72, a base of
        // 36 starts at 36 and a base of 100 starts at 72.
        if (m_enableAutoSizing)
            m_fontSize = std::min(std::max(m_fontSizeBase, m_fontSizeMin), m_fontSizeMax);
        m_bufferModifiedByLayout = false;
        // Lowered before the build, so a change marked while BuildTextMesh runs stays recorded for
        // the next rebuild instead of being wiped afterwards.
        m_propertiesChanged = false;
        // Lay out only (LayoutOnly): the text info follows the text, the mesh stays.
        BuildTextMesh(m_buildMode == 255, m_innerWidth, m_innerHeight);
        // The same test decides above whether a mesh is built, so the upload runs only when there
        // is a new one.
        if (m_buildMode == 255)
            UploadMesh();
        // Raised in layout-only mode too, since the text info has changed even though the mesh has
        // not.
        GLR_EventHub::RaiseTextChanged(this);
    }

    // Takes the margins off the rectangle: x and z from the width, y and w from the height. A 200
    // by 50 rectangle with margins (10, 5, 10, 5) leaves 180 by 40. Without a RectTransform the
    // previous area stays in force.
    void GLR_Text::RecomputeMarginArea()
    {
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        if (!rt)
            return;
        const KolviEngine::Rect r = rt->get_rect();
        // The result is not clamped: margins larger than the rectangle give a negative width or
        // height.
        m_innerWidth = r.get_width() - m_margin.x - m_margin.z;
        m_innerHeight = r.get_height() - m_margin.y - m_margin.w;
    }

    // The answer depends on what is available: 1 without a canvas, the canvas scale factor without
    // a font, and otherwise the ratio of the font size to the point size of the element font. A
    // text of size 36 using a font made at 90 gives 0.4.
    float GLR_Text::get_pixelsPerUnit()
    {
        Ref<KolviEngine::Canvas> canvas = get_canvas();
        if (!canvas)
            return 1;
        if (!m_fontAsset)
            return canvas->get_scaleFactor();
        if (!m_elementFontAsset)
            return 1;
        const float p = float(m_elementFontAsset->m_FaceInfo.pointSize);
        // Guards the division: a point size below 1 or a font size that is not positive gives the
        // neutral ratio 1 in place of zero, infinity or a negative scale.
        if (p < 1 || m_fontSize <= 0)
            return 1;
        return m_fontSize / p;
    }

    namespace
    {
        // The box of the walked characters' line metrics; a walk that met no character
        // leaves the starting extremes (a negative size), as callers of the sizes expect.
        struct TextBox
        {
            // Starting at opposite extremes lets the first character set all four sides without a
            // special case. If none is added, the size stays at -4294967296 on both axes with the
            // centre at 0, so a caller can tell an empty box by its negative size.
            Vector2 min = Vector2(2147483648.0f, 2147483648.0f);
            Vector2 max = Vector2(-2147483648.0f, -2147483648.0f);
            void Add(float left, const GLR_CharacterInfo& c)
            {
                // The right side comes from the advance and the vertical sides from ascender and
                // descender, so the box covers the line metrics and not the exact ink of the
                // glyphs.
                min.x = std::min(min.x, left);
                min.y = std::min(min.y, c.descender);
                max.x = std::max(max.x, c.xAdvance);
                max.y = std::max(max.y, c.ascender);
            }
            KolviEngine::Bounds ToBounds() const
            {
                // Bounds are built from a centre and a full size, not from two corners: sides at
                // 10 and 30 give centre 20 and size 20.
                return KolviEngine::Bounds(KolviEngine::Vector3((min.x + max.x) / 2, (min.y + max.y) / 2, 0),
                                           KolviEngine::Vector3(max.x - min.x, max.y - min.y, 0));
            }
        };
    } // namespace

    // The visible characters from their left edge.
    KolviEngine::Bounds GLR_Text::TextBounds()
    {
        // Default bounds are returned when there are no records, or when the array holds fewer
        // than the count claims, which would otherwise be read past its end. The overload below
        // makes the same test.
        if (!m_textInfo.raw() || m_textInfo->characterInfo->get_Length() < m_textInfo->characterCount)
            return KolviEngine::Bounds();
        TextBox box;
        for (int32_t i = 0; i < m_textInfo->characterCount; ++i)
        {
            const GLR_CharacterInfo& c = (*m_textInfo->characterInfo)[i];
            if (c.isVisible)
                box.Add(c.bottomLeft.x, c);
        }
        return box.ToBounds();
    }

    // Every character from its origin, or (visible only) the visible ones up to the limits.
    KolviEngine::Bounds GLR_Text::TextBounds(bool visibleOnly)
    {
        if (!m_textInfo.raw() || m_textInfo->characterInfo->get_Length() < m_textInfo->characterCount)
            return KolviEngine::Bounds();
        TextBox box;
        for (int32_t i = 0; i < m_textInfo->characterCount; ++i)
        {
            const GLR_CharacterInfo& c = (*m_textInfo->characterInfo)[i];
            if (visibleOnly && (i > m_maxVisibleCharacters || c.lineNumber > m_maxVisibleLines))
                break;
            // Invisible characters are stepped over and do not end the walk, so visible ones after
            // them still widen the box.
            if (visibleOnly && !c.isVisible)
                continue;
            box.Add(c.origin, c);
        }
        return box.ToBounds();
    }

    // Needs a mesh and gives default bounds without one, whereas TextBounds works from the
    // character records alone.
    KolviEngine::Bounds GLR_Text::get_bounds()
    {
        if (!get_mesh())
            return KolviEngine::Bounds();
        return ComputeContentBounds();
    }

    namespace
    {
        Vector2 SizeOf(const KolviEngine::Bounds& b)
        {
            const KolviEngine::Vector3 size = b.get_size();
            return Vector2(size.x, size.y);
        }
    } // namespace

    // Takes its size from TextBounds, so it shares both outcomes for missing text: a default box
    // when there are no records, and the large negative size when no character was visible.
    Vector2 GLR_Text::RenderedSize()
    {
        return SizeOf(TextBounds());
    }

    Vector2 GLR_Text::RenderedSize(bool visibleOnly)
    {
        return SizeOf(TextBounds(visibleOnly));
    }

    // Collects the characters from the layout records and not from m_text, so the result reflects
    // the last layout; a text changed since then shows here only after a rebuild.
    Ref<System::String> GLR_Text::GetParsedText()
    {
        if (!m_textInfo.raw())
            return u""_s;
        std::u16string text;
        // One UTF-16 unit is appended for each record, so the length of the string equals
        // characterCount.
        for (int32_t i = 0; i < m_textInfo->characterCount; ++i)
            text.push_back((*m_textInfo->characterInfo)[i].character);
        return xk::NewString(text.data(), int32_t(text.size()));
    }

    Vector2 GLR_Text::PackUV(float x, float y, float scale)
    {
        // Packs two coordinates into one float by scaling each to 0..511 and shifting x up by
        // 4096. For x = 0.5 and y = 0.25 this gives 255 * 4096 + 127 = 1044607. With both at 1 the
        // result is 2093567, below 2^24, so a float holds it exactly and the two parts can be
        // separated again.
        const float packed = std::trunc(x * 511) * 4096 + std::trunc(y * 511);
        return Vector2(packed, scale);
    }

    // Same packing as above, but computed in double and narrowed once at the end, for callers that
    // carry the scale separately.
    float GLR_Text::PackUV(double x, double y)
    {
        return float(std::trunc(x * 511) * 4096 + std::trunc(y * 511));
    }

    // Finds the typeface that the font assigns to a weight. Null means that the font has no such
    // table, that the weight falls outside it, or that the entry is empty, so callers must be
    // ready to keep the current font.
    Ref<GLR_FontAsset> GLR_Text::GetFontAssetForWeight(int32_t fontWeight)
    {
        Ref<xk::Array<GLR_FontWeightPair>> table = m_fontAsset ? m_fontAsset->m_FontWeightTable : nullptr;
        // Integer division picks the hundred: 700 reads entry 7, and 450 reads entry 4 just as 400
        // does.
        const int32_t entry = fontWeight / 100;
        if (!table.raw() || entry < 0 || entry >= table->get_Length())
            return nullptr;
        const GLR_FontWeightPair& pair = (*table)[entry];
        // The choice between the two typefaces follows the component's own m_fontStyle, not a
        // style switched on by a tag inside the text.
        return (m_fontStyle & 2) != 0 ? pair.italicTypeface : pair.regularTypeface;
    }

    // Copies the project-wide defaults into the component. Without settings it returns early and
    // leaves m_defaultsPending raised, so a later call can still apply them.
    void GLR_Text::ApplyDefaultSettings()
    {
        // A component that already has text and no pending request keeps its own values. While the
        // text is empty the defaults are applied on each call, whatever the flag says.
        if (!System::String::IsNullOrEmpty(m_text) && !m_defaultsPending)
            return;
        Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
        if (!settings)
            return;
        if (settings->m_autoSizeTextContainer)
            set_autoSizeContainer(true);
        else if (Ref<KolviEngine::RectTransform> rt = get_rectTransform())
        {
            // Only a component that was never given a size takes the default container.
            if (rt->get_sizeDelta().x == 100 && rt->get_sizeDelta().y == 100)
                rt->set_sizeDelta(DefaultContainerSize(*settings));
        }
        m_enableWordWrapping = settings->m_enableWordWrapping;
        m_enableKerning = settings->m_enableKerning;
        m_enableExtraPadding = settings->m_enableExtraPadding;
        m_parseCtrlCharacters = settings->m_enableParseEscapeCharacters;
        m_tintAllSprites = settings->m_enableTintAllSprites;
        // The base size is set as well, since auto-size starts from it. The limits are ratios of
        // the size just assigned, so the order matters: a default of 36 with ratios 0.5 and 2
        // gives a range of 18 to 72.
        m_fontSize = m_fontSizeBase = settings->m_defaultFontSize;
        m_fontSizeMin = m_fontSize * settings->m_defaultAutoSizeMinRatio;
        m_fontSizeMax = m_fontSize * settings->m_defaultAutoSizeMaxRatio;
        m_defaultsPending = false;
        set_raycastTarget(settings->m_EnableRaycastTarget);
    }

    // Makes the font, the material, the special characters and the padding agree. It returns false
    // only when neither the component, the settings nor the built-in resource supplies a font;
    // callers then give up on measuring or building.
    bool GLR_Text::LoadFontAsset()
    {
        // Comes first because the padding computed at the end depends on the shader property ids.
        ShaderUtilities::GetShaderPropertyIDs();
        if (!m_fontAsset)
        {
            Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
            m_fontAsset = settings ? settings->m_defaultFontAsset : nullptr;
            // Settings that name no default leave the package's built-in one.
            if (!m_fontAsset)
                m_fontAsset = KolviEngine::Resources::Load<GLR_FontAsset>(xk::NewString(
                    GLR_Settings::kDefaultFontAssetResource,
                    int32_t(std::char_traits<char16_t>::length(GLR_Settings::kDefaultFontAssetResource))));
            if (!m_fontAsset)
            {
                KolviEngine::Debug::LogWarning(
                    System::String::Concat(u"The text object ["_s, get_gameObject()->get_name(),
                                           u"] has no font asset and there is no default font asset."_s),
                    this);
                return false;
            }
            // Fetching the table is also a check that the default font is usable; a failure is
            // logged but does not stop the load.
            if (!m_fontAsset->get_characterLookupTable().raw())
                KolviEngine::Debug::Log(u"The default font asset's lookup tables could not be built."_s);
            // With a default font the component's previous material is replaced outright, as it
            // could belong to a different atlas.
            m_sharedMaterial = m_fontAsset->material;
        }
        else
        {
            // A font assigned to the component may not have its lookup tables yet, so they are
            // read before any character is searched.
            if (!m_fontAsset->m_CharacterLookupDictionary.raw())
                m_fontAsset->ReadFontAssetDefinition();
            Ref<KolviEngine::Texture> atlas = m_fontAsset->get_atlasTexture();
            Ref<KolviEngine::Texture> main = m_sharedMaterial ? m_sharedMaterial->get_mainTexture() : nullptr;
            // A material works only with the atlas its font was baked into, otherwise the glyph
            // coordinates would point into the wrong texture. A custom material survives if its
            // main texture is the font's atlas; one left over from another font is replaced by the
            // font's own.
            if (!m_sharedMaterial || !main || !atlas || main->GetInstanceID() != atlas->GetInstanceID())
            {
                if (!m_fontAsset->material)
                    KolviEngine::Debug::LogWarning(
                        System::String::Concat(u"The font asset ["_s, m_fontAsset->get_name(), u"] has no material."_s),
                        this);
                else
                    m_sharedMaterial = m_fontAsset->material;
            }
        }
        // Done once the font is settled, because the underline and ellipsis glyphs must come from
        // it.
        ResolveSpecialCharacters(m_fontAsset);
        // Must follow the material choice above, as the padding is computed from whichever
        // material was kept.
        m_padding = ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold);
        SetMaterialDirty();
        return true;
    }

    // Looks up the two glyphs that the layout inserts itself, so that they need not occur in the
    // text. Either field may end up null, and the warnings tell the user what will be missing from
    // the display.
    void GLR_Text::ResolveSpecialCharacters(Ref<GLR_FontAsset> fontAsset)
    {
        bool alternative = false;
        Ref<GLR_FontAsset> found;
        m_underlineCharacter =
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(95, fontAsset, false, 0, 400, alternative, found);
        m_ellipsisCharacter =
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(0x2026, fontAsset, false, 0, 400, alternative, found);
        Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
        // The glyphs are already stored at this point; only the warnings are skipped. When no
        // settings exist, the warnings are shown.
        if (!fontAsset || (settings && settings->m_warningsDisabled))
            return;
        if (!m_underlineCharacter.raw())
            KolviEngine::Debug::LogWarning(System::String::Concat(u"The font asset ["_s, fontAsset->get_name(),
                                                                  u"] has no underscore (U+005F): underlines, "
                                                                  u"strikethroughs and highlights will not show."_s),
                                           this);
        if (!m_ellipsisCharacter.raw())
            KolviEngine::Debug::LogWarning(System::String::Concat(u"The font asset ["_s, fontAsset->get_name(),
                                                                  u"] has no ellipsis (U+2026): text cut off in "
                                                                  u"ellipsis mode will end without one."_s),
                                           this);
    }

    // Searches in order of preference: the font active at this point of the text, the fallback
    // fonts from the settings, then the default font. It returns null if none has the character.
    // The fontAsset argument is handed to each search, so the caller learns which font supplied
    // the glyph and can use the matching material.
    Ref<GLR_Character> GLR_Text::FindCharacter(uint32_t unicode, GLR_LayoutState & state,
                                               Ref<GLR_FontAsset> & fontAsset)
    {
        bool alternative = false;
        Ref<GLR_Character> c = GLR_FontAssetUtilities::GetCharacterFromFontAsset(
            unicode, state.elementFontAsset, true, state.activeStyle, state.currentFontWeight, alternative, fontAsset);
        if (c.raw())
            return c;
        Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
        if (!settings)
            return nullptr;
        c = GLR_FontAssetUtilities::GetCharacterFromFontAssets(unicode, settings->m_fallbackFontAssets, true,
                                                               state.activeStyle, state.currentFontWeight, alternative,
                                                               fontAsset);
        if (c.raw())
            return c;
        // Skips the default font when it is also the active one, since the first search has
        // already tried it.
        if (settings->m_defaultFontAsset &&
            !KolviEngine::Object::op_Equality(settings->m_defaultFontAsset, state.elementFontAsset))
            c = GLR_FontAssetUtilities::GetCharacterFromFontAsset(unicode, settings->m_defaultFontAsset, true,
                                                                  state.activeStyle, state.currentFontWeight,
                                                                  alternative, fontAsset);
        return c;
    }

    // --- Preferred size ---

    Vector2 GLR_Text::DefaultContainerSize(GLR_Settings & settings)
    {
        return settings.m_defaultCanvasTextContainerSize;
    }

    // Counts the converted characters up to the first zero code or the end of the array and
    // allocates nothing. Codes 72, 105, 0, 65 give 2, and a null array gives 0.
    int32_t GLR_Text::SizeBuffersForText(Ref<xk::Array<GLR_ParsedChar>> characters)
    {
        int32_t count = 0;
        while (characters.raw() && count < characters->get_Length() && (*characters)[count].unicode != 0)
            ++count;
        return count;
    }

    // Common gate for the size queries. It returns false without settings or a font, and the
    // queries then report a zero size. Otherwise it hands back the font size to measure with and
    // makes sure that the converted characters are current.
    bool GLR_Text::PrepareMeasurement(float& size)
    {
        if (!GLR_Settings::GetSettings())
            return false;
        if (!m_fontAsset && !LoadFontAsset())
            return false;
        // Auto-size measures the largest size it may reach.
        size = m_enableAutoSizing ? m_fontSizeMax : m_fontSize;
        if (m_inputParseRequired || m_bufferModifiedByLayout || !m_internalCharacters.raw())
        {
            // Raised before the conversion, so that ConvertInput can tell a measurement from a
            // normal rebuild. It stays raised on return; MeasurePreferredSize lowers it after the
            // pass.
            m_measuringForLayout = true;
            ConvertInput();
        }
        return true;
    }

    // Measures the component's own content in the given area, converting it first if it is out of
    // date.
    Vector2 GLR_Text::Measure(Vector2 margin, bool skipAutoSize)
    {
        float size = 0;
        if (!PrepareMeasurement(size))
            return Vector2(0, 0);
        return MeasurePreferredSize(skipAutoSize, size, margin.x, margin.y);
    }

    // Runs a layout pass that builds no mesh and returns the size it found. A limit of 32767 or
    // more is passed on as 0, so 300 stays 300 while 40000 means no limit. The pass must not
    // disturb what is on screen, which is why it works on a separate text info.
    Vector2 GLR_Text::MeasurePreferredSize(bool skipAutoSize, float fontSize, float width, float height)
    {
        // 2147483648 and 32767 stand for unlimited.
        auto area = [](float v) { return v >= 32767 ? 0.0f : v; };
        // The pass writes its records into a text info of its own: a query between layouts
        // (a layout group's, the application's) leaves the shown text's records alone.
        struct KeptTextInfo
        {
            GLR_Text& text;
            Ref<GLR_TextInfo> kept;
            // Restoring in a destructor covers every way out of the function, including an
            // exception thrown during the pass; otherwise the shown text would go on using the
            // measuring records.
            ~KeptTextInfo() { text.m_textInfo = kept; }
        } keep{*this, m_textInfo};
        // Created on the first measurement and kept afterwards, since layout groups may ask for
        // sizes often.
        if (!m_measureTextInfo.raw())
            m_measureTextInfo = xk::New<GLR_TextInfo>(Ref<System::Object>(this));
        m_textInfo = m_measureTextInfo;
        m_measuringForLayout = true;
        const Vector2 result = BuildTextMesh(false, area(width), area(height), fontSize, skipAutoSize);
        m_measuringForLayout = false;
        return result;
    }

    // Measures with no limit in either direction, giving the width that the text would take if
    // nothing forced it to wrap.
    float GLR_Text::MeasureWidth()
    {
        m_preferredWidthDirty = false;
        return Measure(Vector2(2147483648.0f, 2147483648.0f)).x;
    }

    // The height depends on where lines break, so the current inner width is taken afresh from the
    // rectangle first.
    float GLR_Text::MeasureHeight()
    {
        m_preferredHeightDirty = false;
        RecomputeMarginArea();
        // An inner width of zero would leave no room to break lines in, so it is replaced by
        // 32767, which MeasurePreferredSize treats as unlimited.
        const float width = m_innerWidth != 0 ? m_innerWidth : 32767.0f;
        // An auto-sized text is as tall as it is at the size its words fit the width at.
        return Measure(Vector2(width, 32767.0f), !m_enableAutoSizing).y;
    }

    float GLR_Text::MeasureWidthFor(Vector2 margin)
    {
        return Measure(margin).x;
    }

    float GLR_Text::MeasureHeightFor(Vector2 margin)
    {
        return Measure(margin).y;
    }

    // The width is measured without a limit but the height at the current inner width, so with
    // wrapping on the two numbers can describe different line breaks.
    Vector2 GLR_Text::PreferredValues()
    {
        float size = 0;
        if (!PrepareMeasurement(size))
            return Vector2(0, 0);
        return Vector2(MeasureWidth(), MeasureHeight());
    }

    // Both passes use the same area, so here the width and the height belong to the same line
    // breaks.
    Vector2 GLR_Text::PreferredValues(float width, float height)
    {
        const Vector2 area(width, height);
        const float w = Measure(area).x;
        return Vector2(w, Measure(area).y);
    }

    Vector2 GLR_Text::PreferredValues(Ref<System::String> text)
    {
        return PreferredValues(text, 2147483648.0f, 2147483648.0f);
    }

    // Measures a string that is not the component's text. The characters go through the shared
    // buffer, so the component's own converted content is lost and has to be marked for
    // conversion. The size is zero without settings or a font.
    Vector2 GLR_Text::PreferredValues(Ref<System::String> text, float width, float height)
    {
        if (!GLR_Settings::GetSettings() || (!m_fontAsset && !LoadFontAsset()))
            return Vector2(0, 0);
        const float size = m_enableAutoSizing ? m_fontSizeMax : m_fontSize;
        // Measured in the component's buffer; the settings, the source and the dirty flags
        // stay, so the next rebuild converts the component's own content again.
        auto measure = [&]
        {
            // The string is converted afresh for each of the two passes, so the second does not
            // depend on the state in which the first left the buffer.
            m_measuringForLayout = true;
            StringToBuffer(text);
            SizeBuffersForText(m_internalCharacters);
            return MeasurePreferredSize(true, size, width, height);
        };
        const float w = measure().x;
        const float h = measure().y;
        // Without this flag the next rebuild would find the measured string in the buffer and draw
        // it in place of the component's text.
        m_bufferModifiedByLayout = true;
        return Vector2(w, h);
    }

    // Layout code may ask for this several times in one pass, so the text is measured only after a
    // change that marked the width dirty; MeasureWidth lowers that flag. The height below has a
    // flag of its own and is refreshed independently.
    float GLR_Text::get_preferredWidth()
    {
        if (m_preferredWidthDirty)
            m_preferredWidthCache = MeasureWidth();
        return m_preferredWidthCache;
    }

    float GLR_Text::get_preferredHeight()
    {
        if (m_preferredHeightDirty)
            m_preferredHeightCache = MeasureHeight();
        return m_preferredHeightCache;
    }

    // Rebuilds at once instead of waiting for the canvas. Compared with RebuildLayoutAndMesh, it
    // builds and uploads a mesh whatever m_buildMode says, and raises no change event itself. It
    // does nothing if no font can be loaded.
    void GLR_Text::ForceMeshUpdate()
    {
        if (!m_fontAsset && !LoadFontAsset())
            return;
        RecomputeMarginArea();
        if (m_inputParseRequired || m_bufferModifiedByLayout || !m_internalCharacters.raw())
            ConvertInput();
        m_propertiesChanged = false;
        BuildTextMesh(true, m_innerWidth, m_innerHeight);
        UploadMesh();
    }

    // Looks for an animator on the object before adding one, so repeated calls do not pile up
    // components. The first call can therefore change the game object.
    Ref<GLR_SpriteAnimator> GLR_Text::GetSpriteAnimator()
    {
        if (!m_spriteAnimator)
        {
            m_spriteAnimator = GetComponent<GLR_SpriteAnimator>();
            if (!m_spriteAnimator)
                m_spriteAnimator = get_gameObject()->AddComponent<GLR_SpriteAnimator>();
        }
        return m_spriteAnimator;
    }

    Ref<KolviEngine::Transform> GLR_Text::get_transform()
    {
        // The base version is named explicitly; an unqualified call would come back to this method
        // and recurse.
        if (!m_cachedTransform)
            m_cachedTransform = KolviEngine::UI::MaskableGraphic::get_transform();
        return m_cachedTransform;
    }

    Ref<KolviEngine::RectTransform> GLR_Text::get_rectTransform()
    {
        // A missing RectTransform is not remembered as missing: the lookup is repeated on each
        // call until one is found, so callers have to check for null.
        if (!m_cachedRectTransform)
            m_cachedRectTransform = GetComponent<KolviEngine::RectTransform>();
        return m_cachedRectTransform;
    }

    // Writes to the shared material, so other texts that use the same material are affected as
    // well. Orthographic text gets a filter of 0, other text 0.875.
    void GLR_Text::ApplySharedPerspectiveFilter()
    {
        if (m_sharedMaterial)
            m_sharedMaterial->SetFloat(ShaderUtilities::ID(ShaderUtilities::PerspectiveFilter),
                                       m_isOrthographic ? 0.0f : 0.875f);
    }

    // Leaves the rotation argument unchanged when the material has no environment map, so the
    // caller should pass a matrix that is already valid.
    void GLR_Text::RefreshSharedEnvMatrix(KolviEngine::Matrix4x4 & rotation)
    {
        const int32_t envMap = ShaderUtilities::ID(ShaderUtilities::EnvMap);
        if (!m_sharedMaterial || !m_sharedMaterial->HasProperty(envMap) || !m_sharedMaterial->GetTexture(envMap))
            return;
        const KolviEngine::Vector4 r =
            m_sharedMaterial->GetVector(ShaderUtilities::ID(ShaderUtilities::EnvMatrixRotation));
        // Zero translation and unit scale make this a pure rotation, built from x, y and z as
        // Euler angles; the w component is not used. The caller receives the same matrix that is
        // written to the material.
        rotation =
            KolviEngine::Matrix4x4::TRS(KolviEngine::Vector3(0, 0, 0), KolviEngine::Quaternion::Euler(r.x, r.y, r.z),
                                        KolviEngine::Vector3(1, 1, 1));
        m_sharedMaterial->SetMatrix(ShaderUtilities::ID(ShaderUtilities::EnvMatrix), rotation);
    }

    // Besides returning the padding, it stores it in m_padding, so a call with another material
    // replaces the value computed from m_sharedMaterial until the padding is next refreshed.
    float GLR_Text::SharedMaterialPaddingFor(Ref<Material> material)
    {
        m_padding = ShaderUtilities::GetPadding(material, m_enableExtraPadding, m_usesBold);
        return m_padding;
    }
} // namespace Zavazozizu

#include "GLR_Text.h"
#include "GLR_EventHub.h"

#include "GLR_SpriteAnimator.h"

#include "GLR_FontAssetUtilities.h"
#include "GLR_LayoutState.h"
#include "GLR_Settings.h"
#include "KolviEngine/Debug.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "TextMeshUtilities.h"
#include "ui/CanvasUpdateRegistry.h"

#include <cmath>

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
    XK_FIELD(m_propertiesChanged, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_layoutRecalcRequired, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputParseRequired, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_bufferModifiedByLayout, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_defaultSpriteAsset, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_spriteAnimator, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputSource, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_internalCharacters, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputChars, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_inputCharCount, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_namedStyleStack, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_namedStyleIndex, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_buildMode, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_textInfo, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_mesh, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_usesBold, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_firstOverflowCharacterIndex, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_padding, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredWidth, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredHeight, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredWidthDirty, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_preferredHeightDirty, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_measuringForLayout, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_innerWidth, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_innerHeight, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_fontScale, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_underlineCharacter, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_ellipsisCharacter, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_searchList, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_materialReferences, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_materialReferenceIndexLookup, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_boundsMin, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_boundsMax, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_renderedWidth, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_renderedHeight, xk::FA_Family | xk::FA_NotSerialized)
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isVolumetricText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isVolumetricText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetText, xk::MA_Public)
    XK_METHOD(get_overflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_overflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isOverflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isOverflowTarget, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_spriteAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_spriteAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tintAllSprites, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_tintAllSprites, xk::MA_Public | xk::MA_SpecialName)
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
    XK_METHOD(get_enableWordWrapping, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_enableWordWrapping, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_enableAutoSizing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_enableAutoSizing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ignoreRectMaskCulling, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ignoreRectMaskCulling, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textInfo, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_margin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ForceMeshUpdate, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetParsedText, xk::MA_Public)
    XK_METHOD(CalculateLayoutInputHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CalculateLayoutInputVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_minWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_preferredWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_flexibleWidth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_minHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_preferredHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_flexibleHeight, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_layoutPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    void GLR_Text::ctor()
    {
        m_textInfo = nullptr;
        KolviEngine::UI::MaskableGraphic::ctor();
    }

    void GLR_Text::MarkChanged(bool parse, bool layout)
    {
        m_propertiesChanged = true;
        if (parse)
            m_inputParseRequired = true;
        if (layout)
        {
            m_layoutRecalcRequired = true;
            // A changed layout changes the preferred sizes too, whether or not a layout pass asks.
            m_preferredWidthDirty = m_preferredHeightDirty = true;
            SetVerticesDirty();
            SetLayoutDirty();
        }
        else
            SetVerticesDirty();
    }

    void GLR_Text::set_text(Ref<System::String> value)
    {
        if (System::String::op_Equality(m_text, value))
            return;
        m_text = value;
        m_inputSource = TextInputSources::String;
        MarkChanged(true, true);
    }

    void GLR_Text::set_overflowTarget(Ref<GLR_Text> value)
    {
        if (value.raw() != m_overflowTarget.raw())
        {
            const Ref<GLR_Text> self(this);
            for (Ref<GLR_Text> t = value; t; t = t->m_overflowTarget)
                if (t.raw() == self.raw())
                {
                    KolviEngine::Debug::LogWarning(
                        u"A linked text component cannot take the overflow of its own chain."_s, this);
                    return;
                }
            if (Ref<GLR_Text> old = m_overflowTarget)
            {
                m_overflowTarget = nullptr;
                if (old->m_overflowMode != TextOverflowModes::Overflow)
                    old->set_overflowMode(TextOverflowModes::Overflow);
                old->set_overflowTarget(nullptr);
                old->set_isOverflowTarget(false);
            }
            m_overflowTarget = value;
            if (value)
                value->set_isOverflowTarget(true);
        }
        MarkChanged(false, true);
    }

    void GLR_Text::set_isOverflowTarget(bool value)
    {
        m_isOverflowTarget = value;
        if (!value)
            m_firstVisibleCharacter = 0;
        MarkChanged(false, true);
    }

    void GLR_Text::set_spriteAsset(Ref<GLR_SpriteAsset> value)
    {
        if (m_spriteAsset.raw() == value.raw())
            return;
        m_spriteAsset = value;
        MarkChanged(true, true);
    }

    void GLR_Text::set_tintAllSprites(bool value)
    {
        if (m_tintAllSprites == value)
            return;
        m_tintAllSprites = value;
        MarkChanged(false, false);
    }

    void GLR_Text::set_isVolumetricText(bool value)
    {
        if (m_isVolumetricText == value)
            return;
        m_isVolumetricText = value;
        MarkChanged(false, true);
    }

    void GLR_Text::set_isRightToLeftText(bool value)
    {
        if (m_isRightToLeft == value)
            return;
        m_isRightToLeft = value;
        MarkChanged(true, true);
    }

    void GLR_Text::set_font(Ref<GLR_FontAsset> value)
    {
        if (KolviEngine::Object::op_Equality(m_fontAsset, value))
            return;
        m_fontAsset = value;
        if (LoadFontAsset())
            OnFontAssetChanged();
        MarkChanged(true, true);
    }

    void GLR_Text::set_fontSharedMaterial(Ref<Material> value)
    {
        if (KolviEngine::Object::op_Equality(m_sharedMaterial, value))
            return;
        m_sharedMaterial = value;
        m_padding = ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold);
        m_propertiesChanged = true;
        m_inputParseRequired = true;
        SetVerticesDirty();
        SetMaterialDirty();
    }

    Ref<Material> GLR_Text::get_material()
    {
        return m_sharedMaterial ? m_sharedMaterial : get_defaultMaterial();
    }

    void GLR_Text::set_material(Ref<Material> value)
    {
        if (m_sharedMaterial && value && m_sharedMaterial->GetInstanceID() == value->GetInstanceID())
            return;
        m_sharedMaterial = value;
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
            auto near = [](float x, float y) { return std::fabs(x - y) < 1e-5f; };
            return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
        }
    } // namespace

    void GLR_Text::set_color(KolviEngine::Color value)
    {
        if (ApproximatelyEqual(m_fontColor, value))
            return;
        m_propertiesChanged = true;
        m_fontColor = value;
        SetVerticesDirty();
    }

    void GLR_Text::set_alpha(float value)
    {
        if (m_fontColor.a == value)
            return;
        m_fontColor.a = value;
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

#define GLR_TEXT_SETTER(Name, Field, Type, Parse, Layout)                                                              \
    void GLR_Text::set_##Name(Type value)                                                                              \
    {                                                                                                                  \
        if (Field == value)                                                                                            \
            return;                                                                                                    \
        Field = value;                                                                                                 \
        MarkChanged(Parse, Layout);                                                                                    \
    }
    GLR_TEXT_SETTER(fontWeight, m_fontWeight, int32_t, true, true)
    GLR_TEXT_SETTER(fontStyle, m_fontStyle, int32_t, true, true)
    GLR_TEXT_SETTER(alignment, m_textAlignment, TextAlignmentOptions, false, false)
    GLR_TEXT_SETTER(characterSpacing, m_characterSpacing, float, false, true)
    GLR_TEXT_SETTER(wordSpacing, m_wordSpacing, float, false, true)
    GLR_TEXT_SETTER(lineSpacing, m_lineSpacing, float, false, true)
    GLR_TEXT_SETTER(paragraphSpacing, m_paragraphSpacing, float, false, true)
    GLR_TEXT_SETTER(characterWidthAdjustment, m_charWidthMaxAdj, float, false, true)
    GLR_TEXT_SETTER(enableWordWrapping, m_enableWordWrapping, bool, true, true)
    GLR_TEXT_SETTER(wordWrappingRatios, m_wordWrappingRatios, float, false, true)
    GLR_TEXT_SETTER(overflowMode, m_overflowMode, TextOverflowModes, false, true)
    GLR_TEXT_SETTER(enableKerning, m_enableKerning, bool, false, true)
    GLR_TEXT_SETTER(richText, m_isRichText, bool, true, true)
    GLR_TEXT_SETTER(parseCtrlCharacters, m_parseCtrlCharacters, bool, true, true)
    GLR_TEXT_SETTER(firstVisibleCharacter, m_firstVisibleCharacter, int32_t, false, false)
    GLR_TEXT_SETTER(maxVisibleCharacters, m_maxVisibleCharacters, int32_t, false, false)
    GLR_TEXT_SETTER(maxVisibleWords, m_maxVisibleWords, int32_t, false, false)
    GLR_TEXT_SETTER(maxVisibleLines, m_maxVisibleLines, int32_t, true, false)
    GLR_TEXT_SETTER(pageToDisplay, m_pageToDisplay, int32_t, false, false)
#undef GLR_TEXT_SETTER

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

    void GLR_Text::set_enableAutoSizing(bool value)
    {
        SetAutoSizeSetting(m_enableAutoSizing, value);
    }

    void GLR_Text::set_fontSizeMin(float value)
    {
        SetAutoSizeSetting(m_fontSizeMin, value);
    }

    void GLR_Text::set_fontSizeMax(float value)
    {
        SetAutoSizeSetting(m_fontSizeMax, value);
    }

    void GLR_Text::set_extraPadding(bool value)
    {
        if (m_enableExtraPadding == value)
            return;
        m_propertiesChanged = true;
        m_enableExtraPadding = value;
        m_padding = ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold);
        SetVerticesDirty();
    }

    void GLR_Text::set_margin(Vector4 value)
    {
        if (m_margin == value)
            return;
        m_margin = value;
        RecomputeMarginArea();
        m_propertiesChanged = true;
        SetVerticesDirty();
    }

    void GLR_Text::set_havePropertiesChanged(bool value)
    {
        if (m_propertiesChanged == value)
            return;
        m_propertiesChanged = value;
        m_inputParseRequired = true;
        SetAllDirty();
    }

    void GLR_Text::RebuildLayoutAndMesh()
    {
        RecomputeMarginArea();
        if (m_inputParseRequired || m_bufferModifiedByLayout || !m_internalCharacters.raw())
            ConvertInput();
        if (m_enableAutoSizing)
            m_fontSize = std::min(std::max(m_fontSizeBase, m_fontSizeMin), m_fontSizeMax);
        m_bufferModifiedByLayout = false;
        m_propertiesChanged = false;
        // Lay out only (LayoutOnly): the text info follows the text, the mesh stays.
        BuildTextMesh(m_buildMode == 255, m_innerWidth, m_innerHeight);
        if (m_buildMode != 255)
            return;
        UploadMesh();
        GLR_EventHub::RaiseTextChanged(this);
    }

    void GLR_Text::RecomputeMarginArea()
    {
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        if (!rt)
            return;
        const KolviEngine::Rect r = rt->get_rect();
        m_innerWidth = r.get_width() - m_margin.x - m_margin.z;
        m_innerHeight = r.get_height() - m_margin.y - m_margin.w;
    }

    float GLR_Text::get_pixelsPerUnit()
    {
        Ref<KolviEngine::Canvas> canvas = get_canvas();
        if (!canvas)
            return 1;
        if (!m_fontAsset)
            return canvas->get_scaleFactor();
        const float p = float(m_fontAsset->m_FaceInfo.pointSize);
        if (p < 1 || m_fontSize <= 0)
            return 1;
        return m_fontSize / p;
    }

    KolviEngine::Bounds GLR_Text::get_textBounds()
    {
        if (!m_textInfo.raw() || m_textInfo->characterCount == 0)
            return KolviEngine::Bounds();
        KolviEngine::Vector3 centre((m_boundsMin.x + m_boundsMax.x) / 2, (m_boundsMin.y + m_boundsMax.y) / 2, 0);
        KolviEngine::Vector3 size(m_boundsMax.x - m_boundsMin.x, m_boundsMax.y - m_boundsMin.y, 0);
        return KolviEngine::Bounds(centre, size);
    }

    Ref<System::String> GLR_Text::GetParsedText()
    {
        if (!m_textInfo.raw())
            return u""_s;
        std::u16string text;
        for (int32_t i = 0; i < m_textInfo->characterCount; ++i)
            text.push_back((*m_textInfo->characterInfo)[i].character);
        return xk::NewString(text.data(), int32_t(text.size()));
    }

    Vector2 GLR_Text::PackUV(float x, float y, float scale)
    {
        const float packed = std::trunc(x * 511) * 4096 + std::trunc(y * 511);
        return Vector2(packed, scale);
    }

    void GLR_Text::ApplyDefaultSettings()
    {
        if (!System::String::IsNullOrEmpty(m_text) && !m_defaultsPending)
            return;
        Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
        if (!settings)
            return;
        if (settings->m_autoSizeTextContainer)
            set_autoSizeTextContainer(true);
        else if (Ref<KolviEngine::RectTransform> rt = get_rectTransform())
        {
            // Only a component that was never given a size takes the default container.
            if (rt->get_sizeDelta().x == 100 && rt->get_sizeDelta().y == 100)
                rt->set_sizeDelta(settings->m_defaultCanvasTextContainerSize);
        }
        m_enableWordWrapping = settings->m_enableWordWrapping;
        m_enableKerning = settings->m_enableKerning;
        m_enableExtraPadding = settings->m_enableExtraPadding;
        m_parseCtrlCharacters = settings->m_enableParseEscapeCharacters;
        m_tintAllSprites = settings->m_enableTintAllSprites;
        m_fontSize = m_fontSizeBase = settings->m_defaultFontSize;
        m_fontSizeMin = m_fontSize * settings->m_defaultAutoSizeMinRatio;
        m_fontSizeMax = m_fontSize * settings->m_defaultAutoSizeMaxRatio;
        m_defaultsPending = false;
        set_raycastTarget(settings->m_EnableRaycastTarget);
    }

    bool GLR_Text::LoadFontAsset()
    {
        ShaderUtilities::GetShaderPropertyIDs();
        if (!m_fontAsset)
        {
            Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
            m_fontAsset = settings ? settings->m_defaultFontAsset : nullptr;
            if (!m_fontAsset)
            {
                KolviEngine::Debug::LogWarning(
                    System::String::Concat(u"The text object ["_s, get_gameObject()->get_name(),
                                           u"] has no font asset and there is no default font asset."_s),
                    this);
                return false;
            }
            if (!m_fontAsset->get_characterLookupTable().raw())
                KolviEngine::Debug::Log(u"The default font asset's lookup tables could not be built."_s);
            m_sharedMaterial = m_fontAsset->material;
        }
        else
        {
            if (!m_fontAsset->m_CharacterLookupDictionary.raw())
                m_fontAsset->ReadFontAssetDefinition();
            Ref<KolviEngine::Texture> atlas = m_fontAsset->get_atlasTexture();
            Ref<KolviEngine::Texture> main = m_sharedMaterial ? m_sharedMaterial->get_mainTexture() : nullptr;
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
        ResolveSpecialCharacters(m_fontAsset);
        m_padding = ShaderUtilities::GetPadding(m_sharedMaterial, m_enableExtraPadding, m_usesBold);
        SetMaterialDirty();
        return true;
    }

    void GLR_Text::ResolveSpecialCharacters(Ref<GLR_FontAsset> fontAsset)
    {
        bool alternative = false;
        Ref<GLR_FontAsset> found;
        m_underlineCharacter =
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(95, fontAsset, false, 0, 400, alternative, found);
        m_ellipsisCharacter =
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(0x2026, fontAsset, false, 0, 400, alternative, found);
    }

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
        if (settings->m_defaultFontAsset &&
            !KolviEngine::Object::op_Equality(settings->m_defaultFontAsset, state.elementFontAsset))
            c = GLR_FontAssetUtilities::GetCharacterFromFontAsset(unicode, settings->m_defaultFontAsset, true,
                                                                  state.activeStyle, state.currentFontWeight,
                                                                  alternative, fontAsset);
        return c;
    }

    // --- Preferred size ---

    Vector2 GLR_Text::GetPreferredValues(float width, float height)
    {
        if (!m_fontAsset && !LoadFontAsset())
            return Vector2(0, 0);
        if (m_inputParseRequired || m_bufferModifiedByLayout || !m_internalCharacters.raw())
            ConvertInput();
        m_measuringForLayout = true;
        const Vector2 size = BuildTextMesh(false, width, height);
        m_measuringForLayout = false;
        return size;
    }

    float GLR_Text::get_preferredWidth()
    {
        if (m_preferredWidthDirty)
        {
            m_preferredWidth = GetPreferredValues(0, 0).x;
            m_preferredWidthDirty = false;
        }
        return m_preferredWidth;
    }

    float GLR_Text::get_preferredHeight()
    {
        if (m_preferredHeightDirty)
        {
            Ref<KolviEngine::RectTransform> rt = get_rectTransform();
            const float width = rt ? rt->get_rect().get_width() : 0;
            m_preferredHeight = GetPreferredValues(width > 0 ? width : 0, 0).y;
            m_preferredHeightDirty = false;
        }
        return m_preferredHeight;
    }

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
} // namespace Zavazozizu

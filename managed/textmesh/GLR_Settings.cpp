/*
 * Holds the package's settings in one shared instance, found or built on first use and kept in
 * s_Instance from then on. A read goes through get_instance, which tries the resource asset and
 * then falls back to MakeBuiltinSettings, so the rest of the package need not know which of the
 * two it got. The line-breaking sets are derived data: they are built from two text assets on the
 * first request and stored on the instance. LoadDefaultSettings shares the same cache but never
 * builds the fallback, so its answer depends on whether get_instance ran before it.
 */
#include "GLR_Settings.h"

#include "KolviEngine/Resources.h"
#include "KolviEngine/TextAsset.h"
#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_CLASS(GLR_BreakRules, "Zavazozizu.dll", "Zavazozizu", "GLR_BreakRules", xk::TA_Public)
    XK_FIELD(leadingCharacters, xk::FA_Public)
    XK_FIELD(followingCharacters, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_Settings, "Zavazozizu.dll", "Zavazozizu", "GLR_Settings", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_enableWordWrapping, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableKerning, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableExtraPadding, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableTintAllSprites, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableParseEscapeCharacters, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_EnableRaycastTarget, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_GetFontFeaturesAtRuntime, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_missingGlyphCharacter, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_warningsDisabled, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultFontAsset, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultFontAssetPath, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultFontSize, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultAutoSizeMinRatio, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultAutoSizeMaxRatio, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultSceneTextContainerSize, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultCanvasTextContainerSize, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_autoSizeTextContainer, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fallbackFontAssets, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_matchMaterialPreset, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultSpriteAsset, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultSpriteAssetPath, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultColorGradientPresetsPath, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_enableEmojiSupport, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_defaultStyleSheet, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_leadingCharacters, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_followingCharacters, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_lineBreakingRules, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(GetSettings, xk::MA_Public | xk::MA_Static)
    XK_METHOD(GetFontAsset, xk::MA_Public | xk::MA_Static)
    XK_METHOD(get_version, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(GetSpriteAsset, xk::MA_Public | xk::MA_Static)
    XK_METHOD(GetStyleSheet, xk::MA_Public | xk::MA_Static)
    XK_METHOD(get_wordWrapping, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_kerning, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_enableExtraPadding, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_enableTintAllSprites, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_enableParseEscapeCharacters, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_enableRaycastTarget, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_updateFontFeaturesAtRuntime, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_missingGlyphCharacter, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(set_missingGlyphCharacter, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_warningsDisabled, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultFontAsset, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultFontAssetPath, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultFontSize, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultAutoSizeMinRatio, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultAutoSizeMaxRatio, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultSceneTextContainerSize, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultCanvasTextContainerSize, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_autoSizeTextContainer, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_fallbackFontAssets, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_matchMaterialPreset, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultSpriteAsset, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultSpriteAssetPath, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultColorGradientPresetsPath, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_enableEmojiSupport, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(set_enableEmojiSupport, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_defaultStyleSheet, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_leadingCharacters, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_followingCharacters, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_lineBreakingRules, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(LoadLineBreakingRules, xk::MA_Public | xk::MA_Static)
    XK_METHOD(GetCharacters, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    namespace
    {
        // Turns one of the header's char16_t constants into a managed string. The length counts
        // UTF-16 code units up to the terminator, which is left out: u"GLR Settings" gives 12.
        Ref<System::String> Text(const char16_t* text)
        {
            return xk::NewString(text, int32_t(std::char_traits<char16_t>::length(text)));
        }
    } // namespace

    // Once either source has filled s_Instance, later calls return it without looking at the
    // resources again. If both fail, s_Instance stays empty and the next call repeats the whole
    // search.
    Ref<GLR_Settings> GLR_Settings::get_instance()
    {
        if (!s_Instance)
        {
            s_Instance = KolviEngine::Resources::Load<GLR_Settings>(Text(kResourcePath));
            if (!s_Instance)
                s_Instance = MakeBuiltinSettings();
        }
        return s_Instance;
    }

    // Loads the asset only, so null is a normal answer when the bundle has none. That miss is not
    // remembered: the next call looks again. If get_instance has already put the built-in settings
    // into s_Instance, those are returned and no load is tried.
    Ref<GLR_Settings> GLR_Settings::LoadDefaultSettings()
    {
        if (!s_Instance)
        {
            Ref<GLR_Settings> loaded = KolviEngine::Resources::Load<GLR_Settings>(Text(kResourcePath));
            if (loaded)
                s_Instance = loaded;
        }
        return s_Instance;
    }

    // Includes the built-in fallback, unlike LoadDefaultSettings.
    Ref<GLR_Settings> GLR_Settings::GetSettings()
    {
        return get_instance();
    }

    // Null has two meanings here: there is no instance, or the settings name no default font
    // asset.
    Ref<GLR_FontAsset> GLR_Settings::GetFontAsset()
    {
        Ref<GLR_Settings> settings = get_instance();
        return settings ? settings->m_defaultFontAsset : nullptr;
    }

    Ref<GLR_SpriteAsset> GLR_Settings::GetSpriteAsset()
    {
        Ref<GLR_Settings> settings = get_instance();
        return settings ? settings->m_defaultSpriteAsset : nullptr;
    }

    Ref<GLR_StyleSheet> GLR_Settings::GetStyleSheet()
    {
        Ref<GLR_Settings> settings = get_instance();
        return settings ? settings->m_defaultStyleSheet : nullptr;
    }

    // get_instance stores the result only after this returns, so s_Instance is still empty while
    // it runs; a call to get_instance from in here would enter this method again. Fields not
    // assigned below keep the header's initial values: extra padding and emoji support stay off,
    // the missing-glyph character stays 0, and the sprite asset, style sheet and line-breaking
    // texts stay null.
    Ref<GLR_Settings> GLR_Settings::MakeBuiltinSettings()
    {
        Ref<GLR_Settings> s = KolviEngine::ScriptableObject::CreateInstance<GLR_Settings>();
        if (!s)
            return nullptr;
        s->set_name(u"GLR Settings"_s);
        s->m_enableWordWrapping = true;
        s->m_enableKerning = true;
        s->m_enableParseEscapeCharacters = true;
        s->m_EnableRaycastTarget = true;
        s->m_GetFontFeaturesAtRuntime = true;
        s->m_defaultFontSize = 36;
        s->m_defaultAutoSizeMinRatio = 0.5f;
        s->m_defaultAutoSizeMaxRatio = 2;
        s->m_defaultSceneTextContainerSize = KolviEngine::Vector2(20, 5);
        s->m_defaultCanvasTextContainerSize = KolviEngine::Vector2(200, 50);
        s->m_defaultFontAssetPath = Text(kDefaultFontAssetPath);
        s->m_defaultSpriteAssetPath = u"Sprite Assets/"_s;
        s->m_defaultColorGradientPresetsPath = u"Color Gradient Presets/"_s;
        // An empty list rather than null, so a reader can walk the fallbacks of built-in settings
        // without a special case.
        s->m_fallbackFontAssets = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        // The two parts join to "Fonts & Materials/DejaVu Sans SDF", the same path the header
        // spells out whole in kDefaultFontAssetResource; a change to one must be made to the
        // other.
        Ref<System::String> path = System::String::Concat(Text(kDefaultFontAssetPath), Text(kDefaultFontAssetName));
        s->m_defaultFontAsset = KolviEngine::Resources::Load<GLR_FontAsset>(path);
        if (!s->m_defaultFontAsset)
        {
            // The engine's built-in font, drawn as distance fields filled in at run time.
            Ref<KolviEngine::Font> font = KolviEngine::Resources::GetBuiltinResource<KolviEngine::Font>(u"Arial.ttf"_s);
            // Either step can fail without failing the settings: they are still returned, with a
            // null default font asset, and GetFontAsset then reports null.
            if (font)
            {
                s->m_defaultFontAsset = GLR_FontAsset::CreateFontAsset(font);
                if (s->m_defaultFontAsset)
                {
                    // Gives the generated asset the name of the one that could not be loaded,
                    // before its definition is read.
                    s->m_defaultFontAsset->set_name(Text(kDefaultFontAssetName));
                    s->m_defaultFontAsset->ReadFontAssetDefinition();
                }
            }
        }
        return s;
    }

    // The rules field is not serialized, so a freshly loaded settings asset starts without it and
    // the first request builds it. The loader writes to the same shared instance, which is why the
    // field is read again after the call.
    Ref<GLR_BreakRules> GLR_Settings::get_lineBreakingRules()
    {
        Ref<GLR_Settings> s = get_instance();
        if (!s->m_lineBreakingRules.raw())
            LoadLineBreakingRules();
        return s->m_lineBreakingRules;
    }

    void GLR_Settings::LoadLineBreakingRules()
    {
        Ref<GLR_Settings> s = get_instance();
        if (!s)
            return;
        // An existing rules object is kept and only its two dictionaries are replaced. Code
        // holding the rules object therefore sees the reloaded sets, while code holding one of the
        // dictionaries keeps the old one.
        if (!s->m_lineBreakingRules.raw())
            s->m_lineBreakingRules = xk::New<GLR_BreakRules>();
        // Both sets are non-null after this, even when the settings have no character texts, as
        // with the built-in ones; they are then empty.
        s->m_lineBreakingRules->leadingCharacters = GetCharacters(s->m_leadingCharacters);
        s->m_lineBreakingRules->followingCharacters = GetCharacters(s->m_followingCharacters);
    }

    // A dictionary used as a set: key and value are the same code unit, so membership is a
    // ContainsKey test. The text "([(" gives two entries, 40 and 91. Nothing is filtered, so
    // spaces and line ends in the file become members too, and a character outside the basic plane
    // enters as its two surrogates.
    Ref<xk::Dictionary<int32_t, char16_t>> GLR_Settings::GetCharacters(Ref<KolviEngine::TextAsset> file)
    {
        Ref<xk::Dictionary<int32_t, char16_t>> set = xk::New<xk::Dictionary<int32_t, char16_t>>();
        // A bundle without the line-breaking texts breaks by the plain rules.
        if (!file)
            return set;
        Ref<System::String> text = file->get_text();
        // A null string skips the loop and leaves the set empty, the same result as a missing
        // file.
        for (int32_t i = 0; text.raw() && i < text->get_Length(); ++i)
        {
            const char16_t c = text->get_Chars(i);
            // Add rejects a key that is already present, so a character repeated in the text has
            // to be skipped here.
            if (!set->ContainsKey(c))
                set->Add(c, c);
        }
        return set;
    }
} // namespace Zavazozizu

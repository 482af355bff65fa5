#pragma once
// Zavazozizu.GLR_Settings: the package's one settings asset, loaded from the resources
// under "GLR Settings" on first use. It gives new text components their defaults, names the
// default and global fallback font assets, the missing-glyph policy and the line-breaking
// character sets. When the bundle ships no settings, the package makes its own: the shipped
// values below and a dynamic default font asset over the engine's built-in font. Every
// value is read through a static accessor of the shared instance. Main thread only.

#include "GLR_FontAsset.h"
#include "GLR_SpriteAsset.h"
#include "GLR_StyleSheet.h"
#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    class TextAsset;
}

namespace Zavazozizu
{
    class GLR_BreakRules : public System::Object
    {
        XK_CLASS(GLR_BreakRules, System::Object)
      public:
        Ref<xk::Dictionary<int32_t, char16_t>> leadingCharacters;
        Ref<xk::Dictionary<int32_t, char16_t>> followingCharacters;
    };

    class GLR_Settings : public KolviEngine::ScriptableObject
    {
        XK_CLASS(GLR_Settings, KolviEngine::ScriptableObject)
      public:
        bool m_enableWordWrapping = false;
        bool m_enableKerning = false;
        bool m_enableExtraPadding = false;
        bool m_enableTintAllSprites = false;
        bool m_enableParseEscapeCharacters = false;
        bool m_EnableRaycastTarget = true;
        bool m_GetFontFeaturesAtRuntime = true;
        int32_t m_missingGlyphCharacter = 0;
        bool m_warningsDisabled = false;
        Ref<GLR_FontAsset> m_defaultFontAsset;
        Ref<System::String> m_defaultFontAssetPath;
        float m_defaultFontSize = 0;
        float m_defaultAutoSizeMinRatio = 0;
        float m_defaultAutoSizeMaxRatio = 0;
        KolviEngine::Vector2 m_defaultSceneTextContainerSize;
        KolviEngine::Vector2 m_defaultCanvasTextContainerSize;
        bool m_autoSizeTextContainer = false;
        Ref<xk::List<Ref<GLR_FontAsset>>> m_fallbackFontAssets;
        bool m_matchMaterialPreset = false;
        Ref<GLR_SpriteAsset> m_defaultSpriteAsset;
        Ref<System::String> m_defaultSpriteAssetPath;
        Ref<System::String> m_defaultColorGradientPresetsPath;
        bool m_enableEmojiSupport = false;
        Ref<GLR_StyleSheet> m_defaultStyleSheet;
        Ref<KolviEngine::TextAsset> m_leadingCharacters;
        Ref<KolviEngine::TextAsset> m_followingCharacters;
        Ref<GLR_BreakRules> m_lineBreakingRules;

        static inline constinit Ref<GLR_Settings> s_Instance;
        // The resource path of the settings asset.
        static constexpr const char16_t* kResourcePath = u"GLR Settings";
        // Where the bundle's default font asset loads from when the settings name none.
        static constexpr const char16_t* kDefaultFontAssetPath = u"Fonts & Materials/";
        static constexpr const char16_t* kDefaultFontAssetName = u"DejaVu Sans SDF";
        // The built-in default font asset a text without one takes when the settings name none.
        static constexpr const char16_t* kDefaultFontAssetResource = u"Fonts & Materials/DejaVu Sans SDF";

        static Ref<GLR_Settings> get_instance();
        static Ref<GLR_Settings> LoadDefaultSettings();
        static Ref<GLR_Settings> GetSettings();
        static Ref<GLR_FontAsset> GetFontAsset();
        static Ref<System::String> get_version() { return xk::NewStringUtf8("1.0.0"); }

        // The shared instance's sprite asset and style sheet (null without an instance).
        static Ref<GLR_SpriteAsset> GetSpriteAsset();
        static Ref<GLR_StyleSheet> GetStyleSheet();

        // One getter per setting; each needs the shared instance.
        static bool get_wordWrapping() { return get_instance()->m_enableWordWrapping; }
        static bool get_kerning() { return get_instance()->m_enableKerning; }
        static bool get_enableExtraPadding() { return get_instance()->m_enableExtraPadding; }
        static bool get_enableTintAllSprites() { return get_instance()->m_enableTintAllSprites; }
        static bool get_enableParseEscapeCharacters() { return get_instance()->m_enableParseEscapeCharacters; }
        static bool get_enableRaycastTarget() { return get_instance()->m_EnableRaycastTarget; }
        static bool get_updateFontFeaturesAtRuntime() { return get_instance()->m_GetFontFeaturesAtRuntime; }
        static int32_t get_missingGlyphCharacter() { return get_instance()->m_missingGlyphCharacter; }
        static void set_missingGlyphCharacter(int32_t value) { get_instance()->m_missingGlyphCharacter = value; }
        static bool get_warningsDisabled() { return get_instance()->m_warningsDisabled; }
        static Ref<GLR_FontAsset> get_defaultFontAsset() { return get_instance()->m_defaultFontAsset; }
        static Ref<System::String> get_defaultFontAssetPath() { return get_instance()->m_defaultFontAssetPath; }
        static float get_defaultFontSize() { return get_instance()->m_defaultFontSize; }
        static float get_defaultAutoSizeMinRatio() { return get_instance()->m_defaultAutoSizeMinRatio; }
        static float get_defaultAutoSizeMaxRatio() { return get_instance()->m_defaultAutoSizeMaxRatio; }
        static KolviEngine::Vector2 get_defaultSceneTextContainerSize()
        {
            return get_instance()->m_defaultSceneTextContainerSize;
        }
        static KolviEngine::Vector2 get_defaultCanvasTextContainerSize()
        {
            return get_instance()->m_defaultCanvasTextContainerSize;
        }
        static bool get_autoSizeTextContainer() { return get_instance()->m_autoSizeTextContainer; }
        static Ref<xk::List<Ref<GLR_FontAsset>>> get_fallbackFontAssets()
        {
            return get_instance()->m_fallbackFontAssets;
        }
        static bool get_matchMaterialPreset() { return get_instance()->m_matchMaterialPreset; }
        static Ref<GLR_SpriteAsset> get_defaultSpriteAsset() { return get_instance()->m_defaultSpriteAsset; }
        static Ref<System::String> get_defaultSpriteAssetPath() { return get_instance()->m_defaultSpriteAssetPath; }
        static Ref<System::String> get_defaultColorGradientPresetsPath()
        {
            return get_instance()->m_defaultColorGradientPresetsPath;
        }
        // Stored and reported; the package reads it nowhere.
        static bool get_enableEmojiSupport() { return get_instance()->m_enableEmojiSupport; }
        static void set_enableEmojiSupport(bool value) { get_instance()->m_enableEmojiSupport = value; }
        static Ref<GLR_StyleSheet> get_defaultStyleSheet() { return get_instance()->m_defaultStyleSheet; }
        static Ref<KolviEngine::TextAsset> get_leadingCharacters() { return get_instance()->m_leadingCharacters; }
        static Ref<KolviEngine::TextAsset> get_followingCharacters() { return get_instance()->m_followingCharacters; }
        // Built from the two character texts on first use.
        static Ref<GLR_BreakRules> get_lineBreakingRules();
        // Builds the table again from the texts (nothing without an instance).
        static void LoadLineBreakingRules();
        // The text's code units as a set (a missing text gives an empty one).
        static Ref<xk::Dictionary<int32_t, char16_t>> GetCharacters(Ref<KolviEngine::TextAsset> file);

      private:
        // The shipped values, over the built-in font, for a bundle without settings.
        static Ref<GLR_Settings> MakeBuiltinSettings();
    };
} // namespace Zavazozizu

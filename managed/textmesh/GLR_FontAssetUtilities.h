#pragma once
// Zavazozizu.GLR_FontAssetUtilities: the character search of the text package. One asset
// is searched through its weight variant, itself (adding the character when the asset is
// dynamic) and, when asked, its fallbacks; each fallback asset is visited once per
// top-level search, so fallback cycles end. Main thread only.

#include "GLR_FontAsset.h"

namespace Zavazozizu
{
    enum class FontStyles : int32_t
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        Underline = 4,
        LowerCase = 8,
        UpperCase = 16,
        SmallCaps = 32,
        Strikethrough = 64,
        Superscript = 128,
        Subscript = 256,
        Highlight = 512,
    };
    constexpr bool HasStyle(int32_t styles, FontStyles s)
    {
        return (styles & int32_t(s)) != 0;
    }

    class GLR_FontAssetUtilities : public System::Object
    {
        XK_CLASS(GLR_FontAssetUtilities, System::Object)
      public:
        static inline constinit Ref<GLR_FontAssetUtilities> s_Instance;
        static inline constinit Ref<xk::List<int32_t>> k_SearchedFontAssets;
        static inline bool k_IsFontEngineInitialized = false;

        static void cctor();
        // Native callers reach it before the runtime ran the static constructor.
        static Ref<GLR_FontAssetUtilities> get_instance()
        {
            if (!s_Instance.raw())
                cctor();
            return s_Instance;
        }

        static Ref<GLR_Character> GetCharacterFromFontAsset(uint32_t unicode, Ref<GLR_FontAsset> sourceFontAsset,
                                                            bool includeFallbacks, int32_t fontStyle,
                                                            int32_t fontWeight, bool& isAlternativeTypeface,
                                                            Ref<GLR_FontAsset>& fontAsset);
        static Ref<GLR_Character> GetCharacterFromFontAssets(uint32_t unicode,
                                                             Ref<xk::List<Ref<GLR_FontAsset>>> fontAssets,
                                                             bool includeFallbacks, int32_t fontStyle,
                                                             int32_t fontWeight, bool& isAlternativeTypeface,
                                                             Ref<GLR_FontAsset>& fontAsset);

        // The character of a code point the asset's atlas lacks, loaded from its font file and
        // added to the asset: false only when the font has no glyph for it; true with no
        // character when the atlas has no room.
        static bool TryGetCharacterFromFontFile(uint32_t unicode, Ref<GLR_FontAsset> fontAsset,
                                                Ref<GLR_Character>& character);
        static bool TryGetGlyphFromFontFile(uint32_t glyphIndex, Ref<GLR_FontAsset> fontAsset, Ref<Glyph>& glyph);

      private:
        // The engine started once a process, the asset's face loaded: the load flags its
        // render mode asks for.
        static KolviEngine::TextCore::LowLevel::GlyphLoadFlags PrepareFontFile(Ref<GLR_FontAsset> fontAsset);
        static Ref<GLR_Character> Search(uint32_t unicode, Ref<GLR_FontAsset> source, bool includeFallbacks,
                                         int32_t fontStyle, int32_t fontWeight, bool& isAlternativeTypeface,
                                         Ref<GLR_FontAsset>& fontAsset);
    };

    // The plain search: which asset, of a font and its fallbacks, holds a code point. It never
    // adds characters to a dynamic atlas and ignores weights and styles.
    class GLR_FontUtilities : public System::Object
    {
        XK_CLASS(GLR_FontUtilities, System::Object)
      public:
        static inline constinit Ref<xk::List<int32_t>> k_searchedFontAssets;

        static Ref<GLR_FontAsset> SearchForCharacter(Ref<GLR_FontAsset> font, uint32_t unicode,
                                                     Ref<GLR_Character>& character);
        static Ref<GLR_FontAsset> SearchForCharacter(Ref<xk::List<Ref<GLR_FontAsset>>> fonts, uint32_t unicode,
                                                     Ref<GLR_Character>& character);

      private:
        static Ref<GLR_FontAsset> SearchForCharacterInternal(Ref<GLR_FontAsset> font, uint32_t unicode,
                                                             Ref<GLR_Character>& character);
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::FontStyles)

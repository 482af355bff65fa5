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
        static inline constinit Ref<xk::List<int32_t>> k_SearchedFontAssets;
        static inline bool k_IsFontEngineInitialized = false;

        static Ref<GLR_Character> GetCharacterFromFontAsset(uint32_t unicode, Ref<GLR_FontAsset> sourceFontAsset,
                                                            bool includeFallbacks, int32_t fontStyle,
                                                            int32_t fontWeight, bool& isAlternativeTypeface,
                                                            Ref<GLR_FontAsset>& fontAsset);
        static Ref<GLR_Character> GetCharacterFromFontAssets(uint32_t unicode,
                                                             Ref<xk::List<Ref<GLR_FontAsset>>> fontAssets,
                                                             bool includeFallbacks, int32_t fontStyle,
                                                             int32_t fontWeight, bool& isAlternativeTypeface,
                                                             Ref<GLR_FontAsset>& fontAsset);

      private:
        static Ref<GLR_Character> Search(uint32_t unicode, Ref<GLR_FontAsset> source, bool includeFallbacks,
                                         int32_t fontStyle, int32_t fontWeight, bool& isAlternativeTypeface,
                                         Ref<GLR_FontAsset>& fontAsset);
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::FontStyles)

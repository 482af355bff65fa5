#include "GLR_FontAssetUtilities.h"

#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_ENUM(FontStyles, "Zavazozizu.dll", "Zavazozizu", "FontStyles", xk::TA_Public)
    XK_ENUM_VALUE(Normal) XK_ENUM_VALUE(Bold) XK_ENUM_VALUE(Italic) XK_ENUM_VALUE(Underline) XK_ENUM_VALUE(LowerCase)
    XK_ENUM_VALUE(UpperCase) XK_ENUM_VALUE(SmallCaps) XK_ENUM_VALUE(Strikethrough) XK_ENUM_VALUE(Superscript)
    XK_ENUM_VALUE(Subscript) XK_ENUM_VALUE(Highlight)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_FontAssetUtilities, "Zavazozizu.dll", "Zavazozizu", "GLR_FontAssetUtilities", xk::TA_Public)
    XK_STATIC_FIELD(k_SearchedFontAssets, xk::FA_Private)
    XK_STATIC_FIELD(k_IsFontEngineInitialized, xk::FA_Private)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    namespace
    {
        int32_t WeightEntry(int32_t weight)
        {
            switch (weight)
            {
            case 100:
                return 1;
            case 200:
                return 2;
            case 300:
                return 3;
            case 500:
                return 5;
            case 600:
                return 6;
            case 700:
                return 7;
            case 800:
                return 8;
            case 900:
                return 9;
            default:
                return 4;
            }
        }

        Ref<GLR_Character> Lookup(Ref<GLR_FontAsset> asset, uint32_t unicode)
        {
            if (!asset->m_CharacterLookupDictionary.raw())
                asset->ReadFontAssetDefinition();
            Ref<GLR_Character> c;
            if (asset->m_CharacterLookupDictionary.raw() && asset->m_CharacterLookupDictionary->TryGetValue(unicode, c))
                return c;
            if (asset->m_AtlasPopulationMode == AtlasPopulationMode::Dynamic &&
                asset->TryAddCharacterInternal(unicode, c))
                return c;
            return nullptr;
        }
    } // namespace

    Ref<GLR_Character> GLR_FontAssetUtilities::Search(uint32_t unicode, Ref<GLR_FontAsset> source,
                                                      bool includeFallbacks, int32_t fontStyle, int32_t fontWeight,
                                                      bool& isAlternativeTypeface, Ref<GLR_FontAsset>& fontAsset)
    {
        const bool italic = HasStyle(fontStyle, FontStyles::Italic);
        if ((italic || fontWeight != 400) && source->m_FontWeightTable.raw() &&
            source->m_FontWeightTable->get_Length() > 9)
        {
            const GLR_FontWeightPair& pair = (*source->m_FontWeightTable)[WeightEntry(fontWeight)];
            Ref<GLR_FontAsset> typeface = italic ? pair.italicTypeface : pair.regularTypeface;
            if (typeface)
            {
                fontAsset = typeface;
                if (Ref<GLR_Character> c = Lookup(typeface, unicode))
                {
                    isAlternativeTypeface = true;
                    return c;
                }
            }
        }
        if (Ref<GLR_Character> c = Lookup(source, unicode))
        {
            fontAsset = source;
            return c;
        }
        auto fallbacks = source->m_FallbackFontAssetTable;
        if (!includeFallbacks || !fallbacks.raw() || fallbacks->get_Count() == 0)
            return nullptr;
        for (int32_t i = 0; i < fallbacks->get_Count(); ++i)
        {
            Ref<GLR_FontAsset> fallback = fallbacks->get_Item(i);
            if (!fallback)
                continue;
            const int32_t id = fallback->GetInstanceID();
            if (k_SearchedFontAssets->Contains(id))
                continue;
            k_SearchedFontAssets->Add(id);
            if (Ref<GLR_Character> c =
                    Search(unicode, fallback, true, fontStyle, fontWeight, isAlternativeTypeface, fontAsset))
                return c;
        }
        return nullptr;
    }

    Ref<GLR_Character> GLR_FontAssetUtilities::GetCharacterFromFontAsset(
        uint32_t unicode, Ref<GLR_FontAsset> sourceFontAsset, bool includeFallbacks, int32_t fontStyle,
        int32_t fontWeight, bool& isAlternativeTypeface, Ref<GLR_FontAsset>& fontAsset)
    {
        isAlternativeTypeface = false;
        fontAsset = nullptr;
        if (!sourceFontAsset)
            return nullptr;
        if (includeFallbacks)
        {
            if (!k_SearchedFontAssets.raw())
                k_SearchedFontAssets = xk::New<xk::List<int32_t>>();
            else
                k_SearchedFontAssets->Clear();
        }
        return Search(unicode, sourceFontAsset, includeFallbacks, fontStyle, fontWeight, isAlternativeTypeface,
                      fontAsset);
    }

    Ref<GLR_Character> GLR_FontAssetUtilities::GetCharacterFromFontAssets(
        uint32_t unicode, Ref<xk::List<Ref<GLR_FontAsset>>> fontAssets, bool includeFallbacks, int32_t fontStyle,
        int32_t fontWeight, bool& isAlternativeTypeface, Ref<GLR_FontAsset>& fontAsset)
    {
        isAlternativeTypeface = false;
        fontAsset = nullptr;
        if (!fontAssets.raw() || fontAssets->get_Count() == 0)
            return nullptr;
        if (includeFallbacks)
        {
            if (!k_SearchedFontAssets.raw())
                k_SearchedFontAssets = xk::New<xk::List<int32_t>>();
            else
                k_SearchedFontAssets->Clear();
        }
        for (int32_t i = 0; i < fontAssets->get_Count(); ++i)
        {
            Ref<GLR_FontAsset> asset = fontAssets->get_Item(i);
            if (!asset)
                continue;
            if (Ref<GLR_Character> c =
                    Search(unicode, asset, includeFallbacks, fontStyle, fontWeight, isAlternativeTypeface, fontAsset))
                return c;
        }
        fontAsset = nullptr;
        return nullptr;
    }
} // namespace Zavazozizu

/*
 * Resolves a code point to a character record and the font asset that holds it, by two separate
 * searches. The styled search tries a weight or italic variant, then the asset itself, then its
 * fallbacks depth first, and may add characters to dynamic assets on the way; the plain search
 * only reads the character maps. Both keep the instance ids of visited fallbacks in a static list
 * that the public entry points clear, so the recursive helpers must be entered through them.
 * Loading from a font file is a third path: the engine is started, the asset's face is loaded, and
 * the glyph is then taken from the asset's map or from the engine.
 */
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
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_STATIC_FIELD(k_SearchedFontAssets, xk::FA_Private)
    XK_STATIC_FIELD(k_IsFontEngineInitialized, xk::FA_Private)
    XK_CCTOR()
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(GetCharacterFromFontAsset, xk::MA_Public | xk::MA_Static)
    XK_METHOD(GetCharacterFromFontAssets, xk::MA_Public | xk::MA_Static)
    XK_METHOD(TryGetCharacterFromFontFile, xk::MA_Public | xk::MA_Static)
    XK_METHOD(TryGetGlyphFromFontFile, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_FontUtilities, "Zavazozizu.dll", "Zavazozizu", "GLR_FontUtilities", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(k_searchedFontAssets, xk::FA_Private)
    XK_STATIC_METHOD_SIG(SearchForCharacter, Ref<Zavazozizu::GLR_FontAsset>(Ref<Zavazozizu::GLR_FontAsset>, uint32_t, Ref<Zavazozizu::GLR_Character>&), xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(SearchForCharacter, Ref<Zavazozizu::GLR_FontAsset>(Ref<xk::List<Ref<Zavazozizu::GLR_FontAsset>>>, uint32_t, Ref<Zavazozizu::GLR_Character>&), xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    namespace
    {
        // Turns a weight into an index of the font weight table: the listed hundreds give their
        // first digit, so 700 gives 7. 400 and unlisted values such as 450 give 4. The largest
        // result is 9, which is why Search asks for a table longer than 9 before it indexes with
        // this.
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

        // Looks in one asset and nowhere else: no variants, no fallbacks. The character map is
        // built on first use. A miss in a dynamic asset goes on to TryAddCharacterInternal, so
        // even a lookup can change the asset's tables and atlas.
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
        // Plain text of weight 400 skips the table and uses the asset directly. Italic at weight
        // 400 reads entry 4 and takes its italicTypeface; weight 700 without italic reads entry 7
        // and takes its regularTypeface.
        if ((italic || fontWeight != 400) && source->m_FontWeightTable.raw() &&
            source->m_FontWeightTable->get_Length() > 9)
        {
            const GLR_FontWeightPair& pair = (*source->m_FontWeightTable)[WeightEntry(fontWeight)];
            Ref<GLR_FontAsset> typeface = italic ? pair.italicTypeface : pair.regularTypeface;
            // The entry names the answer's asset even when empty, so a miss reports the last lookup's.
            fontAsset = typeface;
            if (typeface)
            {
                // The variant goes through Lookup and not through Search, so its own weight table
                // and fallbacks play no part. A miss here falls through to the source asset.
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
        // Leaving here without fallbacks also matters because the visited list may still be null:
        // the entry points create it only when fallbacks are wanted.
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
            // The id is recorded before the descent, which is what ends a cycle. With A falling
            // back to B and B to A, the search visits A, B, then A once more, since the starting
            // asset is not recorded; B is then found in the list and the recursion stops.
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
        // One clearing serves the whole list of assets, so a fallback already searched under the
        // first asset is skipped under the second. The listed assets themselves are not tested
        // against the visited list.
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
        // Search may have left an empty variant's asset in the output; a miss over the whole list
        // reports null instead.
        fontAsset = nullptr;
        return nullptr;
    }
    void GLR_FontAssetUtilities::cctor()
    {
        s_Instance = xk::New<GLR_FontAssetUtilities>();
    }

    // Makes the asset's face, at the asset's own sampling size, the one that later engine queries
    // work on, so it must run before them. The started flag is set only when the engine reports 0,
    // so a start that failed is tried again on the next call.
    KolviEngine::TextCore::LowLevel::GlyphLoadFlags GLR_FontAssetUtilities::PrepareFontFile(
        Ref<GLR_FontAsset> fontAsset)
    {
        using KolviEngine::TextCore::LowLevel::FontEngine;
        using KolviEngine::TextCore::LowLevel::GlyphLoadFlags;
        if (!k_IsFontEngineInitialized && FontEngine::InitializeFontEngine() == 0)
            k_IsFontEngineInitialized = true;
        FontEngine::LoadFontFace(fontAsset->m_SourceFontFile, fontAsset->m_FaceInfo.pointSize);
        // One bit of the render mode decides the flags: set, the glyph loads with LOAD_RENDER
        // alone; clear, LOAD_NO_HINTING is added.
        const bool hinted = (int32_t(fontAsset->m_AtlasRenderMode) & 0x08) != 0;
        return hinted ? GlyphLoadFlags::LOAD_RENDER
                      : GlyphLoadFlags(int32_t(GlyphLoadFlags::LOAD_RENDER) | int32_t(GlyphLoadFlags::LOAD_NO_HINTING));
    }

    bool GLR_FontAssetUtilities::TryGetCharacterFromFontFile(uint32_t unicode, Ref<GLR_FontAsset> fontAsset,
                                                             Ref<GLR_Character> & character)
    {
        using KolviEngine::TextCore::LowLevel::FontEngine;
        character = nullptr;
        const auto flags = PrepareFontFile(fontAsset);
        const uint32_t glyphIndex = FontEngine::GetGlyphIndex(unicode);
        Ref<Glyph> glyph;
        // Several code points can share one glyph. When the asset already holds the glyph index,
        // just a new character is attached to the existing glyph and nothing is loaded from the
        // font again.
        if (fontAsset->get_glyphLookupTable()->TryGetValue(glyphIndex, glyph))
        {
            character = fontAsset->AddCharacterWithGlyph(unicode, glyph);
            return true;
        }
        if (!FontEngine::TryGetGlyphWithUnicodeValue(unicode, flags, glyph))
            return false;
        character = fontAsset->AddCharacterWithGlyph(unicode, glyph);
        return true;
    }

    // Only hands back the engine's glyph; unlike the character form above, it does not add
    // anything to the asset.
    bool GLR_FontAssetUtilities::TryGetGlyphFromFontFile(uint32_t glyphIndex, Ref<GLR_FontAsset> fontAsset,
                                                         Ref<Glyph> & glyph)
    {
        const auto flags = PrepareFontFile(fontAsset);
        return KolviEngine::TextCore::LowLevel::FontEngine::TryGetGlyphWithIndexValue(glyphIndex, flags, glyph);
    }

    // Depth-first search that returns the asset whose map holds the code point and sets the
    // character with it. A missing font counts as a miss, so callers may pass list entries
    // unchecked. The visited list must exist and be cleared before the first call.
    Ref<GLR_FontAsset> GLR_FontUtilities::SearchForCharacterInternal(Ref<GLR_FontAsset> font, uint32_t unicode,
                                                                     Ref<GLR_Character> & character)
    {
        if (!KolviEngine::Object::op_Implicit(font))
            return nullptr;
        if (!font->m_CharacterLookupDictionary.raw())
            font->ReadFontAssetDefinition();
        if (font->m_CharacterLookupDictionary.raw() &&
            font->m_CharacterLookupDictionary->TryGetValue(unicode, character))
            return font;
        auto fallbacks = font->m_FallbackFontAssetTable;
        if (!fallbacks.raw() || fallbacks->get_Count() == 0)
            return nullptr;
        for (int32_t i = 0; i < fallbacks->get_Count() && !character; ++i)
        {
            Ref<GLR_FontAsset> fallback = fallbacks->get_Item(i);
            if (!fallback)
                continue;
            const int32_t id = fallback->GetInstanceID();
            if (k_searchedFontAssets->Contains(id))
                continue;
            k_searchedFontAssets->Add(id);
            if (Ref<GLR_FontAsset> found = SearchForCharacterInternal(fallback, unicode, character))
                return found;
        }
        return nullptr;
    }

    Ref<GLR_FontAsset> GLR_FontUtilities::SearchForCharacter(Ref<GLR_FontAsset> font, uint32_t unicode,
                                                             Ref<GLR_Character> & character)
    {
        character = nullptr;
        if (!k_searchedFontAssets.raw())
            k_searchedFontAssets = xk::New<xk::List<int32_t>>();
        k_searchedFontAssets->Clear();
        return SearchForCharacterInternal(font, unicode, character);
    }

    // A null list of fonts ends the loop at once and gives null. The visited list is shared over
    // the fonts, so a fallback common to two of them is searched once.
    Ref<GLR_FontAsset> GLR_FontUtilities::SearchForCharacter(Ref<xk::List<Ref<GLR_FontAsset>>> fonts, uint32_t unicode,
                                                             Ref<GLR_Character> & character)
    {
        character = nullptr;
        if (!k_searchedFontAssets.raw())
            k_searchedFontAssets = xk::New<xk::List<int32_t>>();
        k_searchedFontAssets->Clear();
        for (int32_t i = 0; fonts.raw() && i < fonts->get_Count(); ++i)
            if (Ref<GLR_FontAsset> found = SearchForCharacterInternal(fonts->get_Item(i), unicode, character))
                return found;
        return nullptr;
    }
} // namespace Zavazozizu

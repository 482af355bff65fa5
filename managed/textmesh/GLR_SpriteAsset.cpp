/*
 * Keeps a sprite sheet's characters and glyphs and finds them by name hash, code point or glyph
 * index. The serialized lists are the source; UpdateLookupTables derives dictionaries from them
 * that map each key to a list position, and relinks characters to their glyphs. Lookups build
 * these on first use, and an asset that has a material but no version is first converted from its
 * legacy sprite list. Searches that miss in one asset go on through its fallbacks or the default
 * asset, sharing one static list of visited ids so that cycles end.
 */
#include "GLR_SpriteAsset.h"

#include "GLR_Settings.h"
#include "KolviEngine/Debug.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "TextMeshUtilities.h"
#include "xk/format.h"

#include <cmath>

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_CLASS(GLR_SpriteChar, "Zavazozizu.dll", "Zavazozizu", "GLR_SpriteChar", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Name, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_HashCode, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_CTOR()
    XK_CTOR_SIG(void(uint32_t, Ref<Glyph>))
    XK_METHOD(get_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_name, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hashCode, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_SpriteCell, "Zavazozizu.dll", "Zavazozizu", "GLR_SpriteCell", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(sprite, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_LegacyTextElement, "Zavazozizu.dll", "Zavazozizu", "GLR_LegacyTextElement", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_LegacySprite, "Zavazozizu.dll", "Zavazozizu", "GLR_LegacySprite", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(height, xk::FA_Public)
    XK_FIELD(xOffset, xk::FA_Public)
    XK_FIELD(yOffset, xk::FA_Public)
    XK_FIELD(xAdvance, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
    XK_FIELD(name, xk::FA_Public)
    XK_FIELD(hashCode, xk::FA_Public)
    XK_FIELD(unicode, xk::FA_Public)
    XK_FIELD(pivot, xk::FA_Public)
    XK_FIELD(sprite, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_SpriteAsset, "Zavazozizu.dll", "Zavazozizu", "GLR_SpriteAsset", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_UnicodeLookup, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_FIELD(m_NameLookup, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_FIELD(m_GlyphIndexLookup, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_FIELD(m_Version, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SpriteSheet, xk::FA_Public, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SpriteCharacterTable, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SpriteGlyphTable, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_LegacySpriteList, xk::FA_Public, TEXTMESH_SERIALIZED)
    XK_FIELD(m_FallbackSpriteAssets, xk::FA_Public, TEXTMESH_SERIALIZED)
    XK_FIELD(m_IsSpriteAssetLookupTablesDirty, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_STATIC_FIELD(k_searchedSpriteAssets, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(get_version, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_version, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_spriteCharacterTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_spriteCharacterTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_spriteGlyphTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_spriteGlyphTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetDefaultSpriteMaterial, xk::MA_Public)
    XK_METHOD(UpdateLookupTables, xk::MA_Public)
    XK_METHOD(GetSpriteIndexFromHashcode, xk::MA_Public)
    XK_METHOD(GetSpriteIndexFromUnicode, xk::MA_Public)
    XK_METHOD(GetSpriteIndexFromName, xk::MA_Public)
    XK_METHOD(SearchForSpriteByUnicode, xk::MA_Public)
    XK_METHOD(SearchForSpriteByHashCode, xk::MA_Public)
    XK_METHOD(SortGlyphTable, xk::MA_Public)
    XK_METHOD(SortCharacterTable, xk::MA_Public)
    XK_METHOD(SortGlyphAndCharacterTables, xk::MA_Public)
    XK_METHOD(UpgradeSpriteAsset, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace Zavazozizu
{
    void GLR_SpriteChar::ctor()
    {
        m_ElementType = GLR_TextElementType::Sprite;
        m_Scale = 1;
    }

    // Runs the plain constructor first for the element type and a scale of 1. The glyph's index is
    // stored beside the reference because UpdateLookupTables uses that index to find the glyph
    // again. A null glyph gives index 0.
    void GLR_SpriteChar::ctor(uint32_t unicode, Ref<Glyph> glyph)
    {
        ctor();
        m_Unicode = unicode;
        m_Glyph = glyph;
        m_GlyphIndex = glyph ? glyph->get_index() : 0;
    }

    // Keeps m_HashCode in step with the name, which is why m_Name should not be written directly.
    // An equal name returns early without rehashing. The owning asset's m_NameLookup still holds
    // the old hash until UpdateLookupTables runs.
    void GLR_SpriteChar::set_name(Ref<System::String> value)
    {
        if (System::String::op_Equality(m_Name, value))
            return;
        m_Name = value;
        m_HashCode = TextMeshUtilities::GetSimpleHashCode(value);
    }

    void GLR_SpriteAsset::ctor()
    {
        m_SpriteCharacterTable = xk::New<xk::List<Ref<GLR_SpriteChar>>>();
        m_SpriteGlyphTable = xk::New<xk::List<Ref<GLR_SpriteCell>>>();
        GLR_Asset::ctor();
    }

    void GLR_SpriteAsset::Awake()
    {
        // An empty version marks an asset still in the legacy layout. Without a material it is
        // left unconverted.
        if (material && System::String::IsNullOrEmpty(m_Version))
            UpgradeSpriteAsset();
    }

    // A missing m_GlyphIndexLookup means the tables were never built, so the characters may not be
    // linked to their glyphs yet. The first call can therefore also convert a legacy asset.
    Ref<xk::List<Ref<GLR_SpriteChar>>> GLR_SpriteAsset::get_spriteCharacterTable()
    {
        if (!m_GlyphIndexLookup.raw())
            UpdateLookupTables();
        return m_SpriteCharacterTable;
    }

    // Makes a new material on each call and does not keep it, so the caller has to store it.
    Ref<Material> GLR_SpriteAsset::GetDefaultSpriteMaterial()
    {
        ShaderUtilities::GetShaderPropertyIDs();
        Ref<KolviEngine::Shader> shader = KolviEngine::Shader::Find(
            xk::NewString(ShaderUtilities::kSpriteShaderName,
                          int32_t(std::char_traits<char16_t>::length(ShaderUtilities::kSpriteShaderName))));
        Ref<Material> m = xk::New<Material>(shader);
        m->set_mainTexture(m_SpriteSheet);
        m->set_hideFlags(KolviEngine::HideFlags::HideInHierarchy);
        return m;
    }

    // Rebuilds all three dictionaries from the lists. Call it after adding, removing, reordering
    // or renaming entries, because the dictionaries hold list positions and name hashes taken at
    // build time.
    void GLR_SpriteAsset::UpdateLookupTables()
    {
        // The conversion calls back into this method. It sets m_Version before doing so, which
        // keeps the nested call from converting again; the outer call then simply rebuilds the
        // same tables.
        if (material && System::String::IsNullOrEmpty(m_Version))
            UpgradeSpriteAsset();
        if (!m_GlyphIndexLookup.raw())
            m_GlyphIndexLookup = xk::New<xk::Dictionary<uint32_t, int32_t>>();
        else
            m_GlyphIndexLookup->Clear();
        if (!m_SpriteGlyphTable.raw())
            m_SpriteGlyphTable = xk::New<xk::List<Ref<GLR_SpriteCell>>>();
        if (!m_SpriteCharacterTable.raw())
            m_SpriteCharacterTable = xk::New<xk::List<Ref<GLR_SpriteChar>>>();
        // The first glyph with a given index wins: indices 5, 7, 5 give 5 at position 0 and 7 at
        // position 1, and the third entry is not reachable by index.
        for (int32_t i = 0; i < m_SpriteGlyphTable->get_Count(); ++i)
        {
            Ref<GLR_SpriteCell> glyph = m_SpriteGlyphTable->get_Item(i);
            // A stored table may hold an empty entry: it is no glyph.
            if (glyph.raw() && !m_GlyphIndexLookup->ContainsKey(glyph->get_index()))
                m_GlyphIndexLookup->Add(glyph->get_index(), i);
        }
        if (!m_NameLookup.raw())
            m_NameLookup = xk::New<xk::Dictionary<int32_t, int32_t>>();
        else
            m_NameLookup->Clear();
        if (!m_UnicodeLookup.raw())
            m_UnicodeLookup = xk::New<xk::Dictionary<uint32_t, int32_t>>();
        else
            m_UnicodeLookup->Clear();
        // Empty entries are skipped but still count as positions, so j stays valid for get_Item on
        // the same list.
        for (int32_t j = 0; j < m_SpriteCharacterTable->get_Count(); ++j)
        {
            Ref<GLR_SpriteChar> c = m_SpriteCharacterTable->get_Item(j);
            if (!c.raw())
                continue;
            // Keys are hashes, so two names with the same hash collide and only the earlier
            // character is found by name. Repeated code points follow the same rule.
            if (!m_NameLookup->ContainsKey(c->m_HashCode))
                m_NameLookup->Add(c->m_HashCode, j);
            if (!m_UnicodeLookup->ContainsKey(c->m_Unicode))
                m_UnicodeLookup->Add(c->m_Unicode, j);
            int32_t glyphIndex = 0;
            // Links through the glyph's own index, not its position, so the glyph list may be in
            // any order. A character whose index has no match keeps the glyph it had.
            if (m_GlyphIndexLookup->TryGetValue(c->m_GlyphIndex, glyphIndex))
                c->m_Glyph = m_SpriteGlyphTable->get_Item(glyphIndex);
        }
        m_IsSpriteAssetLookupTablesDirty = false;
    }

    // Returns the position in the character table, or -1 when the hash is absent.
    int32_t GLR_SpriteAsset::GetSpriteIndexFromHashcode(int32_t hashCode)
    {
        // Only a missing dictionary triggers the build; an existing one is used as it is, even if
        // the lists have changed since.
        if (!m_NameLookup.raw())
            UpdateLookupTables();
        int32_t index = 0;
        return m_NameLookup->TryGetValue(hashCode, index) ? index : -1;
    }

    int32_t GLR_SpriteAsset::GetSpriteIndexFromUnicode(uint32_t unicode)
    {
        if (!m_UnicodeLookup.raw())
            UpdateLookupTables();
        int32_t index = 0;
        return m_UnicodeLookup->TryGetValue(unicode, index) ? index : -1;
    }

    // Compares by hash, not by text, so it returns whichever character was registered first under
    // that hash.
    int32_t GLR_SpriteAsset::GetSpriteIndexFromName(Ref<System::String> name)
    {
        if (!m_NameLookup.raw())
            UpdateLookupTables();
        return GetSpriteIndexFromHashcode(TextMeshUtilities::GetSimpleHashCode(name));
    }

    namespace
    {
        using Finder = int32_t (GLR_SpriteAsset::*)(uint32_t);

        // One search routine for both kinds of key, so the order of assets and the handling of
        // cycles are the same for code points and name hashes.
        struct Search
        {
            bool byUnicode;
            // Holds a code point or the bits of a signed hash. The casts undo each other: a hash
            // of -5 is stored as 4294967291 and read back as -5.
            uint32_t key;

            int32_t Find(Ref<GLR_SpriteAsset> asset) const
            {
                return byUnicode ? asset->GetSpriteIndexFromUnicode(key)
                                 : asset->GetSpriteIndexFromHashcode(int32_t(key));
            }

            // Walks the list depth first: an entry's own fallbacks are searched before the next
            // entry. If A lists B and C, and B lists A and C, the order is A, B, C: A is skipped
            // inside B, and C is skipped on return to A's list. From must have created the visited
            // list beforehand.
            Ref<GLR_SpriteAsset> InList(Ref<xk::List<Ref<GLR_SpriteAsset>>> list, int32_t& index) const
            {
                Ref<xk::List<int32_t>> visited = GLR_SpriteAsset::k_searchedSpriteAssets;
                for (int32_t i = 0; i < list->get_Count(); ++i)
                {
                    Ref<GLR_SpriteAsset> entry = list->get_Item(i);
                    if (!entry)
                        continue;
                    const int32_t id = entry->GetInstanceID();
                    if (visited->Contains(id))
                        continue;
                    // Recorded before descending, so an asset that leads back to itself is met as
                    // visited and the recursion ends.
                    visited->Add(id);
                    if (Ref<GLR_SpriteAsset> found = InAsset(entry, index))
                        return found;
                }
                // The last failed lookup, or none at all for an empty list, decides what index
                // holds by now, so the miss is written explicitly.
                index = -1;
                return nullptr;
            }

            // Tries the asset's own table before its fallbacks. It does not record the asset as
            // visited; the caller does that first.
            Ref<GLR_SpriteAsset> InAsset(Ref<GLR_SpriteAsset> asset, int32_t& index) const
            {
                index = Find(asset);
                if (index != -1)
                    return asset;
                if (asset->m_FallbackSpriteAssets.raw() && asset->m_FallbackSpriteAssets->get_Count() > 0)
                    return InList(asset->m_FallbackSpriteAssets, index);
                index = -1;
                return nullptr;
            }

            // Entry point of a search. On success it returns the asset that holds the sprite and
            // sets index to the position in that asset's table, which may not be the asset passed
            // in. On failure it returns null and -1.
            Ref<GLR_SpriteAsset> From(Ref<GLR_SpriteAsset> asset, bool includeFallbacks, int32_t& index) const
            {
                if (!asset)
                {
                    index = -1;
                    return nullptr;
                }
                // A hit in the starting asset returns here without touching the visited list.
                index = Find(asset);
                if (index != -1)
                    return asset;
                if (!GLR_SpriteAsset::k_searchedSpriteAssets.raw())
                    GLR_SpriteAsset::k_searchedSpriteAssets = xk::New<xk::List<int32_t>>();
                // All searches share this list, so one must finish before the next begins. The
                // starting asset is recorded at once so that a fallback pointing back to it is not
                // searched again.
                GLR_SpriteAsset::k_searchedSpriteAssets->Clear();
                GLR_SpriteAsset::k_searchedSpriteAssets->Add(asset->GetInstanceID());
                // An asset with fallbacks gets its final answer from them, found or not. The
                // default asset below is consulted only when the fallback list is null or empty.
                if (includeFallbacks && asset->m_FallbackSpriteAssets.raw() &&
                    asset->m_FallbackSpriteAssets->get_Count() > 0)
                    return InList(asset->m_FallbackSpriteAssets, index);
                if (includeFallbacks)
                    if (Ref<GLR_SpriteAsset> fallback = GLR_Settings::get_instance()->m_defaultSpriteAsset)
                    {
                        // The default asset may be the starting one or among its fallbacks.
                        if (GLR_SpriteAsset::k_searchedSpriteAssets->Contains(fallback->GetInstanceID()))
                        {
                            index = -1;
                            return nullptr;
                        }
                        GLR_SpriteAsset::k_searchedSpriteAssets->Add(fallback->GetInstanceID());
                        // Goes through InAsset, so the default asset's own fallbacks are searched
                        // too.
                        return InAsset(fallback, index);
                    }
                index = -1;
                return nullptr;
            }
        };
    } // namespace

    Ref<GLR_SpriteAsset> GLR_SpriteAsset::SearchForSpriteByUnicode(Ref<GLR_SpriteAsset> spriteAsset, uint32_t unicode,
                                                                   bool includeFallbacks, int32_t& spriteIndex)
    {
        return Search{true, unicode}.From(spriteAsset, includeFallbacks, spriteIndex);
    }

    // The hash travels as its unsigned bit pattern and is turned back into a signed value in Find.
    Ref<GLR_SpriteAsset> GLR_SpriteAsset::SearchForSpriteByHashCode(Ref<GLR_SpriteAsset> spriteAsset, int32_t hashCode,
                                                                    bool includeFallbacks, int32_t& spriteIndex)
    {
        return Search{false, uint32_t(hashCode)}.From(spriteAsset, includeFallbacks, spriteIndex);
    }

    // Sorts a copy by glyph index and then swaps it in, so anyone holding the old list keeps the
    // old order. Positions in m_GlyphIndexLookup refer to the previous order until
    // UpdateLookupTables runs.
    void GLR_SpriteAsset::SortGlyphTable()
    {
        if (!m_SpriteGlyphTable.raw() || m_SpriteGlyphTable->get_Count() == 0)
            return;
        Ref<xk::List<Ref<GLR_SpriteCell>>> sorted = xk::New<xk::List<Ref<GLR_SpriteCell>>>();
        for (int32_t i = 0; i < m_SpriteGlyphTable->get_Count(); ++i)
            sorted->Add(m_SpriteGlyphTable->get_Item(i));
        sorted->Sort([](const Ref<GLR_SpriteCell>& a, const Ref<GLR_SpriteCell>& b)
                     { return a->get_index() < b->get_index(); });
        m_SpriteGlyphTable = sorted;
    }

    // Works like SortGlyphTable, but orders by code point. Sprite indices obtained earlier may
    // point at other characters afterwards.
    void GLR_SpriteAsset::SortCharacterTable()
    {
        if (!m_SpriteCharacterTable.raw() || m_SpriteCharacterTable->get_Count() == 0)
            return;
        Ref<xk::List<Ref<GLR_SpriteChar>>> sorted = xk::New<xk::List<Ref<GLR_SpriteChar>>>();
        for (int32_t i = 0; i < m_SpriteCharacterTable->get_Count(); ++i)
            sorted->Add(m_SpriteCharacterTable->get_Item(i));
        sorted->Sort([](const Ref<GLR_SpriteChar>& a, const Ref<GLR_SpriteChar>& b)
                     { return a->m_Unicode < b->m_Unicode; });
        m_SpriteCharacterTable = sorted;
    }

    void GLR_SpriteAsset::SortGlyphAndCharacterTables()
    {
        // The order of the two sorts does not matter, because characters refer to glyphs by index
        // value rather than position.
        SortGlyphTable();
        SortCharacterTable();
    }

    // Rebuilds both tables from m_LegacySpriteList. Anything already in them is discarded, and a
    // null legacy list leaves them empty.
    void GLR_SpriteAsset::UpgradeSpriteAsset()
    {
        // Must come before the UpdateLookupTables call at the end, which would otherwise see an
        // empty version and start the conversion again.
        m_Version = xk::NewString(kVersion, int32_t(std::char_traits<char16_t>::length(kVersion)));
        KolviEngine::Debug::Log(xk::Format(u"Upgrading sprite asset [{0}] to version {1}."_s, get_name(), m_Version),
                                Ref<KolviEngine::Object>(this));
        if (!m_SpriteCharacterTable.raw())
            m_SpriteCharacterTable = xk::New<xk::List<Ref<GLR_SpriteChar>>>();
        if (!m_SpriteGlyphTable.raw())
            m_SpriteGlyphTable = xk::New<xk::List<Ref<GLR_SpriteCell>>>();
        m_SpriteCharacterTable->Clear();
        m_SpriteGlyphTable->Clear();
        for (int32_t i = 0; m_LegacySpriteList.raw() && i < m_LegacySpriteList->get_Count(); ++i)
        {
            Ref<GLR_LegacySprite> old = m_LegacySpriteList->get_Item(i);
            if (!old.raw())
                continue;
            Ref<GLR_SpriteCell> glyph = xk::New<GLR_SpriteCell>();
            // The legacy position becomes the glyph index. If entry 1 of three is empty, the
            // glyphs get indices 0 and 2 but sit at positions 0 and 1, so index and position can
            // differ.
            glyph->set_index(uint32_t(i));
            glyph->sprite = old->sprite;
            glyph->set_metrics(KolviEngine::TextCore::GlyphMetrics(old->width, old->height, old->xOffset, old->yOffset,
                                                                   old->xAdvance));
            // The rectangle is in whole pixels, with fractions cut toward zero: 12.9 becomes 12.
            // The metrics above keep the legacy values.
            glyph->set_glyphRect(
                KolviEngine::TextCore::GlyphRect(int32_t(std::trunc(old->x)), int32_t(std::trunc(old->y)),
                                                 int32_t(std::trunc(old->width)), int32_t(std::trunc(old->height))));
            glyph->set_scale(1.0f);
            glyph->set_atlasIndex(0);
            m_SpriteGlyphTable->Add(glyph);
            Ref<GLR_SpriteChar> c = xk::New<GLR_SpriteChar>(uint32_t(old->unicode), Ref<Glyph>(glyph));
            // A missing name becomes the empty string, so the character still gets a hash computed
            // from a real string.
            c->set_name(old->name.raw() ? old->name : System::String::Empty);
            // Replaces the constructor's scale of 1. The legacy scale lives on the character,
            // while the glyph's own scale stays 1.
            c->set_scale(old->scale);
            m_SpriteCharacterTable->Add(c);
        }
        // Fills the dictionaries at once, so lookups match the converted lists as soon as this
        // method returns.
        UpdateLookupTables();
    }
} // namespace Zavazozizu

#pragma once
// Zavazozizu.GLR_SpriteAsset: a sheet of small images drawn inline with text (<sprite=N>,
// <sprite name="x">): the sheet texture, its glyphs (rectangles on the sheet with metrics)
// and its sprite characters (a glyph, a code point, a name and a scale), and ordered fallback
// sheets. Three lookups (code point, name hash, glyph index -> position; the first entry of a
// key wins) are built on first use and rebuilt only by UpdateLookupTables or an upgrade: a
// table changed afterwards keeps stale lookups. Searches visit the asset, then its fallbacks
// depth-first in list order, each asset at most once (fallback cycles end); the settings'
// default sprite asset is consulted only from an asset without fallbacks. The searches share
// one visited list, so they are not re-entrant. An asset stored in the older per-sprite form
// (no version) is upgraded on load or first lookup. Main thread only.

#include "GLR_Asset.h"
#include "KolviEngine/Sprite.h"
#include "KolviEngine/Texture.h"

namespace Zavazozizu
{
    // A sprite as a text element (element type 2); its name hash is the package's simple hash.
    class GLR_SpriteChar : public GLR_TextElement
    {
        XK_CLASS(GLR_SpriteChar, GLR_TextElement)
      public:
        Ref<System::String> m_Name;
        int32_t m_HashCode = 0;

        void ctor();
        void ctor(uint32_t unicode, Ref<Glyph> glyph);
        Ref<System::String> get_name() { return m_Name; }
        // A different name is stored with its hash; the same one changes nothing.
        void set_name(Ref<System::String> value);
        int32_t get_hashCode() { return m_HashCode; }
    };

    // A sprite's rectangle on the sheet with its metrics, and the engine sprite it came from.
    class GLR_SpriteCell : public Glyph
    {
        XK_CLASS(GLR_SpriteCell, Glyph)
      public:
        Ref<KolviEngine::Sprite> sprite;

        void ctor() { Glyph::ctor(); }
        void ctor(uint32_t index, KolviEngine::TextCore::GlyphMetrics metrics, KolviEngine::TextCore::GlyphRect rect,
                  float scale, int32_t atlasIndex)
        {
            Glyph::ctor(index, metrics, rect, scale, atlasIndex);
        }
        void ctor(uint32_t index, KolviEngine::TextCore::GlyphMetrics metrics, KolviEngine::TextCore::GlyphRect rect,
                  float scale, int32_t atlasIndex, Ref<KolviEngine::Sprite> value)
        {
            Glyph::ctor(index, metrics, rect, scale, atlasIndex);
            sprite = value;
        }
    };

    class GLR_LegacyTextElement : public System::Object
    {
        XK_CLASS(GLR_LegacyTextElement, System::Object)
      public:
        void ctor() {}
    };

    // One sprite of the older stored form; only the upgrade reads it.
    class GLR_LegacySprite : public GLR_LegacyTextElement
    {
        XK_CLASS(GLR_LegacySprite, GLR_LegacyTextElement)
      public:
        float x = 0, y = 0, width = 0, height = 0, xOffset = 0, yOffset = 0, xAdvance = 0, scale = 0;
        Ref<System::String> name;
        int32_t hashCode = 0;
        int32_t unicode = 0;
        KolviEngine::Vector2 pivot;
        Ref<KolviEngine::Sprite> sprite;
        void ctor() { GLR_LegacyTextElement::ctor(); }
    };

    class GLR_SpriteAsset : public GLR_Asset
    {
        XK_CLASS(GLR_SpriteAsset, GLR_Asset)
      public:
        Ref<xk::Dictionary<uint32_t, int32_t>> m_UnicodeLookup;
        Ref<xk::Dictionary<int32_t, int32_t>> m_NameLookup;
        Ref<xk::Dictionary<uint32_t, int32_t>> m_GlyphIndexLookup;
        Ref<System::String> m_Version;
        Ref<KolviEngine::Texture> m_SpriteSheet;
        Ref<xk::List<Ref<GLR_SpriteChar>>> m_SpriteCharacterTable;
        Ref<xk::List<Ref<GLR_SpriteCell>>> m_SpriteGlyphTable;
        Ref<xk::List<Ref<GLR_LegacySprite>>> m_LegacySpriteList;
        Ref<xk::List<Ref<GLR_SpriteAsset>>> m_FallbackSpriteAssets;
        bool m_IsSpriteAssetLookupTablesDirty = false;

        // The ids of the assets one search has visited (shared by every search).
        static inline constinit Ref<xk::List<int32_t>> k_searchedSpriteAssets;
        // The format an upgrade writes.
        static constexpr const char16_t* kVersion = u"1.1.0";

        void ctor();
        void Awake();

        Ref<System::String> get_version() { return m_Version; }
        void set_version(Ref<System::String> value) { m_Version = value; }
        Ref<xk::List<Ref<GLR_SpriteChar>>> get_spriteCharacterTable();
        void set_spriteCharacterTable(Ref<xk::List<Ref<GLR_SpriteChar>>> value) { m_SpriteCharacterTable = value; }
        Ref<xk::List<Ref<GLR_SpriteCell>>> get_spriteGlyphTable() { return m_SpriteGlyphTable; }
        void set_spriteGlyphTable(Ref<xk::List<Ref<GLR_SpriteCell>>> value) { m_SpriteGlyphTable = value; }

        // A new material of the package's sprite shader over the sheet.
        Ref<Material> GetDefaultSpriteMaterial();
        void UpdateLookupTables();
        int32_t GetSpriteIndexFromHashcode(int32_t hashCode);
        int32_t GetSpriteIndexFromUnicode(uint32_t unicode);
        int32_t GetSpriteIndexFromName(Ref<System::String> name);
        // The asset that holds the sprite, with its index; null and -1 when none does.
        static Ref<GLR_SpriteAsset> SearchForSpriteByUnicode(Ref<GLR_SpriteAsset> spriteAsset, uint32_t unicode,
                                                             bool includeFallbacks, int32_t& spriteIndex);
        static Ref<GLR_SpriteAsset> SearchForSpriteByHashCode(Ref<GLR_SpriteAsset> spriteAsset, int32_t hashCode,
                                                              bool includeFallbacks, int32_t& spriteIndex);
        void SortGlyphTable();
        void SortCharacterTable();
        void SortGlyphAndCharacterTables();
        void UpgradeSpriteAsset();
    };
} // namespace Zavazozizu

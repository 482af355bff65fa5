#pragma once
// Zavazozizu.GLR_FontAsset: the text package's font. One face at one sampling size, its
// glyphs drawn into atlas textures, the characters mapping code points to those glyphs,
// pair adjustments, fallbacks, weight variants and the material that draws the atlas.
//
// A dynamic asset keeps its source Font and adds missing characters at run time through
// the font engine: each glyph is packed into a free rectangle of the one atlas texture and
// rasterised there (an anti-aliased signed distance field by default). The atlas never
// grows: when no rectangle fits, the character is refused and the caller tries the
// fallbacks.
//
// The tables are the stored truth; the lookups (glyph and character maps, the glyph index
// list and the pair lookup) are rebuilt from them by ReadFontAssetDefinition. Stored tables
// that repeat a glyph index or a pair key keep the first entry and skip the others with one
// warning per rebuild. Main thread only.

#include "GLR_Asset.h"
#include "GLR_SmallRecords.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/Texture.h"

namespace Zavazozizu
{
    using KolviEngine::Font;
    using KolviEngine::Texture2D;
    using KolviEngine::TextCore::FaceInfo;
    using KolviEngine::TextCore::GlyphRect;
    using KolviEngine::TextCore::LowLevel::GlyphRenderMode;

    enum class AtlasPopulationMode : int32_t
    {
        Static = 0,
        Dynamic = 1,
    };

    class GLR_FontAsset : public GLR_Asset
    {
        XK_CLASS(GLR_FontAsset, GLR_Asset)
      public:
        Ref<System::String> m_Version;
        Ref<System::String> m_SourceFontFileGUID;
        Ref<Font> m_SourceFontFile;
        AtlasPopulationMode m_AtlasPopulationMode = AtlasPopulationMode::Static;
        FaceInfo m_FaceInfo;
        Ref<xk::List<Ref<Glyph>>> m_GlyphTable;
        Ref<xk::Dictionary<uint32_t, Ref<Glyph>>> m_GlyphLookupDictionary;
        Ref<xk::List<Ref<GLR_Character>>> m_CharacterTable;
        Ref<xk::Dictionary<uint32_t, Ref<GLR_Character>>> m_CharacterLookupDictionary;
        Ref<Texture2D> m_AtlasTexture;
        Ref<xk::Array<Ref<Texture2D>>> m_AtlasTextures;
        int32_t m_AtlasTextureIndex = 0;
        Ref<xk::List<GlyphRect>> m_UsedGlyphRects;
        Ref<xk::List<GlyphRect>> m_FreeGlyphRects;
        // Face information of an asset made before FaceInfo (read by the upgrade only).
        Ref<FaceInfo_Legacy> m_fontInfo;
        // The one atlas of an asset made before the texture array.
        Ref<Texture2D> atlas;
        int32_t m_AtlasWidth = 0;
        int32_t m_AtlasHeight = 0;
        int32_t m_AtlasPadding = 0;
        GlyphRenderMode m_AtlasRenderMode = GlyphRenderMode::SDFAA;
        Ref<xk::List<Ref<GLR_Glyph>>> m_glyphInfoList;
        Ref<KerningTable> m_KerningTable;
        Ref<GLR_FontFeatureTable> m_FontFeatureTable;
        Ref<xk::List<Ref<GLR_FontAsset>>> fallbackFontAssets;
        Ref<xk::List<Ref<GLR_FontAsset>>> m_FallbackFontAssetTable;
        FontAssetCreationSettings m_CreationSettings;
        Ref<xk::Array<GLR_FontWeightPair>> m_FontWeightTable;
        Ref<xk::Array<GLR_FontWeightPair>> fontWeights;
        float normalStyle = 0;
        float normalSpacingOffset = 0;
        float boldStyle = 0.75f;
        float boldSpacing = 7;
        uint8_t italicStyle = 35;
        uint8_t tabSize = 10;
        bool IsFontAssetLookupTablesDirty = false;
        Ref<xk::List<Ref<Glyph>>> m_GlyphsToPack;
        Ref<xk::List<Ref<Glyph>>> m_GlyphsPacked;
        Ref<xk::List<Ref<Glyph>>> m_GlyphsToRender;
        Ref<xk::List<uint32_t>> m_GlyphIndexList;
        Ref<xk::List<Ref<GLR_Character>>> m_CharactersToAdd;

        static inline constinit Ref<xk::Array<uint32_t>> k_GlyphIndexArray;
        static inline constinit Ref<xk::List<uint32_t>> s_MissingCharacterList;

        // The version text written by CreateFontAsset.
        static constexpr const char16_t* kCurrentVersion = u"1.1.0";

        void ctor();
        void Awake();

        Ref<System::String> get_version() { return m_Version; }
        void set_version(Ref<System::String> value) { m_Version = value; }
        Ref<Font> get_sourceFontFile() { return m_SourceFontFile; }
        void set_sourceFontFile(Ref<Font> value) { m_SourceFontFile = value; }
        AtlasPopulationMode get_atlasPopulationMode() { return m_AtlasPopulationMode; }
        void set_atlasPopulationMode(AtlasPopulationMode value) { m_AtlasPopulationMode = value; }
        FaceInfo get_faceInfo() { return m_FaceInfo; }
        void set_faceInfo(FaceInfo value) { m_FaceInfo = value; }
        Ref<xk::List<Ref<Glyph>>> get_glyphTable() { return m_GlyphTable; }
        void set_glyphTable(Ref<xk::List<Ref<Glyph>>> value) { m_GlyphTable = value; }
        Ref<xk::Dictionary<uint32_t, Ref<Glyph>>> get_glyphLookupTable();
        Ref<xk::List<Ref<GLR_Character>>> get_characterTable() { return m_CharacterTable; }
        void set_characterTable(Ref<xk::List<Ref<GLR_Character>>> value) { m_CharacterTable = value; }
        Ref<xk::Dictionary<uint32_t, Ref<GLR_Character>>> get_characterLookupTable();
        // The cached first atlas texture (entry 0 of the texture array when not cached yet).
        Ref<Texture2D> get_atlasTexture();
        Ref<xk::Array<Ref<Texture2D>>> get_atlasTextures() { return m_AtlasTextures; }
        void set_atlasTextures(Ref<xk::Array<Ref<Texture2D>>> value) { m_AtlasTextures = value; }
        Ref<xk::List<GlyphRect>> get_usedGlyphRects() { return m_UsedGlyphRects; }
        void set_usedGlyphRects(Ref<xk::List<GlyphRect>> value) { m_UsedGlyphRects = value; }
        Ref<xk::List<GlyphRect>> get_freeGlyphRects() { return m_FreeGlyphRects; }
        void set_freeGlyphRects(Ref<xk::List<GlyphRect>> value) { m_FreeGlyphRects = value; }
        int32_t get_atlasWidth() { return m_AtlasWidth; }
        void set_atlasWidth(int32_t value) { m_AtlasWidth = value; }
        int32_t get_atlasHeight() { return m_AtlasHeight; }
        void set_atlasHeight(int32_t value) { m_AtlasHeight = value; }
        int32_t get_atlasPadding() { return m_AtlasPadding; }
        void set_atlasPadding(int32_t value) { m_AtlasPadding = value; }
        GlyphRenderMode get_atlasRenderMode() { return m_AtlasRenderMode; }
        void set_atlasRenderMode(GlyphRenderMode value) { m_AtlasRenderMode = value; }
        Ref<FaceInfo_Legacy> get_fontInfo() { return m_fontInfo; }
        FontAssetCreationSettings get_creationSettings() { return m_CreationSettings; }
        void set_creationSettings(FontAssetCreationSettings value) { m_CreationSettings = value; }
        Ref<GLR_FontFeatureTable> get_fontFeatureTable() { return m_FontFeatureTable; }
        void set_fontFeatureTable(Ref<GLR_FontFeatureTable> value) { m_FontFeatureTable = value; }
        Ref<xk::List<Ref<GLR_FontAsset>>> get_fallbackFontAssetTable() { return m_FallbackFontAssetTable; }
        void set_fallbackFontAssetTable(Ref<xk::List<Ref<GLR_FontAsset>>> value) { m_FallbackFontAssetTable = value; }
        Ref<xk::Array<GLR_FontWeightPair>> get_fontWeightTable() { return m_FontWeightTable; }
        void set_fontWeightTable(Ref<xk::Array<GLR_FontWeightPair>> value) { m_FontWeightTable = value; }

        // Rebuilds everything derived from the tables (lookups, control characters, face
        // fixes, hashes). Returns whether the character map exists afterwards.
        bool ReadFontAssetDefinition();
        void InitializeDictionaryLookupTables();
        // An asset stored before the current layout: its legacy face information, atlas,
        // glyphs, weights and fallbacks moved into the current fields, then rebuilt.
        void UpgradeFontAsset();
        // The legacy kerning pairs (code points) become pair adjustments (glyph indices).
        void UpgradeGlyphAdjustmentTableToFontFeatureTable();
        // The legacy glyph list as glyphs and characters, with a space when it had none.
        void UpgradeLegacyGlyphs();
        void SortGlyphTable();
        void SortCharacterTable();
        void SortGlyphAndCharacterTables();

        static Ref<GLR_FontAsset> CreateFontAsset(Ref<Font> font);
        static Ref<GLR_FontAsset> CreateFontAsset(Ref<Font> font, int32_t samplingPointSize, int32_t atlasPadding,
                                                  GlyphRenderMode renderMode, int32_t atlasWidth, int32_t atlasHeight,
                                                  AtlasPopulationMode atlasPopulationMode);
        void ClearFontAssetData(bool setAtlasSizeToZero);

        bool HasCharacter(int32_t character);
        bool HasCharacter(char16_t character);
        // Searches the fallbacks, the settings' fallbacks and the default font asset, each
        // asset once (a fallback cycle ends).
        bool HasCharacter(char16_t character, bool searchFallbacks);
        bool HasCharacters(Ref<System::String> text, Ref<xk::List<char16_t>>& missingCharacters);
        bool HasCharacters(Ref<System::String> text);
        static Ref<System::String> GetCharacters(Ref<GLR_FontAsset> fontAsset);
        static Ref<xk::Array<int32_t>> GetCharactersArray(Ref<GLR_FontAsset> fontAsset);

        bool TryAddCharacterInternal(uint32_t unicode, Ref<GLR_Character>& character);
        bool TryAddCharacter(uint32_t unicode);
        Ref<GLR_Character> AddCharacterWithGlyph(uint32_t unicode, Ref<Glyph> glyph);
        bool TryAddCharacters(Ref<xk::Array<uint32_t>> unicodes);
        bool TryAddCharacters(Ref<xk::Array<uint32_t>> unicodes, Ref<xk::Array<uint32_t>>& missingUnicodes);
        bool TryAddCharacters(Ref<System::String> characters);
        bool TryAddCharacters(Ref<System::String> characters, Ref<System::String>& missingCharacters);
        void UpdateAtlasTexture();
        void UpdateGlyphAdjustmentRecords();
        uint32_t GetGlyphIndex(uint32_t unicode);

        // The asset's pair record for (first, second), or null.
        Ref<GLR_GlyphPairAdjustmentRecord> FindPairAdjustment(uint32_t firstGlyphIndex, uint32_t secondGlyphIndex);

      private:
        Ref<Texture2D> CurrentAtlasTexture();
        void MakeCurrentAtlasUsable();
        bool HasCharacterInFallbacks(uint32_t character, Ref<xk::List<int32_t>> visited);
        void ResetFreeRects();
        // Appends a glyph to the table and the map unless the map holds its index already.
        bool AddGlyph(Ref<Glyph> glyph);
        void AddCharacter(Ref<GLR_Character> character);
        void SynthesiseControlCharacters();
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::AtlasPopulationMode)

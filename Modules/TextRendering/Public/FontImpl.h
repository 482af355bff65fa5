#pragma once
// The data of a font asset and the machinery behind it.
//
// Glyphs: a sorted cache of CharacterInfo records looked up by (mapped code, size, style,
// scale). A static font's records are authored (m_CharacterRects) and point into its
// fixed texture; it has one size and no styles. A dynamic font rasterises glyphs on
// demand with FreeType and packs them into its one-channel atlas texture, growing and
// rebuilding the texture when they do not fit; every glyph packed since the last reset is
// both in m_CharacterRects and in the cache.
//
// Faces: the font's embedded font file and the family names it asks for become FreeType
// faces, searched per character in a fixed order (the font's own names with " Bold" /
// " Italic" suffixes turned into style bits, its fallback fonts, the global fallback
// names, the default font); single glyphs are rasterised at a size, style and scale with
// synthetic bold and italic where the face lacks them.
//
// Ownership: a FontImpl belongs to its TextRendering::Font (the owner, which may be null
// in tests: such a font has no texture), which destroys it in MainThreadCleanup. Faces in
// the face map belong to the font and close with it; the font must go before
// DynamicFontFreeType::CleanupLibrary. Fallback fonts and the default font are not owned.
// Thread: main thread only (the library, the conversion bitmap, the face maps and the
// atlas are shared without locks).

#include "Modules/TextRendering/TextLayoutFont.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

struct FT_FaceRec_;
class Texture2D;

namespace TextRendering
{
    class Font;
}

// Style bits of a face request.
enum FontStyleBits : uint32_t
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1 << 0,
    kFontStyleItalic = 1 << 1,
};

// How glyphs are loaded and rendered.
enum FontRenderingMode : int32_t
{
    kFontRenderingModeSmooth = 0,
    kFontRenderingModeHintedSmooth = 1,
    kFontRenderingModeHintedRaster = 2,
    kFontRenderingModeOSDefault = 3,
};

// m_ConvertCase: -2 marks a dynamic font; 1 and 2 convert case before look-ups.
enum FontConvertCase : int32_t
{
    kDynamicFont = -2,
    kUpperCase = 1,
    kLowerCase = 2,
};

struct FaceKey
{
    core::string family;
    uint32_t style = kFontStyleNormal;

    bool operator<(const FaceKey& o) const
    {
        int c = family.compare(o.family);
        return c != 0 ? c < 0 : style < o.style;
    }
    bool operator==(const FaceKey& o) const { return style == o.style && family == o.family; }
};

struct FaceCloser
{
    void operator()(FT_FaceRec_* face) const;
};
using FaceHandle = std::unique_ptr<FT_FaceRec_, FaceCloser>;
// A key with a null face is a face that failed to open; it is not tried again.
using FaceMap = std::map<FaceKey, FaceHandle>;

// One rasterised glyph. `bytes` may point into the process-wide conversion bitmap: copy
// or upload them before the next rasterisation.
struct RasterizedGlyph
{
    const uint8_t* bytes = nullptr; // null when the glyph has no pixels or no face
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    Rectf vert;          // left, top, width, -height in units of the requested size
    float advance = 0.f; // in units of the requested size
};

// One glyph of a font: where it is in the texture (uv), its quad relative to the pen in
// the font's units (y at the top, negative height) and its advance. Size, style, scale and
// the last used frame are kept at run time only.
struct CharacterInfo
{
    int32_t index = -1; // the mapped character code; -1 unset
    Rectf uv;
    Rectf vert;
    float advance = 0.f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.f;
    int32_t lastUsedFrame = 0;
    bool flipped = false; // stored rotated in the texture

    static const char* GetTypeString() { return "CharacterInfo"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The glyph cache's order: index ascending (unsigned), size ascending, style descending
// (unsigned), scale ascending.
struct CharacterInfoKeyLess
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const;
};

class FontImpl : public TextLayoutFont
{
  public:
    // `owner` may be null (tests of faces and glyphs): the font then has no texture.
    explicit FontImpl(TextRendering::Font* owner = nullptr);
    ~FontImpl() override;
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    TextRendering::Font* GetOwner() const { return m_Owner; }
    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

    // ---- character codes and look-ups ----
    // The code as the glyph tables hold it: case conversion (on the low 8 bits taken as a
    // signed byte) for m_ConvertCase 1 and 2, then m_AsciiStartOffset subtracted.
    int32_t MapCharacterCode(int32_t code) const;
    // All zero when absent. Static fonts look up their one size and style 0 and report
    // kTextFontErrorSize / kTextFontErrorStyle in `errorFlags` (when given) for others.
    TextRenderInfo LookupCharacter(uint32_t code, int32_t size, uint32_t style, float scale,
                                   int32_t& errorFlags) override;
    // Marks a present glyph used in the current frame.
    bool IsCharacterCached(uint32_t code, int32_t size, uint32_t style, float scale, int32_t* errorFlags = nullptr);
    // The glyph's advance times m_Tracking; 0 when absent.
    float CharacterAdvance(uint32_t code, int32_t size, uint32_t style, float scale) override;
    float CharacterAdvance(uint32_t code, int32_t size, uint32_t style, float scale, int32_t* errorFlags);
    // The first index at which the summed advances pass `width`; `count` when they never
    // do; -1 when an advance is 0.
    int32_t CharacterIndexAtWidth(const char16_t* codes, int32_t count, int32_t size, uint32_t style, float width);

    // ---- the dynamic atlas ----
    // Makes every character of the text (each at the size and style its format changes
    // give it) present in the texture, packing, growing and rebuilding as needed. True
    // when all of them are there or the font is static; false when the texture cannot
    // hold them.
    bool CacheCharacters(const char16_t* codes, int32_t count, int32_t size, uint32_t style,
                         const std::vector<TextFormatChange>* changes, float scale);
    bool CacheCharacters(std::u16string_view text, int32_t size, uint32_t style, float scale,
                         const std::vector<TextFormatChange>& changes) override;
    // Forgets every glyph and clears the texture at the atlas size; false when the texture
    // is missing, cannot be re-created or the size passed the largest usable side (which
    // it is then clamped to, with an error).
    bool ResetAtlas();
    // Doubles the shorter side (the width when equal) and widens the packing block for
    // glyphs of `glyphSize` pixels.
    void GrowAtlas(int32_t glyphSize);
    // Rasterises the glyph and places it in the current block (or a later one); false
    // when the texture holds no room for it.
    bool PackGlyph(int32_t code, int32_t size, uint32_t style, float scale);
    // The largest side an atlas takes, whatever the device allows.
    static constexpr int32_t kLargestAtlasSide = 4096;
    // min(the device's maximum texture size, kLargestAtlasSide).
    static int32_t MaxAtlasSide();

    // ---- static fonts ----
    // Rebuilds the glyph cache from m_CharacterRects (an index of -1 becomes the entry's
    // position, a size of 0 m_FontSize; a second entry of a key is not inserted).
    void RebuildGlyphCacheFromCharacterRects();
    // Builds m_CharacterRects of a legacy grid font of columns x rows cells (one error and
    // no characters unless both are >= 1 and their product <= 65,536).
    void BuildGridFontCharacters(int32_t columns, int32_t rows, const std::vector<std::pair<int32_t, float>>& kerning);

    // ---- faces (FreeType) ----
    // Opens the faces of m_FontData (once) and, while m_Ascent is 0, derives m_Ascent and
    // m_LineSpacing from the first face its names, the global fallback names or the
    // default font give.
    void LoadEmbeddedFaces();
    // A face for the key from this map, loaded fallback fonts or the installed fonts.
    static FT_FaceRec_* FindFace(FaceMap& faces, const FaceKey& key, const std::vector<FontImpl*>& fallbacks);
    // The face for the key (or the key without style) when it has the character.
    static FT_FaceRec_* FindFaceWithCharacter(FaceMap& faces, const FaceKey& key,
                                              const std::vector<FontImpl*>& fallbacks, uint32_t code);
    static FT_FaceRec_* FindFaceForCharacter(FaceMap& faces, const std::vector<core::string>& names,
                                             const std::vector<FontImpl*>& fallbacks, uint32_t style, uint32_t code);
    // Opens the installed face for the key into `faces`.
    static FT_FaceRec_* OpenSystemFace(FaceMap& faces, const FaceKey& key);
    // Size 0 means m_FontSize. True when a face rendered the glyph (out is filled, bytes
    // null when it has no pixels); false when no face has the character or FreeType
    // failed, and then `out` is untouched.
    bool RasterizeGlyph(uint32_t code, int32_t size, uint32_t style, float scale, RasterizedGlyph& out);

    // The font used when neither a font's faces nor the fallbacks have a character: the
    // one a test set, else the built-in "Arial.ttf".
    static void SetDefaultFont(FontImpl* font);
    static FontImpl* GetDefaultFont();
    static FontImpl* FindDefaultFontResource();
    // A dynamic font names at least one family: one without logs an error and takes
    // "Arial".
    void EnsureFontNames();

    FaceMap& GetFaceMap() { return m_Faces; }
    // The fallback fonts that resolve, loaded when needed.
    std::vector<FontImpl*> ResolveFallbackFonts() const;

    // ---- what the layout reads ----
    const std::vector<KerningValue>& KerningValues() const override { return m_KerningValues; }
    float Ascent() const override { return m_Ascent; }
    float Descent() const override { return m_Descent; }
    float LineHeight() const override { return m_LineSpacing; }
    int32_t FontSize() const override { return m_FontSize; }
    float CharacterPadding() const override { return float(m_CharacterPadding); }
    bool UseLegacyBoundsCalculation() const override { return m_UseLegacyBoundsCalculation; }
    int32_t TextureWidth() const override;
    int32_t TextureHeight() const override;

    // The atlas packing state (tests read it).
    struct AtlasPoint
    {
        int32_t x = 0;
        int32_t y = 0;
    };
    struct AtlasPointLess
    {
        bool operator()(const AtlasPoint& a, const AtlasPoint& b) const
        {
            const int64_t sa = int64_t(a.x) + a.y, sb = int64_t(b.x) + b.y;
            return sa != sb ? sa < sb : a.x < b.x;
        }
    };
    struct AtlasRect
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    uint32_t GetAtlasWidth() const { return m_TexWidth; }
    uint32_t GetAtlasHeight() const { return m_TexHeight; }
    uint32_t GetBlockSide() const { return m_BlockSide; }
    uint32_t GetBlockIndex() const { return m_BlockIndex; }
    const std::set<AtlasPoint, AtlasPointLess>& GetCandidatePoints() const { return m_Candidates; }
    const std::vector<AtlasRect>& GetPackedRects() const { return m_Packed; }
    const std::vector<CharacterInfo>& GetGlyphCache() const { return m_GlyphCache; }
    void SetAtlasSize(uint32_t width, uint32_t height)
    {
        m_TexWidth = width;
        m_TexHeight = height;
    }

    // ---- fields (stored by the font asset) ----
    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    std::vector<KerningValue> m_KerningValues; // sorted by (first, second)
    float m_Tracking = 1.f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    bool m_ShouldRoundAdvanceValue = true;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<uint8_t> m_FontData;
    std::vector<core::string> m_FontNames;
    std::vector<PPtr<TextRendering::Font>> m_FallbackFonts;
    // Tests of faces name fallback implementations directly; they are searched after the
    // fallback font assets.
    std::vector<FontImpl*> m_FallbackImpls;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.f;
    float m_Descent = 0.f;
    int32_t m_FontRenderingMode = kFontRenderingModeSmooth;

  private:
    struct GlyphKey
    {
        int32_t index;
        int32_t size;
        int32_t style;
        float scale;
    };
    GlyphKey LookupKey(uint32_t code, int32_t size, uint32_t style, float scale, int32_t* errorFlags) const;
    const CharacterInfo* FindGlyph(const GlyphKey& key) const;
    CharacterInfo* FindGlyph(const GlyphKey& key);
    // Inserts the record at its place unless an equal key is there; true when inserted.
    bool InsertGlyph(const CharacterInfo& info);
    Texture2D* GetAtlasTexture() const;
    bool UsesCPUUpload() const;
    // Writes a tight w x h bitmap at (x, y) of the texture (top row first).
    void WriteGlyphPixels(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h);
    bool RectFits(int32_t x, int32_t y, int32_t w, int32_t h) const;
    int32_t CurrentFrame() const;

    TextRendering::Font* m_Owner;
    std::vector<CharacterInfo> m_GlyphCache;
    uint32_t m_TexWidth = 256;
    uint32_t m_TexHeight = 256;
    uint32_t m_BlockSide = 1;
    uint32_t m_BlockIndex = 0;
    std::set<AtlasPoint, AtlasPointLess> m_Candidates{AtlasPoint{}};
    std::set<AtlasPoint, AtlasPointLess>::iterator m_SearchPosition = m_Candidates.begin();
    std::vector<AtlasRect> m_Packed;
    int32_t m_RebuildNesting = 0;
    FaceMap m_Faces;
};

#pragma once
// The FreeType side of a dynamic font: the font's embedded font file and the family names
// it asks for become faces, searched per character in a fixed order (the font's own names
// with " Bold" / " Italic" suffixes turned into style bits, its fallback fonts, the global
// fallback names, the default font), and single glyphs are rasterised at a size, style and
// scale with synthetic bold and italic where the face lacks them.
//
// Ownership: faces in a font's face map belong to that font and close with it; the font
// must go before DynamicFontFreeType::CleanupLibrary. Fallback fonts and the default font
// are not owned.
// Thread: main thread only (the library, the conversion bitmap and the face maps are
// shared without locks).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct FT_FaceRec_;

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

class FontImpl
{
  public:
    FontImpl();
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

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
    // Opens the installed face for the key into `faces` (Part of the system font lookup).
    static FT_FaceRec_* OpenSystemFace(FaceMap& faces, const FaceKey& key);

    // Size 0 means m_FontSize. True when a face rendered the glyph (out is filled, bytes
    // null when it has no pixels); false when no face has the character or FreeType
    // failed, and then `out` is untouched.
    bool RasterizeGlyph(uint32_t code, int32_t size, uint32_t style, float scale, RasterizedGlyph& out);

    // The font used when neither a font's faces nor the fallbacks have a character.
    static void SetDefaultFont(FontImpl* font);
    static FontImpl* GetDefaultFont();

    FaceMap& GetFaceMap() { return m_Faces; }

    std::vector<uint8_t> m_FontData;
    std::vector<core::string> m_FontNames;
    std::vector<FontImpl*> m_FallbackFonts;
    int32_t m_FontSize = 16;
    int32_t m_FontRenderingMode = kFontRenderingModeSmooth;
    float m_Ascent = 0.f;
    float m_LineSpacing = 0.f;

  private:
    FaceMap m_Faces;
};

#pragma once
// Icon sprites: a glyph of the installed icon font, named as the font's code-point map
// names it, drawn on an optional rounded plate at the size of the control that shows it.
// All icons of a bundle share one atlas. Its first level is drawn at twice the control's
// size and its second is drawn again at the control's size (not scaled down from the
// first), so an icon is sharp on a screen of scale 1 and of scale 2 and the sampler picks
// between them by the size the icon is shown at; the later levels are box-filtered.
//
// Main thread: the font's FreeType face is not shared.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct IconColour
{
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One icon as content asks for it. Sizes are the control's, in canvas units (pixels at
// scale 1).
struct IconRequest
{
    std::string icon;
    int width = 0;
    int height = 0;
    // The glyph's em square as a share of the shorter side.
    float glyphScale = 0.7f;
    IconColour glyph{28, 28, 30, 255};
    bool plate = true;
    IconColour plateColour{255, 255, 255, 255};
    // No glyph and square corners: a block of the plate's colour, whose sprite is the block's
    // middle (two pixels of the first level a side), so that no level the sampler picks for
    // any size shown reaches past the block. A plain image showing it draws what a plain
    // white texture draws, and batches with the icons.
    bool solid = false;
};

// The installed icon font and its code-point map (Debian's icon font package).
const char* DefaultIconFontFile();
const char* DefaultIconMapFile();

// Reads a code-point map: lines `"name": hex,` (the stylesheet map the font ships); other
// lines are skipped. False with `error` naming the line of a malformed entry.
bool ParseIconCodePoints(const char* text, size_t size, std::unordered_map<std::string, uint32_t>& out,
                         std::string& error);

// A glyph's coverage, rows from the top.
struct IconGlyphBitmap
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};

class IconFont
{
  public:
    IconFont();
    ~IconFont();
    IconFont(const IconFont&) = delete;
    IconFont& operator=(const IconFont&) = delete;

    // False with `error` naming the file that cannot be read or opened.
    bool Open(const std::string& fontFile, const std::string& mapFile, std::string& error);
    // 0 when the map has no such name.
    uint32_t CodePoint(const std::string& name) const;
    const std::string& MapFile() const { return m_MapFile; }
    // The glyph of `codePoint` with its em square `emPixels` high; false with `error` when
    // the font has no glyph for it.
    bool Render(uint32_t codePoint, int emPixels, IconGlyphBitmap& out, std::string& error) const;

  private:
    struct Face;
    std::unique_ptr<Face> m_Face;
    std::unordered_map<std::string, uint32_t> m_CodePoints;
    std::string m_MapFile;
};

// Where one icon lies in the atlas, in first-level (scale 2) pixels from the bottom left.
struct IconAtlasRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct IconAtlas
{
    // The first level's size (powers of two).
    int width = 0;
    int height = 0;
    // RGBA, straight alpha, rows from the bottom; level k is (width >> k) x (height >> k),
    // down to 1 x 1.
    std::vector<std::vector<uint8_t>> levels;
    // One per request, in request order.
    std::vector<IconAtlasRect> rects;
};

// The icons' scale in the first level: pixels per canvas unit.
constexpr int kIconAtlasScale = 2;

// False with `error` naming the icon when the map has no such name, the font has no glyph
// for it or its size is out of range (1 to 2048 units a side).
bool BuildIconAtlas(const IconFont& font, const std::vector<IconRequest>& requests, IconAtlas& out, std::string& error);

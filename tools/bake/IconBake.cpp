/*
 * Draws named glyphs of an icon font into one RGBA atlas with its chain of smaller levels.
 * IconFont::Open reads the name map and then the font, CodePoint turns a name into a character,
 * and Render gives that glyph's coverage through FreeType. BuildIconAtlas checks the requests,
 * places them on shelves at one pixel a unit, has DrawIcon paint each cell once at the atlas scale
 * and once at scale 1, and lets HalfLevel average the remaining levels down to 1 x 1. Open must
 * succeed before icons that need a glyph are built.
 */
#include "tools/bake/IconBake.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>

const char* DefaultIconFontFile()
{
    return "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
}

const char* DefaultIconMapFile()
{
    return "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";
}

// Reads one entry per line, such as "star": e1, which stores 14 * 16 + 1 = 225. What follows the
// digits is ignored, a repeated name keeps its last value, and entries read before a bad line stay
// in out.
bool ParseIconCodePoints(const char* text, size_t size, std::unordered_map<std::string, uint32_t>& out,
                         std::string& error)
{
    size_t at = 0;
    int line = 0;
    while (at < size)
    {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        ++line;
        size_t i = at;
        at = end + 1;
        while (i < end && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        // Only entries open with a quoted name; the map's frame and comments do not.
        if (i >= end || text[i] != '"')
            continue;
        const size_t nameStart = ++i;
        while (i < end && text[i] != '"')
            ++i;
        const std::string name(text + nameStart, i - nameStart);
        ++i;
        while (i < end && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (name.empty() || i >= end || text[i] != ':')
        {
            error = "line " + std::to_string(line) + ": expected \"name\": code point";
            return false;
        }
        ++i;
        while (i < end && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        uint32_t value = 0;
        int digits = 0;
        // Up to seven digits are read so that a number too long can be told from a valid one: the
        // largest code point, 10FFFF, has six. Zero is refused as well, because CodePoint returns
        // it for an unknown name.
        for (; i < end && digits < 7; ++i, ++digits)
        {
            const char c = text[i];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0)
                break;
            value = value * 16 + uint32_t(d);
        }
        if (digits == 0 || digits == 7 || value == 0 || value > 0x10FFFF)
        {
            error = "line " + std::to_string(line) + ": '" + name + "' has no code point";
            return false;
        }
        out[name] = value;
    }
    return true;
}

// Owns the FreeType handles and the font file. FT_New_Memory_Face does not copy its buffer, so
// bytes has to live as long as face; the destructor body runs before the members are destroyed,
// which keeps that order. The face goes before the library, because FT_Done_FreeType also destroys
// the faces still open in it.
struct IconFont::Face
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> bytes;

    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

// Defined after Face because destroying the held pointer needs its complete type.
IconFont::IconFont() = default;
IconFont::~IconFont() = default;

namespace
{
    bool ReadBytes(const std::string& file, std::vector<uint8_t>& out)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }
} // namespace

bool IconFont::Open(const std::string& fontFile, const std::string& mapFile, std::string& error)
{
    std::vector<uint8_t> map;
    if (!ReadBytes(mapFile, map))
    {
        error = mapFile + ": cannot read the icon map (scripts/setup installs it)";
        return false;
    }
    std::string why;
    m_CodePoints.clear();
    if (!ParseIconCodePoints(reinterpret_cast<const char*>(map.data()), map.size(), m_CodePoints, why))
    {
        error = mapFile + ": " + why;
        return false;
    }
    m_MapFile = mapFile;
    auto face = std::make_unique<Face>();
    if (!ReadBytes(fontFile, face->bytes) || face->bytes.empty())
    {
        error = fontFile + ": cannot read the icon font (scripts/setup installs it)";
        return false;
    }
    // On failure the local Face frees whichever handles were already made; m_Face is replaced only
    // once both calls have succeeded.
    if (FT_Init_FreeType(&face->library) != 0 ||
        FT_New_Memory_Face(face->library, face->bytes.data(), FT_Long(face->bytes.size()), 0, &face->face) != 0)
    {
        error = fontFile + ": not a font FreeType can open";
        return false;
    }
    m_Face = std::move(face);
    return true;
}

uint32_t IconFont::CodePoint(const std::string& name) const
{
    auto found = m_CodePoints.find(name);
    return found == m_CodePoints.end() ? 0 : found->second;
}

// Draws one glyph at an em of emPixels. Although const, it changes the size and the glyph slot of
// the shared FreeType face, so calls must not overlap.
bool IconFont::Render(uint32_t codePoint, int emPixels, IconGlyphBitmap& out, std::string& error) const
{
    if (m_Face == nullptr)
    {
        error = "the icon font is not open";
        return false;
    }
    FT_Face face = m_Face->face;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (index == 0)
    {
        error = "the icon font has no glyph for its code point";
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(emPixels)) != 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    {
        error = "FreeType cannot draw its glyph";
        return false;
    }
    // The bitmap belongs to the face's glyph slot and the next load overwrites it, so it is
    // copied. Rows are found by pitch, which may exceed the width; out keeps them packed, top row
    // first.
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out.width = int(bitmap.width);
    out.height = int(bitmap.rows);
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[size_t(y) * size_t(out.width) + size_t(x)] =
                bitmap.buffer[ptrdiff_t(y) * bitmap.pitch + ptrdiff_t(x)];
    return true;
}

namespace
{
    constexpr int kMaxIconSide = 2048;
    // Space between icons in the atlas at scale 1, so the coarser levels keep them apart.
    constexpr int kIconPadding = 2;

    int NextPowerOfTwo(int v)
    {
        int p = 1;
        while (p < v)
            p *= 2;
        return p;
    }

    // Coverage of the rounded rectangle filling w x h with corner radius r at a pixel centre.
    float PlateCoverage(float px, float py, float w, float h, float r)
    {
        // Takes the signed distance to the rounded edge, negative inside, and turns it into a ramp
        // one pixel wide. For a 10 x 10 plate with radius 2, the pixel centre (0.5, 5) has d =
        // -0.5 and coverage 1, while the corner (0.5, 0.5) has d = 0.12 and coverage of about
        // 0.38.
        const float qx = std::fabs(px - w * 0.5f) - (w * 0.5f - r);
        const float qy = std::fabs(py - h * 0.5f) - (h * 0.5f - r);
        const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        const float d = outside + std::min(std::max(qx, qy), 0.0f) - r;
        return std::clamp(0.5f - d, 0.0f, 1.0f);
    }

    // The icon drawn at `scale` pixels a unit into `level` (rows from the bottom, `stride`
    // pixels wide) at (x, y) from its bottom left.
    bool DrawIcon(const IconFont& font, uint32_t codePoint, const IconRequest& r, int scale,
                  std::vector<uint8_t>& level, int stride, int x0, int y0, std::string& error)
    {
        const int w = r.width * scale, h = r.height * scale;
        // A solid cell is one flat colour, so no glyph is drawn and the row order does not matter.
        if (r.solid)
        {
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col)
                {
                    uint8_t* p = &level[(size_t(y0 + row) * size_t(stride) + size_t(x0 + col)) * 4];
                    p[0] = r.plateColour.r;
                    p[1] = r.plateColour.g;
                    p[2] = r.plateColour.b;
                    p[3] = r.plateColour.a;
                }
            return true;
        }
        // A 24 x 24 icon with a glyph share of 0.7 at scale 2 gets an em of 33.6, rounded to 34;
        // the lower bound of 1 keeps a tiny icon from asking for size 0.
        const int em = std::max(1, int(std::lround(std::min(r.width, r.height) * r.glyphScale * scale)));
        IconGlyphBitmap glyph;
        if (!font.Render(codePoint, em, glyph, error))
            return false;
        // The ink centred on whole pixels, so both levels stay crisp.
        const int gx = (w - glyph.width) / 2, gy = (h - glyph.height) / 2;
        // A fifth of the shorter side, at most 10 units: 24 gives 4.8, and 60 gives 10 instead of
        // 12. The scale is applied after the cap, so the plate has the same shape at both scales.
        const float radius = std::min(10.0f, std::min(r.width, r.height) * 0.2f) * float(scale);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
            {
                float ga = 0.0f;
                const int bx = col - gx, by = row - gy;
                if (bx >= 0 && by >= 0 && bx < glyph.width && by < glyph.height)
                    ga = glyph.coverage[size_t(by) * size_t(glyph.width) + size_t(bx)] / 255.0f;
                ga *= r.glyph.a / 255.0f;
                const float pa = r.plate ? PlateCoverage(col + 0.5f, row + 0.5f, float(w), float(h), radius) *
                                               r.plateColour.a / 255.0f
                                         : 0.0f;
                const float a = ga + pa * (1.0f - ga);
                // A transparent pixel keeps the colour beside it, so filtering adds no dark fringe.
                const IconColour& under = r.plate ? r.plateColour : r.glyph;
                float c[3] = {float(under.r), float(under.g), float(under.b)};
                if (a > 0.0f)
                {
                    // Colours are stored without being multiplied by alpha, so the weights are
                    // divided by the total. With ga and pa both 0.5, a is 0.75, the glyph weighs
                    // 2/3 and the plate 1/3.
                    const float pw = pa * (1.0f - ga) / a, gw = ga / a;
                    c[0] = r.glyph.r * gw + r.plateColour.r * pw;
                    c[1] = r.glyph.g * gw + r.plateColour.g * pw;
                    c[2] = r.glyph.b * gw + r.plateColour.b * pw;
                }
                // The glyph's first row is its top one and the atlas starts at the bottom, so the
                // rows are flipped here.
                uint8_t* p = &level[(size_t(y0 + h - 1 - row) * size_t(stride) + size_t(x0 + col)) * 4];
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 255.0f)));
                p[3] = uint8_t(std::lround(a * 255.0f));
            }
        return true;
    }

    // Averages each 2 x 2 block; the added 2 rounds to nearest, so a sum of 6 gives 2. Once a side
    // is down to 1, the clamp reads its single row or column twice.
    std::vector<uint8_t> HalfLevel(const std::vector<uint8_t>& from, int w, int h)
    {
        const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
        std::vector<uint8_t> out(size_t(hw) * size_t(hh) * 4);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                        {
                            const int sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
                            sum += from[(size_t(sy) * size_t(w) + size_t(sx)) * 4 + size_t(k)];
                        }
                    out[(size_t(y) * size_t(hw) + size_t(x)) * 4 + size_t(k)] = uint8_t((sum + 2) / 4);
                }
        return out;
    }
} // namespace

bool BuildIconAtlas(const IconFont& font, const std::vector<IconRequest>& requests, IconAtlas& out, std::string& error)
{
    out = IconAtlas();
    std::vector<uint32_t> codePoints;
    int widest = 1;
    for (const IconRequest& r : requests)
    {
        const uint32_t cp = r.solid ? 0 : font.CodePoint(r.icon);
        if (cp == 0 && !r.solid)
        {
            error = "no icon named '" + r.icon + "' in " + font.MapFile();
            return false;
        }
        if (r.width < 1 || r.height < 1 || r.width > kMaxIconSide || r.height > kMaxIconSide)
        {
            error = "icon '" + r.icon + "': a size of " + std::to_string(r.width) + " x " + std::to_string(r.height) +
                    " units (expected 1 to " + std::to_string(kMaxIconSide) + " a side)";
            return false;
        }
        // Written as a negated range so that NaN is refused too.
        if (!(r.glyphScale > 0.0f && r.glyphScale <= 1.0f))
        {
            error = "icon '" + r.icon + "': a glyph scale above 0 and at most 1";
            return false;
        }
        codePoints.push_back(cp);
        widest = std::max(widest, r.width + kIconPadding);
    }

    // Shelves at scale 1, tallest icons first (ties keep the content's order).
    std::vector<size_t> order(requests.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return requests[a].height > requests[b].height; });
    // Wide enough for the widest icon after its left padding, and at least 256.
    const int shelfWidth = std::max(256, NextPowerOfTwo(widest));
    std::vector<IconAtlasRect> placed(requests.size());
    int x = kIconPadding, y = kIconPadding, shelfHeight = 0;
    for (size_t i : order)
    {
        const IconRequest& r = requests[i];
        if (x + r.width + kIconPadding > shelfWidth)
        {
            x = kIconPadding;
            y += shelfHeight + kIconPadding;
            shelfHeight = 0;
        }
        placed[i] = {x, y, r.width, r.height};
        x += r.width + kIconPadding;
        shelfHeight = std::max(shelfHeight, r.height);
    }
    // For a single shelf 24 units high this is 2 + 24 + 2 = 28, rounded up to 32.
    const int w1 = shelfWidth, h1 = NextPowerOfTwo(y + shelfHeight + kIconPadding);
    out.width = w1 * kIconAtlasScale;
    out.height = h1 * kIconAtlasScale;

    std::vector<uint8_t> level0(size_t(out.width) * size_t(out.height) * 4, 0);
    std::vector<uint8_t> level1(size_t(w1) * size_t(h1) * 4, 0);
    // Runs in request order, not shelf order, so rects[i] belongs to requests[i].
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const IconAtlasRect& p = placed[i];
        std::string why;
        if (!DrawIcon(font, codePoints[i], requests[i], kIconAtlasScale, level0, out.width, p.x * kIconAtlasScale,
                      p.y * kIconAtlasScale, why) ||
            !DrawIcon(font, codePoints[i], requests[i], 1, level1, w1, p.x, p.y, why))
        {
            error = "icon '" + requests[i].icon + "': " + why;
            return false;
        }
        // A solid cell hands out just the 2 x 2 pixels at its middle, so that filtering at the
        // rectangle's edge reads the flat colour and not the transparent padding around the cell.
        if (requests[i].solid)
            out.rects.push_back({p.x * kIconAtlasScale + p.width * kIconAtlasScale / 2 - 1,
                                 p.y * kIconAtlasScale + p.height * kIconAtlasScale / 2 - 1, 2, 2});
        else
            out.rects.push_back(
                {p.x * kIconAtlasScale, p.y * kIconAtlasScale, p.width * kIconAtlasScale, p.height * kIconAtlasScale});
    }
    out.levels.push_back(std::move(level0));
    out.levels.push_back(std::move(level1));
    int w = w1, h = h1;
    // From 256 x 32, eight halvings follow, with the height staying at 1 after the fifth, until
    // both sides are 1.
    while (w > 1 || h > 1)
    {
        out.levels.push_back(HalfLevel(out.levels.back(), w, h));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return true;
}

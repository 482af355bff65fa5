// Checks the text in a screenshot the player wrote against FreeType's own rendering of the
// same glyphs: each glyph the player logged ("U+0041 size=32 quad=X,Y,W,H" on standard
// input: its code, pixel size and quad in screen pixels from the top left) is rendered
// with FreeType (unhinted, as dynamic fonts render) and centred in its quad, where the
// atlas put it inside its padding. Within each quad the summed coverage of the screenshot
// (white text on black) must be within 10% of FreeType's, and of the pixels FreeType covers
// above half at least 90% must be drawn above half. Every pixel away from all quads (one
// pixel beyond them) must be the background exactly: in the whole image, or only inside the
// region X,Y,W,H (screen pixels from the top left) when one is given, for pictures that
// hold other things beside the text. The font is the installed family's regular face,
// found as the engine finds installed fonts.
// usage: glyph_probe IMAGE FAMILY R G B [X Y W H] < glyphs    Exit 1 on any failure.
#include "platform/fontkit/FontCatalog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    struct Glyph
    {
        unsigned code = 0;
        int size = 0;
        int x = 0, y = 0, w = 0, h = 0;
    };
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 10)
    {
        std::fprintf(stderr, "usage: glyph_probe IMAGE FAMILY R G B [X Y W H] < glyphs\n");
        return 1;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1]))
    {
        std::fprintf(stderr, "glyph_probe: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        std::fprintf(stderr, "glyph_probe: %s: %s\n", argv[1], image.message);
        return 1;
    }
    const int width = int(image.width), height = int(image.height);
    const int background[3] = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    int regionX = 0, regionY = 0, regionW = width, regionH = height;
    if (argc == 10)
    {
        regionX = std::max(std::atoi(argv[6]), 0);
        regionY = std::max(std::atoi(argv[7]), 0);
        regionW = std::min(std::atoi(argv[8]), width - regionX);
        regionH = std::min(std::atoi(argv[9]), height - regionY);
    }

    std::vector<Glyph> glyphs;
    char line[256];
    while (std::fgets(line, sizeof line, stdin) != nullptr)
    {
        Glyph g;
        if (std::sscanf(line, " U+%x size=%d quad=%d,%d,%d,%d", &g.code, &g.size, &g.x, &g.y, &g.w, &g.h) == 6)
            glyphs.push_back(g);
    }
    if (glyphs.empty())
    {
        std::fprintf(stderr, "glyph_probe: no glyphs given\n");
        return 1;
    }

    std::optional<fontkit::FontDescriptor> font = fontkit::FontCatalog::System().MatchingDescriptor(argv[2], 0);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (!font || FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font->filePath.c_str(), 0, &face) != 0)
    {
        std::fprintf(stderr, "glyph_probe: %s: no installed face FreeType can open\n", argv[2]);
        return 1;
    }
    // FreeType's coverage of every glyph, each where the atlas placed it; overlapping
    // glyphs (kerned pairs) keep the larger coverage, as drawing does.
    std::vector<int> reference(size_t(width) * size_t(height), 0);
    for (const Glyph& g : glyphs)
    {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(g.size * 64), 72, 72);
        if (FT_Load_Char(face, g.code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
        {
            std::fprintf(stderr, "glyph_probe: U+%04X cannot be rendered\n", g.code);
            return 1;
        }
        const FT_Bitmap& b = face->glyph->bitmap;
        const int left = g.x + (g.w - int(b.width)) / 2, top = g.y + (g.h - int(b.rows)) / 2;
        for (int r = 0; r < int(b.rows); ++r)
            for (int c = 0; c < int(b.width); ++c)
            {
                const int px = left + c, py = top + r;
                if (px < 0 || py < 0 || px >= width || py >= height)
                    continue;
                int& cell = reference[size_t(py) * size_t(width) + size_t(px)];
                cell = std::max(cell, int(b.buffer[r * b.pitch + c]));
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    auto drawn = [&](int x, int y) { return int(pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]); };
    int failures = 0;
    for (const Glyph& g : glyphs)
    {
        double expected = 0, seen = 0;
        int covered = 0, coveredDrawn = 0;
        for (int y = std::max(g.y, 0); y < std::min(g.y + g.h, height); ++y)
            for (int x = std::max(g.x, 0); x < std::min(g.x + g.w, width); ++x)
            {
                const int ref = reference[size_t(y) * size_t(width) + size_t(x)];
                expected += ref / 255.0;
                seen += (drawn(x, y) - background[0]) / double(255 - background[0]);
                if (ref > 127)
                {
                    ++covered;
                    coveredDrawn += drawn(x, y) > 127 ? 1 : 0;
                }
            }
        const bool sumOk = expected > 0 && std::fabs(seen - expected) <= 0.1 * expected;
        const bool shapeOk = covered > 0 && coveredDrawn * 10 >= covered * 9;
        if (!sumOk || !shapeOk)
        {
            std::printf("glyph U+%04X at %d,%d: coverage %.1f of %.1f, %d of %d covered pixels drawn\n", g.code, g.x,
                        g.y, seen, expected, coveredDrawn, covered);
            ++failures;
        }
    }

    // Away from the text the picture is the background, exactly.
    std::vector<char> nearText(size_t(width) * size_t(height), 0);
    for (const Glyph& g : glyphs)
        for (int y = std::max(g.y - 1, 0); y < std::min(g.y + g.h + 1, height); ++y)
            for (int x = std::max(g.x - 1, 0); x < std::min(g.x + g.w + 1, width); ++x)
                nearText[size_t(y) * size_t(width) + size_t(x)] = 1;
    int stray = 0;
    for (int y = regionY; y < regionY + regionH; ++y)
        for (int x = regionX; x < regionX + regionW; ++x)
        {
            if (nearText[size_t(y) * size_t(width) + size_t(x)])
                continue;
            const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (p[0] != background[0] || p[1] != background[1] || p[2] != background[2])
            {
                if (stray++ < 5)
                    std::printf("pixel %d,%d away from the text is %u %u %u\n", x, y, p[0], p[1], p[2]);
            }
        }
    if (stray > 0)
    {
        std::printf("%d pixels away from the text differ from the background\n", stray);
        ++failures;
    }
    std::printf("%zu glyphs checked, %d failures\n", glyphs.size(), failures);
    return failures == 0 ? 0 : 1;
}

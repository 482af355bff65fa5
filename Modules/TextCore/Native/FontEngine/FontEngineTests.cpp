/*
 * Exercises the static FontEngine with an installed DejaVu Sans, using FreeType directly as the
 * reference for face metrics, bitmaps and distance fields. The fixture shuts the engine down
 * around each test, because the current face and the last error belong to the engine and outlive a
 * call. A typical test loads the face, packs glyphs into free rectangles and reads the texels back
 * from an atlas in plain memory. Atlas rows count from the bottom and FreeType's from the top, so
 * comparisons flip the row. Order matters: a lookup changes the last error, which one render mode
 * checks before starting.
 */
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"

#include "platform/fontkit/FontCatalog.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

using namespace TextCore;

namespace
{
    // Nonzero on purpose: a stray zero written into a guard row shows up as well as a stray glyph
    // texel does.
    constexpr uint8_t kAtlasGuard = 0x5A;

    // An 8-bit atlas in plain memory with guard rows around it.
    class BufferAtlas : public AtlasTexture
    {
      public:
        // Allocates height + 2 rows, so a 64 by 64 atlas takes 64 * 66 = 4224 bytes. The texels
        // hold the guard value too until Clear runs, so a test that expects zero around a glyph
        // has to clear first.
        BufferAtlas(int32_t width, int32_t height)
            : width(width), height(height), memory(size_t(width) * size_t(height + 2), kAtlasGuard)
        {
        }
        bool Begin(uint8_t*& texels, int32_t& w, int32_t& h, int32_t& rowBytes) override
        {
            ++begins;
            // Skips the lower guard row, so the engine's row 0 is the second row in memory. The
            // pointer stays owned by the vector and is valid as long as the atlas lives.
            texels = memory.data() + width;
            w = width;
            h = height;
            rowBytes = width;
            return true;
        }
        void Apply() override { ++applies; }
        // Uses the engine's row numbers and adds 1 for the lower guard row: in an atlas 64 wide,
        // row 0, column 3 is byte 67. There is no range check, so callers keep the row and column
        // inside the atlas.
        uint8_t At(int32_t row, int32_t column) const
        {
            return memory[size_t(row + 1) * size_t(width) + size_t(column)];
        }
        // Compares both guard rows byte by byte: the one before row 0 and the one at memory row
        // height + 1, which follows the last texel row.
        bool GuardsIntact() const
        {
            for (int32_t c = 0; c < width; ++c)
                if (memory[size_t(c)] != kAtlasGuard ||
                    memory[size_t(height + 1) * size_t(width) + size_t(c)] != kAtlasGuard)
                    return false;
            return true;
        }
        // Zeroes the texels only. Both guard rows keep their value, so GuardsIntact still means
        // something after a clear.
        void Clear() { std::fill(memory.begin() + width, memory.end() - width, 0); }

        int32_t width, height;
        std::vector<uint8_t> memory;
        int begins = 0, applies = 0;
    };

    class FontEngineTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Drops whatever an earlier test left in the engine, so that the tests can run in any
            // order and the first one really starts without a face.
            FontEngine::Shutdown();
            std::optional<fontkit::FontDescriptor> d = fontkit::FontCatalog::System().DescriptorWithName("DejaVuSans");
            // A fatal failure in SetUp keeps the test body from running, so a machine without the
            // font gets this one message instead of a failure from each expectation.
            ASSERT_TRUE(d.has_value()) << "DejaVu Sans is not installed (scripts/setup)";
            path = d->filePath;
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            font.instanceID = 1234;
            // The engine is given a pointer to the fixture's bytes. They have to stay in place and
            // unchanged while the face is loaded; TearDown shuts the engine down before the
            // fixture's members are destroyed.
            font.fontData = &bytes;
        }
        void TearDown() override { FontEngine::Shutdown(); }

        // Needs a loaded face. Without one the result is kFontEngineNoFace cast to unsigned, which
        // looks like an ordinary index to the caller.
        uint32_t IndexOf(uint32_t code) { return FontEngine::GetGlyphIndex(code); }

        // Adds one glyph to an empty atlas whose free space is a square of `freeSide`.
        bool AddGlyph(uint32_t code, int32_t padding, GlyphRenderMode mode, BufferAtlas& atlas, int32_t freeSide,
                      GlyphMarshallingStruct& g)
        {
            atlas.Clear();
            // The rectangle lists are local, so a second call packs as if the atlas were empty
            // again. Tests that place several glyphs side by side keep their own lists and call
            // the engine directly.
            std::vector<GlyphRect> freeRects = {{0, 0, freeSide, freeSide}}, used;
            int32_t freeCount = 1, usedCount = 0;
            return FontEngine::TryAddGlyphToTexture(IndexOf(code), padding, GlyphPackingMode::kBestShortSideFit,
                                                    freeRects, freeCount, used, usedCount, mode, atlas, g);
        }

        std::string path;
        std::vector<uint8_t> bytes;
        FontEngineFont font;
    };

    TEST_F(FontEngineTest, EntriesWithoutAFaceAnswerWithTheirCodes)
    {
        FaceInfo info;
        // A marker value: finding 77 again after the failed call shows that GetFaceInfo left the
        // caller's struct alone.
        info.pointSize = 77;
        // The index lookup has no separate status, so the error code comes back through the
        // unsigned return value and the expected code needs the same cast.
        EXPECT_EQ(uint32_t(kFontEngineNoFace), FontEngine::GetGlyphIndex('A'));
        EXPECT_EQ(kFontEngineNoFace, FontEngine::GetFaceInfo(info));
        EXPECT_EQ(77, info.pointSize);
        GlyphMarshallingStruct g;
        EXPECT_FALSE(FontEngine::TryGetGlyphWithUnicodeValue('A', 0, g));
        std::vector<GlyphPairAdjustmentRecord> records;
        int32_t count = 0;
        EXPECT_EQ(kFontEngineNoFace, FontEngine::GetGlyphPairAdjustmentTable({1, 2}, records, count));
        BufferAtlas atlas(16, 16);
        EXPECT_EQ(kFontEngineNoFace, FontEngine::RenderGlyphsToTexture(&g, 1, 0, kGlyphRenderSmoothHinted, atlas));
        EXPECT_EQ(kFontEngineInvalidFont, FontEngine::LoadFontFace(nullptr, 20));
        EXPECT_EQ(kFontEngineSuccess, FontEngine::InitFontEngine());

        // Four bytes that are no font. The exact error is left open, only success is ruled out,
        // and the lookup after it shows that the failed load did not leave a face selected.
        std::vector<uint8_t> junk = {0, 1, 2, 3};
        FontEngineFont broken{99, &junk};
        EXPECT_NE(kFontEngineSuccess, FontEngine::LoadFontFace(&broken, 20));
        EXPECT_EQ(uint32_t(kFontEngineNoFace), FontEngine::GetGlyphIndex('A'));
    }

    TEST_F(FontEngineTest, FaceInfoIsTheFacesMetricsAtThePixelSize)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 32));
        // Loading the same font at the same size again has to succeed as well, since callers may
        // repeat a load without tracking what is current.
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 32));
        FaceInfo info;
        ASSERT_EQ(kFontEngineSuccess, FontEngine::GetFaceInfo(info));
        EXPECT_STREQ("DejaVu Sans", info.familyName.c_str());
        EXPECT_STREQ("Book", info.styleName.c_str());
        EXPECT_EQ(32, info.pointSize);

        FT_Library library;
        FT_Face face;
        ASSERT_EQ(0, FT_Init_FreeType(&library));
        ASSERT_EQ(0, FT_New_Face(library, path.c_str(), 0, &face));
        // Font units per pixel at size 32. With 2048 units per em this is 64, so an ascender of
        // 1920 units becomes 30 pixels. The expectations divide the face's design values instead
        // of reading FreeType's scaled size metrics, which are rounded to whole pixels.
        const float d = float(face->units_per_EM) / 32.f;
        EXPECT_FLOAT_EQ(float(face->ascender) / d, info.ascentLine);
        EXPECT_FLOAT_EQ(float(face->descender) / d, info.descentLine);
        EXPECT_FLOAT_EQ(float(face->height) / d, info.lineHeight);
        // The strikethrough offset is tied to the mean line: a mean line of 17.5 pixels gives an
        // offset of 7.
        EXPECT_FLOAT_EQ(info.meanLine / 2.5f, info.strikethroughOffset);
        EXPECT_GT(info.capLine, info.meanLine);
        EXPECT_GT(info.tabWidth, 0.f);
        FT_Done_Face(face);
        FT_Done_FreeType(library);

        // Another size of the cached face.
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 16));
        ASSERT_EQ(kFontEngineSuccess, FontEngine::GetFaceInfo(info));
        EXPECT_EQ(16, info.pointSize);
    }

    TEST_F(FontEngineTest, GlyphLookupsReportMetricsAndMissingCharacters)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 40));
        GlyphMarshallingStruct g;
        ASSERT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue('A', 4, g));
        EXPECT_EQ(IndexOf('A'), g.index);
        EXPECT_GT(g.metrics.horizontalAdvance, 20.f);
        EXPECT_GT(g.glyphRect.width, 0);
        GlyphMarshallingStruct byIndex;
        // The same padding is passed to both lookups so that the two rectangles can be compared
        // directly.
        ASSERT_TRUE(FontEngine::TryGetGlyphWithIndexValue(g.index, 4, byIndex));
        EXPECT_EQ(g.glyphRect, byIndex.glyphRect);
        // U+10FFFD is a private-use code point that the font has no glyph for, so the lookup must
        // fail instead of handing out a substitute glyph. U+25A1, the white square, must be found.
        EXPECT_FALSE(FontEngine::TryGetGlyphWithUnicodeValue(0x10FFFD, 4, g));
        EXPECT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue(0x25A1, 4, g));
    }

    TEST_F(FontEngineTest, KerningPairsCoverEveryOrderedPairOnce)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 20));
        const std::vector<uint32_t> indices = {IndexOf('A'), IndexOf('V'), IndexOf('T'), IndexOf('o')};
        // The three stale records and the count of -1 must both be replaced by the call. Records
        // that were merely appended to would break the empty-table check below.
        std::vector<GlyphPairAdjustmentRecord> records(3);
        int32_t count = -1;
        const int32_t result = FontEngine::GetGlyphPairAdjustmentTable(indices, records, count);
        if (result == kFontEngineNoKerningTable)
        {
            EXPECT_TRUE(records.empty());
            GTEST_SKIP() << "this DejaVu build has no kerning table";
        }
        ASSERT_EQ(kFontEngineSuccess, result);
        EXPECT_EQ(int32_t(records.size()), count);
        // Four glyphs give at most 4 * 4 = 16 ordered pairs, a glyph paired with itself included.
        // Pairs without kerning are left out, which is why a nonzero advance is expected in the
        // loop.
        EXPECT_LE(records.size(), indices.size() * indices.size());
        bool foundAV = false;
        for (const GlyphPairAdjustmentRecord& r : records)
        {
            EXPECT_NE(0.f, r.firstAdjustmentRecord.glyphValueRecord.xAdvance);
            // The whole adjustment sits on the first glyph of a pair: it shortens or widens that
            // glyph's advance, and the second glyph's record stays zero.
            EXPECT_EQ(0.f, r.secondAdjustmentRecord.glyphValueRecord.xAdvance);
            if (r.firstAdjustmentRecord.glyphIndex == indices[0] && r.secondAdjustmentRecord.glyphIndex == indices[1])
            {
                foundAV = true;
                // A negative advance pulls the V towards the A.
                EXPECT_LT(r.firstAdjustmentRecord.glyphValueRecord.xAdvance, 0.f);
            }
        }
        EXPECT_TRUE(foundAV);
    }

    // A bitmap glyph lands in the atlas as FreeType renders it, bottom row first.
    TEST_F(FontEngineTest, ABitmapGlyphIsFreeTypesRenderingFlippedIntoItsRectangle)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 24));
        BufferAtlas atlas(64, 64);
        GlyphMarshallingStruct g;
        ASSERT_TRUE(AddGlyph('R', 2, kGlyphRenderSmoothHinted, atlas, 64, g));
        // One added glyph means exactly one upload of the atlas.
        EXPECT_EQ(1, atlas.applies);
        // The free space starts at 0,0 and the padding is 2, so the glyph's own pixels start at
        // 2,2. The reported rectangle excludes the padding.
        EXPECT_EQ(2, g.glyphRect.x);
        EXPECT_EQ(2, g.glyphRect.y);

        FT_Library library;
        FT_Face face;
        ASSERT_EQ(0, FT_Init_FreeType(&library));
        ASSERT_EQ(0, FT_New_Face(library, path.c_str(), 0, &face));
        // A width of 0 tells FreeType to use the height for both directions. The size must equal
        // the one given to LoadFontFace or the bitmaps will differ.
        FT_Set_Pixel_Sizes(face, 0, 24);
        ASSERT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, 'R'), FT_LOAD_RENDER));
        // A reference into the face's single glyph slot, valid until the next load or until the
        // face is released, so the comparison has to finish before FT_Done_Face.
        const FT_Bitmap& b = face->glyph->bitmap;
        ASSERT_EQ(int32_t(b.width), g.glyphRect.width);
        ASSERT_EQ(int32_t(b.rows), g.glyphRect.height);
        // FreeType's row 0 is the top one and goes to the highest atlas row of the rectangle. With
        // y = 2 and a height of 18, bitmap row 0 is found in atlas row 19 and bitmap row 17 in
        // atlas row 2.
        for (unsigned r = 0; r < b.rows; ++r)
            for (unsigned c = 0; c < b.width; ++c)
                ASSERT_EQ(b.buffer[r * unsigned(b.pitch) + c],
                          atlas.At(g.glyphRect.y + g.glyphRect.height - 1 - int32_t(r), g.glyphRect.x + int32_t(c)))
                    << r << "," << c;
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        // Nothing outside the rectangle.
        for (int32_t row = 0; row < 64; ++row)
        {
            for (int32_t col = 0; col < 64; ++col)
            {
                const bool inside = row >= g.glyphRect.y && row < g.glyphRect.y + g.glyphRect.height &&
                                    col >= g.glyphRect.x && col < g.glyphRect.x + g.glyphRect.width;
                if (!inside)
                {
                    ASSERT_EQ(0, atlas.At(row, col)) << row << "," << col;
                }
            }
        }
        EXPECT_TRUE(atlas.GuardsIntact());
    }

    TEST_F(FontEngineTest, ManyGlyphsFillTheAtlasAsDistanceFieldsUntilItIsFull)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 24));
        BufferAtlas atlas(64, 64);
        atlas.Clear();
        // The string has 17 characters: 16 letters and a space in third place. Every letter occurs
        // once, which lets the order check further down find a glyph's place in the request by its
        // index.
        std::vector<uint32_t> indices;
        for (char16_t c : std::u16string(u"AB CDEFGHIJKLMNOP"))
            indices.push_back(IndexOf(c));
        std::vector<GlyphRect> freeRects = {{0, 0, 63, 63}}, used;
        int32_t freeCount = 1, usedCount = 0;
        std::vector<GlyphMarshallingStruct> glyphs;
        int32_t glyphCount = 0;
        EXPECT_FALSE(FontEngine::TryAddGlyphsToTexture(indices, int32_t(indices.size()), 3,
                                                       GlyphPackingMode::kBestShortSideFit, freeRects, freeCount, used,
                                                       usedCount, kGlyphRenderSDFAA, atlas, glyphs, glyphCount));
        // Listed are the glyphs that fitted and the space, which has no pixels (listed, not
        // packed), in request order; every listed glyph with pixels owns a used rectangle.
        EXPECT_GT(usedCount, 1);
        // Leaving out the space, 16 glyphs have pixels. Fewer used rectangles than that proves the
        // atlas really filled up and the false result did not come from something else.
        EXPECT_LT(usedCount, int32_t(indices.size()) - 1);
        ASSERT_EQ(size_t(glyphCount), glyphs.size());
        // The space is the one listed glyph without a rectangle: if 7 letters are packed, 8 glyphs
        // are listed. It is listed third because A and B fit before it.
        EXPECT_EQ(usedCount + 1, glyphCount);
        EXPECT_EQ(indices[2], glyphs[2].index);
        EXPECT_EQ(0, glyphs[2].glyphRect.width);
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            if (i > 0)
            {
                EXPECT_LT(std::find(indices.begin(), indices.end(), glyphs[i - 1].index),
                          std::find(indices.begin(), indices.end(), glyphs[i].index));
            }
            if (glyphs[i].glyphRect.width == 0)
                continue;
            const GlyphRect& g = glyphs[i].glyphRect;
            int32_t owners = 0;
            for (int32_t u = 0; u < usedCount; ++u)
            {
                // A glyph's rectangle must lie wholly inside a single used rectangle. Zero owners
                // would mean it is drawn from space that was not reserved, two that reserved
                // rectangles overlap.
                const GlyphRect& r = used[size_t(u)];
                owners +=
                    g.x >= r.x && g.y >= r.y && g.x + g.width <= r.x + r.width && g.y + g.height <= r.y + r.height;
            }
            EXPECT_EQ(1, owners) << "glyph " << glyphs[i].index << " is drawn from a rectangle it does not own";
        }
        // The first glyph's centre column is inside the 'A' somewhere: above the outline value.
        const GlyphRect& a = glyphs[0].glyphRect;
        uint8_t most = 0;
        for (int32_t row = a.y; row < a.y + a.height; ++row)
            most = std::max(most, atlas.At(row, a.x + a.width / 2));
        EXPECT_GT(most, 128);
        // Padding texels at the rectangle's corner lie outside.
        EXPECT_LT(atlas.At(a.y - 3, a.x - 3), 128);
        EXPECT_TRUE(atlas.GuardsIntact());
        EXPECT_EQ(1, FontEngine::GetJobState());
    }

    TEST_F(FontEngineTest, UpsampledDistanceFieldsKeepMetricsInAtlasTexels)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 20));
        GlyphMarshallingStruct plain;
        ASSERT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue('W', 4, plain));
        BufferAtlas atlas(64, 64);
        GlyphMarshallingStruct g;
        ASSERT_TRUE(AddGlyph('W', 2, kGlyphRenderSDF8, atlas, 63, g));
        // Metrics left at the larger scale would miss these tolerances by far: an advance of 20
        // reported at twice the scale would read 40. A small difference is allowed, because the
        // plain lookup and the upsampled one need not round alike.
        EXPECT_NEAR(plain.metrics.horizontalAdvance, g.metrics.horizontalAdvance, 1.f);
        EXPECT_NEAR(float(plain.glyphRect.width), float(g.glyphRect.width), 2.f);
        EXPECT_TRUE(atlas.GuardsIntact());
    }

    TEST_F(FontEngineTest, RectanglesBeyondTheAtlasAndUnknownModesWriteNothingOutside)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 24));
        BufferAtlas atlas(32, 32);
        atlas.Clear();
        GlyphMarshallingStruct g;
        ASSERT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue('M', 4, g));
        // The glyph starts 4 columns before the right edge of the 32 texel atlas and 5 rows below
        // its bottom, so it has to be clipped on both sides. That is not an error: the call
        // returns 0 and still uploads the atlas.
        g.glyphRect.x = 28;
        g.glyphRect.y = -5;
        EXPECT_EQ(0, FontEngine::RenderGlyphsToTexture(&g, 1, 4, kGlyphRenderSDFAA, atlas));
        EXPECT_TRUE(atlas.GuardsIntact());
        EXPECT_EQ(1, atlas.applies);

        BufferAtlas untouched(32, 32);
        untouched.Clear();
        std::vector<GlyphRect> freeRects = {{0, 0, 32, 32}}, used;
        int32_t freeCount = 1, usedCount = 0;
        // An unknown mode has to be turned down before anything is packed, otherwise the caller
        // would lose atlas space to a glyph that is not drawn. Hence no used rectangle and no
        // upload.
        EXPECT_FALSE(FontEngine::TryAddGlyphToTexture(IndexOf('M'), 0, GlyphPackingMode::kBestShortSideFit, freeRects,
                                                      freeCount, used, usedCount, GlyphRenderMode(0x1234), untouched,
                                                      g));
        EXPECT_EQ(0, usedCount);
        EXPECT_EQ(0, untouched.applies);
        FontEngine::ResetAtlasTexture(atlas);
        for (int32_t r = 0; r < 32; ++r)
            for (int32_t c = 0; c < 32; ++c)
                ASSERT_EQ(0, atlas.At(r, c));
    }

    // A glyph FreeType cannot load is a failure in every mode, and its record comes back empty
    // rather than holding what the caller passed in.
    TEST_F(FontEngineTest, AGlyphThatDoesNotLoadIsReportedEmptyInEveryMode)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 24));
        // Far above 65535, the highest index a TrueType font can hold, so FreeType cannot load it
        // from any such font.
        const uint32_t missing = 0x7FFFFF;
        const GlyphRenderMode modes[] = {kGlyphRenderSmoothHinted, kGlyphRenderSmoothNoHinting,
                                         kGlyphRenderRasterHinted, kGlyphRenderRasterNoHinting,
                                         kGlyphRenderSDF,          kGlyphRenderSDF8,
                                         kGlyphRenderSDFAA,        kGlyphRenderSDFAANoHinting};
        for (GlyphRenderMode mode : modes)
        {
            SCOPED_TRACE(int(mode));
            BufferAtlas atlas(32, 32);
            atlas.Clear();
            GlyphMarshallingStruct g;
            // Does two jobs: it fills the record with M's values, so that an empty record
            // afterwards must come from the engine, and it ends with a successful load, which
            // clears the error the previous round left behind. Without that, the brute-force modes
            // would refuse to start and the failing load would not be reached.
            ASSERT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue('M', 4, g));
            std::vector<GlyphRect> freeRects = {{0, 0, 32, 32}}, used;
            int32_t freeCount = 1, usedCount = 0;
            EXPECT_FALSE(FontEngine::TryAddGlyphToTexture(missing, 1, GlyphPackingMode::kBestShortSideFit, freeRects,
                                                          freeCount, used, usedCount, mode, atlas, g));
            // The index is the one field that survives, so the caller can still tell which request
            // failed.
            EXPECT_EQ(missing, g.index);
            EXPECT_EQ(GlyphRect{}, g.glyphRect);
            EXPECT_EQ(0.f, g.metrics.horizontalAdvance);
            EXPECT_EQ(0.f, g.metrics.width);
            EXPECT_EQ(0, usedCount);
            // The single free rectangle is neither split nor taken: a glyph that fails to load
            // costs no space.
            EXPECT_EQ(1, freeCount);
            EXPECT_NE(0, FontEngine::GetLastError());
            for (int32_t r = 0; r < 32; ++r)
                for (int32_t c = 0; c < 32; ++c)
                    ASSERT_EQ(0, atlas.At(r, c));
        }
    }

    // In a list, the glyph that does not load keeps its place as an empty record; the others
    // are packed and drawn.
    TEST_F(FontEngineTest, AGlyphThatDoesNotLoadKeepsItsPlaceInAList)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 24));
        const uint32_t missing = 0x7FFFFF;
        struct Case
        {
            GlyphRenderMode mode;
            size_t missingAt;
        };
        // The failing glyph comes first, in the middle and last. The final case has it in the
        // middle of a brute-force list, where the L after it must still be packed: the check for
        // an earlier error holds back the start of a call, not the glyphs that follow a failure
        // within it.
        const Case cases[] = {
            {kGlyphRenderSmoothHinted, 0}, {kGlyphRenderSmoothHinted, 1}, {kGlyphRenderSDFAA, 2}, {kGlyphRenderSDF, 1}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << int(c.mode) << " at " << c.missingAt);
            std::vector<uint32_t> indices = {IndexOf('H'), IndexOf('E'), IndexOf('L')};
            indices[c.missingAt] = missing;
            // A good load first: the brute-force mode refuses to start over an earlier error.
            GlyphMarshallingStruct probe;
            ASSERT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue('M', 4, probe));
            BufferAtlas atlas(128, 128);
            atlas.Clear();
            std::vector<GlyphRect> freeRects = {{0, 0, 127, 127}}, used;
            int32_t freeCount = 1, usedCount = 0;
            std::vector<GlyphMarshallingStruct> glyphs;
            int32_t glyphCount = 0;
            EXPECT_FALSE(FontEngine::TryAddGlyphsToTexture(indices, 3, 2, GlyphPackingMode::kBestShortSideFit,
                                                           freeRects, freeCount, used, usedCount, c.mode, atlas, glyphs,
                                                           glyphCount));
            // Unlike glyphs that find no room, which are left off the list, a glyph that fails to
            // load still counts. Three records come back while only two rectangles are used, and
            // the call as a whole returns false.
            ASSERT_EQ(3, glyphCount);
            ASSERT_EQ(3u, glyphs.size());
            EXPECT_EQ(2, usedCount);
            for (size_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(indices[i], glyphs[i].index);
                if (i == c.missingAt)
                {
                    EXPECT_EQ(GlyphRect{}, glyphs[i].glyphRect);
                    EXPECT_EQ(0.f, glyphs[i].metrics.horizontalAdvance);
                }
                else
                {
                    EXPECT_GT(glyphs[i].glyphRect.width, 0);
                    EXPECT_GT(glyphs[i].metrics.horizontalAdvance, 0.f);
                }
            }
            EXPECT_TRUE(atlas.GuardsIntact());
        }
    }

    // The pair table is every ordered pair of the list: past kMaxPairTableGlyphs glyphs it is
    // refused with its own code and an empty table instead of growing with the square.
    TEST_F(FontEngineTest, PairTablesAreRefusedPastTheirGlyphLimit)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 20));
        std::vector<GlyphPairAdjustmentRecord> records(5);
        int32_t count = -1;
        const std::vector<uint32_t> av = {IndexOf('A'), IndexOf('V')};
        // Asks with a short list first, so that a font without kerning skips the test before the
        // limits are tried.
        if (FontEngine::GetGlyphPairAdjustmentTable(av, records, count) == kFontEngineNoKerningTable)
            GTEST_SKIP() << "this DejaVu build has no kerning table";

        struct Case
        {
            size_t glyphs;
            int32_t expected;
        };
        // Checks one glyph past the limit, far past it, and exactly at it, where the table must
        // still be built. 100000 glyphs would make 10,000,000,000 pairs, more than the int32_t
        // count can hold.
        const Case cases[] = {{kMaxPairTableGlyphs + 1, kFontEngineTooManyGlyphs},
                              {100000, kFontEngineTooManyGlyphs},
                              {kMaxPairTableGlyphs, kFontEngineSuccess}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.glyphs);
            // The font's first glyphs in order ('A' and 'V' among them); past the font's own
            // count the indices only have no kerning.
            std::vector<uint32_t> indices(c.glyphs);
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = uint32_t(i + 1);
            records.assign(3, GlyphPairAdjustmentRecord{});
            count = -1;
            EXPECT_EQ(c.expected, FontEngine::GetGlyphPairAdjustmentTable(indices, records, count));
            // Holds for the refusal too: the three stale records are gone and the count is 0
            // instead of -1.
            EXPECT_EQ(int32_t(records.size()), count);
            if (c.expected == kFontEngineTooManyGlyphs)
            {
                EXPECT_TRUE(records.empty());
                continue;
            }
            bool foundAV = false;
            for (const GlyphPairAdjustmentRecord& r : records)
                foundAV |= r.firstAdjustmentRecord.glyphIndex == av[0] && r.secondAdjustmentRecord.glyphIndex == av[1];
            EXPECT_TRUE(foundAV);
        }
    }

    // The anti-aliased distance field of a large glyph against FreeType's own signed distance
    // renderer (spread 8, 128 on the outline, inside above). Both are aligned by their bitmap
    // origins; wherever FreeType puts a texel 1.5 texels or more from the outline the two agree
    // on the side, and their distances agree within a texel until either saturates.
    TEST_F(FontEngineTest, CoverageDistanceFieldsAgreeWithFreeTypesDistanceRenderer)
    {
        // The spread of 8 is FreeType's default and is not set here; it has to match for the
        // conversion of the reference values below.
        constexpr int32_t kSize = 90, kPadding = 8, kSpread = 8;
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, kSize));
        FT_Library library;
        FT_Face face;
        ASSERT_EQ(0, FT_Init_FreeType(&library));
        ASSERT_EQ(0, FT_New_Face(library, path.c_str(), 0, &face));
        FT_Set_Pixel_Sizes(face, 0, kSize);
        for (char16_t code : std::u16string(u"Ag@"))
        {
            SCOPED_TRACE(char(code));
            BufferAtlas atlas(256, 256);
            GlyphMarshallingStruct g;
            ASSERT_TRUE(AddGlyph(code, kPadding, kGlyphRenderSDFAANoHinting, atlas, 256, g));

            // The coverage bitmap the field was made from: its origin.
            ASSERT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_HINTING | FT_LOAD_RENDER));
            // Copied out now, because the next load reuses the same glyph slot and overwrites both
            // values. The unhinted load matches the unhinted mode given to AddGlyph; hinting would
            // move the outline.
            const int32_t coverageLeft = face->glyph->bitmap_left, coverageTop = face->glyph->bitmap_top;
            ASSERT_EQ(int32_t(face->glyph->bitmap.width), g.glyphRect.width);
            ASSERT_EQ(int32_t(face->glyph->bitmap.rows), g.glyphRect.height);

            // Loaded a second time without FT_LOAD_RENDER, so that the slot holds an outline again
            // for the distance renderer to work on.
            ASSERT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_HINTING));
            ASSERT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF));
            const FT_Bitmap& b = face->glyph->bitmap;
            // FreeType's field is larger than the coverage bitmap by its spread, so both offsets
            // come out near -8. bitmap_top counts upwards while rows count downwards, which is why
            // the vertical difference is taken the other way round.
            const int32_t dx = face->glyph->bitmap_left - coverageLeft;
            const int32_t dy = coverageTop - face->glyph->bitmap_top;
            int compared = 0, sideMismatches = 0, distanceMismatches = 0;
            float worst = 0.f;
            for (int32_t r = 0; r < int32_t(b.rows); ++r)
            {
                for (int32_t c = 0; c < int32_t(b.width); ++c)
                {
                    // Row i, column j of the coverage bitmap (negative in the padding).
                    const int32_t i = r + dy, j = c + dx;
                    if (i < -kPadding || j < -kPadding || i >= g.glyphRect.height + kPadding ||
                        j >= g.glyphRect.width + kPadding)
                        continue;
                    // Converts to texels from the outline: a byte of 192 is (192 - 128) * 8 / 128
                    // = 4 texels inside. The limit of 1.5 leaves out bytes less than 24 away from
                    // 128, where the side is too close to call for a field made from coverage.
                    const float reference = (float(b.buffer[r * b.pitch + c]) - 128.f) * float(kSpread) / 128.f;
                    if (std::fabs(reference) < 1.5f)
                        continue;
                    const uint8_t ours = atlas.At(g.glyphRect.y + g.glyphRect.height - 1 - i, g.glyphRect.x + j);
                    // The engine's bytes span 2 * 8 + 2 = 18 texels, with the outline at 127.5:
                    // 255 means 9 texels inside, 0 means 9 outside, and 191 about 4.5 inside. The
                    // scale follows the padding, so changing kPadding changes it too.
                    const float distance = (float(ours) - 127.5f) * float(2 * kPadding + 2) / 255.f;
                    ++compared;
                    if ((reference > 0.f) != (distance > 0.f))
                        ++sideMismatches;
                    // Distances are compared only below 7 texels and away from 0 and 255, since a
                    // saturated byte gives only a lower bound for the distance. The side is
                    // compared for these texels as well.
                    if (std::fabs(reference) < float(kSpread) - 1.f && ours != 0 && ours != 255)
                    {
                        worst = std::max(worst, std::fabs(reference - distance));
                        if (std::fabs(reference - distance) > 1.f)
                            ++distanceMismatches;
                    }
                }
            }
            // Guards against an empty comparison: a wrong offset that skipped nearly all texels
            // would otherwise pass with zero mismatches.
            EXPECT_GT(compared, 1000);
            EXPECT_EQ(0, sideMismatches);
            EXPECT_EQ(0, distanceMismatches) << "worst " << worst;
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // The brute-force mode without upsampling starts only when the last FreeType call
    // succeeded: after a failed load it fails at once, writing nothing, until a load succeeds.
    TEST_F(FontEngineTest, TheUnsampledBruteForceModeRefusesToStartOverAnEarlierError)
    {
        ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 24));
        GlyphMarshallingStruct placed, g;
        // Has to come before the failing lookup. Fetching this record later would be a successful
        // load and would clear the error the test needs.
        ASSERT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue('M', 4, placed));
        placed.glyphRect.x = 4;
        placed.glyphRect.y = 4;
        EXPECT_FALSE(FontEngine::TryGetGlyphWithIndexValue(0x7FFFFF, 4, g));
        const int32_t error = FontEngine::GetLastError();
        ASSERT_NE(0, error);

        BufferAtlas atlas(64, 64);
        atlas.Clear();
        std::vector<GlyphRect> freeRects = {{0, 0, 64, 64}}, used;
        int32_t freeCount = 1, usedCount = 0;
        EXPECT_FALSE(FontEngine::TryAddGlyphToTexture(IndexOf('M'), 2, GlyphPackingMode::kBestShortSideFit, freeRects,
                                                      freeCount, used, usedCount, kGlyphRenderSDF, atlas, g));
        EXPECT_EQ(0, usedCount);
        // Returns the earlier error unchanged, even after the refused call above: a refusal
        // neither clears nor replaces it, so a retry without a good load fails the same way.
        EXPECT_EQ(error, FontEngine::RenderGlyphsToTexture(&placed, 1, 2, kGlyphRenderSDF, atlas));
        for (int32_t r = 0; r < 64; ++r)
            for (int32_t c = 0; c < 64; ++c)
                ASSERT_EQ(0, atlas.At(r, c));

        // The anti-aliased modes are not held back by it.
        EXPECT_TRUE(FontEngine::TryAddGlyphToTexture(IndexOf('M'), 2, GlyphPackingMode::kBestShortSideFit, freeRects,
                                                     freeCount, used, usedCount, kGlyphRenderSDFAA, atlas, g));
        // Counts from zero because the refused call left the free rectangles as they were. The
        // lists are then carried on, so the N below goes into the space the M left over and makes
        // it 2.
        EXPECT_EQ(1, usedCount);
        // After a good load the brute-force mode runs.
        ASSERT_TRUE(FontEngine::TryGetGlyphWithUnicodeValue('M', 4, g));
        EXPECT_TRUE(FontEngine::TryAddGlyphToTexture(IndexOf('N'), 2, GlyphPackingMode::kBestShortSideFit, freeRects,
                                                     freeCount, used, usedCount, kGlyphRenderSDF, atlas, g));
        EXPECT_EQ(2, usedCount);
        EXPECT_TRUE(atlas.GuardsIntact());
    }

} // namespace

/*
 * Checks glyph rendering, face lookup, the installed-font table and the fallback name list against
 * real DejaVu font files. Rendering tests compare with a reference glyph from RenderDirect, and
 * lookup tests count the catalog's match queries to tell a remembered answer from a new search.
 * One fixture sees no installed fonts, which forces synthetic styles; its base sees the installed
 * ones. The default font, the FreeType library and the name lists are shared by the whole process,
 * so a test that changes one puts it back or clears it before it ends.
 */
#include "Modules/TextRendering/Public/DynamicFontFreeType.h"

#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cstring>

using font_tests::DirectGlyph;
using font_tests::DynamicFontTest;
using font_tests::ErrorCapture;
using font_tests::GlyphPixels;
using font_tests::RenderDirect;

namespace
{
    // With no installed face to find, a bold or italic request ends at the embedded regular face,
    // and the synthetic path has to run.
    class EmbeddedOnlyFontTest : public DynamicFontTest
    {
      protected:
        EmbeddedOnlyFontTest() : DynamicFontTest(Installed::kNothing) {}
    };

    // With nothing installed, a regular embedded face serves every style by shearing and
    // emboldening; each glyph must be FreeType's own rendering, byte for byte.
    TEST_F(EmbeddedOnlyFontTest, RasterizedGlyphsAreFreeTypesOwnByteForByte)
    {
        FontImpl& font = MakeFont(m_RegularPath);
        // No name was passed to MakeFont: this one was read from the face and put at the front of
        // the list.
        ASSERT_EQ("DejaVu Sans", font.m_FontNames.at(0));

        // `mode` and `loadFlags` go together: the flags are what the font should derive from that
        // mode, and the reference glyph is rendered with them directly.
        struct Case
        {
            uint32_t code;
            int size;
            uint32_t style;
            float scale;
            int32_t mode;
            FT_Int32 loadFlags;
            // Size 20 gives 20 / 55, raised to the minimum of 1; size 110 gives 2. A 0 leaves out
            // the check of the rise, as in the bold italic row, where the scale of 1.5 would also
            // divide the rise.
            float expectedStrength; // synthetic bold, in pixels of the scaled size
        } cases[] = {
            {'A', 20, kFontStyleNormal, 1.f, kFontRenderingModeSmooth, FT_LOAD_NO_HINTING, 0.f},
            {'g', 16, kFontStyleNormal, 2.f, kFontRenderingModeHintedSmooth, FT_LOAD_DEFAULT, 0.f},
            {'W', 20, kFontStyleBold, 1.f, kFontRenderingModeSmooth, FT_LOAD_NO_HINTING, 1.f},
            {'W', 110, kFontStyleBold, 1.f, kFontRenderingModeSmooth, FT_LOAD_NO_HINTING, 2.f},
            {'f', 24, kFontStyleItalic, 1.f, kFontRenderingModeOSDefault, FT_LOAD_NO_HINTING, 0.f},
            {'R', 20, kFontStyleNormal, 1.f, kFontRenderingModeHintedRaster, FT_LOAD_TARGET_MONO, 0.f},
            {0xE9, 30, kFontStyleBold | kFontStyleItalic, 1.5f, kFontRenderingModeSmooth, FT_LOAD_NO_HINTING, 0.f},
        };
        // The rows share one font and so one face: the upright 'R' after the italic 'f' also shows
        // that the shear does not stay behind.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "code " << c.code << " size " << c.size << " style " << c.style);
            font.m_FontRenderingMode = c.mode;
            RasterizedGlyph out;
            ASSERT_TRUE(font.RasterizeGlyph(c.code, c.size, c.style, c.scale, out));
            ASSERT_NE(nullptr, out.bytes);
            DirectGlyph ref = RenderDirect(m_RegularPath, c.code, c.size, c.scale, c.loadFlags,
                                           c.style & kFontStyleItalic, c.style & kFontStyleBold);
            // Sizes are settled first, because the pixel comparison below reads both buffers by
            // them. Each side passes its own pitch, since converted rows are padded and the two
            // may differ.
            ASSERT_EQ(ref.width, out.width);
            ASSERT_EQ(ref.rows, out.rows);
            EXPECT_EQ(GlyphPixels(ref.bytes.data(), ref.width, ref.rows, ref.pitch),
                      GlyphPixels(out.bytes, out.width, out.rows, out.pitch));
            EXPECT_FLOAT_EQ(ref.left, out.vert.x);
            EXPECT_FLOAT_EQ(ref.top, out.vert.y);
            // The bitmap is in scaled pixels and the quad is not: at scale 2 the quad is half as
            // wide as the bitmap.
            EXPECT_FLOAT_EQ(float(out.width) / c.scale, out.vert.width);
            EXPECT_FLOAT_EQ(-float(out.rows) / c.scale, out.vert.height);
            EXPECT_FLOAT_EQ(ref.advance, out.advance);
            if (c.expectedStrength != 0.f)
            {
                // The quad rises by the emboldening strength over the plain glyph's top.
                DirectGlyph plain = RenderDirect(m_RegularPath, c.code, c.size, c.scale, c.loadFlags, false, false);
                // Holds without dividing by the scale because the rows with a strength have scale
                // 1.
                EXPECT_FLOAT_EQ(plain.top + c.expectedStrength, out.vert.y);
                EXPECT_GT(out.width, plain.width);
            }
            if (c.mode == kFontRenderingModeHintedRaster)
            {
                std::vector<uint8_t> px = GlyphPixels(out.bytes, out.width, out.rows, out.pitch);
                // Monochrome has two levels, stretched by a factor of 255, so nothing lies between
                // 0 and 255.
                EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t b) { return b == 0 || b == 255; }));
                // A blank bitmap would pass the check above, so at least one pixel must be set.
                EXPECT_NE(px.end(), std::find(px.begin(), px.end(), 255));
            }
        }
    }

    TEST_F(EmbeddedOnlyFontTest, AnItalicRequestShearsTheRegularFaceToTheRight)
    {
        FontImpl& font = MakeFont(m_RegularPath);
        RasterizedGlyph upright, sheared;
        ASSERT_TRUE(font.RasterizeGlyph('l', 40, kFontStyleNormal, 1.f, upright));
        // Copied before the next call: both glyphs are rendered into the same face's slot, and the
        // second replaces the pixels of the first.
        std::vector<uint8_t> a = GlyphPixels(upright.bytes, upright.width, upright.rows, upright.pitch);
        ASSERT_TRUE(font.RasterizeGlyph('l', 40, kFontStyleItalic, 1.f, sheared));
        // A vertical stem of height h leans h / 4 to the right.
        EXPECT_EQ(upright.rows, sheared.rows);
        // A stem 28 rows high should grow about 7 pixels wider; the tolerance of 2 allows for
        // edges rounded out to whole pixels.
        EXPECT_NEAR(float(upright.width) + float(upright.rows) * 0.25f, float(sheared.width), 2.f);
        EXPECT_NE(a, GlyphPixels(sheared.bytes, sheared.width, sheared.rows, sheared.pitch));
    }

    TEST_F(EmbeddedOnlyFontTest, GlyphsWithoutPixelsOrFacesAnswerAsDocumented)
    {
        FontImpl& font = MakeFont(m_RegularPath);
        RasterizedGlyph space;
        // A pointer that is not null to begin with, so that finding null afterwards proves the
        // call wrote it.
        space.bytes = reinterpret_cast<const uint8_t*>("guard");
        ASSERT_TRUE(font.RasterizeGlyph(' ', 20, kFontStyleNormal, 1.f, space));
        EXPECT_EQ(nullptr, space.bytes);
        // The product is used because either side being 0 makes the glyph empty.
        EXPECT_EQ(0, space.width * space.rows);
        EXPECT_GT(space.advance, 0.f);

        // A character no face has: nothing written.
        RasterizedGlyph missing;
        // An arbitrary mark that would be lost if the failed call wrote its result.
        missing.width = 77;
        EXPECT_FALSE(font.RasterizeGlyph(0x10FFFD, 20, kFontStyleNormal, 1.f, missing));
        EXPECT_EQ(77, missing.width);
        // Size 0 is the font's size.
        RasterizedGlyph atZero, atFontSize;
        // Both results are compared by size and advance, not by pixels, since the second call may
        // reuse the buffer of the first.
        ASSERT_TRUE(font.RasterizeGlyph('A', 0, kFontStyleNormal, 1.f, atZero));
        ASSERT_TRUE(font.RasterizeGlyph('A', font.m_FontSize, kFontStyleNormal, 1.f, atFontSize));
        EXPECT_EQ(atFontSize.rows, atZero.rows);
        EXPECT_FLOAT_EQ(atFontSize.advance, atZero.advance);
    }

    TEST_F(EmbeddedOnlyFontTest, AnUnknownRenderingModeIsReportedOnEveryGlyphAndRendersUnhinted)
    {
        FontImpl& font = MakeFont(m_RegularPath);
        // A value that reaches the default branch of the mode switch.
        font.m_FontRenderingMode = 7;
        ErrorCapture errors;
        RasterizedGlyph out;
        ASSERT_TRUE(font.RasterizeGlyph('A', 20, kFontStyleNormal, 1.f, out));
        // Taken before the second call, which renders into the same slot.
        std::vector<uint8_t> px = GlyphPixels(out.bytes, out.width, out.rows, out.pitch);
        ASSERT_TRUE(font.RasterizeGlyph('A', 20, kFontStyleNormal, 1.f, out));
        // The mode is turned into load flags once for each glyph, so two glyphs give two reports.
        EXPECT_EQ(2, errors.Count("Unknown font rendering mode."));
        DirectGlyph ref = RenderDirect(m_RegularPath, 'A', 20, 1.f, FT_LOAD_NO_HINTING, false, false);
        EXPECT_EQ(GlyphPixels(ref.bytes.data(), ref.width, ref.rows, ref.pitch), px);
    }

    TEST_F(EmbeddedOnlyFontTest, UnreadableEmbeddedDataIsReportedAndTheDefaultFontServes)
    {
        // Made first, so that its metrics are in place when the broken font copies them.
        FontImpl& fallback = MakeFont(m_RegularPath);
        FontImpl::SetDefaultFont(&fallback);
        ErrorCapture errors;
        // Built by hand so that the data, the names and the moment of loading are under the test's
        // control.
        m_Fonts.push_back(std::make_unique<FontImpl>());
        FontImpl& broken = *m_Fonts.back();
        broken.m_FontData = {0x00, 0x01, 0x00, 0x00, 0xde, 0xad};
        broken.m_FontNames = {core::string("Nowhere Sans")};
        broken.LoadEmbeddedFaces();
        EXPECT_EQ(1, errors.Count("Failed to load font from memory"));
        // The family name is added only once a face has opened, so the list still holds the one
        // name given.
        ASSERT_EQ(1u, broken.m_FontNames.size());
        // Metrics come from the default font; glyphs too.
        EXPECT_FLOAT_EQ(fallback.m_Ascent, broken.m_Ascent);
        EXPECT_FLOAT_EQ(fallback.m_LineSpacing, broken.m_LineSpacing);
        RasterizedGlyph out;
        EXPECT_TRUE(broken.RasterizeGlyph('A', 20, kFontStyleNormal, 1.f, out));
        // Takes the default away for the last check, and also keeps the shared pointer from
        // outliving the fixture's font.
        FontImpl::SetDefaultFont(nullptr);
        EXPECT_FALSE(broken.RasterizeGlyph('A', 20, kFontStyleNormal, 1.f, out));
    }

    TEST_F(EmbeddedOnlyFontTest, AscentAndLineSpacingComeFromTheFaceAtTheFontSize)
    {
        FontImpl& font = MakeFont(m_RegularPath, {}, 32);
        // A library of the test's own, so the expected numbers do not depend on the shared one or
        // on the size last set on the font's face.
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        ASSERT_EQ(0, FT_Init_FreeType(&library));
        ASSERT_EQ(0, FT_New_Face(library, m_RegularPath.c_str(), 0, &face));
        FT_Set_Pixel_Sizes(face, 32, 0);
        // The same sum as the font makes: at 32 pixels per EM and 2048 units, each unit is 1/64
        // pixel.
        float perUnit = float(face->size->metrics.y_ppem) / float(face->units_per_EM);
        EXPECT_FLOAT_EQ(float(face->ascender) * perUnit, font.m_Ascent);
        EXPECT_FLOAT_EQ(float(face->height) * perUnit, font.m_LineSpacing);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    TEST_F(EmbeddedOnlyFontTest, AnEmbeddedBoldFaceAlsoAnswersRegularRequests)
    {
        FontImpl& font = MakeFont(m_BoldPath);
        FaceMap& faces = font.GetFaceMap();
        // One file, two keys: its real style and the regular style it also answers.
        ASSERT_EQ(2u, faces.size());
        FT_Face bold = faces.at(FaceKey{"DejaVu Sans", kFontStyleBold}).get();
        FT_Face regular = faces.at(FaceKey{"DejaVu Sans", kFontStyleNormal}).get();
        ASSERT_NE(nullptr, bold);
        ASSERT_NE(nullptr, regular);
        // They must be separate faces, because each handle in the map closes its own.
        EXPECT_NE(bold, regular);
        // The key says regular but the face still reports bold, and it is this flag, not the key,
        // that stops a second emboldening.
        EXPECT_TRUE(regular->style_flags & FT_STYLE_FLAG_BOLD);
        // Its own bold is not emboldened again: the glyph equals the file's rendering.
        RasterizedGlyph out;
        ASSERT_TRUE(font.RasterizeGlyph('B', 24, kFontStyleBold, 1.f, out));
        // Rendered without synthetic bold, so any extra strength would show as a difference.
        DirectGlyph ref = RenderDirect(m_BoldPath, 'B', 24, 1.f, FT_LOAD_NO_HINTING, false, false);
        EXPECT_EQ(GlyphPixels(ref.bytes.data(), ref.width, ref.rows, ref.pitch),
                  GlyphPixels(out.bytes, out.width, out.rows, out.pitch));
    }

    TEST_F(EmbeddedOnlyFontTest, FreeTypeMemoryIsTheFontLabelsAndIsReturned)
    {
        // Drops whatever the fixture or an earlier test left, so that the baseline holds no
        // library memory.
        DynamicFontFreeType::CleanupLibrary();
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemFont);
        DynamicFontFreeType::InitializeLibrary();
        FontImpl& font = MakeFont(m_RegularPath);
        RasterizedGlyph out;
        // Bold on a regular face makes FreeType copy and enlarge the bitmap, so those allocations
        // are counted as well.
        ASSERT_TRUE(font.RasterizeGlyph('Q', 64, kFontStyleBold, 1.f, out));
        EXPECT_GT(MemoryManager::GetAllocatedBytes(kMemFont), before);
        // Faces are closed before the library that made them; `font` refers to nothing from here
        // on.
        m_Fonts.clear();
        DynamicFontFreeType::CleanupLibrary();
        EXPECT_EQ(before, MemoryManager::GetAllocatedBytes(kMemFont));
        // Leaves the library wanted again, as it was before the test took it down.
        DynamicFontFreeType::InitializeLibrary();
    }

    // The installed DejaVu fonts stand in for the device's fonts.
    TEST_F(DynamicFontTest, ABoldRequestTakesTheInstalledBoldFaceUnemboldened)
    {
        // The embedded face is regular only, so the bold key is missing from the font's map and
        // the search goes on to the installed fonts before it settles for the regular face.
        FontImpl& font = MakeFont(m_RegularPath);
        RasterizedGlyph out;
        ASSERT_TRUE(font.RasterizeGlyph('W', 20, kFontStyleBold, 1.f, out));
        // The reference is the bold file with no synthetic bold: a face that reports itself bold
        // is not thickened.
        DirectGlyph ref = RenderDirect(m_BoldPath, 'W', 20, 1.f, FT_LOAD_NO_HINTING, false, false);
        ASSERT_EQ(ref.width, out.width);
        EXPECT_EQ(GlyphPixels(ref.bytes.data(), ref.width, ref.rows, ref.pitch),
                  GlyphPixels(out.bytes, out.width, out.rows, out.pitch));
        EXPECT_FLOAT_EQ(ref.top, out.vert.y);
        // The lookup also leaves the file's path and face index in the table, ready for other
        // fonts.
        const SystemFontEntry* entry = SystemFontTable::Get().FindResolved(FaceKey{"DejaVu Sans", kFontStyleBold});
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(m_BoldPath, entry->path.c_str());
        EXPECT_EQ(0, entry->faceIndex);
    }

    TEST_F(DynamicFontTest, ANameWithABoldSuffixIsTriedAsWrittenThenAsFamilyAndStyle)
    {
        // No embedded file, just a name, so each face must come from the installed fonts.
        FontImpl& font = MakeFont("", {core::string("DejaVu Sans Bold")});
        uint64_t asked = m_Installed.Catalog().MatchQueryCount();
        // "DejaVu Sans Bold" in regular style misses; with " Bold" cut off and the bold bit added,
        // "DejaVu Sans" matches.
        FT_Face face = FontImpl::FindFaceForCharacter(font.GetFaceMap(), font.m_FontNames, {}, kFontStyleNormal, 'A');
        ASSERT_NE(nullptr, face);
        EXPECT_STREQ("DejaVu Sans", face->family_name);
        EXPECT_TRUE(face->style_flags & FT_STYLE_FLAG_BOLD);
        const SystemFontEntry* asWritten = SystemFontTable::Get().Find(FaceKey{"DejaVu Sans Bold", kFontStyleNormal});
        ASSERT_NE(nullptr, asWritten);
        EXPECT_TRUE(asWritten->path.empty()); // a remembered miss
        EXPECT_EQ(0, asWritten->faceIndex);
        // The name as written was already a remembered miss (the ascent lookup asked for it).
        EXPECT_EQ(asked + 1, m_Installed.Catalog().MatchQueryCount());
    }

    TEST_F(DynamicFontTest, AFamilyThatIsNotInstalledIsAMissRememberedAcrossFonts)
    {
        // Two maps stand for two fonts, which share nothing but the table.
        FaceMap first, second;
        uint64_t asked = m_Installed.Catalog().MatchQueryCount();
        EXPECT_EQ(nullptr, FontImpl::OpenSystemFace(first, FaceKey{"Arial", kFontStyleNormal}));
        EXPECT_EQ(asked + 1, m_Installed.Catalog().MatchQueryCount());
        const SystemFontEntry* miss = SystemFontTable::Get().Find(FaceKey{"Arial", kFontStyleNormal});
        ASSERT_NE(nullptr, miss);
        EXPECT_TRUE(miss->path.empty());
        EXPECT_EQ(0, miss->faceIndex);
        // A miss is remembered in the table alone; the font's map gets no empty entry.
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(nullptr, FontImpl::OpenSystemFace(second, FaceKey{"Arial", kFontStyleNormal}));
        // With an empty map and no fallbacks, FindFace goes straight on to the system lookup and
        // meets the same remembered miss.
        EXPECT_EQ(nullptr, FontImpl::FindFace(second, FaceKey{"Arial", kFontStyleNormal}, {}));
        EXPECT_EQ(asked + 1, m_Installed.Catalog().MatchQueryCount());
    }

    TEST_F(DynamicFontTest, AMatchSpelledOtherwiseAliasesTheInstalledFamily)
    {
        FaceMap faces;
        // Same family in lower case: the match succeeds though the spelling differs from the name
        // in the file.
        FT_Face face = FontImpl::OpenSystemFace(faces, FaceKey{"dejavu sans", kFontStyleNormal});
        ASSERT_NE(nullptr, face);
        EXPECT_STREQ("DejaVu Sans", face->family_name);
        // The map keeps the spelling that was asked for, so the next request with it is found
        // there at once.
        EXPECT_EQ(1u, faces.count(FaceKey{"dejavu sans", kFontStyleNormal}));
        const SystemFontEntry* alias = SystemFontTable::Get().Find(FaceKey{"dejavu sans", kFontStyleNormal});
        const SystemFontEntry* target = SystemFontTable::Get().Find(FaceKey{"DejaVu Sans", kFontStyleNormal});
        ASSERT_NE(nullptr, alias);
        ASSERT_NE(nullptr, target);
        // Both spellings lead to one file, and the proper one was entered without being asked for.
        EXPECT_EQ(target->path, alias->path);
        EXPECT_EQ(m_RegularPath, alias->path.c_str());
        // The file is read once: asking for its family now answers from the table.
        uint64_t asked = m_Installed.Catalog().MatchQueryCount();
        FaceMap other;
        // An empty map rules out a face that was already open; the unchanged count shows that the
        // table gave the path.
        EXPECT_NE(nullptr, FontImpl::OpenSystemFace(other, FaceKey{"DejaVu Sans", kFontStyleNormal}));
        EXPECT_EQ(asked, m_Installed.Catalog().MatchQueryCount());
    }

    TEST_F(DynamicFontTest, TheTableKeepsTheFirstResolvedFaceOfAKey)
    {
        SystemFontTable& table = SystemFontTable::Get();
        // The first lookup lists every installed font as a placeholder.
        const SystemFontEntry* placeholder = table.Find(FaceKey{"DejaVu Sans", kFontStyleBold});
        ASSERT_NE(nullptr, placeholder);
        // An index of -1 marks a font that is listed but whose face is not yet known; FindResolved
        // passes over such entries.
        EXPECT_EQ(-1, placeholder->faceIndex);
        EXPECT_EQ(nullptr, table.FindResolved(FaceKey{"DejaVu Sans", kFontStyleBold}));

        const FaceKey key{"Test Family", kFontStyleItalic};
        // The steps build on each other under one key, so their order matters: each expects what
        // the earlier inserts left.
        struct Step
        {
            const char* path;
            int32_t faceIndex;
            const char* expectedPath;
            int32_t expectedIndex;
        } steps[] = {
            {"/a.ttf", -1, "/a.ttf", -1}, // new key
            {"/b.ttf", -1, "/b.ttf", -1}, // a placeholder is replaced
            {"/b.ttf", 2, "/b.ttf", 2},   // so is it by a resolved face
            {"/c.ttf", 0, "/b.ttf", 2},   // a resolved face stays
            {"", 0, "/b.ttf", 2},         // a miss does not hide it
        };
        for (const Step& s : steps)
        {
            // Looked up afresh after each insert, so the check sees the entry as the table now
            // holds it.
            table.Insert(key, SystemFontEntry{core::string(s.path), s.faceIndex});
            const SystemFontEntry* e = table.Find(key);
            ASSERT_NE(nullptr, e);
            EXPECT_STREQ(s.expectedPath, e->path.c_str());
            EXPECT_EQ(s.expectedIndex, e->faceIndex);
        }
    }

    TEST_F(DynamicFontTest, EnumeratingAFileEntersEachScalableFaceUnderItsFamilyAndStyle)
    {
        SystemFontTable& table = SystemFontTable::Get();
        table.EnumerateFileFaces(core::string(m_BoldPath.c_str()));
        // The family and style come from the face inside the file; the call was given nothing but
        // a path.
        const SystemFontEntry* e = table.FindResolved(FaceKey{"DejaVu Sans", kFontStyleBold});
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(m_BoldPath, e->path.c_str());
        EXPECT_EQ(0, e->faceIndex);
        // A file FreeType cannot read adds nothing.
        table.EnumerateFileFaces("/nonexistent/font.ttf");
        table.EnumerateFileFaces("");
        // Neither bad path may leave an entry under an empty family name.
        EXPECT_EQ(nullptr, table.FindResolved(FaceKey{"", kFontStyleNormal}));
    }

    TEST(FontFallbackNames, FixedNamesThePlatformsThenLastResortFilledOnce)
    {
        // The lists end with a null pointer, so an empty list is a lone null, which is a different
        // case from no list at all.
        static const char* platform[] = {"Platform One", "Platform Two", nullptr};
        static const char* empty[] = {nullptr};
        struct Case
        {
            const char** (*list)();
            // Nine fixed names and "LastResort" make 10; the two platform names go between them,
            // at 9 and 10, and make 12.
            size_t count;
        } cases[] = {
            {[] { return platform; }, 12},
            {[] { return empty; }, 10},
            {nullptr, 10},
        };
        struct Shell : NullShellServices
        {
            // Changed for each case while the same shell stays installed.
            const char** (*list)() = nullptr;
            const char** PlatformFontFallbackList() override { return list != nullptr ? list() : nullptr; }
        } shell;
        ScopedService<ShellServices> scoped(&shell);
        // A font type initialised by an earlier test may have left its list, filled.
        DestroyFontNameLists();
        for (const Case& c : cases)
        {
            // Set before the lists are made, so that this case's platform names are the ones
            // picked up.
            shell.list = c.list;
            CreateFontNameLists();
            const std::vector<core::string>& names = GetFallbackFontNames();
            ASSERT_EQ(c.count, names.size());
            EXPECT_EQ("Arial", names.front());
            EXPECT_EQ("Nirmala UI", names[8]);
            EXPECT_EQ("LastResort", names.back());
            if (c.count == 12)
            {
                EXPECT_EQ("Platform Two", names[10]);
            }
            // The same vector is returned, and its size must not grow: a second call may not
            // append the names again.
            EXPECT_EQ(&names, &GetFallbackFontNames());
            EXPECT_EQ(c.count, GetFallbackFontNames().size());
            // Without this the next case would find the list already filled and never see its own
            // platform names.
            DestroyFontNameLists();
        }
        EXPECT_TRUE(GetFallbackFontNames().empty());
    }

} // namespace

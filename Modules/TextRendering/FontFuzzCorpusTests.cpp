/*
 * Builds the seeds of both text fuzz targets in memory, writes them to the corpus folders on
 * request, and checks that each still lays out vertices. Stored-font seeds are first read into a
 * fresh font and compared with expected values, then sent through the fuzz entry point, which
 * repeats the read and lays text out. Layout seeds go straight to their entry point.
 */
#include "Modules/TextRendering/FontFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    // A failed write ends only this helper, since ASSERT_TRUE returns from the function it stands
    // in; the calling test is marked failed but goes on to its own checks.
    void WriteSeedsWhenAsked(const FontFuzz::Seeds& seeds, const char* target)
    {
        const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS");
        if (!write || write[0] != '1')
            return;
        const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "text");
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/" + target + "/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
} // namespace

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpora are replayed
// by the fuzz.replay tests. The stored seeds must read back as the fonts they were.
TEST(FontFuzzCorpus, StoredFontSeedsReadBack)
{
    const FontFuzz::Seeds seeds = FontFuzz::StoredFontSeeds();
    WriteSeedsWhenAsked(seeds, "StoredFont");
    // Rows follow the order in which StoredFontSeeds adds its seeds. The grid row expects 128
    // glyphs, one for each cell of 16 columns by 8 rows.
    struct Expected
    {
        const char* name;
        bool dynamic;
        size_t glyphs;
        int32_t kerning;
    } const expected[] = {{"dynamic-named", true, 0, 1},
                          {"static-glyphs", false, 3, 1},
                          {"grid", false, 128, 0},
                          {"version4", false, 1, 0}};
    ASSERT_EQ(std::size(expected), seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        SCOPED_TRACE(seeds[i].first);
        EXPECT_EQ(std::string(expected[i].name), seeds[i].first);
        TextRendering::Font* font = Object::Produce<TextRendering::Font>();
        font->Reset();
        const std::vector<uint8_t>& seed = seeds[i].second;
        if (seed[0] == FontFuzz::kCurrentForm)
        {
            std::vector<uint8_t> bytes(seed.begin() + 1, seed.end());
            ReadObjectFromVector(*font, bytes);
        }
        else
        {
            FontFuzz::StoredOldFont form;
            // Only the version shapes the type tree, so a default form will do: version 3 has the
            // grid fields, version 4 leaves them out.
            form.version = seed[0] == FontFuzz::kGridForm ? 3 : 4;
            FontFuzz::ReadThroughTree(FontFuzz::TreeOf(form), seed.data() + 1, seed.size() - 1, *font);
        }
        EXPECT_EQ(expected[i].dynamic, font->IsDynamic());
        EXPECT_EQ(expected[i].glyphs, font->GetImpl()->m_CharacterRects.size());
        EXPECT_EQ(size_t(expected[i].kerning), font->GetImpl()->m_KerningValues.size());
        Object::DestroyAndFree(font);
        EXPECT_GT(FontFuzz::ReadStoredFont(seed.data(), seed.size()), 0u) << "the seed reaches the layout";
    }
}

TEST(FontFuzzCorpus, TextLayoutSeedsLayOut)
{
    const FontFuzz::Seeds seeds = FontFuzz::TextLayoutSeeds();
    WriteSeedsWhenAsked(seeds, "TextLayout");
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.first);
        EXPECT_GT(FontFuzz::LayOutText(seed.second.data(), seed.second.size()), 0u) << "the seed reaches the layout";
    }
}

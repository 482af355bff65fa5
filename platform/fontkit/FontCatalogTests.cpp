/*
 * Checks font catalogues against a known set of fonts. The helper asks the system catalogue where
 * DejaVu Sans is installed, and the tests build their own catalogues over just that folder, or
 * over no folder at all, so whatever else is installed cannot change the answers. Where the font
 * is missing, the tests that need it stop at their first assertion.
 */
#include "platform/fontkit/FontCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // The fonts of the one font package the build installs; the folder comes from the
    // machine's catalogue so the test does not name a path.
    std::string DejaVuFolder()
    {
        // An empty result means the font is not installed; callers assert on it before they make a
        // catalogue from the folder.
        std::optional<fontkit::FontDescriptor> d = fontkit::FontCatalog::System().DescriptorWithName("DejaVuSans");
        if (!d)
            return std::string();
        // Keeps what stands before the last slash: "/a/b/DejaVuSans.ttf" gives "/a/b".
        return d->filePath.substr(0, d->filePath.find_last_of('/'));
    }
} // namespace

TEST(FontCatalog, MatchesFamiliesByTraitsAndRefusesOtherFamilies)
{
    std::string folder = DejaVuFolder();
    ASSERT_FALSE(folder.empty()) << "DejaVu Sans is not installed";
    fontkit::FontCatalog catalog({folder});

    struct Case
    {
        const char* family;
        uint32_t traits;
        bool found;
        const char* fontName;
        uint32_t traitsFound;
    } cases[] = {
        {"DejaVu Sans", fontkit::kTraitNone, true, "DejaVuSans", fontkit::kTraitNone},
        {"DejaVu Sans", fontkit::kTraitBold, true, "DejaVuSans-Bold", fontkit::kTraitBold},
        {"DejaVu Sans", fontkit::kTraitBold | fontkit::kTraitItalic, true, "DejaVuSans-BoldOblique",
         fontkit::kTraitBold | fontkit::kTraitItalic},
        // Another case: the answer carries the installed spelling; other blanks are another
        // family.
        {"dejavu sans", fontkit::kTraitNone, true, "DejaVuSans", fontkit::kTraitNone},
        {"dejavusans", fontkit::kTraitNone, false, "", 0},
        {"Arial", fontkit::kTraitNone, false, "", 0},
        {"", fontkit::kTraitNone, false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.family);
        std::optional<fontkit::FontDescriptor> d = catalog.MatchingDescriptor(c.family, c.traits);
        // A wrong hit or miss ends the whole test here, so the query count at the end is compared
        // only after all rows were asked.
        ASSERT_EQ(c.found, d.has_value());
        if (!d)
            continue;
        EXPECT_EQ(c.fontName, d->fontName);
        EXPECT_EQ("DejaVu Sans", d->familyName);
        EXPECT_EQ(c.traitsFound, d->symbolicTraits);
        // rfind with position 0 can match only at the start, so this is a prefix check: the face
        // must come from the catalogue's own folder.
        EXPECT_EQ(0u, d->filePath.rfind(folder, 0));
    }
    // Refused questions count too, the empty family among them: seven rows, three of them without
    // an answer, must give 7.
    EXPECT_EQ(std::size(cases), catalog.MatchQueryCount());
}

TEST(FontCatalog, ListsFamiliesAndTheirFontNames)
{
    std::string folder = DejaVuFolder();
    ASSERT_FALSE(folder.empty());
    fontkit::FontCatalog catalog({folder});
    std::vector<std::string> families = catalog.FamilyNames();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_NE(families.end(), std::find(families.begin(), families.end(), "DejaVu Sans"));

    std::vector<std::string> names = catalog.FontNamesForFamily("DejaVu Sans");
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "DejaVuSans-Bold"));
    // Round trip: each name listed for the family must lead back to a descriptor of that same
    // family, with a file behind it.
    for (const std::string& name : names)
    {
        std::optional<fontkit::FontDescriptor> d = catalog.DescriptorWithName(name);
        ASSERT_TRUE(d.has_value()) << name;
        EXPECT_EQ("DejaVu Sans", d->familyName);
        EXPECT_FALSE(d->filePath.empty());
    }
    EXPECT_TRUE(catalog.FontNamesForFamily("No Such Family").empty());
    EXPECT_FALSE(catalog.DescriptorWithName("NoSuchFont").has_value());
    EXPECT_FALSE(catalog.DescriptorWithName("").has_value());
}

TEST(FontCatalog, AnEmptyFolderListKnowsNoFonts)
{
    // The vector type is spelled out because bare braces would fit the private constructor's
    // unique_ptr as well.
    fontkit::FontCatalog catalog(std::vector<std::string>{});
    EXPECT_TRUE(catalog.FamilyNames().empty());
    EXPECT_FALSE(catalog.MatchingDescriptor("DejaVu Sans", fontkit::kTraitNone).has_value());
}

TEST(FontCatalog, FallbackFamiliesAreSortedOnceEachWithDejaVuSansAmongThem)
{
    std::string folder = DejaVuFolder();
    ASSERT_FALSE(folder.empty()) << "DejaVu Sans is not installed";
    fontkit::FontCatalog dejaVu({folder});
    fontkit::FontCatalog nothing(std::vector<std::string>{});
    // The rows hold pointers because a catalogue cannot be copied.
    struct Case
    {
        fontkit::FontCatalog* catalog;
        const char* language;
    } const cases[] = {{&dejaVu, "en"}, {&dejaVu, "ko"}, {&dejaVu, ""}, {&nothing, "en"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        const std::vector<std::string> families = c.catalog->FallbackFamilies(c.language);
        ASSERT_FALSE(families.empty());
        EXPECT_EQ(1, std::count(families.begin(), families.end(), "DejaVu Sans"));
        // adjacent_find sees only neighbours, so a copy is sorted first: A, B, A becomes A, A, B
        // and the repeat shows. The answer itself keeps its fallback order.
        std::vector<std::string> sorted = families;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end())) << "a family twice";
        if (c.catalog == &dejaVu)
        {
            for (const std::string& family : families)
                EXPECT_EQ(0u, family.rfind("DejaVu", 0)) << family << " is not one of the folder's";
        }
    }
    // Even a catalogue without fonts names DejaVu Sans, and nothing else, so a caller always has
    // one family to try.
    EXPECT_EQ(std::vector<std::string>{"DejaVu Sans"}, nothing.FallbackFamilies("en"));
}

/*
 * Exercises the run-time opening of FreeType and fontconfig in two steps. First the open functions
 * run on tables local to the test, with the right file, a file that does not exist and a library
 * of another kind. Then the process-wide loaders run, and their shared tables must hold functions.
 */
#include "platform/fontkit/FontconfigLibrary.h"
#include "platform/fontkit/FreeTypeLibrary.h"

#include <gtest/gtest.h>

#include <string>

// Text opens FreeType and the catalogue opens fontconfig on first use; a missing library, or
// one without their functions, is refused with the reason naming the file and leaves the
// table empty.
TEST(FontLibraries, OpenTheSystemsLibrariesOrSayWhyNot)
{
    const struct
    {
        const char* file;
        bool opens;
        const char* reason;
    } kFreeTypeCases[] = {
        {fontkit::kFreeTypeLibraryFile, true, ""},
        {"libkolvi-no-such-library.so.6", false, "libkolvi-no-such-library.so.6"},
        {"libz.so.1", false, "libz.so.1 has no FT_Add_Default_Modules"},
    };
    for (const auto& c : kFreeTypeCases)
    {
        SCOPED_TRACE(c.file);
        // A new table for each row starts with null pointers, so a pointer still null after a
        // refusal shows that nothing was filled in.
        fontkit::FreeTypeFunctions table;
        std::string error;
        EXPECT_EQ(c.opens, fontkit::OpenFreeTypeLibrary(c.file, table, error));
        // The rows that succeed have an empty reason, which find locates at position 0, so this
        // check bears only on the refusals.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_EQ(c.opens, table.FT_Add_Default_Modules != nullptr);
        EXPECT_EQ(c.opens, table.FT_New_Memory_Face != nullptr);
        EXPECT_EQ(c.opens, table.FT_Set_Transform != nullptr);
    }

    const struct
    {
        const char* file;
        bool opens;
        const char* reason;
    } kFontconfigCases[] = {
        {fontkit::kFontconfigLibraryFile, true, ""},
        {"libkolvi-no-such-library.so.1", false, "libkolvi-no-such-library.so.1"},
        // FreeType is a library, but not fontconfig.
        {fontkit::kFreeTypeLibraryFile, false, "libfreetype.so.6 has no FcConfigAppFontAddFile"},
    };
    for (const auto& c : kFontconfigCases)
    {
        SCOPED_TRACE(c.file);
        fontkit::FontconfigFunctions table;
        std::string error;
        EXPECT_EQ(c.opens, fontkit::OpenFontconfigLibrary(c.file, table, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        // Three functions stand for the whole table: all set after success, all null after a
        // refusal.
        EXPECT_EQ(c.opens, table.FcConfigAppFontAddFile != nullptr);
        EXPECT_EQ(c.opens, table.FcObjectSetBuild != nullptr);
        EXPECT_EQ(c.opens, table.FcPatternGetString != nullptr);
    }

    std::string error;
    // This has to be an assertion that stops the test, since asking for the table after a failed
    // load aborts the process.
    ASSERT_TRUE(fontkit::LoadFreeType(error)) << error;
    EXPECT_NE(nullptr, fontkit::FreeType().FT_Init_FreeType);
    ASSERT_TRUE(fontkit::LoadFontconfig(error)) << error;
    EXPECT_NE(nullptr, fontkit::Fontconfig().FcInitLoadConfigAndFonts);
}

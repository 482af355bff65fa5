#include "Runtime/Graphics/Tess2.h"

#include <gtest/gtest.h>

#include <string>

// The triangulator is opened when an outline or a collider is first triangulated; a missing
// library, or one without its functions, is refused with the reason naming the file and
// leaves the table empty.
TEST(Tess2Library, OpensTheSystemsLibraryOrSaysWhyNot)
{
    const struct
    {
        const char* file;
        bool opens;
        const char* reason;
    } kCases[] = {
        {tess2::kLibraryFile, true, ""},
        {"libkolvi-no-such-library.so", false, "libkolvi-no-such-library.so"},
        {"libz.so.1", false, "libz.so.1 has no tessNewTess"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        tess2::Functions table;
        std::string error;
        EXPECT_EQ(c.opens, tess2::OpenLibrary(c.file, table, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_EQ(c.opens, table.tessNewTess != nullptr);
        EXPECT_EQ(c.opens, table.tessGetElements != nullptr);
    }
    ASSERT_TRUE(tess2::Load());
    EXPECT_NE(nullptr, tess2::Table().tessTesselate);
}

// gtest first: Xlib's macros (None, Bool) would rename its declarations.
#include <gtest/gtest.h>

#include "platform/hostkit/X11Library.h"

#include <string>

#ifdef HK_HAVE_X11
// The window host opens Xlib when a window is first asked for; a missing library, or one
// without Xlib's functions, is refused with the reason and leaves the table empty.
TEST(X11Library, OpensTheSystemsLibraryOrSaysWhyNot)
{
    const struct
    {
        const char* file;
        bool opens;
        const char* reason;
    } kCases[] = {
        {hk::x11::kLibraryFile, true, ""},
        {"libkolvi-no-such-library.so.6", false, "libkolvi-no-such-library.so.6"},
        {"libz.so.1", false, "libz.so.1 has no XAllocColor"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        hk::x11::Functions table;
        std::string error;
        EXPECT_EQ(c.opens, hk::x11::OpenLibrary(c.file, table, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_EQ(c.opens, table.XOpenDisplay != nullptr);
        EXPECT_EQ(c.opens, table.XCreateIC != nullptr);
        EXPECT_EQ(c.opens, table.XTextWidth != nullptr);
    }
    std::string error;
    ASSERT_TRUE(hk::x11::Load(error)) << error;
    EXPECT_NE(nullptr, hk::x11::Table().XNextEvent);
    EXPECT_TRUE(hk::x11::Load(error));
}
#endif

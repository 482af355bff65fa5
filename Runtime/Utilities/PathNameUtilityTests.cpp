/*
 * Runs the path helpers over tables of inputs and expected text, with the weight on edge cases
 * such as empty paths, the root, repeated separators and dots in folder names. Failure messages in
 * the table loops print the input, so the failing row can be found.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

TEST(PathNameUtility, AppendPathName)
{
    // The rows cover extra separators on either side, an empty side, and a root whose single '/'
    // must not be trimmed away.
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a//", "//b", "a/b"},       {"", "b", "b"},
        {"a", "", "a"},    {"", "", ""},       {"/", "b", "/b"},   {"/x/y", "z/w", "/x/y/z/w"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(PathNameUtility, AppendPathNameExtension)
{
    EXPECT_EQ(AppendPathNameExtension("file", "txt"), "file.txt");
    EXPECT_EQ(AppendPathNameExtension("file", ""), "file");
    // An empty name still gets the dot, unlike an empty extension, which adds nothing.
    EXPECT_EQ(AppendPathNameExtension("", "txt"), ".txt");
}

TEST(PathNameUtility, DeleteLastPathNameComponent)
{
    // "///" and "//a" both give "/" by different routes: the first has nothing left after
    // trimming, the second has a run of '/' that reaches the start.
    struct Case
    {
        const char* path;
        const char* parent;
    } cases[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a/b//c", "a/b"}, {"a//b///", "a"}, {"/a", "/"},    {"//a", "/"},
        {"/", "/"},       {"///", "/"},      {"abc", ""},       {"", ""},         {"/a/b", "/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteLastPathNameComponent(c.path), c.parent) << "'" << c.path << "'";
}

TEST(PathNameUtility, LastComponentAndExtension)
{
    // One path feeds three functions, so each row also shows that they agree on where the
    // extension starts. ".hidden" counts as all extension, and "a/." has an empty one whose dot is
    // still removed.
    struct Case
    {
        const char* path;
        const char* last;
        const char* extension;
        const char* withoutExtension;
    } cases[] = {
        {"a/b/file.txt", "file.txt", "txt", "a/b/file"},
        {"file", "file", "", "file"},
        {"dir.v2/file", "file", "", "dir.v2/file"},
        {"dir.v2/file.tar.gz", "file.tar.gz", "gz", "dir.v2/file.tar"},
        {"a/b/", "", "", "a/b/"},
        {".hidden", ".hidden", "hidden", ""},
        {"a/.", ".", "", "a/"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetLastPathNameComponent(c.path), c.last) << c.path;
        EXPECT_EQ(GetPathNameExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(DeletePathNameExtension(c.path), c.withoutExtension) << c.path;
    }
}

TEST(PathNameUtility, FolderAndSeparators)
{
    EXPECT_EQ(GetPathNameFolder("a/b/c"), "a/b");
    // Without a '/' the folder is empty, while the last component would be the whole path.
    EXPECT_EQ(GetPathNameFolder("c"), "");
    EXPECT_EQ(ConvertSeparatorsToForwardSlashes("a\\b\\c"), "a/b/c");
}

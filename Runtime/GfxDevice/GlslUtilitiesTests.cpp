/*
 * Checks the GLSL text helpers with tables of inputs and expected outputs. The section and struct
 * name tests loop over their cases and pass the case name to each expectation, so a failure tells
 * which row broke. The array name test calls its helper directly, as it has few inputs.
 */
#include "Runtime/GfxDevice/GlslUtilities.h"

#include <gtest/gtest.h>

TEST(GlslUtilities, ExtractShaderSection)
{
    // Each row gives a source and both halves of the split. The body keeps the white space after
    // the keyword, which is why the expected sections begin with a newline.
    struct Case
    {
        const char* name;
        const char* keyword;
        const char* source;
        const char* section;
        const char* rest;
    } cases[] = {
        {"common, vertex, mid, fragment", "VERTEX",
         "common\n#ifdef VERTEX\nv\n#endif\nmid\n#ifdef FRAGMENT\nf\n#endif\n", "\nv\n",
         "common\nmid\n#ifdef FRAGMENT\nf\n#endif\n"},
        {"the fragment block of the same source", "FRAGMENT",
         "common\n#ifdef VERTEX\nv\n#endif\nmid\n#ifdef FRAGMENT\nf\n#endif\n", "\nf\n",
         "common\n#ifdef VERTEX\nv\n#endif\nmid\n"},
        {"a longer keyword is another block", "VERTEX", "#ifdef VERTEXCOLOR\nc\n#endif\n", "",
         "#ifdef VERTEXCOLOR\nc\n#endif\n"},
        {"nested conditional", "VERTEX", "#ifdef VERTEX\n#if A\na\n#endif\nb\n#endif\ntail", "\n#if A\na\n#endif\nb\n",
         "tail"},
        {"no keyword", "HULL", "just text", "", "just text"},
        {"unterminated block", "VERTEX", "x\n#ifdef VERTEX\nv\n", "", "x\n#ifdef VERTEX\nv\n"},
        {"two blocks", "VERTEX", "#ifdef VERTEX\n1\n#endif\n#ifdef VERTEX\n2\n#endif\n", "\n1\n\n2\n", ""},
        // The source ends right at the closing tag: the rest after it is empty, not read past
        // the source's end.
        {"ends at the closing tag", "VERTEX", "a\n#ifdef VERTEX\nv\n#endif", "\nv\n", "a\n"},
    };
    for (const Case& c : cases)
    {
        // A fresh string for each row, so no row can pass on text left by the one before.
        core::string rest;
        core::string section = ExtractShaderSection(c.keyword, core::string(c.source), &rest);
        EXPECT_STREQ(section.c_str(), c.section) << c.name;
        EXPECT_STREQ(rest.c_str(), c.rest) << c.name;
        // The same call without `rest` must give the same section, which covers the branches that
        // skip collecting it.
        EXPECT_STREQ(ExtractShaderSection(c.keyword, core::string(c.source), nullptr).c_str(), c.section) << c.name;
    }
}

TEST(GlslUtilities, ArrayParameterNames)
{
    bool zero = false;
    EXPECT_TRUE(IsArrayParameterName("lights[0]", 9, 1, &zero));
    EXPECT_TRUE(zero);
    // A reported size above 1 makes an array even without the suffix, and the flag must then be
    // written back to false, as it still holds true from the call before.
    EXPECT_TRUE(IsArrayParameterName("x", 1, 4, &zero));
    EXPECT_FALSE(zero);
    // Three characters are only the suffix with no name before it, so this isn't an array.
    EXPECT_FALSE(IsArrayParameterName("[0]", 3, 1, &zero));
    // The flag pointer is optional; null must be accepted.
    EXPECT_FALSE(IsArrayParameterName("value", 5, 1, nullptr));
}

TEST(GlslUtilities, StructParameterNames)
{
    // Rows with an error still expect `member` to be true: the name has the form of a struct
    // member but can't be read. Their empty names and index -1 show that the outputs stay as the
    // caller set them.
    struct Case
    {
        const char* name;
        bool member;
        const char* structName;
        const char* memberName;
        int index;
        const char* error;
    } cases[] = {
        {"Props[3].color", true, "Props", "color", 3, ""},
        {"Props[0].color", true, "Props", "color", 0, ""},
        {"PropsArray.color", true, "PropsArray", "color", 0, ""},
        {"Props[x].color", true, "", "", -1, "array index of struct parameter 'Props[x].color' cannot be recognized"},
        {"A[1].b[2].c", true, "", "", -1, "struct parameter 'A[1].b[2].c' has nested arrays"},
        {"color", false, "", "", -1, ""},
        // "]." with its "[" only after it: no index to read (the span between them runs backwards).
        {"Props].c[1]", true, "", "", -1, "array index of struct parameter 'Props].c[1]' cannot be recognized"},
    };
    for (const Case& c : cases)
    {
        core::string structName, memberName, error;
        // Starts at -1, a value no successful row expects, so an index that was wrongly written or
        // left out shows up.
        int index = -1;
        EXPECT_EQ(ParseStructParameterName(c.name, structName, memberName, index, error), c.member) << c.name;
        EXPECT_STREQ(structName.c_str(), c.structName) << c.name;
        EXPECT_STREQ(memberName.c_str(), c.memberName) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_STREQ(error.c_str(), c.error) << c.name;
    }
}

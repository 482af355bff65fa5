#include "platform/texcodecs/ASTCLibrary.h"

#include "platform/texcodecs/ASTCCodec.h"

#include <gtest/gtest.h>

#include <string>

// The ASTC codec is opened when a block is first decoded or encoded; a missing library, or
// one without the codec's functions, is refused with the reason naming the file and leaves
// the table empty.
TEST(ASTCLibrary, OpensTheSystemsLibraryOrSaysWhyNot)
{
    const struct
    {
        const char* file;
        bool opens;
        const char* reason;
    } kCases[] = {
        {texcodecs::ASTCLibraryFile(), true, ""},
        {"libkolvi-no-such-library.so.3d", false, "libkolvi-no-such-library.so.3d"},
        {"libz.so.1", false, "libz.so.1 has no astcenc_compress_image"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        texcodecs::ASTCFunctions table;
        std::string error;
        EXPECT_EQ(c.opens, texcodecs::OpenASTCLibrary(c.file, table, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        EXPECT_EQ(c.opens, table.astcenc_compress_image != nullptr);
        EXPECT_EQ(c.opens, table.astcenc_decompress_reset != nullptr);
    }
    std::string error;
    ASSERT_TRUE(texcodecs::LoadASTCCodec(error)) << error;
    EXPECT_NE(nullptr, texcodecs::ASTC().astcenc_decompress_image);
}

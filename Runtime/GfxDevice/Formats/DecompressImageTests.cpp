/*
 * Checks DecompressImage on ASTC sources, on refused pairs of formats, and the text printed for a
 * codec failure. A generated float picture is compressed through the platform codec, decoded
 * through DecompressImage, and compared with what astcenc itself decodes from the same blocks. The
 * decodes go through a guarded buffer, so a write outside the destination fails the test that
 * caused it. The refusal test relies on that same guard fill to show that the destination was left
 * alone. The last test swaps in a console hook and shares a global string with it.
 */
#include "Runtime/GfxDevice/Formats/DecompressImage.h"

#include "Runtime/GfxDevice/Formats/DecodeTestSupport.h"
#include "Runtime/GfxDevice/Formats/ImagePixels.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/texcodecs/ASTCCodec.h"

#include <astcenc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using decodetest::kGuard;

    // A test picture: smooth gradients with a sharp diagonal, alpha falling to the right;
    // `scale` lifts the colours past 1 for HDR.
    std::vector<float> ASTCPicture(int width, int height, float scale)
    {
        // Four floats per texel, row after row from the top, the layout that both
        // CompressASTCImage and the reference decode use here.
        std::vector<float> rgba(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = scale * float(x) / float(width);
                p[1] = scale * float(y) / float(height);
                p[2] = x > y ? scale : 0.1f * scale;
                // Alpha is not multiplied by scale, so it stays within 0.5 to 1 for HDR pictures
                // too. In a picture 5 wide the last column gets 1 - 0.5 * 4 / 5 = 0.6.
                p[3] = 1.0f - 0.5f * float(x) / float(width);
            }
        return rgba;
    }

    // The library's own decode of the whole image, as floats.
    std::vector<float> LibraryDecodeASTC(int blockSize, bool hdr, const std::vector<uint8_t>& blocks, int width,
                                         int height)
    {
        astcenc_config config;
        astcenc_context* context = nullptr;
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // this function returns a vector.
        EXPECT_EQ(ASTCENC_SUCCESS,
                  astcenc_config_init(hdr ? ASTCENC_PRF_HDR : ASTCENC_PRF_LDR, unsigned(blockSize), unsigned(blockSize),
                                      1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config));
        EXPECT_EQ(ASTCENC_SUCCESS, astcenc_context_alloc(&config, 1, &context));
        // Starts at -1, a value the picture never holds, so a texel the library left unwritten
        // would not pass for a decoded one.
        std::vector<float> out(size_t(width) * size_t(height) * 4, -1.0f);
        void* slices[1] = {out.data()};
        astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_F32, slices};
        const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // The context was allocated for one thread, hence thread index 0. The swizzle keeps the
        // channels in their own order, so out compares directly with the decoder's RGBA.
        EXPECT_EQ(ASTCENC_SUCCESS,
                  astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &swizzle, 0));
        astcenc_context_free(context);
        return out;
    }

    std::vector<uint8_t> CompressASTC(int blockSize, bool hdr, const std::vector<float>& rgba, int width, int height)
    {
        // Partial blocks count as whole ones, and each takes 16 bytes: 5 x 5 texels in 4 x 4
        // blocks give 2 * 2 * 16 = 64 bytes.
        const size_t blocks =
            size_t((width + blockSize - 1) / blockSize) * size_t((height + blockSize - 1) / blockSize);
        std::vector<uint8_t> out(blocks * 16);
        EXPECT_EQ(texcodecs::ASTCStatus::kOk,
                  texcodecs::CompressASTCImage(blockSize,
                                               hdr ? texcodecs::ASTCProfile::kHDR : texcodecs::ASTCProfile::kLDR,
                                               rgba.data(), width, height, out.data(), out.size()));
        return out;
    }

    // Takes the pixel size from the destination format, so a test cannot pass a size that
    // disagrees with it.
    bool DecodeGuarded(TextureFormat src, TextureFormat dst, const std::vector<uint8_t>& blocks, int width, int height,
                       int dstWidth, int dstHeight, std::vector<uint8_t>& decoded)
    {
        return decodetest::DecodeGuarded(src, dst, blocks, width, height, dstWidth, dstHeight,
                                         int(GetBytesFromTextureFormat(dst)), decoded);
    }
} // namespace

// Blocks the library compressed decode, block by block through DecompressImage, to exactly
// what the library decodes of the whole image; sizes one texel short of whole blocks keep
// only the texels inside.
TEST(DecompressImage, ASTCBlocksDecodeAsTheLibraryDecodesThem)
{
    struct Case
    {
        TextureFormat format;
        int blockSize;
        bool hdr;
    };
    const Case cases[] = {
        {kTexFormatASTC_4x4, 4, false},       {kTexFormatASTC_5x5, 5, false},    {kTexFormatASTC_6x6, 6, false},
        {kTexFormatASTC_8x8, 8, false},       {kTexFormatASTC_10x10, 10, false}, {kTexFormatASTC_12x12, 12, false},
        {kTexFormatASTC_HDR_4x4, 4, true},    {kTexFormatASTC_HDR_6x6, 6, true}, {kTexFormatASTC_HDR_8x8, 8, true},
        {kTexFormatASTC_HDR_12x12, 12, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.blockSize);
        SCOPED_TRACE(c.hdr ? "HDR" : "LDR");
        // Two blocks each way, both cut by the image edge. Block size 4 gives 7 x 5: the right
        // blocks lose one column and the bottom blocks keep a single row.
        const int width = 2 * c.blockSize - 1, height = c.blockSize + 1;
        // HDR pictures reach above 1, up to 6 in blue, so a decode clamped to the LDR range would
        // differ from the reference.
        const std::vector<uint8_t> blocks =
            CompressASTC(c.blockSize, c.hdr, ASTCPicture(width, height, c.hdr ? 6.0f : 1.0f), width, height);
        const std::vector<float> reference = LibraryDecodeASTC(c.blockSize, c.hdr, blocks, width, height);
        std::vector<uint8_t> decoded;
        // Fatal, since after a refusal the loop below would only compare guard bytes with the
        // reference.
        ASSERT_TRUE(DecodeGuarded(c.format, kTexFormatRGBAFloat, blocks, width, height, width, height, decoded));
        std::vector<float> texels(decoded.size() / sizeof(float));
        // Copied out as bytes because the decoded vector holds uint8_t, which must not be read
        // through a float pointer.
        std::memcpy(texels.data(), decoded.data(), decoded.size());
        // Exact equality is possible because the float destination is compared without any
        // quantizing step in the test.
        for (size_t i = 0; i < texels.size(); ++i)
            ASSERT_EQ(reference[i], texels[i]) << "texel " << i / 4 << " channel " << i % 4;
    }
}

// A 5 x 5 image of 4 x 4 blocks: 2 x 2 blocks decoded, the 25 texels of the image written in
// 8-bit RGBA and nothing past them.
TEST(DecompressImage, ASTCIntoBytesWritesOnlyTheImage)
{
    const int size = 5;
    const std::vector<float> picture = ASTCPicture(size, size, 1.0f);
    const std::vector<uint8_t> blocks = CompressASTC(4, false, picture, size, size);
    ASSERT_EQ(4u * 16u, blocks.size());
    const std::vector<float> reference = LibraryDecodeASTC(4, false, blocks, size, size);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(DecodeGuarded(kTexFormatASTC_4x4, kTexFormatRGBA32, blocks, size, size, size, size, decoded));
    // The reference floats are quantized to 8 bits before the comparison, so each byte must match
    // with no tolerance.
    for (int i = 0; i < size * size * 4; ++i)
        ASSERT_EQ(QuantizeChannel(reference[size_t(i)], 8), decoded[size_t(i)]) << "byte " << i;
}

// Sources without a decoder and ASTC into a destination the pixel writer cannot write are
// refused with nothing written.
TEST(DecompressImage, RefusedSourcesAndDestinationsWriteNothing)
{
    struct Case
    {
        const char* name;
        TextureFormat src, dst;
    };
    // The last row has a source that can be decoded; DecodeASTCImage turns it down for its
    // destination before it loads the codec.
    const Case cases[] = {
        {"DXT1", kTexFormatDXT1, kTexFormatRGBA32},
        {"BC7", kTexFormatBC7, kTexFormatRGBA32},
        {"signed EAC", kTexFormatEAC_R_SIGNED, kTexFormatRGBA32},
        {"crunched DXT1", kTexFormatDXT1Crunched, kTexFormatRGBA32},
        {"an ASTC value without a decoder (54)", TextureFormat(54), kTexFormatRGBA32},
        {"an ASTC value without a decoder (59)", TextureFormat(59), kTexFormatRGBA32},
        {"ASTC into a compressed destination", kTexFormatASTC_4x4, kTexFormatDXT5},
    };
    // 256 bytes, more than an 8 x 8 image needs even at 16 bytes per 4 x 4 block, so a decoder
    // that wrongly accepted a source of that size would still read inside the vector.
    const std::vector<uint8_t> blocks(16 * 16, 0x5A);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> decoded;
        EXPECT_FALSE(DecodeGuarded(c.src, c.dst, blocks, 8, 8, 8, 8, decoded));
        // DecodeGuarded fills the destination with the guard value as well, so any other byte here
        // was written by a decoder that then refused.
        for (uint8_t byte : decoded)
            ASSERT_EQ(kGuard, byte);
    }
}

namespace
{
    // Global because the hook is a plain function and has no argument through which to receive a
    // buffer.
    std::string g_ASTCConsole;
    int CaptureASTCConsole(int, const char* format, va_list args)
    {
        char buffer[256];
        // Longer messages are cut to 255 characters plus the terminator; the one expected here is
        // far shorter.
        vsnprintf(buffer, sizeof(buffer), format, args);
        g_ASTCConsole += buffer;
        return 0;
    }
} // namespace

// Compares the whole text, newline included. Reaching the comparison also shows that
// ASTCencInternalError returns to its caller.
TEST(DecompressImage, ACodecFailureIsPrintedWithItsPlace)
{
    // The hook appends, so text from an earlier run in the same process would otherwise be
    // compared too.
    g_ASTCConsole.clear();
    SetConsoleLogHook(&CaptureASTCConsole);
    ASTCencInternalError("astc_decode.cpp", 42);
    // Removed before the comparison, so a failure reported there is not captured by the test's own
    // hook.
    SetConsoleLogHook(nullptr);
    EXPECT_EQ("ASTCenc: Internal error: File=astc_decode.cpp Line=42\n", g_ASTCConsole);
}

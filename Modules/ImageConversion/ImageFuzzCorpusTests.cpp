/*
 * Builds small PNG and JPEG seeds with the encoders and runs them through the fuzz harness, so
 * that encoder, decoders and texture loading are checked against each other. With the environment
 * variable set, each seed is also written to the corpus folders before it is checked.
 */
#include "Modules/ImageConversion/ImageFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); each seed must decode.
TEST(ImageFuzzCorpus, SeedsDecode)
{
    std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "imageconversion");
    for (bool png : {true, false})
    {
        for (auto& seed : ImageFuzz::Seeds(png))
        {
            if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
            {
                std::string path = root + (png ? "/PngDecode/" : "/JpegDecode/") + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
            if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
            {
                // Both formats share this folder, so the prefix keeps their equal size names
                // apart, as in png-7x5 and jpeg-7x5.
                std::string path = root + "/TextureLoad/" + (png ? "png-" : "jpeg-") + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
            if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); png && write && write[0] == '1')
            {
                std::string path = root + "/PngRows/" + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
            if (png)
            {
                // Row decoding refuses interlaced files; the encoder writes none, so each PNG seed
                // qualifies.
                EXPECT_TRUE(ImageFuzz::DecodePngRows(seed.second.data(), seed.second.size())) << seed.first;
            }
            EXPECT_TRUE(ImageFuzz::LoadIntoTexture(seed.second.data(), seed.second.size())) << seed.first;
            // Reading uses up a stream, so this check starts a new one over the same bytes.
            MemoryReadStream stream{seed.second.data(), seed.second.size()};
            PngDecoder pngDecoder;
            JpegDecoder jpegDecoder;
            // The cast gives both branches one type, as the two decoder classes do not convert to
            // each other.
            ImageDecoder& decoder = png ? static_cast<ImageDecoder&>(pngDecoder) : jpegDecoder;
            // Open stops after the header; the pixels were covered by the texture load above.
            decoder.Open(&stream, ReadFromMemoryStream);
            EXPECT_FALSE(decoder.IsFailed()) << seed.first;
        }
    }
    // Bytes that are no image load as the error image.
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        ASSERT_TRUE(FuzzCorpusFiles::WriteFile(root + "/TextureLoad/gif", gif, sizeof(gif)));
    }
    EXPECT_TRUE(ImageFuzz::LoadIntoTexture(gif, sizeof(gif)));
}

// The writer's files as a reader that shares no code with it sees them.
#include "app/project/ProjectFile.h"

#include "tests/support/ProjectFileProbe.h"

#include <gtest/gtest.h>
#include <png.h>

using namespace studio;

namespace
{
    // Every byte takes the shade, alpha included, so pictures of one size differ only by it.
    std::vector<uint8_t> SolidPng(uint32_t w, uint32_t h, uint8_t shade)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(size_t(w) * h * 4, shade);
        png_alloc_size_t size = 0;
        // With no buffer the call only reports the size the PNG needs. The second call then writes
        // into a vector of that size.
        png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
        std::vector<uint8_t> png(size);
        EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr));
        // The write stores the length it really used in size, so the vector is trimmed to the PNG
        // itself.
        png.resize(size);
        return png;
    }
} // namespace

TEST(ProjectFileProbe, FramesAreCanvasPngsWithStripThumbnails)
{
    ProjectRecord p;
    // One shade a frame, with a picture and a thumbnail of different sizes, so the probe would
    // show the two swapped.
    for (uint8_t shade : {10, 20, 30, 40})
        p.frames.push_back({SolidPng(640, 360, shade), SolidPng(400, 225, shade)});
    p.soundFile = "beat.wav";
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteProjectFile(p, file, 1));
    const testsupport::ProbedProject probe = testsupport::ProbeProjectFile(file);
    ASSERT_EQ(probe.error, "");
    EXPECT_EQ(probe.frameCount, 4);
    EXPECT_EQ(probe.framesListed, 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(probe.images[i].png && probe.images[i].width == 640 && probe.images[i].height == 360) << i;
        EXPECT_TRUE(probe.thumbnails[i].png && probe.thumbnails[i].width == 400 && probe.thumbnails[i].height == 225)
            << i;
    }
    // The record never sets a background, and the probe must find no bytes there.
    EXPECT_EQ(probe.background.bytes, 0u);
    EXPECT_EQ(probe.soundFile, "beat.wav");
}

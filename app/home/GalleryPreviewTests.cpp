#include "app/home/GalleryPreview.h"
#include "app/project/GzipUtil.h"
#include "tests/support/PngEncode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

namespace gallery_preview_tests
{
    // A width x height RGBA picture whose pixel (x, y), y from the top, is (x, y, 7, 255).
    std::vector<uint8_t> RowMarkedPng(uint32_t width, uint32_t height)
    {
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 7;
                p[3] = 255;
            }
        return testsupport::EncodeRgbaPng(rgba, width, height);
    }

    // A PNG whose header claims sides no tile could hold, with no pixel data after it.
    std::vector<uint8_t> HugeHeaderPng()
    {
        std::vector<uint8_t> png = RowMarkedPng(1, 1);
        // IHDR's width and height follow the signature (8), the length (4) and the type (4).
        const uint8_t huge[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0}; // 100000 x 100000
        std::memcpy(&png[16], huge, sizeof huge);
        // The chunk's CRC (type and data) made right, so only the sides lie.
        const uint32_t crc = uint32_t(crc32(0, &png[12], 4 + 13));
        const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        std::memcpy(&png[29], crcBytes, sizeof crcBytes);
        return png;
    }

    TEST(GalleryPreview, OnlyPicturesOfTheTileSizeDecodeBottomRowFirst)
    {
        enum class Expect
        {
            Pixels,
            KeptPng,
            Dropped
        };
        struct Case
        {
            const char* name;
            std::vector<uint8_t> png;
            Expect expect;
        };
        const std::vector<uint8_t> signatureOnly = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        const std::vector<Case> cases = {
            {"the tile's size", RowMarkedPng(5, 3), Expect::Pixels},
            {"another size", RowMarkedPng(3, 5), Expect::KeptPng},
            {"a lying huge header", HugeHeaderPng(), Expect::KeptPng},
            {"a signature alone", signatureOnly, Expect::Dropped},
            {"no bytes", {}, Expect::Dropped},
        };
        for (const Case& c : cases)
        {
            home::PreviewPictures pictures;
            pictures.frameCount = 6;
            pictures.pngs = {c.png};
            const home::PreviewImages out = home::DecodePreviewImages(pictures, 5, 3);
            EXPECT_EQ(out.frameCount, 6) << c.name;
            if (c.expect == Expect::Dropped)
            {
                EXPECT_TRUE(out.images.empty()) << c.name;
                continue;
            }
            ASSERT_EQ(out.images.size(), 1u) << c.name;
            const home::PreviewImage& image = out.images[0];
            if (c.expect == Expect::KeptPng)
            {
                EXPECT_TRUE(image.rgba.empty()) << c.name;
                EXPECT_EQ(image.png, c.png) << c.name;
                continue;
            }
            EXPECT_TRUE(image.png.empty()) << c.name;
            ASSERT_EQ(image.width, 5);
            ASSERT_EQ(image.height, 3);
            ASSERT_EQ(image.rgba.size(), 5u * 3u * 4u);
            // Memory row r holds the picture's row (height - 1 - r) from the top.
            for (int r = 0; r < 3; ++r)
                for (int x = 0; x < 5; ++x)
                {
                    const uint8_t* p = &image.rgba[size_t(r * 5 + x) * 4];
                    EXPECT_EQ(p[0], x) << r;
                    EXPECT_EQ(p[1], 2 - r) << x;
                    EXPECT_EQ(p[2], 7);
                    EXPECT_EQ(p[3], 255);
                }
        }
    }

    // A tile whose project does not read says what that means for the person, then why.
    TEST(GalleryPreview, AProjectThatDoesNotReadSaysWhatItMeans)
    {
        studio::ProjectRecord project;
        project.frames.push_back({RowMarkedPng(5, 3), RowMarkedPng(5, 3)});
        std::vector<uint8_t> file;
        ASSERT_TRUE(studio::WriteProjectFile(project, file, 1));
        const home::PreviewPictures whole = home::PreviewOfProjectFile(file);
        EXPECT_EQ(whole.pngs.size(), 1u);
        EXPECT_EQ(whole.message, "");
        file.resize(file.size() / 2);
        const home::PreviewPictures cut = home::PreviewOfProjectFile(file);
        EXPECT_TRUE(cut.pngs.empty());
        EXPECT_EQ(cut.message.rfind("The project file is damaged and cannot be opened: ", 0), 0u) << cut.message;
        EXPECT_NE(cut.message.find(cut.error), std::string::npos) << cut.message;
        EXPECT_EQ(home::DecodePreviewImages(cut, 5, 3).message, cut.message);
    }

    // A project file whose text is empty or only white space holds no project: its tile leaves
    // the gallery rather than saying it cannot open. Text that is no JSON is a damaged project.
    TEST(GalleryPreview, AProjectFileOfBlankTextSaysSo)
    {
        const struct
        {
            const char* text;
            bool blank;
        } cases[] = {{"", true}, {" \t\r\n ", true}, {"x", false}, {" {} ", false}};
        for (const auto& c : cases)
        {
            std::vector<uint8_t> file;
            ASSERT_EQ(studio::CompressBlock(c.text, std::strlen(c.text), file), studio::BlockError::None);
            const home::PreviewPictures pictures = home::PreviewOfProjectFile(file);
            EXPECT_EQ(pictures.blankText, c.blank) << '"' << c.text << '"';
            EXPECT_FALSE(pictures.error.empty()) << '"' << c.text << '"';
            EXPECT_TRUE(pictures.pngs.empty());
            EXPECT_EQ(home::DecodePreviewImages(pictures, 5, 3).blankText, c.blank) << '"' << c.text << '"';
        }
    }

    TEST(GalleryPreview, PicturesKeepTheirOrderAndTheErrorPassesOn)
    {
        home::PreviewPictures pictures;
        pictures.frameCount = 3;
        pictures.error = "frame 2: the preview is no PNG";
        pictures.pngs = {RowMarkedPng(5, 3), {}, RowMarkedPng(2, 2), RowMarkedPng(5, 3)};
        const home::PreviewImages out = home::DecodePreviewImages(pictures, 5, 3);
        EXPECT_EQ(out.error, pictures.error);
        ASSERT_EQ(out.images.size(), 3u);
        EXPECT_FALSE(out.images[0].rgba.empty());
        EXPECT_FALSE(out.images[1].png.empty());
        EXPECT_FALSE(out.images[2].rgba.empty());
    }

    // Each picture knows the project frame it shows (its texture is named after it), also past a
    // picture that was dropped: a 10-frame project previews frames 0, 4 and 8.
    TEST(GalleryPreview, EachPictureKnowsItsFrame)
    {
        home::PreviewPictures pictures;
        pictures.frameCount = 10;
        pictures.pngs = {RowMarkedPng(5, 3), {}, RowMarkedPng(2, 2)};
        const home::PreviewImages out = home::DecodePreviewImages(pictures, 5, 3);
        ASSERT_EQ(out.images.size(), 2u);
        EXPECT_EQ(out.images[0].frame, 0);
        EXPECT_EQ(out.images[1].frame, 8);
        EXPECT_FALSE(out.images[1].png.empty());
    }
} // namespace gallery_preview_tests

#include "app/ExportPictures.h"

#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "app/StudioTestPictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>

#include <string>
#include <thread>
#include <vector>

using namespace studio;
using studio::test::Pixels;

namespace
{
    void AppendPngBytes(void* user, const void* bytes, size_t count)
    {
        auto& v = *static_cast<std::vector<uint8_t>*>(user);
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        v.insert(v.end(), b, b + count);
    }

    PngBytes Png(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> png;
        EXPECT_TRUE(WritePngToCallback(pixels.data(), w, h, size_t(w) * 4, 4, &png, &AppendPngBytes));
        return MakePng(std::move(png));
    }

    // The same pixels (RGBA, the bottom row first) stored in seven passes.
    PngBytes InterlacedPng(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            ADD_FAILURE() << "the test's PNG writer failed";
            return MakePng({});
        }
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t n)
            {
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t y = 0; y < h; ++y)
                png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(h - 1 - y) * w * 4));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return MakePng(std::move(out));
    }

    // A picture of one-letter pixels: each letter its own grey, '.' the background.
    DecodedPicture Letters(const std::vector<std::string>& rows)
    {
        DecodedPicture p{true, uint32_t(rows.empty() ? 0 : rows[0].size()), uint32_t(rows.size()), {}};
        for (const std::string& row : rows)
            for (char c : row)
                for (int k = 0; k < 4; ++k)
                    p.rgba.push_back(k == 3 ? 255 : uint8_t(c));
        return p;
    }

    // A fitted picture back as letters ('.' where the background is, '#' for white paper).
    std::vector<std::string> AsLetters(const std::vector<uint8_t>& rgba, int32_t w, int32_t h)
    {
        std::vector<std::string> rows;
        for (int32_t y = 0; y < h; ++y)
        {
            std::string row;
            for (int32_t x = 0; x < w; ++x)
            {
                const uint8_t v = rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                row += v == 1 ? '.' : v == 255 ? '#' : char(v);
            }
            rows.push_back(row);
        }
        return rows;
    }

    constexpr ExportColour kBackground{1, 1, 1, 255};

    // The samples of the planes, rows unpadded: Y, then U, then V.
    std::vector<uint8_t> Samples(const media::PlanarPicture& p)
    {
        std::vector<uint8_t> out;
        auto plane = [&](const std::vector<uint8_t>& bytes, size_t stride, int w, int h)
        {
            for (int y = 0; y < h && size_t(y) * stride + size_t(w) <= bytes.size(); ++y)
                out.insert(out.end(), bytes.begin() + std::ptrdiff_t(size_t(y) * stride),
                           bytes.begin() + std::ptrdiff_t(size_t(y) * stride + size_t(w)));
        };
        plane(p.y, p.yStride, p.width, p.height);
        plane(p.u, p.chromaStride, p.width / 2, p.height / 2);
        plane(p.v, p.chromaStride, p.width / 2, p.height / 2);
        return out;
    }

    // What the encoder is given for an RGBA picture, the bottom row first: its samples.
    std::vector<uint8_t> Encoded(const std::vector<uint8_t>& bottomFirst, int32_t w, int32_t h)
    {
        std::vector<uint8_t> topFirst;
        for (int32_t y = h - 1; y >= 0; --y)
            topFirst.insert(topFirst.end(), bottomFirst.begin() + std::ptrdiff_t(size_t(y) * size_t(w) * 4),
                            bottomFirst.begin() + std::ptrdiff_t(size_t(y + 1) * size_t(w) * 4));
        std::string error;
        auto converter = media::PictureConverter::Create(w, h, error);
        EXPECT_TRUE(converter) << error;
        media::PlanarPicture out;
        if (converter)
        {
            converter->Begin(out);
            EXPECT_TRUE(converter->ConvertRows(topFirst.data(), size_t(w) * 4, 0, h));
        }
        return Samples(out);
    }
} // namespace

class ExportPicturesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ShutdownJobSystem();
        CreateJobSystem(3);
    }
    void TearDown() override { ShutdownJobSystem(); }
};

TEST(ExportPlacementTest, TheCanvasFillsOneSideAndIsCentredOnTheOther)
{
    struct Case
    {
        float cw, ch;
        int32_t w, h;
        double left, bottom, width, height;
    } cases[] = {
        {12.8f, 7.2f, 1920, 1080, 0, 0, 1920, 1080},     // the studio's canvas, 16:9
        {12.8f, 7.2f, 480, 270, 0, 0, 480, 270},         // smaller, same shape
        {12.8f, 7.2f, 900, 600, 0, 46.875, 900, 506.25}, // the share export: bars above and below
        {4.0f, 3.0f, 1920, 1080, 240, 0, 1440, 1080},    // a 4:3 canvas: bars left and right
        {0.0f, 7.2f, 1920, 1080, 0, 0, 0, 0},            // no canvas: nothing of it shows
        {12.8f, 7.2f, 0, 1080, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const ExportPlacement p = PlaceCanvas(c.cw, c.ch, c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(p.left, c.left, 1e-3);
        EXPECT_NEAR(p.bottom, c.bottom, 1e-3);
        EXPECT_NEAR(p.width, c.width, 1e-3);
        EXPECT_NEAR(p.height, c.height, 1e-3);
    }
    // A side the canvas fills is filled exactly, though 12.8 x 7.2 is not 16:9 in floats: else
    // the rows on the enlargement's ties would show their neighbours.
    const ExportPlacement full = PlaceCanvas(12.8f, 7.2f, 1920, 1080);
    EXPECT_EQ(full.bottom, 0.0);
    EXPECT_EQ(full.height, 1080.0);
    EXPECT_EQ(full.width, 1920.0);
    std::vector<uint8_t> out;
    DecodedPicture rows{true, 1, 720, {}};
    for (int y = 0; y < 720; ++y)
        rows.rgba.insert(rows.rgba.end(), {uint8_t(y % 251), 0, 0, 255});
    FitPicture(rows, full, kBackground, 1, 1080, out);
    for (int y = 0; y < 1080; ++y)
        ASSERT_EQ(out[size_t(y) * 4], uint8_t((y * 2 + 1) / 3 % 251)) << "row " << y;
}

TEST(ExportFitTest, EachPixelShowsTheCanvasPixelUnderItsCentre)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> picture; // bottom row first
        ExportPlacement placement;
        int32_t w, h;
        std::vector<std::string> expected; // bottom row first
    } cases[] = {
        {"same size", {"ab", "cd"}, {0, 0, 2, 2}, 2, 2, {"ab", "cd"}},
        {"twice as large", {"ab", "cd"}, {0, 0, 4, 4}, 4, 4, {"aabb", "aabb", "ccdd", "ccdd"}},
        // 1.5 times, as 1280 wide shows at 1920: every other canvas pixel twice.
        {"one and a half", {"abcd"}, {0, 0, 6, 1}, 6, 1, {"abbcdd"}},
        // Half: the pixel under each centre, no blending (the canvas is drawn unfiltered).
        {"half", {"abcd", "efgh"}, {0, 0, 2, 1}, 2, 1, {"fh"}},
        // Bars where the placement leaves room; a row whose centre is outside is a bar's.
        {"bars above and below", {"ab", "cd"}, {0, 0.75, 2, 2.5}, 2, 4, {"..", "ab", "cd", ".."}},
        {"bars left and right", {"ab"}, {1, 0, 2, 1}, 4, 1, {".ab."}},
        {"nothing placed", {"ab"}, {0, 0, 0, 0}, 2, 1, {".."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        FitPicture(Letters(c.picture), c.placement, kBackground, c.w, c.h, out);
        ASSERT_EQ(out.size(), size_t(c.w) * size_t(c.h) * 4);
        EXPECT_EQ(AsLetters(out, c.w, c.h), c.expected);
    }
}

TEST(ExportFitTest, APictureThatDidNotDecodeShowsBlankPaperInItsPlace)
{
    struct Case
    {
        const char* name;
        DecodedPicture picture;
    } cases[] = {
        {"failed decode", DecodedPicture{}},
        {"too few bytes", DecodedPicture{true, 4, 4, std::vector<uint8_t>(12, 7)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        FitPicture(c.picture, {1, 0, 2, 1}, kBackground, 4, 1, out);
        EXPECT_EQ(AsLetters(out, 4, 1), std::vector<std::string>{".##."});
    }
}

TEST_F(ExportPicturesTest, DrawingsComeBackFittedInOrderWithFewHeldAhead)
{
    constexpr uint32_t kW = 6, kH = 4;
    std::vector<PngBytes> drawings;
    std::vector<std::vector<uint8_t>> expected;
    for (uint8_t i = 0; i < 10; ++i)
    {
        const std::vector<uint8_t> pixels = Pixels(kW, kH, uint8_t(10 + i));
        drawings.push_back(Png(pixels, kW, kH));
        DecodedPicture decoded{true, kW, kH, pixels};
        std::vector<uint8_t> fitted;
        FitPicture(decoded, {0, 1, 10, 6}, kBackground, 10, 8, fitted);
        expected.push_back(Encoded(fitted, 10, 8));
    }
    drawings[4] = MakePng({1, 2, 3}); // a damaged drawing
    std::vector<uint8_t> paper;
    FitPicture(DecodedPicture{}, {0, 1, 10, 6}, kBackground, 10, 8, paper);
    ExportPictures::Settings settings;
    settings.width = 10;
    settings.height = 8;
    settings.placement = {0, 1, 10, 6};
    settings.background = kBackground;
    settings.ahead = 3;
    ExportPictures pictures(drawings, settings);
    // Nothing is made before the first drawing is asked for; then the next ones are, and
    // only those.
    EXPECT_FALSE(pictures.Ready(0));
    {
        const std::shared_ptr<const ExportPictures::Picture> first = pictures.Take(0);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->made);
        EXPECT_EQ(Samples(first->yuv), expected[0]);
    }
    EXPECT_FALSE(pictures.Ready(0));
    EXPECT_FALSE(pictures.Ready(5));
    while (!pictures.Ready(1))
        std::this_thread::yield();
    for (size_t i = 1; i < drawings.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::shared_ptr<const ExportPictures::Picture> got = pictures.Take(i);
        ASSERT_TRUE(got);
        // However many drawings the export has, only a few pictures wait.
        EXPECT_LE(pictures.held(), 3u);
        EXPECT_TRUE(got->made);
        // The drawing went into the picture row by row: it was never held whole.
        EXPECT_EQ(got->drawing.rgba.capacity(), 0u);
        // The damaged drawing shows blank paper in its place.
        EXPECT_EQ(got->decoded, i != 4);
        EXPECT_EQ(Samples(got->yuv), i == 4 ? Encoded(paper, 10, 8) : expected[i]);
    }
    EXPECT_EQ(pictures.held(), 0u);
    // Pictures let go of lend their storage to later drawings: those waiting and the one in
    // hand were all the export allocated.
    EXPECT_EQ(pictures.allocated(), 4u);
    EXPECT_FALSE(pictures.Take(drawings.size()));
}

TEST_F(ExportPicturesTest, ADrawingTakenOutOfOrderIsMadeAnew)
{
    std::vector<PngBytes> drawings;
    std::vector<std::vector<uint8_t>> pixels;
    for (uint8_t i = 0; i < 6; ++i)
    {
        pixels.push_back(Pixels(2, 2, uint8_t(40 + i)));
        drawings.push_back(Png(pixels.back(), 2, 2));
    }
    ExportPictures::Settings settings;
    settings.width = 2;
    settings.height = 2;
    settings.placement = {0, 0, 2, 2};
    settings.ahead = 2;
    ExportPictures pictures(drawings, settings);
    for (size_t i : {0u, 1u, 4u, 2u, 2u, 5u})
    {
        SCOPED_TRACE(i);
        const std::shared_ptr<const ExportPictures::Picture> got = pictures.Take(i);
        ASSERT_TRUE(got);
        EXPECT_EQ(Samples(got->yuv), Encoded(pixels[i], 2, 2));
        EXPECT_LE(pictures.held(), 2u);
    }
}

TEST_F(ExportPicturesTest, ADrawingStoredInPassesOrCutShortStillGetsItsPicture)
{
    constexpr uint32_t kW = 6, kH = 4;
    const std::vector<uint8_t> pixels = Pixels(kW, kH, 77);
    const PngBytes whole = Png(pixels, kW, kH);
    std::vector<uint8_t> fitted, paper;
    FitPicture(DecodedPicture{true, kW, kH, pixels}, {0, 1, 10, 6}, kBackground, 10, 8, fitted);
    FitPicture(DecodedPicture{}, {0, 1, 10, 6}, kBackground, 10, 8, paper);
    struct Case
    {
        const char* what;
        PngBytes png;
        bool decoded;
    } const cases[] = {
        {"interlaced", InterlacedPng(pixels, kW, kH), true},
        // Its rows end before the last: the rows already fitted give way to blank paper.
        {"cut short", MakePng(std::vector<uint8_t>(whole->begin(), whole->end() - 20)), false},
        {"no bytes", MakePng({}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExportPictures::Settings settings;
        settings.width = 10;
        settings.height = 8;
        settings.placement = {0, 1, 10, 6};
        settings.background = kBackground;
        ExportPictures pictures({c.png, whole}, settings);
        const std::shared_ptr<const ExportPictures::Picture> got = pictures.Take(0);
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->made);
        EXPECT_EQ(got->decoded, c.decoded);
        EXPECT_EQ(Samples(got->yuv), Encoded(c.decoded ? fitted : paper, 10, 8));
        // The storage the drawing took whole goes once its picture is made.
        EXPECT_EQ(got->drawing.rgba.capacity(), 0u);
        // The next drawing in the same storage streams as ever.
        const std::shared_ptr<const ExportPictures::Picture> next = pictures.Take(1);
        ASSERT_TRUE(next);
        EXPECT_EQ(Samples(next->yuv), Encoded(fitted, 10, 8));
    }
}

/*
 * Checks row slicing and both scaling filters on small numbered pictures whose results can be
 * worked out by hand. The slicing tests are plain arithmetic and need no fixture, while the
 * scaling tests run under one that starts a job system, because a call with several slices
 * schedules jobs. Most expectations read the red channel, where Numbered stores the index of the
 * source pixel.
 */
#include "app/TextureScaler.h"

#include "Runtime/Jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <string>

using namespace studio;

namespace
{
    // Pixel i of a source carries i in red, so a result names the source pixels it came from.
    std::vector<ScaleColor> Numbered(int32_t width, int32_t height)
    {
        // Whole numbers and quarters are exact in float at these sizes, so results can be compared
        // for equality.
        std::vector<ScaleColor> p(static_cast<size_t>(width * height));
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = {float(i), float(i % 7), 1.0f - float(i % 3) * 0.25f, 1.0f};
        return p;
    }
} // namespace

// The job system with workers, so the slices really run on other threads.
class TextureScalerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Whatever job system is already running goes first, so the test runs on the one created
        // here.
        ShutdownJobSystem();
        CreateJobSystem(3);
    }
    void TearDown() override { ShutdownJobSystem(); }
};

TEST(TextureScalerSlices, RowsSplitPerProcessorWithTheRemainderLast)
{
    struct Case
    {
        int32_t processors, height;
        std::vector<RowSlice> slices;
    };
    // The rows cover an uneven split, more processors than rows, and counts at or below zero. With
    // 4 processors and 10 rows the step is 10 / 4 = 2, so the last slice takes rows 6 to 9.
    const Case cases[] = {
        {6, 225, {{0, 37}, {37, 74}, {74, 111}, {111, 148}, {148, 185}, {185, 225}}},
        {1, 225, {{0, 225}}},
        {6, 1, {{0, 1}}},
        {8, 3, {{0, 1}, {1, 2}, {2, 3}}},
        {4, 10, {{0, 2}, {2, 4}, {4, 6}, {6, 10}}},
        {0, 5, {{0, 5}}},
        {-3, 5, {{0, 5}}},
        {4, 0, {}},
        {4, -2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.processors) + " processors, " + std::to_string(c.height) + " rows");
        EXPECT_EQ(SliceRows(c.processors, c.height), c.slices);
    }
}

TEST_F(TextureScalerTest, SizesAtOrBelowZeroAndShortSourcesAreRefused)
{
    struct Case
    {
        int32_t w, h, nw, nh;
        size_t pixels;
    };
    // The sources with a zero side come with 0 pixels, so their count agrees with width x height
    // and only the size check can refuse them. 15 and 17 lie on either side of the 16 pixels a 4 x
    // 4 source needs.
    const Case cases[] = {{0, 4, 2, 2, 0},  {4, 0, 2, 2, 0},  {4, 4, 0, 2, 16}, {4, 4, 2, -1, 16},
                          {-1, 4, 2, 2, 4}, {4, 4, 2, 2, 15}, {4, 4, 2, 2, 17}};
    for (const Case& c : cases)
        for (ScaleFilter f : {ScaleFilter::Point, ScaleFilter::Bilinear})
        {
            // Three pixels can't come from a 2 x 2 scale, so an unchanged length shows that the
            // target was not replaced.
            std::vector<ScaleColor> target(3, ScaleColor{9, 9, 9, 9});
            EXPECT_FALSE(ScalePixels(std::vector<ScaleColor>(c.pixels), c.w, c.h, target, c.nw, c.nh, f, 6));
            EXPECT_EQ(target.size(), 3u);
        }
}

TEST_F(TextureScalerTest, OnePixelSourcesAreStretchedNeverReadPast)
{
    struct Case
    {
        int32_t w, h, nw, nh;
    };
    const Case cases[] = {{1, 1, 400, 225}, {1, 5, 400, 225}, {5, 1, 400, 225}, {1, 1, 1, 1}, {1, 3, 2, 7}};
    for (const Case& c : cases)
        for (ScaleFilter f : {ScaleFilter::Point, ScaleFilter::Bilinear})
        {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.nw) + "x" +
                         std::to_string(c.nh) + (f == ScaleFilter::Point ? " point" : " bilinear"));
            const std::vector<ScaleColor> source = Numbered(c.w, c.h);
            std::vector<ScaleColor> target;
            ASSERT_TRUE(ScalePixels(source, c.w, c.h, target, c.nw, c.nh, f, 6));
            ASSERT_EQ(target.size(), size_t(c.nw * c.nh));
            // Source reds run from 0 to width x height - 1 and a blend stays between its inputs,
            // so a red outside that range can't have come from the source.
            const float last = float(c.w * c.h - 1);
            for (const ScaleColor& p : target)
            {
                EXPECT_GE(p.r, 0.0f);
                EXPECT_LE(p.r, last);
            }
            // The bottom-left pixel keeps its colour either way.
            EXPECT_EQ(target[0], source[0]);
            if (c.w == 1 && c.h == 1)
            {
                // Blending a colour with itself adds zero, so even the bilinear result is exactly
                // equal.
                for (const ScaleColor& p : target)
                    EXPECT_EQ(p, source[0]);
            }
        }
}

TEST_F(TextureScalerTest, BilinearTwoByTwoReadsOnlyItsFourPixels)
{
    const std::vector<ScaleColor> source = Numbered(2, 2);
    std::vector<ScaleColor> target;
    ASSERT_TRUE(ScalePixels(source, 2, 2, target, 400, 225, ScaleFilter::Bilinear, 6));
    EXPECT_EQ(target[0], source[0]);
    for (const ScaleColor& p : target)
    {
        // The steps are 1/400 and 1/225, so the last target pixel sits at 0.9975 and 0.9956. Its
        // red is 0.9975 + 2 x 0.9956 = 2.989: the top-right pixel's 3 is approached but not
        // reached.
        EXPECT_GE(p.r, 0.0f);
        EXPECT_LT(p.r, 3.0f);
    }
    // Halfway along the bottom row: halfway between pixels 0 and 1.
    EXPECT_FLOAT_EQ(target[200].r, 0.5f);
}

TEST_F(TextureScalerTest, BilinearStepIsTheInverseOfTargetPixelsPerSourceStep)
{
    // 4 -> 400 wide: 1 / (400 / 3) is one bit above 3 / 400 in float, which shows in most columns.
    const std::vector<ScaleColor> source = Numbered(4, 2);
    std::vector<ScaleColor> target;
    // A single target row has a vertical weight of 0, and source reds in row 0 equal their column,
    // so the red of target column x is its horizontal source position.
    ASSERT_TRUE(ScalePixels(source, 4, 2, target, 400, 1, ScaleFilter::Bilinear, 1));
    // volatile makes the quotient be stored and read back as a float before it is inverted.
    volatile float perStep = 400.0f / 3.0f;
    const float ratio = 1.0f / perStep;
    // Exact comparison on purpose: a tolerance would hide the last-bit difference this test is
    // about.
    for (int32_t x = 0; x < 400; ++x)
        ASSERT_EQ(target[size_t(x)].r, float(x) * ratio) << x;
}

TEST_F(TextureScalerTest, PointToTheSameSizeCopiesEveryPixel)
{
    const std::vector<ScaleColor> source = Numbered(37, 23);
    std::vector<ScaleColor> target;
    // The step is exactly 1. With 6 processors the 23 rows split into slices of 3 and a last one
    // of 8, so a misplaced slice border would show up as wrong rows.
    ASSERT_TRUE(ScalePixels(source, 37, 23, target, 37, 23, ScaleFilter::Point, 6));
    EXPECT_EQ(target, source);
}

TEST_F(TextureScalerTest, SlicesOnJobsGiveTheSameResultAsOneThread)
{
    const std::vector<ScaleColor> source = Numbered(191, 108);
    for (ScaleFilter f : {ScaleFilter::Point, ScaleFilter::Bilinear})
    {
        std::vector<ScaleColor> one, many;
        // One processor means one slice on the calling thread; six mean five slices of 37 rows and
        // one of 40, run as jobs. The results match to the bit because a row is computed from its
        // own index alone.
        ASSERT_TRUE(ScalePixels(source, 191, 108, one, 400, 225, f, 1));
        ASSERT_TRUE(ScalePixels(source, 191, 108, many, 400, 225, f, 6));
        EXPECT_EQ(one, many);
    }
}

TEST_F(TextureScalerTest, PointHalvingPicksEveryOtherPixel)
{
    const std::vector<ScaleColor> source = Numbered(4, 4);
    std::vector<ScaleColor> target;
    ASSERT_TRUE(ScalePixels(source, 4, 4, target, 2, 2, ScaleFilter::Point, 6));
    // The step is 4 / 2 = 2, which picks columns 0 and 2 of rows 0 and 2. Source rows are four
    // pixels long, so row 2 starts at 8.
    const float expected[] = {0, 2, 8, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target[size_t(i)].r, expected[i]);
}

#include "Runtime/Camera/CubemapFiltering.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The two filter calls of a time-sliced probe refresh: the first level, then the rest
    // with the finish.
    const CubemapConvolutionArgs kFirstLevel{true, 63, 1, 1, false};
    const CubemapConvolutionArgs kRemainingLevels{true, 63, 2, -1, true};

    CubemapFilterDraw Blur(bool fromScratch, int level, float texel)
    {
        return {kCubemapFilterBlur, fromScratch, !fromScratch, level, float(level - 1), texel};
    }
    CubemapFilterDraw CopyToScratch(int level)
    {
        return {kCubemapFilterCopy, false, true, level, float(level), 0.0f};
    }
    CubemapFilterDraw CopyBack(int level, float sourceLevel)
    {
        return {kCubemapFilterCopy, true, false, level, sourceLevel, 0.0f};
    }

    void ExpectPlan(const CubemapConvolutionPlan& plan, const std::vector<CubemapFilterDraw>& draws, int trilinearFrom,
                    int result)
    {
        ASSERT_EQ(draws.size(), plan.draws.size());
        for (size_t i = 0; i < draws.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(draws[i].pass, plan.draws[i].pass);
            EXPECT_EQ(draws[i].sourceIsScratch, plan.draws[i].sourceIsScratch);
            EXPECT_EQ(draws[i].targetIsScratch, plan.draws[i].targetIsScratch);
            EXPECT_EQ(draws[i].targetLevel, plan.draws[i].targetLevel);
            EXPECT_NEAR(draws[i].sourceLevel, plan.draws[i].sourceLevel, 1e-4f);
            EXPECT_FLOAT_EQ(draws[i].texel, plan.draws[i].texel);
        }
        EXPECT_EQ(trilinearFrom, plan.scratchTrilinearFrom);
        EXPECT_EQ(result, plan.result);
    }
} // namespace

// The blurred chain ping-pongs between the cube and its scratch (odd levels into the scratch,
// even ones into the cube), each level reading the one above it with its texel size; the
// first call copies its odd level back, the finishing call copies the cube's levels into the
// scratch and fills every level of the cube from the scratch at the level its blur wants.
TEST(CubemapFilteringTest, ConvolutionPlansForEachSide)
{
    struct Case
    {
        const char* name;
        int side;
        CubemapConvolutionArgs args;
        std::vector<CubemapFilterDraw> draws;
        int trilinearFrom;
        int result;
    } const cases[] = {
        {"side 8, first level", 8, kFirstLevel, {Blur(false, 1, 0.25f), CopyBack(1, 1)}, -1, 0},
        {"side 8, the rest",
         8,
         kRemainingLevels,
         {Blur(true, 2, 0.5f), Blur(false, 3, 1.0f), CopyToScratch(0), CopyToScratch(1), CopyToScratch(2),
          CopyBack(1, 0), CopyBack(2, 0), CopyBack(3, 7)},
         5,
         1},
        {"side 16, first level", 16, kFirstLevel, {Blur(false, 1, 0.125f), CopyBack(1, 1)}, -1, 0},
        {"side 16, the rest",
         16,
         kRemainingLevels,
         {Blur(true, 2, 0.25f), Blur(false, 3, 0.5f), Blur(true, 4, 1.0f), CopyToScratch(0), CopyToScratch(1),
          CopyToScratch(2), CopyToScratch(4), CopyBack(1, 0), CopyBack(2, 0.9842f), CopyBack(3, 2.0718f),
          CopyBack(4, 7)},
         7,
         1},
        {"side 128, the rest",
         128,
         kRemainingLevels,
         {Blur(true, 2, 1.0f / 32), Blur(false, 3, 1.0f / 16), Blur(true, 4, 1.0f / 8), Blur(false, 5, 0.25f),
          Blur(true, 6, 0.5f), Blur(false, 7, 1.0f), CopyToScratch(0), CopyToScratch(1), CopyToScratch(2),
          CopyToScratch(4), CopyToScratch(6), CopyBack(1, 2.0633f), CopyBack(2, 3.9842f), CopyBack(3, 5.0718f),
          CopyBack(4, 5.8513f), CopyBack(5, 6.4144f), CopyBack(6, 7), CopyBack(7, 7)},
         11,
         1},
        // Every level in one call, from the original: the initial copy of level 0 is not
        // needed (the first blur reads the cube itself).
        {"side 4, all at once",
         4,
         {false, 63, 1, -1, true},
         {Blur(false, 1, 0.5f), Blur(true, 2, 1.0f), CopyToScratch(0), CopyToScratch(2), CopyBack(1, 0),
          CopyBack(2, 7)},
         4,
         1},
        // A level range starting past the first odd level copies its source level first.
        {"side 16 from level 2, without skipping the copy",
         16,
         {false, 63, 2, 2, false},
         {{kCubemapFilterCopy, false, true, 1, 1.0f, 0.0f}, Blur(true, 2, 0.25f)},
         -1,
         0},
        {"a cube of side 1 needs nothing", 1, kRemainingLevels, {}, -1, 0},
        {"no faces draw nothing", 16, {true, 0, 2, -1, true}, {}, -1, 0},
        // Without the last face the cube is filtered but not reported complete.
        {"side 2 without face 5", 2, {true, 31, 1, 1, false}, {Blur(false, 1, 1.0f), CopyBack(1, 1)}, -1, 0},
        {"side 2 with face 5", 2, {true, 63, 1, 1, false}, {Blur(false, 1, 1.0f), CopyBack(1, 1)}, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CubemapConvolutionPlan plan;
        PlanCubemapConvolution(c.side, false, c.args, plan);
        ExpectPlan(plan, c.draws, c.trilinearFrom, c.result);
    }
}

// With the cube as its own scratch nothing is copied back and the result is 0.
TEST(CubemapFilteringTest, CubeThatIsItsOwnScratchCopiesNothingBack)
{
    CubemapConvolutionPlan plan;
    PlanCubemapConvolution(16, true, kFirstLevel, plan);
    ExpectPlan(plan, {Blur(false, 1, 0.125f)}, -1, 0);
}

// Small sides make the blur size fall below one texel; the level stays inside 0..8 for
// every side and level.
TEST(CubemapFilteringTest, FinishSourceLevelStaysInItsRange)
{
    for (int side : {2, 4, 8, 15, 16, 32, 128, 2048})
        for (int level = 1; (side >> level) >= 1; ++level)
        {
            const float source = CubemapFinishSourceLevel(side, level);
            EXPECT_GE(source, 0.0f) << side << " level " << level;
            EXPECT_LE(source, 8.0f) << side << " level " << level;
        }
    EXPECT_FLOAT_EQ(8.0f, CubemapFinishSourceLevel(2048, 10));
}

// The face mask chooses faces, not levels: without the last face the same passes run but the
// cube is never reported complete; without any face nothing is drawn.
TEST(CubemapFilteringTest, AMaskWithoutTheLastFaceNeverCompletesTheCube)
{
    CubemapConvolutionPlan all;
    PlanCubemapConvolution(64, false, kRemainingLevels, all);
    ASSERT_EQ(1, all.result);
    for (int mask : {31, 0})
    {
        CubemapConvolutionArgs args = kRemainingLevels;
        args.faceMask = mask;
        CubemapConvolutionPlan plan;
        PlanCubemapConvolution(64, false, args, plan);
        EXPECT_EQ(mask == 0 ? std::vector<CubemapFilterDraw>() : all.draws, plan.draws) << mask;
        EXPECT_EQ(0, plan.result) << mask;
    }
}

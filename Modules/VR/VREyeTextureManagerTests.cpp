/*
 * Checks the arithmetic behind VR eye textures with plain values: fitting an eye image into a
 * screen region, choosing a texture layout, mapping a depth buffer setting, clamping a render
 * scale and scaling a frustum. Three of the tests run a table of cases through one function and
 * compare the results with known values. The depth test also captures log messages through a
 * callback. That callback appends to a list that lives as long as the process, so the test empties
 * it before relying on its contents.
 */
#include "Modules/VR/VREyeTextureManager.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace
{
    std::vector<std::string>& EyeTextureErrors()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Keeps the message whatever its log type, so the check for an empty list fails on any
    // captured log line, not just on errors.
    void KeepEyeTextureError(const LogEntry& entry, LogType, bool)
    {
        EyeTextureErrors().push_back(entry.message);
    }
} // namespace

TEST(VREyeTextures, LetterboxFitKeepsTheEyeAspectByBarsOrByCutting)
{
    struct Case
    {
        const char* name;
        Rectf destination;
        Vector2f destinationSize;
        // In the cases below 1 shrinks the destination and leaves the source whole, while 0 fills
        // the destination and trims the source.
        int fitMode;
        Vector2f sourceMin, sourceMax, destinationMin, destinationMax;
    };
    // A square eye image.
    const Case cases[] = {
        // Into the left half of a 4:1 screen (a 2:1 half): bars halve the destination width...
        {"bars", Rectf(0, 0, 0.5f, 1), Vector2f(400, 100), 1, Vector2f(0, 0), Vector2f(1, 1), Vector2f(0.125f, 0),
         Vector2f(0.375f, 1)},
        // ...or the source loses half its height.
        {"cut", Rectf(0, 0, 0.5f, 1), Vector2f(400, 100), 0, Vector2f(0, 0.25f), Vector2f(1, 0.75f), Vector2f(0, 0),
         Vector2f(0.5f, 1)},
        // Into a 1:2 screen: bars halve the height, or the sides are cut.
        {"tall bars", Rectf(0, 0, 1, 1), Vector2f(100, 200), 1, Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 0.25f),
         Vector2f(1, 0.75f)},
        {"tall cut", Rectf(0, 0, 1, 1), Vector2f(100, 200), 0, Vector2f(0.25f, 0), Vector2f(0.75f, 1), Vector2f(0, 0),
         Vector2f(1, 1)},
        // The same aspect: nothing changes.
        {"same", Rectf(0.5f, 0, 0.5f, 1), Vector2f(200, 100), 0, Vector2f(0, 0), Vector2f(1, 1), Vector2f(0.5f, 0),
         Vector2f(1, 1)},
    };
    for (const Case& c : cases)
    {
        // For "bars" the region is 0.5 * 400 = 200 by 100 pixels. A square image takes 100 of
        // those 200, a quarter of the screen's width, and centring it gives 0.125 to 0.375.
        const VRBlitRects r =
            LetterboxFit(Vector2f(256, 256), Rectf(0, 0, 1, 1), c.destinationSize, c.destination, c.fitMode);
        EXPECT_NEAR(c.sourceMin.x, r.sourceMin.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.sourceMin.y, r.sourceMin.y, 1e-5f) << c.name;
        EXPECT_NEAR(c.sourceMax.x, r.sourceMax.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.sourceMax.y, r.sourceMax.y, 1e-5f) << c.name;
        EXPECT_NEAR(c.destinationMin.x, r.destinationMin.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.destinationMin.y, r.destinationMin.y, 1e-5f) << c.name;
        EXPECT_NEAR(c.destinationMax.x, r.destinationMax.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.destinationMax.y, r.destinationMax.y, 1e-5f) << c.name;
    }
}

TEST(VREyeTextures, TheEffectiveLayoutIsWhatTheDeviceAccepts)
{
    struct Case
    {
        int layout;
        uint32_t supported;
        int effective;
    };
    // A layout that shares a bit with the supported mask comes back unchanged, as 2 does with 7.
    // Otherwise the mask decides: 5 gives 1, 6 gives 6, and an empty mask gives 0.
    const Case cases[] = {{2, 0, 0}, {2, 7, 2}, {2, 5, 1}, {1, 6, 6}, {4, 4, 4}, {1, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.effective, VREffectiveEyeLayout(c.layout, c.supported)) << c.layout << " " << c.supported;
}

TEST(VREyeTextures, DepthFormatsAndScalesStayWithinTheirTables)
{
    ScopedLogCallback log{&KeepEyeTextureError};
    EyeTextureErrors().clear();
    EXPECT_EQ(2, VREyeTextureDepthFormat(0));
    EXPECT_EQ(2, VREyeTextureDepthFormat(1));
    EXPECT_EQ(1, VREyeTextureDepthFormat(2));
    EXPECT_EQ(0, VREyeTextureDepthFormat(3));
    EXPECT_TRUE(EyeTextureErrors().empty());
    // Values outside 0 to 3, on either side, fall back to the result for 0 and log one message
    // each, hence the two entries expected below.
    EXPECT_EQ(2, VREyeTextureDepthFormat(5));
    EXPECT_EQ(2, VREyeTextureDepthFormat(-1));
    // Asserted rather than expected, because the next check indexes the list.
    ASSERT_EQ(2u, EyeTextureErrors().size());
    EXPECT_EQ("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer.",
              EyeTextureErrors()[0]);
    EXPECT_FLOAT_EQ(10.0f, ClampVREyeRenderScale(20.0f));
    EXPECT_FLOAT_EQ(0.01f, ClampVREyeRenderScale(0.001f));
    EXPECT_FLOAT_EQ(1.5f, ClampVREyeRenderScale(1.5f));
}

TEST(VREyeTextures, ScalingTheFrustumScalesEachEdgesAngle)
{
    struct Case
    {
        float extent, nearClip, factor, expected;
    };
    // 45 degrees at half: 22.5; 1 keeps the edge; a negative edge stays on its side.
    const Case cases[] = {{1.0f, 1.0f, 0.5f, std::tan(0.39269908f)},
                          {-1.0f, 1.0f, 0.5f, -std::tan(0.39269908f)},
                          {0.3f, 0.3f, 1.0f, 0.3f},
                          {0.0f, 0.1f, 0.5f, 0.0f},
                          {2.0f, 0.5f, 0.25f, 0.5f * std::tan(std::atan2(2.0f, 0.5f) * 0.25f)}};
    for (const Case& c : cases)
    {
        // The bottom edge gets the opposite sign and the top twice the extent, so an edge that was
        // computed from another one would show up.
        float left = c.extent, right = c.extent, bottom = -c.extent, top = 2.0f * c.extent;
        ScaleFrustumExtents(left, right, bottom, top, c.nearClip, c.factor);
        EXPECT_NEAR(c.expected, left, 1e-5f) << c.extent << " " << c.factor;
        EXPECT_NEAR(c.expected, right, 1e-5f) << c.extent << " " << c.factor;
        EXPECT_NEAR(-c.expected, bottom, 1e-5f) << c.extent << " " << c.factor;
        EXPECT_NEAR(std::tan(std::atan2(2.0f * c.extent, c.nearClip) * c.factor) * c.nearClip, top, 1e-5f);
    }
}

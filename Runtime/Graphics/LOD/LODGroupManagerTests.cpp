/*
 * Drives the manager with a fake clock and mostly orthographic cameras, so that distance, frame
 * time and bias become plain inputs. The fixture tests build a group with MakeGroup, hand it to
 * UpdateGroup as record 1, then check the record or slot 1 of a selection. The group has to stay
 * alive in the test body, because the record keeps its address. The last two tests call the free
 * functions without a manager.
 */
#include "Runtime/Graphics/LOD/LODGroupManager.h"

#include "Runtime/Shaders/ShaderTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    double g_Now = 0.0;
    double FakeTime()
    {
        return g_Now;
    }

    // A group of `heights.size()` levels of one renderer each, of world size `size`.
    LODGroupDescription MakeGroup(std::vector<float> heights, int fadeMode = LODGroupDescription::kFadeNone,
                                  bool animate = false, float width = 0.0f)
    {
        LODGroupDescription group;
        group.instanceID = 1234;
        group.fadeMode = fadeMode;
        group.animateCrossFading = animate;
        for (size_t i = 0; i < heights.size(); ++i)
        {
            LODGroupDescription::Level level;
            level.height = heights[i];
            level.fadeTransitionWidth = width;
            // Renderer ids are 100 plus the level index. The list must not be empty, or the
            // eighth-level warning would not appear.
            level.renderers = {int32_t(100 + i)};
            group.levels.push_back(level);
        }
        return group;
    }

    // Tags and negative zero have to be checked by their bits, since -0.0f compares equal to 0.0f.
    uint32_t ParameterBits(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return bits;
    }

    // An orthographic camera makes the distance metric 2 * size / bias, whatever its place.
    LODCameraParameters OrthographicCamera(float size)
    {
        LODCameraParameters camera;
        camera.orthographic = true;
        camera.orthographicSize = size;
        return camera;
    }

    struct LODTest : ::testing::Test
    {
        LODTest()
        {
            // The clock is global and outlives a test, so each one resets it.
            g_Now = 10.0;
            manager.SetTimeFunction(&FakeTime);
        }
        // One selection a frame later.
        LODSelection Select(const LODCameraParameters& camera, float deltaTime = 0.125f, int32_t cameraID = 7)
        {
            // 0.1 s is longer than the millisecond for which a selection is shared and shorter
            // than the 0.5 s after which a camera is stale. Animated fades depend on deltaTime
            // alone, not on this clock.
            g_Now += 0.1;
            return manager.ComputeCameraLOD(cameraID, camera, deltaTime);
        }
        LODGroupManager manager;
    };

    TEST_F(LODTest, SwitchValuesAreTheWorldSizeOverTheTransitionHeights)
    {
        const LODGroupDescription group = MakeGroup({0.5f, 0.25f, 0.1f});
        manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
        const LODGroupRecord& record = manager.GetGroupRecord(1);
        EXPECT_EQ(3, record.lodCount);
        EXPECT_FLOAT_EQ(4.0f, record.switchValues[0]);
        EXPECT_FLOAT_EQ(8.0f, record.switchValues[1]);
        EXPECT_FLOAT_EQ(20.0f, record.switchValues[2]);
        EXPECT_FLOAT_EQ(20.0f, record.farthestSwitch);
        EXPECT_EQ(&group, record.group);
        // Record 0 stays reserved.
        EXPECT_EQ(0, manager.GetGroupRecord(0).lodCount);
        // UpdateGroup returns at once for index 0, so the reserved record keeps its zero levels.
        manager.UpdateGroup(0, group, Vector3f(0, 0, 0), 2.0f);
        EXPECT_EQ(0, manager.GetGroupRecord(0).lodCount);
    }

    TEST_F(LODTest, TheFirstLevelWhoseSwitchValueExceedsTheDistanceIsShown)
    {
        // Switch values 4, 8, 20 (world size 2); orthographic distance = 2 * size / bias.
        const LODGroupDescription group = MakeGroup({0.5f, 0.25f, 0.1f});
        manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
        struct Case
        {
            const char* what;
            float orthoSize;
            float bias;
            int maximumLevel;
            uint8_t mask;
        } const cases[] = {
            {"near: level 0", 1.0f, 1.0f, 0, 0x1},
            {"just below 4: level 0", 1.99f, 1.0f, 0, 0x1},
            {"at 4: level 1", 2.0f, 1.0f, 0, 0x2},
            {"level 2", 5.0f, 1.0f, 0, 0x4},
            {"exactly the farthest counts as beyond", 10.0f, 1.0f, 0, 0x0},
            {"beyond", 11.0f, 1.0f, 0, 0x0},
            {"a doubled bias halves the distance: level 0 at twice the distance", 3.98f, 2.0f, 0, 0x1},
            {"a doubled bias: level 2 up to twice the distance", 19.9f, 2.0f, 0, 0x4},
            {"the maximum level skips the nearer ones", 1.0f, 1.0f, 1, 0x2},
            {"a maximum level past the count shows nothing", 1.0f, 1.0f, 3, 0x0},
        };
        // The cases share one camera and group. Without a fade, the result does not depend on the
        // mask that the previous case left.
        for (const Case& c : cases)
        {
            manager.SetLODBias(c.bias);
            manager.SetMaximumLODLevel(c.maximumLevel);
            const LODSelection selection = Select(OrthographicCamera(c.orthoSize));
            // Two records: the reserved one and the group. The assertion ends the test before slot
            // 1 could be read from a shorter array.
            ASSERT_EQ(2u, selection.count) << c.what;
            EXPECT_EQ(c.mask, selection.masks[1]) << c.what;
            EXPECT_EQ(0.0f, selection.fades[1]) << c.what;
        }
    }

    TEST_F(LODTest, APerspectiveCameraScalesTheDistanceToTheReferencePoint)
    {
        const LODGroupDescription group = MakeGroup({0.5f, 0.25f});
        manager.UpdateGroup(1, group, Vector3f(0, 0, 10), 2.0f);
        LODCameraParameters camera;
        camera.fieldOfView = 90.0f; // tan(45) = 1: the metric is twice the distance
        camera.position = Vector3f(0, 0, 8.5f);
        // The switch values are 4 and 8. Distances of 1.5, 3 and 5 to the reference point at z =
        // 10 give metrics of 3, 6 and 10: level 0, level 1, then beyond.
        EXPECT_EQ(0x1, Select(camera).masks[1]);
        camera.position = Vector3f(0, 0, 7.0f);
        EXPECT_EQ(0x2, Select(camera).masks[1]);
        camera.position = Vector3f(0, 0, 5.0f);
        EXPECT_EQ(0x0, Select(camera).masks[1]);
    }

    TEST_F(LODTest, DistanceCrossFadesShowBothLevelsWithinTheWidthBeforeTheSwitch)
    {
        // Width 0.1 of level 0 (height 0.5, previous 1.0): parameter 4 - 2 / 0.55.
        const LODGroupDescription group = MakeGroup({0.5f, 0.25f}, LODGroupDescription::kFadeCrossFade, false, 0.1f);
        manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
        // About 0.364, so the fade zone of level 0 runs from 3.636 to 4.
        const float width = 4.0f - 2.0f / 0.55f;
        EXPECT_FLOAT_EQ(width, manager.GetGroupRecord(1).fadeParameters[0]);
        LODSelection s = Select(OrthographicCamera(1.0f)); // D = 2: outside the width
        EXPECT_EQ(0x1, s.masks[1]);
        EXPECT_EQ(0.0f, s.fades[1]);
        s = Select(OrthographicCamera(1.95f)); // D = 3.9, 0.1 before the switch
        EXPECT_EQ(0x3, s.masks[1]);
        // About 0.275, the share left to level 0. The tolerance covers the float rounding of 4 -
        // 3.9.
        EXPECT_NEAR(0.1f / width, s.fades[1], 1e-4f);
    }

    TEST_F(LODTest, TheInterpolatedModeFadesAcrossEachLevelButTheLast)
    {
        const LODGroupDescription group = MakeGroup({0.5f, 0.25f, 0.1f}, LODGroupDescription::kFadeSpeedTree);
        manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
        const LODGroupRecord& record = manager.GetGroupRecord(1);
        EXPECT_EQ(0x80000000u, ParameterBits(record.fadeParameters[0]));
        EXPECT_EQ(0x80000000u, ParameterBits(record.fadeParameters[1]));
        // The last level takes no interpolated fade, and with a transition width of 0 it keeps
        // positive zero, which means a plain switch.
        EXPECT_EQ(0u, ParameterBits(record.fadeParameters[2]));
        // Level 1 spans 4 .. 8: D = 6 is half way.
        LODSelection s = Select(OrthographicCamera(3.0f));
        // One bit only: this mode reports its progress in the fade and does not add the
        // neighbouring level to the mask.
        EXPECT_EQ(0x2, s.masks[1]);
        EXPECT_FLOAT_EQ(0.5f, s.fades[1]);
        // Level 0 starts from the world size: D = 3 is half way from 2 to 4.
        s = Select(OrthographicCamera(1.5f));
        EXPECT_EQ(0x1, s.masks[1]);
        EXPECT_FLOAT_EQ(0.5f, s.fades[1]);
    }

    TEST_F(LODTest, AnimatedCrossFadesStepByTheFrameTimeOverTheDuration)
    {
        const LODGroupDescription group = MakeGroup({0.5f, 0.25f}, LODGroupDescription::kFadeCrossFade, true);
        manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
        EXPECT_EQ(kLODFadeAnimatedTag, ParameterBits(manager.GetGroupRecord(1).fadeParameters[0]));
        // Level 1 is also the last level, so this tag is what lets the group fade out to culled.
        EXPECT_EQ(kLODFadeAnimatedFromPreviousTag, ParameterBits(manager.GetGroupRecord(1).fadeParameters[1]));

        // dt 0.125 over 0.5 s: steps of 0.25 (exact in binary).
        struct Frame
        {
            float orthoSize; // 1: level 0 wins, 3: level 1, 5: beyond the last level
            uint8_t mask;
            float fade;
        } const frames[] = {
            {1.0f, 0x1, 0.0f}, // level 0, settled
            {3.0f, 0x3, 1.0f}, // level 1 wins: both shown while level 0 fades out
            {3.0f, 0x3, 0.75f}, {3.0f, 0x3, 0.5f}, {3.0f, 0x3, 0.25f}, {3.0f, 0x2, 0.0f}, // faded: level 1 alone
            {1.0f, 0x3, 0.0f}, // level 0 wins back: it fades in from 0
            {1.0f, 0x3, 0.25f}, {1.0f, 0x3, 0.5f}, {1.0f, 0x3, 0.75f}, {1.0f, 0x1, 0.0f}, // reached 1: level 0 alone
            {5.0f, 0x4, 0.0f}, // straight from level 0 to beyond: culled at once
            {3.0f, 0x6, 0.0f}, // from culled (the level after the last) level 1 fades in
            {3.0f, 0x6, 0.25f}, {3.0f, 0x6, 0.5f}, {3.0f, 0x6, 0.75f}, {3.0f, 0x2, 0.0f},
            {5.0f, 0x6, 1.0f}, // from the last level to beyond: fading out to "culled" (bit 2)
            {5.0f, 0x6, 0.75f}, {5.0f, 0x6, 0.5f}, {5.0f, 0x6, 0.25f}, {5.0f, 0x4, 0.0f},
        };
        int i = 0;
        // Each frame builds on the mask and fade that the camera record kept from the one before,
        // so the rows cannot be reordered or run alone. The first row starts from mask 0, which
        // fits no transition of level 0, so that level is set without a fade.
        for (const Frame& f : frames)
        {
            // Sizes 1, 3 and 5 give metrics of 2, 6 and 10 against switch values of 4 and 8.
            const LODSelection s = Select(OrthographicCamera(f.orthoSize));
            EXPECT_EQ(f.mask, s.masks[1]) << "frame " << i;
            EXPECT_NEAR(f.fade, s.fades[1], 1e-5f) << "frame " << i;
            ++i;
        }
    }

    TEST_F(LODTest, AForcedMaskWinsAndANoLevelGroupShowsNothing)
    {
        const LODGroupDescription group = MakeGroup({0.5f});
        // Without levels, lodCount and farthestSwitch stay at 0, so the selection falls through to
        // mask 0.
        const LODGroupDescription empty = MakeGroup({});
        manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
        manager.UpdateGroup(2, empty, Vector3f(0, 0, 0), 2.0f);
        // Set after UpdateGroup, because the record has to exist. Bit 2 lies outside the group's
        // single level, which shows that a forced mask is taken as it is.
        manager.SetForcedMask(1, 0x4);
        const LODSelection s = Select(OrthographicCamera(1.0f));
        ASSERT_EQ(3u, s.count);
        EXPECT_EQ(0x4, s.masks[1]);
        EXPECT_EQ(0x0, s.masks[2]);
    }

    TEST_F(LODTest, ASelectionIsSharedWithinAMillisecondAndStaleCamerasAreDropped)
    {
        const LODGroupDescription group = MakeGroup({0.5f, 0.25f});
        manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
        const LODSelection first = Select(OrthographicCamera(1.0f));
        // Read before the next computation, which writes to the same arrays that this selection
        // points into.
        EXPECT_EQ(0x1, first.masks[1]);
        // A second pass 1 ms later gets the same selection, whatever its parameters.
        g_Now += 0.0005;
        // Only half a millisecond has passed since the computation. Size 3 would pick level 1, but
        // the stored mask comes back.
        EXPECT_EQ(0x1, manager.ComputeCameraLOD(7, OrthographicCamera(3.0f), 0.1f).masks[1]);
        g_Now += 0.0011;
        // Now 1.6 ms after the computation, as the shared call in between did not restart the
        // window. Metric 6 picks level 1.
        EXPECT_EQ(0x2, manager.ComputeCameraLOD(7, OrthographicCamera(3.0f), 0.1f).masks[1]);
        EXPECT_EQ(1u, manager.GetCameraCount());

        // Another camera has its own record; unused for over 0.5 s, both go.
        Select(OrthographicCamera(1.0f), 0.1f, 8);
        EXPECT_EQ(2u, manager.GetCameraCount());
        // Camera 7 is now about 0.4 s old and camera 8 is 0.3 s old, both within the 0.5 s
        // duration. The next 0.3 s bring them to 0.7 and 0.6.
        g_Now += 0.3;
        manager.DropStaleCameras();
        EXPECT_EQ(2u, manager.GetCameraCount());
        g_Now += 0.3;
        manager.DropStaleCameras();
        EXPECT_EQ(0u, manager.GetCameraCount());
        manager.RemoveCamera(7); // gone already: nothing happens
    }

    TEST_F(LODTest, ALastLevelPastSevenCannotFadeToCulledAndSaysSo)
    {
        {
            // Lives only in this block, so the two warnings counted here stay out of the count
            // made after it.
            shadertest::ShaderLogCapture log;
            const LODGroupDescription group = MakeGroup({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f},
                                                        LODGroupDescription::kFadeCrossFade, false, 0.05f);
            manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
            EXPECT_EQ(1u, log.Count("Cross-fading from LOD7 to Culled is disabled."));
            // Level 6 keeps its width of 2 / 0.3 - 2 / 0.305, about 0.11, while the loop stops
            // before level 7 would get one.
            EXPECT_GT(manager.GetGroupRecord(1).fadeParameters[6], 0.0f);
            EXPECT_EQ(0.0f, manager.GetGroupRecord(1).fadeParameters[7]);
            // Every update says it again.
            manager.UpdateGroup(1, group, Vector3f(0, 0, 0), 2.0f);
            EXPECT_EQ(2u, log.Count("Cross-fading from LOD7 to Culled is disabled."));
        }
        // Animated, the eighth level still fades in from the seventh (its tag is set before
        // the loop stops); only its fade out to culled is refused.
        shadertest::ShaderLogCapture log;
        const LODGroupDescription animated =
            MakeGroup({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, LODGroupDescription::kFadeCrossFade, true);
        manager.UpdateGroup(1, animated, Vector3f(0, 0, 0), 2.0f);
        EXPECT_EQ(1u, log.Count("Cross-fading from LOD7 to Culled is disabled."));
        for (int level : {6, 7})
            EXPECT_EQ(kLODFadeAnimatedFromPreviousTag, ParameterBits(manager.GetGroupRecord(1).fadeParameters[level]))
                << "level " << level;
    }

    TEST(LODFadeTest, TheFadeWordPacksTheModeAndTheFade)
    {
        struct Case
        {
            uint8_t renderer, active;
            float fade;
            uint32_t expected;
        } const cases[] = {
            {1, 1, 0.0f, 0u},
            {1, 1, 0.25f, 0x10000u | 16383u},
            {1, 1, 1.0f, 0x10000u | 65535u},
            {2, 3, 0.0001f, 0x30000u | 65u}, // the higher level, clamped to 0.001
            {1, 3, 0.0001f, 0x20000u | 65u}, // the lower level
            {1, 3, 0.5f, 0x20000u | uint32_t(0.499f * 65535.0f)},
            {1, 3, 0.75f, 0x20000u | uint32_t(0.75f * 65535.0f)},
            {1, 3, 1.0f, 0x20000u | uint32_t(0.999f * 65535.0f)},
            {3, 3, 0.5f, 0u}, // in both levels: no fade
            {1, 0, 0.5f, 0u},
            {1, 7, 0.5f, 0u},
        };
        // Fractions are truncated: 0.25 * 65535 = 16383.75 is stored as 16383, and 0.001 * 65535 =
        // 65.5 as 65. The last two rows show no level and three levels, and both give 0.
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, EncodeLODFade(c.renderer, c.active, c.fade))
                << int(c.renderer) << "/" << int(c.active) << "/" << c.fade;
    }

    TEST(LODFadeTest, ARenderersMaskNamesTheLevelsThatListIt)
    {
        LODGroupDescription group = MakeGroup({0.5f, 0.25f, 0.1f});
        // Renderer 100 is already listed in level 0, so it now has bits 0 and 2, which is 0x5.
        group.levels[2].renderers.push_back(100);
        uint32_t index = 0;
        uint8_t mask = 0;
        GetLODGroupIndexAndMask(group, 3, 100, index, mask);
        EXPECT_EQ(3u, index);
        EXPECT_EQ(0x5, mask);
        GetLODGroupIndexAndMask(group, 3, 999, index, mask);
        // The function clears the mask first, so the 0x5 from the call before does not survive.
        EXPECT_EQ(0x0, mask);

        group.cachedRenderers = {1, 2, 3};
        RemoveLODGroupCachedRenderer(group, 1);
        // The last entry, 3, fills the gap left by 1, so the order is not kept.
        EXPECT_EQ((std::vector<int32_t>{3, 2}), group.cachedRenderers);
        // An id that is not in the list leaves it unchanged.
        RemoveLODGroupCachedRenderer(group, 9);
        EXPECT_EQ(2u, group.cachedRenderers.size());
    }

} // namespace

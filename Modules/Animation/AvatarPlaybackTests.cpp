/*
 * Drives the recorder without a store, with a ring and with an unbounded store, and through seeks
 * that move the current frame. A fixture captures the log, so a test can also show that a warning
 * came or stayed away. Its helper records at a fixed step of 0.1, which makes slots and times easy
 * to predict, and the tests then compare indices, times and the snapshots found. The controller
 * argument is null throughout, so the copying is checked on the avatar memory alone.
 */
#include "Modules/Animation/AvatarPlayback.h"

#include "Modules/Animation/AnimationTestSupport.h"
#include "Modules/Animation/ravelon/Evaluation.h"

#include <gtest/gtest.h>

namespace avatar_playback_tests
{
    using animation_test::CaptureAnimationLog;
    using animation_test::CapturedLog;

    // The captured log is shared state: SetUp empties it before each test, and TearDown removes
    // the callback and turns console output back on for the tests that follow.
    class AvatarPlaybackFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            CapturedLog().clear();
            RegisterLogCallback(&CaptureAnimationLog);
            SetLogConsoleOutputEnabled(false);
        }
        void TearDown() override
        {
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureAnimationLog);
        }
        // Frames at 0, 0.1, 0.2, ... (the first frame's step is not used).
        static void RecordFrames(AvatarPlayback& recorder, int count)
        {
            ravelon::animation::AvatarMemory avatar;
            // One default avatar memory serves for all frames, since only times and slots matter
            // to the callers. On an empty recorder a count of 4 gives the times 0, 0.1, 0.2 and
            // 0.3.
            for (int i = 0; i < count; ++i)
                recorder.Record(avatar, nullptr, 0.1f);
        }
    };

    TEST_F(AvatarPlaybackFixture, WithoutARingNothingIsRecordedAndTheRecordWarns)
    {
        AvatarPlayback recorder(kMemAnimation);
        EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
        // With no frame the search returns a default Found, whose time is 0, while the time
        // getters report -1. The seek itself must not log, as a single warning is expected in all.
        const AvatarPlayback::Found found = recorder.SeekFrame(0.5f);
        EXPECT_EQ(found.avatar, nullptr);
        EXPECT_EQ(found.controller, nullptr);
        EXPECT_EQ(found.time, 0.0f);
        ravelon::animation::AvatarMemory avatar;
        recorder.Record(avatar, nullptr, 0.1f);
        EXPECT_EQ(CapturedLog(),
                  std::vector<std::string>{"warning: Could not record Animator. Frame allocation has failed."});
        EXPECT_EQ(recorder.GetStart(), -1);
        EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
    }

    // A ring is made up front, so its size is bounded; 0 and below -1 make an unbounded store,
    // and -1 (no store) cannot be asked for.
    TEST_F(AvatarPlaybackFixture, CapacitiesMakeARingAnUnboundedStoreOrAreRefused)
    {
        struct Case
        {
            int32_t count;
            bool made;
        };
        const Case cases[] = {{0, true},
                              {-1, false},
                              {-2, true},
                              {1, true},
                              {AvatarPlayback::kMaxFrames, true},
                              {AvatarPlayback::kMaxFrames + 1, false},
                              {INT32_MIN, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.count);
            // A fresh recorder for each row makes a refused count show as the starting capacity of
            // -1.
            AvatarPlayback recorder(kMemAnimation);
            EXPECT_EQ(recorder.SetFrameCapacity(c.count), c.made);
            EXPECT_EQ(recorder.GetCapacity(), c.made ? c.count : -1);
        }
        // A refusal has to come before the old store is cleared: the frames at 0 and 0.1 survive
        // both refused calls, so the newest time is still 0.1.
        AvatarPlayback kept(kMemAnimation);
        ASSERT_TRUE(kept.SetFrameCapacity(4));
        RecordFrames(kept, 2);
        EXPECT_FALSE(kept.SetFrameCapacity(-1));
        EXPECT_FALSE(kept.SetFrameCapacity(AvatarPlayback::kMaxFrames + 1));
        EXPECT_EQ(kept.GetCapacity(), 4);
        EXPECT_FLOAT_EQ(kept.GetStopTime(), 0.1f);
    }

    // An unbounded store appends: indices grow past any ring size without wrapping, nothing is
    // overwritten, and seeking finds frames as in a ring.
    TEST_F(AvatarPlaybackFixture, AnUnboundedStoreAppendsWithoutWrapping)
    {
        for (int32_t capacity : {0, -2})
        {
            SCOPED_TRACE(capacity);
            AvatarPlayback recorder(kMemAnimation);
            ASSERT_TRUE(recorder.SetFrameCapacity(capacity));
            RecordFrames(recorder, 6);
            EXPECT_EQ(recorder.GetStart(), 0);
            EXPECT_EQ(recorder.GetEnd(), 5);
            EXPECT_EQ(recorder.GetCurrent(), 5);
            EXPECT_FLOAT_EQ(recorder.GetStartTime(), 0.0f);
            EXPECT_FLOAT_EQ(recorder.GetStopTime(), 0.5f);
            struct Case
            {
                float seek, found;
            };
            // The six frames lie at 0 to 0.5. A seek to 0.25 stops at the frame for 0.3 and takes
            // the one before it.
            const Case cases[] = {{0.25f, 0.2f}, {-1.0f, 0.0f}, {9.0f, 0.5f}, {0.0f, 0.0f}};
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.seek);
                EXPECT_FLOAT_EQ(recorder.SeekFrame(c.seek).time, c.found);
            }
            // Going on after a seek follows the frame found, as a ring does.
            recorder.SeekFrame(0.15f);
            // The seek found slot 1 at time 0.1, so this frame replaces slot 2 with time 0.1 + 0.5
            // = 0.6 and the end falls back from 5 to 2. Slots 3 to 5 still hold frames but lie
            // past the end, so a seek to 10 gives 0.6 and not 0.5.
            ravelon::animation::AvatarMemory avatar;
            recorder.Record(avatar, nullptr, 0.5f);
            EXPECT_EQ(recorder.GetEnd(), 2);
            EXPECT_FLOAT_EQ(recorder.GetStopTime(), 0.6f);
            EXPECT_FLOAT_EQ(recorder.SeekFrame(10.0f).time, 0.6f);
            // Clearing empties the store; recording starts again at time 0.
            recorder.Clear();
            EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
            RecordFrames(recorder, 2);
            EXPECT_EQ(recorder.GetEnd(), 1);
            EXPECT_FLOAT_EQ(recorder.GetStopTime(), 0.1f);
            EXPECT_TRUE(CapturedLog().empty());
        }
    }

    TEST_F(AvatarPlaybackFixture, AFullRingOverwritesItsOldestFrame)
    {
        AvatarPlayback recorder(kMemAnimation);
        ASSERT_TRUE(recorder.SetFrameCapacity(3));
        // Times 0, 0.1 and 0.2 fill slots 0 to 2, then 0.3 wraps into slot 0. The oldest frame is
        // now in slot 1 and the newest in slot 0, so the end index is below the start index.
        RecordFrames(recorder, 4);
        EXPECT_EQ(recorder.GetStart(), 1);
        EXPECT_EQ(recorder.GetEnd(), 0);
        EXPECT_FLOAT_EQ(recorder.GetStartTime(), 0.1f);
        EXPECT_FLOAT_EQ(recorder.GetStopTime(), 0.3f);
        EXPECT_FLOAT_EQ(recorder.GetCurrentTime(), 0.3f);

        struct Case
        {
            float seek, found;
        };
        // Between frames the earlier one; before the oldest the oldest; past the newest the newest.
        const Case cases[] = {{0.15f, 0.1f}, {0.05f, 0.1f}, {1.0f, 0.3f}, {0.2f, 0.2f}, {0.25f, 0.2f}};
        // Each seek moves the current frame, yet the rows don't depend on their order: the search
        // runs from the oldest frame, not from the current one.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.seek);
            EXPECT_FLOAT_EQ(recorder.SeekFrame(c.seek).time, c.found);
            EXPECT_FLOAT_EQ(recorder.GetCurrentTime(), c.found);
        }
        EXPECT_TRUE(CapturedLog().empty());
    }

    // A recording goes on from the frame played back: the next frame follows it in time.
    TEST_F(AvatarPlaybackFixture, RecordingAfterASeekGoesOnFromTheFrameFound)
    {
        AvatarPlayback recorder(kMemAnimation);
        ASSERT_TRUE(recorder.SetFrameCapacity(8));
        RecordFrames(recorder, 5);
        // Finds slot 1 at time 0.1, so the frame recorded next overwrites slot 2. That slot is not
        // the oldest, so the start stays at time 0.
        recorder.SeekFrame(0.15f);
        ravelon::animation::AvatarMemory avatar;
        recorder.Record(avatar, nullptr, 0.5f);
        EXPECT_FLOAT_EQ(recorder.GetStopTime(), 0.6f);
        EXPECT_FLOAT_EQ(recorder.SeekFrame(10.0f).time, 0.6f);
        EXPECT_FLOAT_EQ(recorder.GetStartTime(), 0.0f);
    }

    // Each frame keeps its own copy of the avatar memory as it was recorded (the held feet, the
    // pivot): seeking hands back that frame's, not the live record's.
    TEST_F(AvatarPlaybackFixture, EachFrameKeepsTheAvatarMemoryItWasRecordedWith)
    {
        AvatarPlayback recorder(kMemAnimation);
        ASSERT_TRUE(recorder.SetFrameCapacity(4));
        ravelon::animation::AvatarMemory avatar;
        // The fields are derived from i so that a mix-up between frames shows: frame 1 holds z 1,
        // pivot 0.5 and weight 0.25.
        for (int i = 0; i < 3; ++i)
        {
            avatar.m_LeftFootX.t.z = float(i);
            avatar.m_Pivot.x = 0.5f * float(i);
            avatar.m_PivotWeight = 0.25f * float(i);
            avatar.m_FirstEval = i == 0;
            recorder.Record(avatar, nullptr, 0.1f);
        }
        // Changes the live record after the last Record; a frame that only referred to it would
        // now read 9 instead of 2.
        avatar.m_LeftFootX.t.z = 9.0f;
        struct Case
        {
            float seek, footZ, pivotX, weight;
            bool first;
        };
        const Case cases[] = {{0.0f, 0, 0, 0, true}, {0.15f, 1, 0.5f, 0.25f, false}, {5.0f, 2, 1, 0.5f, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.seek);
            const AvatarPlayback::Found found = recorder.SeekFrame(c.seek);
            ASSERT_NE(found.avatar, nullptr);
            EXPECT_NE(found.avatar, &avatar);
            // Exact comparison is fine here, because the values are copied and not computed again.
            EXPECT_EQ(found.avatar->m_LeftFootX.t.z, c.footZ);
            EXPECT_EQ(found.avatar->m_Pivot.x, c.pivotX);
            EXPECT_EQ(found.avatar->m_PivotWeight, c.weight);
            EXPECT_EQ(found.avatar->m_FirstEval, c.first);
        }
        recorder.Clear();
        // Clear put the start back to -1, so the seek returns before it looks at a slot, although
        // the ring still has its four.
        EXPECT_EQ(recorder.SeekFrame(0.0f).avatar, nullptr);
    }
} // namespace avatar_playback_tests

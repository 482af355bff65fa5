#include "Modules/Animation/AvatarPlayback.h"

#include "Modules/Animation/AnimationTestSupport.h"

#include <gtest/gtest.h>

namespace avatar_playback_tests
{
    using animation_test::CaptureAnimationLog;
    using animation_test::CapturedLog;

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
            for (int i = 0; i < count; ++i)
                recorder.Record(nullptr, 0.1f);
        }
    };

    TEST_F(AvatarPlaybackFixture, WithoutARingNothingIsRecordedAndTheRecordWarns)
    {
        AvatarPlayback recorder(kMemAnimation);
        EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
        const AvatarPlayback::Found found = recorder.SeekFrame(0.5f);
        EXPECT_EQ(found.controller, nullptr);
        EXPECT_EQ(found.time, 0.0f);
        recorder.Record(nullptr, 0.1f);
        EXPECT_EQ(CapturedLog(),
                  std::vector<std::string>{"warning: Could not record Animator. Frame allocation has failed."});
        EXPECT_EQ(recorder.GetStart(), -1);
        EXPECT_EQ(recorder.GetCurrentTime(), -1.0f);
    }

    // Only a bounded ring can be made: an unbounded recorder (0 or below -1) would append a
    // frame every step without end.
    TEST_F(AvatarPlaybackFixture, CapacitiesOutsideTheBoundAreRefused)
    {
        struct Case
        {
            int32_t count;
            bool made;
        };
        const Case cases[] = {{0, false},
                              {-1, false},
                              {-2, false},
                              {1, true},
                              {AvatarPlayback::kMaxFrames, true},
                              {AvatarPlayback::kMaxFrames + 1, false},
                              {INT32_MIN, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.count);
            AvatarPlayback recorder(kMemAnimation);
            EXPECT_EQ(recorder.SetFrameCapacity(c.count), c.made);
            EXPECT_EQ(recorder.GetCapacity(), c.made ? c.count : -1);
        }
        AvatarPlayback kept(kMemAnimation);
        ASSERT_TRUE(kept.SetFrameCapacity(4));
        RecordFrames(kept, 2);
        EXPECT_FALSE(kept.SetFrameCapacity(0));
        EXPECT_EQ(kept.GetCapacity(), 4);
        EXPECT_FLOAT_EQ(kept.GetStopTime(), 0.1f);
    }

    TEST_F(AvatarPlaybackFixture, AFullRingOverwritesItsOldestFrame)
    {
        AvatarPlayback recorder(kMemAnimation);
        ASSERT_TRUE(recorder.SetFrameCapacity(3));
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
        recorder.SeekFrame(0.15f);
        recorder.Record(nullptr, 0.5f);
        EXPECT_FLOAT_EQ(recorder.GetStopTime(), 0.6f);
        EXPECT_FLOAT_EQ(recorder.SeekFrame(10.0f).time, 0.6f);
        EXPECT_FLOAT_EQ(recorder.GetStartTime(), 0.0f);
    }
} // namespace avatar_playback_tests

// The streamed clip's key stream as the builder writes it: the constant before a curve's first
// key and after its last, one cubic per segment, frames of equal time in curve order, the
// closing frame, and the stepped keys of object-reference curves.

#include "Modules/Animation/StreamedClipBuilder.h"
#include "Modules/Animation/ravelon/Clip.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <vector>

namespace streamed_clip_builder_tests
{
    namespace
    {
        // One frame as stored: a time and the keys that share it. The closing frame leaves the
        // vector empty.
        struct StreamFrameRead
        {
            float time;
            std::vector<StreamedClipBuilder::StreamedClipKey> keys;
        };

        // The stream read back frame by frame (the terminator included).
        std::vector<StreamFrameRead> ReadStreamFrames(const ravelon::animation::StreamedClip& clip)
        {
            std::vector<StreamFrameRead> frames;
            // Positions count 32-bit words, not bytes. A frame is two header words, the bits of
            // its time and its key count, followed by five words per key. A null block yields no
            // frames.
            const uint32_t* words = clip.data.Get();
            uint32_t at = 0;
            while (words != nullptr && at + 2 <= clip.dataSize)
            {
                StreamFrameRead frame;
                // The words are unsigned integers holding float bits, so the bits are copied; an
                // assignment would convert the number instead.
                std::memcpy(&frame.time, &words[at], 4);
                const uint32_t count = words[at + 1];
                at += 2;
                // The bound on dataSize ends the loop when a count promises more keys than the
                // block holds, so a wrong count shows up as missing keys and not as a read past
                // the end.
                for (uint32_t k = 0; k < count && at + 5 <= clip.dataSize; ++k, at += 5)
                {
                    StreamedClipBuilder::StreamedClipKey key;
                    // A stored key carries no time of its own; it takes the frame's.
                    key.time = frame.time;
                    std::memcpy(&key.curveIndex, &words[at], 4);
                    std::memcpy(key.coeff, &words[at + 1], 16);
                    frame.keys.push_back(key);
                }
                frames.push_back(frame);
            }
            return frames;
        }

        // Each key gets the slope towards the next point and the last key repeats the slope of the
        // segment before it; a single point gets 0. For {0, 1} and {1, 3} both keys get (3 - 1) /
        // (1 - 0) = 2, so the segment is a straight line. Neighbouring times must differ, because
        // the slope divides by their distance.
        AnimationCurve StreamLinearCurve(std::initializer_list<std::pair<float, float>> points)
        {
            std::vector<std::pair<float, float>> p(points);
            AnimationCurve curve;
            for (size_t i = 0; i < p.size(); ++i)
            {
                const float slope =
                    i + 1 < p.size() ? (p[i + 1].second - p[i].second) / (p[i + 1].first - p[i].first)
                                     : (i > 0 ? (p[i].second - p[i - 1].second) / (p[i].first - p[i - 1].first) : 0.0f);
                AnimationCurve::Keyframe key(p[i].first, p[i].second);
                key.inSlope = key.outSlope = slope;
                curve.AddKey(key);
            }
            return curve;
        }

        // The value at the key is coeff[3] and the slope there is coeff[2], so a held value has
        // zeros in the first three places.
        void ExpectStreamCoefficients(const StreamedClipBuilder::StreamedClipKey& key, int32_t curve, float a, float b,
                                      float c, float d)
        {
            EXPECT_EQ(key.curveIndex, curve);
            EXPECT_FLOAT_EQ(key.coeff[0], a);
            EXPECT_FLOAT_EQ(key.coeff[1], b);
            EXPECT_FLOAT_EQ(key.coeff[2], c);
            EXPECT_FLOAT_EQ(key.coeff[3], d);
        }
    } // namespace

    TEST(StreamedClipBuilder, AnEmptyBuilderWritesOnlyTheClosingFrame)
    {
        ravelon::memory::ChainedAllocator chain{1024, kMemAnimation};
        StreamedClipBuilder builder(0, 0);
        ravelon::animation::StreamedClip clip;
        ASSERT_TRUE(builder.Build(clip, chain));
        // An infinite time and a count of zero: two words, with no opening constant because there
        // is no curve to hold.
        ASSERT_EQ(clip.dataSize, 2u);
        float time;
        std::memcpy(&time, &clip.data.Get()[0], 4);
        EXPECT_EQ(time, std::numeric_limits<float>::infinity());
        EXPECT_EQ(clip.data.Get()[1], 0u);
        EXPECT_EQ(clip.curveCount, 0u);
    }

    TEST(StreamedClipBuilder, AScalarCurveHoldsItsEndsAndStreamsEachSegment)
    {
        ravelon::memory::ChainedAllocator chain{1024, kMemAnimation};
        StreamedClipBuilder builder(1, 4);
        builder.AddFloatCurve(0, StreamLinearCurve({{0.0f, 1.0f}, {1.0f, 3.0f}}));
        ravelon::animation::StreamedClip clip;
        ASSERT_TRUE(builder.Build(clip, chain));
        EXPECT_EQ(clip.curveCount, 1u);
        // Three frames of one key take 2 + 5 = 7 words each and the closing frame takes 2, so 23
        // words.
        EXPECT_EQ(clip.dataSize, 3u * 7u + 2u);
        const std::vector<StreamFrameRead> frames = ReadStreamFrames(clip);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0].time, -FLT_MAX);
        ASSERT_EQ(frames[0].keys.size(), 1u);
        ExpectStreamCoefficients(frames[0].keys[0], 0, 0, 0, 0, 1);
        EXPECT_EQ(frames[1].time, 0.0f);
        ASSERT_EQ(frames[1].keys.size(), 1u);
        // The segment from 1 to 3 over one second starts at value 1 with slope 2.
        ExpectStreamCoefficients(frames[1].keys[0], 0, 0, 0, 2, 1);
        EXPECT_EQ(frames[2].time, 1.0f);
        ASSERT_EQ(frames[2].keys.size(), 1u);
        // The last key opens no segment, so its frame holds the value 3 with no slope, although
        // the key itself has slope 2.
        ExpectStreamCoefficients(frames[2].keys[0], 0, 0, 0, 0, 3);
        EXPECT_EQ(frames[3].time, std::numeric_limits<float>::infinity());
        EXPECT_TRUE(frames[3].keys.empty());
    }

    TEST(StreamedClipBuilder, KeysOfOneTimeShareAFrameInCurveOrder)
    {
        ravelon::memory::ChainedAllocator chain{1024, kMemAnimation};
        StreamedClipBuilder builder(2, 0);
        // Added in the other order: the frame still lists curve 0 first.
        builder.AddFloatCurve(1, StreamLinearCurve({{0.5f, 4.0f}, {2.0f, 4.0f}}));
        builder.AddFloatCurve(0, StreamLinearCurve({{0.5f, 1.0f}, {1.0f, 2.0f}}));
        ravelon::animation::StreamedClip clip;
        ASSERT_TRUE(builder.Build(clip, chain));
        const std::vector<StreamFrameRead> frames = ReadStreamFrames(clip);
        // Without this flag the test would pass when no frame at 0.5 exists, since the checks in
        // the loop would not run.
        bool found = false;
        for (const StreamFrameRead& frame : frames)
            if (frame.time == 0.5f)
            {
                found = true;
                ASSERT_EQ(frame.keys.size(), 2u);
                EXPECT_EQ(frame.keys[0].curveIndex, 0);
                EXPECT_EQ(frame.keys[1].curveIndex, 1);
            }
        EXPECT_TRUE(found);
        // Strict order also proves that equal times were merged: the two curves' opening constants
        // must share a single frame, or two neighbouring frames would have the same time.
        for (size_t f = 1; f < frames.size(); ++f)
            EXPECT_LT(frames[f - 1].time, frames[f].time) << "frames in strictly increasing time";
    }

    TEST(StreamedClipBuilder, ARotationCurveAddsFourComponentsOfEveryKey)
    {
        AnimationCurveQuaternion rotation;
        for (float t : {0.0f, 0.5f, 1.0f})
            rotation.AddKey(AnimationCurveQuaternion::Keyframe(t, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        StreamedClipBuilder builder(4, 0);
        builder.AddQuaternionCurve(0, rotation);
        // Build is not called, so these are the keys as collected. Three rotation keys give each
        // component an opening constant, two segments and a closing constant.
        EXPECT_EQ(builder.GetKeys().size(), 16u) << "4 x (1 + 2 + 1)";
        int32_t perCurve[4] = {};
        // The range test keeps a stray index from writing outside perCurve. As the total is 16, a
        // stray key would leave some component short of 4.
        for (const StreamedClipBuilder::StreamedClipKey& key : builder.GetKeys())
            if (key.curveIndex >= 0 && key.curveIndex < 4)
                ++perCurve[key.curveIndex];
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(perCurve[c], 4) << "component " << c;
    }

    // Stepped keys hold the first value from the start; a stored key whose time is not a number
    // is left out, and the stream keeps the keys around it.
    TEST(StreamedClipBuilder, SteppedKeysHoldTheFirstValueFromTheStart)
    {
        // times and values run in parallel: entry i of one belongs to entry i of the other.
        struct Case
        {
            const char* what;
            std::vector<float> times;
            std::vector<int32_t> values;
        };
        // Both cases must give the same stream, so the checks below are shared. In the second, the
        // value 9 has no usable time and must not appear.
        const Case cases[] = {
            {"two keys", {1.0f, 2.0f}, {7, 8}},
            {"a key time that is not a number between them",
             {1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f},
             {7, 9, 8}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            ravelon::memory::ChainedAllocator chain{1024, kMemAnimation};
            StreamedClipBuilder builder(1, 0);
            builder.AddConstantKeys(0, c.times.data(), c.values.data(), c.times.size());
            ravelon::animation::StreamedClip clip;
            ASSERT_TRUE(builder.Build(clip, chain));
            const std::vector<StreamFrameRead> frames = ReadStreamFrames(clip);
            // The first value moves from time 1 to the opening frame, so there is no frame at 1:
            // the frames are the opening one, the one at 2 and the closing one.
            ASSERT_EQ(frames.size(), 3u);
            EXPECT_EQ(frames[0].time, -FLT_MAX);
            ASSERT_EQ(frames[0].keys.size(), 1u);
            ExpectStreamCoefficients(frames[0].keys[0], 0, 0, 0, 0, 7);
            EXPECT_EQ(frames[1].time, 2.0f);
            ASSERT_EQ(frames[1].keys.size(), 1u);
            ExpectStreamCoefficients(frames[1].keys[0], 0, 0, 0, 0, 8);
        }
    }
} // namespace streamed_clip_builder_tests

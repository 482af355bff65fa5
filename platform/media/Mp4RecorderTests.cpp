/*
 * Records short clips with Mp4Recorder and checks what reached the disk: streams, codecs, sizes,
 * packet counts, key frames and duration. The recording tests commit synthetic pictures and sound
 * at times computed from frame numbers, and look at a file only after WaitFinished, since it is
 * whole only then. Further cases cover settings refused at creation, finishing more than once,
 * cancelling at different moments, and a camera input that feeds a recorder from a clock set by
 * hand.
 */
#include "platform/media/CameraInput.h"
#include "platform/media/Mp4Recorder.h"

#include "tests/support/Mp4Probe.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace media;
using testsupport::TemporaryFolder;

namespace
{
    using Probe = testsupport::Mp4Probe;

    Probe ProbeFile(const std::string& path)
    {
        return testsupport::ProbeMp4File(path);
    }

    std::vector<uint8_t> FlatPicture(int w, int h, uint8_t shade)
    {
        // Red and blue are the same all over the picture, while green counts the columns modulo
        // 256: at 480 wide it climbs to 255 and starts again at column 256.
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (size_t i = 0; i < rgba.size(); i += 4)
        {
            rgba[i] = shade;
            rgba[i + 1] = uint8_t(i / 4 % w);
            rgba[i + 2] = uint8_t(255 - shade);
            rgba[i + 3] = 255;
        }
        return rgba;
    }
} // namespace

TEST(Mp4Recorder, WritesH264AndAacAtTheSizeFramesAndSoundAsked)
{
    TemporaryFolder tmp("media");
    struct Case
    {
        int width, height, channels, studioFrames;
    };
    // The rows cover stereo, mono and no sound. None of 270, 900 and 600 is a multiple of 16, the
    // macroblock side of H.264, so the size checks below also need the coded picture to be cropped
    // correctly.
    const Case cases[] = {{480, 270, 2, 3}, {900, 600, 1, 1}, {480, 270, 0, 5}};
    for (const Case& c : cases)
    {
        // Two rows share the width 480, so the channel count goes into the name to keep their
        // files apart.
        const std::string path =
            tmp.PathOf("clip" + std::to_string(c.width) + "-" + std::to_string(c.channels) + ".mp4");
        RecorderSettings s;
        s.width = c.width;
        s.height = c.height;
        s.audioSampleRate = c.channels ? 48000 : 0;
        s.audioChannels = c.channels;
        std::string error;
        auto recorder = Mp4Recorder::Create(path, s, error);
        ASSERT_TRUE(recorder) << error;
        // The export's schedule: studio frame i covers video frames [ceil(63 i / 25), ceil(63 (i + 1) / 25)).
        const int n = c.studioFrames;
        // Adding 24 before the integer division by 25 rounds up: three studio frames give (189 +
        // 24) / 25 = 8 video frames, one gives 3 and five give 13.
        const int videoFrames = (63 * n + 24) / 25;
        int k = 0;
        for (int i = 0; i < n; ++i)
        {
            // Picture i repeats from k up to the next boundary. With three studio frames the
            // boundaries are 3, 6 and 8, so the repeats are 3, 3 and 2; taking them as differences
            // keeps rounding from piling up.
            const int end = (63 * (i + 1) + 24) / 25;
            const auto pic = FlatPicture(c.width, c.height, uint8_t(40 * i));
            // The time is cut to whole microseconds, so frame 11 becomes 366666 us, or 10.99998
            // frame times. The recorder's rounding brings it back to slot 11, where cutting off
            // would give 10.
            ASSERT_TRUE(recorder->CommitFrame(pic.data(), size_t(c.width) * 4, RowOrder::TopFirst,
                                              int64_t(k) * 1000000 / 30, end - k));
            k = end;
        }
        ASSERT_EQ(k, videoFrames);
        if (c.channels)
        {
            // 0.084 s is 4032 sound frames at 48000 Hz, so three studio frames need 12096.
            // Rounding covers a floating-point product that lands just under the whole number.
            // Samples are interleaved, so stereo takes twice as many floats.
            const size_t frames = size_t(std::lround(n * 0.084 * 48000));
            std::vector<float> sound(frames * size_t(c.channels));
            for (size_t i = 0; i < sound.size(); ++i)
                sound[i] = 0.25f * std::sin(float(i) * 0.05f);
            ASSERT_TRUE(recorder->CommitSamples(sound.data(), sound.size(), 0));
        }
        // No FinishWriting came before, so the wait has to end the recording itself.
        std::string finishedPath = recorder->WaitFinished(&error);
        ASSERT_EQ(finishedPath, path) << error;
        EXPECT_EQ(recorder->FramesEncoded(), videoFrames);

        const Probe p = ProbeFile(path);
        ASSERT_TRUE(p.opened) << path;
        EXPECT_EQ(p.videoStreams, 1);
        EXPECT_EQ(p.videoCodec, AV_CODEC_ID_H264);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.videoPackets, videoFrames);
        // Rounding up counts the key frame at 0: 8 frames have keys at 0, 3 and 6, and 13 frames
        // have five.
        EXPECT_EQ(p.keyPackets, (videoFrames + 2) / 3); // a key frame every 3 frames
        // The video is a whole number of frames and so runs a little longer than the studio time:
        // 8 / 30 = 0.267 s against 0.252 s. One frame of tolerance covers that.
        EXPECT_NEAR(p.duration, n * 0.084, 1.0 / 30) << path;
        EXPECT_NEAR(p.frameRate, 30.0, 0.01);
        EXPECT_EQ(p.audioStreams, c.channels ? 1 : 0);
        if (c.channels)
        {
            EXPECT_EQ(p.audioCodec, AV_CODEC_ID_AAC);
            EXPECT_EQ(p.sampleRate, 48000);
            EXPECT_EQ(p.channels, c.channels);
        }
    }
}

TEST(Mp4Recorder, RefusesSettingsItCannotRecordAndLeavesNoFile)
{
    TemporaryFolder tmp("media");
    struct Case
    {
        const char* name;
        RecorderSettings settings;
        std::string path;
    };
    auto make = [](int w, int h, int rate, int channels)
    {
        RecorderSettings s;
        s.width = w;
        s.height = h;
        s.audioSampleRate = rate;
        s.audioChannels = channels;
        return s;
    };
    // Each row breaks one rule and keeps the other settings valid, so a failure points at that
    // rule. A rate without channels is an error, unlike both at 0, which asks for no audio.
    const Case cases[] = {
        {"odd width", make(481, 270, 0, 0), tmp.PathOf("a.mp4")},
        {"no size", make(0, 0, 0, 0), tmp.PathOf("b.mp4")},
        {"rate below 1000 Hz", make(480, 270, 500, 2), tmp.PathOf("c.mp4")},
        {"no channels", make(480, 270, 48000, 0), tmp.PathOf("d.mp4")},
        {"missing folder", make(480, 270, 0, 0), tmp.PathOf("none/e.mp4")},
    };
    for (const Case& c : cases)
    {
        // A new string for each row, so that the reason for an earlier refusal cannot pass for
        // this one's.
        std::string error;
        EXPECT_EQ(Mp4Recorder::Create(c.path, c.settings, error), nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
    }
}

TEST(Mp4Recorder, FinishingTwiceAnswersBothAndLaterCommitsAreRefused)
{
    TemporaryFolder tmp("media");
    RecorderSettings s;
    s.width = 480;
    s.height = 270;
    std::string error;
    auto recorder = Mp4Recorder::Create(tmp.PathOf("twice.mp4"), s, error);
    ASSERT_TRUE(recorder) << error;
    const auto pic = FlatPicture(480, 270, 9);
    ASSERT_TRUE(recorder->CommitFrame(pic.data(), 480 * 4, RowOrder::BottomFirst, 0));
    std::vector<std::string> answers;
    std::mutex m;
    auto done = [&](const std::string& path, const std::string&)
    {
        // Completions may run on the recorder's thread while this thread goes on, hence the lock
        // around the shared list.
        std::lock_guard<std::mutex> lock(m);
        answers.push_back(path);
    };
    recorder->FinishWriting(done);
    recorder->FinishWriting(done);
    recorder->WaitFinished();
    recorder->FinishWriting(done); // after the end: answered at once
    EXPECT_EQ(answers, std::vector<std::string>(3, tmp.PathOf("twice.mp4")));
    // 1 s is slot 30, which is free, so the refusal comes from the ended recording. The single
    // packet counted below shows that nothing was added.
    EXPECT_FALSE(recorder->CommitFrame(pic.data(), 480 * 4, RowOrder::TopFirst, 1000000));
    EXPECT_FALSE(recorder->CommitSamples(nullptr, 0, 0)); // no audio track
    EXPECT_EQ(ProbeFile(tmp.PathOf("twice.mp4")).videoPackets, 1);
}

// A cancel at any point of a recording leaves no file, and a cancel after the file was
// finished leaves the finished file.
TEST(Mp4Recorder, ACancelledRecordingLeavesNoFile)
{
    struct Case
    {
        const char* name;
        int framesBefore;       // committed before the cancel
        bool finishedBefore;    // the finish had run already
        bool askedFinishBefore; // finish asked for, not awaited
        bool mayFinishFirst;    // the encoder may end the file before the cancel comes
    };
    // The third row is a race: the finish is asked for but not awaited, so either the file or the
    // cancel may win, and both outcomes pass. In the fourth the wait has settled it and the file
    // must stay.
    const Case cases[] = {
        {"before any frame", 0, false, false, false},
        {"in the middle, frames queued", 40, false, false, false},
        {"while finishing", 12, false, true, true},
        {"after the finish", 6, true, true, true},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder tmp("media-cancel");
        RecorderSettings s;
        s.width = 480;
        s.height = 270;
        s.audioSampleRate = 48000;
        s.audioChannels = 1;
        std::string error;
        const std::string path = tmp.PathOf("cancelled.mp4");
        auto recorder = Mp4Recorder::Create(path, s, error);
        ASSERT_TRUE(recorder) << error;
        // 4800 samples are 0.1 s of mono. They go in for the row without pictures too, so the
        // cancel there meets a recording that has only sound.
        const std::vector<float> tone(4800, 0.25f);
        ASSERT_TRUE(recorder->CommitSamples(tone.data(), tone.size(), 0));
        for (int f = 0; f < c.framesBefore; ++f)
        {
            const auto pic = FlatPicture(480, 270, uint8_t(f * 5));
            // Pictures come one slot apart but ask for 3 frames each. By the slot rule, pictures 1
            // and 2 fall on slots that picture 0 filled and answer true without being encoded;
            // picture 3, at 100000 us, takes slots 3 to 5.
            ASSERT_TRUE(recorder->CommitFrame(pic.data(), 480 * 4, RowOrder::BottomFirst, f * 1000000 / 30, 3));
        }
        // The marker is neither a path nor empty, so a completion that was not called fails the
        // checks below.
        std::string answeredPath = "unset", answeredError;
        if (c.askedFinishBefore)
            recorder->FinishWriting(
                [&](const std::string& p, const std::string& e)
                {
                    answeredPath = p;
                    answeredError = e;
                });
        if (c.finishedBefore)
            recorder->WaitFinished();
        recorder->Cancel();
        // A second cancel must change nothing, whether the first one dropped the recording or came
        // after its end.
        recorder->Cancel();
        std::string why;
        const std::string written = recorder->WaitFinished(&why);
        if (c.finishedBefore || (c.mayFinishFirst && !written.empty()))
        {
            EXPECT_EQ(written, path) << c.name;
            EXPECT_TRUE(std::filesystem::exists(path)) << c.name;
            continue;
        }
        EXPECT_EQ(written, "") << c.name;
        EXPECT_EQ(why, "cancelled") << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        if (c.askedFinishBefore)
        {
            EXPECT_EQ(answeredPath, "") << c.name;
            EXPECT_EQ(answeredError, "cancelled") << c.name;
        }
        const auto pic = FlatPicture(480, 270, 1);
        EXPECT_FALSE(recorder->CommitFrame(pic.data(), 480 * 4, RowOrder::TopFirst, 9000000)) << c.name;
    }
}

TEST(CameraInput, CommitsOnePicturePerFrameSlotOfTheClock)
{
    TemporaryFolder tmp("media");
    RecorderSettings s;
    s.width = 480;
    s.height = 270;
    std::string error;
    auto recorder = Mp4Recorder::Create(tmp.PathOf("camera.mp4"), s, error);
    ASSERT_TRUE(recorder) << error;

    // The input owns the source, so the release is reported through a pointer to a flag of the
    // test, which can still be read after Dispose.
    struct Source : CameraFrameSource
    {
        int reads = 0;
        bool* released;
        explicit Source(bool* r) : released(r) {}
        bool Read(int w, int h, CameraPicture& out) override
        {
            ++reads;
            out.rgba = FlatPicture(w, h, uint8_t(reads * 10));
            return true;
        }
        void Release() override { *released = true; }
    };
    bool released = false;
    ManualClock clock;
    // Declared after the recorder and the clock it is given, so it is destroyed before both.
    CameraInput input(*recorder, clock, std::make_unique<Source>(&released));
    // Engine frames at 60 Hz: every other picture falls in a slot already taken.
    for (int frame = 0; frame < 20; ++frame)
    {
        // The last of the 20 times is 316666 us, or 9.49998 frame times at 30 per second, which
        // rounds to slot 9. Slots 0 to 9 are reached, hence 10 packets although Update answers
        // true 20 times.
        clock.SetUs(int64_t(frame) * 1000000 / 60);
        ASSERT_TRUE(input.Update());
    }
    input.Dispose();
    EXPECT_TRUE(released);
    EXPECT_FALSE(input.Update());
    input.Dispose();
    ASSERT_EQ(recorder->WaitFinished(&error), tmp.PathOf("camera.mp4")) << error;
    EXPECT_EQ(ProbeFile(tmp.PathOf("camera.mp4")).videoPackets, 10);

    RealtimeClock real;
    // Two reads may fall in the same microsecond, so equal times pass and only a step back fails.
    const int64_t a = real.NowUs();
    EXPECT_GE(a, 0);
    EXPECT_GE(real.NowUs(), a);
}

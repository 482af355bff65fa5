/*
 * Pins the sound arithmetic and the two clocks built on the 84 ms animation frame to values worked
 * out by hand. The sound tests cover resampling, cutting, the waveform picture and the short
 * label. The clock tests check that playback passes and exported video frames agree with the
 * animation frame due at their time, including at the boundaries.
 */
#include "app/sound/PlaybackClock.h"
#include "app/sound/SoundMath.h"

#include <gtest/gtest.h>

using namespace studio;

TEST(Resample, InterpolatesEachChannelOnItsOwn)
{
    std::vector<float> out;
    const float four[] = {0, 1, 2, 3};
    ASSERT_TRUE(Resample(four, 4, 1, 24000, 48000, out));
    // Output frame 7 lies at input position 3.5, past the last input frame, so the 3 is repeated.
    EXPECT_EQ(out, (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3}));
    ASSERT_TRUE(Resample(four, 4, 1, 48000, 48000, out));
    EXPECT_EQ(out, std::vector<float>(four, four + 4));
    // Stereo: left 0, 2, 4 and right 10, 20, 30 stay apart (blending them gave 6, 11 ...).
    const float stereo[] = {0, 10, 2, 20, 4, 30};
    ASSERT_TRUE(Resample(stereo, 6, 2, 1000, 2000, out));
    EXPECT_EQ(out, (std::vector<float>{0, 10, 1, 15, 2, 20, 3, 25, 4, 30, 4, 30}));
    // A trailing half frame is no frame.
    ASSERT_TRUE(Resample(stereo, 5, 2, 1000, 1000, out));
    // Five floats in stereo make two whole frames, hence four floats out at an unchanged rate.
    EXPECT_EQ(out.size(), 4u);
    std::vector<float> second(48000, 0.5f);
    ASSERT_TRUE(Resample(second.data(), second.size(), 1, 48000, 44100, out));
    // The frame count is a truncated floating-point product, so the exact size also shows that
    // rounding does not lose the last frame.
    EXPECT_EQ(out.size(), 44100u);
    std::vector<float> stereoSecond(2 * 44100, 0.25f);
    ASSERT_TRUE(Resample(stereoSecond.data(), stereoSecond.size(), 2, 44100, 48000, out));
    EXPECT_EQ(out.size(), 2u * 48000);
}

TEST(Resample, RefusesRatesBelow1000HzAndNoChannels)
{
    const float s[] = {1, 2};
    const struct
    {
        int channels, from, to;
    } cases[] = {{0, 48000, 48000}, {1, 999, 48000}, {1, 48000, 0}, {2, 0, 48000}, {-1, 48000, 48000}};
    // Each row breaks one precondition and keeps the others valid, so every check is tested by
    // itself.
    for (const auto& c : cases)
    {
        // Starts with a value in it, so the test can tell that a refusal clears the output.
        std::vector<float> out = {7};
        EXPECT_FALSE(Resample(s, 2, c.channels, c.from, c.to, out)) << c.channels << " " << c.from << " " << c.to;
        EXPECT_TRUE(out.empty());
    }
}

TEST(SoundCut, CutsToTheAnimationInWholeFramesNeverPads)
{
    const struct
    {
        int32_t frames;
        int64_t clipFrames;
        int rate;
        int64_t expected;
    } cases[] = {
        {30, 5 * 44100, 44100, 2 * 44100 + 22932}, // 2.52 s: 2 k + ceil(0.52 k)
        {1, 48000, 48000, 4032},                   // 0.084 s
        {1, 44100, 44100, 3705},                   // ceil(3704.4)
        {100, 1000, 44100, 1000},                  // shorter than the animation: whole
        {0, 1000, 44100, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutFrames(c.frames, c.clipFrames, c.rate), c.expected) << c.frames << " @ " << c.rate;
}

TEST(Waveform, BarsFromTheMiddleRowAndTheLoudestChannel)
{
    const Rgba8 green{0, 255, 0, 255}, clear{};
    // Reads the green byte of a pixel: 255 where the bar is drawn, 0 in the transparent
    // background.
    auto at = [](const std::vector<uint8_t>& px, int w, int x, int y) { return px[(size_t(y) * w + x) * 4 + 1]; };
    std::vector<float> silent(1000, 0.f);
    auto flat = RenderWaveform(silent.data(), silent.size(), 1, 50, 10, green, clear);
    // Silence still draws one row, at height / 2 = 5.
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(at(flat, 50, x, y), y == 5 ? 255 : 0) << x << "," << y;
    std::vector<float> loud(100, 1.f);
    auto full = RenderWaveform(loud.data(), loud.size(), 1, 10, 100, green, clear);
    // Amplitude 1 at height 100 reaches 75 rows each way from row 50, which covers every row after
    // clipping.
    for (int y = 0; y < 100; ++y)
        EXPECT_EQ(at(full, 10, 3, y), 255) << y;
    // Stereo, silent left and loud right: the loud channel shows, over the whole sound.
    std::vector<float> stereo(2 * 100);
    // Odd positions are the right channel of the interleaved frames.
    for (size_t i = 1; i < stereo.size(); i += 2)
        stereo[i] = 1.f;
    auto both = RenderWaveform(stereo.data(), 100, 2, 10, 100, green, clear);
    EXPECT_EQ(both, full);
    // Columns past the sound keep amplitude 0.
    auto sparse = RenderWaveform(loud.data(), 3, 1, 10, 100, green, clear);
    // Three frames over ten columns give step 1, so column 9 asks for frame 9, which does not
    // exist. Only the middle row is drawn there.
    EXPECT_EQ(at(sparse, 10, 9, 90), 0);
    EXPECT_EQ(at(sparse, 10, 9, 50), 255);
}

TEST(SoundLabel, ShortensPastFourteenCharacters)
{
    EXPECT_EQ(ShortSoundLabel("fourteen_c.wav"), "fourteen_c.wav");
    // Fifteen characters is the shortest name that gets cut.
    EXPECT_EQ(ShortSoundLabel("fifteen_ch.wavx"), "fifte...h.wavx");
    EXPECT_EQ(ShortSoundLabel(""), "");
    // Characters, not bytes: fourteen accented letters stay whole, fifteen are cut between
    // characters.
    EXPECT_EQ(ShortSoundLabel("\u00e9t\u00e9_\u00e0_l\u00e9.wav"), "\u00e9t\u00e9_\u00e0_l\u00e9.wav");
    // Eleven accented letters and ".wav" make fifteen characters but 26 bytes.
    EXPECT_EQ(ShortSoundLabel("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.wav"),
              "\u00e9\u00e9\u00e9\u00e9\u00e9...\u00e9\u00e9.wav");
    // Each note symbol takes four bytes yet counts as one character, so the first five are three
    // symbols, a space and "s".
    EXPECT_EQ(ShortSoundLabel("\U0001F3B5\U0001F3B5\U0001F3B5 song title.ogg"),
              "\U0001F3B5\U0001F3B5\U0001F3B5 s...le.ogg");
}

TEST(PlaybackClock, PassesFollowTheSampleClockWithoutDrift)
{
    // 3 frames at 48 kHz: 12096 samples a pass, frame boundaries at 4032 and 8064.
    EXPECT_EQ(PassLengthSamples(3, 48000), 12096);
    const struct
    {
        int64_t elapsed;
        int32_t frame;
    } cases[] = {{0, 1}, {4031, 1}, {4032, 2}, {8063, 2}, {8064, 3}, {12095, 3}, {12096, 4}, {99999, 4}, {-5, 1}};
    // Frames count from 1. A time before the start shows frame 1, and a time at or past the end
    // gives 4, one more than the frame count, to mark the pass as over.
    for (const auto& c : cases)
        EXPECT_EQ(FrameAtSample(c.elapsed, 48000, 3), c.frame) << c.elapsed;
    // At 44.1 kHz a pass is 11114 samples (11113.2 rounded up), counted in whole samples.
    EXPECT_EQ(PassLengthSamples(3, 44100), 11114);
    // Because the length is rounded up, the last whole sample still shows frame 3 and the next one
    // is already past the end.
    EXPECT_EQ(FrameAtSample(PassLengthSamples(3, 44100) - 1, 44100, 3), 3);
    EXPECT_EQ(FrameAtSample(PassLengthSamples(3, 44100), 44100, 3), 4);
}

TEST(ExportClock, EveryVideoFrameShowsTheFrameOfItsTime)
{
    for (int32_t n = 1; n <= 200; ++n)
    {
        const int64_t total = ExportVideoFrames(n);
        // An animation frame lasts 63 / 25 = 2.52 video frames, and the total is rounded up: one
        // frame needs 3, two need 6.
        EXPECT_EQ(total, (63 * n + 24) / 25);
        // The frame after the last would begin just where the video ends, so the spans checked
        // below cover it without gap or overlap.
        EXPECT_EQ(ExportFirstVideoFrame(n + 1), total) << n;
        for (int32_t f = 1; f <= n; ++f)
            for (int64_t k = ExportFirstVideoFrame(f); k < ExportFirstVideoFrame(f + 1); ++k)
                ASSERT_EQ(ExportFrameShown(k), f) << n << " " << k;
        // The video's length is the animation's within one video frame.
        EXPECT_LT(double(total) / kExportFrameRate - n * 0.084, 1.0 / kExportFrameRate) << n;
        // The small tolerance absorbs floating-point rounding where the lengths match exactly, as
        // with n = 25 and 63 video frames.
        EXPECT_GE(double(total) / kExportFrameRate - n * 0.084, -1e-9) << n;
    }
    EXPECT_EQ(ExportVideoFrames(100), 252);
    // 100 x 0.084 s x 48000 = 403200, with nothing to round.
    EXPECT_EQ(ExportSoundFrames(100, 48000), 403200);
}

/*
 * Checks the attribute record alone, with no decoder and no file. The three tests cover the values
 * a fresh record starts with, the bounds of the per-track accessors, and copying between records
 * of different kinds. Each test builds its own records, so they share no state and can run in any
 * order.
 */
#include "Modules/Video/Public/Base/SimpleMediaAttributes.h"

#include <gtest/gtest.h>

TEST(SimpleMediaAttributes, StartsAsTheRecordSaysAndSizeSetsTheDisplayRect)
{
    Video::SimpleMediaAttributes a;
    // A fresh rectangle holds -1, which tells a size that was never set from a real rectangle at
    // the origin.
    const Video::MediaRect fresh = a.GetDisplayRect();
    EXPECT_EQ(fresh.x, -1);
    EXPECT_EQ(fresh.width, -1);
    EXPECT_EQ(a.GetSplitAlpha(), 1);
    EXPECT_EQ(a.GetCodeC(), 1);
    EXPECT_EQ(a.GetCodeD(), 2);
    EXPECT_EQ(a.GetCodeE(), 9);
    EXPECT_EQ(a.GetPixelLayout(), Video::MediaPixelLayout::kRGB);
    EXPECT_EQ(a.GetMediaType(), Video::MediaType::kSimple);
    EXPECT_EQ(Video::VP8MediaAttributes().GetMediaType(), Video::MediaType::kVP8);
    a.SetSize(640, 360);
    const Video::MediaRect rect = a.GetDisplayRect();
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 640);
    EXPECT_EQ(rect.height, 360);
}

TEST(SimpleMediaAttributes, TrackAccessorsPastTheCountChangeNothingAndReadZero)
{
    Video::SimpleMediaAttributes a;
    a.SetAudioTrackCount(2);
    a.SetTrackChannelCount(1, 6);
    a.SetTrackSampleRate(1, 48000);
    a.SetTrackLanguage(1, "fi");
    // Two tracks make index 2 the first one out of range. These three writes must neither grow the
    // count nor disturb track 1.
    a.SetTrackChannelCount(2, 2);
    a.SetTrackSampleRate(7, 44100);
    a.SetTrackLanguage(2, "en");
    EXPECT_EQ(a.GetAudioTrackCount(), 2);
    // Track 0 lies inside the count but was never written, so it reads zero as well.
    EXPECT_EQ(a.GetTrackChannelCount(0), 0u);
    EXPECT_EQ(a.GetTrackChannelCount(1), 6u);
    EXPECT_EQ(a.GetTrackSampleRate(1), 48000u);
    EXPECT_EQ(a.GetTrackLanguage(1), "fi");
    EXPECT_EQ(a.GetTrackChannelCount(2), 0u);
    EXPECT_EQ(a.GetTrackSampleRate(7), 0u);
    EXPECT_EQ(a.GetTrackLanguage(2), "");
}

TEST(SimpleMediaAttributes, CopyFromTakesEveryValueAndTheOthersTrackCount)
{
    Video::VP8MediaAttributes from;
    from.SetFormatCode(3);
    from.SetSize(320, 180);
    from.SetDisplayRect({2, 4, 300, 170});
    from.SetPixelAspectRatio(4, 3);
    from.SetFrameRate(25.0f);
    from.SetCodeB(5);
    from.SetFrameCount(250);
    from.SetPixelLayout(Video::MediaPixelLayout::kYCbCrA);
    from.SetSplitAlpha(0);
    from.SetCodeC(8);
    from.SetCodeD(9);
    from.SetAudioTrackCount(3);
    for (uint16_t t = 0; t < 3; ++t)
    {
        // Each track gets its own values, so a copy that mixed up the tracks would show: track 1
        // has 2 channels at 16000 and language "b".
        from.SetTrackChannelCount(t, t + 1u);
        from.SetTrackSampleRate(t, 8000u * (t + 1u));
        from.SetTrackLanguage(t, std::string(1, char('a' + t)));
    }
    from.SetCodeE(7);
    Video::SimpleMediaAttributes to;
    // The target starts with more tracks than the source, which proves the count is replaced by 3
    // and not kept at the larger 5.
    to.SetAudioTrackCount(5);
    to.CopyFrom(from);
    EXPECT_EQ(to.GetAudioTrackCount(), 3);
    EXPECT_EQ(to.GetTrackChannelCount(2), 3u);
    EXPECT_EQ(to.GetTrackSampleRate(1), 16000u);
    EXPECT_EQ(to.GetTrackLanguage(0), "a");
    EXPECT_EQ(to.GetFormatCode(), 3);
    EXPECT_EQ(to.GetDisplayRect().x, 2);
    EXPECT_EQ(to.GetDisplayRect().width, 300);
    uint32_t num = 0, den = 0;
    to.GetPixelAspectRatio(num, den);
    EXPECT_EQ(num, 4u);
    EXPECT_EQ(den, 3u);
    EXPECT_EQ(to.GetFrameRate(), 25.0f);
    EXPECT_EQ(to.GetCodeB(), 5);
    EXPECT_EQ(to.GetFrameCount(), 250u);
    EXPECT_EQ(to.GetPixelLayout(), Video::MediaPixelLayout::kYCbCrA);
    EXPECT_EQ(to.GetSplitAlpha(), 0);
    EXPECT_EQ(to.GetCodeC(), 8);
    EXPECT_EQ(to.GetCodeD(), 9);
    EXPECT_EQ(to.GetCodeE(), 7);
    // A clone is of the original's own kind.
    EXPECT_EQ(from.Clone()->GetMediaType(), Video::MediaType::kVP8);
    // The temporary clone lives until the end of the full expression, long enough for the
    // comparison.
    EXPECT_EQ(from.Clone()->GetTrackLanguage(2), "c");
}

/*
 * Tests the reading side of a clip's media against a made-up movie, so most cases need neither a
 * real file nor a decoder. FakeMedia overrides the step that opens a source and hands out a
 * FakeSource; the seeking, splitting, timing and sound handling under test are the base class's
 * own. Each picture carries its index in its luma and in its sound, so an expected value tells
 * which picture it came from. A read moves the position on, so the order of the calls within a
 * test decides which frame the next check sees.
 */
#include "Modules/Video/Public/Base/VideoClipMedia.h"

#include "Modules/Video/Public/VideoClip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Ten frames a second, a key picture every ten; a 4 x 2 picture whose left half is the
    // colour (luma 100 + index) and right half the alpha as a picture's luma (16 and 235);
    // ten samples of sound a picture on each track, the picture's index on the first and
    // its negative on a second when there is one.
    class FakeSource final : public media::MovieSource
    {
      public:
        // With `undecodedFirst` the first track is one the decoder does not read (0 channels).
        explicit FakeSource(double rate, bool secondTrack = false, bool undecodedFirst = false)
        {
            // Size, count and duration do not depend on the rate passed in, so a rate of 0 gives a
            // movie that still states 20 pictures and 2.0 seconds.
            m_Info.width = 4;
            m_Info.height = 2;
            m_Info.frameRate = rate;
            m_Info.frameCount = 20;
            m_Info.duration = 2.0;
            // The track that is not decoded still takes a slot in the list, so the second track
            // has index 1 in either case.
            m_Info.audioTracks.push_back(undecodedFirst ? media::AudioTrackInfo{}
                                                        : media::AudioTrackInfo{1, 100, "fi"});
            if (secondTrack)
                m_Info.audioTracks.push_back({1, 100, "sv"});
        }
        const media::MovieInfo& Info() const override { return m_Info; }
        media::ReadResult ReadPicture(media::Picture& out) override
        {
            // Checked before anything is written, so at the end the caller's picture is left as it
            // was.
            if (m_Next >= 20)
                return media::ReadResult::kEnd;
            out.width = 4;
            out.height = 2;
            const uint8_t c = uint8_t(100 + m_Next);
            // Two rows of four: c, c, 16, 235 and then c, c, 235, 125. The 125 lies between the
            // ends of the luma range and so shows how the alpha is scaled, not just where it is
            // clamped.
            out.y = {c, c, 16, 235, c, c, 235, 125};
            // Chroma is halved both ways, so 4 x 2 luma has 2 x 1 chroma: 50 and 70 belong to the
            // colour half, 60 and 80 to the alpha half.
            out.cb = {50, 60};
            out.cr = {70, 80};
            out.alpha.clear();
            out.time = m_Next / 10.0;
            out.index = m_Next;
            ++m_Next;
            // m_Next has already moved on, so the sound takes its value from out.index. Samples
            // pile up from picture to picture until TakeAudio or Seek empties them.
            m_Audio.insert(m_Audio.end(), 10, float(out.index));
            if (m_Info.audioTracks.size() > 1)
                m_Second.insert(m_Second.end(), 10, -float(out.index));
            return media::ReadResult::kPicture;
        }
        void TakeAudio(uint16_t track, std::vector<float>& out, double*) override
        {
            // Clearing before the swap leaves the source's own buffer empty, so each sample is
            // handed out once. A track other than 0 and 1 gives an empty result.
            out.clear();
            if (track == 0)
                out.swap(m_Audio);
            else if (track == 1)
                out.swap(m_Second);
        }
        bool Seek(double seconds) override
        {
            // Lands on the key picture at or before the time, not on the picture asked for: 1.25
            // gives picture 10, and a caller that wants 12 must read past 10 and 11 itself.
            m_Next = int(std::floor(seconds)) * 10;
            m_Audio.clear();
            m_Second.clear();
            return true;
        }

      private:
        media::MovieInfo m_Info;
        std::vector<float> m_Audio, m_Second;
        int m_Next = 0;
    };

    // The settings are kept in fields because the source that needs them is made later, when
    // OpenFake leads the base class to OpenSource.
    class FakeMedia final : public Video::VideoClipMedia
    {
      public:
        explicit FakeMedia(double rate = 10.0, bool secondTrack = false, bool undecodedFirst = false)
            : Video::VideoClipMedia(std::make_unique<Video::SimpleMediaAttributes>()), m_Rate(rate),
              m_SecondTrack(secondTrack), m_UndecodedFirst(undecodedFirst)
        {
        }
        bool OpenFake(bool split)
        {
            // The single byte only gives the call a byte source to pass along; OpenSource ignores
            // it. The split is asked for through the requested attributes.
            return OpenProvider(media::MemoryBytes({1}), "fake.mp4", Video::MediaOpenMode::kRead,
                                Video::RequestedClipAttributes(split));
        }

      protected:
        std::unique_ptr<media::MovieSource> OpenSource(std::unique_ptr<media::ByteSource>, std::string&) override
        {
            return std::make_unique<FakeSource>(m_Rate, m_SecondTrack, m_UndecodedFirst);
        }
        // The source claims no alpha of its own, so the alpha seen in the split test comes from
        // the split that was requested.
        bool SourceHasAlpha(const media::MovieSource&) const override { return false; }
        std::unique_ptr<Video::SimpleMediaAttributes> FreshAttributes() const override
        {
            return std::make_unique<Video::SimpleMediaAttributes>();
        }

      private:
        double m_Rate;
        bool m_SecondTrack;
        bool m_UndecodedFirst;
    };
} // namespace

TEST(VideoClipMedia, SplitAlphaHandsOutTheLeftHalfAsColourAndTheRightAsFullRangeAlpha)
{
    FakeMedia media;
    ASSERT_TRUE(media.OpenFake(true));
    uint32_t w = 0, h = 0;
    media.GetAttributes().GetSize(w, h);
    // Only the width is halved: 4 x 2 becomes 2 x 2.
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(media.Info().width, 2);
    EXPECT_EQ(media.GetAttributes().GetPixelLayout(), Video::MediaPixelLayout::kYCbCrA);
    media::Picture p;
    ASSERT_EQ(media.ReadPicture(p), media::ReadResult::kPicture);
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.y, (std::vector<uint8_t>{100, 100, 100, 100}));
    // Luma 16 to 235 is stretched to 0 to 255 and the fraction dropped: 125 gives (125 - 16) * 255
    // / 219 = 126.9, hence 126.
    EXPECT_EQ(p.alpha, (std::vector<uint8_t>{0, 255, 255, 126}));
    EXPECT_EQ(p.cb, std::vector<uint8_t>{50});
    EXPECT_EQ(p.cr, std::vector<uint8_t>{70});

    // Planes: the alpha right of the luma, the chroma of the colour half.
    Video::MediaImage y, u, v;
    Video::MediaFrameInfo info;
    // ReadPicture above took picture 0, so this is picture 1, with luma 101. Each row of the plane
    // holds two luma values and then that row's two alpha values, which is why its width is 4
    // again.
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, &info));
    EXPECT_EQ(y.width, 4);
    EXPECT_EQ(y.pixels, (std::vector<uint8_t>{101, 101, 0, 255, 101, 101, 255, 126}));
    EXPECT_EQ(u.width, 1);
    EXPECT_EQ(info.frameIndex, 1u);
    // The timestamp counts in units of the time base: 0.1 s * 1000000000 = 100000000.
    EXPECT_EQ(info.timestamp, 100000000);
    EXPECT_EQ(info.timeBase.denominator, 1000000000u);
    EXPECT_DOUBLE_EQ(info.Seconds(), 0.1);

    Video::MediaImage rgba;
    ASSERT_TRUE(media.ReadFrameRGBA(rgba, nullptr));
    // 2 x 2 pixels of four bytes. Bytes 3 and 7 are the alpha of the top row, the same 0 and 255
    // as in the planes.
    ASSERT_EQ(rgba.pixels.size(), 16u);
    EXPECT_EQ(rgba.pixels[3], 0);
    EXPECT_EQ(rgba.pixels[7], 255);
}

TEST(VideoClipMedia, WithoutSplitThePictureStaysWhole)
{
    FakeMedia media;
    ASSERT_TRUE(media.OpenFake(false));
    // The same source without the split: the right half counts as picture, and no alpha plane is
    // made from it.
    EXPECT_EQ(media.Info().width, 4);
    EXPECT_EQ(media.GetAttributes().GetPixelLayout(), Video::MediaPixelLayout::kRGB);
    EXPECT_EQ(media.GetAttributes().GetCodeE(), 7);
    EXPECT_EQ(media.GetAttributes().GetTrackLanguage(0), "fi");
    media::Picture p;
    ASSERT_EQ(media.ReadPicture(p), media::ReadResult::kPicture);
    EXPECT_EQ(p.width, 4);
    EXPECT_TRUE(p.alpha.empty());
}

TEST(VideoClipMedia, TimesAndFramesRoundToTheNearestFrame)
{
    FakeMedia media;
    ASSERT_TRUE(media.OpenFake(false));
    // At ten frames a second 0.249 s is 2.49 frames and rounds down to 2, while 0.25 s is 2.5 and
    // rounds up to 3.
    EXPECT_EQ(media.TimeToFrame(0.249), 2u);
    EXPECT_EQ(media.TimeToFrame(0.25), 3u);
    EXPECT_DOUBLE_EQ(media.FrameToTime(15), 1.5);
    EXPECT_DOUBLE_EQ(media.GetDuration(), 2.0);
    // Starts at 9 so that the 0 expected below can only have been written by the call.
    uint64_t first = 9, count = 0;
    media.GetFrameRange(first, count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 20u);
    // With no frame rate the duration is 0, although the source itself states 2.0 seconds.
    FakeMedia still(0.0);
    ASSERT_TRUE(still.OpenFake(false));
    EXPECT_EQ(still.GetDuration(), 0.0);
}

TEST(VideoClipMedia, SeeksSoThatTheNextFrameIsTheFrameForTheTime)
{
    FakeMedia media;
    ASSERT_TRUE(media.OpenFake(false));
    Video::MediaImage y, u, v;
    Video::MediaFrameInfo info;
    // A seek takes the frame showing at the time and does not round as TimeToFrame does: 1.25 s is
    // 12.5 frames and gives 12, not 13. The source lands on picture 10, so 10 and 11 have to be
    // read and dropped on the way.
    ASSERT_TRUE(media.SeekToTime(1.25, 0.0));
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, &info));
    EXPECT_EQ(info.frameIndex, 12u);
    // The frame it is at already: nothing moves.
    ASSERT_TRUE(media.SeekToFrame(13));
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, &info));
    EXPECT_EQ(info.frameIndex, 13u);
    // Valid frames are 0 to 19. The refused seek leaves the position at 14, so skipping two (14
    // and 15) makes 16 the next frame.
    EXPECT_FALSE(media.SeekToFrame(20));
    ASSERT_TRUE(media.SkipFrames(2));
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, &info));
    EXPECT_EQ(info.frameIndex, 16u);
    ASSERT_TRUE(media.Rewind());
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, &info));
    EXPECT_EQ(info.frameIndex, 0u);
}

TEST(VideoClipMedia, TakesAudioInTheAmountAskedOrAllOfIt)
{
    FakeMedia media;
    ASSERT_TRUE(media.OpenFake(false));
    Video::MediaImage y, u, v;
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, nullptr));
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, nullptr));
    // The vector's size on entry is the request: four samples here, and an empty vector asks for
    // all there is. Two pictures give 20 samples, so 16 remain, the last of them from picture 1.
    std::vector<float> some(4);
    ASSERT_TRUE(media.TakeAudioSamples(0, some));
    EXPECT_EQ(some, std::vector<float>(4, 0.0f));
    std::vector<float> rest;
    ASSERT_TRUE(media.TakeAudioSamples(0, rest));
    EXPECT_EQ(rest.size(), 16u);
    EXPECT_EQ(rest.back(), 1.0f);
    // The movie has one track, so index 1 is refused, which differs from a known track that has no
    // sound waiting.
    EXPECT_FALSE(media.TakeAudioSamples(1, rest));
    media.SetTrackDecoding(0, false);
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, nullptr));
    // Still true for a track turned off. The vector comes in with 16 samples from before and must
    // go out empty, so old sound is not mistaken for new.
    ASSERT_TRUE(media.TakeAudioSamples(0, rest));
    EXPECT_TRUE(rest.empty());
}

TEST(VideoClipMedia, EachAudioTrackKeepsItsOwnSoundAndIsTurnedOffAlone)
{
    FakeMedia media(10.0, true);
    ASSERT_TRUE(media.OpenFake(false));
    ASSERT_EQ(media.GetAttributes().GetAudioTrackCount(), 2u);
    Video::MediaImage y, u, v;
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, nullptr));
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, nullptr));
    std::vector<float> first, second;
    // Taken in the reverse of track order, to show that emptying one track leaves the other's 20
    // samples in place.
    ASSERT_TRUE(media.TakeAudioSamples(1, second));
    ASSERT_TRUE(media.TakeAudioSamples(0, first));
    EXPECT_EQ(second.size(), 20u);
    EXPECT_EQ(second.back(), -1.0f);
    EXPECT_EQ(first.size(), 20u);
    EXPECT_EQ(first.back(), 1.0f);
    // The second track off: its sound goes, the first's stays.
    media.SetTrackDecoding(1, false);
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, nullptr));
    ASSERT_TRUE(media.TakeAudioSamples(1, second));
    EXPECT_TRUE(second.empty());
    // The vector still has 20 entries and so asks for 20, but only picture 2's ten samples are
    // waiting: the result is shortened to what there is.
    ASSERT_TRUE(media.TakeAudioSamples(0, first));
    EXPECT_EQ(first, std::vector<float>(10, 2.0f));
    EXPECT_FALSE(media.TakeAudioSamples(2, second));
}

TEST(VideoClipMedia, ATrackTheDecoderDoesNotReadIsCountedWithoutSoundAndTheNextKeepsItsIndex)
{
    FakeMedia media(10.0, true, true);
    ASSERT_TRUE(media.OpenFake(false));
    const Video::MediaAttributes& a = media.GetAttributes();
    ASSERT_EQ(a.GetAudioTrackCount(), 2u);
    // The unread track reports zeros and an empty language but still counts, so indices in the
    // attributes match those TakeAudioSamples expects.
    EXPECT_EQ(a.GetTrackChannelCount(0), 0u);
    EXPECT_EQ(a.GetTrackSampleRate(0), 0u);
    EXPECT_EQ(a.GetTrackLanguage(0), "");
    EXPECT_EQ(a.GetTrackChannelCount(1), 1u);
    EXPECT_EQ(a.GetTrackLanguage(1), "sv");
    Video::MediaImage y, u, v;
    ASSERT_TRUE(media.ReadFrameYUV(y, u, v, nullptr));
    std::vector<float> samples;
    // The fake gathers samples for track 0 too, so the refusal comes from the track's 0 channels
    // and not from a lack of data.
    EXPECT_FALSE(media.TakeAudioSamples(0, samples));
    ASSERT_TRUE(media.TakeAudioSamples(1, samples));
    EXPECT_EQ(samples, std::vector<float>(10, -0.0f));
}

TEST(VideoClipMedia, ReadingPastTheLastFrameTellsItAndCountsOnePastIt)
{
    FakeMedia media;
    ASSERT_TRUE(media.OpenFake(false));
    Video::MediaImage image;
    Video::MediaFrameInfo info;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(media.ReadFrameRGBA(image, &info)) << i;
    // Reset first, so that the values checked below must come from the failing read: it returns
    // false but still describes the last frame, 19, at 1.9 s.
    info = Video::MediaFrameInfo();
    EXPECT_FALSE(media.ReadFrameRGBA(image, &info));
    EXPECT_EQ(info.frameIndex, 19u);
    EXPECT_EQ(info.timestamp, 1900000000);
    EXPECT_EQ(info.timeBase.denominator, 1000000000u);
    EXPECT_EQ(media.GetFrameCount(), 20u);
}

TEST(VideoClipMedia, OpensForReadingOnlyAndCloseForgetsTheStream)
{
    FakeMedia media;
    Video::SimpleMediaAttributes requested;
    EXPECT_FALSE(media.OpenRange("fake.mp4", 0, 0, Video::MediaOpenMode::kWrite, requested));
    std::vector<float> none;
    // Nothing has been opened yet, so even track 0 is refused.
    EXPECT_FALSE(media.TakeAudioSamples(0, none));
    ASSERT_TRUE(media.OpenFake(true));
    media.CloseForRelease();
    EXPECT_FALSE(media.IsOpen());
    // Starts at 1 so that a size of 0 must have been written. Closing drops what came from the
    // stream, while the split request outlives it.
    uint32_t w = 1, h = 1;
    media.GetAttributes().GetSize(w, h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(media.GetAttributes().GetSplitAlpha(), 1);
    media::Picture p;
    EXPECT_EQ(media.ReadPicture(p), media::ReadResult::kError);
    // Closing does not count as an abort; the flag changes only with RequestAbort.
    EXPECT_FALSE(media.IsAborted());
    media.RequestAbort();
    EXPECT_TRUE(media.IsAborted());
}

TEST(VideoClipMedia, TheFactoryMakesTheMediaOfEachDecoder)
{
    // The temporary unique_ptr lives until the end of the full expression, so the pointer from the
    // cast is still valid when it is compared.
    EXPECT_NE(dynamic_cast<Video::VP8VideoMedia*>(Video::CreateVideoClipMedia(VideoMediaFormat::kWebM).get()), nullptr);
    EXPECT_NE(dynamic_cast<Video::PlatformVideoMedia*>(Video::CreateVideoClipMedia(VideoMediaFormat::kPlatform).get()),
              nullptr);
    EXPECT_EQ(Video::CreateVideoClipMedia(VideoMediaFormat::kOgg), nullptr);
    EXPECT_EQ(Video::VP8VideoMedia().GetAttributes().GetMediaType(), Video::MediaType::kVP8);
}

TEST(MediaMovingAverage, TakesTheFirstSampleWholeThenWeighsEachNewOne)
{
    Video::MediaMovingAverage average;
    average.Add(1.0f);
    EXPECT_FLOAT_EQ(average.Get(), 1.0f);
    average.Add(2.0f);
    // A new sample weighs 0.9 and the old average 0.1: 0.1 * 1.0 + 0.9 * 2.0 = 1.9. The first
    // sample is not mixed with a starting 0, which would have given 0.9.
    EXPECT_FLOAT_EQ(average.Get(), 1.9f);
}

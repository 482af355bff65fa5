/*
 * Checks the RGBA to planar conversion by itself and then through a recorder. Gradient pictures
 * are converted whole and in bands and their samples compared, bands out of turn are refused, and
 * two recordings of the same pictures, one from RGBA and one from planes, are compared byte by
 * byte.
 */
#include "platform/media/PlanarPicture.h"

#include "platform/media/Mp4Recorder.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace media;
using testsupport::TemporaryFolder;

namespace
{
    // Colours that change along both sides, so that a row or a chroma sample out of place shows.
    std::vector<uint8_t> Gradient(int w, int h)
    {
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The products wrap modulo 256 when stored, for example red at x = 37, y = 0 is
                // 259 and becomes 3. The pattern stays the same on every run.
                uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = uint8_t(x * 7 + y);
                p[1] = uint8_t(y * 5);
                p[2] = uint8_t((x ^ y) * 3);
                p[3] = 255;
            }
        return rgba;
    }

    // The planes' samples without the rows' padding: Y, then U, then V.
    std::vector<uint8_t> Samples(const PlanarPicture& p)
    {
        // Padding is left out because its bytes are not part of the picture. At 64 x 48 a chroma
        // row has 32 samples in a stride of 64, so half of it is skipped, and the result is 3072 +
        // 2 x 768 = 4608 bytes.
        std::vector<uint8_t> out;
        auto plane = [&](const std::vector<uint8_t>& bytes, size_t stride, int w, int h)
        {
            for (int y = 0; y < h; ++y)
                out.insert(out.end(), bytes.begin() + std::ptrdiff_t(size_t(y) * stride),
                           bytes.begin() + std::ptrdiff_t(size_t(y) * stride + size_t(w)));
        };
        plane(p.y, p.yStride, p.width, p.height);
        plane(p.u, p.chromaStride, p.width / 2, p.height / 2);
        plane(p.v, p.chromaStride, p.width / 2, p.height / 2);
        return out;
    }

    std::vector<uint8_t> FileBytes(const std::string& path)
    {
        // A file that cannot be opened gives an empty vector, not an error, so callers have to
        // check for that.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
} // namespace

TEST(PictureConverter, BandsConvertAsTheWholePicture)
{
    constexpr int kW = 64, kH = 48;
    const std::vector<uint8_t> rgba = Gradient(kW, kH);
    std::string error;
    auto converter = PictureConverter::Create(kW, kH, error);
    ASSERT_TRUE(converter) << error;
    PlanarPicture whole;
    converter->Begin(whole);
    ASSERT_TRUE(converter->ConvertRows(rgba.data(), kW * 4, 0, kH));
    EXPECT_TRUE(converter->Finished());
    // Bands of any height, odd ones too (the chroma rows pair rows of two bands), and the same
    // storage again.
    for (int band : {1, 3, 16, 47})
    {
        SCOPED_TRACE(band);
        PlanarPicture banded;
        converter->Begin(banded);
        for (int top = 0; top < kH; top += band)
        {
            // Asked before each band, the last included, so a picture reported whole too early is
            // caught.
            EXPECT_FALSE(converter->Finished());
            ASSERT_TRUE(
                converter->ConvertRows(rgba.data() + size_t(top) * kW * 4, kW * 4, top, std::min(band, kH - top)));
        }
        EXPECT_TRUE(converter->Finished());
        EXPECT_EQ(Samples(banded), Samples(whole));
    }
}

TEST(PictureConverter, RefusesSizesAndBandsOutOfTurn)
{
    std::string error;
    for (auto [w, h] : {std::pair{63, 48}, std::pair{64, 47}, std::pair{0, 48}})
    {
        EXPECT_FALSE(PictureConverter::Create(w, h, error)) << w << "x" << h;
        EXPECT_FALSE(error.empty());
    }
    auto converter = PictureConverter::Create(8, 8, error);
    ASSERT_TRUE(converter) << error;
    const std::vector<uint8_t> rgba = Gradient(8, 8);
    // Nothing begun yet.
    EXPECT_FALSE(converter->ConvertRows(rgba.data(), 32, 0, 8));
    PlanarPicture out;
    converter->Begin(out);
    EXPECT_EQ(out.width, 8);
    EXPECT_EQ(out.height, 8);
    EXPECT_FALSE(converter->ConvertRows(rgba.data(), 32, 2, 2)); // not from the top
    // Accepted although a band was refused just before: a refusal leaves the expected row at 0.
    // The same holds below, where row 4 is still the next one after three refusals.
    ASSERT_TRUE(converter->ConvertRows(rgba.data(), 32, 0, 4));
    EXPECT_FALSE(converter->ConvertRows(rgba.data(), 32, 6, 2)); // a gap
    EXPECT_FALSE(converter->ConvertRows(rgba.data(), 32, 4, 6)); // past the bottom
    EXPECT_FALSE(converter->ConvertRows(nullptr, 32, 4, 4));
    EXPECT_FALSE(converter->Finished());
    ASSERT_TRUE(converter->ConvertRows(rgba.data() + 4 * 32, 32, 4, 4));
    EXPECT_TRUE(converter->Finished());
}

// A picture converted beforehand records exactly as the same picture committed as RGBA.
TEST(Mp4Recorder, APictureConvertedBeforehandRecordsAsItsRgba)
{
    TemporaryFolder tmp("media");
    constexpr int kW = 160, kH = 96;
    RecorderSettings s;
    s.width = kW;
    s.height = kH;
    std::string error;
    auto converter = PictureConverter::Create(kW, kH, error);
    ASSERT_TRUE(converter) << error;
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 4; ++i)
    {
        pictures.push_back(Gradient(kW, kH));
        // Only red is shifted, by 60 for each picture, so the four differ and a picture recorded
        // twice or out of order would change the file.
        for (size_t k = 0; k < pictures.back().size(); k += 4)
            pictures.back()[k] = uint8_t(pictures.back()[k] + 60 * i);
    }
    auto record = [&](const std::string& name, bool planar)
    {
        auto recorder = Mp4Recorder::Create(tmp.PathOf(name), s, error);
        // EXPECT with a return of its own, since ASSERT can only be used where the function
        // returns void and this lambda returns the bytes.
        EXPECT_TRUE(recorder) << error;
        if (!recorder)
            return std::vector<uint8_t>{};
        // One picture is reused for all commits, so this also requires CommitPicture to have
        // copied the planes before it returns.
        PlanarPicture picture;
        for (int i = 0; i < 4; ++i)
        {
            // The times are 0, 100000, 200000 and 300000 us, which are slots 0, 3, 6 and 9. With 3
            // repeats each they fill slots 0 to 11 without a gap, hence the 12 frames expected
            // below.
            const int64_t timeUs = int64_t(i) * 3 * 1000000 / 30;
            if (planar)
            {
                converter->Begin(picture);
                EXPECT_TRUE(converter->ConvertRows(pictures[size_t(i)].data(), kW * 4, 0, kH));
                EXPECT_TRUE(recorder->CommitPicture(picture, timeUs, 3));
            }
            else
                EXPECT_TRUE(recorder->CommitFrame(pictures[size_t(i)].data(), kW * 4, RowOrder::TopFirst, timeUs, 3));
        }
        EXPECT_EQ(recorder->WaitFinished(&error), tmp.PathOf(name)) << error;
        EXPECT_EQ(recorder->FramesEncoded(), 12);
        return FileBytes(tmp.PathOf(name));
    };
    const std::vector<uint8_t> fromRgba = record("rgba.mp4", false), fromPlanes = record("planes.mp4", true);
    // Two missing files would compare equal, so the first must have content. The comparison covers
    // whole files and therefore needs encoder and container output to repeat exactly from one
    // recording to the next.
    ASSERT_FALSE(fromRgba.empty());
    EXPECT_EQ(fromPlanes, fromRgba);

    // A picture of another size is refused and records nothing.
    auto recorder = Mp4Recorder::Create(tmp.PathOf("other.mp4"), s, error);
    ASSERT_TRUE(recorder) << error;
    auto small = PictureConverter::Create(kW / 2, kH / 2, error);
    ASSERT_TRUE(small) << error;
    PlanarPicture other;
    small->Begin(other);
    // Reads the left 80 pixels of the top 48 rows: the stride is still that of the 160 pixel
    // picture, 640 bytes, so the rest of each row is stepped over.
    ASSERT_TRUE(small->ConvertRows(pictures[0].data(), kW * 4, 0, kH / 2));
    EXPECT_FALSE(recorder->CommitPicture(other, 0));
    // A default picture has size 0 x 0 and empty planes, so the size has to be checked before
    // anything is copied.
    EXPECT_FALSE(recorder->CommitPicture(PlanarPicture{}, 0));
    EXPECT_EQ(recorder->FramesEncoded(), 0);
}

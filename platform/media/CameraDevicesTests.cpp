#include "platform/media/CameraDevices.h"

#include <gtest/gtest.h>

#include <vector>

using namespace media;

TEST(CameraDevices, TheTestPatternDrawsEightBarsOverABandWithAMovingCounter)
{
    const int w = 160, h = 80;
    std::vector<uint8_t> a(size_t(w) * h * 4), b(a.size());
    DrawTestPattern(w, h, 0, a.data());
    DrawTestPattern(w, h, 5, b.data());
    const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int bar = 0; bar < 8; ++bar)
    {
        const uint8_t* p = a.data() + (size_t(10) * w + size_t(bar * w / 8 + 2)) * 4;
        EXPECT_EQ(p[0], bars[bar][0]) << "bar " << bar;
        EXPECT_EQ(p[1], bars[bar][1]) << "bar " << bar;
        EXPECT_EQ(p[2], bars[bar][2]) << "bar " << bar;
        EXPECT_EQ(p[3], 255);
    }
    // The counter's square sits at x = frame in the bottom band: it moved by five pixels.
    const auto lit = [&](const std::vector<uint8_t>& img, int x)
    { return img[(size_t(h - 2) * w + size_t(x)) * 4] == 255; };
    EXPECT_TRUE(lit(a, 0));
    EXPECT_FALSE(lit(b, 0));
    EXPECT_TRUE(lit(b, 5));
    EXPECT_NE(a, b);
}

TEST(CameraDevices, OpensTheTestPatternByNameOrAsTheDefaultAndRefusesOthers)
{
    const std::vector<CameraDeviceInfo> devices = ListCameraDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0].name, kTestPatternCamera);
    std::string error;
    auto byDefault = OpenCamera("", 0, 0, 0, error);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->Width(), 1280);
    EXPECT_EQ(byDefault->Height(), 720);
    EXPECT_EQ(byDefault->FrameRate(), 30.0);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(byDefault->Read(3, rgba));
    EXPECT_EQ(rgba.size(), size_t(1280) * 720 * 4);
    EXPECT_TRUE(OpenCamera(kTestPatternCamera, 64, 32, 15, error));
    EXPECT_FALSE(OpenCamera("Front Camera", 64, 32, 30, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(OpenCamera(kTestPatternCamera, 9000, 32, 30, error));
}

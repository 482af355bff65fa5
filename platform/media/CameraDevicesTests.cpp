#include "platform/media/CameraDevices.h"
#include "platform/media/Mp4Recorder.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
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
    // Every camera here is a plain one: no telephoto, no depth stream.
    for (const CameraDeviceInfo& device : devices)
        EXPECT_EQ(device.kind, CameraKind::kPlain) << device.name;
    std::string error;
    auto byDefault = OpenCamera("", 0, 0, 0, error);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->Width(), 640);
    EXPECT_EQ(byDefault->Height(), 480);
    EXPECT_EQ(byDefault->FrameRate(), 24.0);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(byDefault->Read(3, rgba));
    EXPECT_EQ(rgba.size(), size_t(640) * 480 * 4);
    EXPECT_EQ(devices[0].resolutions.size(), 7u);
    // Each side and the rate fall back on their own (a rate up to a tenth is no rate); the
    // pattern opens at the preset size nearest the request, the longer side against the
    // width, and at the rate its range allows.
    struct Case
    {
        int width, height;
        double fps;
        int expectedWidth, expectedHeight;
        double expectedFps;
    } cases[] = {
        {320, 0, 0.1, 480, 360, 24.0},       {0, 200, 0.5, 480, 360, 1.0},
        {-4, -4, -1.0, 640, 480, 24.0},      {1000, 600, 45.0, 1280, 720, 45.0},
        {600, 1000, 120.0, 1280, 720, 60.0}, {1920, 1200, 60.05, 1920, 1080, 60.05},
        {64, 32, 15.0, 192, 144, 15.0},      {8000, 8000, 30.0, 3840, 2160, 30.0},
    };
    for (const Case& c : cases)
    {
        auto opened = OpenCamera(kTestPatternCamera, c.width, c.height, c.fps, error);
        ASSERT_TRUE(opened) << error;
        EXPECT_EQ(opened->Width(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(opened->Height(), c.expectedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(opened->FrameRate(), c.expectedFps) << c.fps;
    }
    EXPECT_FALSE(OpenCamera("Front Camera", 64, 32, 30, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(OpenCamera(kTestPatternCamera, 9000, 32, 30, error));
}

// The choices a camera makes among its sizes and rate ranges.
TEST(CameraDevices, PresetAndRateChoicesTakeTheNearest)
{
    const std::vector<std::pair<int, int>> sizes = {{640, 480}, {1280, 720}, {640, 480}};
    struct SizeCase
    {
        int width, height, index;
    } sizeCases[] = {{0, 0, 0}, {720, 1280, 1}, {700, 500, 0}, {1, 1, 0}};
    for (const SizeCase& c : sizeCases)
        EXPECT_EQ(PickCaptureResolution(sizes, c.width, c.height), c.index) << c.width << "x" << c.height;
    EXPECT_EQ(PickCaptureResolution({}, 640, 480), -1);

    const std::vector<CameraFrameRateRange> ranges = {{2.0, 30.0}, {60.0, 120.0}};
    struct RateCase
    {
        double wanted, chosen;
    } rateCases[] = {
        {0.0, 24.0},    // none asked: 24, inside the first range
        {30.05, 30.05}, // within a tenth of an end counts as inside
        {40.0, 30.0},   // nearer the first range's maximum
        {50.0, 60.0},   // nearer the second's minimum
        {45.0, 30.0},   // as near both: the first range
        {1.0, 2.0},     {500.0, 120.0},
    };
    for (const RateCase& c : rateCases)
        EXPECT_DOUBLE_EQ(PickAvailableFrameRate(ranges, c.wanted), c.chosen) << c.wanted;
    EXPECT_DOUBLE_EQ(PickAvailableFrameRate({}, 0.0), 24.0);
}

// A focus point is kept in the camera's own terms (y from the top, focused once); one outside
// the picture asks for the centre, focused continuously. The test pattern has no focus point
// of interest, so every request answers false.
TEST(CameraDevices, FocusPointsAreKeptInTheCamerasTermsAndRefusedWithoutSupport)
{
    std::string error;
    auto camera = OpenCamera(kTestPatternCamera, 0, 0, 0, error);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->FocusMode(), CameraFocusMode::kContinuousAutoFocus);
    const struct
    {
        float x, y;
        double cameraX, cameraY;
        CameraFocusMode mode;
    } cases[] = {
        {0.25f, 0.75f, 0.25, 0.25, CameraFocusMode::kAutoFocusOnce},
        {1.5f, 0.5f, 0.5, 0.5, CameraFocusMode::kContinuousAutoFocus},
        {0.0f, 1.0f, 0.0, 0.0, CameraFocusMode::kAutoFocusOnce},
        {-1.0f, -1.0f, 0.5, 0.5, CameraFocusMode::kContinuousAutoFocus},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(camera->SetFocusPoint(c.x, c.y));
        EXPECT_DOUBLE_EQ(camera->FocusPointX(), c.cameraX) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(camera->FocusPointY(), c.cameraY) << c.x << "," << c.y;
        EXPECT_EQ(camera->FocusMode(), c.mode) << c.x << "," << c.y;
    }
}

TEST(CameraDevices, FileCamerasPlayTheirMoviesAgainAndAgain)
{
    testsupport::TemporaryFolder tmp("cameras");
    const std::string path = tmp.PathOf("green-then-blue.mp4");
    {
        RecorderSettings s;
        s.width = 32;
        s.height = 32;
        std::string error;
        auto recorder = Mp4Recorder::Create(path, s, error);
        ASSERT_TRUE(recorder) << error;
        std::vector<uint8_t> rgba(32 * 32 * 4);
        for (int i = 0; i < 4; ++i)
        {
            for (size_t p = 0; p < rgba.size(); p += 4)
            {
                rgba[p] = 0;
                rgba[p + 1] = i < 2 ? 255 : 0;
                rgba[p + 2] = i < 2 ? 0 : 255;
                rgba[p + 3] = 255;
            }
            ASSERT_TRUE(recorder->CommitFrame(rgba.data(), 32 * 4, RowOrder::TopFirst, int64_t(i) * 1000000 / 30));
        }
        ASSERT_FALSE(recorder->WaitFinished(&error).empty()) << error;
    }
    // A FIFO named as a camera's movie is refused at once (its open used to wait for a writer).
    const std::string fifo = tmp.PathOf("fifo.mp4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("KOLVI_CAMERA_FILES", ("/no/such/file.mp4:" + fifo + ":" + path).c_str(), 1);
    const std::vector<CameraDeviceInfo> devices = ListCameraDevices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[3].name, "green-then-blue.mp4");
    std::string error;
    EXPECT_FALSE(OpenCamera("file.mp4", 0, 0, 0, error)) << "a missing movie";
    EXPECT_FALSE(OpenCamera("fifo.mp4", 0, 0, 0, error)) << "a FIFO";
    EXPECT_NE(error.find("fifo.mp4: the file is not a regular file"), std::string::npos) << error;
    auto camera = OpenCamera("green-then-blue.mp4", 0, 0, 0, error);
    unsetenv("KOLVI_CAMERA_FILES");
    ASSERT_TRUE(camera) << error;
    EXPECT_EQ(camera->Width(), 32);
    std::vector<uint8_t> rgba;
    // Frames 0, 3 and 5 (= 1 of the second pass): green, blue, green.
    const struct
    {
        int64_t frame;
        bool green;
    } frames[] = {{0, true}, {3, false}, {5, true}};
    for (const auto& f : frames)
    {
        ASSERT_TRUE(camera->Read(f.frame, rgba)) << f.frame;
        const uint8_t* p = rgba.data() + (16 * 32 + 16) * 4;
        EXPECT_EQ(p[1] > 200, f.green) << "frame " << f.frame;
        EXPECT_EQ(p[2] > 200, !f.green) << "frame " << f.frame;
    }
}

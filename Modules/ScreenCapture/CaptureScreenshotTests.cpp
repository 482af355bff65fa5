// Screen capture without a screen: the enlarged sizes (in 64 bits, against the maximum
// texture size), where each tile's pixels land, and what a capture that gets no image does.
#include "Modules/ScreenCapture/CaptureScreenshot.h"
#include "Modules/ScreenCapture/Public/ICaptureScreenshot.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace capture_screenshot_tests
{
    // Each row is one call, and the limit itself still fits: 100 × 4 = 400 passes with maxSide
    // 400, while 100 × 5 = 500 fails. Factors 1, 0 and -3 all give back 100 × 50. A width of 0
    // fails even though 0 is below the limit.
    TEST(CaptureScreenshot, SuperSizesAreWorkedOutIn64Bits)
    {
        const struct
        {
            // The four inputs of the call; outWidth and outHeight below are compared only where
            // fits is true, so the zeros in the failing rows are fillers and say nothing about
            // what a failed call leaves in its outputs.
            int width, height, factor, maxSide;
            bool fits;
            int outWidth, outHeight;
        } cases[] = {
            {100, 50, 1, 16384, true, 100, 50},
            {100, 50, 0, 16384, true, 100, 50},
            {100, 50, -3, 16384, true, 100, 50},
            {100, 50, 2, 16384, true, 200, 100},
            {100, 50, 4, 400, true, 400, 200},
            {100, 50, 5, 400, false, 0, 0},
            {4096, 4096, 4, 16384, true, 16384, 16384},
            {4096, 4096, 5, 16384, false, 0, 0},
            // 100,000 × 100,000 wraps a 32-bit product; it must not pass as a small size.
            {100000, 3, 100000, 16384, false, 0, 0},
            {65536, 65536, 65536, 1 << 30, false, 0, 0},
            {0, 50, 2, 16384, false, 0, 0},
        };
        for (const auto& c : cases)
        {
            // Fresh zeros for each row, so a size left over from the row before cannot satisfy the
            // comparisons.
            int w = 0, h = 0;
            EXPECT_EQ(ScreenCapture::SuperSize(c.width, c.height, c.factor, c.maxSide, w, h), c.fits)
                << c.width << "x" << c.height << " at " << c.factor;
            if (c.fits)
            {
                EXPECT_EQ(w, c.outWidth);
                EXPECT_EQ(h, c.outHeight);
            }
        }
    }

    // Tile pixel (c, r) of tile (tx, ty) lands at (c × s + tx, r × s + ty).
    TEST(CaptureScreenshot, TilesInterleaveIntoTheEnlargedImage)
    {
        // Four tiles of 3 × 2 pixels fill the 6 × 4 result exactly once. The unequal sides make a
        // swap of columns and rows show up.
        constexpr int kWidth = 3, kHeight = 2, kFactor = 2;
        Image result(kWidth * kFactor, kHeight * kFactor, kTexFormatRGBA32);
        for (int ty = 0; ty < kFactor; ++ty)
            for (int tx = 0; tx < kFactor; ++tx)
            {
                Image tile(kWidth, kHeight, kTexFormatRGBA32);
                for (int r = 0; r < kHeight; ++r)
                    for (int c = 0; c < kWidth; ++c)
                    {
                        // Every source pixel gets its own value: the tile number ty × 2 + tx from
                        // bit 16, the row from bit 8 and the column in the low byte. Pixel (2, 1)
                        // of tile 3 is 0x030102, so a wrong value in the result tells where it
                        // came from.
                        const uint32_t value = uint32_t(((ty * kFactor + tx) << 16) | (r << 8) | c);
                        std::memcpy(tile.GetRowPtr(r) + 4 * c, &value, 4);
                    }
                ScreenCapture::InterleaveTile(tile, result, kFactor, tx, ty);
            }
        // Worked backwards, x = c × 2 + tx and y = r × 2 + ty: result pixel (5, 3) is 2 × 2 + 1
        // and 1 × 2 + 1, hence pixel (2, 1) of tile (1, 1), which is number 3.
        const struct
        {
            int x, y;
            uint32_t tile, c, r;
        } probes[] = {
            {0, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 1, 2, 0, 0}, {1, 1, 3, 0, 0},
            {4, 2, 0, 2, 1}, {5, 3, 3, 2, 1}, {3, 2, 1, 1, 1},
        };
        for (const auto& p : probes)
        {
            uint32_t value = 0;
            std::memcpy(&value, result.GetRowPtr(p.y) + 4 * p.x, 4);
            EXPECT_EQ(value, (p.tile << 16) | (p.r << 8) | p.c) << p.x << "," << p.y;
        }
    }

    // The log callback is a plain function without a context argument, so the lines go through
    // this function-local list, which outlives a single test.
    std::vector<std::string>& Logged()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    void Capture(const LogEntry& entry, LogType, bool)
    {
        Logged().push_back(entry.message);
    }

    // Without a screen no image is read: the texture capture says it was too early, a file
    // request says it failed and ends.
    TEST(CaptureScreenshot, ACaptureWithoutAnImageLogsAndReturnsNothing)
    {
        // The list keeps its lines between runs in one process, and the exact counts below need it
        // to start empty.
        Logged().clear();
        ScopedLogCallback log(&Capture);
        // This call must stay silent: the single line counted after both captures is the texture
        // capture's.
        EXPECT_EQ(ScreenCapture::CaptureScreenshotToImage(1, 1), nullptr);
        EXPECT_EQ(ScreenCapture::CaptureScreenshotAsTexture(1, 1), nullptr);
        // An ASSERT, because the next line indexes the list and must not run when it is empty.
        ASSERT_EQ(Logged().size(), 1u);
        EXPECT_EQ(Logged()[0], "CaptureScreenshotAsTexture() failed to generate texture! Was method called before "
                               "the 'end of frame' state was reached?");
        ScreenCapture::RequestScreenshotFile("/tmp/never-written.png", 1, 1);
        EXPECT_TRUE(ScreenCapture::IsScreenshotRequested());
        ScreenCapture::CaptureRequestedScreenshot();
        EXPECT_FALSE(ScreenCapture::IsScreenshotRequested()) << "the request ends either way";
        ASSERT_EQ(Logged().size(), 2u);
        EXPECT_EQ(Logged()[1], "Failed to capture screen shot");
        // The request ended with the failed capture above, so this call must not log the failure
        // again; the count stays at 2.
        ScreenCapture::CaptureRequestedScreenshot();
        EXPECT_EQ(Logged().size(), 2u) << "nothing pending, nothing done";
    }

    TEST(CaptureScreenshot, TheModuleInstallsItsImplementationAndStepOnce)
    {
        ScreenCaptureModule::Initialize();
        ICaptureScreenshot* installed = GetCaptureScreenshotImplementation();
        ASSERT_NE(installed, nullptr);
        // The step is looked up once and its index reused after Cleanup, where the step still
        // exists but its function must be null.
        const int step = PlayerLoop::FindStep("PostLateUpdate/UpdateCaptureScreenshot");
        EXPECT_NE(PlayerLoop::GetStepFunction(step), nullptr);
        ScreenCaptureModule::Initialize();
        EXPECT_EQ(GetCaptureScreenshotImplementation(), installed) << "a second call does nothing";
        // Made through the namespace function and read through the installed interface: both must
        // work on the same pending request.
        ScreenCapture::RequestScreenshotFile("/tmp/x.png", 1, 1);
        EXPECT_TRUE(installed->IsScreenshotRequested());
        ScreenCapture::RequestScreenshotFile("", 1, 1);
        EXPECT_FALSE(installed->IsScreenshotRequested());
        ScreenCaptureModule::Cleanup();
        EXPECT_EQ(GetCaptureScreenshotImplementation(), nullptr);
        EXPECT_EQ(PlayerLoop::GetStepFunction(step), nullptr);
    }
} // namespace capture_screenshot_tests

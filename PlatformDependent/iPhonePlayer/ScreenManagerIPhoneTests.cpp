/*
 * Puts a ScreenManagerIPhone through the calls the shell and the engine make and checks the state
 * it hands back. The fixture gives each test a new manager on a chosen device model, because the
 * model decides which orientation requests are accepted, and restores the device profile
 * afterwards. Some checks go through the Kolvi entry points instead of the manager, which also
 * proves that Create installed it behind them. Order matters in the size tests: safe area and
 * cutouts are scaled from the system size to the reported size, so both must be reported before
 * the results are read.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "platform/hostkit/Device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    class ScreenManagerIPhoneTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Saved before UseModel runs, since UseModel builds its profile from this copy.
            m_SavedProfile = hk::Device::Current().profile();
            UseModel("iPhone10,1"); // generation 37: all four orientations
            m_Manager = ScreenManagerIPhone::Create();
        }
        void TearDown() override
        {
            // Also runs after tests that have already destroyed the manager, so Destroy has to
            // accept being called twice in a row.
            ScreenManagerIPhone::Destroy();
            hk::Device::Current().setProfile(m_SavedProfile);
            iphone::ResetPlatformInfoCaches();
        }
        // Starts from the saved profile each time, so the model is the one difference however
        // often a test calls it. The manager is not created again: a test that switches model
        // keeps the one SetUp made.
        void UseModel(const char* model)
        {
            hk::DeviceProfile profile = m_SavedProfile;
            profile.model = model;
            hk::Device::Current().setProfile(profile);
            iphone::ResetPlatformInfoCaches();
        }
        // Takes a plain function pointer, so a lambda passed here cannot capture; it gets the
        // manager as its argument instead.
        std::string Captured(void (*body)(ScreenManagerIPhone*))
        {
            testing::internal::CaptureStdout();
            body(m_Manager);
            // Moves text still held in the stdio buffer into the capture before it is read.
            fflush(stdout);
            return testing::internal::GetCapturedStdout();
        }

        hk::DeviceProfile m_SavedProfile;
        ScreenManagerIPhone* m_Manager = nullptr;
    };

    TEST_F(ScreenManagerIPhoneTest, ResolutionRequestFollowsTheReportedOrientation)
    {
        // The drawable is taller than wide, so the 1920x1080 request is stored turned, as
        // 1080x1920.
        m_Manager->UpdateScreenSizeAndOrientation(750, 1334, 1);
        m_Manager->RequestResolution(1920, 1080, 1, 60);
        EXPECT_EQ(1080, m_Manager->GetRequestedWidthState());
        EXPECT_EQ(1920, m_Manager->GetRequestedHeightState());

        // Turning to landscape swaps the request back and reports it as the size.
        EXPECT_EQ(3, m_Manager->UpdateScreenSizeAndOrientation(1334, 750, 3));
        // The size is now the request, not the 1334x750 the shell has just reported.
        EXPECT_EQ(1920, m_Manager->GetWidth());
        EXPECT_EQ(1080, m_Manager->GetHeight());
        EXPECT_TRUE(m_Manager->SetResolutionImmediate(1, 2, 3, 4));
    }

    TEST_F(ScreenManagerIPhoneTest, ReportedOrientationIsCorrectedToTheDrawableShape)
    {
        const struct
        {
            unsigned w, h;
            int in, out;
        } kCases[] = {{2436, 1125, 1, 3}, {1125, 2436, 4, 1}, {2436, 1125, 2, 4}, {1125, 2436, 3, 2},
                      {1000, 1000, 3, 3}, {2436, 1125, 4, 4}, {2436, 1125, 0, 0}};
        // The correction keeps an orientation that fits the drawable's shape and maps one that
        // does not: on a wide drawable 1 becomes 3 and 2 becomes 4, on a tall one 4 becomes 1 and
        // 3 becomes 2. It is not its own inverse: 1 turns into 3, but 3 turns into 2. A square
        // drawable and orientation 0 leave the value alone.
        for (const auto& c : kCases)
        {
            EXPECT_EQ(c.out, m_Manager->UpdateScreenSizeAndOrientation(c.w, c.h, c.in))
                << c.w << "x" << c.h << " " << c.in;
            EXPECT_EQ(c.out, m_Manager->GetScreenOrientation());
        }
        // Through the shell's entry point as well.
        EXPECT_EQ(3, KolviReportScreenSize(2436, 1125, 1));
    }

    TEST_F(ScreenManagerIPhoneTest, SafeAreaAndCutoutsAreScaledToTheReportedSize)
    {
        m_Manager->UpdateScreenSizeAndOrientation(2436, 1125, 3);
        // The scale is 1218 / 2436 = 0.5 across and 562 / 1125, just under 0.5, down. The safe
        // area's height, 1062 * 562 / 1125 = 530.53, comes out as 531, whereas cutout values are
        // truncated.
        m_Manager->SetReportedSize(1218, 562);
        m_Manager->SetSafeArea(132, 0, 2172, 1062);
        Rectf safe = m_Manager->GetSafeArea();
        EXPECT_EQ(66, safe.x);
        EXPECT_EQ(0, safe.y);
        EXPECT_EQ(1086, safe.width);
        EXPECT_EQ(531, safe.height);

        m_Manager->SetCutouts({Rectf(3, 5, 101, 61)});
        // Filled beforehand to show that GetCutouts replaces the contents of the vector and does
        // not append to it.
        std::vector<Rectf> cutouts = {Rectf(9, 9, 9, 9), Rectf(1, 1, 1, 1)};
        m_Manager->GetCutouts(cutouts);
        ASSERT_EQ(1u, cutouts.size());
        EXPECT_EQ(1, cutouts[0].x); // 1.5 truncated
        EXPECT_EQ(2, cutouts[0].y); // 2.49 truncated
        EXPECT_EQ(50, cutouts[0].width);
        EXPECT_EQ(30, cutouts[0].height);
    }

    // Before the shell's first size report there is nothing to scale by: the safe area is the
    // whole screen and there are no cutouts, not the infinite or undefined rectangles a scale
    // of size / 0 would give.
    TEST_F(ScreenManagerIPhoneTest, BeforeTheFirstSizeReportTheSafeAreaIsTheWholeScreen)
    {
        // UpdateScreenSizeAndOrientation is left out on purpose: the system size stays 0x0 while
        // the reported size is already known.
        m_Manager->SetReportedSize(1218, 562);
        m_Manager->SetSafeArea(132, 0, 2172, 1062);
        m_Manager->SetCutouts({Rectf(3, 5, 101, 61)});
        const Rectf safe = m_Manager->GetSafeArea();
        EXPECT_EQ(0, safe.x);
        EXPECT_EQ(0, safe.y);
        EXPECT_EQ(1218, safe.width);
        EXPECT_EQ(562, safe.height);
        std::vector<Rectf> cutouts = {Rectf(9, 9, 9, 9)};
        m_Manager->GetCutouts(cutouts);
        EXPECT_TRUE(cutouts.empty());
    }

    // The cutout list is a dynamic array: its rectangles count under that label and go with
    // the manager.
    TEST_F(ScreenManagerIPhoneTest, TheCutoutListIsDynamicArrayMemory)
    {
        // The fixture's manager has to go first, or its own memory would be part of the baseline.
        ScreenManagerIPhone::Destroy();
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemDynamicArray);
        m_Manager = ScreenManagerIPhone::Create();
        m_Manager->SetCutouts({Rectf(0, 0, 10, 10), Rectf(20, 0, 10, 10), Rectf(40, 0, 10, 10)});
        // A lower bound, because the array may reserve room for more than three rectangles.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemDynamicArray) - before, static_cast<int64_t>(3 * sizeof(Rectf)));
        ScreenManagerIPhone::Destroy();
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemDynamicArray), before);
        m_Manager = ScreenManagerIPhone::Create();
    }

    TEST_F(ScreenManagerIPhoneTest, CutoutsFromTheShellAreTurnedToTheFixedFrame)
    {
        // One rectangle, 30 wide and 40 high at (10, 20), is used for each orientation. Upside
        // down measures it from the opposite corner: x = 1125 - 10 - 30 = 1085. The landscape
        // cases also swap the axes, so the width becomes 40 and the height 30; left takes x from
        // the far edge, 2436 - 20 - 40 = 2376, and right takes y from it, 1125 - 10 - 30 = 1085.
        const float x[] = {10}, y[] = {20}, w[] = {30}, h[] = {40};
        const struct
        {
            unsigned sw, sh;
            int orientation;
            Rectf expected;
        } kCases[] = {
            {1125, 2436, 1, Rectf(10, 20, 30, 40)},
            {1125, 2436, 2, Rectf(1125 - 10 - 30, 2436 - 20 - 40, 30, 40)},
            {2436, 1125, 3, Rectf(2436 - 20 - 40, 10, 40, 30)},
            {2436, 1125, 4, Rectf(20, 1125 - 10 - 30, 40, 30)},
        };
        for (const auto& c : kCases)
        {
            m_Manager->UpdateScreenSizeAndOrientation(c.sw, c.sh, c.orientation);
            // Equal to the system size, so GetCutouts scales by 1 and the values checked are those
            // of the turn alone.
            m_Manager->SetReportedSize(int(c.sw), int(c.sh));
            m_Manager->SetCutoutsFromShell(x, y, w, h, 1);
            std::vector<Rectf> out;
            m_Manager->GetCutouts(out);
            ASSERT_EQ(1u, out.size());
            EXPECT_EQ(c.expected.x, out[0].x) << c.orientation;
            EXPECT_EQ(c.expected.y, out[0].y) << c.orientation;
            EXPECT_EQ(c.expected.width, out[0].width) << c.orientation;
            EXPECT_EQ(c.expected.height, out[0].height) << c.orientation;
        }
        // Null arrays count as no cutouts whatever the count says, and the rectangle left by the
        // last case is dropped.
        m_Manager->SetCutoutsFromShell(nullptr, nullptr, nullptr, nullptr, 3);
        std::vector<Rectf> out;
        m_Manager->GetCutouts(out);
        EXPECT_TRUE(out.empty());
    }

    TEST_F(ScreenManagerIPhoneTest, SleepTimeoutFollowsTheIdleTimer)
    {
        m_Manager->SetSleepTimeout(-1);
        EXPECT_EQ(-1, m_Manager->GetSleepTimeout());
        // A positive timeout is not kept as given: 30 reads back as 15, so a caller cannot recover
        // the number it set.
        m_Manager->SetSleepTimeout(30);
        EXPECT_EQ(15, m_Manager->GetSleepTimeout());
    }

    TEST_F(ScreenManagerIPhoneTest, UpsideDownOnADeviceWithoutItBecomesPortrait)
    {
        // 26 is binary 11010: bits 1, 3 and 4 are set, and bit 2, for upside down, is clear.
        UseModel("iPhone10,3"); // generation 39: no upside down, mask 26
        m_Manager->UpdateScreenSizeAndOrientation(1125, 2436, 3);
        std::string out = Captured([](ScreenManagerIPhone* m) { EXPECT_EQ(1, m->RequestOrientation(2)); });
        EXPECT_EQ("This device does not support UpsideDown orientation, so we use Portrait instead.\n", out);
        EXPECT_TRUE(m_Manager->IsOrientationRequestPending());
        // While the request is pending the shell reads the requested 1, not the landscape 3 it
        // last reported.
        EXPECT_EQ(1, KolviReportedOrientation());
        m_Manager->OrientationRequestApplied();
        EXPECT_FALSE(m_Manager->IsOrientationRequestPending());
    }

    TEST_F(ScreenManagerIPhoneTest, OrientationRequestsOutsideTheDeviceMaskAreDropped)
    {
        UseModel("iPhone10,3");
        m_Manager->UpdateScreenSizeAndOrientation(2436, 1125, 3);
        // Clears any request still open, so that the pending check below speaks for the two
        // dropped requests alone.
        m_Manager->OrientationRequestApplied();
        EXPECT_EQ(3, m_Manager->RequestOrientation(0));
        EXPECT_EQ(3, m_Manager->RequestOrientation(7));
        EXPECT_FALSE(m_Manager->IsOrientationRequestPending());

        EXPECT_EQ(5, m_Manager->RequestOrientation(5));
        EXPECT_TRUE(m_Manager->IsAutorotationRequested());
        // A request for a fixed orientation ends automatic rotation.
        EXPECT_EQ(4, m_Manager->RequestOrientation(4));
        EXPECT_FALSE(m_Manager->IsAutorotationRequested());
    }

    TEST_F(ScreenManagerIPhoneTest, DirectOrientationSettingOnlyPrints)
    {
        m_Manager->UpdateScreenSizeAndOrientation(1125, 2436, 1);
        std::string out = Captured([](ScreenManagerIPhone* m) { m->SetScreenOrientation(3); });
        EXPECT_EQ("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n", out);
        EXPECT_EQ(1, m_Manager->GetScreenOrientation());
    }

    TEST_F(ScreenManagerIPhoneTest, AllowedSetChangesAreFlaggedForTheShell)
    {
        // Lowers the flag first, so the change seen below can come only from
        // SetAllowedAutorotation. Bit 0x4 stands for orientation 3.
        m_Manager->OrientationRequestApplied();
        m_Manager->SetAllowedAutorotation(0x4, true);
        EXPECT_TRUE(KolviAllowedOrientationsChanged());
        EXPECT_TRUE(KolviIsOrientationAllowed(3));
        m_Manager->SetAllowedAutorotation(0x4, false);
        EXPECT_FALSE(KolviIsOrientationAllowed(3));
        KolviOrientationRequestApplied();
        EXPECT_FALSE(m_Manager->HaveAllowedOrientationsChanged());
    }

    TEST_F(ScreenManagerIPhoneTest, DestroyHandsTheScreenStateBackToThePlainState)
    {
        EXPECT_EQ(m_Manager, GetScreenManagerPtr());
        ScreenManagerIPhone::Destroy();
        EXPECT_EQ(nullptr, GetScreenManagerPtr());
        EXPECT_TRUE(iphone::ScreenStateService::IsNull());
        // With the manager installed, a 1334x750 drawable would have turned this 1 into 3.
        EXPECT_EQ(1, KolviReportScreenSize(1334, 750, 1)) << "the plain state keeps the orientation as reported";
    }

    int s_SizeReports = 0;
    int s_WidthAtReport = 0;
    void CountSizeReport()
    {
        ++s_SizeReports;
        // Read from inside the callback, to show that the new size is already in place when the
        // cameras are told.
        s_WidthAtReport = ScreenManagerIPhone::Get()->GetWidth();
    }

    // A rotation as the shell reports it: the view's new size first, then the back buffer's.
    // Cameras hear of the back buffer each time, though the first report already set the size.
    TEST_F(ScreenManagerIPhoneTest, EveryBackBufferReportReachesTheCameras)
    {
        struct CountingCameras : ReportedScreenSizeService
        {
            void ReportedSizeChanged() override { CountSizeReport(); }
        } cameras;
        // Declared after the cameras object, so it is destroyed before the object it refers to.
        ScopedService<ReportedScreenSizeService> installed(&cameras);
        s_SizeReports = 0;
        m_Manager->UpdateScreenSizeAndOrientation(750, 1334, 1);
        m_Manager->SetReportedSize(750, 1334);
        EXPECT_EQ(1, s_SizeReports);
        m_Manager->UpdateScreenSizeAndOrientation(1334, 750, 3);
        // Still 1: the view's report changes the size without telling the cameras.
        EXPECT_EQ(1, s_SizeReports);
        m_Manager->SetReportedSize(1334, 750);
        EXPECT_EQ(2, s_SizeReports);
        EXPECT_EQ(1334, s_WidthAtReport);
    }

} // namespace

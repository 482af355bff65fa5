/*
 * Checks the launch-image naming functions with plain values, and the splash shell against a
 * throwaway app bundle and a chosen device model. The shell works on process-wide state, so the
 * fixture saves the main bundle and device profile before a test, restores them afterwards and
 * drops the screens. A shell test writes its bundle first, then picks the device, which also makes
 * the window, and then shows the splash or updates a view directly. Results are read back through
 * the Instance functions, the window and the reported screen size.
 */
#include "PlatformDependent/iPhonePlayer/SplashScreen.h"

#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Screen.h"
#include "tests/support/TemporaryFolder.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    using Names = std::vector<std::string>;

    // Landscape right comes before landscape left, as in the struct, while the engine's
    // orientation values run the other way (3 left, 4 right).
    SplashSupportedOrientations Supported(bool portrait, bool upsideDown, bool right, bool left)
    {
        SplashSupportedOrientations s;
        s.portrait = portrait;
        s.portraitUpsideDown = upsideDown;
        s.landscapeRight = right;
        s.landscapeLeft = left;
        return s;
    }

    // `m_Window` is null until UseDevice runs, so a test that shows the splash has to call
    // UseDevice first.
    class SplashScreenTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            m_SavedBundle = hk::Bundle::Main().path();
            m_SavedProfile = hk::Device::Current().profile();
            m_App = m_Dir.Path() + "/Test.app";
            std::filesystem::create_directories(m_App);
        }
        void TearDown() override
        {
            // The splash is a subview of the window and its controller the window's root, so both
            // are taken down while the window still exists.
            HideSplashScreen();
            m_Window.reset();
            hk::Screen::RemoveAll();
            hk::Device::Current().setProfile(m_SavedProfile);
            iphone::ResetPlatformInfoCaches();
            iphone::ResetPlainScreenState();
            hk::Bundle::SetMain(m_SavedBundle); // an empty path leaves no main bundle, as before
        }
        // Each listed file holds a single "x", so the tests exercise the choice by name, not the
        // decoding of a picture. A failing ASSERT ends just this helper; the test body goes on.
        void MakeBundle(const std::string& info, const std::vector<std::string>& files = {})
        {
            std::ofstream(m_App + "/Info.json") << info;
            for (const std::string& f : files)
                std::ofstream(m_App + "/" + f) << "x";
            ASSERT_TRUE(hk::Bundle::SetMain(m_App));
        }
        // Changes the model alone; the rest of the profile stays as saved in SetUp. The window is
        // made last because it takes its size from the new main screen.
        void UseDevice(const char* model)
        {
            hk::DeviceProfile profile = m_SavedProfile;
            profile.model = model;
            hk::Device::Current().setProfile(profile);
            iphone::ResetPlatformInfoCaches();
            hk::Screen::ResetMain(profile);
            m_Window = std::make_unique<hk::Window>(hk::Screen::Main()->bounds());
        }

        testsupport::TemporaryFolder m_Dir;
        std::string m_App;
        std::string m_SavedBundle;
        hk::DeviceProfile m_SavedProfile;
        std::unique_ptr<hk::Window> m_Window;
    };

    TEST(LaunchImageNames, CandidatesByIdiomScreenAndOrientation)
    {
        EXPECT_EQ((Names{"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}),
                  LaunchImageNames(0, Supported(true, false, true, true), 375, 667, 1, 2));
        // The size label comes from the longer side: 736 by 414 gives "736h" although 736 is the
        // width here.
        EXPECT_EQ((Names{"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}),
                  LaunchImageNames(0, Supported(false, false, true, true), 736, 414, 3, 3));
        // On a pad (idiom 1) the name holds orientation and scale but no size; at scale 1, as in
        // the next case, "@2x" drops out.
        EXPECT_EQ((Names{"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}),
                  LaunchImageNames(1, Supported(true, true, true, true), 1024, 768, 4, 2));
        EXPECT_EQ((Names{"LaunchImage-700-Portrait~ipad", "LaunchImage"}),
                  LaunchImageNames(1, Supported(true, true, true, true), 768, 1024, 1, 1));
        EXPECT_EQ((Names{"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}),
                  LaunchImageNames(0, Supported(true, false, false, false), 320, 568, 1, 2));
        // This label counts pixels, not points: 812 x 3 = 2436. There is also no "~812h"
        // candidate, unlike for the smaller phones above.
        EXPECT_EQ((Names{"LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}),
                  LaunchImageNames(0, Supported(true, false, false, false), 375, 812, 1, 3));
        // A 100 by 100 screen matches no sized name and scale 1 adds no "@2x" name, so the plain
        // name stands alone.
        EXPECT_EQ((Names{"LaunchImage"}), LaunchImageNames(0, Supported(true, false, false, false), 100, 100, 1, 1));
    }

    // The orientation decides only when both kinds are supported: landscape alone gives
    // "-Landscape" even for 1 (portrait), and portrait alone gives "-Portrait" even for 3
    // (landscape left).
    TEST(LaunchImageNames, OrientationSuffix)
    {
        EXPECT_STREQ("-Landscape", LaunchImageOrientationSuffix(Supported(false, false, true, false), 1));
        EXPECT_STREQ("-Landscape", LaunchImageOrientationSuffix(Supported(true, false, true, false), 4));
        EXPECT_STREQ("-Portrait", LaunchImageOrientationSuffix(Supported(true, false, false, false), 3));
        EXPECT_STREQ("-Portrait", LaunchImageOrientationSuffix(Supported(true, false, true, true), 1));
    }

    TEST_F(SplashScreenTest, LaunchStoryboardNeverCreatesTheSplashController)
    {
        // Made separately because the storyboard is a folder, and MakeBundle writes plain files.
        std::filesystem::create_directories(m_App + "/LaunchScreen.storyboardc");
        MakeBundle(R"({"UISupportedInterfaceOrientations":["UIInterfaceOrientationPortrait"]})", {"LaunchImage.png"});
        UseDevice("iPhone10,1");
        ShowSplashScreen(m_Window.get());
        ASSERT_NE(nullptr, SplashScreenController::Instance());
        // Instance is known to be non-null here, so a failed cast proves a controller of another
        // class rather than a missing one.
        EXPECT_EQ(nullptr, dynamic_cast<SplashScreenController*>(SplashScreenController::Instance()));
        EXPECT_EQ(nullptr, SplashScreen::Instance());
        EXPECT_EQ(SplashScreenController::Instance(), m_Window->rootViewController());
        EXPECT_TRUE(m_Window->isKeyWindow());

        // A splash view under a storyboard only reports its size.
        SplashScreen view(hk::MakeRect(0, 0, 375, 667));
        view.updateOrientation(1, Supported(true, false, false, false));
        int w = 0, h = 0;
        KolviSystemScreenSize(&w, &h);
        // Pixels, not points: 375 x 2 = 750 and 667 x 2 = 1334.
        EXPECT_EQ(750, w);
        EXPECT_EQ(1334, h);
        EXPECT_TRUE(view.subviews().empty());
        EXPECT_TRUE(view.imagePath().empty());
    }

    // The splash reports the size the engine view will report after it: a screen whose native
    // scale differs from its point scale must not flip sizes once the first scene is up.
    TEST_F(SplashScreenTest, ReportsTheSizeWithTheScreensNativeContentScale)
    {
        MakeBundle(R"({"UISupportedInterfaceOrientations":["UIInterfaceOrientationPortrait"]})");
        UseDevice("iPhone10,2");
        hk::DeviceProfile profile = hk::Device::Current().profile();
        profile.widthPoints = 414, profile.heightPoints = 736, profile.scale = 3, profile.nativeScale = 2.608;
        hk::Screen::ResetMain(profile);
        SplashScreen view(hk::MakeRect(0, 0, 414, 736));
        view.updateOrientation(1, Supported(true, false, false, false));
        int w = 0, h = 0;
        KolviSystemScreenSize(&w, &h);
        // Truncated to whole pixels: 414 x 2.608 = 1079.7 gives 1079, and 736 x 2.608 = 1919.5
        // gives 1919. The point scale of 3 would give 1242 by 2208.
        EXPECT_EQ(int(414 * 2.608), w);
        EXPECT_EQ(int(736 * 2.608), h);
        EXPECT_DOUBLE_EQ(2.608, KolviScreenContentScale(hk::Screen::Main()));
    }

    TEST_F(SplashScreenTest, ShowsTheBestLaunchImageAndHidesForGood)
    {
        MakeBundle(R"({"UISupportedInterfaceOrientations":["UIInterfaceOrientationPortrait"]})",
                   {"LaunchImage@2x.png", "LaunchImage.png"});
        UseDevice("iPhone10,1");
        ShowSplashScreen(m_Window.get());
        auto* controller = dynamic_cast<SplashScreenController*>(SplashScreenController::Instance());
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(2, controller->supportedInterfaceOrientations());
        SplashScreen* splash = SplashScreen::Instance();
        ASSERT_NE(nullptr, splash);
        // Higher-ranking sized names are not in the bundle, so the choice falls to the "@2x" file,
        // ahead of the plain one that is also there.
        EXPECT_EQ(m_App + "/LaunchImage@2x.png", splash->imagePath());
        ASSERT_NE(nullptr, splash->imageView());
        EXPECT_EQ(m_Window.get(), splash->superview());

        // The shell lets go of both objects, so `splash` and `controller` must not be used below;
        // the checks go through Instance and the window.
        HideSplashScreen();
        EXPECT_EQ(nullptr, SplashScreen::Instance());
        EXPECT_EQ(nullptr, SplashScreenController::Instance());
        EXPECT_EQ(nullptr, m_Window->rootViewController());
        EXPECT_TRUE(m_Window->subviews().empty());
        HideSplashScreen(); // nothing left to hide
    }

    TEST_F(SplashScreenTest, MissingImagesLeaveAnEmptySplash)
    {
        MakeBundle(R"({})");
        UseDevice("iPhone10,1");
        ShowSplashScreen(m_Window.get());
        ASSERT_NE(nullptr, SplashScreen::Instance());
        EXPECT_EQ(nullptr, SplashScreen::Instance()->imageView());
        EXPECT_EQ(nullptr, SplashScreen::Instance()->xibView());
    }

    TEST_F(SplashScreenTest, UpsideDownOnlyOnADeviceWithoutItGetsPortrait)
    {
        MakeBundle(R"({"UISupportedInterfaceOrientations":["UIInterfaceOrientationPortraitUpsideDown"]})");
        UseDevice("iPhone10,3");
        // Capturing starts before the call because the message is printed while the splash is
        // being shown.
        testing::internal::CaptureStdout();
        ShowSplashScreen(m_Window.get());
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos,
                  out.find("This device does not support UpsideDown orientation, so we switched to Portrait.\n"));
        auto* controller = dynamic_cast<SplashScreenController*>(SplashScreenController::Instance());
        ASSERT_NE(nullptr, controller);
        // Portrait replaces upside down in the set rather than being added to it.
        EXPECT_TRUE(controller->supportedOrientations.portrait);
        EXPECT_FALSE(controller->supportedOrientations.portraitUpsideDown);
    }

    TEST_F(SplashScreenTest, LaunchNibIsUsedForTheMatchingStoryboardName)
    {
        MakeBundle(R"({"UILaunchStoryboardName":"LaunchScreen-iPhone",
                   "UISupportedInterfaceOrientations":["UIInterfaceOrientationLandscapeLeft"]})",
                   {"LaunchScreen-iPhone.nib", "LaunchImage.png"});
        UseDevice("iPhone10,1");
        ShowSplashScreen(m_Window.get());
        EXPECT_TRUE(SplashUsesLaunchNib());
        // Landscape only with the nib: landscape left; turned to landscape right when the
        // splash keeps a fixed orientation and only landscape left is listed.
        EXPECT_EQ(SplashIsRotating() ? 3 : 4, SplashFixedOrientation());
        ASSERT_NE(nullptr, SplashScreen::Instance());
        EXPECT_NE(nullptr, SplashScreen::Instance()->xibView());
        // LaunchImage.png is in the bundle too, so a null image view shows that the nib takes
        // precedence.
        EXPECT_EQ(nullptr, SplashScreen::Instance()->imageView());
    }

} // namespace

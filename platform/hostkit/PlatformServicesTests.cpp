// Device profiles, sandbox folders, bundles, motion samples and view geometry.
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/DeviceProfile.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/MotionManager.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/Sandbox.h"
#include "platform/hostkit/SystemServices.h"
#include "tests/support/TemporaryFolder.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include "platform/eagl/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace hk
{
    TEST(SystemServices, LocaleNamesBecomeLanguageTags)
    {
        const struct
        {
            const char* locale;
            const char* tag;
        } kCases[] = {
            {"pt_BR.UTF-8", "pt-BR"},
            {"de", "de"},
            {"de_DE@euro", "de-DE"},
            {"C", "en"},
            {"POSIX", "en"},
            {"C.UTF-8", "en"},
            {"", ""},
            {".UTF-8", ""},
            {"EN_us", "en-US"},
            {"zh_CN.GB18030", "zh-Hans-CN"},
            {"zh_TW.UTF-8", "zh-Hant-TW"},
            {"zh_HK", "zh-Hant-HK"},
            {"zh", "zh"},
            {"sr_RS@latin", "sr-RS"},
        };
        for (const auto& c : kCases)
            EXPECT_EQ(c.tag, SystemServices::LanguageTagOfLocale(c.locale)) << c.locale;
        // Never empty by default: the locale's language, or English.
        ASSERT_FALSE(SystemServices::Current().preferredLanguages().empty());
        EXPECT_FALSE(SystemServices::Current().preferredLanguages()[0].empty());
    }

    TEST(DeviceProfile, TableHoldsPhonesAndTabletsWithTheirRates)
    {
        const DeviceProfile& d = DefaultDeviceProfile();
        EXPECT_EQ(d.model, "iPhone10,1");
        EXPECT_EQ(d.widthPoints * d.scale, 750);
        EXPECT_EQ(d.heightPoints * d.scale, 1334);
        const DeviceProfile* tablet = FindDeviceProfile("iPad8,1");
        ASSERT_NE(tablet, nullptr);
        EXPECT_EQ(tablet->idiom, DeviceIdiom::Pad);
        EXPECT_EQ(tablet->maximumFramesPerSecond, 120);
        EXPECT_EQ(FindDeviceProfile("iPhone99,9"), nullptr);
        EXPECT_NE(DeviceProfileNames().find("iPad8,1"), std::string::npos);
    }

    // Only the phones with a force-sensing screen say so, and their screens report it.
    TEST(DeviceProfile, OnlyForceSensingPhonesHaveAScreenThatSensesForce)
    {
        const std::pair<const char*, bool> cases[] = {
            {"iPhone10,1", true}, {"iPhone10,2", true}, {"iPhone10,3", true}, {"iPhone12,1", false},
            {"iPhone8,4", false}, {"iPad7,5", false},   {"iPad8,1", false},
        };
        for (const auto& [model, forceTouch] : cases)
        {
            const DeviceProfile* p = FindDeviceProfile(model);
            ASSERT_NE(p, nullptr) << model;
            EXPECT_EQ(p->forceTouch, forceTouch) << model;
            EXPECT_EQ(Screen(*p).forceTouchCapability,
                      forceTouch ? ForceTouchCapability::Available : ForceTouchCapability::Unavailable)
                << model;
        }
        EXPECT_EQ(Screen(Size{320, 480}, 1, 1, 60).forceTouchCapability, ForceTouchCapability::Unavailable);
    }

    TEST(DeviceProfile, ScreenSpecsParseOrFailCleanly)
    {
        struct Case
        {
            const char* spec;
            bool ok;
            double w, h, scale;
            ScreenShape shape = ScreenShape::Portrait;
        } cases[] = {
            {"375x667@2", true, 375, 667, 2},
            {"667x375@2", true, 375, 667, 2, ScreenShape::Landscape}, // portrait kept, the shape says
            {"1920x1080@1", true, 1080, 1920, 1, ScreenShape::Landscape},
            {"100x100@2.5", true, 100, 100, 2.5},
            {"1x8192@1", true, 1, 8192, 1},
            {"375x667", false, 0, 0, 0},
            {"375@2", false, 0, 0, 0},
            {"x667@2", false, 0, 0, 0},
            {"0x667@2", false, 0, 0, 0},
            {"375x667@0.5", false, 0, 0, 0},
            {"375x667@5", false, 0, 0, 0},
            {"-375x667@2", false, 0, 0, 0},
            {"375x667@2x", false, 0, 0, 0},
            {"9000x10@1", false, 0, 0, 0},
            {"375x667@nan", false, 0, 0, 0},
            {"", false, 0, 0, 0},
            {"375x667@1.2.3", false, 0, 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.spec);
            DeviceProfile p = DefaultDeviceProfile();
            std::string error;
            // A failed parse leaves the shape as it was.
            ScreenShape shape = c.ok ? ScreenShape(-1) : ScreenShape::Landscape;
            EXPECT_EQ(ApplyScreenSpec(c.spec, p, &error, &shape), c.ok);
            EXPECT_EQ(shape, c.ok ? c.shape : ScreenShape::Landscape);
            if (c.ok)
            {
                EXPECT_EQ(p.widthPoints, c.w);
                EXPECT_EQ(p.heightPoints, c.h);
                EXPECT_EQ(p.scale, c.scale);
                EXPECT_EQ(p.nativeScale, c.scale);
            }
            else
            {
                EXPECT_NE(error.find("WxH@SCALE"), std::string::npos);
                EXPECT_EQ(p.widthPoints, DefaultDeviceProfile().widthPoints); // untouched
            }
        }
    }

    TEST(Sandbox, CreatesItsFoldersUnderTheHomeRoot)
    {
        testsupport::TemporaryFolder dir;
        Sandbox box;
        const std::string home = dir.Path() + "/new/home/";
        ASSERT_TRUE(box.configure(home));
        EXPECT_EQ(box.home(), dir.Path() + "/new/home");
        for (const std::string& p : {box.documents(), box.preferences(), box.caches(), box.temporary(), box.library()})
            EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
        EXPECT_EQ(box.preferencesFile("com.example.app"), box.preferences() + "/com.example.app.json");
        // A domain can never leave the folder.
        EXPECT_EQ(box.preferencesFile("../../etc/x"), box.preferences() + "/.._.._etc_x.json");
        EXPECT_EQ(box.preferencesFile(".."), box.preferences() + "/defaults.json");
        // A file where a folder must be: configure reports it.
        Sandbox bad;
        std::ofstream(dir.Path() + "/file") << "x";
        EXPECT_FALSE(bad.configure(dir.Path() + "/file"));
    }

    TEST(Bundle, ReadsItsInfoAndFindsResourcesInsideItself)
    {
        testsupport::TemporaryFolder dir;
        const std::string app = dir.Path() + "/Studio.app";
        std::filesystem::create_directories(app + "/Data/Raw");
        std::filesystem::create_directories(app + "/Settings.bundle");
        std::ofstream(app + "/Info.json") << R"({"CFBundleIdentifier":"com.example.studio","UIStatusBarHidden":true})";
        std::ofstream(app + "/Settings.bundle/Root.plist") << "{}";
        std::ofstream(app + "/Data/Raw/intro.mp4") << "x";
        std::ofstream(dir.Path() + "/secret.txt") << "x";

        Bundle b;
        ASSERT_TRUE(b.open(app + "/"));
        EXPECT_EQ(b.path(), app);
        EXPECT_EQ(b.bundleIdentifier(), "com.example.studio");
        EXPECT_TRUE(b.objectForInfoDictionaryKey("UIStatusBarHidden")->asBool());
        EXPECT_EQ(b.objectForInfoDictionaryKey("Missing"), nullptr);
        EXPECT_EQ(b.pathForResource("Settings", "bundle"), app + "/Settings.bundle");
        EXPECT_EQ(b.pathForResource("intro", "mp4", "Data/Raw"), app + "/Data/Raw/intro.mp4");
        EXPECT_EQ(b.pathForResource("missing", "mp4", "Data/Raw"), "");
        EXPECT_EQ(b.pathForResource("../secret", "txt"), "");
        EXPECT_EQ(b.pathForResource("secret", "txt", ".."), "");
        EXPECT_EQ(b.pathForResource("/etc/passwd", ""), "");

        Bundle settings;
        ASSERT_TRUE(settings.open(b.pathForResource("Settings", "bundle")));
        EXPECT_EQ(settings.pathForResource("Root", "plist"), app + "/Settings.bundle/Root.plist");

        // A bundle with a broken Info file still opens, with an empty Info dictionary.
        std::ofstream(app + "/Info.json") << "{broken";
        Bundle broken;
        EXPECT_TRUE(broken.open(app));
        EXPECT_TRUE(broken.infoDictionary().dictionary().empty());
        EXPECT_FALSE(Bundle().open(dir.Path() + "/nothing-here"));
    }

    // The application bundle opens whatever its Info file is like; one that is missing,
    // broken or no file at all is reported on one line, as a missing boot file is.
    TEST(Bundle, TheMainBundleReportsAMissingOrUnreadableInfoFile)
    {
        static std::vector<std::string> lines;
        lines.clear();
        const LogHook previous = SetLogHook([](const char* line) { lines.push_back(line); });
        const std::string before = Bundle::Main().path();
        testsupport::TemporaryFolder dir;
        const struct
        {
            const char* name;
            std::function<void(const std::string& info)> make;
            const char* line;
            const char* identifier;
        } cases[] = {
            {"good", [](const std::string& info) { std::ofstream(info) << R"({"CFBundleIdentifier":"com.a"})"; },
             nullptr, "com.a"},
            {"missing", [](const std::string&) {}, "has no Info file", ""},
            {"broken", [](const std::string& info) { std::ofstream(info) << "{\"CFBundle"; }, "is unreadable", ""},
            {"folder", [](const std::string& info) { std::filesystem::create_directories(info); }, "is unreadable", ""},
            {"device", [](const std::string& info) { std::filesystem::create_symlink("/dev/zero", info); },
             "is unreadable", ""},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string app = dir.Path() + "/" + c.name + ".app";
            std::filesystem::create_directories(app);
            c.make(app + "/Info.json");
            lines.clear();
            EXPECT_TRUE(Bundle::SetMain(app));
            EXPECT_EQ(Bundle::Main().bundleIdentifier(), c.identifier);
            if (c.line == nullptr)
                EXPECT_TRUE(lines.empty());
            else if (lines.size() != 1)
                ADD_FAILURE() << lines.size() << " log lines, expected one";
            else
            {
                EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
                EXPECT_NE(lines[0].find(app), std::string::npos) << lines[0];
            }
        }
        SetLogHook(previous);
        if (!before.empty())
            Bundle::SetMain(before);
        else
            Bundle::Main() = Bundle();
    }

    TEST(MotionManager, ReadingsNeedStartedUpdatesAndCarryTheInjectedSample)
    {
        MotionManager m;
        MotionReading r;
        EXPECT_FALSE(m.accelerometerData(r));
        m.startAccelerometerUpdates();
        ASSERT_TRUE(m.accelerometerData(r));
        EXPECT_EQ(r.value, (Vector3{0, 0, -1})); // lying still, face up
        m.injectAcceleration({0.5, -0.5, 0}, 1.25);
        ASSERT_TRUE(m.accelerometerData(r));
        EXPECT_EQ(r.value, (Vector3{0.5, -0.5, 0}));
        EXPECT_EQ(r.timestamp, 1.25);
        m.setGyroAvailable(false);
        m.startGyroUpdates();
        EXPECT_FALSE(m.gyroData(r));
        m.setGyroAvailable(true);
        m.startDeviceMotionUpdates();
        DeviceMotionReading dm;
        ASSERT_TRUE(m.deviceMotion(dm));
        EXPECT_EQ(dm.attitude, (Quaternion{0, 0, 0, 1}));
        m.injectDeviceMotion({{0, -1, 0}, {0.1, 0, 0}, {0, 0, 2}, 2.0, {0, 0, 0.7071, 0.7071}});
        ASSERT_TRUE(m.deviceMotion(dm));
        EXPECT_EQ(dm.rotationRate, (Vector3{0, 0, 2}));
        EXPECT_EQ(dm.attitude.z, 0.7071);
        ASSERT_TRUE(m.accelerometerData(r));
        EXPECT_EQ(r.value, (Vector3{0.1, -1, 0})); // gravity plus user acceleration
        m.stopAccelerometerUpdates();
        EXPECT_FALSE(m.accelerometerData(r));
    }

    namespace
    {
        class LayoutView : public View
        {
          public:
            using View::View;
            int layouts = 0;
            int safeAreaChanges = 0;
            void layoutSubviews() override { ++layouts; }
            void safeAreaInsetsDidChange() override { ++safeAreaChanges; }
        };

        class HookController : public ViewController
        {
          public:
            std::vector<std::string> log;
            void viewWillLayoutSubviews() override { log.push_back("willLayout"); }
            void viewDidLayoutSubviews() override { log.push_back("didLayout"); }
        };
    } // namespace

    TEST(View, FrameBoundsCenterAndTransformAgree)
    {
        View v(MakeRect(10, 20, 100, 50));
        EXPECT_EQ(v.center(), (Point{60, 45}));
        EXPECT_EQ(v.bounds(), MakeRect(0, 0, 100, 50));
        v.setTransform(AffineTransform::Rotation(M_PI / 2));
        EXPECT_EQ(v.frame(), MakeRect(35, -5, 50, 100));
        v.setTransform({});
        View child(MakeRect(5, 5, 10, 10));
        v.addSubview(&child);
        EXPECT_EQ(child.convertPointToView({0, 0}, &v), (Point{5, 5}));
        EXPECT_EQ(v.convertPointFromView({1, 2}, &child), (Point{6, 7}));
        EXPECT_EQ(v.hitTest({7, 7}), &child);
        EXPECT_EQ(v.hitTest({50, 40}), &v);
        EXPECT_EQ(v.hitTest({500, 40}), nullptr);
        v.addSubview(&v); // no cycles
        child.addSubview(&v);
        EXPECT_EQ(v.superview(), nullptr);
    }

    TEST(View, AutoresizingAndLayoutFollowBoundsChanges)
    {
        Application app(ApplicationConfig{}, nullptr);
        Window w(MakeRect(0, 0, 375, 667));
        HookController vc;
        LayoutView content(w.bounds());
        content.autoresizingMask = kAutoresizeFlexibleWidth | kAutoresizeFlexibleHeight;
        vc.setView(&content);
        w.setRootViewController(&vc);
        w.makeKeyAndVisible();
        app.runTurns(1);
        EXPECT_EQ(content.layouts, 1);
        EXPECT_EQ(vc.log, (std::vector<std::string>{"willLayout", "didLayout"}));
        app.runTurns(1);
        EXPECT_EQ(content.layouts, 1); // nothing changed: no layout

        w.setBounds(MakeRect(0, 0, 667, 375));
        app.runTurns(1);
        EXPECT_EQ(content.bounds().size, (Size{667, 375}));
        EXPECT_EQ(content.layouts, 2);
        content.setNeedsLayout();
        content.layoutIfNeeded();
        EXPECT_EQ(content.layouts, 3);

        w.setSafeAreaInsets({44, 0, 34, 0});
        EXPECT_EQ(content.safeAreaChanges, 1);
        EXPECT_EQ(content.safeAreaInsets().bottom, 34);

        // A view added later takes the window's insets too.
        LayoutView late(MakeRect(0, 0, 10, 10));
        w.addSubview(&late);
        EXPECT_EQ(late.safeAreaChanges, 1);
        EXPECT_EQ(late.safeAreaInsets(), (EdgeInsets{44, 0, 34, 0}));
        late.removeFromSuperview();
    }

    TEST(View, GLLayerFollowsTheViewsSizeAndScale)
    {
        View v(MakeRect(0, 0, 375, 667));
        v.setLayerKind(LayerKind::GLES);
        ASSERT_NE(v.glLayer(), nullptr);
        v.setContentScaleFactor(2);
        EXPECT_EQ(v.glLayer()->pixelWidth(), 750);
        EXPECT_EQ(v.glLayer()->pixelHeight(), 1334);
        v.setBounds(MakeRect(0, 0, 667, 375));
        EXPECT_EQ(v.glLayer()->pixelWidth(), 1334);
        v.setLayerKind(LayerKind::Metal);
        EXPECT_EQ(v.glLayer(), nullptr);
        EXPECT_EQ(v.layerKind(), LayerKind::Metal);
    }

    TEST(ViewController, ReplacingTheViewKeepsItsPlaceInTheWindow)
    {
        Application app(ApplicationConfig{}, nullptr);
        Window w(MakeRect(0, 0, 375, 667));
        ViewController vc;
        w.setRootViewController(&vc); // loads a default view
        View* first = vc.view();
        EXPECT_EQ(first->superview(), &w);
        View mine;
        vc.setView(&mine);
        EXPECT_EQ(mine.superview(), &w);
        EXPECT_EQ(mine.frame(), w.bounds());
        EXPECT_EQ(mine.viewController(), &vc);

        ViewController sheet;
        vc.presentViewController(&sheet, false);
        EXPECT_EQ(vc.presentedViewController(), &sheet);
        EXPECT_EQ(sheet.view()->superview(), &w);
        sheet.dismissViewController(false);
        EXPECT_EQ(vc.presentedViewController(), nullptr);
        EXPECT_EQ(sheet.view()->superview(), nullptr);
    }
} // namespace hk

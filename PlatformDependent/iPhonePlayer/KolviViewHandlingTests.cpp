// The engine view, its controllers and the orientation requests, driven through the
// application controller without an engine: the screen state is a small fake
// installed through the shell's screen-state seams.
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "PlatformDependent/iPhonePlayer/KolviViewControllerBase.h"
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/SplashScreen.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Misc/PlayerSettings.h"

#include "platform/hostkit/Application.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/Value.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace view_handling_tests
{
    // What the engine would hold about the screen, as plain fields. A test writes the request
    // fields to play the part of a script, and reads back `applied`, `cutouts` and `safeArea` to
    // see what the shell reported.
    struct FakeScreenState
    {
        int reported = 1;
        bool autorotate = false;
        bool pending = false;
        bool allowedChanged = false;
        // 30 is 2 + 4 + 8 + 16, so orientations 1 to 4 are all allowed by default.
        int allowedMask = 30; // bit n for orientation n
        // Counts how often the shell confirmed a request, which shows whether a check acted or
        // passed over.
        int applied = 0;
        int generation = 0;
        float dpi = 0;
        std::vector<std::vector<float>> cutouts;
        float safeArea[4] = {};
    };
    // Shared by every test in this file; InstallFakeScreenState puts it back to the defaults above
    // before each one.
    FakeScreenState s_State;

    // Answers the shell's questions from s_State and records what the shell reports into it. Calls
    // not overridden here fall to PlainScreenState.
    class FakeScreenStateService : public iphone::PlainScreenState
    {
      public:
        // While autorotation is on, 5 is returned and `reported` is ignored, so a test that
        // switches autorotation off must also make sure `reported` holds the fixed orientation it
        // wants.
        int ReportedOrientation() override { return s_State.autorotate ? 5 : s_State.reported; }
        bool AutorotationRequested() override { return s_State.autorotate; }
        bool OrientationRequestPending() override { return s_State.pending; }
        bool AllowedOrientationsChanged() override { return s_State.allowedChanged; }
        bool IsOrientationAllowed(int o) override { return (s_State.allowedMask & (1 << o)) != 0; }
        // Clears both request flags along with counting, so a second check straight after finds
        // nothing to do. Without that, a repeated checkOrientationRequest would apply the same
        // request again.
        void OrientationRequestApplied() override
        {
            ++s_State.applied;
            s_State.pending = false;
            s_State.allowedChanged = false;
        }
        int DeviceGeneration() override { return s_State.generation; }
        float ScreenDPI() override { return s_State.dpi; }
        // The values are copied, because the shell passes arrays that live on the stack of
        // reportSafeAreaAndCutouts. Clearing first means a report with count 0 leaves an empty
        // list rather than the previous cutouts.
        void SetCutoutsFromShell(const float* x, const float* y, const float* w, const float* h, int count) override
        {
            s_State.cutouts.clear();
            for (int i = 0; i < count; ++i)
                s_State.cutouts.push_back({x[i], y[i], w[i], h[i]});
        }
        void SetSafeArea(float x, float y, float w, float h) override
        {
            s_State.safeArea[0] = x, s_State.safeArea[1] = y, s_State.safeArea[2] = w, s_State.safeArea[3] = h;
        }
    };
    // Has static lifetime because the service is installed by address; TearDown uninstalls it
    // again.
    FakeScreenStateService s_FakeScreenState;

    void InstallFakeScreenState()
    {
        // The state is reset before the service is installed, so nothing from an earlier test can
        // be read through it.
        s_State = FakeScreenState();
        iphone::ScreenStateService::Set(&s_FakeScreenState);
    }

    // Player settings for one test: made when the context has none, and taken away again
    // afterwards, so that later tests see the context as it was.
    class ScopedPlayerSettings
    {
      public:
        ScopedPlayerSettings() : m_Made(GetPlayerSettingsOrNull() == nullptr), m_Settings(GetPlayerSettings()) {}
        ~ScopedPlayerSettings()
        {
            if (m_Made)
            {
                // Taken out of the context before it is destroyed, so that the context does not
                // keep a pointer to a freed object.
                SetManagerInContext(kPlayerSettings, nullptr);
                Object::DestroyAndFree(&m_Settings);
            }
        }
        PlayerSettings& operator*() { return m_Settings; }

      private:
        // Must stay declared above m_Settings. Members are initialised in declaration order, and
        // the check for existing settings has to run before GetPlayerSettings, which may create
        // them.
        bool m_Made;
        PlayerSettings& m_Settings;
    };

    // Runs each test with a fresh fake screen state and undoes the global changes afterwards: the
    // device orientation, the screen-state service and the list of screens. A test calls Launch
    // itself, after it has set the state the launch should see.
    class ViewHandlingTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            InstallFakeScreenState();
            // The Info answers are cached in statics, so an earlier test's bundle would otherwise
            // decide the status-bar results.
            KolviViewControllerBase::ResetCachedInfoAnswers();
        }
        void TearDown() override
        {
            // Balances the begin call in Launch; a test that did not launch has no m_App and must
            // not end what it never began.
            if (m_App)
                hk::Device::Current().endGeneratingDeviceOrientationNotifications();
            // The application was given a plain pointer to the controller, so it goes first. The
            // fake screen state stays installed until both are gone, in case they still ask it
            // something on the way down.
            m_App.reset();
            m_Controller.reset();
            hk::Device::Current().setOrientation(1);
            iphone::ScreenStateService::Set(nullptr);
            hk::Screen::RemoveAll();
        }

        // Launch without an engine: views, display manager and the first root controller,
        // installed in the window as the game's start would.
        void Launch()
        {
            m_Controller = std::make_unique<KolviAppController>();
            hk::ApplicationConfig config;
            // The application only borrows the controller; the fixture owns both.
            m_App = std::make_unique<hk::Application>(config, m_Controller.get());
            hk::Device::Current().beginGeneratingDeviceOrientationNotifications();
            // The views are made first because they come with the root controller that the next
            // call puts into the window. The screen state is consulted on the way, which is why
            // tests set `autorotate` or `reported` before Launch.
            m_Controller->createViews();
            m_Controller->transitionToViewController(m_Controller->rootViewController());
        }

        // Plays a user turning the device: the orientation changes first, and then the application
        // is asked to follow it. Whether the interface turns depends on what the root controller
        // supports.
        void TurnDevice(int orientation)
        {
            hk::Device::Current().setOrientation(orientation);
            m_App->attemptRotationToDeviceOrientation();
        }

        // Declared before m_App so that the application is destroyed first even without TearDown's
        // explicit order.
        std::unique_ptr<KolviAppController> m_Controller;
        std::unique_ptr<hk::Application> m_App;
    };

    // A script that asks for portrait while the device lies in landscape must win over the
    // autorotating controller, and every place that holds the orientation has to agree afterwards.
    TEST_F(ViewHandlingTest, PortraitRequestWhileAutorotatingSwitchesToThePortraitOnlyController)
    {
        s_State.autorotate = true;
        Launch();
        KolviViewControllerBase* autorotating = m_Controller->viewControllerForOrientation(0);
        ASSERT_NE(autorotating, nullptr);
        EXPECT_EQ(m_Controller->rootViewController(), autorotating);
        // Turning away from portrait first matters: otherwise the later request for 1 would find
        // the interface there already and prove nothing.
        TurnDevice(3);
        EXPECT_EQ(m_App->statusBarOrientation(), 3);
        EXPECT_EQ(m_Controller->engineView()->contentOrientation(), 3);

        // The script's request: autorotation off, a fixed orientation of 1, and the pending flag
        // that makes the check act.
        s_State.autorotate = false;
        s_State.reported = 1;
        s_State.pending = true;
        m_Controller->checkOrientationRequest();

        KolviViewControllerBase* portrait = m_Controller->viewControllerForOrientation(1);
        ASSERT_NE(portrait, nullptr);
        EXPECT_NE(dynamic_cast<KolviPortraitOnlyViewController*>(portrait), nullptr);
        EXPECT_EQ(m_Controller->rootViewController(), portrait);
        // Checked apart from the application controller's own record, since the window holds a
        // root controller of its own.
        EXPECT_EQ(m_Controller->window()->rootViewController(), portrait);
        EXPECT_EQ(m_App->statusBarOrientation(), 1);
        EXPECT_EQ(m_Controller->engineView()->contentOrientation(), 1);
        EXPECT_EQ(m_Controller->interfaceOrientation(), 1);
        // One request, one confirmation.
        EXPECT_EQ(s_State.applied, 1);
        // The engine view is the root controller's view and fills the portrait window.
        EXPECT_EQ(portrait->view(), m_Controller->engineView());
        // The bounds are upright again, 375 wide and 667 high, so the view was laid out for the
        // new orientation and not left with swapped sides.
        EXPECT_DOUBLE_EQ(m_Controller->engineView()->bounds().size.width, 375);
        EXPECT_DOUBLE_EQ(m_Controller->engineView()->bounds().size.height, 667);
    }

    // While the interface turns (reported by the kit, or forced by a script's request), the
    // system keyboard hiding leaves the on-screen keyboard's edit view and its active state;
    // once the turn is over, it hides them again.
    TEST_F(ViewHandlingTest, TheOnScreenKeyboardKeepsItsEditViewWhileTheInterfaceTurns)
    {
        s_State.autorotate = true;
        Launch();
        // Drops an instance an earlier test may have left, so that this one starts with no editing
        // state.
        KeyboardDelegate::DestroyInstance();
        KeyboardDelegate::Initialize();
        KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
        // Posts the system's notification by hand, so the test decides at which moment of the turn
        // the keyboard hides.
        auto systemHides = [] { hk::NotificationCenter::Default().post(hk::kKeyboardWillHideNotification, nullptr); };
        // An ASSERT inside a lambda returns from the lambda only, so after a failure here the test
        // goes on to its own expectations.
        auto open = [keyboard]
        {
            KolviKeyboardCreate(0, 1, false, false, false, "abc", "", 0);
            KolviKeyboardShow();
            ASSERT_TRUE(keyboard->active());
            ASSERT_FALSE(keyboard->editViewHidden());
        };

        open();
        KolviViewControllerBase* autorotating = m_Controller->viewControllerForOrientation(0);
        ASSERT_NE(autorotating, nullptr);
        // A quarter turn. viewWillTransitionToSize works out the new orientation from this
        // transform, not from the size passed with it.
        hk::TransitionCoordinator turn(hk::AffineTransform::Rotation(-M_PI / 2));
        autorotating->viewWillTransitionToSize(hk::Size{667, 375}, &turn);
        // The turn is half done at this point: the reorientation has started and the completion
        // has not run yet.
        systemHides();
        EXPECT_TRUE(keyboard->active()) << "during the kit's turn";
        EXPECT_FALSE(keyboard->editViewHidden());
        // Runs the completion, which ends the reorientation, so the next hide is taken at face
        // value.
        turn.finish();
        systemHides();
        EXPECT_FALSE(keyboard->active()) << "after the kit's turn";
        EXPECT_TRUE(keyboard->editViewHidden());

        // The second half covers a turn forced by the controller; the hide above closed the
        // keyboard, so it is opened again.
        open();
        bool activeDuringTheForcedTurn = false;
        // A forced turn runs inside a single call, so there is no gap in which to post the hide.
        // The layout notification comes from within it and serves as the hook.
        const uint64_t token =
            hk::NotificationCenter::Default().addObserver("kKolviViewWillLayoutSubviews", nullptr,
                                                          [&](const hk::Notification&)
                                                          {
                                                              systemHides();
                                                              // Written at each layout, so the last one during the
                                                              // turn decides the result. The flag starts false,
                                                              // which also makes the test fail if no layout
                                                              // notification comes at all.
                                                              activeDuringTheForcedTurn =
                                                                  keyboard->active() && !keyboard->editViewHidden();
                                                          });
        m_Controller->orientInterface(1);
        // The observer captures locals by reference and would also fire for later layouts, so it
        // is removed as soon as the turn is over.
        hk::NotificationCenter::Default().removeObserver(token);
        EXPECT_TRUE(activeDuringTheForcedTurn);
        systemHides();
        EXPECT_FALSE(keyboard->active()) << "after the forced turn";
        KeyboardDelegate::DestroyInstance();
    }

    // A size change without a coordinator has no later step to finish the turn in: it
    // finishes at once, or the view would stay turning and animations off for good.
    TEST_F(ViewHandlingTest, ATransitionWithoutACoordinatorFinishesAtOnce)
    {
        s_State.autorotate = true;
        Launch();
        KolviViewControllerBase* autorotating = m_Controller->viewControllerForOrientation(0);
        ASSERT_NE(autorotating, nullptr);
        ScopedPlayerSettings scoped;
        PlayerSettings& settings = *scoped;
        const bool oldUseOS = settings.useOSAutorotation;
        // With the system's own autorotation off, the transition switches animations off first.
        // Only the completion turns them on again, so the last expectation shows that it ran.
        settings.useOSAutorotation = false;
        // The missing coordinator is the point here: viewWillTransitionToSize then calls the
        // completion itself before it returns.
        autorotating->viewWillTransitionToSize(hk::Size{375, 667}, nullptr);
        // Put back straight after the call, since the settings may belong to the context and not
        // to this test.
        settings.useOSAutorotation = oldUseOS;
        EXPECT_FALSE(m_Controller->engineView()->viewIsRotating());
        EXPECT_TRUE(hk::View::areAnimationsEnabled());
    }

    // The keyboard's frame comes in window coordinates; the edit view is placed, and the
    // keyboard judged gone, in the main view's, which need not start at the window's corner.
    TEST_F(ViewHandlingTest, TheKeyboardFrameIsTakenIntoTheMainViewsCoordinates)
    {
        Launch();
        KeyboardDelegate::DestroyInstance();
        KeyboardDelegate::Initialize();
        KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
        hk::View* main = KolviGetMainView();
        ASSERT_NE(main, nullptr);
        const hk::Rect full = main->frame();
        // Shifts the view 20 points right and 100 down while its far edges stay in place. View and
        // window coordinates now differ, so a mix-up between them would show.
        main->setFrame(
            hk::MakeRect(full.origin.x + 20, full.origin.y + 100, full.size.width - 20, full.size.height - 100));
        const double height = main->frame().size.height;
        // The view's corner in window coordinates, from which the keyboard frames below are built.
        const hk::Point corner = main->convertPointToView(hk::Point{0, 0}, nullptr);
        KolviKeyboardCreate(0, 1, false, false, false, "abc", "", 0);
        KolviKeyboardShow();
        // Posts a frame change as the system does: the end frame travels in the user info as x, y,
        // width, height.
        auto frameChanges = [](const hk::Rect& r)
        {
            hk::NotificationCenter::Default().post(
                hk::kKeyboardDidChangeFrameNotification, nullptr,
                hk::Value::Dictionary(
                    {{hk::kKeyboardFrameEndUserInfoKey,
                      hk::Value::Array({hk::Value::Real(r.origin.x), hk::Value::Real(r.origin.y),
                                        hk::Value::Real(r.size.width), hk::Value::Real(r.size.height)})}}));
        };
        // 60 points of keyboard over the main view's bottom: lower than the view is tall in the
        // window's coordinates, yet on screen.
        frameChanges(hk::MakeRect(corner.x, corner.y + height - 60, 300, 60));
        EXPECT_FALSE(keyboard->editViewHidden());
        // In the view's coordinates the keyboard starts at height - 60. The area is 100 high and
        // not 60, so it reaches 40 points above the keyboard. Its x is 0, so the 20-point shift
        // was taken out.
        EXPECT_EQ(keyboard->area(), hk::MakeRect(0, height - 100, 300, 100));
        // The top edge now lies exactly on the view's bottom edge. No part of the keyboard
        // overlaps the view, which counts as gone and empties the area.
        frameChanges(hk::MakeRect(corner.x, corner.y + height, 300, 60));
        EXPECT_TRUE(keyboard->editViewHidden());
        EXPECT_EQ(keyboard->area(), hk::Rect{});
        KeyboardDelegate::DestroyInstance();
    }

    // The loading indicator's style is the Info key's intValue: a number or a numeric string
    // shows it, no key shows none.
    TEST_F(ViewHandlingTest, TheLoadingIndicatorStyleIsTheInfoKeysIntValue)
    {
        // The last two rows mark the boundary: "-1" hides the indicator, while 0.5 is cut to 0 and
        // still shows it. Zero is therefore a valid style, and only a negative value or a missing
        // key means none.
        const struct
        {
            const char* info;
            bool shown;
        } cases[] = {
            {"{}", false},
            {"{\"Kolvi_LoadingActivityIndicatorStyle\": 2}", true},
            {"{\"Kolvi_LoadingActivityIndicatorStyle\": \"1\"}", true},
            {"{\"Kolvi_LoadingActivityIndicatorStyle\": \"-1\"}", false},
            {"{\"Kolvi_LoadingActivityIndicatorStyle\": 0.5}", true},
        };
        // The main bundle is global to the process, so its path is kept to put it back after the
        // loop.
        const std::string saved = hk::Bundle::Main().path();
        for (const auto& c : cases)
        {
            // A new folder for each case, so no Info file of the previous case can be read by
            // mistake.
            testsupport::TemporaryFolder folder("indicator");
            const std::string bundle = folder.PathOf("Style.app");
            ASSERT_EQ(mkdir(bundle.c_str(), 0755), 0);
            // The bundle consists of nothing but this Info file, which is the only part the case
            // depends on.
            FILE* f = fopen((bundle + "/Info.json").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fputs(c.info, f);
            fclose(f);
            // Has to happen before Launch, because the indicator is expected to exist, or not, as
            // soon as Launch returns.
            ASSERT_TRUE(hk::Bundle::SetMain(bundle));
            Launch();
            // The Info text is added to the message to tell which row of the table failed.
            EXPECT_EQ(KolviActivityIndicator() != nullptr, c.shown) << c.info;
            KolviHideActivityIndicator();
            // Takes the application down and sets the fixture up again by hand, so each case
            // launches from a clean state. After the last case, the framework's own TearDown finds
            // no m_App and skips the part that needs one.
            TearDown();
            SetUp();
        }
        hk::Bundle::SetMain(saved);
    }

    TEST_F(ViewHandlingTest, AutorotationRequestWhileFixedMakesTheDefaultControllerRoot)
    {
        // Set before Launch, so the first root controller is the one for orientation 3.
        s_State.reported = 3;
        Launch();
        // Slot 0 is the autorotating controller's. It stays empty until autorotation is asked for,
        // which shows that the check below creates it.
        EXPECT_EQ(m_Controller->viewControllerForOrientation(0), nullptr);
        EXPECT_EQ(m_Controller->rootViewController(), m_Controller->viewControllerForOrientation(3));
        EXPECT_EQ(m_App->statusBarOrientation(), 3);

        // While `autorotate` is set the fake reports 5, whatever `reported` still holds.
        s_State.autorotate = true;
        s_State.pending = true;
        m_Controller->checkOrientationRequest();
        KolviViewControllerBase* autorotating = m_Controller->viewControllerForOrientation(0);
        ASSERT_NE(autorotating, nullptr);
        // The type is checked as well, since slot 0 could hold any controller derived from the
        // base.
        EXPECT_NE(dynamic_cast<KolviDefaultViewController*>(autorotating), nullptr);
        EXPECT_EQ(m_Controller->rootViewController(), autorotating);
        EXPECT_EQ(s_State.applied, 1);
        // Nothing pending: the next check changes nothing and applies nothing.
        m_Controller->checkOrientationRequest();
        // Still 1: the first confirmation cleared the pending flag.
        EXPECT_EQ(s_State.applied, 1);
    }

    // Two changes of the allowed set, with the interface at orientation 3. The first keeps 3 and
    // must leave the controller alone; the second drops it and must force a turn.
    TEST_F(ViewHandlingTest, AllowedSetDroppingTheCurrentOrientationReplacesTheDefaultController)
    {
        s_State.autorotate = true;
        Launch();
        TurnDevice(3);
        KolviViewControllerBase* before = m_Controller->viewControllerForOrientation(0);
        ASSERT_EQ(m_Controller->rootViewController(), before);

        // Still allowed: the same controller stays.
        s_State.allowedChanged = true;
        // 8 + 2 = 10: orientations 3 and 1 remain, and the interface is at 3.
        s_State.allowedMask = (1 << 3) | (1 << 1);
        m_Controller->checkOrientationRequest();
        EXPECT_EQ(m_Controller->viewControllerForOrientation(0), before);

        s_State.allowedChanged = true;
        // Only bit 1 is left. The interface is still at 3, so it can no longer stay where it is.
        s_State.allowedMask = 1 << 1;
        m_Controller->checkOrientationRequest();
        KolviViewControllerBase* after = m_Controller->viewControllerForOrientation(0);
        ASSERT_NE(after, nullptr);
        // A new controller is expected in the slot, not the old one with a different mask.
        EXPECT_NE(after, before);
        EXPECT_EQ(m_Controller->rootViewController(), after);
        EXPECT_EQ(m_Controller->window()->rootViewController(), after);
        // The mask is built from the allowed set on each call, so the new controller offers
        // orientation 1 alone.
        EXPECT_EQ(after->supportedInterfaceOrientations(), 1 << 1);
        EXPECT_EQ(m_App->statusBarOrientation(), 1);
        // Both changes were confirmed, including the first, which replaced nothing.
        EXPECT_EQ(s_State.applied, 2);
    }

    TEST_F(ViewHandlingTest, ControllerAnswersFromTheInfoDictionaryAndSettings)
    {
        Launch();
        KolviViewControllerBase* root = m_Controller->viewControllerForOrientation(1);
        ASSERT_NE(root, nullptr);
        // No Info keys: status bar hidden, default style.
        EXPECT_TRUE(root->prefersStatusBarHidden());
        EXPECT_EQ(root->preferredStatusBarStyle(), 0);
        EXPECT_TRUE(root->shouldAutorotate());

        ScopedPlayerSettings scoped;
        PlayerSettings& settings = *scoped;
        // The old values are saved because ScopedPlayerSettings hands out the context's own
        // settings when they already exist, and then it does not undo changes.
        const int oldMode = settings.deferSystemGesturesMode;
        const bool oldHide = settings.hideHomeButton;
        settings.deferSystemGesturesMode = 1 | 8;
        settings.hideHomeButton = true;
        // 1 | 8 = 9, the top and the right edge.
        EXPECT_EQ(root->preferredScreenEdgesDeferringSystemGestures(), 9u);
        EXPECT_TRUE(root->prefersHomeIndicatorAutoHidden());
        settings.deferSystemGesturesMode = oldMode;
        settings.hideHomeButton = oldHide;

        // Before system version 11 controllers have no such update requests.
        const hk::DeviceProfile saved = hk::Device::Current().profile();
        // A copy with only the version changed, so the rest of the device stays as it was.
        hk::DeviceProfile profile = saved;
        profile.systemVersion = "10.3";
        hk::Device::Current().setProfile(profile);
        KolviNotifyHideHomeButtonChange();
        KolviNotifyDeferSystemGesturesChange();
        // The real profile returns before the counts are read. They were recorded during the
        // calls, so this does not affect them.
        hk::Device::Current().setProfile(saved);
        EXPECT_EQ(root->homeIndicatorUpdateCount(), 0);
        EXPECT_EQ(root->deferredEdgesUpdateCount(), 0);

        // The same two calls again, now with the saved profile. Counts of 1 show that the system
        // version held them back before, and that each call asks for its update once.
        KolviNotifyHideHomeButtonChange();
        KolviNotifyDeferSystemGesturesChange();
        EXPECT_EQ(root->homeIndicatorUpdateCount(), 1);
        EXPECT_EQ(root->deferredEdgesUpdateCount(), 1);
    }

    // A forced turn flushes through the device, whatever its API or thread.
    TEST_F(ViewHandlingTest, FlushingGraphicsGoesThroughTheDevice)
    {
        // A null device that does nothing but count flushes, so the result does not depend on a
        // graphics API.
        struct FlushCountingDevice : GfxDeviceNull
        {
            void FlushRendering() override { ++flushes; }
            int flushes = 0;
        };
        FlushCountingDevice device;
        // May be null when no device was set; it is put back either way.
        GfxDevice* previous = GetGfxDeviceUnchecked();
        SetGfxDevice(&device);
        KolviFlushGraphics();
        // The device lives on this function's stack, so the global pointer must be put back before
        // the function ends.
        SetGfxDevice(previous);
        EXPECT_EQ(device.flushes, 1);
        // No device yet: nothing to flush, and no crash.
        SetGfxDevice(nullptr);
        KolviFlushGraphics();
        SetGfxDevice(previous);
    }

    TEST_F(ViewHandlingTest, FixedControllersSupportOneOrientationEach)
    {
        Launch();
        // Indexed by orientation number; entry 0 only fills the gap, since the loop starts at 1.
        const int expected[5] = {0, 1 << 1, 1 << 2, 1 << 3, 1 << 4};
        for (int o = 1; o <= 4; ++o)
        {
            KolviViewControllerBase* c = m_Controller->createRootViewControllerForOrientation(o);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->supportedInterfaceOrientations(), expected[o]) << o;
            // The second request for an orientation must return the controller kept in its slot
            // and not build another one.
            EXPECT_EQ(m_Controller->createRootViewControllerForOrientation(o), c) << "reused";
        }
    }

    TEST_F(ViewHandlingTest, ViewNotificationsCarryTheRootController)
    {
        Launch();
        std::vector<std::string> names;
        // Addresses only. They are compared with the two root controllers and are not
        // dereferenced.
        std::vector<const void*> objects;
        hk::ViewController* before = nullptr;
        hk::ViewController* after = nullptr;
        {
            // A deque does not move its elements when it grows, so the observers can be built in
            // place without being movable.
            std::deque<hk::ScopedObserver> observers; // removed at the end of this block, however it ends
            for (const char* name :
                 {"kKolviViewWillAppear", "kKolviViewDidAppear", "kKolviViewWillDisappear", "kKolviViewDidDisappear",
                  "kKolviViewWillLayoutSubviews", "kKolviViewDidLayoutSubviews"})
                observers.emplace_back(name, nullptr,
                                       [&](const hk::Notification& n)
                                       {
                                           names.push_back(n.name);
                                           objects.push_back(n.object);
                                       });
            before = m_Controller->rootViewController();
            // A fixed request for 4 while 1 is shown replaces the root controller, so one
            // controller disappears and another appears during a single check.
            s_State.reported = 4;
            s_State.pending = true;
            m_Controller->checkOrientationRequest();
            after = m_Controller->rootViewController();
        }
        // Without a change of controller the comparisons below would hold trivially.
        ASSERT_NE(before, after);
        ASSERT_FALSE(names.empty());
        EXPECT_NE(std::find(names.begin(), names.end(), "kKolviViewDidAppear"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "kKolviViewWillDisappear"), names.end());
        // Each is posted with the controller that is root at that moment: the old one while
        // it goes, the new one once it is in place.
        for (const void* o : objects)
            EXPECT_TRUE(o == before || o == after);
        // The sequence has to end with the new controller, so nothing from the old one may arrive
        // after it is in place.
        EXPECT_EQ(objects.back(), after);
        EXPECT_EQ(m_App->statusBarOrientation(), 4);
    }

    // A start-up that fails before the game UI leaves the splash up: the controller takes
    // it down with its window, so no splash controller outlives the windows it names.
    TEST_F(ViewHandlingTest, TheControllerTakesDownASplashStillShown)
    {
        Launch();
        ASSERT_NE(SplashScreen::Instance(), nullptr);
        // Counted while the splash is still up, so its window is included.
        const size_t windows = hk::Window::AllWindows().size();
        // Destroyed here and not in TearDown, to look at what the controller leaves behind.
        // TearDown's own reset then does nothing.
        m_Controller.reset();
        EXPECT_EQ(SplashScreen::Instance(), nullptr);
        // Exactly one window leaves the list.
        EXPECT_EQ(hk::Window::AllWindows().size(), windows - 1);
    }

    TEST_F(ViewHandlingTest, CutoutsFollowTheDeviceGeneration)
    {
        Launch();
        // A view of its own with a known size and scale, so the result does not depend on the
        // launched one. At scale 3 its drawable is 1125 x 2436.
        KolviView view(hk::MakeRect(0, 0, 375, 812), 3.0);
        s_State.generation = 39;
        view.reportSafeAreaAndCutouts();
        ASSERT_EQ(s_State.cutouts.size(), 1u);
        // The rectangle ends at 2346 + 90 = 2436, the top edge of this drawable, counted from the
        // bottom.
        EXPECT_EQ(s_State.cutouts[0], (std::vector<float>{250, 2346, 625, 90}));
        // No entry exists for 50, so a count of 0 is reported. It has to reach the engine, or the
        // cutout of the previous report would remain.
        s_State.generation = 50;
        view.reportSafeAreaAndCutouts();
        EXPECT_TRUE(s_State.cutouts.empty());
    }

    TEST_F(ViewHandlingTest, SafeAreaIsReportedInDrawablePixelsFromTheBottomLeft)
    {
        Launch();
        KolviView view(hk::MakeRect(0, 0, 375, 812), 3.0);
        // The order is top, left, bottom, right. The report is not called for here: the change of
        // insets triggers it through safeAreaInsetsDidChange.
        view.setSafeAreaInsets(hk::EdgeInsets{44, 0, 34, 0});
        EXPECT_FLOAT_EQ(s_State.safeArea[0], 0);
        // 34 * 3 = 102, the bottom inset. With the origin at the top it would have been 44 * 3 =
        // 132.
        EXPECT_FLOAT_EQ(s_State.safeArea[1], 102);
        EXPECT_FLOAT_EQ(s_State.safeArea[2], 1125);
        // (812 - 44 - 34) * 3 = 2202.
        EXPECT_FLOAT_EQ(s_State.safeArea[3], 2202);
        // Insets wider than the view give an empty area, not a wrapped-around size.
        view.setSafeAreaInsets(hk::EdgeInsets{0, 300, 0, 300});
        // The left inset gives 300 * 3 = 900. The width would be (375 - 600) * 3 = -675, which is
        // cut off at 0.
        EXPECT_FLOAT_EQ(s_State.safeArea[0], 900);
        EXPECT_FLOAT_EQ(s_State.safeArea[2], 0);
    }

    // Systems before 11 have no safe-area insets: the whole view is safe there.
    TEST_F(ViewHandlingTest, BeforeSystemVersion11TheSafeAreaIsTheWholeView)
    {
        Launch();
        const hk::DeviceProfile saved = hk::Device::Current().profile();
        hk::DeviceProfile profile = saved;
        profile.systemVersion = "10.3";
        // Set before the view is made, because each report asks for the system version anew.
        hk::Device::Current().setProfile(profile);
        KolviView view(hk::MakeRect(0, 0, 375, 812), 3.0);
        view.setSafeAreaInsets(hk::EdgeInsets{44, 0, 34, 0});
        // The report has already been stored in s_State, so the profile can go back before the
        // expectations.
        hk::Device::Current().setProfile(saved);
        EXPECT_FLOAT_EQ(s_State.safeArea[0], 0);
        // The insets set above are ignored, so the origin stays at 0 and the height is the full
        // 812 * 3 = 2436.
        EXPECT_FLOAT_EQ(s_State.safeArea[1], 0);
        EXPECT_FLOAT_EQ(s_State.safeArea[2], 1125);
        EXPECT_FLOAT_EQ(s_State.safeArea[3], 2436);
    }

    TEST_F(ViewHandlingTest, TargetDensityReducesTheContentScale)
    {
        Launch();
        // Both scales are 3, so this screen cannot show which of them is used; the second screen
        // below can.
        hk::Screen screen(hk::Size{375, 667}, 3, 3, 60);
        ScopedPlayerSettings scoped;
        PlayerSettings& settings = *scoped;
        const int oldMode = settings.resolutionScalingMode, oldDensity = settings.targetPixelDensity;
        settings.resolutionScalingMode = 1;
        settings.targetPixelDensity = 200;
        s_State.dpi = 326;
        // 3 * 200 / 326 is about 1.84, which brings a density of 326 down to the wanted 200.
        EXPECT_FLOAT_EQ(KolviScreenScaleForTargetDPI(&screen), 3.0f * (200.0f / 326.0f));
        // The reduction is measured from the native scale, and the views take it as their content scale.
        hk::Screen finer(hk::Size{414, 736}, 3, 2.608, 60);
        // Here the scales differ, 3 against 2.608. The result, 2.608 * 200 / 326 or about 1.6, can
        // only come from the native one.
        EXPECT_FLOAT_EQ(float(KolviScreenContentScale(&finer)), 2.608f * (200.0f / 326.0f));
        // A screen below the target density is not reduced; nor is any screen without the mode.
        s_State.dpi = 150;
        // -1 means that there is no reduction. 150 is already below 200, and scaling up is not
        // intended.
        EXPECT_EQ(KolviScreenScaleForTargetDPI(&screen), -1.0f);
        s_State.dpi = 326;
        settings.resolutionScalingMode = 0;
        EXPECT_EQ(KolviScreenScaleForTargetDPI(&screen), -1.0f);
        // Without a reduction the content scale is the native scale, not the point scale.
        EXPECT_DOUBLE_EQ(2.608, KolviScreenContentScale(&finer));
        // A missing screen gives 1, so a view made without one still has a usable scale.
        EXPECT_DOUBLE_EQ(1.0, KolviScreenContentScale(nullptr));
        settings.resolutionScalingMode = oldMode;
        settings.targetPixelDensity = oldDensity;
    }
    // Kept outside the test because the local struct below cannot use the test's own variables.
    hk::View* s_MainView = nullptr;

    TEST_F(ViewHandlingTest, TouchesOnTheEngineViewReachTheInputBackEnd)
    {
        Launch();
        s_MainView = m_Controller->kolviView();
        // A view made by the launch must accept several fingers; initImpl sets this.
        ASSERT_TRUE(m_Controller->engineView()->multipleTouchEnabled);
        // A shell that knows only its main view: positions are measured in the touched view.
        struct MainViewOnly : NullTouchInputShellService
        {
            hk::View* MainView() override { return s_MainView; }
        } shell;
        // Restores the previous service when it leaves scope, which must not be later than the end
        // of `shell`.
        ScopedService<TouchInputShellService> installed(&shell);
        // Started after the shell is installed, so the input back end has a main view to measure
        // positions in.
        iphone::InitInput();
        hk::TouchSample sample;
        sample.finger = 0;
        sample.phase = hk::TouchPhase::Began;
        sample.location = {100, 200};
        // Goes in through the application and not straight to the view, so the path by way of
        // touchesBegan is covered too.
        m_App->injectTouch(sample);
        m_App->runTurns(1);
        // Closes the frame before the touches are read, as the player does between frames.
        iphone::FinishInputFrame();
        EXPECT_EQ(iphone::GetActiveTouchCount(), 1);
        Touch touch;
        ASSERT_TRUE(iphone::GetTouch(0, touch));
        EXPECT_EQ(touch.phase, int32_t(kTouchPhaseBegan));
        iphone::ShutdownInput();
        // The view is destroyed in TearDown, so the pointer is cleared and does not outlive it.
        s_MainView = nullptr;
    }
} // namespace view_handling_tests

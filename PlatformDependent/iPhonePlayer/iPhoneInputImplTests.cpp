/*
 * Drives the touch back end the way a device would: a sample injected into a hosted application
 * reaches the test view's handlers, which pass it to HandleTouches, and FinishInputFrame then
 * publishes what GetTouch and GetTouchCount read. A test shell supplies the screen size and the
 * device answers, and g_View ties it to the view of the running test. The back end, its capability
 * answers and the GUI event queue are state of the whole process. Tests that change the input mode
 * therefore call InitInput to apply it and put the default back at the end.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
    // The four handlers make the same call, so the back end has to take each phase from the
    // touches themselves, not from the handler that ran.
    class EngineTestView : public hk::View
    {
      public:
        using hk::View::View;
        void touchesBegan(const hk::TouchSet& t, const hk::TouchEvent& e) override
        {
            iphone::HandleTouches(t, e.allTouches());
        }
        void touchesMoved(const hk::TouchSet& t, const hk::TouchEvent& e) override
        {
            iphone::HandleTouches(t, e.allTouches());
        }
        void touchesEnded(const hk::TouchSet& t, const hk::TouchEvent& e) override
        {
            iphone::HandleTouches(t, e.allTouches());
        }
        void touchesCancelled(const hk::TouchSet& t, const hk::TouchEvent& e) override
        {
            iphone::HandleTouches(t, e.allTouches());
        }
    };

    // The view that TestShell answers with. It is a global because the fixture creates the shell
    // before the view exists; it owns nothing and is reset before the fixture's view is destroyed.
    hk::View* g_View = nullptr;

    // The shell as the tests need it: the test view, a screen at scale 2, and the answers
    // a test switches.
    class TestShell : public NullTouchInputShellService
    {
      public:
        hk::View* MainView() override { return g_View; }
        // Twice the 400 by 300 points of the test view on both axes, so a move of 20 points must
        // be reported as 40 pixels.
        bool ScreenSize(float& width, float& height) override
        {
            width = 800.0f;
            height = 600.0f;
            return true;
        }
        bool ForceTouchAvailable() override { return forceTouch; }
        bool StylusSupported() override { return stylus; }
        // Answers false until a test sets the switch, even though the fixture turns the view's own
        // setting on. That lets one test see both answers.
        bool MultipleTouchEnabled() override
        {
            return multipleTouchFromView && g_View != nullptr && g_View->multipleTouchEnabled;
        }
        bool LegacyInputDisabled() override { return legacyInputDisabled; }

        bool forceTouch = false;
        bool stylus = false;
        bool multipleTouchFromView = false;
        bool legacyInputDisabled = false;
    };

    class InputBackendTest : public ::testing::Test
    {
      protected:
        // The shell is declared before the service scope that holds its address, and both before
        // the application and the views. Destruction runs in reverse, so the shell is still
        // installed while those are taken down.
        TestShell m_Shell;
        ScopedService<TouchInputShellService> m_InstalledShell{&m_Shell};
        InputBackendTest() : m_App(hk::ApplicationConfig{}, nullptr)
        {
            m_Window = std::make_unique<hk::Window>(hk::Rect{{0, 0}, {400, 300}});
            m_View = std::make_unique<EngineTestView>(hk::Rect{{0, 0}, {400, 300}});
            m_View->multipleTouchEnabled = true;
            m_Window->addSubview(m_View.get());
            m_Window->makeKeyAndVisible();
            g_View = m_View.get();
            // The answers are kept for the whole process, so those of an earlier test are dropped
            // here. InitInput comes last because it reads the shell's legacy input answer.
            iphone::ForgetTouchCapabilityAnswers();
            iphone::InitInput();
        }
        ~InputBackendTest() override
        {
            // Runs in the destructor's body, while the shell, application and view members still
            // exist. g_View is cleared before m_View frees the view it points to.
            iphone::ShutdownInput();
            iphone::ForgetTouchCapabilityAnswers();
            g_View = nullptr;
        }

        // Delivers one sample in view points and runs one turn of the application, so the handlers
        // have run on return. It does not finish the input frame: several calls in a row fall into
        // the same frame.
        void Inject(int finger, hk::TouchPhase phase, double x = 0, double y = 0)
        {
            hk::TouchSample s;
            s.finger = finger;
            s.phase = phase;
            s.location = {x, y};
            m_App.injectTouch(s);
            m_App.runTurns(1);
        }
        // A missing touch is recorded as a failure without stopping the test, and a default Touch
        // is returned.
        Touch FrameTouch(int index = 0)
        {
            Touch t;
            EXPECT_TRUE(iphone::GetTouch(index, t));
            return t;
        }

        hk::Application m_App;
        std::unique_ptr<hk::Window> m_Window;
        std::unique_ptr<EngineTestView> m_View;
    };

    constexpr hk::TouchPhase B = hk::TouchPhase::Began, M = hk::TouchPhase::Moved, E = hk::TouchPhase::Ended;

    TEST_F(InputBackendTest, PhasesPositionsAndDeltasAcrossFrames)
    {
        Inject(1, B, 100, 50);
        Inject(1, M, 110, 60);
        Inject(1, M, 120, 70);
        iphone::FinishInputFrame();
        ASSERT_EQ(GetTouchCount(), 1);
        Touch t = FrameTouch();
        EXPECT_EQ(t.fingerId, 0);
        EXPECT_EQ(t.phase, kTouchPhaseBegan); // movement before the frame stays in "began"
        EXPECT_FLOAT_EQ(t.position[0], 240);  // 120 / 400 * 800
        EXPECT_FLOAT_EQ(t.position[1], 460);  // (1 - 70 / 300) * 600: origin bottom left
        EXPECT_FLOAT_EQ(t.rawPosition[0], 120);
        EXPECT_FLOAT_EQ(t.rawPosition[1], 70);
        // From (100, 50) to (120, 70) is 20 points right and 20 down, at 2 pixels per point. The y
        // delta is negative because pixel positions count from the bottom.
        EXPECT_FLOAT_EQ(t.deltaPosition[0], 40);
        EXPECT_FLOAT_EQ(t.deltaPosition[1], -40);
        EXPECT_GT(t.deltaTime, 0.0f);

        iphone::FinishInputFrame(); // no events: stationary
        t = FrameTouch();
        EXPECT_EQ(t.phase, kTouchPhaseStationary);
        EXPECT_FLOAT_EQ(t.deltaPosition[0], 0);

        Inject(1, M, 130, 70);
        Inject(1, M, 140, 70);
        iphone::FinishInputFrame();
        t = FrameTouch();
        EXPECT_EQ(t.phase, kTouchPhaseMoved);
        EXPECT_FLOAT_EQ(t.deltaPosition[0], 40); // sum of both moves

        // An ended touch stays readable for one published frame; the next FinishInputFrame frees
        // its slot and the count drops to 0.
        Inject(1, E, 140, 70);
        iphone::FinishInputFrame();
        EXPECT_EQ(FrameTouch().phase, kTouchPhaseEnded);
        iphone::FinishInputFrame();
        EXPECT_EQ(GetTouchCount(), 0);
        // The marker value 99 shows that a failed GetTouch leaves the destination as it was.
        Touch untouched;
        untouched.fingerId = 99;
        EXPECT_FALSE(iphone::GetTouch(0, untouched));
        EXPECT_EQ(untouched.fingerId, 99);
    }

    TEST_F(InputBackendTest, BeganAndEndedInOneFrameIsReportedOverTwo)
    {
        // Both phases arrive before the frame is finished. The end is held back for the next
        // frame, so a caller that polls once a frame sees the touch begin before it sees it end.
        Inject(1, B, 10, 10);
        Inject(1, E, 10, 10);
        iphone::FinishInputFrame();
        EXPECT_EQ(FrameTouch().phase, kTouchPhaseBegan);
        iphone::FinishInputFrame();
        Touch t = FrameTouch();
        EXPECT_EQ(t.phase, kTouchPhaseEnded);
        EXPECT_FLOAT_EQ(t.deltaPosition[0], 0);
        iphone::FinishInputFrame();
        EXPECT_EQ(GetTouchCount(), 0);
    }

    TEST_F(InputBackendTest, DoubleTapAndFingerIdReuse)
    {
        Inject(1, B, 100, 100);
        iphone::FinishInputFrame();
        Inject(1, E, 100, 100);
        // The first call publishes the ended touch, the second frees its slot. Without the second,
        // slot 0 would not be free for the next tap.
        iphone::FinishInputFrame();
        iphone::FinishInputFrame();
        // Beginning 5 points from the first tap still counts as a second tap, and the freed slot
        // gives the touch finger id 0 again.
        Inject(1, B, 105, 100);
        iphone::FinishInputFrame();
        Touch t = FrameTouch();
        EXPECT_EQ(t.tapCount, 2);
        EXPECT_EQ(t.fingerId, 0);

        Inject(2, B, 200, 200);
        iphone::FinishInputFrame();
        ASSERT_EQ(GetTouchCount(), 2);
        EXPECT_EQ(FrameTouch(1).fingerId, 1);
        EXPECT_EQ(iphone::GetActiveTouchCount(), 2);
        Inject(1, E, 105, 100);
        iphone::FinishInputFrame();
        iphone::FinishInputFrame();
        // The injected finger is number 3, yet the touch reports id 0: the id follows the slot,
        // not the finger number. The new touch also comes before the older one with id 1, since
        // the list runs in slot order.
        Inject(3, B, 50, 50); // slot 0 is free again
        iphone::FinishInputFrame();
        ASSERT_EQ(GetTouchCount(), 2);
        EXPECT_EQ(FrameTouch(0).fingerId, 0);
        EXPECT_EQ(FrameTouch(0).phase, kTouchPhaseBegan);
    }

    TEST_F(InputBackendTest, IgnoredViewNeverReachesTheSlots)
    {
        // The mode is set before the touch begins, so the touch is ignored from its first event
        // on.
        iphone::SetViewTouchMode(m_View.get(), 0);
        Inject(1, B, 10, 10);
        iphone::FinishInputFrame();
        EXPECT_EQ(GetTouchCount(), 0);
        iphone::SetViewTouchMode(m_View.get(), 2);
    }

    TEST_F(InputBackendTest, AccelerationEventsOfOneInputFrame)
    {
        // One sample more than the 120 that one input frame keeps, 0.01 seconds apart. The delta
        // check uses event 1, because event 0 has no earlier sample in this loop to measure from.
        for (int i = 0; i < 121; ++i)
            iphone::AddAccelerationEvent(float(i), 0, -1, 1.0 + i * 0.01);
        std::vector<iphone::AccelerationEvent> events = iphone::GetAccelerationEvents();
        ASSERT_EQ(events.size(), 120u);
        EXPECT_NEAR(events[1].deltaTime, 0.01f, 1e-5);
        float a[3];
        iphone::GetAcceleration(a);
        EXPECT_EQ(a[0], 120.0f); // the 121st sample is not queued but is the last acceleration
        iphone::FinishInputFrame();
        // The last sample before it came at 1.0 + 120 * 0.01 = 2.2 seconds, so the delta is 0.3.
        // That was the sample left out of the full list, which shows that its time is still
        // remembered.
        iphone::AddAccelerationEvent(1, 2, 3, 2.5);
        events = iphone::GetAccelerationEvents();
        ASSERT_EQ(events.size(), 1u);                                     // a new input frame starts a new list
        EXPECT_NEAR(events[0].deltaTime, 2.5 - (1.0 + 120 * 0.01), 1e-5); // real delta after a clear
    }

    TEST_F(InputBackendTest, WithoutLegacyInputTouchesBecomeGuiMouseEvents)
    {
        // The switch takes effect in InitInput, so it has to be set first. The event queue is
        // shared by the process and is emptied so that the count below covers just these two
        // samples.
        m_Shell.legacyInputDisabled = true;
        iphone::InitInput();
        GetInputEventQueue().Clear();
        Inject(1, B, 100, 50);
        Inject(1, M, 120, 70);
        iphone::FinishInputFrame();
        EXPECT_EQ(GetTouchCount(), 0);
        InputEventQueue& q = GetInputEventQueue();
        // Each delivered sample becomes an event at once; the move is not merged into the press as
        // it is for a legacy touch in its first frame.
        ASSERT_EQ(q.Count(), 2);
        EXPECT_EQ(q.At(0).type, InputEvent::kMouseDown);
        EXPECT_EQ(q.At(0).clickCount, 1);
        EXPECT_FLOAT_EQ(q.At(0).mousePosition[0], 200); // pixels
        EXPECT_FLOAT_EQ(q.At(0).mousePosition[1], 100); // origin top left again
        EXPECT_EQ(q.At(1).type, InputEvent::kMouseDrag);
        q.Clear();
        m_Shell.legacyInputDisabled = false;
        iphone::InitInput();
    }

    // The legacy touch reads a finger's force only where the screen senses it (a stylus's
    // everywhere); elsewhere a touch presses at 1 of 1, even one that brings a force.
    TEST_F(InputBackendTest, PressureIsReadFromAForceSensingScreenOrAStylus)
    {
        // One kind of screen and touch with the pressure expected for it. The injected force is
        // 0.25 in each case, so a result of 1 means that the force was not read.
        struct Case
        {
            bool forceTouch;
            hk::TouchType type;
            float pressure, maximum;
        };
        const Case cases[] = {
            {true, hk::TouchType::Direct, 0.25f, float(hk::kForceTouchMaximumForce)},
            {false, hk::TouchType::Direct, 1.0f, 1.0f},
            {false, hk::TouchType::Stylus, 0.25f, float(hk::kForceTouchMaximumForce)},
        };
        for (const Case& c : cases)
        {
            m_Shell.forceTouch = c.forceTouch;
            iphone::ForgetTouchCapabilityAnswers(); // another device
            // The same expectations are checked on both paths, legacy touch and GUI mouse event,
            // so the two cannot drift apart.
            for (bool legacy : {true, false})
            {
                m_Shell.legacyInputDisabled = !legacy;
                iphone::InitInput();
                GetInputEventQueue().Clear();
                hk::TouchSample s;
                s.finger = 1;
                s.phase = B;
                s.location = {10, 10};
                s.type = c.type;
                s.force = 0.25;
                s.maximumPossibleForce = hk::kForceTouchMaximumForce;
                m_App.injectTouch(s);
                m_App.runTurns(1);
                iphone::FinishInputFrame();
                if (legacy)
                {
                    const Touch t = FrameTouch();
                    EXPECT_FLOAT_EQ(t.pressure, c.pressure) << c.forceTouch << " " << int(c.type);
                    EXPECT_FLOAT_EQ(t.maximumPossiblePressure, c.maximum) << c.forceTouch << " " << int(c.type);
                }
                else
                {
                    ASSERT_EQ(GetInputEventQueue().Count(), 1);
                    EXPECT_FLOAT_EQ(GetInputEventQueue().At(0).pressure, c.pressure)
                        << "as a mouse event: " << c.forceTouch << " " << int(c.type);
                    GetInputEventQueue().Clear();
                }
                // Ends the touch so that the next round starts with a new one for the same finger,
                // then empties the queue of the event this may have added.
                s.phase = E;
                m_App.injectTouch(s);
                m_App.runTurns(1);
                iphone::FinishInputFrame();
                GetInputEventQueue().Clear();
            }
        }
        m_Shell.forceTouch = false;
        m_Shell.legacyInputDisabled = false;
        iphone::InitInput();
    }

    // The legacy back end's shutdown also ends the orientation notifications the shell began.
    TEST_F(InputBackendTest, ShutdownEndsOrientationNotificationsWithLegacyInput)
    {
        hk::Device& device = hk::Device::Current();
        for (bool legacy : {true, false})
        {
            SCOPED_TRACE(legacy ? "legacy input" : "legacy input disabled");
            m_Shell.legacyInputDisabled = !legacy;
            iphone::InitInput();
            // Begin calls are ended until none is outstanding, so the single begin below is the
            // one that ShutdownInput is tested against.
            while (device.isGeneratingDeviceOrientationNotifications())
                device.endGeneratingDeviceOrientationNotifications();
            device.beginGeneratingDeviceOrientationNotifications();
            iphone::ShutdownInput();
            // With legacy input the shutdown ends the notifications; without it they keep running,
            // hence the negated flag.
            EXPECT_EQ(device.isGeneratingDeviceOrientationNotifications(), !legacy);
            while (device.isGeneratingDeviceOrientationNotifications())
                device.endGeneratingDeviceOrientationNotifications();
        }
        m_Shell.legacyInputDisabled = false;
        // ShutdownInput has run in the loop, so the back end is set up again before the fixture's
        // destructor shuts it down.
        iphone::InitInput();
    }

    TEST_F(InputBackendTest, PressureSupportFromForceTouchOrStylus)
    {
        struct Case
        {
            bool force, stylus, pressure;
        };
        const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
        for (const Case& c : cases)
        {
            // The answers are set before the kept ones are forgotten, and turned round once they
            // have been asked. The same results afterwards show that the first answers were kept.
            m_Shell.forceTouch = c.force;
            m_Shell.stylus = c.stylus;
            iphone::ForgetTouchCapabilityAnswers(); // another device
            EXPECT_EQ(iphone::IsForceTouchAvailable(), c.force);
            EXPECT_EQ(iphone::IsStylusSupported(), c.stylus);
            EXPECT_EQ(iphone::IsTouchPressureSupported(), c.pressure);
            // Asked once: the shell is not asked again while the process runs.
            m_Shell.forceTouch = !c.force;
            m_Shell.stylus = !c.stylus;
            EXPECT_EQ(iphone::IsForceTouchAvailable(), c.force);
            EXPECT_EQ(iphone::IsStylusSupported(), c.stylus);
            EXPECT_EQ(iphone::IsTouchPressureSupported(), c.pressure);
        }
        EXPECT_FALSE(iphone::IsMultipleTouchEnabled()); // the null shell's answer
        // This setting is asked anew on each call: the switch shows at once, without
        // ForgetTouchCapabilityAnswers.
        m_Shell.multipleTouchFromView = true;
        EXPECT_TRUE(iphone::IsMultipleTouchEnabled());
    }

    // Until InitInput decides, the legacy back end is off: touches become GUI mouse events and
    // fill no touch slot. Run in a fresh process, where InitInput never ran: 0 when so.
    int TouchOfAFreshProcess()
    {
        // Builds by hand what the fixture would, because the fixture's constructor calls
        // InitInput. The result is used as the exit code of the child process.
        TestShell shell;
        ScopedService<TouchInputShellService> installed(&shell);
        hk::Application app(hk::ApplicationConfig{}, nullptr);
        hk::Window window(hk::Rect{{0, 0}, {400, 300}});
        EngineTestView view(hk::Rect{{0, 0}, {400, 300}});
        window.addSubview(&view);
        window.makeKeyAndVisible();
        g_View = &view;
        GetInputEventQueue().Clear();
        hk::TouchSample s;
        s.finger = 1;
        s.phase = B;
        s.location = {100, 50};
        app.injectTouch(s);
        app.runTurns(1);
        iphone::FinishInputFrame();
        const bool asMouse =
            GetInputEventQueue().Count() == 1 && GetInputEventQueue().At(0).type == InputEvent::kMouseDown;
        return GetTouchCount() == 0 && asMouse ? 0 : 1;
    }

    TEST(InputBackendDeathTest, LegacyInputIsOffUntilInitInput)
    {
        // In this style the child runs the test program anew instead of continuing from a fork, so
        // it does not inherit an InitInput that earlier tests made in this process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::exit(TouchOfAFreshProcess()), ::testing::ExitedWithCode(0), "");
    }

} // namespace

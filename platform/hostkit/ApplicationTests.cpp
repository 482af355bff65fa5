/*
 * Drives an Application together with its run loop, screen, window, device and notification
 * center, and checks what comes back through callbacks. RecordingDelegate turns lifecycle calls
 * into lines of a log, and once active it posts a task that starts a display link, whose frames
 * let a test ask for an exit in the middle of a run. MaskController does the same for rotation: it
 * states which orientations it supports and keeps what it was told at each turn. Where a test
 * compares the whole log, a missing, extra or misplaced callback fails it. The main screen, the
 * current device and the default notification center are reached through static accessors, so the
 * tests act on shared objects rather than on ones of their own.
 */
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace hk
{
    namespace
    {
        // Starts a display link one turn after becoming active, as the shell does.
        class RecordingDelegate : public ApplicationDelegate
        {
          public:
            std::vector<std::string> log;
            std::unique_ptr<DisplayLink> link;
            int frames = 0;
            // Called after the frame is counted, so the first call gets 1. It may be left empty,
            // and a test sets it to request an exit or termination from inside a frame.
            std::function<void(Application&, int)> onFrame;
            // One bit for each orientation number: 30 is 2 + 4 + 8 + 16, so bits 1 to 4 are set
            // and all four orientations are allowed.
            int allowedMask = 30;

            // Answering true lets the launch go on. RefusingDelegate further down calls these two
            // for their log entry and then gives an answer of its own.
            bool willFinishLaunching(Application&, const Value&) override { return note("willFinish"); }
            bool didFinishLaunching(Application&, const Value&) override { return note("didFinish"); }
            void didBecomeActive(Application& app) override
            {
                note("didBecomeActive");
                // Activation can come more than once, as after a return from the background; a
                // link that exists already is kept and goes on counting in the same frames.
                if (!link)
                {
                    // The task and the link's callback hold this delegate and the application by
                    // reference, so both must outlive the turns of the loop. The tests declare the
                    // delegate before the application, which destroys it after the application.
                    app.runLoop().post(
                        [this, &app]
                        {
                            link = std::make_unique<DisplayLink>(
                                [this, &app](DisplayLink&)
                                {
                                    ++frames;
                                    if (onFrame)
                                        onFrame(app, frames);
                                });
                            link->addToRunLoop(app.runLoop());
                        });
                }
            }
            void willResignActive(Application&) override { note("willResign"); }
            void didEnterBackground(Application&) override { note("didEnterBackground"); }
            void willEnterForeground(Application&) override { note("willEnterForeground"); }
            void willTerminate(Application&) override { note("willTerminate"); }
            void didReceiveMemoryWarning(Application&) override { note("memoryWarning"); }
            // Read afresh at each question, so a test can narrow allowedMask between two rotations
            // and see the next one refused.
            int supportedInterfaceOrientationsForWindow(Application&, Window*) override { return allowedMask; }
            void willChangeStatusBarOrientation(Application&, int o, double) override
            {
                note("statusBar " + std::to_string(o));
            }

          private:
            // Returns true so that the launch callbacks can log and accept in one expression; the
            // other callbacks ignore the result.
            bool note(const std::string& s)
            {
                log.push_back(s);
                return true;
            }
        };

        using Log = std::vector<std::string>;

        // A controller whose supported orientations are fixed by the mask given to it, and which
        // keeps one entry in transitions and in targets for each turn it is told of. The two
        // vectors grow together, so equal indexes describe the same turn.
        class MaskController : public ViewController
        {
          public:
            explicit MaskController(int mask) : m_Mask(mask) {}
            int supportedInterfaceOrientations() const override { return m_Mask; }
            void viewWillTransitionToSize(Size size, TransitionCoordinator* coordinator) override
            {
                transitions.push_back(size);
                targets.push_back(coordinator->targetTransform());
                // Sampled twice for each turn: here while the controller is being told, and again
                // in the completion block. A turn from 1 to 3 therefore leaves 1 in
                // orientationAtTransition and 3 in completedAt, which shows on which side of the
                // turn each call falls.
                orientationAtTransition = Application::Shared()->statusBarOrientation();
                coordinator->animateAlongsideTransition(
                    nullptr, [this] { completedAt = Application::Shared()->statusBarOrientation(); });
            }
            void viewWillAppear(bool) override { ++appeared; }

            std::vector<Size> transitions;
            std::vector<AffineTransform> targets;
            int orientationAtTransition = 0;
            int completedAt = 0;
            int appeared = 0;

          private:
            int m_Mask;
        };

        TEST(Application, RunsTheLaunchFramesAndEndSequenceInOrder)
        {
            RecordingDelegate d;
            ApplicationConfig config;
            // The frame limit is what ends this run, since the delegate has no onFrame to ask for
            // an exit. Ending that way runs the full resign, background and terminate sequence.
            config.maxFrames = 3;
            Application app(config, &d);
            std::vector<std::string> notes;
            {
                // Bound to this application as sender and kept in an inner block, so it listens
                // during run() only and is gone before the results are compared.
                ScopedObserver observer(notifications::kApplicationWillTerminate, &app,
                                        [&](const Notification& n) { notes.push_back(n.name); });
                EXPECT_EQ(app.run(), 0);
            }
            EXPECT_EQ(d.frames, 3);
            EXPECT_EQ(d.log, (Log{"willFinish", "didFinish", "didBecomeActive", "willResign", "didEnterBackground",
                                  "willTerminate"}));
            EXPECT_EQ(notes, (std::vector<std::string>{notifications::kApplicationWillTerminate}));
            EXPECT_EQ(app.state(), ApplicationState::Terminated);
            // The link was made by the first turn's task and fired in that turn already.
            EXPECT_EQ(app.runLoop().turnCount(), 3u);
        }

        TEST(Application, LaunchOptionsReachBothLaunchCallbacks)
        {
            struct OptionsDelegate : ApplicationDelegate
            {
                // Filled by both callbacks in the order they are called, so index 0 is what
                // willFinishLaunching saw and index 1 what didFinishLaunching saw.
                std::vector<Value> seen;
                bool willFinishLaunching(Application&, const Value& o) override
                {
                    seen.push_back(o);
                    return true;
                }
                bool didFinishLaunching(Application&, const Value& o) override
                {
                    seen.push_back(o);
                    return true;
                }
            } d;
            ApplicationConfig config;
            Value::DictionaryType entries;
            entries["UIApplicationLaunchOptionsLocalNotificationKey"] = Value::Dictionary();
            config.launchOptions = Value::Dictionary(entries);
            Application app(config, &d);
            // launch() alone is enough for the two callbacks, so no run follows and the test has
            // to end the application itself with finish().
            ASSERT_TRUE(app.launch());
            ASSERT_EQ(d.seen.size(), 2u);
            EXPECT_EQ(d.seen[0], config.launchOptions);
            EXPECT_EQ(d.seen[1], config.launchOptions);
            app.finish();
        }

        TEST(Application, AnExitRequestedByTheApplicationSkipsTheEndCallbacks)
        {
            RecordingDelegate d;
            d.onFrame = [](Application& app, int frame)
            {
                // The exit is asked for inside frame 2, and the count of 2 below shows that no
                // third frame is delivered after it.
                if (frame == 2)
                    app.requestExit(0);
            };
            Application app(ApplicationConfig{}, &d);
            EXPECT_EQ(app.run(), 0);
            EXPECT_EQ(d.frames, 2);
            // The log stops at the activation: requestExit() brings no willResign,
            // didEnterBackground or willTerminate, unlike the frame limit or requestTerminate().
            EXPECT_EQ(d.log, (Log{"willFinish", "didFinish", "didBecomeActive"}));
        }

        TEST(Application, ATerminateRequestEndsLikeTheSystemWithItsExitCode)
        {
            RecordingDelegate d;
            d.onFrame = [](Application& app, int frame)
            {
                // Unlike requestExit(), a terminate request goes through the end callbacks, and
                // run() hands back the code given here, 2.
                if (frame == 1)
                    app.requestTerminate(2);
            };
            Application app(ApplicationConfig{}, &d);
            EXPECT_EQ(app.run(), 2);
            EXPECT_EQ(d.log.back(), "willTerminate");
        }

        // A delegate that refuses to launch still hears the end of the process (it may have
        // started things it must release), never becomes active, and the exit code says so.
        TEST(Application, ARefusedLaunchRunsTheEndSequenceAndExitsWithAnError)
        {
            // Logs through the base class first and then refuses at one chosen step, so the log
            // also holds the callback that refused.
            struct RefusingDelegate : RecordingDelegate
            {
                std::string refuseAt;
                int requestedCode = 0;
                bool willFinishLaunching(Application& app, const Value& o) override
                {
                    RecordingDelegate::willFinishLaunching(app, o);
                    return refuse(app, "willFinish");
                }
                bool didFinishLaunching(Application& app, const Value& o) override
                {
                    RecordingDelegate::didFinishLaunching(app, o);
                    return refuse(app, "didFinish");
                }
                // True for a step other than refuseAt. At the chosen step a nonzero requestedCode
                // is passed to requestTerminate() before the refusal, which lets a delegate pick
                // the exit code itself.
                bool refuse(Application& app, const std::string& step)
                {
                    if (step != refuseAt)
                        return true;
                    if (requestedCode != 0)
                        app.requestTerminate(requestedCode);
                    return false;
                }
            };
            // A plain refusal exits with 1, at either step; in the last row the delegate asks for
            // 4 and that code replaces the 1. No row has willResign, because an application that
            // never became active has nothing to resign.
            const struct
            {
                const char* refuseAt;
                int requestedCode;
                int exitCode;
                Log log;
            } cases[] = {
                {"willFinish", 0, 1, {"willFinish", "didEnterBackground", "willTerminate"}},
                {"didFinish", 0, 1, {"willFinish", "didFinish", "didEnterBackground", "willTerminate"}},
                {"didFinish", 4, 4, {"willFinish", "didFinish", "didEnterBackground", "willTerminate"}},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(std::string(c.refuseAt) + " " + std::to_string(c.requestedCode));
                // Made anew for each case, so the log and the frame count start empty.
                RefusingDelegate d;
                d.refuseAt = c.refuseAt;
                d.requestedCode = c.requestedCode;
                ApplicationConfig config;
                // Bounds the run, so that a refusal that was wrongly ignored would end after three
                // frames and fail the checks instead of running on.
                config.maxFrames = 3;
                Application app(config, &d);
                EXPECT_EQ(app.run(), c.exitCode);
                EXPECT_EQ(d.log, c.log);
                EXPECT_EQ(d.frames, 0);
                EXPECT_EQ(app.state(), ApplicationState::Terminated);
            }
        }

        TEST(Application, BackgroundAndForegroundPassThroughInactive)
        {
            RecordingDelegate d;
            Application app(ApplicationConfig{}, &d);
            ASSERT_TRUE(app.launch());
            // Drops the launch entries, so the comparison below covers only the transitions made
            // from here on.
            d.log.clear();
            app.enterBackground();
            app.enterBackground(); // already there: nothing
            app.becomeActive();    // not from the background: nothing
            // One call gives two entries, willEnterForeground and then didBecomeActive, just as
            // the first enterBackground() gave willResign and didEnterBackground. The resign and
            // activate pair that follows adds one entry each.
            app.enterForeground();
            app.resignActive();
            app.becomeActive();
            app.receiveMemoryWarning();
            EXPECT_EQ(d.log, (Log{"willResign", "didEnterBackground", "willEnterForeground", "didBecomeActive",
                                  "willResign", "didBecomeActive", "memoryWarning"}));
            EXPECT_EQ(app.state(), ApplicationState::Active);
        }

        TEST(Application, ProcessClockIsTheApplicationsVirtualClock)
        {
            Application app(ApplicationConfig{}, nullptr);
            // Compares addresses, not times: the global clock has to be the very object the
            // application owns, or the time read below would not follow its turns.
            EXPECT_EQ(&MainClock(), &app.clock());
            // Six turns advance the clock by 0.1 s, a sixtieth of a second each. The time is
            // virtual, so the result does not depend on how fast the host runs the test.
            app.runTurns(6);
            EXPECT_NEAR(HostTimeSeconds(), 0.1, 1e-9);
        }

        // The screen's coordinate space in fixed space: where the interface origin lands
        // tells the orientation the interface is shown in.
        TEST(Screen, InterfaceOriginInFixedSpaceNamesTheOrientation)
        {
            Screen s(Size{375, 667}, 2, 2, 60);
            // xZero and yZero tell whether the interface's origin lies on the zero line of each
            // fixed axis. The four pairs differ from one another, so the pair alone identifies the
            // orientation: 3, for example, has x away from zero and y on it.
            struct Case
            {
                int orientation;
                bool xZero, yZero;
                Size bounds;
            } cases[] = {{1, true, true, {375, 667}},
                         {2, false, false, {375, 667}},
                         {3, false, true, {667, 375}},
                         {4, true, false, {667, 375}}};
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.orientation);
                s.setInterfaceOrientation(c.orientation);
                Point p = s.convertToFixedSpace({0, 0});
                // Compared with a small tolerance, since a turned coordinate can come out a
                // rounding error away from zero.
                EXPECT_EQ(std::fabs(p.x) < 1.1920929e-7, c.xZero);
                EXPECT_EQ(std::fabs(p.y) < 1.1920929e-7, c.yZero);
                EXPECT_EQ(s.bounds().size, c.bounds);
                // Round trip of an arbitrary point.
                Point q = s.convertFromFixedSpace(s.convertToFixedSpace({12, 34}));
                EXPECT_NEAR(q.x, 12, 1e-9);
                EXPECT_NEAR(q.y, 34, 1e-9);
            }
            // The loop leaves the screen in orientation 4, with bounds of 667 by 375, yet the
            // native bounds stay upright: 375 x 2 by 667 x 2. They do not turn with the interface.
            EXPECT_EQ(s.nativeBounds().size, (Size{750, 1334}));
            // A brightness above the range is accepted and held at its upper end, 1.
            s.setBrightness(3.0f);
            EXPECT_EQ(s.brightness(), 1.0f);
        }

        TEST(Screen, ConnectsUpToEightAndNotifies)
        {
            Application app(ApplicationConfig{}, nullptr);
            int connected = 0, disconnected = 0;
            ScopedObserver a(notifications::kScreenDidConnect, nullptr, [&](const Notification&) { ++connected; });
            ScopedObserver b(notifications::kScreenDidDisconnect, nullptr,
                             [&](const Notification&) { ++disconnected; });
            std::vector<Screen*> extra;
            // The main screen takes one of the eight places, so of these eight attempts seven
            // succeed and the last returns null without a notification.
            for (int i = 0; i < 8; ++i)
                extra.push_back(Screen::Connect(std::make_unique<Screen>(Size{1920, 1080}, 1, 1, 60)));
            EXPECT_EQ(connected, 7);
            EXPECT_EQ(extra.back(), nullptr);
            EXPECT_EQ(Screen::Screens().size(), 8u);
            EXPECT_TRUE(Screen::Disconnect(extra[0]));
            // The main screen cannot be disconnected. The refusal posts nothing, which is why the
            // count below is 1 and seven screens remain.
            EXPECT_FALSE(Screen::Disconnect(Screen::Main()));
            EXPECT_EQ(disconnected, 1);
            EXPECT_EQ(Screen::Screens().size(), 7u);
        }

        // Gives each test an application with a visible key window, but neither launches nor runs
        // it: rotation is handled directly in the calls the tests make, without a turn of the
        // loop.
        class OrientationTest : public ::testing::Test
        {
          protected:
            OrientationTest() : m_App(ApplicationConfig{}, &m_Delegate)
            {
                m_Window = std::make_unique<Window>(Screen::Main()->bounds());
                m_Window->makeKeyAndVisible();
            }
            // The order of these members matters: the application takes the delegate's address
            // when it is built, and the window needs the application's main screen. Destruction
            // runs the other way, window first and delegate last.
            RecordingDelegate m_Delegate;
            Application m_App;
            std::unique_ptr<Window> m_Window;
        };

        TEST_F(OrientationTest, AFixedRootControllerTurnsTheInterfaceToWhatItSupports)
        {
            // Only bit 3 is set, so portrait is not supported and setting the root turns the
            // interface at once, with no move of the device. Screen, window and view must all take
            // the new size.
            MaskController landscapeRight(1 << 3);
            m_Window->setRootViewController(&landscapeRight);
            EXPECT_EQ(m_App.statusBarOrientation(), 3);
            EXPECT_EQ(Screen::Main()->bounds().size, (Size{667, 375}));
            EXPECT_EQ(m_Window->bounds().size, (Size{667, 375}));
            EXPECT_EQ(landscapeRight.view()->bounds().size, (Size{667, 375}));
            EXPECT_EQ(landscapeRight.appeared, 1);

            MaskController portrait(1 << 1);
            m_Window->setRootViewController(&portrait);
            EXPECT_EQ(m_App.statusBarOrientation(), 1);
            EXPECT_EQ(m_Delegate.log.back(), "statusBar 1");
            // Replacing the root swaps the views as well: the new one hangs in the window and the
            // old one has no superview left.
            EXPECT_EQ(portrait.view()->superview(), m_Window.get());
            EXPECT_EQ(landscapeRight.view()->superview(), nullptr);
        }

        TEST_F(OrientationTest, DeviceRotationTurnsAnAutorotatingInterface)
        {
            MaskController all(30);
            m_Window->setRootViewController(&all);
            Device::Current().setOrientation(3);
            EXPECT_EQ(m_App.statusBarOrientation(), 3);
            ASSERT_EQ(all.transitions.size(), 1u);
            EXPECT_EQ(all.transitions[0], (Size{667, 375}));
            // Told before the turn, completed after it.
            EXPECT_EQ(all.orientationAtTransition, 1);
            EXPECT_EQ(all.completedAt, 3);
            // A quarter turn: atan2(b, a) = 90 degrees.
            EXPECT_NEAR(std::atan2(all.targets[0].b, all.targets[0].a) * 180 / M_PI, 90, 1e-9);
            Device::Current().setOrientation(1);
            // Targets are relative to the orientation being left, not to portrait: going back from
            // 3 to 1 is a quarter turn the other way, hence -90.
            EXPECT_NEAR(std::atan2(all.targets[1].b, all.targets[1].a) * 180 / M_PI, -90, 1e-9);
            Device::Current().setOrientation(2);
            // A half turn may come out of atan2 as 180 or as -180, depending on the sign of a
            // rounding error in b, so only its size is checked.
            EXPECT_NEAR(std::fabs(std::atan2(all.targets[2].b, all.targets[2].a) * 180 / M_PI), 180, 1e-9);
        }

        TEST_F(OrientationTest, RotationsOutsideTheAllowedMasksAreRefused)
        {
            MaskController portraitOnly(1 << 1);
            m_Window->setRootViewController(&portraitOnly);
            // Refused by the controller alone: its mask is 2 and orientation 4 is bit 16, while
            // the delegate still allows all four. No transition may be announced for a refused
            // turn.
            Device::Current().setOrientation(4);
            EXPECT_EQ(m_App.statusBarOrientation(), 1);
            EXPECT_TRUE(portraitOnly.transitions.empty());

            MaskController all(30);
            m_Window->setRootViewController(&all);
            // Now the controller allows everything and the delegate has 2 + 8 = 10. A turn needs
            // both masks: 4 (bit 16) is missing from 10 and is refused, while 3 (bit 8) is in
            // both.
            m_Delegate.allowedMask = (1 << 1) | (1 << 3);
            // Puts the device back to 1 after the earlier 4, so the next call is a real change of
            // orientation.
            Device::Current().setOrientation(1);
            Device::Current().setOrientation(4); // the application does not allow 4
            EXPECT_EQ(m_App.statusBarOrientation(), 1);
            Device::Current().setOrientation(3);
            EXPECT_EQ(m_App.statusBarOrientation(), 3);
            // Face up is no interface orientation.
            Device::Current().setOrientation(5);
            EXPECT_EQ(m_App.statusBarOrientation(), 3);
        }

        TEST(Application, PostedNotificationsReachObserversOfThatNameAndObject)
        {
            auto& nc = NotificationCenter::Default();
            int a = 0, b = 0, any = 0;
            int objA = 0, objB = 0;
            ScopedObserver t1("Ping", &objA, [&](const Notification&) { ++a; });
            ScopedObserver t2("Ping", &objB, [&](const Notification&) { ++b; });
            // A null object matches any sender, so this observer sees both Ping posts, while the
            // first two see only those sent for their own object. None of them hears Pong.
            ScopedObserver t3("Ping", nullptr,
                              [&](const Notification& n)
                              {
                                  ++any;
                                  // The Pong post carries no "k"; reading it without a check works
                                  // because this observer is called for Ping only.
                                  EXPECT_EQ(n.userInfo.find("k")->asInteger(), 5);
                                  nc.removeObserver(t2.token()); // removal during a post takes effect at once
                              });
            nc.post("Ping", &objA, Value::Dictionary({{"k", Value::Integer(5)}}));
            nc.post("Ping", &objB, Value::Dictionary({{"k", Value::Integer(5)}}));
            nc.post("Pong", &objA);
            EXPECT_EQ(a, 1);
            // Zero although a Ping was sent for objB: the third observer had removed this one
            // during the earlier post for objA.
            EXPECT_EQ(b, 0);
            EXPECT_EQ(any, 2);
        }
    } // namespace
} // namespace hk

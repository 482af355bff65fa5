/*
 * These tests inject touch samples into an Application, run its turns and compare the handler
 * calls a view received with what was expected. The fixture sets up a key window with a recording
 * view that copies the state of the touches at the moment of each call, since the touches
 * themselves go on changing. Injected samples are seen by the view once a turn has run, so the
 * number of turns between injections decides what shares an event and how much time passes between
 * taps. Two table-driven suites cover tap counts and samples held back after a press; the
 * remaining tests cover phases, lifetime, hit-testing, cancelling and force.
 */
#include "platform/hostkit/Application.h"
#include "platform/hostkit/DeviceProfile.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/TouchDispatcher.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hk
{
    namespace
    {
        // One handler call as plain values. Entry i of fingers, tapCounts, forces and
        // maximumForces describes the same touch; allPhases covers the whole event, in the order
        // the fingers went down.
        struct Call
        {
            std::string handler;
            std::vector<int> fingers;                  // the changed touches
            std::vector<int> tapCounts;                // of the changed touches
            std::vector<double> forces, maximumForces; // of the changed touches
            std::vector<TouchPhase> allPhases;
            Point firstLocation;
            double timestamp = 0;
        };

        // Stands in for a real view and keeps its calls in order of arrival. Tests clear the list
        // when earlier calls would get in the way.
        class RecordingView : public View
        {
          public:
            using View::View;
            std::vector<Call> calls;

            void record(const char* name, const TouchSet& touches, const TouchEvent& event)
            {
                Call c;
                c.handler = name;
                for (Touch* t : touches)
                {
                    c.fingers.push_back(t->finger());
                    c.tapCounts.push_back(t->tapCount());
                    c.forces.push_back(t->force());
                    c.maximumForces.push_back(t->maximumPossibleForce());
                }
                for (Touch* t : event.allTouches())
                    c.allPhases.push_back(t->phase());
                // Relies on the set never being empty, which the dispatcher ensures by skipping
                // phases without touches. The location is in this view's own coordinates.
                c.firstLocation = touches.front()->locationInView(this);
                c.timestamp = event.timestamp();
                calls.push_back(c);
            }
            void touchesBegan(const TouchSet& t, const TouchEvent& e) override { record("began", t, e); }
            void touchesMoved(const TouchSet& t, const TouchEvent& e) override { record("moved", t, e); }
            void touchesEnded(const TouchSet& t, const TouchEvent& e) override { record("ended", t, e); }
            void touchesCancelled(const TouchSet& t, const TouchEvent& e) override { record("cancelled", t, e); }
        };

        // m_App is declared first, so it is built before the window and view and destroyed after
        // them.
        class TouchTest : public ::testing::Test
        {
          protected:
            TouchTest() : m_App(ApplicationConfig{}, nullptr)
            {
                m_Window = std::make_unique<Window>(Screen::Main()->bounds());
                m_View = std::make_unique<RecordingView>(m_Window->bounds());
                // Several tests press two fingers on this view; without the flag the second one
                // would be dropped.
                m_View->multipleTouchEnabled = true;
                m_Window->addSubview(m_View.get());
                // The dispatcher hit-tests the key window alone and skips a hidden one, so without
                // this call no touch would find a view.
                m_Window->makeKeyAndVisible();
            }

            // The default 0,0 suits cancelled samples, whose location is not read.
            void Inject(int finger, TouchPhase phase, double x = 0, double y = 0)
            {
                TouchSample s;
                s.finger = finger;
                s.phase = phase;
                s.location = {x, y};
                m_App.injectTouch(s);
            }

            Application m_App;
            std::unique_ptr<Window> m_Window;
            std::unique_ptr<RecordingView> m_View;
        };

        // A row of the tables below; the finger is given elsewhere.
        struct Step
        {
            int tick; // turn (60 per second) in which the sample is injected
            TouchPhase phase;
            double x, y;
        };

        struct TapCase
        {
            const char* name;
            std::vector<Step> steps;
            // One expected count per began in the steps, in order.
            std::vector<int> tapCountsAtBegan;
        };

        // A test name from a case's name: what is not a letter or digit becomes '_'.
        template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info)
        {
            // GoogleTest takes only letters, digits and underscores in these names and wants them
            // unique within a suite, so two cases must not differ in punctuation alone. "press,
            // moves and release" becomes "press__moves_and_release".
            std::string n = info.param.name;
            for (char& ch : n)
                if (!isalnum(static_cast<unsigned char>(ch)))
                    ch = '_';
            return n;
        }

        constexpr TouchPhase B = TouchPhase::Began, M = TouchPhase::Moved, E = TouchPhase::Ended,
                             C = TouchPhase::Cancelled;

        class TapCountTest : public TouchTest, public ::testing::WithParamInterface<TapCase>
        {
        };

        // Replays the steps with finger 1 and collects the tap count of each began. Steps must be
        // sorted by tick, since the loop can only move forward.
        TEST_P(TapCountTest, CountsTapsCloseInTimeAndPlace)
        {
            const TapCase& c = GetParam();
            int tick = 0;
            for (const Step& s : c.steps)
            {
                // A sample injected at tick n is delivered by the turn that follows, so the time
                // between two samples is their difference in ticks over 60.
                while (tick < s.tick)
                {
                    m_App.runTurns(1);
                    ++tick;
                }
                Inject(1, s.phase, s.x, s.y);
            }
            // Delivers the last step, which the loop has only injected.
            m_App.runTurns(1);
            std::vector<int> counts;
            for (const Call& call : m_View->calls)
                if (call.handler == "began")
                    counts.push_back(call.tapCounts.at(0));
            EXPECT_EQ(counts, c.tapCountsAtBegan);
        }

        // Time runs from the end of one tap to the next began. Just inside is 21 - 1 = 20 ticks,
        // 0.333 s, under the 0.35 s limit; just outside is 22 ticks, 0.367 s. "double" lands 11.2
        // points away, within 45, while "far apart" is 100 points off. The drag ends 100 points
        // from its start and the cancelled touch is no tap, so in both cases the next began counts
        // 1 although it is close in time and place.
        INSTANTIATE_TEST_SUITE_P(
            Table, TapCountTest,
            ::testing::Values(
                TapCase{"single", {{0, B, 100, 100}, {1, E, 100, 100}}, {1}},
                TapCase{"double", {{0, B, 100, 100}, {1, E, 100, 100}, {5, B, 110, 95}, {6, E, 110, 95}}, {1, 2}},
                TapCase{
                    "triple",
                    {{0, B, 50, 50}, {1, E, 50, 50}, {4, B, 52, 50}, {5, E, 52, 50}, {8, B, 50, 54}, {9, E, 50, 54}},
                    {1, 2, 3}},
                TapCase{"far apart", {{0, B, 100, 100}, {1, E, 100, 100}, {3, B, 200, 100}, {4, E, 200, 100}}, {1, 1}},
                TapCase{"too late", {{0, B, 100, 100}, {1, E, 100, 100}, {31, B, 100, 100}, {32, E, 100, 100}}, {1, 1}},
                TapCase{"first was a drag",
                        {{0, B, 100, 100}, {1, M, 200, 100}, {2, E, 200, 100}, {4, B, 100, 100}, {5, E, 100, 100}},
                        {1, 1}},
                TapCase{"first was cancelled",
                        {{0, B, 100, 100}, {1, C, 0, 0}, {3, B, 100, 100}, {4, E, 100, 100}},
                        {1, 1}},
                TapCase{"just inside the interval",
                        {{0, B, 10, 10}, {1, E, 10, 10}, {21, B, 10, 10}, {22, E, 10, 10}},
                        {1, 2}},
                TapCase{"just outside the interval",
                        {{0, B, 10, 10}, {1, E, 10, 10}, {23, B, 10, 10}, {24, E, 10, 10}},
                        {1, 1}}),
            CaseName<TapCase>);

        // Four turns give four events. Both presses fit into one because the fingers differ, and
        // the view gets them as one call with two touches.
        TEST_F(TouchTest, PhasesAreGroupedPerEventWithStationaryOthers)
        {
            Inject(1, B, 10, 10);
            Inject(2, B, 300, 200);
            m_App.runTurns(1);
            Inject(1, M, 20, 15);
            m_App.runTurns(1);
            Inject(2, E, 300, 210);
            m_App.runTurns(1);
            Inject(1, C);
            m_App.runTurns(1);

            const auto& calls = m_View->calls;
            ASSERT_EQ(calls.size(), 4u);
            EXPECT_EQ(calls[0].handler, "began");
            EXPECT_EQ(calls[0].fingers, (std::vector<int>{1, 2}));
            EXPECT_EQ(calls[1].handler, "moved");
            EXPECT_EQ(calls[1].fingers, (std::vector<int>{1}));
            // Finger 1 went down first, so its phase comes first.
            EXPECT_EQ(calls[1].allPhases, (std::vector<TouchPhase>{M, TouchPhase::Stationary}));
            EXPECT_EQ(calls[1].firstLocation, (Point{20, 15}));
            EXPECT_EQ(calls[2].handler, "ended");
            EXPECT_EQ(calls[2].allPhases, (std::vector<TouchPhase>{TouchPhase::Stationary, E}));
            EXPECT_EQ(calls[3].handler, "cancelled");
            EXPECT_EQ(calls[3].allPhases, (std::vector<TouchPhase>{C})); // the ended touch is gone
            EXPECT_EQ(m_App.touches().activeCount(), 0u);
            // Timestamps are the host clock's ticks.
            EXPECT_NEAR(calls[0].timestamp, 1.0 / 60, 1e-9);
            // Four turns at 60 per second: the timestamp is that of the turn that delivered the
            // event.
            EXPECT_NEAR(calls[3].timestamp, 4.0 / 60, 1e-9);
        }

        // The shared pointer taken in the began handler is what keeps the touch alive once the
        // dispatcher removes it after the end.
        TEST_F(TouchTest, ARetainedTouchOutlivesItsEndWithItsLastState)
        {
            struct Keeper : RecordingView
            {
                using RecordingView::RecordingView;
                std::vector<std::shared_ptr<Touch>> kept;
                void touchesBegan(const TouchSet& t, const TouchEvent& e) override
                {
                    // The event passes bare pointers, so the reference has to be taken while the
                    // handler runs.
                    kept.push_back(t[0]->retain());
                    RecordingView::touchesBegan(t, e);
                }
            } keeper(m_Window->bounds());
            // Added after m_View and covering it, so the hit test finds this view first.
            m_Window->addSubview(&keeper);
            Inject(3, B, 10, 10);
            m_App.runTurns(1);
            Inject(3, E, 40, 10);
            // The first turn delivers the end and removes the touch; the second shows that its
            // state stays put afterwards.
            m_App.runTurns(2);
            ASSERT_EQ(keeper.kept.size(), 1u);
            EXPECT_EQ(m_App.touches().activeCount(), 0u);
            EXPECT_EQ(keeper.kept[0]->phase(), TouchPhase::Ended);
            // Asking with null gives window points and involves no view, which may be gone by the
            // time a kept touch is read.
            EXPECT_EQ(keeper.kept[0]->locationInView(nullptr), (Point{40, 10}));
            // The end moved the touch from 10,10 to 40,10, so the old location became the previous
            // one.
            EXPECT_EQ(keeper.kept[0]->previousLocationInView(nullptr), (Point{10, 10}));
        }

        // Samples injected in one tick, and the handler calls each following tick brings
        // (handler, first changed finger, its location).
        struct HeldCase
        {
            const char* name;
            std::vector<std::pair<int, Step>> samples; // finger, sample (tick unused)
            // Its length also sets how many ticks are run. An empty entry demands that the tick
            // brings no call.
            std::vector<std::vector<std::string>> callsPerTick;
        };

        class PressInOneTickTest : public TouchTest, public ::testing::WithParamInterface<HeldCase>
        {
        };

        // Injects all samples of a case at once and then checks tick by tick which calls come out.
        TEST_P(PressInOneTickTest, WhatFollowsAPressWaitsForTheNextTick)
        {
            const HeldCase& c = GetParam();
            // Finger 9 is already down where the case needs one.
            Inject(9, B, 300, 400);
            // Finger 9 needs a turn of its own: if it were pressed together with the case's
            // samples, its moves would be held back as well.
            m_App.runTurns(1);
            m_View->calls.clear();
            for (const auto& [finger, s] : c.samples)
                Inject(finger, s.phase, s.x, s.y);
            for (size_t tick = 0; tick < c.callsPerTick.size(); ++tick)
            {
                // Leaves just this tick's calls to compare.
                m_View->calls.clear();
                m_App.runTurns(1);
                std::vector<std::string> got;
                // Builds text such as "moved 1 30,20", so a failure prints readably. The cast to
                // int loses nothing, as the tables use whole numbers.
                for (const Call& call : m_View->calls)
                    got.push_back(call.handler + " " + std::to_string(call.fingers.at(0)) + " " +
                                  std::to_string(int(call.firstLocation.x)) + "," +
                                  std::to_string(int(call.firstLocation.y)));
                EXPECT_EQ(got, c.callsPerTick[tick]) << "tick " << tick;
            }
            // Nothing may still be waiting after the listed ticks.
            EXPECT_EQ(m_App.touches().pendingCount(), 0u);
        }

        // In the second case the held samples all repeat finger 1, so the next tick delivers three
        // separate events and no move is merged away. In "tap and press again" the second press
        // holds its own move back for one more tick. In the last case the second move of finger 9
        // closes the batch, so the first event carries the press and the move to 310 and a second
        // event the move to 320, all in one tick.
        INSTANTIATE_TEST_SUITE_P(
            Table, PressInOneTickTest,
            ::testing::Values(
                HeldCase{"press and move",
                         {{1, {0, B, 10, 20}}, {1, {0, M, 30, 20}}},
                         {{"began 1 10,20"}, {"moved 1 30,20"}, {}}},
                HeldCase{"press, moves and release",
                         {{1, {0, B, 10, 20}}, {1, {0, M, 30, 20}}, {1, {0, M, 50, 20}}, {1, {0, E, 50, 20}}},
                         {{"began 1 10,20"}, {"moved 1 30,20", "moved 1 50,20", "ended 1 50,20"}, {}}},
                HeldCase{"tap", {{1, {0, B, 10, 20}}, {1, {0, E, 10, 20}}}, {{"began 1 10,20"}, {"ended 1 10,20"}}},
                HeldCase{"tap and press again",
                         {{1, {0, B, 10, 20}}, {1, {0, E, 10, 20}}, {1, {0, B, 12, 20}}, {1, {0, M, 40, 20}}},
                         {{"began 1 10,20"}, {"ended 1 10,20", "began 1 12,20"}, {"moved 1 40,20"}}},
                // Other fingers are not held back by a press.
                HeldCase{"press beside a moving finger",
                         {{1, {0, B, 10, 20}}, {9, {0, M, 310, 400}}, {1, {0, M, 30, 20}}, {9, {0, M, 320, 400}}},
                         {{"began 1 10,20", "moved 9 310,400", "moved 9 320,400"}, {"moved 1 30,20"}}}),
            CaseName<HeldCase>);

        // What holds samples back is the turn number, not the number of deliveries. The extra pass
        // sees the same turn, so finger 1 still counts as just pressed and its move stays queued
        // until the next turn.
        TEST_F(TouchTest, AnExtraInputPassInTheTickOfThePressHoldsTheMoveBack)
        {
            Inject(1, B, 10, 20);
            Inject(1, M, 30, 20);
            m_App.runTurns(1);
            // The display link's extra input pass runs inside the same tick.
            m_App.runLoop().acceptInput();
            ASSERT_EQ(m_View->calls.size(), 1u);
            m_App.runTurns(1);
            ASSERT_EQ(m_View->calls.size(), 2u);
            EXPECT_EQ(m_View->calls[1].handler, "moved");
        }

        // Neither case changes a touch, so no event is made and no handler runs.
        TEST_F(TouchTest, SamplesForFingersThatAreNotDownAreIgnored)
        {
            Inject(7, M, 10, 10);
            Inject(7, E, 10, 10);
            m_App.runTurns(1);
            EXPECT_TRUE(m_View->calls.empty());
            // A second began for a finger already down changes nothing.
            Inject(1, B, 10, 10);
            m_App.runTurns(1);
            // The repeated began does not move the touch to 50,50 or start a new one; the single
            // call is that of the first press.
            Inject(1, B, 50, 50);
            m_App.runTurns(1);
            EXPECT_EQ(m_View->calls.size(), 1u);
        }

        // The view is chosen at the began and kept, while locations are converted for that view
        // even outside its bounds.
        TEST_F(TouchTest, TouchesGoToTheHitViewInItsCoordinatesAndStayWithIt)
        {
            RecordingView child(MakeRect(100, 50, 40, 40));
            m_View->addSubview(&child);
            Inject(1, B, 110, 60);
            m_App.runTurns(1);
            Inject(1, M, 300, 300); // leaves the child's rectangle: still the child's touch
            m_App.runTurns(1);
            ASSERT_EQ(child.calls.size(), 2u);
            EXPECT_EQ(child.calls[0].firstLocation, (Point{10, 10}));
            // 300,300 in the window less the child's origin 100,50.
            EXPECT_EQ(child.calls[1].firstLocation, (Point{200, 250}));
            EXPECT_TRUE(m_View->calls.empty());
            // Hidden views take no touches; the one below does.
            Inject(1, E, 300, 300);
            // Set before the turn runs, since the hit test takes place on delivery. The end of
            // finger 1 still belongs to the child, chosen at its began, so m_View receives just
            // the press of finger 2.
            child.hidden = true;
            Inject(2, B, 110, 60);
            m_App.runTurns(1);
            EXPECT_EQ(m_View->calls.size(), 1u);
        }

        // Both presses are in one batch. Finger 1 is already active when finger 2 is looked at,
        // which makes the view busy.
        TEST_F(TouchTest, AViewWithoutMultipleTouchGetsOnlyTheFirstFinger)
        {
            m_View->multipleTouchEnabled = false;
            Inject(1, B, 10, 10);
            Inject(2, B, 20, 20);
            m_App.runTurns(1);
            ASSERT_EQ(m_View->calls.size(), 1u);
            EXPECT_EQ(m_View->calls[0].fingers, (std::vector<int>{1}));
        }

        TEST_F(TouchTest, ResigningActiveCancelsTouchesAndIgnoringDropsNewOnes)
        {
            ASSERT_TRUE(m_App.launch());
            Inject(1, B, 10, 10);
            m_App.runTurns(1);
            m_App.resignActive();
            // No turn has run since resignActive(), so the cancelled call must have been made
            // inside it.
            ASSERT_EQ(m_View->calls.size(), 2u);
            EXPECT_EQ(m_View->calls[1].handler, "cancelled");
            // The count stays at 2, so the press of finger 2 never reaches the view.
            m_App.ignoringInteractionEvents = true;
            Inject(2, B, 10, 10);
            m_App.runTurns(1);
            EXPECT_EQ(m_View->calls.size(), 2u);
        }

        // Which force a touch reports follows the screen it began on: a force-sensing screen
        // reads a plain finger as an average press and a lifted one as none, and keeps a force
        // the sample brings; a screen without it reports none, whatever the sample says; a
        // stylus brings its own everywhere.
        TEST_F(TouchTest, ATouchsForceFollowsWhetherItsScreenSensesForce)
        {
            // The sample's values and the results expected for them; the ended sample is sent
            // without force in every case.
            struct Case
            {
                const char* name;
                bool forceTouch;
                TouchType type;
                double sampleForce, sampleMaximum; // 0, 0: the sample brings no force
                double pressed, maximum;           // reported while down (began and moved)
                double lifted, liftedMaximum;      // reported by the ended sample (no force of its own)
            };
            // A lifted finger on a force screen reads 0 but keeps the screen's maximum. A stylus
            // reports exactly what its sample says, so its ended sample, which brings none, gives
            // 0 for both.
            const Case cases[] = {
                {"plain finger, force screen", true, TouchType::Direct, 0, 0, 1, kForceTouchMaximumForce, 0,
                 kForceTouchMaximumForce},
                {"scripted force, force screen", true, TouchType::Direct, 0.25, kForceTouchMaximumForce, 0.25,
                 kForceTouchMaximumForce, 0, kForceTouchMaximumForce},
                {"plain finger, plain screen", false, TouchType::Direct, 0, 0, 0, 0, 0, 0},
                {"scripted force, plain screen", false, TouchType::Direct, 0.25, kForceTouchMaximumForce, 0, 0, 0, 0},
                {"stylus, plain screen", false, TouchType::Stylus, 2, 4, 2, 4, 0, 0},
            };
            for (const Case& c : cases)
            {
                DeviceProfile profile = DefaultDeviceProfile();
                profile.forceTouch = c.forceTouch;
                Screen screen(profile);
                // Has to precede the press, because the dispatcher reads the screen's capability
                // once, when a touch begins.
                m_Window->setScreen(&screen);
                m_View->calls.clear();
                for (TouchPhase phase : {B, M, E})
                {
                    TouchSample s;
                    s.finger = 1;
                    s.phase = phase;
                    s.location = {10, 10};
                    s.type = c.type;
                    if (phase != E)
                    {
                        s.force = c.sampleForce;
                        s.maximumPossibleForce = c.sampleMaximum;
                    }
                    m_App.injectTouch(s);
                    // One turn per phase gives one call per phase, so calls 0, 1 and 2 are began,
                    // moved and ended.
                    m_App.runTurns(1);
                }
                // The screen is local to this pass, so the window must leave it before the scope
                // ends. It comes before the ASSERT, which returns from the test on failure.
                m_Window->setScreen(Screen::Main());
                ASSERT_EQ(m_View->calls.size(), 3u) << c.name;
                for (size_t i = 0; i < 2; ++i)
                {
                    EXPECT_DOUBLE_EQ(m_View->calls[i].forces.at(0), c.pressed) << c.name << " " << i;
                    EXPECT_DOUBLE_EQ(m_View->calls[i].maximumForces.at(0), c.maximum) << c.name << " " << i;
                }
                EXPECT_DOUBLE_EQ(m_View->calls[2].forces.at(0), c.lifted) << c.name << " ended";
                EXPECT_DOUBLE_EQ(m_View->calls[2].maximumForces.at(0), c.liftedMaximum) << c.name << " ended";
            }
        }

        // The child goes away between the press and the later samples. Its touch loses its view
        // but stays known until the end arrives.
        TEST_F(TouchTest, DestroyingAViewWhileItIsTouchedIsSafe)
        {
            auto child = std::make_unique<RecordingView>(MakeRect(0, 0, 50, 50));
            m_View->addSubview(child.get());
            Inject(1, B, 10, 10);
            m_App.runTurns(1);
            child.reset();
            Inject(1, M, 20, 20);
            Inject(1, E, 20, 20);
            // The press was delivered in an earlier turn, so the move and the end both go through
            // now. They must not fall to m_View either, although it lies under the finger: a touch
            // is not handed to another view.
            m_App.runTurns(1);
            EXPECT_TRUE(m_View->calls.empty());
        }
    } // namespace
} // namespace hk

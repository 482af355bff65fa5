// Enhanced touch over a manager with a touchscreen fed touch events ("TOUC" records): fingers,
// the touches of each update, touch histories and the finger callbacks.
#include "input/Devices/InputManager.h"
#include "input/EnhancedTouch/EnhancedTouch.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Processors/InputProcessors.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace enhanced_touch_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::EnhancedTouch;

    class EnhancedTouchTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            screen = &dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
            EnhancedTouchActivation::Enable();
        }
        void TearDown() override
        {
            while (EnhancedTouchActivation::enabled())
                EnhancedTouchActivation::Disable();
        }

        // Queues one touch record for the next update.
        void Send(int32_t id, TouchPhase phase, float x, float y)
        {
            TouchState touch;
            touch.touchId = id;
            touch.SetPhase(phase);
            touch.position = {x, y};
            const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(sizeof(touch));
            LowLevel::InputEvent* event = m_Pending.AllocateEvent(size);
            m_Time += 0.01;
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, screen->deviceId(), m_Time);
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = TouchState::kFormat;
            std::memcpy(stateEvent->state(), &touch, sizeof(touch));
        }
        void Update()
        {
            manager.Update(InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();
        }
        static std::string Describe(const Touch& touch)
        {
            static const char* const phases[] = {"None", "Began", "Moved", "Ended", "Canceled", "Stationary"};
            return std::to_string(touch.touchId()) + " " + phases[int32_t(touch.phase())] + " (" +
                   std::to_string(int32_t(touch.delta().x)) + "," + std::to_string(int32_t(touch.delta().y)) + ")";
        }
        static std::vector<std::string> Active()
        {
            std::vector<std::string> touches;
            for (const Touch& touch : Touch::activeTouches())
                touches.push_back(Describe(touch));
            return touches;
        }

        InputManager manager;
        Touchscreen* screen = nullptr;

      private:
        LowLevel::InputEventBuffer m_Pending;
        double m_Time = 1.0;
    };

    TEST(EnhancedTouchManagerTest, AManagerThatGoesTakesItsFingersAndHistoriesAlong)
    {
        auto other = std::make_unique<InputManager>();
        auto& screen = dynamic_cast<Touchscreen&>(other->AddDevice("Touchscreen"));
        EnhancedTouchActivation::Enable();
        EXPECT_EQ(Touch::fingers().size(), size_t(screen.touches().Count()));
        other.reset();
        EXPECT_TRUE(Touch::fingers().empty());
        EXPECT_TRUE(EnhancedTouchActivation::enabled()) << "enabled as often as it was";
        // Neither touches the manager that went.
        EnhancedTouchActivation::Disable();
        EXPECT_FALSE(EnhancedTouchActivation::enabled());
    }

    TEST_F(EnhancedTouchTest, EnablingCountsAndFingersFollowTheTouchscreens)
    {
        EXPECT_EQ(Touch::fingers().size(), size_t(Touchscreen::kMaxTouches));
        EXPECT_EQ(Touch::fingers()[9]->index(), 9);
        auto& second = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        EXPECT_EQ(Touch::fingers().size(), size_t(2 * Touchscreen::kMaxTouches));
        EXPECT_EQ(&Touch::fingers()[10]->screen(), &second);
        manager.RemoveDevice(second);
        EXPECT_EQ(Touch::fingers().size(), size_t(Touchscreen::kMaxTouches));

        EnhancedTouchActivation::Enable();
        EnhancedTouchActivation::Disable();
        EXPECT_TRUE(EnhancedTouchActivation::enabled());
        EnhancedTouchActivation::Disable();
        EXPECT_FALSE(EnhancedTouchActivation::enabled());
        EXPECT_TRUE(Touch::fingers().empty());
        EnhancedTouchActivation::Disable();
        EXPECT_FALSE(EnhancedTouchActivation::enabled());
    }

    // Removing a touchscreen or a finger callback moves the last one of its list into the gap;
    // the fingers keep the order their screens were added in.
    TEST_F(EnhancedTouchTest, ARemovalMovesTheLastScreenOrCallbackIntoTheGap)
    {
        auto& second = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        auto& third = dynamic_cast<Touchscreen&>(manager.AddDevice("Touchscreen"));
        manager.RemoveDevice(*screen);
        EXPECT_EQ(Touch::screens(), (std::vector<Touchscreen*>{&third, &second}));
        ASSERT_EQ(Touch::fingers().size(), size_t(2 * Touchscreen::kMaxTouches));
        EXPECT_EQ(&Touch::fingers()[0]->screen(), &second);
        EXPECT_EQ(&Touch::fingers()[Touchscreen::kMaxTouches]->screen(), &third);

        std::string order;
        std::vector<int32_t> ids;
        for (const char name : {'a', 'b', 'c'})
            ids.push_back(Touch::AddFingerDown([&order, name](Finger&) { order += name; }));
        Touch::RemoveFingerCallback(ids[0]);
        screen = &second;
        Send(1, TouchPhase::Began, 10, 10);
        Update();
        EXPECT_EQ(order, "cb");
        Touch::RemoveFingerCallback(ids[1]);
        Touch::RemoveFingerCallback(ids[2]);
        Touch::RemoveFingerCallback(ids[2]); // no longer listed: nothing to do
        EXPECT_THROW(Touch::RemoveFingerCallback(0), ArgumentNullException) << "no callback's id";
        EXPECT_THROW(Touch::AddFingerUp(nullptr), ArgumentNullException);
    }

    // Fingers record in the update types of the mode they were built under: a settings change to
    // another mode discards every history and builds the fingers again; one keeping the mode
    // leaves the records alone.
    TEST_F(EnhancedTouchTest, ANewUpdateModeRebuildsTheFingersAndTheSameOneKeepsThem)
    {
        struct Row
        {
            EventProcessingMode mode;
            bool kept;
        };
        const Row rows[] = {{EventProcessingMode::InDynamicUpdate, true},
                            {EventProcessingMode::Manually, false},
                            {EventProcessingMode::InFixedUpdate, false}};
        const InputSettings saved = InputSettings::current();
        for (const Row& row : rows)
        {
            SCOPED_TRACE(int32_t(row.mode));
            InputSettings::current() = saved;
            manager.ApplySettings();
            Send(1, TouchPhase::Began, 100, 100);
            Update();
            ASSERT_TRUE(Touch::fingers()[0]->lastTouch().valid());
            Finger* before = Touch::fingers()[0];

            InputSettings::current().updateMode = row.mode;
            manager.ApplySettings();
            ASSERT_EQ(Touch::fingers().size(), size_t(Touchscreen::kMaxTouches));
            EXPECT_EQ(Touch::fingers()[0]->lastTouch().valid(), row.kept);
            if (row.kept)
            {
                EXPECT_EQ(Touch::fingers()[0], before);
            }
            EXPECT_EQ(Touch::activeTouches().size(), row.kept ? size_t(1) : size_t(0));

            // Ends the touch for the next row.
            InputSettings::current() = saved;
            manager.ApplySettings();
            Send(1, TouchPhase::Ended, 100, 100);
            Update();
            Update();
        }
        InputSettings::current() = saved;
        manager.ApplySettings();
    }

    TEST_F(EnhancedTouchTest, ActiveTouchesListEachTouchOfTheUpdateOnce)
    {
        std::vector<std::string> seen;
        const int32_t ids[] = {
            Touch::AddFingerDown([&](Finger& finger) { seen.push_back("down " + std::to_string(finger.index())); }),
            Touch::AddFingerMove([&](Finger& finger) { seen.push_back("move " + std::to_string(finger.index())); }),
            Touch::AddFingerUp([&](Finger& finger) { seen.push_back("up " + std::to_string(finger.index())); })};

        // Began, moved and ended within one update: listed once, ended, with the whole delta.
        Send(1, TouchPhase::Began, 100, 100);
        Send(1, TouchPhase::Moved, 110, 104);
        Send(1, TouchPhase::Ended, 112, 106);
        Update();
        EXPECT_EQ(Active(), std::vector<std::string>{"1 Ended (12,6)"});
        EXPECT_EQ(seen, (std::vector<std::string>{"down 0", "move 0", "up 0"}));
        for (int32_t id : ids)
            Touch::RemoveFingerCallback(id);
        Update();
        EXPECT_TRUE(Active().empty());
        EXPECT_TRUE(Touch::activeFingers().empty());

        // A touch that gets no event in an update stays, stationary without delta.
        Send(2, TouchPhase::Began, 10, 10);
        Update();
        EXPECT_EQ(Active(), std::vector<std::string>{"2 Began (0,0)"});
        Update();
        EXPECT_EQ(Active(), std::vector<std::string>{"2 Stationary (0,0)"});
        // Asked again in the same update: the same touches.
        EXPECT_EQ(Touch::activeTouches()[0], Touch::activeTouches()[0]);
        EXPECT_EQ(Touch::activeFingers().size(), 1u);

        // A quick release in place is a tap: of the two writes that pulse it only the one with
        // the tap set is a record.
        Finger& finger = *Touch::fingers()[0];
        const int32_t before = finger.stateHistory().Count();
        Send(2, TouchPhase::Ended, 10, 10);
        Update();
        EXPECT_EQ(finger.stateHistory().Count(), before + 1);
        EXPECT_TRUE(finger.lastTouch().isTap());
        EXPECT_EQ(finger.lastTouch().tapCount(), 1);

        // The next touch in that slot keeps the tap count; its end without a tap is still its end.
        int32_t ups = 0;
        const int32_t up = Touch::AddFingerUp([&](Finger&) { ++ups; });
        Send(3, TouchPhase::Began, 10, 10);
        Update();
        Send(3, TouchPhase::Moved, 60, 10);
        Update();
        Send(3, TouchPhase::Ended, 60, 10);
        Update();
        Touch::RemoveFingerCallback(up);
        EXPECT_EQ(ups, 1);
        EXPECT_EQ(finger.lastTouch().phase(), TouchPhase::Ended);
        EXPECT_FALSE(finger.lastTouch().isTap());
        Update();
        EXPECT_FALSE(finger.isActive());
    }

    TEST_F(EnhancedTouchTest, AHistoryListsTheTouchsEarlierRecordsNewestFirst)
    {
        Send(5, TouchPhase::Began, 0, 0);
        Update();
        Finger& finger = *Touch::fingers()[0];
        EXPECT_EQ(finger.lastTouch().history().Count(), 0) << "a touch that began has no history";
        Send(5, TouchPhase::Moved, 10, 0);
        Update();
        Send(5, TouchPhase::Moved, 30, 0);
        Update();
        const Touch last = finger.lastTouch();
        // A move of 20 in its own update: the earlier update's delta is not taken off it.
        EXPECT_FLOAT_EQ(last.delta().x, 20.0f);
        const TouchHistory history = last.history();
        ASSERT_EQ(history.Count(), 2);
        EXPECT_EQ(history[0].phase(), TouchPhase::Moved);
        EXPECT_FLOAT_EQ(history[0].screenPosition().x, 10.0f);
        EXPECT_EQ(history[1].phase(), TouchPhase::Began);
        EXPECT_THROW(history[2], ArgumentOutOfRangeException);
        // A newer record changes the history the view was made of. Two moves in one update:
        // each record keeps its own step of the sum the touchscreen builds.
        Send(5, TouchPhase::Moved, 40, 0);
        Send(5, TouchPhase::Moved, 45, 0);
        Update();
        EXPECT_THROW(history[0], InvalidOperationException);
        EXPECT_FLOAT_EQ(finger.lastTouch().delta().x, 5.0f);
        EXPECT_FLOAT_EQ(finger.lastTouch().history()[0].delta().x, 10.0f);
        EXPECT_FLOAT_EQ(Touch::activeTouches()[0].delta().x, 15.0f);
        EXPECT_THROW(Touch().history(), InvalidOperationException);

        // From the third record of an update on, a step is still only its own: 10, 5, 7 of 22.
        Send(5, TouchPhase::Moved, 55, 0);
        Send(5, TouchPhase::Moved, 60, 0);
        Send(5, TouchPhase::Moved, 67, 0);
        Update();
        const TouchHistory steps = finger.lastTouch().history();
        EXPECT_FLOAT_EQ(finger.lastTouch().delta().x, 7.0f);
        EXPECT_FLOAT_EQ(steps[0].delta().x, 5.0f);
        EXPECT_FLOAT_EQ(steps[1].delta().x, 10.0f);
        EXPECT_FLOAT_EQ(Touch::activeTouches()[0].delta().x, 22.0f);
    }

    // A touch of the active list is a copy kept apart from the finger's records; its history is
    // still the finger's, the same as that of the record it copies.
    TEST_F(EnhancedTouchTest, AnActiveTouchsHistoryIsItsFingersRecords)
    {
        Send(4, TouchPhase::Began, 0, 0);
        Send(9, TouchPhase::Began, 100, 0); // a second finger's copy sits next to the first's
        Update();
        Send(4, TouchPhase::Moved, 10, 0);
        Send(9, TouchPhase::Moved, 110, 0);
        Update();
        Send(4, TouchPhase::Moved, 30, 0);
        Update();
        ASSERT_EQ(Touch::activeTouches().size(), 2u);
        for (const Touch& active : Touch::activeTouches())
        {
            const TouchHistory expected = active.finger()->lastTouch().history();
            const TouchHistory history = active.history();
            ASSERT_EQ(history.Count(), expected.Count()) << active.touchId();
            for (int32_t i = 0; i < history.Count(); ++i)
            {
                EXPECT_EQ(history[i], expected[i]) << active.touchId() << " entry " << i;
                EXPECT_EQ(history[i].touchId(), active.touchId());
            }
        }
        EXPECT_EQ(Touch::activeTouches()[0].history().Count(), 2) << "a move and the touch's start";
    }

    // Touches that name the same record of the same finger are equal and hash alike; another
    // record of the finger is another touch.
    TEST_F(EnhancedTouchTest, EqualTouchesHashAlike)
    {
        Send(5, TouchPhase::Began, 0, 0);
        Update();
        Send(5, TouchPhase::Moved, 10, 0);
        Update();
        Finger& finger = *Touch::fingers()[0];
        const Touch last = finger.lastTouch();
        const Touch again = finger.lastTouch();
        EXPECT_TRUE(last == again);
        EXPECT_EQ(last.Hash(), again.Hash());
        const Touch earlier = last.history()[0];
        EXPECT_FALSE(earlier == last);
        EXPECT_NE(earlier.Hash(), last.Hash());
        EXPECT_EQ(Touch().Hash(), Touch().Hash());
        EXPECT_NE(Touch().Hash(), last.Hash());
    }

    // The enumerator walks a copy of the view newest first, ends after the last entry, starts
    // again after Reset, and throws once the history changed under it.
    TEST_F(EnhancedTouchTest, AHistorysEnumeratorWalksItsEntriesNewestFirst)
    {
        for (auto [phase, x] : {std::pair{TouchPhase::Began, 0.0f}, std::pair{TouchPhase::Moved, 10.0f},
                                std::pair{TouchPhase::Moved, 30.0f}})
        {
            Send(7, phase, x, 0);
            Update();
        }
        Finger& finger = *Touch::fingers()[0];
        TouchHistory::Enumerator walk = finger.lastTouch().history().GetEnumerator();
        EXPECT_THROW(walk.Current(), ArgumentOutOfRangeException) << "before the first MoveNext";
        std::vector<float> seen;
        for (int pass = 0; pass < 2; ++pass)
        {
            while (walk.MoveNext())
                seen.push_back(walk.Current().screenPosition().x);
            EXPECT_FALSE(walk.MoveNext());
            walk.Reset();
        }
        EXPECT_EQ((std::vector<float>{10.0f, 0.0f, 10.0f, 0.0f}), seen);
        TouchHistory::Enumerator empty = TouchHistory().GetEnumerator();
        EXPECT_FALSE(empty.MoveNext());
        ASSERT_TRUE(walk.MoveNext());
        Send(7, TouchPhase::Moved, 40, 0);
        Update();
        EXPECT_THROW(walk.Current(), InvalidOperationException);
    }
} // namespace enhanced_touch_tests

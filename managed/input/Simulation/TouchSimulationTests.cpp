// Touch simulation on the widget tests' fixture: a mouse of an input package manager fed state
// events, its presses and moves turned into touches of the simulation's own touchscreen.
#include "KolviEngine/GameObject.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Simulation/TouchSimulation.h"
#include "managed/ui/tests/WidgetTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace touch_simulation_tests
{
    namespace kis = KolviEngine::InputSystem;
    using kis::TouchPhase;
    using kis::EnhancedTouch::TouchSimulation;

    class TouchSimulationTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Manager = std::make_unique<kis::InputManager>();
            m_Mouse = &dynamic_cast<kis::Mouse&>(m_Manager->AddDevice("Mouse"));
            TouchSimulation::Enable();
            m_Screen = TouchSimulation::instance()->simulatedTouchscreen();
        }
        void TearDown() override
        {
            TouchSimulation::Destroy();
            m_Manager.reset();
            WidgetTest::TearDown();
        }
        // One update with the mouse at (x, y) and these buttons, `time` seconds on.
        void MouseAt(float x, float y, uint16_t buttons, double seconds = 0.01)
        {
            MouseAt(*m_Mouse, x, y, buttons, seconds);
        }
        void MouseAt(kis::Mouse& mouse, float x, float y, uint16_t buttons, double seconds = 0.01)
        {
            kis::MouseState state;
            state.position = {x, y};
            state.buttons = buttons;
            namespace ll = kis::LowLevel;
            const uint32_t total = ll::StateEvent::kStateOffset + uint32_t(sizeof(state));
            ll::InputEvent* event = m_Pending.AllocateEvent(total);
            m_Time += seconds;
            *event = ll::InputEvent::Make(ll::StateEvent::Type, total, mouse.deviceId(), m_Time);
            auto* stateEvent = reinterpret_cast<ll::StateEvent*>(event);
            stateEvent->stateFormat = kis::MouseState::kFormat;
            std::memcpy(stateEvent->state(), &state, sizeof(state));
            m_Manager->Update(kis::InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();
        }
        kis::TouchState Slot(int32_t i) { return m_Screen->touches()[i]->ReadUnprocessedValue(); }
        kis::TouchState Primary() { return m_Screen->primaryTouch->ReadUnprocessedValue(); }

        std::unique_ptr<kis::InputManager> m_Manager;
        kis::Mouse* m_Mouse = nullptr;
        kis::Touchscreen* m_Screen = nullptr;
        kis::LowLevel::InputEventBuffer m_Pending;
        double m_Time = 1.0;
    };

    TEST_F(TouchSimulationTest, AQuickClickInPlaceIsATapOfThePrimaryTouch)
    {
        ASSERT_NE(m_Screen, nullptr);
        // A radius of 20: the move of (10, 5) stays inside it.
        const float radiusSquared = kis::Touchscreen::s_TapRadiusSquared;
        kis::Touchscreen::s_TapRadiusSquared = 400.0f;
        EXPECT_EQ(TouchSimulation::instance()->m_NumPointers, 1) << "the mouse; the touchscreen is no pointer of it";
        MouseAt(100, 200, 0);
        MouseAt(100, 200, 1);
        EXPECT_EQ(Slot(0).touchId, 1);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Began);
        EXPECT_TRUE(Slot(0).isPrimaryTouch());
        EXPECT_FLOAT_EQ(Slot(0).startPosition.x, 100.0f);
        EXPECT_EQ(Primary().touchId, 1);
        MouseAt(110, 205, 1);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Moved);
        EXPECT_FLOAT_EQ(Slot(0).delta.x, 10.0f);
        EXPECT_FLOAT_EQ(Slot(0).delta.y, 5.0f);
        MouseAt(110, 205, 0);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Ended);
        EXPECT_EQ(Slot(0).tapCount, 1);
        EXPECT_EQ(Primary().phase(), TouchPhase::Ended);
        EXPECT_EQ(TouchSimulation::instance()->m_PrimaryTouchIndex, -1);
        kis::Touchscreen::s_TapRadiusSquared = radiusSquared;
    }

    TEST_F(TouchSimulationTest, ALongPressIsNoTapAndTwoButtonsMakeTwoTouches)
    {
        MouseAt(50, 50, 1);
        MouseAt(50, 50, 0, 2.0);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Ended);
        EXPECT_EQ(Slot(0).tapCount, 0);
        EXPECT_FALSE(Slot(0).isTap());

        // Left, then right: two slots; the second is not primary; moving moves both.
        MouseAt(60, 60, 1);
        MouseAt(60, 60, 3);
        EXPECT_EQ(Slot(0).touchId, 2);
        EXPECT_EQ(Slot(1).touchId, 3);
        EXPECT_FALSE(Slot(1).isPrimaryTouch());
        MouseAt(70, 60, 3);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Moved);
        EXPECT_EQ(Slot(1).phase(), TouchPhase::Moved);
        MouseAt(70, 60, 1);
        EXPECT_EQ(Slot(1).phase(), TouchPhase::Ended);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Moved);
    }

    // Disabling removes the touchscreen; enabling again brings back that same device, so code
    // holding it sees the next touches, and the ids start again at 1.
    TEST_F(TouchSimulationTest, EnablingAgainAddsBackTheSameTouchscreen)
    {
        ASSERT_NE(m_Screen, nullptr);
        EXPECT_EQ(m_Screen->name(), "SimulatedTouchscreen");
        MouseAt(5, 5, 1);
        MouseAt(5, 5, 0);
        TouchSimulation::Disable();
        EXPECT_FALSE(m_Screen->added());
        EXPECT_EQ(m_Manager->TryGetDevice("SimulatedTouchscreen"), nullptr);
        TouchSimulation::Enable();
        EXPECT_EQ(TouchSimulation::instance()->simulatedTouchscreen(), m_Screen);
        EXPECT_TRUE(m_Screen->added());
        EXPECT_EQ(&m_Manager->GetDevice("SimulatedTouchscreen"), m_Screen);
        MouseAt(7, 8, 1);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Began);
        EXPECT_EQ(Slot(0).touchId, 1);
        EXPECT_FLOAT_EQ(Slot(0).position.y, 8.0f);
        // A device still added stays as it is.
        EXPECT_EQ(&m_Manager->AddDevice(*m_Mouse), m_Mouse);
        EXPECT_TRUE(m_Mouse->added());
    }

    // A new simulation takes a touchscreen of its name that is there already; a device of that
    // name that is no touchscreen gets one of its own beside it.
    TEST_F(TouchSimulationTest, ATouchscreenOfTheSimulationsNameIsTakenAndAnyOtherDeviceIsNot)
    {
        struct Row
        {
            const char* layout;
            bool taken;
        } rows[] = {{"Touchscreen", true}, {"Keyboard", false}};
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.layout);
            TouchSimulation::Destroy();
            kis::InputDevice& there = m_Manager->AddDevice(row.layout, {}, 0, {}, "SimulatedTouchscreen");
            TouchSimulation::Enable();
            kis::Touchscreen* screen = TouchSimulation::instance()->simulatedTouchscreen();
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen == &there, row.taken);
            EXPECT_TRUE(screen->added());
            m_Screen = screen;
            MouseAt(1, 2, 1);
            EXPECT_EQ(Slot(0).phase(), TouchPhase::Began);
            MouseAt(1, 2, 0);
            m_Manager->RemoveDevice(there);
        }
    }

    // Disabled while a newer manager is current, the simulation still lets go of the manager it
    // was enabled with: its touchscreen leaves it and the mouse's presses begin no touches.
    TEST_F(TouchSimulationTest, DisablingWhileAnotherManagerIsCurrentLetsGoOfItsOwn)
    {
        ASSERT_NE(m_Screen, nullptr);
        {
            kis::InputManager newer;
            ASSERT_EQ(kis::InputManager::current(), &newer);
            TouchSimulation::Disable();
        }
        EXPECT_FALSE(m_Screen->added());
        EXPECT_EQ(TouchSimulation::instance()->m_NumPointers, 0);
        MouseAt(3, 3, 1);
        EXPECT_EQ(TouchSimulation::instance()->m_LastTouchId, 0) << "no monitor is left on the mouse";
        TouchSimulation::Enable();
        EXPECT_TRUE(m_Screen->added());
        MouseAt(3, 3, 0);
        MouseAt(3, 3, 1);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Began);
    }

    TEST_F(TouchSimulationTest, RemovingTheMouseCancelsItsTouch)
    {
        MouseAt(30, 40, 1);
        m_Manager->RemoveDevice(*m_Mouse);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Canceled);
        EXPECT_FLOAT_EQ(Slot(0).position.x, 30.0f);
        EXPECT_EQ(TouchSimulation::instance()->m_NumPointers, 0);
        EXPECT_THROW(TouchSimulation::instance()->AddPointer(nullptr), std::exception);
    }

    // A second mouse holds a touch while the first is removed: its touch still moves and ends
    // with it under its new place in the pointer list.
    TEST_F(TouchSimulationTest, ATouchOfAPointerBehindARemovedOneStillMovesAndEnds)
    {
        kis::Mouse& second = dynamic_cast<kis::Mouse&>(m_Manager->AddDevice("Mouse"));
        ASSERT_EQ(TouchSimulation::instance()->m_NumPointers, 2);
        MouseAt(second, 10, 10, 0);
        MouseAt(second, 10, 10, 1);
        ASSERT_EQ(Slot(0).phase(), TouchPhase::Began);
        const int32_t id = Slot(0).touchId;
        m_Manager->RemoveDevice(*m_Mouse);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Began) << "not the removed mouse's touch";
        MouseAt(second, 50, 10, 1);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Moved);
        EXPECT_FLOAT_EQ(Slot(0).position.x, 50.0f);
        MouseAt(second, 50, 10, 0);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Ended);
        EXPECT_EQ(Slot(0).touchId, id);
        MouseAt(second, 50, 10, 1);
        EXPECT_EQ(Slot(0).phase(), TouchPhase::Began) << "the slot is free again";
    }
} // namespace touch_simulation_tests

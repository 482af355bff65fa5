#include "PlatformDependent/iPhonePlayer/KeyboardKeys.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputModule.h"
#include "platform/hostkit/TextInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    class KeyboardKeysTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterInputAndTimeManagers();
            m_Previous = GetManagerFromContext(kInputManager);
            m_Input = Object::Produce<InputManager>();
            SetManagerInContext(kInputManager, m_Input);
            GetInputEventQueue().Clear();
        }
        void TearDown() override
        {
            GetInputEventQueue().Clear();
            SetManagerInContext(kInputManager, m_Previous);
            Object::DestroyAndFree(m_Input);
        }
        std::vector<InputEvent> Drain()
        {
            std::vector<InputEvent> events;
            InputEvent e;
            while (GetInputEventQueue().Pop(e))
                events.push_back(e);
            return events;
        }

        Object* m_Previous = nullptr;
        InputManager* m_Input = nullptr;
    };
} // namespace

TEST_F(KeyboardKeysTest, EventsCarryTheKeyItsCharacterAndTheHeldModifiers)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> held; // pressed before, in order
        int32_t code;
        int16_t character;
        uint8_t modifiers;
    };
    const Case cases[] = {
        {"a letter types itself", {}, 'a', 'a', 0},
        {"return's name is long: the code", {}, 13, 13, 0},
        {"backspace", {}, 8, 8, 0},
        {"up arrow lies outside 1-127", {}, 273, 0, 0},
        {"left control", {306}, 'a', 'a', 2},
        {"right shift and left alt", {303, 308}, 'z', 'z', 1 | 4},
        {"command", {310}, 'v', 'v', 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int32_t key : c.held)
            iphone::SendKeyEvent(key, true);
        Drain();
        m_Input->EndFrame();
        iphone::SendKeyEvent(c.code, true);
        iphone::SendKeyEvent(c.code, false);
        const std::vector<InputEvent> events = Drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].type, InputEvent::kKeyDown);
        EXPECT_EQ(events[1].type, InputEvent::kKeyUp);
        for (const InputEvent& e : events)
        {
            EXPECT_EQ(e.keyCode, c.code);
            EXPECT_EQ(e.character, c.character);
            EXPECT_EQ(e.flags, c.modifiers);
            EXPECT_EQ(e.displayIndex, 0);
        }
        // The legacy input saw the press within the frame; the input string has the byte.
        EXPECT_TRUE(m_Input->GetKeyDown(c.code));
        EXPECT_EQ(std::string(m_Input->GetInputString().c_str()),
                  c.code <= 127 ? std::string(1, char(c.code)) : std::string());
        for (int32_t key : c.held)
            iphone::SendKeyEvent(key, false);
        Drain();
        m_Input->EndFrame();
    }
}

TEST_F(KeyboardKeysTest, WhileTheOnScreenKeyboardEditsOnlyTheLegacyInputSeesKeys)
{
    hk::TextInputView field(false);
    field.becomeFirstResponder();
    iphone::HandleHardwareKey(8, true);
    EXPECT_TRUE(m_Input->GetKey(8));
    EXPECT_EQ(GetInputEventQueue().Count(), 0);
    // The keyboard closes with the key held: its release still is not the GUI's.
    field.resignFirstResponder();
    iphone::HandleHardwareKey(8, false);
    EXPECT_TRUE(m_Input->GetKeyUp(8));
    EXPECT_EQ(GetInputEventQueue().Count(), 0);
    iphone::HandleHardwareKey('q', true);
    iphone::HandleHardwareKey('q', false);
    const std::vector<InputEvent> events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kKeyDown);
    EXPECT_EQ(events[0].keyCode, 'q');
    EXPECT_EQ(events[1].type, InputEvent::kKeyUp);
}

#include "PlatformDependent/iPhonePlayer/KeyboardKeys.h"

#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "platform/hostkit/HostClock.h"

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

    TEST(KeyCommandKeys, ACommandGivesTheEngineKeyOfItsCharacterModifierOrSpecialInput)
    {
        struct Case
        {
            const char* what;
            hk::KeyCommand command;
            int32_t code;
        };
        const Case cases[] = {
            {"a letter", {u"a", hk::kKeyModifierNone}, 'a'},
            {"carriage return", {u"\r", hk::kKeyModifierNone}, 13},
            {"shift+Q is the shift key", {u"Q", hk::kKeyModifierShift}, 304},
            {"caps lock alone", {u"", hk::kKeyModifierAlphaShift}, 301},
            {"the last modifier present wins", {u"", hk::kKeyModifierShift | hk::kKeyModifierControl}, 306},
            {"command", {u"", hk::kKeyModifierCommand}, 310},
            {"alternate", {u"", hk::kKeyModifierAlternate}, 308},
            {"keypad 5", {u"5", hk::kKeyModifierNumericPad}, 261},
            {"keypad star", {u"*", hk::kKeyModifierNumericPad}, 268},
            {"keypad equals", {u"=", hk::kKeyModifierNumericPad}, 272},
            {"keypad enter", {u"\r", hk::kKeyModifierNumericPad}, 271},
            {"above 127 as a signed byte", {u"\u00e9", hk::kKeyModifierNone}, 0},
            {"a character whose low byte is in range", {u"\u0141", hk::kKeyModifierNone}, 0x41},
            {"the empty input", {u"", hk::kKeyModifierNone}, 0},
            {"up arrow", {hk::SpecialKeyInput::UpArrow, hk::kKeyModifierNone}, 273},
            {"down arrow", {hk::SpecialKeyInput::DownArrow, hk::kKeyModifierNone}, 274},
            {"right arrow", {hk::SpecialKeyInput::RightArrow, hk::kKeyModifierNone}, 275},
            {"left arrow", {hk::SpecialKeyInput::LeftArrow, hk::kKeyModifierNone}, 276},
            {"escape", {hk::SpecialKeyInput::Escape, hk::kKeyModifierNone}, 27},
        };
        for (const Case& c : cases)
            EXPECT_EQ(iphone::KeyCodeOfKeyCommand(c.command), c.code) << c.what;
    }

    TEST(KeyCommandKeys, TheViewsTableHasEveryCommandInItsOrder)
    {
        const std::vector<hk::KeyCommand>& table = KolviView::createKeyboard();
        ASSERT_EQ(table.size(), 126u);
        EXPECT_EQ(&table, &KolviView::createKeyboard());
        std::u16string plain;
        for (size_t i = 0; i < 73; ++i)
        {
            EXPECT_EQ(table[i].modifierFlags(), hk::kKeyModifierNone) << i;
            plain += table[i].input();
        }
        EXPECT_EQ(plain, u"1234567890-=qwertyuiop[]asdfghjkl;'\\`zxcvbnm,./!@#$%^&*()_+{}:\"|<>?~ \t\r\b\\");
        EXPECT_EQ(table[73].input(), u"1");
        EXPECT_EQ(table[89].input(), u"\r");
        EXPECT_EQ(table[89].modifierFlags(), hk::kKeyModifierNumericPad);
        EXPECT_EQ(table[90].input(), u"Q");
        EXPECT_EQ(table[115].input(), u"M");
        EXPECT_EQ(table[115].modifierFlags(), hk::kKeyModifierShift);
        EXPECT_EQ(table[116].special(), hk::SpecialKeyInput::UpArrow);
        EXPECT_EQ(table[120].special(), hk::SpecialKeyInput::Escape);
        EXPECT_EQ(table[121].modifierFlags(), hk::kKeyModifierAlphaShift);
        EXPECT_EQ(table[125].modifierFlags(), hk::kKeyModifierCommand);
        EXPECT_TRUE(table[125].input().empty());
    }

    TEST(KeyCommandKeys, AKeyIsHeldUntilHalfASecondWithoutACommand)
    {
        iphone::HeldHardwareKeys held;
        EXPECT_TRUE(held.press(304, 8.0));
        EXPECT_TRUE(held.press('b', 8.0));
        EXPECT_TRUE(held.press('a', 8.0));
        EXPECT_FALSE(held.press('a', 8.25));                                   // auto-repeat: the time is renewed only
        EXPECT_TRUE(held.takeReleased(8.5).empty());                           // exactly 0.5 s: not more
        EXPECT_EQ(held.takeReleased(8.625), (std::vector<int32_t>{'b', 304})); // ascending
        EXPECT_TRUE(held.takeReleased(8.75).empty());
        EXPECT_EQ(held.takeReleased(8.875), (std::vector<int32_t>{'a'}));
        EXPECT_TRUE(held.empty());
        EXPECT_TRUE(held.press('a', 9.0)); // down again
    }

    // The engine view's command path, on a virtual process clock.
    class KeyCommandViewTest : public KeyboardKeysTest
    {
      protected:
        void SetUp() override
        {
            KeyboardKeysTest::SetUp();
            hk::SetMainClock(&m_Clock);
        }
        void TearDown() override
        {
            m_Clock.advanceBy(2'000'000'000);
            KolviView::processKeyboard();
            hk::SetMainClock(nullptr);
            KeyboardDelegate::DestroyInstance();
            KeyboardKeysTest::TearDown();
        }
        void Frame(int64_t milliseconds)
        {
            m_Clock.advanceBy(milliseconds * 1'000'000);
            m_Input->EndFrame();
            KolviView::processKeyboard();
        }
        hk::HostClock m_Clock{hk::ClockMode::Virtual};
    };

    TEST_F(KeyCommandViewTest, RepeatsKeepOneKeyDownAndTheKeyGoesUpHalfASecondAfterTheLast)
    {
        const hk::KeyCommand a(u"a", hk::kKeyModifierNone);
        KolviView::handleCommand(a);
        EXPECT_TRUE(m_Input->GetKeyDown('a'));
        for (int i = 0; i < 4; ++i)
        {
            Frame(300);
            EXPECT_TRUE(m_Input->GetKey('a'));
            KolviView::handleCommand(a);
            EXPECT_FALSE(m_Input->GetKeyDown('a'));
        }
        Frame(300);
        EXPECT_TRUE(m_Input->GetKey('a'));
        Frame(250);
        EXPECT_FALSE(m_Input->GetKey('a'));
        EXPECT_TRUE(m_Input->GetKeyUp('a'));
        const std::vector<InputEvent> events = Drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].type, InputEvent::kKeyDown);
        EXPECT_EQ(events[0].character, 'a');
        EXPECT_EQ(events[1].type, InputEvent::kKeyUp);
    }

    TEST_F(KeyCommandViewTest, AShiftedLetterHoldsTheShiftKeyAndTheUpArrowTypesNoCharacter)
    {
        KolviView::handleCommand(hk::KeyCommand(u"Q", hk::kKeyModifierShift));
        EXPECT_TRUE(m_Input->GetKey(304));
        EXPECT_FALSE(m_Input->GetKey('q'));
        KolviView::handleCommand(hk::KeyCommand(hk::SpecialKeyInput::UpArrow, hk::kKeyModifierNone));
        const std::vector<InputEvent> events = Drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].keyCode, 273);
        EXPECT_EQ(events[1].character, 0);
        EXPECT_EQ(std::string(m_Input->GetInputString().c_str()), "");
    }

    // The view offers its table unless an on-screen keyboard is shown and editing: at launch (no
    // keyboard yet, or one made but never shown) the keys are offered, not refused.
    TEST_F(KeyCommandViewTest, CommandsAreOfferedUnlessTheOnScreenKeyboardEdits)
    {
        KolviView view(hk::Rect{{0, 0}, {320, 480}});
        EXPECT_EQ(view.keyCommands(), &KolviView::createKeyboard());
        KeyboardDelegate::Instance();
        EXPECT_EQ(KeyboardDelegate::Instance()->status(), 0);
        EXPECT_NE(view.keyCommands(), nullptr);
        KeyboardParam param;
        KeyboardDelegate::Instance()->setKeyboardParams(param);
        KeyboardDelegate::Instance()->show();
        EXPECT_EQ(view.keyCommands(), nullptr);
        // A key held when the keyboard opened is still released.
        KolviView::handleCommand(hk::KeyCommand(u"b", hk::kKeyModifierNone));
        Frame(600);
        EXPECT_TRUE(m_Input->GetKeyUp('b'));
        KeyboardDelegate::Instance()->textInputDone();
        EXPECT_NE(view.keyCommands(), nullptr);
    }

} // namespace

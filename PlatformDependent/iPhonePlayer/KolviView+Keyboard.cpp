// The engine view's hardware keyboard: the key command table it offers the kit, the action
// every command runs, and the release of keys whose commands stopped coming.
#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/KeyboardKeys.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"

#include "platform/hostkit/HostClock.h"

namespace
{
    iphone::HeldHardwareKeys& HeldKeysOfTheView()
    {
        static iphone::HeldHardwareKeys held;
        return held;
    }

    void AddCharacterCommands(std::vector<hk::KeyCommand>& table, std::u16string_view characters, int64_t flags)
    {
        for (char16_t c : characters)
            table.emplace_back(std::u16string(1, c), flags);
    }
} // namespace

const std::vector<hk::KeyCommand>* KolviView::keyCommands()
{
    // While the on-screen keyboard edits, its editor takes the keys. Only a keyboard that is
    // shown counts: its status reads "editing" from launch, before any keyboard was opened.
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard != nullptr && keyboard->active() && keyboard->status() == 0)
        return nullptr;
    return &createKeyboard();
}

const std::vector<hk::KeyCommand>& KolviView::createKeyboard()
{
    static const std::vector<hk::KeyCommand> table = []
    {
        std::vector<hk::KeyCommand> t;
        t.reserve(126);
        AddCharacterCommands(t, u"1234567890-=qwertyuiop[]asdfghjkl;'\\`zxcvbnm,./!@#$%^&*()_+{}:\"|<>?~ \t\r\b\\",
                             hk::kKeyModifierNone);
        AddCharacterCommands(t, u"1234567890-=*+/.\r", hk::kKeyModifierNumericPad);
        AddCharacterCommands(t, u"QWERTYUIOPASDFGHJKLZXCVBNM", hk::kKeyModifierShift);
        for (hk::SpecialKeyInput special :
             {hk::SpecialKeyInput::UpArrow, hk::SpecialKeyInput::DownArrow, hk::SpecialKeyInput::LeftArrow,
              hk::SpecialKeyInput::RightArrow, hk::SpecialKeyInput::Escape})
            t.emplace_back(special, hk::kKeyModifierNone);
        for (int64_t flag : {hk::kKeyModifierAlphaShift, hk::kKeyModifierShift, hk::kKeyModifierControl,
                             hk::kKeyModifierAlternate, hk::kKeyModifierCommand})
            t.emplace_back(u"", flag);
        return t;
    }();
    return table;
}

void KolviView::handleCommand(const hk::KeyCommand& command)
{
    KolviSendKeyCommand(command);
    const int32_t code = iphone::KeyCodeOfKeyCommand(command);
    if (HeldKeysOfTheView().press(code, hk::MainClock().now()))
        KolviSetKeyboardKeyState(code, true);
}

void KolviView::processKeyboard()
{
    iphone::HeldHardwareKeys& held = HeldKeysOfTheView();
    if (held.empty())
        return;
    for (int32_t code : held.takeReleased(hk::MainClock().now()))
        KolviSetKeyboardKeyState(code, false);
}

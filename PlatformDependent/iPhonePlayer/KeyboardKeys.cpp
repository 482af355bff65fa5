#include "PlatformDependent/iPhonePlayer/KeyboardKeys.h"

#include "PlatformDependent/iPhonePlayer/NewInput.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "platform/hostkit/TextInput.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // Keys pressed while the on-screen keyboard edited: their releases are not the GUI's.
    std::vector<int32_t> g_KeysOfTheKeyboard;

    bool LegacyInputDisabled()
    {
        PlayerSettings* settings = GetPlayerSettingsOrNull();
        return settings != nullptr && settings->disableOldInputManagerSupport;
    }

    uint8_t HeldModifiers(const InputManager& input)
    {
        struct Modifier
        {
            int32_t right, left;
            uint8_t bit;
        };
        static const Modifier kModifiers[] = {{303, 304, 1}, {305, 306, 2}, {307, 308, 4}, {309, 310, 8}};
        uint8_t flags = 0;
        for (const Modifier& m : kModifiers)
            if (input.GetKey(m.right) || input.GetKey(m.left))
                flags |= m.bit;
        return flags;
    }
} // namespace

namespace iphone
{
    void SendKeyEvent(int32_t code, bool down)
    {
        InputManager* input = GetInputManagerPtr();
        if (input != nullptr)
            input->SetKeyState(code, down);
        InputEvent e(0);
        e.type = down ? InputEvent::kKeyDown : InputEvent::kKeyUp;
        e.keyCode = uint16_t(code);
        if (code >= 1 && code <= 127)
        {
            const char* name = KeyToString(code);
            e.character = int16_t(name != nullptr && std::strlen(name) == 1 ? name[0] : code);
            if (down && input != nullptr)
                input->GetInputString().push_back(char(code));
        }
        if (input != nullptr)
            e.flags = HeldModifiers(*input);
        GetInputEventQueue().Push(e);
    }

    void HandleHardwareKey(int32_t code, bool down)
    {
        auto held = std::find(g_KeysOfTheKeyboard.begin(), g_KeysOfTheKeyboard.end(), code);
        const bool keyboardEdits = hk::SystemKeyboard::Shared().visible();
        if (down ? keyboardEdits : held != g_KeysOfTheKeyboard.end())
        {
            if (down && held == g_KeysOfTheKeyboard.end())
                g_KeysOfTheKeyboard.push_back(code);
            else if (!down)
                g_KeysOfTheKeyboard.erase(held);
            if (NewInputBackend* backend = GetNewInputBackend())
                backend->OnKey(code, down);
            InputManager* input = GetInputManagerPtr();
            if (input != nullptr && !LegacyInputDisabled())
                input->SetKeyState(code, down);
            return;
        }
        KolviSetKeyboardKeyState(code, down);
    }

    void HandleScrollWheel(float dx, float dy)
    {
        if (NewInputBackend* backend = GetNewInputBackend())
            backend->OnScroll(dx, dy);
        InputManager* input = GetInputManagerPtr();
        if (input != nullptr && !LegacyInputDisabled())
            input->AddScrollDelta(dx, dy);
    }
} // namespace iphone

namespace iphone
{
    int32_t KeyCodeOfKeyCommand(const hk::KeyCommand& command)
    {
        const std::u16string& input = command.input();
        const int32_t c = input.empty() ? 0 : int32_t(int8_t(uint8_t(input[0] & 0xff)));
        int32_t k = c >= 1 && c <= 127 ? c : 0;
        const int64_t flags = command.modifierFlags();
        struct Modifier
        {
            int64_t flag;
            const char* key;
        };
        static const Modifier kModifiers[] = {{hk::kKeyModifierAlphaShift, "caps lock"},
                                              {hk::kKeyModifierShift, "left shift"},
                                              {hk::kKeyModifierControl, "left ctrl"},
                                              {hk::kKeyModifierAlternate, "left alt"},
                                              {hk::kKeyModifierCommand, "left cmd"}};
        for (const Modifier& m : kModifiers)
            if ((flags & m.flag) != 0)
                k = StringToKey(m.key);
        if ((flags & hk::kKeyModifierNumericPad) != 0)
        {
            char name[4] = {'[', char(c), ']', 0};
            if ((c >= '0' && c <= '9') || c == '*' || c == '+' || c == '-' || c == '.' || c == '/')
                k = StringToKey(name);
            else if (c == '=')
                k = StringToKey("equals");
            else if (c == '\r')
                k = StringToKey("enter");
        }
        switch (command.special())
        {
        case hk::SpecialKeyInput::UpArrow:
            k = StringToKey("up");
            break;
        case hk::SpecialKeyInput::DownArrow:
            k = StringToKey("down");
            break;
        case hk::SpecialKeyInput::RightArrow:
            k = StringToKey("right");
            break;
        case hk::SpecialKeyInput::LeftArrow:
            k = StringToKey("left");
            break;
        case hk::SpecialKeyInput::Escape:
            k = StringToKey("escape");
            break;
        case hk::SpecialKeyInput::None:
            break;
        }
        return k;
    }

    bool HeldHardwareKeys::press(int32_t code, double now)
    {
        auto [at, inserted] = m_LastCommand.try_emplace(code, now);
        if (!inserted)
            at->second = now;
        return inserted;
    }

    std::vector<int32_t> HeldHardwareKeys::takeReleased(double now)
    {
        std::vector<int32_t> released;
        for (const auto& [code, last] : m_LastCommand)
            if (now - last > kReleaseSeconds)
                released.push_back(code);
        for (int32_t code : released)
            m_LastCommand.erase(code);
        return released;
    }
} // namespace iphone

int32_t KolviStringToKey(const char* name)
{
    return name != nullptr ? StringToKey(name) : 0;
}

void KolviSendKeyCommand(const hk::KeyCommand& command)
{
    // A command's input is what its key types: the input package's keyboard gets it as text.
    if (iphone::NewInputBackend* backend = iphone::GetNewInputBackend())
        backend->OnKeyCommandText(hk::Utf16ToUtf8(command.input()));
}

void KolviSetKeyboardKeyState(int32_t code, bool down)
{
    if (iphone::NewInputBackend* backend = iphone::GetNewInputBackend())
        backend->OnKey(code, down);
    KolviSetKeyState(code, down);
}

void KolviSetKeyState(int32_t code, bool down)
{
    if (!LegacyInputDisabled())
        iphone::SendKeyEvent(code, down);
}

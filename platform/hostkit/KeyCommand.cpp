/*
 * Turns a raw key code and the modifier flags held with it into a press that can be compared with
 * a view's commands. HeldModifierKeys follows modifier presses and releases, its flags feed
 * KeyCommandForPress, and the resulting KeyCommand is tested with matches. One code-to-flag switch
 * serves both the held set and the press, so the two agree on what counts as a modifier.
 */
#include "platform/hostkit/KeyCommand.h"

#include <algorithm>
#include <string_view>

namespace hk
{
    namespace
    {
        // Gives each special input a text for input(); None yields the empty string. Matching
        // relies on the enum value instead, so typing the same character does not trigger an arrow
        // command.
        std::u16string SpecialKeyText(SpecialKeyInput special)
        {
            switch (special)
            {
            case SpecialKeyInput::UpArrow:
                return u"\uF700";
            case SpecialKeyInput::DownArrow:
                return u"\uF701";
            case SpecialKeyInput::LeftArrow:
                return u"\uF702";
            case SpecialKeyInput::RightArrow:
                return u"\uF703";
            case SpecialKeyInput::Escape:
                return u"\x1b";
            case SpecialKeyInput::None:
                break;
            }
            return u"";
        }

        // Zero doubles as the answer for a key that is no modifier, which update and
        // KeyCommandForPress both test for.
        int64_t ModifierFlagOfKey(int32_t code)
        {
            switch (code)
            {
            case 301:
                return kKeyModifierAlphaShift;
            case 303:
            case 304:
                return kKeyModifierShift;
            case 305:
            case 306:
                return kKeyModifierControl;
            case 307:
            case 308:
                return kKeyModifierAlternate;
            case 309:
            case 310:
                return kKeyModifierCommand;
            default:
                return 0;
            }
        }

        // US layout: what a digit or mark types with Shift.
        char ShiftedMark(char c)
        {
            // The two strings pair up by position and must stay equally long: '[' is at index 12
            // in both the plain and the shifted row, giving '{'.
            constexpr std::string_view kPlain = "1234567890-=[];',./`\\";
            constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"<>?~|";
            const size_t at = kPlain.find(c);
            return at == std::string_view::npos ? c : kShifted[at];
        }
    } // namespace

    KeyCommand::KeyCommand(std::u16string input, int64_t modifierFlags)
        : m_Input(std::move(input)), m_Flags(modifierFlags)
    {
    }

    KeyCommand::KeyCommand(SpecialKeyInput special, int64_t modifierFlags)
        : m_Input(SpecialKeyText(special)), m_Special(special), m_Flags(modifierFlags)
    {
    }

    bool KeyCommand::matches(const KeyCommand& press) const
    {
        if (m_Flags != press.m_Flags || m_Special != press.m_Special)
            return false;
        // The special values are already known to be equal here, so text decides only between two
        // ordinary inputs.
        return m_Special != SpecialKeyInput::None || m_Input == press.m_Input;
    }

    bool HeldModifierKeys::update(int32_t code, bool down)
    {
        if (ModifierFlagOfKey(code) == 0)
            return false;
        // Codes are stored rather than flags, so with 303 and 304 both down, releasing one still
        // leaves Shift set. A repeated press adds no second entry, so one release is enough to
        // clear the key.
        auto at = std::find(m_Held.begin(), m_Held.end(), code);
        if (down && at == m_Held.end())
            m_Held.push_back(code);
        else if (!down && at != m_Held.end())
            m_Held.erase(at);
        return true;
    }

    int64_t HeldModifierKeys::flags() const
    {
        int64_t flags = 0;
        for (int32_t code : m_Held)
            flags |= ModifierFlagOfKey(code);
        return flags;
    }

    bool KeyCommandForPress(int32_t code, int64_t heldFlags, KeyCommand& press)
    {
        // Modifier keys come first because their codes would otherwise fall through to the final
        // range check and be refused. Code 306 with Shift held gives empty input and flags
        // 0x60000. On a false return press is left untouched.
        const int64_t own = ModifierFlagOfKey(code);
        if (own != 0)
        {
            press = KeyCommand(u"", heldFlags | own);
            return true;
        }
        switch (code)
        {
        case 273:
            press = KeyCommand(SpecialKeyInput::UpArrow, heldFlags);
            return true;
        case 274:
            press = KeyCommand(SpecialKeyInput::DownArrow, heldFlags);
            return true;
        case 275:
            press = KeyCommand(SpecialKeyInput::RightArrow, heldFlags);
            return true;
        case 276:
            press = KeyCommand(SpecialKeyInput::LeftArrow, heldFlags);
            return true;
        case 27:
            press = KeyCommand(SpecialKeyInput::Escape, heldFlags);
            return true;
        case 8:
        case 9:
        case 13:
            press = KeyCommand(std::u16string(1, char16_t(code)), heldFlags);
            return true;
        default:
            break;
        }
        // The keypad: digits 256-265, then . / * - + Enter =.
        if (code >= 256 && code <= 272)
        {
            // Indexed by code minus 256, so the 17 characters must follow the code order: 261
            // gives '5' and 271 gives a carriage return.
            static constexpr char kPad[] = "0123456789./*-+\r=";
            press = KeyCommand(std::u16string(1, char16_t(kPad[code - 256])), heldFlags | kKeyModifierNumericPad);
            return true;
        }
        if (code < 32 || code > 126)
            return false;
        char c = char(code);
        int64_t flags = heldFlags;
        // With Shift, 'q' becomes 'Q' and keeps the flag, while '1' becomes '!' and drops it.
        // Space has no shifted form, so it stays as it is with the flag kept.
        if ((heldFlags & kKeyModifierShift) != 0)
        {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            else
            {
                const char shifted = ShiftedMark(c);
                if (shifted != c)
                {
                    // The mark's own character carries the shift.
                    c = shifted;
                    flags &= ~int64_t(kKeyModifierShift);
                }
            }
        }
        press = KeyCommand(std::u16string(1, char16_t(c)), flags);
        return true;
    }
} // namespace hk

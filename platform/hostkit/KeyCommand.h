#pragma once
// Key commands, the only way a device's hardware keyboard reaches an application: a view
// offers a table of commands (an input and the modifier flags that must be held with it),
// and for every press of a key, and every auto-repeat of a held one, the kit looks for the
// command whose input and flags are exactly those of the press and calls the view's action
// with it. Releases are never reported. A press no command matches reaches nobody.
//
// A press is described by what it types: a printable key its character (with Shift held a
// letter its capital and a digit or mark its US-layout shifted character, the Shift flag
// kept only for letters), Return "\r", Tab "\t", Backspace "\b", the keypad keys their
// character with the numeric-pad flag (keypad Enter "\r"), a modifier key alone the empty
// input with the flags held, the arrows and Escape their special inputs. Other keys (Delete,
// Home, End) type nothing a command could match.
//
// Thread: main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace hk
{
    enum KeyModifierFlags : int64_t
    {
        kKeyModifierNone = 0,
        kKeyModifierAlphaShift = 0x10000,
        kKeyModifierShift = 0x20000,
        kKeyModifierControl = 0x40000,
        kKeyModifierAlternate = 0x80000,
        kKeyModifierCommand = 0x100000,
        kKeyModifierNumericPad = 0x200000,
    };

    // Inputs of keys that type no character. A command's special input is compared by
    // identity, never by its text.
    enum class SpecialKeyInput
    {
        None,
        UpArrow,
        DownArrow,
        LeftArrow,
        RightArrow,
        Escape,
    };

    class KeyCommand
    {
      public:
        KeyCommand(std::u16string input, int64_t modifierFlags);
        KeyCommand(SpecialKeyInput special, int64_t modifierFlags);

        // The special inputs' texts are private-use characters (Escape's is ESC).
        const std::u16string& input() const { return m_Input; }
        SpecialKeyInput special() const { return m_Special; }
        int64_t modifierFlags() const { return m_Flags; }
        // Same input (special inputs by identity) and the same flags.
        bool matches(const KeyCommand& press) const;

      private:
        std::u16string m_Input;
        SpecialKeyInput m_Special = SpecialKeyInput::None;
        int64_t m_Flags = 0;
    };

    // Which modifier keys are held, from the keys' own presses and releases (either side).
    class HeldModifierKeys
    {
      public:
        // True when `code` is a modifier key (its state is taken).
        bool update(int32_t code, bool down);
        int64_t flags() const;
        void clear() { m_Held.clear(); }

      private:
        std::vector<int32_t> m_Held;
    };

    // The press a key (platform/hostkit/Keys.h codes) makes with `heldFlags` (modifiers held
    // before it, its own flag added for a modifier key); false when the key types nothing
    // a command could match.
    bool KeyCommandForPress(int32_t code, int64_t heldFlags, KeyCommand& press);
} // namespace hk

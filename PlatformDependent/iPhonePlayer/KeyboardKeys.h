#pragma once
// Keys of a hardware keyboard as the engine gets them: the legacy input's key state, an
// immediate-mode GUI key event in the input event queue (KeyDown or KeyUp for display 0)
// and, for a press of a key in 1-127, that byte in the frame's input string.
//
// Key codes are the legacy input's (platform/hostkit/Keys.h). A GUI key event's character is
// 0 for codes outside 1-127; inside, the single character of the key's name when the name is
// one character long ("a"), else the code itself (Return 13). Its modifiers are the modifier
// keys held at that moment (Shift 1, Control 2, Alt 4, Command 8, either side).
//
// Thread: main thread.
#include "platform/hostkit/KeyCommand.h"

#include <cstdint>
#include <map>
#include <vector>

namespace iphone
{
    // The key code of a hardware keyboard's key command: its input's first character (as a
    // signed byte) when that is in 1-127, else 0; then the last of the modifier flags held
    // (caps lock, shift, control, alternate, command: "caps lock", "left shift", "left ctrl",
    // "left alt", "left cmd") in place of it, so a shifted letter gives the shift key; a
    // numeric-pad command's digit or mark gives its keypad key ("[5]", "[*]", "equals",
    // "enter" for carriage return); the special inputs give the arrows and "escape".
    int32_t KeyCodeOfKeyCommand(const hk::KeyCommand& command);

    // Keys of a hardware keyboard held since their first command, by code, each with the time
    // (seconds) of its last command.
    class HeldHardwareKeys
    {
      public:
        static constexpr double kReleaseSeconds = 0.5;
        // True when the key was not held (it goes down now); else only its time is renewed.
        bool press(int32_t code, double now);
        // The keys without a command for more than kReleaseSeconds, ascending; removed.
        std::vector<int32_t> takeReleased(double now);
        bool empty() const { return m_LastCommand.empty(); }
        void clear() { m_LastCommand.clear(); }

      private:
        std::map<int32_t, double> m_LastCommand;
    };

    void SendKeyEvent(int32_t code, bool down);

    // A key of the host. While the on-screen keyboard edits, its editor takes the keys: the
    // legacy input still sees them, the GUI does not (a release goes where its press went).
    // Otherwise KolviSetKeyboardKeyState.
    void HandleHardwareKey(int32_t code, bool down);

    // A wheel turn of the host: the legacy input's scroll delta of the next frame (the
    // "Mouse ScrollWheel" axis and Input.mouseScrollDelta).
    void HandleScrollWheel(float dx, float dy);
} // namespace iphone

// Unless the player settings switch the legacy input off ("disableOldInputManagerSupport"):
// iphone::SendKeyEvent. Keyboard keys and game-controller buttons respectively; a keyboard
// key reaches the input package's platform back end first, when it runs.
void KolviSetKeyboardKeyState(int32_t code, bool down);
void KolviSetKeyState(int32_t code, bool down);

// The key code of a key name of the legacy input (0 for a name it does not know).
int32_t KolviStringToKey(const char* name);
// The key command's input as typed text of the input package's platform back end, when it runs.
void KolviSendKeyCommand(const hk::KeyCommand& command);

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
#include <cstdint>

namespace iphone
{
    void SendKeyEvent(int32_t code, bool down);

    // A key of the host. While the on-screen keyboard edits, its editor takes the keys: the
    // legacy input still sees them, the GUI does not (a release goes where its press went).
    // Otherwise KolviSetKeyboardKeyState.
    void HandleHardwareKey(int32_t code, bool down);
} // namespace iphone

// Unless the player settings switch the legacy input off ("disableOldInputManagerSupport"):
// iphone::SendKeyEvent. Keyboard keys and game-controller buttons respectively.
void KolviSetKeyboardKeyState(int32_t code, bool down);
void KolviSetKeyState(int32_t code, bool down);

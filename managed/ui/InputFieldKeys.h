#pragma once
// What a key press asks of an input field, as both the UI library's and the text package's
// fields read their key events: the edit key it is (the control-only letters a, c, v and x
// with the command key on the desktop family with one, control elsewhere), or a typed
// character as a field of that line type takes it. Any thread.

#include <cstdint>

namespace KolviEngine::UI::InputFieldKeys
{
    enum class Action
    {
        Character,
        // Nothing to do: a tab or line break a single line does not take.
        Ignore,
        Backspace,
        ForwardDelete,
        TextStart,
        TextEnd,
        SelectAll,
        Copy,
        Paste,
        Cut,
        Left,
        Right,
        Up,
        Down,
        PageUp,
        PageDown,
        Submit,
        Cancel,
    };

    // A key press as the fields read it: the engine's key code, the typed character and the
    // modifier bits (shift 1, control 2, alt 4, command 8).
    struct KeyPress
    {
        int32_t keyCode = 0;
        char16_t character = 0;
        int32_t modifiers = 0;
    };

    struct Decoded
    {
        Action action = Action::Character;
        bool shift = false;
        bool control = false;
        // For Character: the character to type (end-of-text and, beyond a single line,
        // carriage returns become line feeds).
        char16_t character = 0;
    };

    // `commandFamily`: the system family whose shortcuts use the command key.
    // `newlineOnReturn`: Return types a line feed instead of submitting.
    // `pageKeys`: page up and down are keys of their own (else typed as characters).
    Decoded Decode(int32_t keyCode, char16_t character, int32_t modifiers, bool commandFamily, bool singleLine,
                   bool newlineOnReturn, bool pageKeys);
} // namespace KolviEngine::UI::InputFieldKeys

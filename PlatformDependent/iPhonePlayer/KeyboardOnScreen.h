#pragma once
// The engine's on-screen keyboard object behind KolviEngine.TouchScreenKeyboard: it keeps
// the options it was opened with and forwards every operation to the shell's keyboard
// (Keyboard.h); the text, status, activity and selection are the one system keyboard's.
// Construction configures the keyboard at once; the keyboard comes up on the next frame
// through the deferred show-keyboard request.
// Thread: main thread.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class KeyboardOnScreen
{
  public:
    KeyboardOnScreen(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                     bool alert, const core::string& placeholder, int32_t characterLimit);

    bool IsActive() const;
    int32_t GetKeyboardStatus() const;
    static void SetInputHidden(bool hidden);
    core::string GetText() const;
    void SetText(const core::string& text);
    void SetActive(bool active);
    // Also what a completed scene load calls.
    static void Hide();
    void SetCharacterLimit(int32_t limit);
    int32_t GetCharacterLimit() const { return m_CharacterLimit; }
    void GetSelection(int32_t* location, int32_t* length) const;
    void SetSelection(int32_t location, int32_t length);

  private:
    int32_t m_KeyboardType;
    core::string m_Placeholder;
    bool m_Autocorrection, m_Multiline, m_Secure, m_Alert;
    int32_t m_CharacterLimit;
};

// At launch: the keyboard delegate, the TouchScreenKeyboard internal calls, the GUI's
// system copy buffer over the host's pasteboard, and the keyboard's entries of the
// shell's and the engine's seams.
void InstallOnScreenKeyboard();

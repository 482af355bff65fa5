#pragma once
// The on-screen keyboard of the shell: one KeyboardDelegate owning a single-line text field
// and a multi-line text view (the host's edit models, platform/hostkit/TextInput.h), which
// follows the system keyboard's notifications and places its edit view above the keyboard,
// and the C entry points through which the engine reaches it.
//
// Status: 0 visible (editing), 1 done, 2 canceled, 3 lost focus. Lengths are UTF-16 units.
// Thread: main thread (the delayed hide runs on the main run loop).
#include "platform/hostkit/Geometry.h"
#include "platform/hostkit/TextInput.h"

#include <cstdint>
#include <functional>
#include <string>

struct KeyboardParam
{
    const char* text = nullptr; // null: the empty text
    const char* placeholder = nullptr;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0;
};

class KeyboardDelegate : public hk::TextInputDelegate
{
  public:
    // Creates the instance at launch; a second call reports an assertion and keeps the first.
    static void Initialize();
    // The instance, created when there is none.
    static KeyboardDelegate* Instance();
    // The instance or null.
    static KeyboardDelegate* Existing();
    static void StartReorientation();
    static void FinishReorientation();
    // Tests: drops the instance (its observers go with it).
    static void DestroyInstance();
    // Where the delayed hide is scheduled (tests run it by hand); null: the main run loop.
    using Scheduler = std::function<void(std::function<void()> task, double delaySeconds)>;
    static void SetScheduler(Scheduler scheduler);

    KeyboardDelegate();
    ~KeyboardDelegate() override;

    void setKeyboardParams(const KeyboardParam& param);
    void show();
    void hide();
    void textInputDone();
    void textInputCancel();
    void textInputLostFocus();
    void becomeFirstResponder();
    void updateInputHidden();

    hk::Rect area() const;
    bool active() const { return m_Active; }
    int32_t status() const { return m_Status; }
    std::u16string getText() const;
    void setText(const std::u16string& text);
    void setCharacterLimit(int32_t limit) { m_CharacterLimit = limit; }
    int32_t characterLimit() const { return m_CharacterLimit; }
    hk::TextRange querySelection() const;
    void assignSelection(hk::TextRange range);
    bool inputHidden() const { return m_InputHidden; }

    // What the edit models and tests look at.
    hk::TextInputView& textField() { return m_TextField; }
    hk::TextInputView& textView() { return m_TextView; }
    hk::TextInputView& inputView() { return m_Multiline ? m_TextView : m_TextField; }
    hk::Rect editViewFrame() const { return m_Multiline ? m_TextView.frame : m_FieldToolbarFrame; }
    bool editViewHidden() const { return m_Multiline ? m_TextView.hidden : m_FieldToolbarHidden; }
    bool editViewAttached() const { return m_EditViewAttached; }
    double textFieldWidth() const { return m_TextField.frame.size.width; }

    // hk::TextInputDelegate
    bool shouldChange(hk::TextInputView& view, hk::TextRange range, const std::u16string& replacement) override;
    void didChange(hk::TextInputView& view) override;
    void returnPressed(hk::TextInputView& view) override;
    void cancelPressed(hk::TextInputView& view) override;

  private:
    void hideUIDelayed();
    void cancelDelayedHides() { ++m_HideGeneration; }
    void systemHideKeyboard();
    void positionInput(const hk::Rect& keyboard, double x, double y);
    void shouldHideInput(bool flag);
    // The input package's back end hears of every status (NewInput.h).
    void setStatus(int32_t status);
    void setEditViewHidden(bool hidden);
    void onKeyboardNotification(const char* name, const hk::Rect* end);

    hk::TextInputView m_TextView{true};
    hk::TextInputView m_TextField{false};
    hk::Rect m_FieldToolbarFrame;
    bool m_FieldToolbarHidden = false;
    bool m_EditViewAttached = false;
    double m_WidthConstraint = 0;
    bool m_HasCachedParam = false;
    KeyboardParam m_CachedParam;
    std::string m_CachedText, m_CachedPlaceholder;
    hk::Rect m_Area;
    std::u16string m_InitialText;
    int64_t m_KeyboardType = 0;
    bool m_Multiline = false, m_InputHidden = false, m_Active = false;
    int32_t m_Status = 0;
    int32_t m_CharacterLimit = 0;
    bool m_Rotating = false;
    hk::TextRange m_HiddenSelection;
    uint64_t m_HideGeneration = 0;
    uint64_t m_Observers[5] = {};
};

// The engine's entry points. Entries that need an existing instance do nothing or give
// their neutral values (false, 2, (0, 0)) without one; the others create it.
void KolviKeyboardCreate(int32_t keyboardType, int32_t autocorrection, bool multiline, bool secure, bool alert,
                         const char* text, const char* placeholder, int32_t characterLimit);
void KolviKeyboardShow();
void KolviKeyboardHide();
void KolviKeyboardSetText(const char* text);
std::string KolviKeyboardGetText();
bool KolviKeyboardIsActive();
int32_t KolviKeyboardStatus();
void KolviKeyboardSetInputHidden(bool hidden);
void KolviKeyboardSetCharacterLimit(int32_t limit);
void KolviKeyboardGetSelection(int32_t* location, int32_t* length);
void KolviKeyboardSetSelection(int32_t location, int32_t length);
// The UIKit keyboard type of an engine keyboard type; types outside 0-11 give 0 (default).
int64_t KolviKeyboardUIKitType(int32_t engineType);

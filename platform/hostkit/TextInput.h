#pragma once
// The keyboard and text-input role: an edit model in place of the kit's single-line text
// field and multi-line text view (TextInputView), and the system keyboard (SystemKeyboard)
// that edits whichever view is first responder.
//
// The keyboard has no picture here. While a view is first responder the keyboard counts as
// shown over a fixed area at the bottom of the main screen, and it posts the kit's
// keyboard notifications (names below) with that area as the end frame, in screen points:
// userInfo {"UIKeyboardFrameEndUserInfoKey": [x, y, width, height]}. On resigning, the end
// frame lies just below the screen.
//
// Input reaches the keyboard two ways, which may both come from one physical key:
//   - handleKey(code, down): Keys.h codes. Modifiers are tracked from their own keys. Edit
//     keys act on the first responder: backspace, delete, left, right, home, end (shift
//     extends the selection), ctrl+a selects all, ctrl+c / ctrl+x / ctrl+v copy, cut and
//     paste through the pasteboard (never for secure entry), return is Done, escape Cancel.
//     Printable keys are not typed here: their text comes through insertText.
//   - insertText(utf8): typed text, replacing the selection.
// Every change of the text goes through the view's delegate first (shouldChange), as the
// kit's text fields ask theirs; a refused change leaves the text to the delegate.
//
// Lengths and positions are UTF-16 code units, as the kit counts them.
// Thread: main thread.
#include "platform/hostkit/Geometry.h"

#include <cstdint>
#include <string>

namespace hk
{
    inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
    inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
    inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
    inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
    inline constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
    inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
    inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

    struct TextRange
    {
        uint64_t location = 0;
        uint64_t length = 0;
        bool operator==(const TextRange&) const = default;
    };

    std::u16string Utf8ToUtf16(const std::string& text);
    std::string Utf16ToUtf8(const std::u16string& text);

    class TextInputView;

    class TextInputDelegate
    {
      public:
        virtual ~TextInputDelegate() = default;
        // Whether the view may replace `range` by `replacement` itself.
        virtual bool shouldChange(TextInputView& view, TextRange range, const std::u16string& replacement) = 0;
        // After the view changed its text through an edit (not through setText).
        virtual void didChange(TextInputView& view) = 0;
        // Return (the kit's Done for a field, the toolbar's Done for a text view).
        virtual void returnPressed(TextInputView& view) = 0;
        // Escape (the toolbar's Cancel).
        virtual void cancelPressed(TextInputView& view) = 0;
    };

    // Traits of the kit's text input: the kit's values, kept as given.
    struct TextInputTraits
    {
        int64_t keyboardType = 0;
        int64_t autocorrectionType = 0;
        int64_t keyboardAppearance = 0;
        int64_t autocapitalizationType = 0;
        int64_t returnKeyType = 0;
        bool secureTextEntry = false;
    };

    class TextInputView
    {
      public:
        explicit TextInputView(bool multiline) : m_Multiline(multiline) {}
        ~TextInputView();
        TextInputView(const TextInputView&) = delete;
        TextInputView& operator=(const TextInputView&) = delete;

        bool multiline() const { return m_Multiline; }
        void setDelegate(TextInputDelegate* delegate) { m_Delegate = delegate; }

        const std::u16string& text() const { return m_Text; }
        // Replaces the text without asking the delegate; the caret goes to the end.
        void setText(std::u16string text);
        // The selection, clamped into the text.
        TextRange selection() const { return m_Selection; }
        void setSelection(TextRange range);

        std::u16string placeholder;
        TextInputTraits traits;
        Rect frame;
        bool hidden = false;

        bool isFirstResponder() const;
        // Takes the keyboard (shows it when no view had it).
        void becomeFirstResponder();
        // Gives the keyboard up (hides it); nothing when not first responder.
        void resignFirstResponder();
        // While first responder: the keyboard reports its frame again (as it does when a
        // view's input traits change).
        void reloadInputViews();

        // Edits as the keyboard performs them (also used by tests): each asks the delegate.
        void replaceSelection(const std::u16string& replacement);
        void deleteBackward();
        void deleteForward();
        void moveCaret(int direction, bool extend);
        void moveToEnd(bool toStart, bool extend);
        void selectAll();
        void copy() const;
        void cut();
        void paste();

      private:
        friend class SystemKeyboard;
        void replace(TextRange range, const std::u16string& replacement);

        bool m_Multiline;
        TextInputDelegate* m_Delegate = nullptr;
        std::u16string m_Text;
        TextRange m_Selection;
        // The end that moves when a selection is extended (0 location side, 1 end side).
        bool m_ExtendAtEnd = true;
    };

    class SystemKeyboard
    {
      public:
        static SystemKeyboard& Shared();

        TextInputView* firstResponder() const { return m_FirstResponder; }
        bool visible() const { return m_FirstResponder != nullptr; }
        // The area the keyboard covers while shown, in main-screen points.
        Rect frame() const;
        // Height of the keyboard's area (points).
        static constexpr double kHeight = 216;

        void handleKey(int32_t code, bool down);
        void insertText(const std::string& utf8);
        // Forgets held modifiers (focus lost).
        void releaseModifiers();

      private:
        friend class TextInputView;
        void take(TextInputView* view);
        void give(TextInputView* view);
        void postShown();

        TextInputView* m_FirstResponder = nullptr;
        bool m_Shift = false, m_Control = false, m_Alt = false, m_Command = false;
        bool m_RightShift = false, m_RightControl = false;
    };
} // namespace hk

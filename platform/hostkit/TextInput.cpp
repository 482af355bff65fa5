/*
 * Implements the edit model of a text view and the shared keyboard that drives it. Key codes and
 * typed text enter through SystemKeyboard, which forwards them to the first responder; edits there
 * end in TextInputView::replace, where the delegate can refuse them, while caret moves only change
 * the selection. The keyboard holds the single first-responder pointer, and views ask it rather
 * than keeping a flag of their own. Taking or giving up the keyboard posts notifications with its
 * frame. Text is UTF-16 inside a view and UTF-8 at the pasteboard and for typed input, so both
 * converters sit on those paths.
 */
#include "platform/hostkit/TextInput.h"

#include "platform/hostkit/Log.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/SystemServices.h"
#include "platform/hostkit/Value.h"

#include <algorithm>

namespace hk
{
    namespace
    {
        // High surrogates are the first half of a UTF-16 pair and low surrogates the second; caret
        // steps and both converters rely on this order.
        bool IsHigh(char16_t c)
        {
            return c >= 0xD800 && c <= 0xDBFF;
        }
        bool IsLow(char16_t c)
        {
            return c >= 0xDC00 && c <= 0xDFFF;
        }

        // One code point back or forward from `i`, never between the halves of a pair.
        uint64_t Previous(const std::u16string& text, uint64_t i)
        {
            if (i == 0)
                return 0;
            --i;
            // In "a" followed by an emoji (3 units), stepping back from 3 lands on 2, a low half,
            // and goes on to 1. An unpaired half counts as one step.
            if (i > 0 && IsLow(text[i]) && IsHigh(text[i - 1]))
                --i;
            return i;
        }
        uint64_t Next(const std::u16string& text, uint64_t i)
        {
            if (i >= text.size())
                return text.size();
            ++i;
            // The mirror of Previous: from 1 in the same text, 2 is a low half after a high one,
            // so the result is 3.
            if (i < text.size() && IsLow(text[i]) && IsHigh(text[i - 1]))
                ++i;
            return i;
        }

        Value FrameValue(const Rect& r)
        {
            return Value::Array({Value::Real(r.origin.x), Value::Real(r.origin.y), Value::Real(r.size.width),
                                 Value::Real(r.size.height)});
        }

        // Posts with no sender, since the keyboard notifications belong to no particular view.
        void PostKeyboard(const char* name, const Rect& end)
        {
            NotificationCenter::Default().post(name, nullptr,
                                               Value::Dictionary({{kKeyboardFrameEndUserInfoKey, FrameValue(end)}}));
        }

        Size ScreenSize()
        {
            Screen* screen = Screen::Main();
            // A fallback size lets the keyboard report a frame even before there is a main screen.
            return screen != nullptr ? screen->bounds().size : Size{320, 480};
        }
    } // namespace

    // Decodes strictly and never fails: a byte that starts no valid sequence becomes one U+FFFD,
    // and decoding resumes at the next byte.
    std::u16string Utf8ToUtf16(const std::string& text)
    {
        std::u16string out;
        // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
        out.reserve(text.size());
        size_t i = 0;
        while (i < text.size())
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            uint32_t cp = 0xFFFD;
            size_t n = 1;
            if (c < 0x80)
                cp = c;
            else if (c >= 0xC2 && c <= 0xF4)
            {
                n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                if (i + n <= text.size())
                {
                    // The mask keeps the lead byte's payload bits: 5, 4 or 3 for lengths 2, 3 and
                    // 4. For E2 82 AC, v goes 0x2, 0x82, 0x20AC.
                    uint32_t v = c & (0x7F >> n);
                    bool good = true;
                    for (size_t k = 1; k < n; ++k)
                    {
                        const unsigned char d = static_cast<unsigned char>(text[i + k]);
                        good = good && (d & 0xC0) == 0x80;
                        v = (v << 6) | (d & 0x3F);
                    }
                    const uint32_t minimum = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
                    // Rejects overlong forms, surrogates and values past U+10FFFF. E0 80 80
                    // decodes to 0, below 0x800, so each of its three bytes becomes its own
                    // U+FFFD.
                    if (good && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                        cp = v;
                    else
                        n = 1;
                }
                else
                    n = 1;
            }
            i += n;
            if (cp >= 0x10000)
            {
                // U+1F600 leaves 0xF600 here: the top ten bits give D83D and the low ten give
                // DE00.
                cp -= 0x10000;
                out.push_back(char16_t(0xD800 + (cp >> 10)));
                out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
            }
            else
                out.push_back(char16_t(cp));
        }
        return out;
    }

    std::string Utf16ToUtf8(const std::u16string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            uint32_t cp = text[i];
            // A high half joins only with a low half directly after it. D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = U+1F600, and the extra increment skips the second half. An unpaired
            // half becomes U+FFFD, so the output stays valid UTF-8.
            if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]))
            {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            else if (IsHigh(text[i]) || IsLow(text[i]))
                cp = 0xFFFD;
            if (cp < 0x80)
                out.push_back(char(cp));
            else if (cp < 0x800)
            {
                out.push_back(char(0xC0 | (cp >> 6)));
                out.push_back(char(0x80 | (cp & 0x3F)));
            }
            else if (cp < 0x10000)
            {
                out.push_back(char(0xE0 | (cp >> 12)));
                out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(char(0x80 | (cp & 0x3F)));
            }
            else
            {
                out.push_back(char(0xF0 | (cp >> 18)));
                out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
                out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(char(0x80 | (cp & 0x3F)));
            }
        }
        return out;
    }

    TextInputView::~TextInputView()
    {
        // The keyboard keeps a raw pointer to its first responder, which would dangle if the view
        // went away without giving it up. The members are still alive here, so give can read them.
        if (isFirstResponder())
            SystemKeyboard::Shared().give(this);
    }

    void TextInputView::setText(std::u16string text)
    {
        m_Text = std::move(text);
        m_Selection = TextRange{m_Text.size(), 0};
    }

    void TextInputView::setSelection(TextRange range)
    {
        const uint64_t size = m_Text.size();
        // The location is clamped first so that the subtraction below cannot wrap. With 5 units,
        // {3, 9} becomes {3, 2} and {8, 1} becomes {5, 0}.
        range.location = std::min(range.location, size);
        range.length = std::min(range.length, size - range.location);
        m_Selection = range;
        m_ExtendAtEnd = true;
    }

    bool TextInputView::isFirstResponder() const
    {
        return SystemKeyboard::Shared().firstResponder() == this;
    }

    void TextInputView::becomeFirstResponder()
    {
        SystemKeyboard::Shared().take(this);
    }

    void TextInputView::resignFirstResponder()
    {
        if (isFirstResponder())
            SystemKeyboard::Shared().give(this);
    }

    void TextInputView::reloadInputViews()
    {
        if (isFirstResponder())
            SystemKeyboard::Shared().postShown();
    }

    // The single path for edits that change the text: check the range, ask the delegate, change
    // text and caret, then report. A refused edit leaves text and selection untouched here and
    // sends no didChange. `range` is a copy, so callers may pass m_Selection although it is
    // overwritten.
    void TextInputView::replace(TextRange range, const std::u16string& replacement)
    {
        // Comparing with the remaining length avoids an overflow that location + length could
        // have.
        if (range.location > m_Text.size() || range.length > m_Text.size() - range.location)
            return;
        if (m_Delegate != nullptr && !m_Delegate->shouldChange(*this, range, replacement))
            return;
        m_Text.replace(size_t(range.location), size_t(range.length), replacement);
        // The caret lands after the new text: replacing {1, 2} in "abcd" by "XYZ" gives "aXYZd"
        // with the caret at 4.
        m_Selection = TextRange{range.location + replacement.size(), 0};
        if (m_Delegate != nullptr)
            m_Delegate->didChange(*this);
    }

    void TextInputView::replaceSelection(const std::u16string& replacement)
    {
        replace(m_Selection, replacement);
    }

    void TextInputView::deleteBackward()
    {
        if (m_Selection.length > 0)
            replace(m_Selection, std::u16string());
        else if (m_Selection.location > 0)
        {
            // Removes a whole surrogate pair, so no lone half stays behind. With the caret at 0
            // and no selection the delegate is not even asked.
            const uint64_t from = Previous(m_Text, m_Selection.location);
            replace(TextRange{from, m_Selection.location - from}, std::u16string());
        }
    }

    void TextInputView::deleteForward()
    {
        if (m_Selection.length > 0)
            replace(m_Selection, std::u16string());
        else if (m_Selection.location < m_Text.size())
            replace(TextRange{m_Selection.location, Next(m_Text, m_Selection.location) - m_Selection.location},
                    std::u16string());
    }

    void TextInputView::moveCaret(int direction, bool extend)
    {
        const uint64_t start = m_Selection.location, end = m_Selection.location + m_Selection.length;
        // A plain move with a selection only collapses it: {2, 3} goes to 2 on left and to 5 on
        // right. Without one, the caret steps one code point.
        if (!extend)
        {
            uint64_t at = 0;
            if (m_Selection.length > 0)
                at = direction < 0 ? start : end;
            else
                at = direction < 0 ? Previous(m_Text, start) : Next(m_Text, start);
            m_Selection = TextRange{at, 0};
            m_ExtendAtEnd = true;
            return;
        }
        // The moving end is the one the last extension moved; the other stays anchored.
        if (m_Selection.length == 0)
            m_ExtendAtEnd = direction > 0;
        uint64_t anchor = m_ExtendAtEnd ? start : end;
        uint64_t focus = m_ExtendAtEnd ? end : start;
        focus = direction < 0 ? Previous(m_Text, focus) : Next(m_Text, focus);
        m_Selection = TextRange{std::min(anchor, focus), std::max(anchor, focus) - std::min(anchor, focus)};
        // Remembers which side the focus ended on, as TextRange itself has no direction.
        m_ExtendAtEnd = focus >= anchor;
    }

    void TextInputView::moveToEnd(bool toStart, bool extend)
    {
        const uint64_t target = toStart ? 0 : m_Text.size();
        if (!extend)
        {
            m_Selection = TextRange{target, 0};
            m_ExtendAtEnd = true;
            return;
        }
        // The anchor is the end that did not move last. With {2, 3} and the end moving, extending
        // to the start keeps 2 and gives {0, 2}; extending to the end from there keeps 2 again and
        // selects everything after it.
        const uint64_t anchor = m_Selection.length == 0 ? m_Selection.location
                                : m_ExtendAtEnd         ? m_Selection.location
                                                        : m_Selection.location + m_Selection.length;
        m_Selection = TextRange{std::min(anchor, target), std::max(anchor, target) - std::min(anchor, target)};
        m_ExtendAtEnd = target >= anchor;
    }

    void TextInputView::selectAll()
    {
        m_Selection = TextRange{0, m_Text.size()};
        m_ExtendAtEnd = true;
    }

    void TextInputView::copy() const
    {
        // Secure text must not reach the pasteboard, and an empty selection must not overwrite
        // what is there.
        if (traits.secureTextEntry || m_Selection.length == 0)
            return;
        SystemServices::Current().setPasteboardString(
            Utf16ToUtf8(m_Text.substr(size_t(m_Selection.location), size_t(m_Selection.length))));
    }

    void TextInputView::cut()
    {
        if (traits.secureTextEntry || m_Selection.length == 0)
            return;
        // Copying comes first because replace drops the selection. The pasteboard keeps the text
        // even if the delegate refuses the deletion.
        copy();
        replace(m_Selection, std::u16string());
    }

    void TextInputView::paste()
    {
        SystemServices& services = SystemServices::Current();
        if (!services.pasteboardHasString())
            return;
        std::u16string text = Utf8ToUtf16(services.pasteboardString());
        // A single-line view must not hold line breaks. The replacement is one for one, so "\r\n"
        // becomes two spaces.
        if (!m_Multiline)
            std::replace_if(
                text.begin(), text.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }, u' ');
        replaceSelection(text);
    }

    SystemKeyboard& SystemKeyboard::Shared()
    {
        static SystemKeyboard s_Keyboard;
        return s_Keyboard;
    }

    Rect SystemKeyboard::frame() const
    {
        const Size screen = ScreenSize();
        return MakeRect(0, screen.height - kHeight, screen.width, kHeight);
    }

    void SystemKeyboard::take(TextInputView* view)
    {
        // Taking the keyboard again with the same view posts nothing; reloadInputViews is the way
        // to repeat the frame.
        if (m_FirstResponder == view)
            return;
        // Keys reach the edit view only from here on; before it they are the game's. A window
        // driver waits for this line before it types.
        if (m_FirstResponder == nullptr)
            LogLine("hostkit: the on-screen keyboard is up");
        // Set before posting, so observers that ask the keyboard already see the new view.
        m_FirstResponder = view;
        // A new first responder brings its own accessory views: the frame is reported again.
        postShown();
    }

    void SystemKeyboard::postShown()
    {
        // On a 320 by 480 screen the frame is [0, 264, 320, 216].
        const Rect shown = frame();
        PostKeyboard(kKeyboardWillShowNotification, shown);
        PostKeyboard(kKeyboardDidChangeFrameNotification, shown);
        PostKeyboard(kKeyboardDidShowNotification, shown);
    }

    void SystemKeyboard::give(TextInputView* view)
    {
        if (m_FirstResponder != view)
            return;
        // Cleared before the notifications, so observers see the keyboard as hidden and a repeated
        // resign from one of them returns early.
        m_FirstResponder = nullptr;
        LogLine("hostkit: the on-screen keyboard is down");
        const Size screen = ScreenSize();
        // Same size as the shown frame but starting at the screen's bottom edge, such as y = 480
        // on a 480-point screen.
        const Rect gone = MakeRect(0, screen.height, screen.width, kHeight);
        PostKeyboard(kKeyboardWillHideNotification, gone);
        PostKeyboard(kKeyboardDidChangeFrameNotification, gone);
        PostKeyboard(kKeyboardDidHideNotification, gone);
        // Only single-line views report the end of editing, with the view as sender.
        if (!view->multiline())
            NotificationCenter::Default().post(kTextFieldTextDidEndEditingNotification, view);
    }

    void SystemKeyboard::releaseModifiers()
    {
        // A key released while the window has no focus may send no event here, which would leave
        // its modifier stuck down.
        m_Shift = m_Control = m_Alt = m_Command = m_RightShift = m_RightControl = false;
    }

    void SystemKeyboard::handleKey(int32_t code, bool down)
    {
        // Modifiers are tracked on press and release, even with no first responder, so one already
        // held counts when a view takes the keyboard.
        switch (code)
        {
        case 304:
            m_Shift = down;
            return;
        case 303:
            m_RightShift = down;
            return;
        case 306:
            m_Control = down;
            return;
        case 305:
            m_RightControl = down;
            return;
        case 307:
        case 308:
            m_Alt = down;
            return;
        case 309:
        case 310:
            m_Command = down;
            return;
        default:
            break;
        }
        TextInputView* view = m_FirstResponder;
        // Edits happen on press only; a release has nothing left to do.
        if (!down || view == nullptr)
            return;
        const bool shift = m_Shift || m_RightShift;
        // The command key works like control. Alt switches the shortcuts off, so a character typed
        // with control and alt together is not taken for one.
        const bool control = (m_Control || m_RightControl || m_Command) && !m_Alt;
        if (control)
        {
            switch (code)
            {
            case 'a':
                view->selectAll();
                break;
            case 'c':
                view->copy();
                break;
            case 'x':
                view->cut();
                break;
            case 'v':
                view->paste();
                break;
            default:
                break;
            }
            // Every key pressed with control ends here, so control with an arrow or delete key
            // does not edit.
            return;
        }
        switch (code)
        {
        case 8:
            view->deleteBackward();
            break;
        case 127:
            view->deleteForward();
            break;
        case 276:
            view->moveCaret(-1, shift);
            break;
        case 275:
            view->moveCaret(1, shift);
            break;
        case 278:
            view->moveToEnd(true, shift);
            break;
        case 279:
            view->moveToEnd(false, shift);
            break;
        case 13:
        case 271:
            // The delegate may resign the view in answer; nothing touches it afterwards.
            if (view->m_Delegate != nullptr)
                view->m_Delegate->returnPressed(*view);
            break;
        case 27:
            if (view->m_Delegate != nullptr)
                view->m_Delegate->cancelPressed(*view);
            break;
        default:
            break;
        }
    }

    void SystemKeyboard::insertText(const std::string& utf8)
    {
        // Empty text is dropped, as replacing with it would delete the selection.
        if (m_FirstResponder == nullptr || utf8.empty())
            return;
        std::u16string text = Utf8ToUtf16(utf8);
        if (!m_FirstResponder->multiline())
            std::replace_if(
                text.begin(), text.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }, u' ');
        m_FirstResponder->replaceSelection(text);
    }
} // namespace hk

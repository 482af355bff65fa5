/*
 * Runs the engine's on-screen keyboard through one shared delegate that holds two editors, a text
 * view for multiline input and a text field with a toolbar for single lines. The free functions at
 * the end pass engine calls to it: create loads the parameters, show gives the editor focus, and
 * the system's keyboard notifications then place and reveal the edit view. Done, cancel and lost
 * focus settle the status and schedule a delayed hide, which a newer create or show cancels. The
 * requested hide-input state lives outside the delegate, so it can be set before a keyboard
 * exists.
 */
#include "PlatformDependent/iPhonePlayer/Keyboard.h"

#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/NewInput.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/RunLoop.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"

#include <algorithm>
#include <memory>

namespace
{
    // Lives until the process ends and is never destroyed at exit: it observes the
    // notification centre, whose own lifetime ends with the other statics.
    KeyboardDelegate* s_Keyboard = nullptr;
    // When set, it receives the delayed hide task in place of the main run loop. DestroyInstance
    // leaves it installed.
    KeyboardDelegate::Scheduler s_Scheduler;
    // The requested hide-input state and whether it still waits to be applied.
    bool s_RequestedHideInput = false;
    bool s_HideInputPending = false;

    // Engine keyboard type to the kit's: 8 has no kit type of its own and 11 is the decimal pad.
    constexpr int64_t kKitKeyboardTypes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 8};

    // The origin is zero because callers need the view's own coordinates, while its frame is
    // relative to its parent. Without a view the screen's bounds serve, and without a screen a
    // fixed size.
    hk::Rect MainViewBounds()
    {
        if (hk::View* view = KolviGetMainView())
            return hk::MakeRect(0, 0, view->frame().size.width, view->frame().size.height);
        if (hk::Screen* screen = hk::Screen::Main())
            return screen->bounds();
        return hk::MakeRect(0, 0, 320, 480);
    }

    // The keyboard's end frame, given in window coordinates, in the main view's.
    bool ReadFrame(const hk::Notification& n, hk::Rect& out)
    {
        const hk::Value* frame =
            n.userInfo.isDictionary() ? n.userInfo.find(hk::kKeyboardFrameEndUserInfoKey) : nullptr;
        // The frame must be exactly four numbers: x, y, width and height. Anything else counts as
        // no frame, and the handler then gets a null pointer.
        if (frame == nullptr || !frame->isArray() || frame->array().size() != 4)
            return false;
        const auto& v = frame->array();
        out = hk::MakeRect(v[0].asReal(), v[1].asReal(), v[2].asReal(), v[3].asReal());
        // Only the origin is converted; the size is taken over as given. Without a main view the
        // window coordinates stay.
        if (hk::View* view = KolviGetMainView())
            out.origin = view->convertPointFromView(out.origin, nullptr);
        return true;
    }

    // The main view's safe-area insets (a notch beside a landscape keyboard) count from
    // system version 11 on; before it there are none.
    hk::EdgeInsets MainViewInsets()
    {
        hk::View* view = KolviGetMainView();
        return view != nullptr && iphone::SystemMajorVersion() >= 11 ? view->safeAreaInsets() : hk::EdgeInsets{};
    }

    // The smallest rectangle around both. A keyboard at (0, 600, 400, 300) and a toolbar at (0,
    // 560, 400, 40) give (0, 560, 400, 340).
    hk::Rect Union(const hk::Rect& a, const hk::Rect& b)
    {
        const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
        const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
        return hk::MakeRect(x0, y0, x1 - x0, y1 - y0);
    }
} // namespace

void KeyboardDelegate::Initialize()
{
    if (s_Keyboard)
    {
        hk::HandleAssertionFailure("+[KeyboardDelegate Initialize]", "Keyboard.mm", 178,
                                   "[KeyboardDelegate Initialize] called after creating keyboard");
        // The existing instance stays in place, so its observers and pending state are not
        // doubled.
        return;
    }
    s_Keyboard = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (!s_Keyboard)
        s_Keyboard = new KeyboardDelegate();
    return s_Keyboard;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return s_Keyboard;
}

// Marks a rotation only for an active keyboard. While the mark is set, systemHideKeyboard ignores
// the hide notifications that a rotation causes.
void KeyboardDelegate::StartReorientation()
{
    if (s_Keyboard && s_Keyboard->m_Active)
        s_Keyboard->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (s_Keyboard)
        s_Keyboard->m_Rotating = false;
}

// Also drops the hide-input request, so the next instance starts without it. A hide task still
// queued finds the null pointer and does nothing.
void KeyboardDelegate::DestroyInstance()
{
    delete s_Keyboard;
    s_Keyboard = nullptr;
    s_RequestedHideInput = false;
    s_HideInputPending = false;
}

void KeyboardDelegate::SetScheduler(Scheduler scheduler)
{
    s_Scheduler = std::move(scheduler);
}

KeyboardDelegate::KeyboardDelegate()
{
    // The pointer is assigned only after the constructor returns, so a non-null value here means
    // another instance exists.
    if (s_Keyboard)
        hk::HandleAssertionFailure("-[KeyboardDelegate init]", "Keyboard.mm", 222,
                                   "You can have only one instance of KeyboardDelegate");
    // Starting frames only; positionInput replaces them, except for the field's origin and height,
    // once a keyboard frame is known.
    m_TextView.frame = hk::MakeRect(0, 840, 480, 30);
    m_TextView.hidden = true;
    m_TextField.frame = hk::MakeRect(0, 0, 120, 30);
    m_WidthConstraint = m_TextField.frame.size.width;
    m_FieldToolbarFrame = hk::MakeRect(0, 840, 320, 40);
    m_TextView.setDelegate(this);
    m_TextField.setDelegate(this);
    hk::NotificationCenter& center = hk::NotificationCenter::Default();
    const char* const names[4] = {hk::kKeyboardWillShowNotification, hk::kKeyboardDidShowNotification,
                                  hk::kKeyboardWillHideNotification, hk::kKeyboardDidChangeFrameNotification};
    for (int i = 0; i < 4; ++i)
    {
        // Copied into the lambda by value, because the names array is gone when the constructor
        // returns.
        const char* name = names[i];
        m_Observers[i] = center.addObserver(name, nullptr,
                                            [this, name](const hk::Notification& n)
                                            {
                                                hk::Rect end;
                                                const bool has = ReadFrame(n, end);
                                                // The rectangle is a local of the callback, so the
                                                // handler must not keep the pointer.
                                                onKeyboardNotification(name, has ? &end : nullptr);
                                            });
    }
    // Without a sender: the end of editing in any text field counts.
    m_Observers[4] = center.addObserver(hk::kTextFieldTextDidEndEditingNotification, nullptr,
                                        [this](const hk::Notification&) { textInputDone(); });
}

KeyboardDelegate::~KeyboardDelegate()
{
    for (uint64_t token : m_Observers)
        if (token != 0)
            hk::NotificationCenter::Default().removeObserver(token);
    cancelDelayedHides();
}

// Loads a new edit without showing it. If the edit view is visible and the kind of keyboard
// changes, the old editor is closed at once. This must come before m_Multiline is overwritten,
// since setEditViewHidden uses that flag to choose what to hide.
void KeyboardDelegate::setKeyboardParams(const KeyboardParam& p)
{
    if (!editViewHidden())
    {
        cancelDelayedHides();
        if (m_HasCachedParam &&
            (p.multiline != m_CachedParam.multiline || p.secure != m_CachedParam.secure ||
             p.keyboardType != m_CachedParam.keyboardType || p.autocorrectionType != m_CachedParam.autocorrectionType ||
             p.appearance != m_CachedParam.appearance))
            hideUIDelayed();
    }
    m_CachedText = p.text != nullptr ? p.text : "";
    m_CachedPlaceholder = p.placeholder != nullptr ? p.placeholder : "";
    m_CachedParam = p;
    // The copied struct still points at the caller's strings, so it is redirected to the
    // delegate's own copies, which outlive the call.
    m_CachedParam.text = m_CachedText.c_str();
    m_CachedParam.placeholder = m_CachedPlaceholder.c_str();
    m_HasCachedParam = true;
    // The new keyboard takes over the edit view, and its show follows in the engine's next
    // frame. A hide still due for the keyboard it replaces must not come between: resigning
    // the view would end the new edit as Done before it was shown.
    cancelDelayedHides();

    m_InitialText = hk::Utf8ToUtf16(m_CachedText);
    m_CharacterLimit = p.characterLimit;
    m_KeyboardType = p.keyboardType;
    m_Multiline = p.multiline;

    // These are kit types, already translated by KolviKeyboardUIKitType, not engine types.
    const bool noCapitals = p.keyboardType == 3 || p.keyboardType == 7 || p.keyboardType == 10;
    hk::TextInputView& editor = inputView();
    editor.setText(m_InitialText);
    editor.traits.keyboardType = p.keyboardType;
    editor.traits.autocorrectionType = p.autocorrectionType;
    editor.traits.keyboardAppearance = p.appearance;
    editor.traits.autocapitalizationType = noCapitals ? 0 : 2;
    editor.traits.secureTextEntry = p.secure;
    if (!m_Multiline)
        m_TextField.placeholder = hk::Utf8ToUtf16(m_CachedPlaceholder);

    // Needs m_KeyboardType from above, because the type decides whether the request is honoured.
    // The views themselves change later, in updateInputHidden.
    shouldHideInput(s_RequestedHideInput);
    // Reopens the edit: done and lost focus change the status only while it is 0. It follows the
    // possible early hide above, so the end of the old edit cannot mark the new one.
    setStatus(0);
    m_Active = true;
}

// The edit view stays hidden while focus is taken; positionInput reveals it when the keyboard's
// frame arrives. An editor that already has focus skips that step but still reloads, so that
// changed traits show.
void KeyboardDelegate::show()
{
    cancelDelayedHides();
    hk::TextInputView& input = inputView();
    if (!input.isFirstResponder())
    {
        setEditViewHidden(true);
        m_EditViewAttached = true;
        input.becomeFirstResponder();
    }
    input.reloadInputViews();
}

// Schedules the hide 0.05 seconds ahead. The task looks up the shared instance again instead of
// holding this one, which may be deleted by then, and runs only if the generation it captured is
// still current.
void KeyboardDelegate::hide()
{
    cancelDelayedHides();
    const uint64_t generation = m_HideGeneration;
    auto task = [generation]
    {
        if (s_Keyboard && s_Keyboard->m_HideGeneration == generation)
            s_Keyboard->hideUIDelayed();
    };
    if (s_Scheduler)
        s_Scheduler(task, 0.05);
    else
        hk::RunLoop::Main().post(task, 0.05);
}

void KeyboardDelegate::hideUIDelayed()
{
    inputView().resignFirstResponder();
    m_EditViewAttached = false;
    setEditViewHidden(true);
}

// For single lines this sets only the toolbar's flag; the field's own hidden flag is set in
// updateInputHidden.
void KeyboardDelegate::setEditViewHidden(bool hidden)
{
    if (m_Multiline)
        m_TextView.hidden = hidden;
    else
        m_FieldToolbarHidden = hidden;
}

// Runs for the return key and for the end of editing in any text field. The status check keeps an
// earlier result: after a cancel sets 2, the hide resigns the field, and the resulting end of
// editing must not turn 2 into 1.
void KeyboardDelegate::textInputDone()
{
    if (m_Status == 0)
        setStatus(1);
    hide();
}

// Unlike the other endings it overrides any status, and from then on getText returns the initial
// text.
void KeyboardDelegate::textInputCancel()
{
    setStatus(2);
    hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    if (m_Status == 0)
        setStatus(3);
    hide();
}

void KeyboardDelegate::becomeFirstResponder()
{
    if (m_Status == 0)
        inputView().becomeFirstResponder();
}

void KeyboardDelegate::onKeyboardNotification(const char* name, const hk::Rect* end)
{
    // The input is placed as if the keyboard sat on the view's bottom edge: in a view 800 high, a
    // keyboard 300 high gives y = 500, whatever the reported y is.
    const hk::Rect bounds = MainViewBounds();
    const std::string n(name);
    if (n == hk::kKeyboardWillShowNotification)
    {
        if (end != nullptr)
            positionInput(*end, end->origin.x, bounds.size.height - end->size.height);
    }
    else if (n == hk::kKeyboardDidShowNotification)
        m_Active = true;
    else if (n == hk::kKeyboardWillHideNotification)
        systemHideKeyboard();
    else if (n == hk::kKeyboardDidChangeFrameNotification)
    {
        // Set before the hide check, so that systemHideKeyboard has the last word. During a
        // rotation that method returns early and the keyboard stays active.
        m_Active = true;
        if (end == nullptr || end->origin.y >= bounds.size.height)
            systemHideKeyboard();
        else
            positionInput(*end, end->origin.x, bounds.size.height - end->size.height);
    }
}

// Clears the keyboard's area and hides the edit view but leaves the status alone; the status
// changes only through the text input methods.
void KeyboardDelegate::systemHideKeyboard()
{
    if (m_Rotating)
        return;
    // Only a text view is ever its own edit view; the field's edit view is its toolbar.
    m_Active = m_Multiline && m_TextView.isFirstResponder();
    setEditViewHidden(true);
    m_Area = hk::Rect{};
}

// Stacks the edit view directly on the keyboard's top edge y. With width 400, y = 500 and no
// insets, a text view at over 300 DPI gets (0, 425, 400, 75). The toolbar gets (0, 460, 400, 40)
// and its field a width of 400 - 174 = 226.
void KeyboardDelegate::positionInput(const hk::Rect& keyboard, double x, double y)
{
    const hk::EdgeInsets insets = MainViewInsets();
    const double left = insets.left, right = insets.right;
    if (m_Multiline)
    {
        const double h = KolviDeviceDPI() > 300 ? 75 : 100;
        m_TextView.frame = hk::MakeRect(left, y - h, keyboard.size.width - left - right, h);
    }
    else
    {
        // The toolbar spans the full width; the safe-area insets are taken only from the field
        // inside it.
        m_FieldToolbarFrame = hk::MakeRect(0, y - 40, keyboard.size.width, 40);
        const double width = keyboard.size.width - left - right - 174;
        m_TextField.frame.size.width = width;
        m_WidthConstraint = width;
    }
    m_Area = hk::MakeRect(x, y, keyboard.size.width, keyboard.size.height);
    updateInputHidden();
}

void KeyboardDelegate::shouldHideInput(bool flag)
{
    // Types 0, 1, 2, 3, 7, 9 and 10 may hide their field; number and phone pads never do.
    const bool hideable = m_KeyboardType >= 0 && m_KeyboardType <= 10 && ((0x68F >> m_KeyboardType) & 1) != 0;
    // The mask has one bit per kit type. Type 7 shifts 0x68F to 13, which is odd, so it may hide;
    // type 4 shifts it to 104, which is even, so the field stays visible even when hiding is
    // requested. The range check comes first because a negative or too large shift is undefined.
    m_InputHidden = flag && hideable;
}

void KeyboardDelegate::updateInputHidden()
{
    // Applies a waiting request against the current keyboard type, once. Without one, the state
    // chosen in setKeyboardParams stands.
    if (s_HideInputPending)
    {
        shouldHideInput(s_RequestedHideInput);
        s_HideInputPending = false;
    }
    m_TextField.traits.returnKeyType = m_InputHidden ? 9 : 0;
    setEditViewHidden(m_InputHidden);
    inputView().hidden = m_InputHidden;
}

// The screen area covered by the keyboard, plus the edit view while that is visible.
hk::Rect KeyboardDelegate::area() const
{
    if (editViewHidden())
        return m_Area;
    return Union(m_Area, editViewFrame());
}

std::u16string KeyboardDelegate::getText() const
{
    if (m_Status == 2)
        return m_InitialText;
    return m_Multiline ? m_TextView.text() : m_TextField.text();
}

// The remembered selection collapses to a caret behind the last UTF-16 unit, since the old range
// may not fit the new text.
void KeyboardDelegate::setText(const std::u16string& text)
{
    inputView().setText(text);
    m_HiddenSelection = hk::TextRange{text.size(), 0};
}

// While the field is hidden, a non-empty range set by the engine wins over the editor's own. An
// empty one falls through to the editor.
hk::TextRange KeyboardDelegate::querySelection() const
{
    if (m_InputHidden && m_HiddenSelection.length != 0)
        return m_HiddenSelection;
    return m_Multiline ? m_TextView.selection() : m_TextField.selection();
}

void KeyboardDelegate::assignSelection(hk::TextRange range)
{
    inputView().setSelection(range);
    if (m_InputHidden)
        m_HiddenSelection = range;
}

// Returns true to let the editor apply the edit itself. False means the edit was either refused or
// already carried out here, perhaps shortened.
bool KeyboardDelegate::shouldChange(hk::TextInputView& view, hk::TextRange range, const std::u16string& s)
{
    const std::u16string& t = view.text();
    // Written as a subtraction so that a huge length cannot overflow the sum of location and
    // length.
    if (range.location > t.size() || range.length > t.size() - range.location)
        return false;
    const int64_t limit = m_CharacterLimit;
    const int64_t size = int64_t(t.size()), len = int64_t(range.length), added = int64_t(s.size());
    const int64_t n = size + added - len;
    // A limit of 0 means none. Edits that shorten the text pass even above the limit: with limit
    // 5, deleting one of 8 units leaves 7 and is allowed.
    if (limit != 0 && n > limit && n >= size)
    {
        // Keeps as much of the insertion as fits. With limit 10, 8 units of text, 2 of them
        // selected and 6 pasted, 2 + 10 - 8 = 4 units are kept and the text ends at 10.
        int64_t keep = size - len < limit ? len + limit - size : 0;
        keep = std::clamp<int64_t>(keep, 0, added);
        // Never half a surrogate pair.
        if (keep > 0 && keep < added && s[size_t(keep - 1)] >= 0xD800 && s[size_t(keep - 1)] <= 0xDBFF)
            --keep;
        std::u16string next = t;
        next.replace(size_t(range.location), size_t(range.length), s.substr(0, size_t(keep)));
        view.setText(next);
        view.setSelection(hk::TextRange{range.location + uint64_t(keep), 0});
        return false;
    }
    // With the field hidden, the edit replaces the range the engine selected, not the one the
    // editor reports. In "hello" with location 1 and length 3 selected, typing "a" gives "hao"
    // with the caret at 2.
    if (m_InputHidden && m_HiddenSelection.length != 0)
    {
        std::u16string next = t;
        const hk::TextRange h = m_HiddenSelection;
        // A remembered range that no longer fits leaves the text as it is.
        if (h.location <= next.size() && h.length <= next.size() - h.location)
            next.replace(size_t(h.location), size_t(h.length), s);
        view.setText(next);
        m_HiddenSelection = hk::TextRange{std::min<uint64_t>(h.location + s.size(), next.size()), 0};
        assignSelection(m_HiddenSelection);
        return false;
    }
    // Records where the caret will be once the editor has applied the accepted edit.
    m_HiddenSelection = hk::TextRange{range.location + s.size(), 0};
    return true;
}

void KeyboardDelegate::didChange(hk::TextInputView& view)
{
    iphone::OnKeyboardTextChanged(hk::Utf16ToUtf8(view.text()));
}

// Each call notifies the engine, even when the status does not change.
void KeyboardDelegate::setStatus(int32_t status)
{
    m_Status = status;
    iphone::OnKeyboardStatusChanged(status);
}

void KeyboardDelegate::returnPressed(hk::TextInputView&)
{
    textInputDone();
}

void KeyboardDelegate::cancelPressed(hk::TextInputView&)
{
    textInputCancel();
}

int64_t KolviKeyboardUIKitType(int32_t engineType)
{
    // Types outside the table fall back to 0: engine type 11 gives 8, while 12 gives 0.
    return engineType >= 0 && engineType < 12 ? kKitKeyboardTypes[engineType] : 0;
}

// Creates the delegate if needed and loads it; showing takes a separate call. The strings need to
// live only for this call, because setKeyboardParams copies them.
void KolviKeyboardCreate(int32_t keyboardType, int32_t autocorrection, bool multiline, bool secure, bool alert,
                         const char* text, const char* placeholder, int32_t characterLimit)
{
    KeyboardParam p;
    p.text = text;
    p.placeholder = placeholder;
    p.keyboardType = KolviKeyboardUIKitType(keyboardType);
    p.autocorrectionType = autocorrection != 0 ? 0 : 1;
    p.appearance = alert ? 1 : 0;
    p.multiline = multiline;
    p.secure = secure;
    p.characterLimit = characterLimit;
    KeyboardDelegate::Instance()->setKeyboardParams(p);
}

void KolviKeyboardShow()
{
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        k->show();
}

// A hide asked for by the engine counts as lost focus: it reports status 3 if the edit was still
// open, and otherwise only schedules the hide.
void KolviKeyboardHide()
{
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        k->textInputLostFocus();
}

void KolviKeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance()->setText(hk::Utf8ToUtf16(text != nullptr ? text : ""));
}

std::string KolviKeyboardGetText()
{
    return hk::Utf16ToUtf8(KeyboardDelegate::Instance()->getText());
}

bool KolviKeyboardIsActive()
{
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    return k != nullptr && k->active();
}

int32_t KolviKeyboardStatus()
{
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    // Without a keyboard the answer is the same value as after a cancel.
    return k != nullptr ? k->status() : 2;
}

// An active keyboard applies the request at once. Otherwise it waits for the next
// setKeyboardParams or keyboard placement.
void KolviKeyboardSetInputHidden(bool hidden)
{
    s_RequestedHideInput = hidden;
    s_HideInputPending = true;
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    if (k != nullptr && k->active())
        k->updateInputHidden();
}

void KolviKeyboardSetCharacterLimit(int32_t limit)
{
    KeyboardDelegate::Instance()->setCharacterLimit(limit);
}

void KolviKeyboardGetSelection(int32_t* location, int32_t* length)
{
    hk::TextRange r;
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        r = k->querySelection();
    if (location != nullptr)
        *location = int32_t(r.location);
    if (length != nullptr)
        *length = int32_t(r.length);
}

void KolviKeyboardSetSelection(int32_t location, int32_t length)
{
    // Negative values become 0 before the cast, which would otherwise turn -1 into a huge unsigned
    // position.
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        k->assignSelection(hk::TextRange{uint64_t(std::max(location, 0)), uint64_t(std::max(length, 0))});
}

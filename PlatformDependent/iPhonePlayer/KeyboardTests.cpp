#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/SystemServices.h"
#include "platform/hostkit/TextInput.h"
#include "platform/hostkit/Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    // The delegate with its delayed hides queued here, run by hand.
    class KeyboardTest : public ::testing::Test
    {
      public:
        void SetUp() override
        {
            KeyboardDelegate::DestroyInstance();
            KeyboardDelegate::SetScheduler([this](std::function<void()> task, double) { m_Delayed.push_back(task); });
            KeyboardDelegate::Initialize();
        }
        void TearDown() override
        {
            KeyboardDelegate::DestroyInstance();
            KeyboardDelegate::SetScheduler(nullptr);
            hk::SystemKeyboard::Shared().releaseModifiers();
        }
        void RunDelayed()
        {
            std::vector<std::function<void()>> tasks;
            tasks.swap(m_Delayed);
            for (auto& t : tasks)
                t();
        }
        // Opens a single-line keyboard as the engine does: configure now, show on the next frame.
        void Open(const char* text, int32_t type = 0, int32_t limit = 0, bool multiline = false)
        {
            KolviKeyboardCreate(type, 1, multiline, false, false, text, "", limit);
            KolviKeyboardShow();
        }
        void Key(int32_t code)
        {
            hk::SystemKeyboard::Shared().handleKey(code, true);
            hk::SystemKeyboard::Shared().handleKey(code, false);
        }
        hk::TextInputView& Field() { return KeyboardDelegate::Instance()->inputView(); }

        std::vector<std::function<void()>> m_Delayed;
    };

    // The character limit cuts what is typed or pasted; the cut edit itself is refused, and a
    // text already over the limit may still shrink.
    TEST_F(KeyboardTest, CharacterLimitCutsEdits)
    {
        struct Case
        {
            const char* name;
            const char* text;
            int32_t limit;
            hk::TextRange range;
            std::u16string replacement;
            bool allowed;
            std::u16string after;
        };
        const Case cases[] = {
            {"typing past the limit at the end", "abc", 5, {3, 0}, u"defg", false, u"abcde"},
            {"deleting from a text over the limit", "abcdef", 5, {5, 1}, u"", true, u"abcdef"},
            {"replacing in a text over the limit", "abcdef", 5, {0, 1}, u"XY", false, u"bcdef"},
            {"replacing within the limit", "abcd", 5, {0, 2}, u"XYZ", true, u"abcd"},
            {"no limit", "abc", 0, {3, 0}, u"defghij", true, u"abc"},
            {"a range past the text", "abc", 0, {2, 5}, u"x", false, u"abc"},
            {"a pair is never halved", "abcd", 5, {4, 0}, u"\U0001F600", false, u"abcd"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Open(c.text, 0, c.limit);
            KeyboardDelegate* k = KeyboardDelegate::Instance();
            EXPECT_EQ(k->shouldChange(Field(), c.range, c.replacement), c.allowed);
            EXPECT_EQ(Field().text(), c.after);
        }
        // Typed through the keyboard: the edit lands cut, with the caret after it.
        Open("abc", 0, 5);
        hk::SystemKeyboard::Shared().insertText("defg");
        EXPECT_EQ(KolviKeyboardGetText(), "abcde");
        int32_t loc = -1, len = -1;
        KolviKeyboardGetSelection(&loc, &len);
        EXPECT_EQ(loc, 5);
        EXPECT_EQ(len, 0);
    }

    // Status: open gives 0; Done only from 0; Cancel from anything; the engine's hide (also at
    // every completed scene load) only from 0. Cancel returns the text given at open.
    TEST_F(KeyboardTest, StatusTransitions)
    {
        struct Case
        {
            const char* name;
            std::vector<std::function<void(KeyboardTest&)>> steps;
            int32_t status;
            const char* text;
        };
        auto type = [](const char* s) { return [s](KeyboardTest&) { hk::SystemKeyboard::Shared().insertText(s); }; };
        auto key = [](int32_t code) { return [code](KeyboardTest& t) { t.Key(code); }; };
        auto hideByEngine = [](KeyboardTest&) { KolviKeyboardHide(); };
        auto reopen = [](KeyboardTest& t) { t.Open("new"); };
        const Case cases[] = {
            {"open", {}, 0, "start"},
            {"return is done", {type("x"), key(13)}, 1, "startx"},
            {"escape cancels and restores", {type("x"), key(27)}, 2, "start"},
            {"engine hide loses focus", {type("x"), hideByEngine}, 3, "startx"},
            {"hide after done keeps done", {key(13), hideByEngine}, 1, "start"},
            {"cancel after done",
             {key(13), hideByEngine, [](KeyboardTest&) { KeyboardDelegate::Instance()->textInputCancel(); }},
             2,
             "start"},
            {"done after cancel keeps cancel",
             {key(27), [](KeyboardTest&) { KeyboardDelegate::Instance()->textInputDone(); }},
             2,
             "start"},
            {"reopen after cancel", {key(27), reopen}, 0, "new"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Open("start");
            EXPECT_TRUE(KolviKeyboardIsActive());
            for (const auto& step : c.steps)
                step(*this);
            EXPECT_EQ(KolviKeyboardStatus(), c.status);
            EXPECT_EQ(KolviKeyboardGetText(), c.text);
            RunDelayed();
            EXPECT_EQ(KolviKeyboardStatus(), c.status) << "the delayed hide keeps the status";
        }
        // A field pressed right after the last edit's Done configures its keyboard in that
        // frame and is shown in the next; on a slow frame the last edit's hide comes due in
        // between, and it must not end the new edit (the release of the press is in that
        // next frame too).
        for (int32_t endKey : {13, 27})
        {
            SCOPED_TRACE(endKey);
            Open("start");
            Key(endKey);
            KolviKeyboardCreate(0, 1, false, false, false, "next", "", 0);
            RunDelayed();
            EXPECT_EQ(KolviKeyboardStatus(), 0) << "a hide asked for before this keyboard leaves it editing";
            KolviKeyboardShow();
            RunDelayed();
            EXPECT_EQ(KolviKeyboardStatus(), 0);
            EXPECT_TRUE(KolviKeyboardIsActive());
            EXPECT_EQ(hk::SystemKeyboard::Shared().firstResponder(), &Field());
            hk::SystemKeyboard::Shared().insertText("!");
            EXPECT_EQ(KolviKeyboardGetText(), "next!");
            Key(13);
            RunDelayed();
        }
        // After every ending the keyboard is gone once the delayed hide ran.
        Open("a");
        Key(13);
        RunDelayed();
        EXPECT_FALSE(KolviKeyboardIsActive());
        EXPECT_EQ(hk::SystemKeyboard::Shared().firstResponder(), nullptr);
    }

    TEST(KeyboardEntryPoints, NeutralValuesWithoutAnInstanceAndZeroAfterLaunch)
    {
        KeyboardDelegate::DestroyInstance();
        EXPECT_EQ(KolviKeyboardStatus(), 2);
        EXPECT_FALSE(KolviKeyboardIsActive());
        int32_t loc = 7, len = 7;
        KolviKeyboardGetSelection(&loc, &len);
        EXPECT_EQ(loc, 0);
        EXPECT_EQ(len, 0);
        KolviKeyboardShow();
        KolviKeyboardHide();
        KolviKeyboardSetSelection(1, 1);
        EXPECT_EQ(KeyboardDelegate::Existing(), nullptr) << "these entries never create the instance";
        KeyboardDelegate::Initialize();
        EXPECT_EQ(KolviKeyboardStatus(), 0);
        KeyboardDelegate::DestroyInstance();
    }

    // Engine types map through the 12-entry table; anything else is the default keyboard
    // instead of a read past the table.
    TEST(KeyboardEntryPoints, KeyboardTypesOutsideTheTableAreTheDefault)
    {
        const std::pair<int32_t, int64_t> cases[] = {{0, 0},  {1, 1},  {7, 7},  {8, 0},       {9, 9},        {10, 10},
                                                     {11, 8}, {12, 0}, {-1, 0}, {1000000, 0}, {INT32_MIN, 0}};
        for (const auto& [engine, kit] : cases)
            EXPECT_EQ(KolviKeyboardUIKitType(engine), kit) << engine;
    }

    // A hide request hides the field of keyboards that may hide it (with the done return key);
    // number and phone pads keep theirs.
    TEST_F(KeyboardTest, HiddenInputOnlyForTypesThatAllowIt)
    {
        const struct
        {
            int32_t engineType;
            bool hidden;
        } cases[] = {{7, true}, {4, false}, {0, true}, {5, false}, {11, false}, {10, true}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.engineType);
            KolviKeyboardSetInputHidden(true);
            Open("a@b", c.engineType);
            KeyboardDelegate* k = KeyboardDelegate::Instance();
            EXPECT_EQ(k->inputHidden(), c.hidden);
            EXPECT_EQ(k->editViewHidden(), c.hidden);
            EXPECT_EQ(k->textField().traits.returnKeyType, c.hidden ? 9 : 0);
            KolviKeyboardSetInputHidden(false);
        }
    }

    // Shown, the field's toolbar sits on the keyboard and the area covers both; the text field
    // is as wide as the keyboard less its buttons.
    TEST_F(KeyboardTest, PlacementAboveTheKeyboard)
    {
        Open("abc");
        KeyboardDelegate* k = KeyboardDelegate::Instance();
        const hk::Rect kb = hk::SystemKeyboard::Shared().frame();
        EXPECT_FALSE(k->editViewHidden());
        EXPECT_EQ(k->editViewFrame(), hk::MakeRect(0, kb.minY() - 40, kb.size.width, 40));
        EXPECT_EQ(k->textFieldWidth(), kb.size.width - 174);
        EXPECT_EQ(k->area(), hk::MakeRect(0, kb.minY() - 40, kb.size.width, kb.size.height + 40));
    }

    // A multi-line keyboard edits its text view, which sits on the keyboard at the height of
    // the device's density; line breaks are typed, Return is the toolbar's Done.
    TEST_F(KeyboardTest, MultiLineTextView)
    {
        Open("one", 0, 0, true);
        KeyboardDelegate* k = KeyboardDelegate::Instance();
        EXPECT_TRUE(k->textView().isFirstResponder());
        const hk::Rect kb = hk::SystemKeyboard::Shared().frame();
        const double h = KolviDeviceDPI() > 300 ? 75 : 100;
        EXPECT_EQ(k->editViewFrame(), hk::MakeRect(0, kb.minY() - h, kb.size.width, h));
        hk::SystemKeyboard::Shared().insertText("\ntwo");
        EXPECT_EQ(KolviKeyboardGetText(), "one\ntwo");
        Key(13);
        EXPECT_EQ(KolviKeyboardStatus(), 1);
        RunDelayed();
        EXPECT_FALSE(k->textView().isFirstResponder());
        EXPECT_TRUE(k->editViewHidden());
    }

    // The system keyboard hiding during a rotation leaves the edit view and the active flag;
    // a frame whose top is at the bottom edge hides the edit view.
    TEST_F(KeyboardTest, RotationAndFramesBelowTheScreen)
    {
        Open("abc");
        KeyboardDelegate* k = KeyboardDelegate::Instance();
        const hk::Rect kb = hk::SystemKeyboard::Shared().frame();
        auto frame = [](const hk::Rect& r)
        {
            return hk::Value::Dictionary(
                {{hk::kKeyboardFrameEndUserInfoKey,
                  hk::Value::Array({hk::Value::Real(r.origin.x), hk::Value::Real(r.origin.y),
                                    hk::Value::Real(r.size.width), hk::Value::Real(r.size.height)})}});
        };
        KeyboardDelegate::StartReorientation();
        hk::NotificationCenter::Default().post(hk::kKeyboardWillHideNotification, nullptr, frame(kb));
        EXPECT_FALSE(k->editViewHidden());
        EXPECT_TRUE(k->active());
        KeyboardDelegate::FinishReorientation();
        // A frame change that names no end frame is not taken for a keyboard of no size at the
        // corner (a field of negative width): the keyboard is gone.
        hk::NotificationCenter::Default().post(hk::kKeyboardDidChangeFrameNotification, nullptr);
        EXPECT_TRUE(k->editViewHidden());
        EXPECT_EQ(k->area(), hk::Rect{});
        hk::NotificationCenter::Default().post(hk::kKeyboardDidChangeFrameNotification, nullptr, frame(kb));
        EXPECT_FALSE(k->editViewHidden());
        const hk::Rect below = hk::MakeRect(0, kb.maxY(), kb.size.width, kb.size.height);
        hk::NotificationCenter::Default().post(hk::kKeyboardDidChangeFrameNotification, nullptr, frame(below));
        EXPECT_TRUE(k->editViewHidden());
        EXPECT_EQ(k->area(), hk::Rect{});
    }

    // Edit keys of the system keyboard: selection, word of the pasteboard, no copy of secure text.
    TEST_F(KeyboardTest, EditKeysAndThePasteboard)
    {
        Open("hello");
        hk::SystemKeyboard& keys = hk::SystemKeyboard::Shared();
        auto combo = [&](std::initializer_list<int32_t> codes)
        {
            for (int32_t c : codes)
                keys.handleKey(c, true);
            for (auto c = std::rbegin(codes); c != std::rend(codes); ++c)
                keys.handleKey(*c, false);
        };
        combo({276, 276}); // two lefts: caret at 3
        combo({304, 278}); // shift+home selects "hel"
        EXPECT_EQ(Field().selection(), (hk::TextRange{0, 3}));
        combo({306, 'c'});
        EXPECT_EQ(hk::SystemServices::Current().pasteboardString(), "hel");
        combo({279}); // end
        combo({306, 'v'});
        EXPECT_EQ(KolviKeyboardGetText(), "hellohel");
        combo({306, 'a'});
        combo({306, 'x'});
        EXPECT_EQ(KolviKeyboardGetText(), "");
        EXPECT_EQ(hk::SystemServices::Current().pasteboardString(), "hellohel");
        keys.insertText("a\nb");
        EXPECT_EQ(KolviKeyboardGetText(), "a b") << "a single-line field takes no line breaks";
        combo({8});
        combo({278});
        combo({127});
        EXPECT_EQ(KolviKeyboardGetText(), " ");

        hk::SystemServices::Current().setPasteboardString("kept");
        KolviKeyboardCreate(0, 1, false, true, false, "secret", "", 0);
        KolviKeyboardShow();
        combo({306, 'a'});
        combo({306, 'c'});
        combo({306, 'x'});
        EXPECT_EQ(hk::SystemServices::Current().pasteboardString(), "kept");
        EXPECT_EQ(KolviKeyboardGetText(), "secret");
    }
} // namespace

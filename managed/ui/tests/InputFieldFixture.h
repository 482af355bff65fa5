#pragma once
// What the tests of the two input fields (the UI library's and the text package's) share: the
// text helpers, a recorder of a field's events, and a fixture with a canvas, the installed
// DejaVu fonts and the native objects a test made (destroyed at its end).

#include "KolviEngine/Events/KolviAction.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "WidgetTestFixture.h"
#include "xk/delegate.h"
#include "xk/string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input_field_fixture
{
    using xk::Ref;

    // What the field's events reported, in order: "value <text>", "submit <text>", "end <text>".
    extern std::vector<std::string> g_Events;

    std::string Utf8(Ref<System::String> s);
    // The text, or a null string for null.
    Ref<System::String> Str(const char16_t* text);

    // The system's on-screen keyboard, as the tests type into it: its text, status and the
    // selection it reports (start, length).
    struct StandInKeyboard
    {
        std::string text;
        int32_t status = 0;
        int32_t start = 0, length = 0;
    };
    extern StandInKeyboard g_Keyboard;
    // The keyboard's native calls go to `g_Keyboard`, reset to an empty visible keyboard.
    void InstallStandInKeyboard();

    class FieldEvents : public System::Object
    {
        XK_CLASS(FieldEvents, System::Object)
      public:
        void OnValue(Ref<System::String> text) { g_Events.push_back("value " + Utf8(text)); }
        void OnSubmit(Ref<System::String> text) { g_Events.push_back("submit " + Utf8(text)); }
        void OnEnd(Ref<System::String> text) { g_Events.push_back("end " + Utf8(text)); }
    };

    // A field's changes and ends of edit (and its submits, where it reports them) go to a new
    // recorder.
    template <class Field> Ref<FieldEvents> RecordEvents(const Ref<Field>& field)
    {
        Ref<FieldEvents> events = xk::New<FieldEvents>();
        using Action = KolviEngine::Events::KolviAction1<Ref<System::String>>;
        field->get_onValueChanged()->AddListener(xk::MakeDelegate<Action>(events.get(), &FieldEvents::OnValue));
        if constexpr (requires { field->get_onSubmit(); })
            field->get_onSubmit()->AddListener(xk::MakeDelegate<Action>(events.get(), &FieldEvents::OnSubmit));
        field->get_onEndEdit()->AddListener(xk::MakeDelegate<Action>(events.get(), &FieldEvents::OnEnd));
        return events;
    }

    // Five keys pressed in one frame, as the GUI queues them: c, backspace, d, return, e; the
    // events recorded so far are forgotten.
    void QueueEditKeys();

    // Those five keys reach a focused field holding "ab" with its caret placed at 2 by
    // `placeCaret`, in one update: it reads them up to Return, which ends the edit, and leaves
    // what follows queued for the next reader. `events` is what the field reports.
    template <class Field, class PlaceCaret>
    void ExpectOneFrameOfKeys(const Ref<Field>& field, PlaceCaret placeCaret, const std::vector<std::string>& events)
    {
        field->SetTextWithoutNotify(Str(u"ab"));
        field->m_AllowInput = true;
        placeCaret();
        QueueEditKeys();
        field->OnUpdateSelected(nullptr);
        EXPECT_EQ(Utf8(field->get_text()), "abd");
        EXPECT_FALSE(field->get_isFocused()) << "Return ended the edit";
        EXPECT_EQ(g_Events, events);
        InputEvent rest;
        EXPECT_TRUE(GetInputEventQueue().Pop(rest)) << "the events after Return wait for the next reader";
        EXPECT_EQ(rest.character, u'e');
        GetInputEventQueue().Clear();
    }

    // What a validation case says of itself: the rule, the text, the added character and where.
    std::string ValidationCase(int32_t rule, const char16_t* text, char16_t added, int32_t pos);

    class InputFieldFixture : public widget_tests::WidgetTest
    {
      protected:
        InputFieldFixture();
        void SetUp() override;
        // After the test's own references are dropped.
        void TearDown() override;

        // A dynamic font of the regular DejaVu face at 16 points, loaded; with `texture`, over
        // a pixel texture of its own.
        TextRendering::Font* NewDynamicFont(bool texture);
        // A 1 x 1 alpha texture, destroyed with the test.
        ::Texture2D* NewPixelTexture();

        font_tests::InstalledFontsScope m_Installed;
        int m_MaxTextureSize = 0;
        std::vector<::Object*> m_Natives;
        Ref<KolviEngine::GameObject> m_Canvas;
        Ref<FieldEvents> m_Events;
    };
} // namespace input_field_fixture

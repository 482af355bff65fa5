/*
 * Runs input fields against a keyboard, an event log and fonts the tests control. The keyboard's
 * internal calls are bound once to functions that read and write `g_Keyboard`, so a test steers a
 * field through that struct and finds there what the field wrote. Field events pass through a
 * `FieldEvents` recorder into `g_Events`. Both globals outlive a test: `SetUp` empties the log,
 * while the keyboard is reset when a test calls `InstallStandInKeyboard`. Native fonts and
 * textures belong to the fixture, which frees them after the base teardown.
 */
#include "InputFieldFixture.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "WidgetEnvironment.h"
#include "xk/register.h"
#include "xk/utf8.h"

namespace input_field_fixture
{
    std::vector<std::string> g_Events;

    // Null gets a text of its own, so a log entry tells a null string from an empty one.
    std::string Utf8(Ref<System::String> s)
    {
        return s.raw() != nullptr ? xk::Utf8Of(s) : "<null>";
    }

    Ref<System::String> Str(const char16_t* text)
    {
        return text ? xk::NewString(text, int32_t(std::char_traits<char16_t>::length(text))) : Ref<System::String>();
    }

    void QueueEditKeys()
    {
        GetInputEventQueue().Clear();
        const auto key = widget_tests::QueueKeyDown;
        key(u'c', u'c');
        // Backspace carries no character, so a field must recognise it by its key code. On "ab"
        // the keys give "abc", "ab", "abd", and then Return.
        key(8, 0);
        key(u'd', u'd');
        key(13, u'\r');
        key(u'e', u'e');
        // Cleared last, so that events raised while the test set its field up don't count.
        g_Events.clear();
    }

    std::string ValidationCase(int32_t rule, const char16_t* text, char16_t added, int32_t pos)
    {
        // The added character is shown as a number, which keeps control characters readable: '-'
        // before "12" under rule 1 reads "1 '12' + 45 at 0".
        return std::to_string(rule) + " '" + Utf8(Str(text)) + "' + " + std::to_string(int32_t(added)) + " at " +
               std::to_string(pos);
    }

    StandInKeyboard g_Keyboard;

    namespace
    {

        intptr_t KeyboardOpen(void*, ScriptingStringPtr text, ScriptingStringPtr)
        {
            Marshalling::StringMarshaller t(text);
            g_Keyboard.text = t.IsNull() ? std::string() : std::string(t.Get().c_str(), t.Get().size());
            // A non-zero handle stands for an open keyboard; nothing is allocated, so
            // `KeyboardDestroy` has nothing to free.
            return 1;
        }
        void KeyboardDestroy(intptr_t) {}
        ScriptingStringPtr KeyboardText(ScriptingObjectPtr)
        {
            return ScriptingStringNewLength(g_Keyboard.text.data(), g_Keyboard.text.size());
        }
        void KeyboardSetText(ScriptingObjectPtr, ScriptingStringPtr value)
        {
            Marshalling::StringMarshaller t(value);
            // Null is stored as empty text. The explicit length keeps embedded zeros, and the copy
            // outlives the marshaller.
            g_Keyboard.text = t.IsNull() ? std::string() : std::string(t.Get().c_str(), t.Get().size());
        }
        void KeyboardHideInput(int32_t) {}
        int32_t KeyboardActive(ScriptingObjectPtr)
        {
            // Stays active even after `set_active(false)`; tests end the input through `status`
            // instead.
            return 1;
        }
        void KeyboardSetActive(ScriptingObjectPtr, int32_t) {}
        int32_t KeyboardStatus(ScriptingObjectPtr)
        {
            return g_Keyboard.status;
        }
        void KeyboardSetLimit(ScriptingObjectPtr, int32_t) {}
        void KeyboardSelection(int32_t* start, int32_t* length)
        {
            *start = g_Keyboard.start;
            *length = g_Keyboard.length;
        }
        void KeyboardSetSelection(int32_t start, int32_t length)
        {
            // Stored as given, without a check against the text's length.
            g_Keyboard.start = start;
            g_Keyboard.length = length;
        }

    } // namespace

    void InstallStandInKeyboard()
    {
        // The static's initialiser runs on the first call alone; later calls just reset the
        // keyboard.
        static const bool installed = []
        {
            using Scripting::RegisterInternalCall;
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                                 &KeyboardOpen);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::Internal_Destroy", &KeyboardDestroy);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::get_text", &KeyboardText);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_text", &KeyboardSetText);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_hideInput", &KeyboardHideInput);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::get_active", &KeyboardActive);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_active", &KeyboardSetActive);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::get_status", &KeyboardStatus);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_characterLimit", &KeyboardSetLimit);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::GetSelection", &KeyboardSelection);
            RegisterInternalCall("KolviEngine.TouchScreenKeyboard::SetSelection", &KeyboardSetSelection);
            return true;
        }();
        (void)installed;
        g_Keyboard = StandInKeyboard();
    }

    InputFieldFixture::InputFieldFixture() : m_Installed(font_tests::InstalledFontsScope::Installed::kDejaVu) {}

    void InputFieldFixture::SetUp()
    {
        WidgetTest::SetUp();
        m_Installed.SetUp();
        // Saved before it is overwritten, as the capabilities are global and `TearDown` must put
        // the old limit back for other tests.
        m_MaxTextureSize = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 4096;
        m_Canvas = MakeCanvas();
        g_Events.clear();
    }

    void InputFieldFixture::TearDown()
    {
        // The recorder is let go before the base teardown, the natives freed after it.
        m_Events = nullptr;
        WidgetTest::TearDown();
        for (::Object* object : m_Natives)
            ::Object::DestroyAndFree(object);
        m_Natives.clear();
        m_Installed.TearDown();
        GetGraphicsCaps().maxTextureSize = m_MaxTextureSize;
    }

    ::Texture2D* InputFieldFixture::NewPixelTexture()
    {
        ::Texture2D* texture = ::Object::Produce<::Texture2D>();
        texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
        m_Natives.push_back(texture);
        return texture;
    }

    // Fonts are inserted at the front and textures appended, so two textured fonts give font 2,
    // font 1, texture 1, texture 2, and no texture is freed before a font using it.
    TextRendering::Font* InputFieldFixture::NewDynamicFont(bool texture)
    {
        TextRendering::Font* font = ::Object::Produce<TextRendering::Font>();
        font->Reset();
        font->SetName("Test Font");
        FontImpl& f = *font->GetImpl();
        f.m_FontSize = 16;
        f.m_ConvertCase = kDynamicFont;
        f.m_FontData = font_tests::ReadFileBytes(m_Installed.RegularPath());
        if (texture)
            font->SetTexture(PPtr<::Texture>(NewPixelTexture()));
        // The font goes first, before its texture.
        m_Natives.insert(m_Natives.begin(), font);
        // Comes last, once the size, the font data and any texture are in place for loading to
        // use.
        font->AwakeFromLoad(kDidLoadFromDisk);
        return font;
    }
} // namespace input_field_fixture

// clang-format off
XK_BEGIN_CLASS(input_field_fixture::FieldEvents, "KolviUITests.dll", "Tests", "FieldEvents", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnValue, xk::MA_Public)
    XK_METHOD(OnSubmit, xk::MA_Public)
    XK_METHOD(OnEnd, xk::MA_Public)
XK_END_CLASS()
// clang-format on

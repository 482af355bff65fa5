#include "PlatformDependent/iPhonePlayer/KeyboardOnScreen.h"

#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/PlatformRequests.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstring>

KeyboardOnScreen::KeyboardOnScreen(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline,
                                   bool secure, bool alert, const core::string& placeholder, int32_t characterLimit)
    : m_KeyboardType(keyboardType), m_Placeholder(placeholder), m_Autocorrection(autocorrection),
      m_Multiline(multiline), m_Secure(secure), m_Alert(alert), m_CharacterLimit(characterLimit)
{
    KolviKeyboardCreate(keyboardType, autocorrection ? 1 : 0, multiline, secure, alert, text.c_str(),
                        placeholder.c_str(), characterLimit);
    KolviRequestPlatformAction(kKolviRequestShowKeyboard);
}

bool KeyboardOnScreen::IsActive() const
{
    return KolviKeyboardIsActive();
}

int32_t KeyboardOnScreen::GetKeyboardStatus() const
{
    return KolviKeyboardStatus();
}

void KeyboardOnScreen::SetInputHidden(bool hidden)
{
    KolviKeyboardSetInputHidden(hidden);
}

core::string KeyboardOnScreen::GetText() const
{
    const std::string text = KolviKeyboardGetText();
    return core::string(text.data(), text.size());
}

void KeyboardOnScreen::SetText(const core::string& text)
{
    KolviKeyboardSetText(text.c_str());
}

void KeyboardOnScreen::SetActive(bool active)
{
    if (active)
        KolviKeyboardShow();
    else
        KolviKeyboardHide();
}

void KeyboardOnScreen::Hide()
{
    KolviKeyboardHide();
}

void KeyboardOnScreen::SetCharacterLimit(int32_t limit)
{
    m_CharacterLimit = limit;
    KolviKeyboardSetCharacterLimit(limit);
}

void KeyboardOnScreen::GetSelection(int32_t* location, int32_t* length) const
{
    KolviKeyboardGetSelection(location, length);
}

void KeyboardOnScreen::SetSelection(int32_t location, int32_t length)
{
    KolviKeyboardSetSelection(location, length);
}

namespace
{
    // The record the managed constructor passes by reference.
    struct ConstructorArguments
    {
        uint32_t keyboardType;
        uint32_t autocorrection;
        uint32_t multiline;
        uint32_t secure;
        uint32_t alert;
        int32_t characterLimit;
    };

    // The managed keyboard's native object (its field m_Ptr); null once destroyed.
    KeyboardOnScreen* NativeKeyboard(ScriptingObjectPtr self)
    {
        if (self == nullptr)
            return nullptr;
        static int s_Offset = -1;
        if (s_Offset < 0)
        {
            ScriptingFieldPtr field = ScriptingClassGetField(ScriptingObjectGetClass(self), "m_Ptr");
            if (field == nullptr)
                return nullptr;
            s_Offset = ScriptingFieldGetOffset(field);
        }
        void* ptr = nullptr;
        std::memcpy(&ptr, reinterpret_cast<const char*>(self) + s_Offset, sizeof(ptr));
        return static_cast<KeyboardOnScreen*>(ptr);
    }

    core::string Text(ScriptingStringPtr managed)
    {
        Marshalling::StringMarshaller text(managed);
        return text.IsNull() ? core::string() : text.Get();
    }

    intptr_t TouchScreenKeyboard_InternalConstructorHelper(ConstructorArguments* a, ScriptingStringPtr text,
                                                           ScriptingStringPtr placeholder)
    {
        if (a == nullptr)
            return 0;
        KeyboardOnScreen* keyboard = KOLVI_NEW(KeyboardOnScreen, kMemDefault)(
            Text(text), int32_t(a->keyboardType), a->autocorrection != 0, a->multiline != 0, a->secure != 0,
            a->alert != 0, Text(placeholder), a->characterLimit);
        return reinterpret_cast<intptr_t>(keyboard);
    }

    void TouchScreenKeyboard_Internal_Destroy(intptr_t ptr)
    {
        KeyboardOnScreen* keyboard = reinterpret_cast<KeyboardOnScreen*>(ptr);
        KOLVI_DELETE(keyboard, kMemDefault);
    }

    ScriptingStringPtr TouchScreenKeyboard_get_text(ScriptingObjectPtr)
    {
        const std::string text = KolviKeyboardGetText();
        return ScriptingStringNewLength(text.data(), text.size());
    }

    void TouchScreenKeyboard_set_text(ScriptingObjectPtr, ScriptingStringPtr value)
    {
        KolviKeyboardSetText(Text(value).c_str());
    }

    void TouchScreenKeyboard_set_hideInput(int32_t value)
    {
        KeyboardOnScreen::SetInputHidden(value != 0);
    }

    int32_t TouchScreenKeyboard_get_active(ScriptingObjectPtr)
    {
        return KolviKeyboardIsActive() ? 1 : 0;
    }

    void TouchScreenKeyboard_set_active(ScriptingObjectPtr, int32_t value)
    {
        if (value != 0)
            KolviKeyboardShow();
        else
            KolviKeyboardHide();
    }

    int32_t TouchScreenKeyboard_get_status(ScriptingObjectPtr)
    {
        return KolviKeyboardStatus();
    }

    void TouchScreenKeyboard_set_characterLimit(ScriptingObjectPtr self, int32_t value)
    {
        if (KeyboardOnScreen* keyboard = NativeKeyboard(self))
            keyboard->SetCharacterLimit(value);
        else
            KolviKeyboardSetCharacterLimit(value);
    }

    void TouchScreenKeyboard_GetSelection(int32_t* location, int32_t* length)
    {
        KolviKeyboardGetSelection(location, length);
    }

    void TouchScreenKeyboard_SetSelection(int32_t location, int32_t length)
    {
        KolviKeyboardSetSelection(location, length);
    }

    // The GUI's system copy buffer is the host's pasteboard.
    ScriptingStringPtr GUIUtility_get_systemCopyBuffer()
    {
        const core::string text = KolviGetSystemCopyBuffer();
        return ScriptingStringNewLength(text.data(), text.size());
    }

    void GUIUtility_set_systemCopyBuffer(ScriptingStringPtr value)
    {
        KolviSetSystemCopyBuffer(Text(value));
    }
} // namespace

void InstallOnScreenKeyboard()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                         &TouchScreenKeyboard_InternalConstructorHelper);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::Internal_Destroy", &TouchScreenKeyboard_Internal_Destroy);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::get_text", &TouchScreenKeyboard_get_text);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_text", &TouchScreenKeyboard_set_text);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_hideInput", &TouchScreenKeyboard_set_hideInput);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::get_active", &TouchScreenKeyboard_get_active);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_active", &TouchScreenKeyboard_set_active);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::get_status", &TouchScreenKeyboard_get_status);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::set_characterLimit",
                         &TouchScreenKeyboard_set_characterLimit);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::GetSelection", &TouchScreenKeyboard_GetSelection);
    RegisterInternalCall("KolviEngine.TouchScreenKeyboard::SetSelection", &TouchScreenKeyboard_SetSelection);

    RegisterInternalCall("KolviEngine.GUIUtility::get_systemCopyBuffer", &GUIUtility_get_systemCopyBuffer);
    RegisterInternalCall("KolviEngine.GUIUtility::set_systemCopyBuffer", &GUIUtility_set_systemCopyBuffer);

    class ShellKeyboard : public OnScreenKeyboardService
    {
      public:
        void ShowRequested() override { KolviKeyboardShow(); }
        void Hide() override { KeyboardOnScreen::Hide(); }
    };
    static ShellKeyboard s_ShellKeyboard;
    OnScreenKeyboardService::Set(&s_ShellKeyboard);
}

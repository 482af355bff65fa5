/*
 * Lets scripts open and control the device's on-screen keyboard through an engine object held in
 * m_Ptr. Open fills in defaults and constructs the managed object, whose constructor packs the
 * options into a struct and stores the handle the engine returns. Text, activity and status calls
 * pass this object along, while hiding the input and the selection calls pass none and so are not
 * tied to one keyboard. The handle is released through Destroy, which the finalizer also runs.
 */
#include "KolviEngine/TouchScreenKeyboard.h"

#include "KolviEngine/Application.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

using KolviEngine::IntRange;
using KolviEngine::TouchScreenKeyboardType;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::TouchScreenKeyboardType, "KolviEngine.CoreModule.dll", "KolviEngine", "TouchScreenKeyboardType", xk::TA_Public)
    XK_ENUM_VALUE(Default) XK_ENUM_VALUE(ASCIICapable) XK_ENUM_VALUE(NumbersAndPunctuation) XK_ENUM_VALUE(URL)
    XK_ENUM_VALUE(NumberPad) XK_ENUM_VALUE(PhonePad) XK_ENUM_VALUE(NamePhonePad) XK_ENUM_VALUE(EmailAddress)
    XK_ENUM_VALUE(Social) XK_ENUM_VALUE(Search) XK_ENUM_VALUE(DecimalPad)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::TouchScreenKeyboard::Status, "KolviEngine.CoreModule.dll", "", "Status", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::TouchScreenKeyboard)
    XK_ENUM_VALUE(Visible) XK_ENUM_VALUE(Done) XK_ENUM_VALUE(Canceled) XK_ENUM_VALUE(LostFocus)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::TouchScreenKeyboard_InternalConstructorHelperArguments, "KolviEngine.CoreModule.dll", "KolviEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments", xk::TA_Sealed)
    XK_FIELD(keyboardType, xk::FA_Assembly)
    XK_FIELD(autocorrection, xk::FA_Assembly)
    XK_FIELD(multiline, xk::FA_Assembly)
    XK_FIELD(secure, xk::FA_Assembly)
    XK_FIELD(alert, xk::FA_Assembly)
    XK_FIELD(characterLimit, xk::FA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::TouchScreenKeyboard, "KolviEngine.CoreModule.dll", "KolviEngine", "TouchScreenKeyboard", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(canGetSelection_, xk::FA_Private)
    XK_FIELD(canSetSelection_, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>, TouchScreenKeyboardType, bool, bool, bool, bool, Ref<System::String>, int32_t))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_STATIC_METHOD_SIG(Open, Ref<KolviEngine::TouchScreenKeyboard>(Ref<System::String>, TouchScreenKeyboardType, bool, bool, bool, bool, Ref<System::String>, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Open, Ref<KolviEngine::TouchScreenKeyboard>(Ref<System::String>, TouchScreenKeyboardType, bool, bool, bool), xk::MA_Public)
    XK_STATIC_METHOD_SIG(get_isSupported, bool(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_isInPlaceEditingAllowed, bool(), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(set_hideInput, void(bool), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_active, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_active, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_status, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_characterLimit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_canGetSelection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_canSetSelection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selection, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(TouchScreenKeyboard_InternalConstructorHelper, "KolviEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(KolviEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)", intptr_t(KolviEngine::TouchScreenKeyboard_InternalConstructorHelperArguments*, Ref<System::String>, Ref<System::String>))
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.TouchScreenKeyboard::Internal_Destroy(System.IntPtr)", void(intptr_t))
    XK_INTERNAL_CALL(get_text, "KolviEngine.TouchScreenKeyboard::get_text()", Ref<System::String>(Ref<Self>))
    XK_INTERNAL_CALL(set_text, "KolviEngine.TouchScreenKeyboard::set_text(System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(set_hideInput, "KolviEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_active, "KolviEngine.TouchScreenKeyboard::get_active()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_active, "KolviEngine.TouchScreenKeyboard::set_active(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_status, "KolviEngine.TouchScreenKeyboard::get_status()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_characterLimit, "KolviEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetSelection, "KolviEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)", void(int32_t*, int32_t*))
    XK_INTERNAL_CALL(SetSelection, "KolviEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)", void(int32_t, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    using namespace xk::literals;

    // Used directly, this passes both strings on as given; the replacement of a null placeholder
    // happens in Open. The options go into a helper struct because the internal call takes them as
    // one block by address, with the two strings beside it.
    void TouchScreenKeyboard::ctor(Ref<System::String> text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                   bool multiline, bool secure, bool alert, Ref<System::String> textPlaceholder,
                                   int32_t characterLimit)
    {
        // The struct lives on the stack, so its address is valid only until this constructor
        // returns.
        TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
        arguments.keyboardType = uint32_t(keyboardType);
        // Each flag is widened to a 32-bit 1 or 0, the form in which the helper struct carries it.
        arguments.autocorrection = autocorrection ? 1u : 0u;
        arguments.multiline = multiline ? 1u : 0u;
        arguments.secure = secure ? 1u : 0u;
        arguments.alert = alert ? 1u : 0u;
        arguments.characterLimit = characterLimit;
        // The engine returns the handle as an integer. Should it be 0, m_Ptr is null and Destroy
        // later has nothing to release.
        m_Ptr = reinterpret_cast<void*>(
            XK_CALL(TouchScreenKeyboard_InternalConstructorHelper)(&arguments, text, textPlaceholder));
    }

    Ref<TouchScreenKeyboard> TouchScreenKeyboard::Open(Ref<System::String> text, TouchScreenKeyboardType keyboardType,
                                                       bool autocorrection, bool multiline, bool secure, bool alert,
                                                       Ref<System::String> textPlaceholder, int32_t characterLimit)
    {
        // Only the placeholder is given a default; a null text goes on to the constructor
        // unchanged.
        if (!textPlaceholder.raw())
            textPlaceholder = u""_s;
        return xk::New<TouchScreenKeyboard>(text, keyboardType, autocorrection, multiline, secure, alert,
                                            textPlaceholder, characterLimit);
    }
    Ref<TouchScreenKeyboard> TouchScreenKeyboard::Open(Ref<System::String> text, TouchScreenKeyboardType keyboardType,
                                                       bool autocorrection, bool multiline, bool secure)
    {
        // The short form means no alert, an empty placeholder and a character limit of 0.
        return Open(text, keyboardType, autocorrection, multiline, secure, false, u""_s, 0);
    }

    // Decides from the platform number alone, without asking the engine about a keyboard. The
    // listed numbers share one result and anything else is unsupported, so a further platform
    // stays unsupported until its number is added here.
    bool TouchScreenKeyboard::get_isSupported()
    {
        switch (int32_t(Application::get_platform()))
        {
        case 8:
        case 11:
        case 18:
        case 19:
        case 20:
        case 25:
        case 31:
        case 32:
            return true;
        default:
            return false;
        }
    }

    Ref<System::String> TouchScreenKeyboard::get_text()
    {
        return XK_CALL(get_text)(this);
    }
    void TouchScreenKeyboard::set_text(Ref<System::String> value)
    {
        XK_CALL(set_text)(this, value);
    }
    void TouchScreenKeyboard::set_hideInput(bool value)
    {
        // Booleans cross the internal call as 32-bit integers, here and in set_active; on the way
        // back, get_active treats any nonzero value as true.
        XK_CALL(set_hideInput)(value ? 1 : 0);
    }
    bool TouchScreenKeyboard::get_active()
    {
        return XK_CALL(get_active)(this) != 0;
    }
    void TouchScreenKeyboard::set_active(bool value)
    {
        XK_CALL(set_active)(this, value ? 1 : 0);
    }
    TouchScreenKeyboard::Status TouchScreenKeyboard::get_status()
    {
        // The engine's number is cast without a range check, so the Status values have to keep the
        // engine's numbering.
        return Status(XK_CALL(get_status)(this));
    }
    void TouchScreenKeyboard::set_characterLimit(int32_t value)
    {
        XK_CALL(set_characterLimit)(this, value);
    }

    IntRange TouchScreenKeyboard::get_selection()
    {
        // The engine writes both results through these pointers. Starting from zero gives an empty
        // range at 0 if it writes nothing.
        int32_t start = 0, length = 0;
        XK_CALL(GetSelection)(&start, &length);
        return IntRange(start, length);
    }
    // Checks the range against the text of this keyboard before sending it, although the engine
    // call itself names no keyboard. With a text of 5 characters, start 3 and length 2 is accepted
    // because it ends exactly at 5, while start 3 and length 3 throws. An empty range at the very
    // end, start 5 and length 0, is also accepted.
    void TouchScreenKeyboard::set_selection(IntRange value)
    {
        // Negative parts are refused first, because the sum below could hide them: start -1 with
        // length 3 adds up to only 2.
        if (value.start < 0 || value.length < 0)
            xk::Throw(xk::New<System::ArgumentOutOfRangeException>(u"selection"_s, u"Selection is out of range."_s));
        // The text is read afresh on each call, so the limit follows what has been typed so far.
        Ref<System::String> text = get_text();
        // The sum is taken in 64 bits because two large int32_t values would overflow: 2147483647
        // plus 1 must come out above the length, not as a negative number.
        if (int64_t(value.start) + int64_t(value.length) > int64_t(text->get_Length()))
            xk::Throw(xk::New<System::ArgumentOutOfRangeException>(u"selection"_s, u"Selection is out of range."_s));
        XK_CALL(SetSelection)(value.start, value.length);
    }

    // Can be called repeatedly: the first call releases the engine object and later ones find a
    // null handle and do nothing.
    void TouchScreenKeyboard::Destroy()
    {
        if (m_Ptr != nullptr)
        {
            XK_CALL(Internal_Destroy)(reinterpret_cast<intptr_t>(m_Ptr));
            // Clearing the handle is what keeps the finalizer from releasing the same engine
            // object a second time after an earlier Destroy.
            m_Ptr = nullptr;
        }
    }

    // Covers keyboards that were never destroyed explicitly, whose engine object would otherwise
    // outlive the managed one.
    void TouchScreenKeyboard::Finalize()
    {
        Destroy();
    }
} // namespace KolviEngine

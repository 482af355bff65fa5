#pragma once
// KolviEngine.TouchScreenKeyboard: the on-screen keyboard as the input fields open it. A
// managed keyboard owns one native keyboard (its first field) from construction until
// Destroy or finalization; text, active state, status and selection belong to the one
// system keyboard, whichever managed keyboard is asked. Members on a destroyed keyboard
// raise ArgumentNullException "_kolvi_self". Main thread, except the finalizer.

#include "KolviEngine/IntRange.h"
#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;

    enum class TouchScreenKeyboardType : int32_t
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7,
        Social = 9,
        Search = 10,
        DecimalPad = 11,
    };

    // The record the constructor hands to the engine: the type, the four flags (0 or 1)
    // and the character limit.
    struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        XK_STRUCT(TouchScreenKeyboard_InternalConstructorHelperArguments)
        uint32_t keyboardType = 0;
        uint32_t autocorrection = 0;
        uint32_t multiline = 0;
        uint32_t secure = 0;
        uint32_t alert = 0;
        int32_t characterLimit = 0;
    };

    class TouchScreenKeyboard : public System::Object
    {
        XK_CLASS(TouchScreenKeyboard, System::Object)
      public:
        enum class Status : int32_t
        {
            Visible = 0,
            Done = 1,
            Canceled = 2,
            LostFocus = 3,
        };

        void* m_Ptr = nullptr;
        bool canGetSelection_ = false;
        bool canSetSelection_ = false;

        // Opens the system keyboard with the text and options.
        void ctor(Ref<System::String> text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
                  bool secure, bool alert, Ref<System::String> textPlaceholder, int32_t characterLimit);
        static Ref<TouchScreenKeyboard> Open(Ref<System::String> text,
                                             TouchScreenKeyboardType keyboardType = TouchScreenKeyboardType::Default,
                                             bool autocorrection = true, bool multiline = false, bool secure = false,
                                             bool alert = false, Ref<System::String> textPlaceholder = nullptr,
                                             int32_t characterLimit = 0);
        static Ref<TouchScreenKeyboard> Open(Ref<System::String> text, TouchScreenKeyboardType keyboardType,
                                             bool autocorrection, bool multiline, bool secure);

        // True on the platforms that have an on-screen keyboard (this one among them).
        static bool get_isSupported();
        static bool get_isInPlaceEditingAllowed() { return false; }
        Ref<System::String> get_text();
        void set_text(Ref<System::String> value);
        static void set_hideInput(bool value);
        bool get_active();
        void set_active(bool value);
        Status get_status();
        void set_characterLimit(int32_t value);
        bool get_canGetSelection() { return canGetSelection_; }
        bool get_canSetSelection() { return canSetSelection_; }
        IntRange get_selection();
        // Negative parts or a range past the text raise ArgumentOutOfRangeException.
        void set_selection(IntRange value);

        void Finalize() override;

      private:
        void Destroy();
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::TouchScreenKeyboardType)
XK_ENUM_DECL(KolviEngine::TouchScreenKeyboard::Status)

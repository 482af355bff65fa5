/*
 * Turns a failed check into text and then into either an exception or a log entry. The AreEqual
 * overloads compare first and only on a mismatch ask AssertionMessageUtil for the wording, which
 * its helpers build up in layers. The result goes to Assert::Fail, which reads the shared
 * raiseExceptions flag to choose between throwing and logging. The caller's own message travels
 * beside the composed one and is joined to it only at the end.
 */
#include "KolviEngine/Assertions/Assert.h"

#include "KolviEngine/Debug.h"
#include "xk/register.h"
#include "xk/string.h"

#include <string>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Assertions::AssertionException, "KolviEngine.CoreModule.dll", "KolviEngine.Assertions", "AssertionException", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_UserMessage, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::String>))
    XK_METHOD(get_Message, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Assertions::AssertionMessageUtil, "KolviEngine.CoreModule.dll", "KolviEngine.Assertions", "AssertionMessageUtil", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_METHOD_SIG(GetMessage, Ref<System::String>(Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetMessage, Ref<System::String>(Ref<System::String>, Ref<System::String>), xk::MA_Public)
    XK_METHOD(GetEqualityMessage, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Assertions::Assert, "KolviEngine.CoreModule.dll", "KolviEngine.Assertions", "Assert", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(raiseExceptions, xk::FA_Public)
    XK_CCTOR()
    XK_METHOD(Fail, xk::MA_Public | xk::MA_Static)
    XK_STATIC_METHOD_SIG(AreEqual, void(Ref<KolviEngine::Object>, Ref<KolviEngine::Object>, Ref<System::String>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(AreEqual, void(int32_t, int32_t), xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Assertions
{
    namespace
    {
        constexpr const char16_t* kDefaultFailure = u"Assertion failed";
        constexpr const char16_t* kFailurePrefix = u"Assertion failure.";
        constexpr const char16_t* kExpectedLabel = u"Expected:";

        // The length is counted up to the terminator in UTF-16 units, so the text must be
        // null-terminated.
        Ref<System::String> Text(const char16_t* text)
        {
            return xk::NewString(text, int32_t(std::char_traits<char16_t>::length(text)));
        }

        // A null reference is printed as a word, so a failed check against null can still be
        // formatted.
        Ref<System::String> Printed(Ref<System::Object> value)
        {
            return value ? value->ToString() : u"null"_s;
        }
    } // namespace

    void AssertionException::ctor(Ref<System::String> message, Ref<System::String> userMessage)
    {
        System::Exception::ctor(message);
        m_UserMessage = userMessage;
    }

    Ref<System::String> AssertionException::get_Message()
    {
        Ref<System::String> message = System::Exception::get_Message();
        if (!m_UserMessage)
            return message;
        return System::String::Concat(message, u"\n"_s, m_UserMessage);
    }

    Ref<System::String> AssertionMessageUtil::GetMessage(Ref<System::String> failureMessage)
    {
        return xk::Format(u"{0} {1}"_s, Text(kFailurePrefix), failureMessage);
    }

    Ref<System::String> AssertionMessageUtil::GetMessage(Ref<System::String> failureMessage,
                                                         Ref<System::String> expected)
    {
        return GetMessage(xk::Format(u"{0}\n{1} {2}"_s, failureMessage, Text(kExpectedLabel), expected));
    }

    Ref<System::String> AssertionMessageUtil::GetEqualityMessage(Ref<System::Object> actual,
                                                                 Ref<System::Object> expected, bool expectEqual)
    {
        Ref<System::String> first =
            xk::Format(u"Values are expected to be {0}."_s, expectEqual ? u"equal"_s : u"not equal"_s);
        // The operator is argument 2 but stands in the middle: actual 5 and expected 3 give "5 ==
        // 3".
        Ref<System::String> second =
            xk::Format(u"{0} {2} {1}"_s, Printed(actual), Printed(expected), expectEqual ? u"=="_s : u"!="_s);
        return GetMessage(first, second);
    }

    void Assert::Fail(Ref<System::String> message, Ref<System::String> userMessage)
    {
        // Throw leaves the method, so everything below runs only with the flag off.
        if (raiseExceptions)
            xk::Throw(xk::New<AssertionException>(message, userMessage));
        // The default is filled in before the join, so a user message "hp" with no failure text
        // logs "hp", a line break and "Assertion failed".
        if (!message)
            message = Text(kDefaultFailure);
        // In the log the user message comes first, the reverse of AssertionException::get_Message.
        if (userMessage)
            message = System::String::Concat(userMessage, u"\n"_s, message);
        Debug::LogAssertMessage(message);
    }

    void Assert::AreEqual(Ref<KolviEngine::Object> expected, Ref<KolviEngine::Object> actual,
                          Ref<System::String> message)
    {
        // The message helper takes actual before expected, the opposite of this method's own
        // parameters.
        if (KolviEngine::Object::op_Inequality(actual, expected))
            Fail(AssertionMessageUtil::GetEqualityMessage(actual, expected, true), message);
    }

    void Assert::AreEqual(int32_t expected, int32_t actual)
    {
        // The explicit template argument selects the boxing template in the header, which compares
        // again and reports through Fail with no user message.
        if (expected != actual)
            AreEqual<int32_t>(expected, actual, nullptr);
    }
} // namespace KolviEngine::Assertions

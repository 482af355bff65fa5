#pragma once
// KolviEngine.Assertions: value checks for scripts. A failed check throws AssertionException
// while Assert.raiseExceptions is on (its initial value), otherwise it writes one assert entry
// to the log and returns. AssertionMessageUtil composes the failure texts.
// Main thread or any (raiseExceptions is a plain static).

#include "KolviEngine/Object.h"
#include "xk/exception.h"
#include "xk/format.h"

#include <functional>
#include <type_traits>

namespace KolviEngine::Assertions
{
    using xk::Ref;

    class AssertionException : public System::Exception
    {
        XK_CLASS(AssertionException, System::Exception)
      public:
        Ref<System::String> m_UserMessage;

        void ctor(Ref<System::String> message, Ref<System::String> userMessage);
        // The base message, then a line break and the user message when there is one.
        Ref<System::String> get_Message() override;
    };

    class AssertionMessageUtil : public System::Object
    {
        XK_CLASS(AssertionMessageUtil, System::Object)
      public:
        static Ref<System::String> GetMessage(Ref<System::String> failureMessage);
        static Ref<System::String> GetMessage(Ref<System::String> failureMessage, Ref<System::String> expected);
        static Ref<System::String> GetEqualityMessage(Ref<System::Object> actual, Ref<System::Object> expected,
                                                      bool expectEqual);
    };

    // The class library's default equality of T: objects by their own Equals (null equals
    // only null), floating-point values as their Equals has it (NaN equals NaN), other values
    // by ==.
    struct DefaultEquality
    {
        template <class T> bool operator()(const T& a, const T& b) const
        {
            if constexpr (std::is_floating_point_v<T>)
                return a == b || (a != a && b != b);
            else if constexpr (std::is_convertible_v<T, Ref<System::Object>>)
            {
                const Ref<System::Object> x(a), y(b);
                if (!x.raw() || !y.raw())
                    return x.raw() == y.raw();
                return x->Equals(y);
            }
            else
                return a == b;
        }
    };

    class Assert : public System::Object
    {
        XK_CLASS(Assert, System::Object)
      public:
        static inline bool raiseExceptions = true;

        static void cctor() { raiseExceptions = true; }
        static void Fail(Ref<System::String> message, Ref<System::String> userMessage);
        // Engine objects compare as the engine does (a destroyed object equals null).
        static void AreEqual(Ref<KolviEngine::Object> expected, Ref<KolviEngine::Object> actual,
                             Ref<System::String> message);
        static void AreEqual(int32_t expected, int32_t actual);

        // Values of T by `equal` (the default equality by default), boxed for the message.
        template <class T, class Equal = DefaultEquality>
        static void AreEqual(const T& expected, const T& actual, Ref<System::String> message, Equal equal = Equal())
        {
            if constexpr (std::is_convertible_v<T, Ref<KolviEngine::Object>>)
                AreEqual(Ref<KolviEngine::Object>(expected), Ref<KolviEngine::Object>(actual), message);
            else if (!equal(actual, expected))
                Fail(AssertionMessageUtil::GetEqualityMessage(xk::BoxArgument(actual), xk::BoxArgument(expected), true),
                     message);
        }
    };
} // namespace KolviEngine::Assertions

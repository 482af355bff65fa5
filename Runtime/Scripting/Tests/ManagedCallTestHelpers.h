#pragma once
// Helpers of tests that call managed members directly (the managed classes' C++ form):
// managed strings from and to UTF-8, and what a call threw.
// Main thread, inside a test with the managed runtime up.

#include "xk/exception.h"
#include "xk/object.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <functional>
#include <string>

namespace managed_call_test_helpers
{
    // "<null>" for a null string.
    inline std::string Text(xk::Ref<System::String> s)
    {
        return s.raw() != nullptr ? xk::Utf8Of(s) : "<null>";
    }

    // A null text gives a null string.
    inline xk::Ref<System::String> Str(const char* text)
    {
        return text != nullptr ? xk::NewStringUtf8(text) : xk::Ref<System::String>();
    }

    // "<class>: <message>" of what the call threw, or "" when it returned.
    inline std::string Thrown(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const xk::Thrown<System::Exception>& e)
        {
            return Text(xk::ClassNameString(e.get()->klass_)) + ": " + Text(e.get()->get_Message());
        }
        return "";
    }
} // namespace managed_call_test_helpers

#pragma once
// Text helpers shared by the Android bridge's files: managed strings from UTF-8, a value's
// text form as UTF-8, and the base exception type the bridge raises with a message.
#include "xk/exception.h"
#include "xk/string.h"

#include <string>

namespace KolviEngine::javabridge_text
{
    inline xk::Ref<System::String> Utf8(const char* text)
    {
        return xk::NewStringUtf8(text);
    }
    inline xk::Ref<System::String> Utf8(const std::string& text)
    {
        return xk::NewStringUtf8(text.c_str());
    }
    // The value's ToString as UTF-8; empty for null.
    std::string TextOf(xk::Ref<System::Object> value);
    [[noreturn]] void ThrowBridgeError(const std::string& message);
} // namespace KolviEngine::javabridge_text

#pragma once
// Texts between the viewer's store (UTF-8) and the managed side (UTF-16).

#include "xk/string.h"

#include <string>

namespace Auxiliary
{
    std::string ViewerUtf8(const xk::Ref<System::String>& text);
    xk::Ref<System::String> ViewerText(const std::string& text);
    xk::Ref<System::String> ViewerText(const char* text);
    // The float in one of the store's number formats.
    xk::Ref<System::String> ViewerNumber(const char* format, float value);
} // namespace Auxiliary

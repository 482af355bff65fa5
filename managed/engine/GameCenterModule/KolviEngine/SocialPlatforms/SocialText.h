#pragma once
// Text helpers of the social classes' text forms (module-internal).

#include "xk/string.h"

#include <string>

namespace KolviEngine::SocialPlatforms
{
    inline xk::Ref<System::String> SocialString(const std::string& s)
    {
        return xk::NewStringUtf8(s.data(), s.size());
    }
} // namespace KolviEngine::SocialPlatforms

#pragma once
// Text helpers of the social classes' text forms (module-internal).

#include "xk/string.h"

#include <string>

namespace KolviEngine::SocialPlatforms
{
    inline std::string SocialUtf8(const xk::Ref<System::String>& s)
    {
        if (!s.raw())
            return std::string();
        std::string out(size_t(s->get_Length()) * 3 + 1, '\0');
        out.resize(xk::Utf16ToUtf8(s->data(), s->get_Length(), out.data()));
        return out;
    }

    inline xk::Ref<System::String> SocialString(const std::string& s)
    {
        return xk::NewStringUtf8(s.data(), s.size());
    }
} // namespace KolviEngine::SocialPlatforms

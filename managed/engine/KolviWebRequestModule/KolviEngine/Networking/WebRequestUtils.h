#pragma once
// KolviEngineInternal.WebRequestUtils: the URL normalisation every request URL passes through
// and the redirect resolution. A URL with a scheme stays as it is; one that starts with a host
// name gets the local base's scheme; a path ("/x", "x", "./x") is resolved against the fixed
// local base "http://localhost/". Main thread.

#include "xk/object.h"
#include "xk/string.h"

#include <string>

namespace KolviEngineInternal
{
    using xk::Ref;

    class WebRequestUtils : public System::Object
    {
        XK_CLASS(WebRequestUtils, System::Object)
      public:
        static Ref<System::String> NormalizeInitialUrl(Ref<System::String> target, Ref<System::String> local);
        // The redirect's absolute form against the URL it answered.
        static Ref<System::String> RedirectTo(Ref<System::String> baseUrl, Ref<System::String> redirect);

        static std::string Normalize(const std::string& target, const std::string& local);
        static std::string Resolve(const std::string& base, const std::string& relative);
    };
} // namespace KolviEngineInternal

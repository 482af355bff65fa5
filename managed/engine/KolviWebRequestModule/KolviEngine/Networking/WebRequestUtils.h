#pragma once
// KolviEngineInternal.WebRequestUtils: the URL normalisation every request URL passes through
// and the redirect resolution the native request calls when it follows a redirect.
//
// A URL with a scheme keeps it; one that starts with a host name gets the local base's
// scheme; a path ("/x", "x", "./x") is resolved against the fixed local base
// "http://localhost/". The result is the URL's text form: file URLs on this machine become
// "file://" and their decoded absolute path; archive URLs ("archive:file:/pack!/entry") keep
// their scheme and get the full file prefix; other URLs their absolute form, or the text as
// given when it already holds escapes. Main thread.

#include "xk/object.h"
#include "xk/string.h"

#include <optional>
#include <string>

namespace KolviEngineInternal
{
    using xk::Ref;

    class WebRequestUtils : public System::Object
    {
        XK_CLASS(WebRequestUtils, System::Object)
      public:
        // Raises FormatException for a target that neither parses nor resolves.
        static Ref<System::String> NormalizeInitialUrl(Ref<System::String> target, Ref<System::String> local);
        // The redirect's absolute form against the URL it answered; FormatException when the
        // redirect is relative and the base is not an absolute URL.
        static Ref<System::String> RedirectTo(Ref<System::String> baseUrl, Ref<System::String> redirect);
        // URL decoding of the text's UTF-8 bytes ('+' is a space).
        static Ref<System::String> DecodeUrlText(Ref<System::String> text);

        // The same over UTF-8 texts; nullopt where the managed forms raise.
        static std::optional<std::string> Normalize(const std::string& target, const std::string& local);
        static std::optional<std::string> Redirect(const std::string& base, const std::string& redirect);
        // The text form of `parsed` (an absolute URL) for the `target` the caller gave;
        // `prepended` when the scheme or base was added to the target.
        static std::string BuildUrl(const std::string& parsed, const std::string& target, bool prepended);
    };
} // namespace KolviEngineInternal

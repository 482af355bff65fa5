#include "KolviEngine/Networking/WebRequestUtils.h"

#include <cstdint>
#include <optional>
#include <string>

// Input: a base URL, a line feed, then a URL or redirect location (a server's Location
// field). Every text resolves to a URL or to the format error; none may crash or loop.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string base = newline == std::string::npos ? std::string("http://localhost/") : input.substr(0, newline);
    const std::string other = newline == std::string::npos ? input : input.substr(newline + 1);
    using KolviEngineInternal::WebRequestUtils;
    if (std::optional<std::string> url = WebRequestUtils::Redirect(base, other))
        WebRequestUtils::Redirect(*url, base);
    if (std::optional<std::string> url = WebRequestUtils::Normalize(other, base))
        WebRequestUtils::BuildUrl(*url, other, false);
    return 0;
}

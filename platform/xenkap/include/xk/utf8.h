#pragma once
// The UTF-8 text of a managed string, for native code that logs managed text, compares it
// with native names or hands it to byte-string interfaces.

#include "xk/string.h"

#include <string>

namespace xk
{
    // Unpaired surrogates become U+FFFD, as in Utf16ToUtf8. A null string gives an empty
    // text; a caller that must tell null from empty tests the reference first.
    std::string Utf8Of(const Ref<String>& text);
} // namespace xk

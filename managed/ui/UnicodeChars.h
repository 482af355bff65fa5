#pragma once
// Unicode letter and case services for the input fields' validation rules (the runtime's
// character class has none): the C library's wide-character tables of the UTF-8 locale,
// ASCII only when that locale is missing. Any thread.

#include <cstdint>

namespace KolviEngine::UI::Unicode
{
    bool IsLetter(char16_t c);
    bool IsUpper(char16_t c);
    bool IsLower(char16_t c);
    bool IsLetterOrDigit(char16_t c);
    char16_t ToUpper(char16_t c);
    char16_t ToLower(char16_t c);
} // namespace KolviEngine::UI::Unicode

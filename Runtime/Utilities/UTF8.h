#pragma once
// UTF-8 / UTF-16 conversion. Malformed input never fails: an invalid UTF-8
// sequence, an unpaired surrogate or an overlong/out-of-range code point is
// replaced by U+FFFD and decoding goes on after it.
//
// Thread-safe; pure functions.

#include "Runtime/Core/Containers/String.h"

// Appends the UTF-8 form of `count` UTF-16 units to out.
void ConvertUTF16ToUTF8(const char16_t* text, size_t count, core::string& out);
core::string ConvertUTF16ToUTF8(const char16_t* text, size_t count);
// Appends the UTF-16 form of `length` UTF-8 bytes to out.
void ConvertUTF8ToUTF16(const char* text, size_t length, core::u16string& out);
core::u16string ConvertUTF8ToUTF16(const char* text, size_t length);

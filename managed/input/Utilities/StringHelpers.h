#pragma once
// Unique names among existing ones (device names among the devices): the base name when no
// existing name equals it (ignoring case), else its stem with the lowest number from the one
// after its trailing number (or 1) that collides with none. A trailing digit run too long for
// 32 bits counts as part of the stem, so such a name still gets a unique form.

//
// String buffers (device command answers): at a byte offset, an unsigned 16-bit count n, the
// n UTF-16 units and two reserved bytes, so each string takes 2 * n + 4 bytes. A write that
// would pass the buffer's size writes nothing (false); a read past it gives nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem::Utilities::StringHelpers
{
    std::string MakeUniqueName(std::string_view baseName, const std::vector<std::string>& existing);

    // ArgumentNullException for a null buffer, ArgumentException past 65,535 units. `offset`
    // moves past the string when it was written.
    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize, int32_t& offset);
    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize);
    // Nothing for a count of 0 or a string that would pass the size; `offset` moves past a
    // string that fits (also an empty one).
    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize, int32_t& offset);
    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize);
    // UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
    std::string Utf8FromUtf16(std::u16string_view text);
} // namespace KolviEngine::InputSystem::Utilities::StringHelpers

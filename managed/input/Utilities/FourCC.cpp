#include "input/Utilities/FourCC.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/StringHelpers.h"

namespace KolviEngine::InputSystem::Utilities
{
    FourCC FourCC::FromText(std::string_view text)
    {
        // Texts count 16-bit characters (a letter past U+FFFF is two of them); a byte that
        // starts no well-formed UTF-8 sequence stands for itself, as the text form of an older
        // code may have written it.
        char16_t units[4] = {u' ', u' ', u' ', u' '};
        size_t count = 0;
        for (size_t at = 0; at < text.size();)
        {
            auto [code, length] = StringHelpers::DecodeUtf8At(text, at);
            at += length == 0 ? 1 : length;
            const bool pair = code >= 0x10000;
            if (count + (pair ? 2 : 1) > 4)
                throw ArgumentException("FourCC text must have one to four characters (parameter 'str')");
            if (pair)
            {
                units[count++] = char16_t(0xD800 + ((code - 0x10000) >> 10));
                units[count++] = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
            else
                units[count++] = char16_t(code);
        }
        if (count == 0)
            throw ArgumentException("FourCC text must have one to four characters (parameter 'str')");
        return FourCC(units[0], units[1], units[2], units[3]);
    }

    std::string FourCC::ToString() const
    {
        // Each byte is the character of that code (0-255), written as UTF-8 so that the text
        // stays valid wherever it goes (layout JSON, logs) and reads back as the same code.
        const uint32_t code = uint32_t(m_Code);
        std::string text;
        for (int shift = 24; shift >= 0; shift -= 8)
            StringHelpers::AppendUtf8(char32_t((code >> shift) & 0xFF), text);
        return text;
    }
} // namespace KolviEngine::InputSystem::Utilities

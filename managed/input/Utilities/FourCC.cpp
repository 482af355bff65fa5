#include "input/Utilities/FourCC.h"

#include "input/Utilities/InputErrors.h"

namespace KolviEngine::InputSystem::Utilities
{
    FourCC FourCC::FromText(std::string_view text)
    {
        if (text.empty() || text.size() > 4)
            throw ArgumentException("FourCC text must have one to four characters (parameter 'str')");
        const auto at = [&](size_t i) { return i < text.size() ? char16_t(uint8_t(text[i])) : u' '; };
        return FourCC(at(0), at(1), at(2), at(3));
    }

    std::string FourCC::ToString() const
    {
        const uint32_t code = uint32_t(m_Code);
        return std::string{char(code >> 24), char((code >> 16) & 0xFF), char((code >> 8) & 0xFF), char(code & 0xFF)};
    }
} // namespace KolviEngine::InputSystem::Utilities

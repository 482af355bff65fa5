#include "input/Utilities/StringHelpers.h"

#include <cctype>
#include <cstdint>

namespace KolviEngine::InputSystem::Utilities::StringHelpers
{
    namespace
    {
        std::string Lowered(std::string_view text)
        {
            std::string lowered(text);
            for (char& c : lowered)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return lowered;
        }
    } // namespace

    std::string MakeUniqueName(std::string_view baseName, const std::vector<std::string>& existing)
    {
        size_t digits = baseName.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(baseName[digits - 1])))
            --digits;
        std::string_view stem = baseName;
        int64_t next = 1;
        if (digits < baseName.size())
        {
            // Ten digits or more may not fit 32 bits: such a run stays part of the stem.
            const std::string_view run = baseName.substr(digits);
            int64_t value = 0;
            bool fits = run.size() <= 10;
            for (char c : run)
                if (fits)
                    value = value * 10 + (c - '0');
            if (fits && value <= INT32_MAX)
            {
                stem = baseName.substr(0, digits);
                next = value + 1;
            }
        }
        std::string key = Lowered(baseName);
        std::string candidate(baseName);
        for (bool collided = true; collided;)
        {
            collided = false;
            for (const std::string& name : existing)
                if (Lowered(name) == key)
                {
                    candidate = std::string(stem) + std::to_string(next++);
                    key = Lowered(candidate);
                    collided = true;
                    break;
                }
        }
        return candidate;
    }
} // namespace KolviEngine::InputSystem::Utilities::StringHelpers

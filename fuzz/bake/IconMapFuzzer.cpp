#include "tools/bake/IconBake.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every entry read names an icon with a code point of the code space; a failure says why.
    std::unordered_map<std::string, uint32_t> map;
    std::string error;
    const bool ok = ParseIconCodePoints(reinterpret_cast<const char*>(data), size, map, error);
    if (!ok && error.empty())
        std::abort();
    for (const auto& [name, codePoint] : map)
        if (name.empty() || codePoint == 0 || codePoint > 0x10FFFF)
            std::abort();
    return 0;
}

#include "app/project/GzipUtil.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A small limit keeps the fuzzer's memory flat; the bound itself is under test too.
    std::vector<uint8_t> out;
    const studio::BlockError e = studio::DecompressBlock(data, size, out, size_t(1) << 24);
    if (e != studio::BlockError::None && !out.empty())
        std::abort();
    if (e == studio::BlockError::None)
    {
        // What reads back must survive its own round trip.
        std::vector<uint8_t> again, back;
        if (studio::CompressBlock(out.data(), out.size(), again) != studio::BlockError::None ||
            studio::DecompressBlock(again.data(), again.size(), back) != studio::BlockError::None || back != out)
            std::abort();
    }
    return 0;
}

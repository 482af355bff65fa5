#include "app/project/Lzf.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as a block: a failure leaves nothing behind, a success survives its own round
    // trip. A small limit keeps the fuzzer's memory flat.
    std::vector<uint8_t> out;
    const studio::LzfStatus status = studio::LzfCompressor::Decompress(data, size, out, size_t(1) << 24);
    if (status != studio::LzfStatus::Ok && !out.empty())
        std::abort();
    if (status == studio::LzfStatus::Ok)
    {
        const std::vector<uint8_t> again = studio::LzfCompressor::Compress(out.data(), out.size());
        std::vector<uint8_t> back;
        if (studio::LzfCompressor::Decompress(again.data(), again.size(), back) != studio::LzfStatus::Ok || back != out)
            std::abort();
    }
    // The input as data: it comes back as it was.
    const std::vector<uint8_t> block = studio::LzfCompressor::Compress(data, size);
    std::vector<uint8_t> back;
    if (studio::LzfCompressor::Decompress(block.data(), block.size(), back) != studio::LzfStatus::Ok ||
        back != std::vector<uint8_t>(data, data + size))
        std::abort();
    return 0;
}

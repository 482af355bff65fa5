#pragma once
// Space on the volume of a folder (the sandbox's Documents), from statvfs as an unprivileged
// writer sees it. A failed query is unknown, never 0: callers skip their check then.
// Sizes in whole megabytes are bytes >> 20 (rounded down), the one unit of the studio's
// size checks. Thread: any.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace hk
{
    struct VolumeSpace
    {
        uint64_t freeBytes = 0;
        uint64_t totalBytes = 0;
        uint64_t UsedBytes() const { return totalBytes - freeBytes; }
    };

    std::optional<VolumeSpace> QueryVolumeSpace(const std::string& folder);

    constexpr uint64_t ToMegabytes(uint64_t bytes)
    {
        return bytes >> 20;
    }

    // Two sizes in the one unit (bytes, or KB, MB or GB of 1,024) that the larger of them
    // shows, with a decimal beyond bytes ("15.0 KB", "2.5 KB"): the first rounds up and the
    // second down, so what is needed or taken never reads as less than it is, nor what is free
    // as more.
    std::pair<std::string, std::string> DescribeSizes(uint64_t roundedUpBytes, uint64_t roundedDownBytes);

    // "15.0 KB needed, 2.5 KB free": a shortfall's two sizes (DescribeSizes), so a shortfall
    // never reads as none.
    std::string DescribeShortfall(uint64_t neededBytes, uint64_t freeBytes);
} // namespace hk

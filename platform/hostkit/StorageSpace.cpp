/*
 * Reads a volume's free and total space and turns byte counts into short texts, keeping two sizes
 * in one shared unit so they can be compared by eye.
 */
#include "platform/hostkit/StorageSpace.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <iterator>

namespace hk
{
    std::optional<VolumeSpace> QueryVolumeSpace(const std::string& folder)
    {
        struct statvfs v;
        if (::statvfs(folder.c_str(), &v) != 0)
            return std::nullopt;
        VolumeSpace s;
        s.freeBytes = uint64_t(v.f_bavail) * uint64_t(v.f_frsize);
        s.totalBytes = uint64_t(v.f_blocks) * uint64_t(v.f_frsize);
        // UsedBytes() subtracts unsigned values and would wrap round if free exceeded total.
        if (s.freeBytes > s.totalBytes)
            s.freeBytes = s.totalBytes;
        return s;
    }

    std::pair<std::string, std::string> DescribeSizes(uint64_t roundedUpBytes, uint64_t roundedDownBytes)
    {
        static const char* const kUnits[] = {"bytes", "KB", "MB", "GB"};
        const uint64_t larger = std::max(roundedUpBytes, roundedDownBytes);
        size_t unit = 0;
        uint64_t scale = 1;
        while (unit + 1 < std::size(kUnits) && larger / scale >= 1024)
        {
            scale *= 1024;
            ++unit;
        }
        auto show = [&](uint64_t bytes, bool up)
        {
            if (unit == 0)
                return std::to_string(bytes) + " " + kUnits[unit];
            const uint64_t part = (bytes % scale) * 10;
            // In KB, 15361 bytes leave a remainder of 1, so part is 10, which rounds up to one
            // tenth: 151 tenths, shown as 15.1. Working in tenths lets a round-up carry: 2047
            // bytes give 10 + 10 tenths and show as 2.0.
            const uint64_t tenths = bytes / scale * 10 + (up ? (part + scale - 1) / scale : part / scale);
            return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
        };
        return {show(roundedUpBytes, true), show(roundedDownBytes, false)};
    }

    std::string DescribeShortfall(uint64_t neededBytes, uint64_t freeBytes)
    {
        const auto [needed, free] = DescribeSizes(neededBytes, freeBytes);
        return needed + " needed, " + free + " free";
    }
} // namespace hk

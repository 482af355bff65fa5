/*
 * Answers a volume's free and total bytes from one statvfs call on the folder, or nullopt when
 * that call fails.
 */
#include "platform/kits/StorageSpace.h"

#include <sys/statvfs.h>

namespace kits
{
    std::optional<VolumeSpace> QueryVolumeSpace(const std::string& folder)
    {
        struct statvfs v;
        if (::statvfs(folder.c_str(), &v) != 0)
            return std::nullopt;
        VolumeSpace s;
        // f_bavail counts the blocks open to unprivileged processes; both factors are widened
        // first so the product is taken in 64 bits.
        s.freeBytes = uint64_t(v.f_bavail) * uint64_t(v.f_frsize);
        s.totalBytes = uint64_t(v.f_blocks) * uint64_t(v.f_frsize);
        if (s.freeBytes > s.totalBytes)
            s.freeBytes = s.totalBytes;
        return s;
    }
} // namespace kits

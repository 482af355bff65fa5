#pragma once
// Whole-file replacement that a crash cannot tear: the bytes go to a temporary file of
// this write alone (unnamed while it is written where the file system allows, then
// "<path>.tmp.<pid>.<n>"), which is flushed (fsync), renamed over `path`, and the folder
// is flushed too. Readers see either the old file or the new one, never a mix.
// Thread: any; writers of the same path, in this process or others, never disturb each
// other (the last rename wins).
#include <cstddef>
#include <string>

namespace hk
{
    // Test hook: stops the write at a point, as a crash there would.
    enum class AtomicWriteStop
    {
        None,
        BeforeRename, // temporary file written and flushed, target untouched
    };

    // False (and a log line) on any failure; the old file is then left as it was.
    bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size,
                             AtomicWriteStop stop = AtomicWriteStop::None);

    // Creates `path` and missing parents (mode 0755). True when it exists afterwards.
    bool CreateDirectories(const std::string& path);
} // namespace hk

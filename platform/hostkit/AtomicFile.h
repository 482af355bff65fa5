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
        AfterLink,    // temporary file named "<path>.tmp.<pid>.<n>", target untouched
    };

    // False (and a log line) on any failure; the old file is then left as it was.
    bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size,
                             AtomicWriteStop stop = AtomicWriteStop::None);

    // Removes the temporaries of `path` that writers killed between naming and renaming them
    // left behind: regular files "<path>.tmp.<pid>.<n>" of a process that no longer runs,
    // or of this process when no write of it is under way. Temporaries of live processes
    // (another writer of the same file) stay; links and folders of that name are never
    // touched or followed. Returns how many were removed (one log line when any).
    int SweepStaleTemporaries(const std::string& path);

    // Creates `path` and missing parents (mode 0755). True when it exists afterwards.
    bool CreateDirectories(const std::string& path);
} // namespace hk

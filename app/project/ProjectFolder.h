#pragma once
// The folder that keeps the user's projects ("Project<N>.kolvi") and what lives beside them
// (sounds, thumbnails, edited samples), and the one way every file there is written.
//
// Saves never touch the old file until the new one is complete and durable: the bytes go to
// ".<name>.tmp" in the same folder, are flushed (fsync), renamed over the target, and the
// folder is flushed (hk::ReplaceFileAtomically); a failure at any step removes the temporary
// and keeps the old file. A save that cannot fit in the free space is refused before anything
// is written (an unknown free space skips the check). Temporaries that a killed save left
// behind are removed when the folder is opened, and listings never show them.
//
// New project numbers never reuse a file: max(next-number preference, project count,
// highest existing number + 1), then past any file that exists.
//
// Thread: one writer per file name at a time (the studio saves on its main thread);
// listings and reads from any thread.
#include "platform/hostkit/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio
{
    // The steps of one save, in order, as the test hook sees them (after each chunk of at most
    // kSaveChunk bytes, ChunkWritten).
    using SaveStep = hk::AtomicWriteStep;
    constexpr size_t kSaveChunk = hk::kAtomicWriteChunk;

    // Test-only: called after every step of every save of the process (a kill -9 test stops
    // the process there). Null in the program.
    using SaveHook = hk::AtomicWriteHook;
    void SetSaveHookForTesting(SaveHook hook);

    // ok, or noSpace (refused before writing) or the error: what failed, for the log and the
    // error panel.
    using SaveResult = hk::AtomicWriteResult;

    // Writes `size` bytes as the whole of `path` (the folder must exist), as described above.
    SaveResult SaveFileAtomically(const std::string& path, const void* bytes, size_t size);

    // Removes ".<name>.tmp" temporaries (regular files only) of `folder`; returns how many.
    int RemoveStaleTemporaries(const std::string& folder);

    class ProjectFolder
    {
      public:
        // Creates the folder (with its parents) when missing and removes stale temporaries.
        explicit ProjectFolder(std::string folder);

        const std::string& Path() const { return m_Folder; }
        bool Exists() const { return m_Exists; }

        static std::string ProjectFileName(int32_t number);
        // The number of a project file name ("Project<N>.kolvi", N decimal without leading
        // zeros, in int32 range); -1 for any other name.
        static int32_t ProjectNumberOf(const std::string& fileName);

        std::string PathOf(const std::string& fileName) const;
        std::string ProjectPath(int32_t number) const { return PathOf(ProjectFileName(number)); }

        // Numbers of the project files here, ascending.
        std::vector<int32_t> ListProjects() const;

        // A number no file uses (see above); -1 when the numbers are exhausted.
        int32_t NewProjectNumber(int32_t nextPreference, int32_t projectCount) const;

        SaveResult Save(const std::string& fileName, const void* bytes, size_t size) const
        {
            return SaveFileAtomically(PathOf(fileName), bytes, size);
        }

        // The whole file; false when it cannot be read.
        bool Read(const std::string& fileName, std::vector<uint8_t>& out) const;

      private:
        std::string m_Folder;
        bool m_Exists = false;
    };

    // The whole file at `path`; false when it cannot be read or is larger than `limit`.
    bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = size_t(2) << 30);
} // namespace studio

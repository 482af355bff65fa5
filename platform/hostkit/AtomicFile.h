#pragma once
// Whole-file replacement that a crash cannot tear: the bytes go to a temporary file of
// this write alone (unnamed while it is written where the file system allows, then
// "<path>.tmp.<pid>.<n>"), which is flushed (fsync), renamed over `path`, and the folder
// is flushed too. Readers see either the old file or the new one, never a mix.
// Thread: any; writers of the same path, in this process or others, never disturb each
// other (the last rename wins).
#include <cstddef>
#include <string>
#include <vector>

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

    // Several files replaced together, each as WriteFileAtomically replaces one, for less:
    // every file is written to a temporary of its own ("<path>.tmp.<pid>.<n>"), all
    // temporaries are flushed before the first is renamed over its target, and each folder
    // involved is flushed once at the end instead of once per file. Each file is either old
    // or new after a crash; the set is not one unit (a crash between two renames can leave
    // the first file new and the second old).
    class AtomicFileSet
    {
      public:
        // The bytes are copied; a path given twice is written twice, the later one last.
        void Add(std::string path, const void* bytes, size_t size);
        // A folder to flush after the renames as well (for example the parent of a folder
        // just created, so that the new folder's entry is as durable as its files).
        void FlushFolder(std::string folder);
        size_t Size() const { return m_Files.size(); }

        // Writes, flushes and renames every file added since the last commit. True when
        // all were replaced; a file that fails (and logs one line) keeps its old content
        // and does not stop the others. `replaced`, when given, gets one entry per file in
        // the order they were added. The set is empty afterwards.
        bool Commit(std::vector<bool>* replaced = nullptr);

      private:
        struct File
        {
            std::string path;
            std::string bytes;
        };
        std::vector<File> m_Files;
        std::vector<std::string> m_ExtraFolders;
    };

    // Removes the temporaries of `path` that writers killed between naming and renaming them
    // left behind: regular files "<path>.tmp.<pid>.<n>" of a process that no longer runs,
    // or of this process when no write of it is under way. Temporaries of live processes
    // (another writer of the same file) stay; links and folders of that name are never
    // touched or followed. Returns how many were removed (one log line when any).
    int SweepStaleTemporaries(const std::string& path);

    // Creates `path` and missing parents (mode 0755). True when it exists afterwards.
    bool CreateDirectories(const std::string& path);
} // namespace hk

#pragma once
// Whole-file replacement that a crash cannot tear: the bytes go to a temporary file of
// this write alone (unnamed while it is written where the file system allows, then
// "<path>.tmp.<pid>.<n>"), which is flushed (fsync), renamed over `path`, and the folder
// is flushed too. Readers see either the old file or the new one, never a mix.
// Thread: any; writers of the same path, in this process or others, never disturb each
// other (the last rename wins). A caller that names its own temporary (one writer of the
// path at a time) gets the same steps through that file instead.
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // The steps of one replacement, in order, as the test hook sees them.
    enum class AtomicWriteStep
    {
        TemporaryOpened,
        ChunkWritten, // after each chunk of at most kAtomicWriteChunk bytes
        Flushed,
        Renamed,
        FolderFlushed,
    };

    constexpr size_t kAtomicWriteChunk = 64 * 1024;

    // Test-only: called after every step of every replacement of the process (a kill -9 test
    // stops the process there). Null in the program.
    using AtomicWriteHook = void (*)(AtomicWriteStep step);
    void SetAtomicWriteHookForTesting(AtomicWriteHook hook);

    struct AtomicWriteOptions
    {
        // The temporary's path, for a caller with one writer of `path` at a time (truncated
        // when it exists, never followed through a link); empty for one of this write alone.
        std::string temporary;
        // Refuse before anything is written when the bytes do not fit the free space of the
        // folder (the temporary needs the whole size beside the old file); an unknown free
        // space skips the check.
        bool checkSpace = false;
        AtomicWriteStop stop = AtomicWriteStop::None;
    };

    struct AtomicWriteResult
    {
        bool ok = false;
        bool noSpace = false;  // refused before writing: the bytes do not fit the free space
        bool replaced = false; // the new file is in place (also when only the folder's flush failed)
        int errorNumber = 0;   // the errno of what failed; 0 for a refusal for space
        std::string error;     // what failed ("cannot write <temporary>: <reason>"), not logged
        explicit operator bool() const { return ok; }
    };

    // Replaces `path` (its folder must exist) with `size` bytes, as described above. On any
    // failure the temporary is removed and the old file is left as it was; a failure to flush
    // the folder after the rename is reported although the new file is in place.
    AtomicWriteResult ReplaceFileAtomically(const std::string& path, const void* bytes, size_t size,
                                            const AtomicWriteOptions& options);

    // As ReplaceFileAtomically, with the bytes read from `source` (an open descriptor, from where
    // it stands to its end) instead of memory, for copies too large to hold: `size` is what the
    // free-space check counts. A failed read ("cannot read <sourceName>: <reason>") leaves the
    // old file as a failed write does.
    AtomicWriteResult ReplaceFileFromDescriptor(const std::string& path, int source, const std::string& sourceName,
                                                uint64_t size, const AtomicWriteOptions& options);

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

    // Removes the regular files of `folder` whose names `remove` accepts; links and folders are
    // never touched or followed, nor is a folder swapped for a link. Returns how many.
    int RemoveFolderFiles(const std::string& folder, const std::function<bool(const char* name)>& remove);

    // Creates `path` and missing parents (mode 0755). True when it exists afterwards.
    bool CreateDirectories(const std::string& path);
} // namespace hk

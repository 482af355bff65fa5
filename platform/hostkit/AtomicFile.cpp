/*
 * Replaces files as a whole: the new bytes go to a temporary, are flushed, and the temporary is
 * then renamed over the target, so a reader finds either the old content or the new. Single files
 * pass through Replace(), which takes the writing of the bytes as a callback, while AtomicFileSet
 * prepares many temporaries first and renames them afterwards. The set of names in flight, guarded
 * by a mutex, and a sequence counter are shared by all writers in the process.
 * SweepStaleTemporaries() reads the owner's pid out of a temporary's name and uses that set to
 * tell abandoned files from live ones.
 */
#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/StorageSpace.h"
#include "platform/hostkit/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hk
{
    namespace
    {
        // A write may take fewer bytes than asked: with 10 to write and 4 taken, the loop goes on
        // with the remaining 6. On false, errno still holds the reason, which the callers report.
        bool WriteAll(int fd, const void* bytes, size_t size)
        {
            const char* p = static_cast<const char*>(bytes);
            while (size > 0)
            {
                ssize_t n = ::write(fd, p, size);
                if (n < 0)
                {
                    // Interrupted by a signal before anything was written, so the same bytes are
                    // tried again.
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                p += n;
                size -= size_t(n);
            }
            return true;
        }

        // "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the result can be
        // opened as a folder in each case.
        std::string ParentOf(const std::string& path)
        {
            size_t slash = path.find_last_of('/');
            if (slash == std::string::npos)
                return ".";
            // Cutting before a slash at position 0 would leave an empty name instead of the root.
            if (slash == 0)
                return "/";
            return path.substr(0, slash);
        }

        // Named temporaries this process is writing now: a sweep must leave them alone,
        // while those of its pid that are not listed come from an earlier process that
        // had the same pid.
        std::mutex g_InFlightMutex;
        // Holds full names as TemporaryName() forms them, path included. The sweep looks them up
        // by exact text, so it has to build them the same way.
        std::set<std::string> g_InFlight;

        // Lists a name for as long as the object lives. It has to be created before the temporary
        // is opened, or a sweep in another thread could find the file unlisted and remove it. The
        // lock is held only for the insert and the erase, not while the file is written.
        struct InFlight
        {
            explicit InFlight(const std::string& name) : name(name)
            {
                std::lock_guard<std::mutex> lock(g_InFlightMutex);
                g_InFlight.insert(name);
            }
            ~InFlight()
            {
                std::lock_guard<std::mutex> lock(g_InFlightMutex);
                g_InFlight.erase(name);
            }
            // A copy would erase the name when it goes, while the original's file is still being
            // written.
            InFlight(const InFlight&) = delete;
            InFlight& operator=(const InFlight&) = delete;
            std::string name;
        };

        // "<digits>" only, without overflow; false otherwise.
        bool ParseDecimal(const char* begin, const char* end, uint64_t& out)
        {
            if (begin == end)
                return false;
            out = 0;
            for (const char* p = begin; p != end; ++p)
            {
                // Tested before the multiplication: up to (UINT64_MAX - 9) / 10, out * 10 + 9
                // still fits, whatever the digit. The bound is slightly strict, so the last few
                // values below the maximum are refused as well.
                if (*p < '0' || *p > '9' || out > (UINT64_MAX - 9) / 10)
                    return false;
                out = out * 10 + uint64_t(*p - '0');
            }
            return true;
        }

        // The writer's pid of an entry named "<base>.tmp.<pid>.<n>"; 0 for any other name.
        pid_t TemporaryOwner(const char* name, const std::string& base)
        {
            const std::string prefix = base + ".tmp.";
            if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
                return 0;
            const char* pidBegin = name + prefix.size();
            const char* dot = std::strchr(pidBegin, '.');
            uint64_t pid = 0, sequence = 0;
            // With base "a", "a.tmp.12.3" splits into 12 and 3 and gives owner 12. "a.tmp.12" has
            // no second dot, and in "a.tmp.12.3.4" the rest "3.4" is not a number, so both give 0
            // and are left alone by the sweep.
            if (dot == nullptr || !ParseDecimal(pidBegin, dot, pid) ||
                !ParseDecimal(dot + 1, dot + std::strlen(dot), sequence))
                return 0;
            // The range is checked before the cast, so that a large number cannot turn into some
            // other pid. Zero must not get through either, since kill() takes it as the caller's
            // whole process group.
            return pid > 0 && pid <= uint64_t(INT32_MAX) ? pid_t(pid) : 0;
        }

        // Each write has a temporary name of its own (process and sequence number), so
        // that writers sharing a home never rename or truncate each other's file.
        std::atomic<uint64_t> g_TemporarySequence{0};

        std::string TemporaryName(const std::string& path)
        {
            // For "/d/a" in process 12 with the counter at 3 this gives "/d/a.tmp.12.3". The
            // atomic increment gives two threads different numbers, and the name lies beside its
            // target because a rename cannot cross file systems.
            return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_TemporarySequence.fetch_add(1));
        }

        // Best effort: a folder that cannot be opened or flushed is passed over without a report,
        // and Commit()'s result does not depend on it.
        void FlushFolderEntry(const std::string& folder)
        {
            int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0)
            {
                ::fsync(dfd); // a rename is durable once the folder entry is
                ::close(dfd);
            }
        }

        // Signal 0 delivers nothing and only asks whether the process could be signalled. Any
        // failure other than ESRCH counts as running, so in doubt a sweep keeps the file. The pid
        // must be positive, as TemporaryOwner() ensures for names it accepts.
        bool ProcessRuns(pid_t pid)
        {
            // EPERM: it runs under another user.
            return ::kill(pid, 0) == 0 || errno != ESRCH;
        }

        std::atomic<AtomicWriteHook> g_StepHook{nullptr};

        void Step(AtomicWriteStep step)
        {
            // Loaded once into a local, so a hook cleared by another thread between the test and
            // the call cannot lead to a call through null.
            if (AtomicWriteHook hook = g_StepHook.load(std::memory_order_relaxed))
                hook(step);
        }

        // The error number comes in as an argument, because building the text may itself change
        // errno.
        std::string ErrnoText(const char* what, const std::string& path, int err)
        {
            return std::string(what) + " " + path + ": " + std::strerror(err);
        }
    } // namespace

    // Process-wide: the hook is called for the writes of all threads, on the thread that writes.
    // Null turns it off.
    void SetAtomicWriteHookForTesting(AtomicWriteHook hook)
    {
        g_StepHook.store(hook);
    }

    namespace
    {
        // The temporary's bytes: false on a failure, with errno set and `what` and `which`
        // naming the step that failed ("cannot write" and the temporary by default).
        using WriteBody = std::function<bool(int fd, const char*& what, std::string& which)>;
    } // namespace

    // The steps of a replacement around the writing of its bytes.
    static AtomicWriteResult Replace(const std::string& path, uint64_t size, const WriteBody& writeBody,
                                     const AtomicWriteOptions& options)
    {
        AtomicWriteResult result;
        const std::string folder = ParentOf(path);
        // The check is advisory: if the volume cannot be queried, the write goes ahead and a full
        // disk shows up as a write error. An exact fit is refused too, so 100 bytes need more than
        // 100 free.
        if (options.checkSpace)
            if (std::optional<hk::VolumeSpace> space = hk::QueryVolumeSpace(folder); space && size >= space->freeBytes)
            {
                result.noSpace = true;
                result.error = "not enough free space for " + path + " (" + std::to_string(size) + " bytes, " +
                               std::to_string(space->freeBytes) + " free)";
                return result;
            }
        // A temporary of its own must be a new file, hence O_EXCL. One named by the caller may
        // exist already and is emptied and reused, but O_NOFOLLOW refuses it if it is a symbolic
        // link.
        const bool ownTemporary = options.temporary.empty();
        const std::string tmp = ownTemporary ? TemporaryName(path) : options.temporary;
        // Listed before the file is opened and until this function returns, whichever way it
        // leaves.
        InFlight inFlight(tmp);
        // Where the file system allows, the bytes of a write's own temporary go to a file
        // without a name until they are complete: a writer killed while writing leaves
        // nothing behind.
        bool named = true;
        hk::UniqueFd fd(-1);
        if (ownTemporary)
        {
            fd.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
            // O_TMPFILE is not supported by every file system or kernel; when it fails, the bytes
            // go to a file that has its name from the start.
            named = fd.fd < 0;
            if (named)
                fd.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        }
        else
            fd.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd.fd < 0)
        {
            result.errorNumber = errno;
            result.error = ErrnoText("cannot create", tmp, result.errorNumber);
            return result;
        }
        Step(AtomicWriteStep::TemporaryOpened);
        // Ends the write with an error. errno is saved first, since close and unlink may overwrite
        // it. The close is left out if the descriptor was given up already, as after a failed
        // close, and the unlink if the file never got a name.
        auto fail = [&](const char* what, const std::string& which)
        {
            const int err = errno;
            if (fd.fd >= 0)
                ::close(fd.Release());
            if (named)
                ::unlink(tmp.c_str());
            result.error = ErrnoText(what, which, err);
            result.errorNumber = err;
            return result;
        };
        // Defaults for a failed write to the temporary. The body changes them only when something
        // else failed, such as reading the source.
        const char* what = "cannot write";
        std::string which = tmp;
        if (!writeBody(fd.fd, what, which))
            return fail(what, which);
        // Has to come before the rename: otherwise a power loss could leave the target's name on a
        // file whose bytes never reached the disk.
        if (::fsync(fd.fd) != 0)
            return fail("cannot flush", tmp);
        Step(AtomicWriteStep::Flushed);
        // Leaves things as they stand when a writer dies here: a named temporary stays in the
        // folder, an unnamed one vanishes with its descriptor. The target is untouched, and
        // neither ok nor an error is set.
        if (options.stop == AtomicWriteStop::BeforeRename)
        {
            ::close(fd.Release());
            return result;
        }
        if (!named)
        {
            // The unnamed file is reachable only through its descriptor, so it gets its name
            // through the /proc link, which AT_SYMLINK_FOLLOW resolves to the file itself. It must
            // happen before the close, which would discard a file without a name.
            const std::string self = "/proc/self/fd/" + std::to_string(fd.fd);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0)
                return fail("cannot create", tmp);
            // Set only after the link succeeded: if tmp was taken by another file, linkat fails
            // and the failure path must not unlink that file.
            named = true;
        }
        // Some file systems report a delayed write error only at close, so the result is checked
        // while the target is still the old file.
        if (::close(fd.Release()) != 0)
            return fail("cannot close", tmp);
        // Stops with the complete temporary under its name and the target still old, a state that
        // a later sweep has to deal with.
        if (options.stop == AtomicWriteStop::AfterLink)
            return result;
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            return fail("cannot replace", path);
        // Kept apart from ok: from here on the target has the new content, even if the folder
        // flush below fails and the result carries an error. The temporary's name is gone, so that
        // failure has nothing to unlink.
        result.replaced = true;
        Step(AtomicWriteStep::Renamed);
        // The rename is durable once the folder's entry is.
        hk::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd < 0 || ::fsync(dir.fd) != 0)
        {
            result.errorNumber = errno;
            result.error = ErrnoText("cannot flush the folder of", path, result.errorNumber);
            return result;
        }
        Step(AtomicWriteStep::FolderFlushed);
        result.ok = true;
        return result;
    }

    AtomicWriteResult ReplaceFileAtomically(const std::string& path, const void* bytes, size_t size,
                                            const AtomicWriteOptions& options)
    {
        // An empty content never enters the loop and gives an empty file. The hook runs after each
        // write that took bytes, so a short write just means one more step.
        const auto writeBody = [bytes, size](int fd, const char*&, std::string&)
        {
            const char* p = static_cast<const char*>(bytes);
            size_t left = size;
            while (left > 0)
            {
                const ssize_t n = ::write(fd, p, std::min(left, kAtomicWriteChunk));
                if (n < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                p += n;
                left -= size_t(n);
                Step(AtomicWriteStep::ChunkWritten);
            }
            return true;
        };
        return Replace(path, size, writeBody, options);
    }

    AtomicWriteResult ReplaceFileFromDescriptor(const std::string& path, int source, const std::string& sourceName,
                                                uint64_t size, const AtomicWriteOptions& options)
    {
        // Copies from the source's current position up to its end. The size given by the caller
        // serves only the space check and its message and does not limit the copy. Capturing
        // sourceName by reference works because Replace() calls the body before it returns.
        const auto writeBody = [source, &sourceName](int fd, const char*& what, std::string& which)
        {
            std::vector<char> chunk(kAtomicWriteChunk);
            for (;;)
            {
                const ssize_t n = ::read(source, chunk.data(), chunk.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                {
                    // Names the source in the error, as the default text would blame the
                    // temporary. A failed write below keeps that default.
                    what = "cannot read";
                    which = sourceName;
                    return false;
                }
                if (n == 0)
                    return true;
                if (!WriteAll(fd, chunk.data(), size_t(n)))
                    return false;
                Step(AtomicWriteStep::ChunkWritten);
            }
        };
        return Replace(path, size, writeBody, options);
    }

    bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size, AtomicWriteStop stop)
    {
        AtomicWriteOptions options;
        options.stop = stop;
        const AtomicWriteResult result = ReplaceFileAtomically(path, bytes, size, options);
        // A write stopped on purpose has no error text, so it returns false without a log line.
        if (!result.error.empty())
            LogLine("hostkit: %s", result.error.c_str());
        return result.ok;
    }

    void AtomicFileSet::Add(std::string path, const void* bytes, size_t size)
    {
        // Takes a copy of the bytes, so the caller's buffer need not live until Commit().
        m_Files.push_back(File{std::move(path), std::string(static_cast<const char*>(bytes), size)});
    }

    void AtomicFileSet::FlushFolder(std::string folder)
    {
        // Only noted here; Commit() flushes it after the renames, along with the folders of the
        // replaced files.
        m_ExtraFolders.push_back(std::move(folder));
    }

    // Each file is replaced atomically, but the set is not: if one fails, the others are still
    // replaced and the result is false. replaced, if given, gets one entry appended per file, in
    // the order of Add().
    bool AtomicFileSet::Commit(std::vector<bool>* replaced)
    {
        struct Pending
        {
            std::string tmp;
            int fd = -1;
            bool ok = false;
        };
        std::vector<File> files = std::move(m_Files);
        std::vector<std::string> folders = std::move(m_ExtraFolders);
        // A moved-from vector has no specified content, so both are cleared to leave the set empty
        // and ready for new files.
        m_Files.clear();
        m_ExtraFolders.clear();
        std::vector<Pending> pending(files.size());
        // Held through pointers because an InFlight can be neither copied nor moved. The names
        // stay listed until Commit() returns.
        std::vector<std::unique_ptr<InFlight>> inFlight;
        inFlight.reserve(files.size());

        // All temporaries first; the flushes of their bytes then run side by side.
        for (size_t i = 0; i < files.size(); ++i)
        {
            Pending& p = pending[i];
            p.tmp = TemporaryName(files[i].path);
            inFlight.push_back(std::make_unique<InFlight>(p.tmp));
            p.fd = ::open(p.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (p.fd < 0)
            {
                LogLine("hostkit: cannot create %s: %s", p.tmp.c_str(), std::strerror(errno));
                // With ok false and no descriptor, the later passes skip this file while the
                // others carry on.
                continue;
            }
            // After a successful write, sync_file_range only starts sending the data to disk and
            // does not wait. All files are thus on their way before the first fsync below blocks.
            // It gives no durability by itself, so the fsync is still needed.
            p.ok = WriteAll(p.fd, files[i].bytes.data(), files[i].bytes.size());
            if (!p.ok)
                LogLine("hostkit: cannot write %s: %s", p.tmp.c_str(), std::strerror(errno));
#ifdef __linux__
            else if (!files[i].bytes.empty())
                ::sync_file_range(p.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        }
        // Each temporary is flushed and closed before the first rename, and one that failed is
        // removed here. Where no file could be created there is nothing to close or unlink.
        for (Pending& p : pending)
        {
            if (p.fd < 0)
                continue;
            if (p.ok && ::fsync(p.fd) != 0)
            {
                LogLine("hostkit: cannot write %s: %s", p.tmp.c_str(), std::strerror(errno));
                p.ok = false;
            }
            ::close(p.fd);
            if (!p.ok)
                ::unlink(p.tmp.c_str());
        }
        bool all = true;
        for (size_t i = 0; i < files.size(); ++i)
        {
            Pending& p = pending[i];
            // Reached only for flushed bytes; a file that failed earlier keeps its old content.
            if (p.ok && ::rename(p.tmp.c_str(), files[i].path.c_str()) != 0)
            {
                LogLine("hostkit: cannot replace %s: %s", files[i].path.c_str(), std::strerror(errno));
                ::unlink(p.tmp.c_str());
                p.ok = false;
            }
            if (p.ok)
                folders.push_back(ParentOf(files[i].path));
            all = all && p.ok;
            if (replaced != nullptr)
                replaced->push_back(p.ok);
        }
        // unique() drops only neighbours that are equal, hence the sort: "a", "b", "a" becomes
        // "a", "b" and each folder is flushed once.
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        for (const std::string& folder : folders)
            FlushFolderEntry(folder);
        return all;
    }

    // Removes the regular files that the predicate picks by bare name and returns how many went. A
    // folder that is missing, unreadable or itself a symbolic link gives 0.
    int RemoveFolderFiles(const std::string& folder, const std::function<bool(const char* name)>& remove)
    {
        // Every step works relative to the folder's descriptor, so a folder renamed or
        // replaced by a link meanwhile cannot redirect a removal elsewhere.
        int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dfd < 0)
            return 0;
        // On success the stream owns the descriptor and closedir() closes it, so dfd remains
        // usable in the loop but must not be closed separately. On failure it is still ours to
        // close.
        DIR* dir = ::fdopendir(dfd);
        if (dir == nullptr)
        {
            ::close(dfd);
            return 0;
        }
        int removed = 0;
        while (const dirent* entry = ::readdir(dir))
        {
            // The predicate sees each entry, "." and ".." included; the type is looked at only for
            // names it picks.
            if (!remove(entry->d_name))
                continue;
            struct stat st
            {
            };
            // Links are judged as links and not followed, so they and folders are left in place.
            // Only a removal that succeeded is counted, and a file that vanished meanwhile is
            // simply not counted.
            if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                ::unlinkat(dfd, entry->d_name, 0) == 0)
                ++removed;
        }
        ::closedir(dir);
        return removed;
    }

    // Takes the path of the target, not of a temporary or a folder: for "d/a" it looks in "d" for
    // names of the form "a.tmp.<pid>.<n>" and returns the number removed.
    int SweepStaleTemporaries(const std::string& path)
    {
        const size_t slash = path.find_last_of('/');
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        // A path that ends in a slash names no file, so there is nothing to sweep.
        if (base.empty())
            return 0;
        const pid_t self = ::getpid();
        const int removed = RemoveFolderFiles(ParentOf(path),
                                              [&](const char* name)
                                              {
                                                  const pid_t owner = TemporaryOwner(name, base);
                                                  if (owner == 0)
                                                      return false;
                                                  // Another process's temporary goes only once that
                                                  // process no longer runs. For our own pid that
                                                  // question says nothing, so the list of names in
                                                  // flight decides.
                                                  if (owner != self)
                                                      return !ProcessRuns(owner);
                                                  std::lock_guard<std::mutex> lock(g_InFlightMutex);
                                                  // Rebuilds the full name as the writer formed it:
                                                  // path "d/a" and entry "a.tmp.12.3" give "d/a" +
                                                  // ".tmp.12.3". The two match only if path is spelled
                                                  // here as it was for the write.
                                                  return g_InFlight.count(path + (name + base.size())) == 0;
                                              });
        if (removed > 0)
            LogLine("hostkit: removed %d stale temporary file%s of %s", removed, removed == 1 ? "" : "s", path.c_str());
        return removed;
    }

    // Creates the missing parents first: "a/b/c" goes back to "a", then makes "a/b" and "a/b/c".
    // True means that a folder is there at the end, whoever made it; an existing file of that name
    // gives false.
    bool CreateDirectories(const std::string& path)
    {
        if (path.empty())
            return false;
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode);
        std::string parent = ParentOf(path);
        // The parent's result is not needed, because the mkdir below fails if the parent is
        // missing. The comparisons end the recursion at the root or the current folder.
        if (parent != path && parent != "." && parent != "/")
            CreateDirectories(parent);
        // EEXIST is no failure, as another thread or process may have created it since the first
        // stat. The entry may not be a folder, though, so the last line looks again.
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        {
            LogLine("hostkit: cannot create folder %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
} // namespace hk

#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace hk
{
    namespace
    {
        bool WriteAll(int fd, const void* bytes, size_t size)
        {
            const char* p = static_cast<const char*>(bytes);
            while (size > 0)
            {
                ssize_t n = ::write(fd, p, size);
                if (n < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                p += n;
                size -= size_t(n);
            }
            return true;
        }

        std::string ParentOf(const std::string& path)
        {
            size_t slash = path.find_last_of('/');
            if (slash == std::string::npos)
                return ".";
            if (slash == 0)
                return "/";
            return path.substr(0, slash);
        }

        // Named temporaries this process is writing now: a sweep must leave them alone,
        // while those of its pid that are not listed come from an earlier process that
        // had the same pid.
        std::mutex g_InFlightMutex;
        std::set<std::string> g_InFlight;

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
            if (dot == nullptr || !ParseDecimal(pidBegin, dot, pid) ||
                !ParseDecimal(dot + 1, dot + std::strlen(dot), sequence))
                return 0;
            return pid > 0 && pid <= uint64_t(INT32_MAX) ? pid_t(pid) : 0;
        }

        // Each write has a temporary name of its own (process and sequence number), so
        // that writers sharing a home never rename or truncate each other's file.
        std::atomic<uint64_t> g_TemporarySequence{0};

        std::string TemporaryName(const std::string& path)
        {
            return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_TemporarySequence.fetch_add(1));
        }

        void FlushFolderEntry(const std::string& folder)
        {
            int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dfd >= 0)
            {
                ::fsync(dfd); // a rename is durable once the folder entry is
                ::close(dfd);
            }
        }

        bool ProcessRuns(pid_t pid)
        {
            // EPERM: it runs under another user.
            return ::kill(pid, 0) == 0 || errno != ESRCH;
        }
    } // namespace

    bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size, AtomicWriteStop stop)
    {
        const std::string folder = ParentOf(path);
        const std::string tmp = TemporaryName(path);
        InFlight inFlight(tmp);
        // Where the file system allows, the bytes go to a file without a name until they
        // are complete: a writer killed while writing leaves nothing behind.
        bool unnamed = true;
        int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            unnamed = false;
            fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        }
        if (fd < 0)
        {
            LogLine("hostkit: cannot create %s: %s", tmp.c_str(), std::strerror(errno));
            return false;
        }
        bool ok = WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
        int err = errno;
        if (!ok)
        {
            ::close(fd);
            LogLine("hostkit: cannot write %s: %s", tmp.c_str(), std::strerror(err));
            if (!unnamed)
                ::unlink(tmp.c_str());
            return false;
        }
        if (stop == AtomicWriteStop::BeforeRename)
        {
            ::close(fd);
            return false;
        }
        if (unnamed)
        {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0;
            err = errno;
        }
        ::close(fd);
        if (!ok)
        {
            LogLine("hostkit: cannot create %s: %s", tmp.c_str(), std::strerror(err));
            return false;
        }
        if (stop == AtomicWriteStop::AfterLink)
            return false;
        if (::rename(tmp.c_str(), path.c_str()) != 0)
        {
            LogLine("hostkit: cannot replace %s: %s", path.c_str(), std::strerror(errno));
            ::unlink(tmp.c_str());
            return false;
        }
        FlushFolderEntry(folder);
        return true;
    }

    void AtomicFileSet::Add(std::string path, const void* bytes, size_t size)
    {
        m_Files.push_back(File{std::move(path), std::string(static_cast<const char*>(bytes), size)});
    }

    void AtomicFileSet::FlushFolder(std::string folder)
    {
        m_ExtraFolders.push_back(std::move(folder));
    }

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
        m_Files.clear();
        m_ExtraFolders.clear();
        std::vector<Pending> pending(files.size());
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
                continue;
            }
            p.ok = WriteAll(p.fd, files[i].bytes.data(), files[i].bytes.size());
            if (!p.ok)
                LogLine("hostkit: cannot write %s: %s", p.tmp.c_str(), std::strerror(errno));
#ifdef __linux__
            else if (!files[i].bytes.empty())
                ::sync_file_range(p.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        }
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
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        for (const std::string& folder : folders)
            FlushFolderEntry(folder);
        return all;
    }

    int SweepStaleTemporaries(const std::string& path)
    {
        const std::string folder = ParentOf(path);
        const size_t slash = path.find_last_of('/');
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        if (base.empty())
            return 0;
        // Every step works relative to the folder's descriptor, so a folder renamed or
        // replaced by a link meanwhile cannot redirect a removal elsewhere.
        int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dfd < 0)
            return 0;
        DIR* dir = ::fdopendir(dfd);
        if (dir == nullptr)
        {
            ::close(dfd);
            return 0;
        }
        const pid_t self = ::getpid();
        int removed = 0;
        while (const dirent* entry = ::readdir(dir))
        {
            const pid_t owner = TemporaryOwner(entry->d_name, base);
            if (owner == 0)
                continue;
            struct stat st
            {
            };
            if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (owner == self)
            {
                std::lock_guard<std::mutex> lock(g_InFlightMutex);
                if (g_InFlight.count(path + (entry->d_name + base.size())) != 0)
                    continue;
            }
            else if (ProcessRuns(owner))
                continue;
            if (::unlinkat(dfd, entry->d_name, 0) == 0)
                ++removed;
        }
        ::closedir(dir);
        if (removed > 0)
            LogLine("hostkit: removed %d stale temporary file%s of %s", removed, removed == 1 ? "" : "s", path.c_str());
        return removed;
    }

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
        if (parent != path && parent != "." && parent != "/")
            CreateDirectories(parent);
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        {
            LogLine("hostkit: cannot create folder %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
} // namespace hk

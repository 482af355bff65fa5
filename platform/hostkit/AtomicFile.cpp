#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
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
    } // namespace

    bool WriteFileAtomically(const std::string& path, const void* bytes, size_t size, AtomicWriteStop stop)
    {
        // Each write has a temporary name of its own (process and sequence number), so
        // that writers sharing a home never rename or truncate each other's file.
        static std::atomic<uint64_t> s_Sequence{0};
        const std::string folder = ParentOf(path);
        const std::string tmp =
            path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(s_Sequence.fetch_add(1));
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
        if (::rename(tmp.c_str(), path.c_str()) != 0)
        {
            LogLine("hostkit: cannot replace %s: %s", path.c_str(), std::strerror(errno));
            ::unlink(tmp.c_str());
            return false;
        }
        int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0)
        {
            ::fsync(dfd); // the rename is durable once the folder entry is
            ::close(dfd);
        }
        return true;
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

#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"

#include <cerrno>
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
        std::string tmp = path + ".tmp";
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            LogLine("hostkit: cannot create %s: %s", tmp.c_str(), std::strerror(errno));
            return false;
        }
        bool ok = WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
        int err = errno;
        ::close(fd);
        if (!ok)
        {
            LogLine("hostkit: cannot write %s: %s", tmp.c_str(), std::strerror(err));
            ::unlink(tmp.c_str());
            return false;
        }
        if (stop == AtomicWriteStop::BeforeRename)
            return false;
        if (::rename(tmp.c_str(), path.c_str()) != 0)
        {
            LogLine("hostkit: cannot replace %s: %s", path.c_str(), std::strerror(errno));
            ::unlink(tmp.c_str());
            return false;
        }
        int dfd = ::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

/*
 * Reads a whole file into a string only if it is a regular file within a size limit. The
 * descriptor is opened first and then examined with fstat, so the checks apply to the very file
 * that is read. One result variable steers the rest: anything but Read skips the loop, and all
 * paths after a successful open reach the close.
 */
#include "platform/hostkit/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hk
{
    FileReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out, std::string* why)
    {
        out.clear();
        // Non-blocking, so that opening a FIFO does not wait for a writer.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            if (why)
                *why = std::strerror(errno);
            return FileReadResult::CannotOpen;
        }
        struct stat st
        {
        };
        FileReadResult result = FileReadResult::Read;
        // Type comes before size, because st_size says nothing useful about a device or a FIFO.
        if (::fstat(fd, &st) != 0)
        {
            if (why)
                *why = std::strerror(errno);
            result = FileReadResult::ReadFailed;
        }
        else if (!S_ISREG(st.st_mode))
            result = FileReadResult::NotRegular;
        else if (uint64_t(st.st_size) > maxBytes)
            result = FileReadResult::TooLarge;
        else
            out.reserve(size_t(st.st_size));
        // The file may grow after fstat: the limit holds for what is read.
        char buffer[16384];
        while (result == FileReadResult::Read)
        {
            ssize_t n = ::read(fd, buffer, sizeof(buffer));
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                if (why)
                    *why = std::strerror(errno);
                result = FileReadResult::ReadFailed;
            }
            else if (n == 0)
                break;
            else if (out.size() + size_t(n) > maxBytes)
                result = FileReadResult::TooLarge;
            else
                out.append(buffer, size_t(n));
        }
        ::close(fd);
        // Drops a partial read, so the caller gets the whole file or nothing.
        if (result != FileReadResult::Read)
            out.clear();
        return result;
    }
} // namespace hk

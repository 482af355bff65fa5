#pragma once
// Reads of files that come from outside (bundle, preferences, scripts, picked or named
// files): only a regular file is read, and its size is checked before reading, so that a
// device, a FIFO or a folder in the place of a file is refused at once instead of never
// ending or reading as empty.
// Header-only: the audio, media and kits layers, which the host kit itself links, open
// their outside files through it too.
// Thread: any.
#include "platform/hostkit/UniqueFd.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace hk
{
    enum class FileReadResult
    {
        Read,
        CannotOpen, // missing or not permitted (errno-based reason in `why`)
        NotRegular, // a folder, device, FIFO or socket
        TooLarge,   // more than maxBytes (before or while reading)
        ReadFailed,
    };

    // Opens `path` for reading when it is a regular file, into `out` (left closed otherwise),
    // with its size in `size` (if given). The open does not block, so that a FIFO waits for no
    // writer; the descriptor it answers blocks again, for callers that stream from it (a
    // regular file's reads never wait anyway). `why` (if given) receives a short reason for
    // CannotOpen and ReadFailed.
    inline FileReadResult OpenRegularFile(const std::string& path, hk::UniqueFd& out, uint64_t* size = nullptr,
                                          std::string* why = nullptr)
    {
        if (out.fd >= 0)
            ::close(out.Release());
        hk::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd.fd < 0)
        {
            if (why)
                *why = std::strerror(errno);
            return FileReadResult::CannotOpen;
        }
        struct stat st
        {
        };
        if (::fstat(fd.fd, &st) != 0)
        {
            if (why)
                *why = std::strerror(errno);
            return FileReadResult::ReadFailed;
        }
        if (!S_ISREG(st.st_mode))
            return FileReadResult::NotRegular;
        const int flags = ::fcntl(fd.fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        {
            if (why)
                *why = std::strerror(errno);
            return FileReadResult::ReadFailed;
        }
        if (size)
            *size = uint64_t(st.st_size);
        out.fd = fd.Release();
        return FileReadResult::Read;
    }

    // Reads the whole file at `path` into `out` (cleared on failure). `why` (if given)
    // receives a short reason for CannotOpen and ReadFailed.
    inline FileReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                                          std::string* why = nullptr)
    {
        out.clear();
        hk::UniqueFd fd(-1);
        uint64_t size = 0;
        FileReadResult result = OpenRegularFile(path, fd, &size, why);
        if (result == FileReadResult::Read && size > maxBytes)
            result = FileReadResult::TooLarge;
        if (result == FileReadResult::Read)
            out.reserve(size_t(size));
        // The file may grow after the open: the limit holds for what is read.
        char buffer[16384];
        while (result == FileReadResult::Read)
        {
            const ssize_t n = ::read(fd.fd, buffer, sizeof(buffer));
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
        if (result != FileReadResult::Read)
            out.clear();
        return result;
    }

    // The reason a refused open gives after the file's name, for readers' own messages:
    // "is not a regular file", "is larger than ...", or the system's reason.
    inline std::string DescribeFileReadResult(FileReadResult result, const std::string& why = std::string())
    {
        switch (result)
        {
        case FileReadResult::Read:
            return std::string();
        case FileReadResult::NotRegular:
            return "is not a regular file";
        case FileReadResult::TooLarge:
            return "is too large";
        case FileReadResult::CannotOpen:
        case FileReadResult::ReadFailed:
            break;
        }
        return why.empty() ? std::string("cannot be read") : "cannot be read (" + why + ")";
    }
} // namespace hk

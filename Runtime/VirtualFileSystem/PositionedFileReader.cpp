/*
 * Serves reads from one regular file with pread, each at a position the caller passes in, so
 * ReadAt changes no member and parallel readers share nothing that moves.
 */
#include "Runtime/VirtualFileSystem/PositionedFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PositionedFileReader::Open(const char* absolutePath)
{
    Close();
    if (absolutePath == nullptr || absolutePath[0] != '/')
        return false;
    int fd;
    do
        fd = open(absolutePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a FIFO waits for no writer
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info;
    // Asked of the open descriptor, not of the path, so the file checked is the very one later
    // read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        return false;
    }
    m_Descriptor = fd;
    m_Size = uint64_t(info.st_size);
    return true;
}

void PositionedFileReader::Close()
{
    if (m_Descriptor >= 0)
        close(m_Descriptor);
    m_Descriptor = -1;
    m_Size = 0;
}

bool PositionedFileReader::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) const
{
    uint64_t total = 0;
    bool ok = m_Descriptor >= 0;
    // off_t is signed: positions beyond its range hold nothing.
    while (ok && total < size && position + total <= uint64_t(INT64_MAX))
    {
        // At most 1 GiB per call: 2.5 GiB is asked for as 1, 1 and 0.5, and a short count makes
        // the loop ask for the rest.
        const size_t chunk = size_t(size - total < (1u << 30) ? size - total : (1u << 30));
        ssize_t got = pread(m_Descriptor, static_cast<uint8_t*>(buffer) + total, chunk, off_t(position + total));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // Zero means the end of the file, so a short read still answers true.
        if (got == 0)
            break;
        total += uint64_t(got);
    }
    if (outRead)
        *outRead = total;
    return ok;
}

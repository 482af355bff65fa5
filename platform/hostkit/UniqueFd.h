#pragma once
// An open file descriptor with one owner: closed when the owner goes, unless released or
// closed before (then the close's own answer counts: the last chance of a late write
// error). Not copyable. Thread: the owner's.
#include <unistd.h>

namespace hk
{
    struct UniqueFd
    {
        int fd = -1;
        explicit UniqueFd(int f) : fd(f) {}
        ~UniqueFd()
        {
            if (fd >= 0)
                ::close(fd);
        }
        UniqueFd(const UniqueFd&) = delete;
        UniqueFd& operator=(const UniqueFd&) = delete;

        int Release()
        {
            const int f = fd;
            fd = -1;
            return f;
        }
        bool Close() { return ::close(Release()) == 0; }
    };
} // namespace hk

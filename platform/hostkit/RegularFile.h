#pragma once
// Whole-file reads of files that come from outside (bundle, preferences, scripts): only a
// regular file is read, and its size is checked before reading, so that a device, a FIFO
// or a folder in the place of a file is refused at once instead of never ending or
// reading as empty.
// Thread: any.
#include <cstddef>
#include <string>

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

    // Reads the whole file at `path` into `out` (cleared on failure). `why` (if given)
    // receives a short reason for CannotOpen and ReadFailed.
    FileReadResult ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out,
                                   std::string* why = nullptr);
} // namespace hk

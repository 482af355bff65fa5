#pragma once
// The file of a native plug-in library, checked before the dynamic loader sees it. The
// loader maps a library's loadable segments straight from its file, and the first touch of
// a page mapped past the end of a cut file (what an interrupted download leaves) kills the
// process with SIGBUS, long after any error could be returned. So the ELF header and the
// program header table are read here, every range checked against the file's size, and a
// file whose headers or segments end past its end is refused as damaged. A file that does
// not begin as an ELF file is left to the loader, which refuses it with its own message;
// so are the loader's other rules (machine, alignment, version).
//
// Thread: any; no state.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace NativeLibraryFile
{
    enum class Damage : int
    {
        kNone = 0,           // sound, or no ELF file at all (the loader decides)
        kNotRegular,         // a folder, device, FIFO or socket in the library's place
        kHeaderCut,          // the ELF header ends past the end of the file
        kUnknownLayout,      // an ELF class or byte order no library has
        kBadHeaderTable,     // program header entries shorter than an entry
        kHeaderTableOutside, // the program header table ends past the end of the file
        kSegmentOutside,     // a segment's bytes end past the end of the file
    };

    struct Finding
    {
        Damage damage = Damage::kNone;
        // The program header's index, for kSegmentOutside.
        uint32_t segment = 0;
    };

    // Reads exactly `size` bytes at `offset` into `into`; false when it cannot.
    using ReadAt = std::function<bool(uint64_t offset, void* into, size_t size)>;

    // The layout of a file of `fileSize` bytes read through `read`. A read that fails
    // counts as bytes the file does not have.
    Finding Check(const ReadAt& read, uint64_t fileSize);
    // The same over a file's whole bytes in memory.
    Finding CheckBytes(const uint8_t* bytes, size_t size);
    // The file at `path`, opened without blocking (a FIFO in its place waits for no
    // writer). A file that does not open is kNone: the loader's open says why.
    Finding CheckFile(const char* path);

    // The error's text: "the library is damaged (...)", or for kNotRegular "the library is
    // not a regular file"; empty for kNone.
    std::string Describe(const Finding& finding);
} // namespace NativeLibraryFile

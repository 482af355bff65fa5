/*
 * Decides whether an ELF file's headers and segments fit inside the file, and puts the answer into
 * words. Check does the work through a read callback, so the same steps serve bytes in memory
 * (CheckBytes) and an open descriptor (CheckFile). It goes from identification to header to
 * program header entries, each step relying on the ranges proved before it, and returns the first
 * damage it meets. Multi-byte fields are decoded by Cursor and file ranges are tested by Inside.
 */
#include "Runtime/Misc/NativeLibraryFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NativeLibraryFile
{
    namespace
    {
        constexpr uint8_t kMagic[4] = {0x7f, 'E', 'L', 'F'};
        constexpr size_t kIdentSize = 16;

        enum class ElfClass : uint8_t
        {
            k32 = 1,
            k64 = 2,
        };
        enum class ByteOrder : uint8_t
        {
            kLittle = 1,
            kBig = 2,
        };
        constexpr uint32_t kSegmentNull = 0; // PT_NULL: an unused entry

        // Sizes of the header and of one program header entry, per class.
        constexpr size_t kHeaderSize32 = 52, kHeaderSize64 = 64;
        // Check reads just this many bytes of an entry, and its buffers use the 64-bit sizes,
        // which hold either class.
        constexpr size_t kEntrySize32 = 32, kEntrySize64 = 56;

        // Every field of a header or entry is read through this cursor over the bytes read
        // for it: it never reads past them and remembers the first failure.
        struct Cursor
        {
            const uint8_t* at;
            const uint8_t* end;
            ByteOrder order;
            bool ok = true;

            // Reads the next width bytes (at most 8) as one number in the file's byte order. The
            // bytes 12 34 give 0x1234 in a big-endian file and 0x3412 in a little-endian one.
            // After a failure it returns 0 and stays failed, so callers can read several fields
            // and test ok once.
            uint64_t Unsigned(size_t width)
            {
                // Compares with the bytes left instead of advancing first, so the pointer does not
                // pass the end.
                if (!ok || size_t(end - at) < width)
                {
                    ok = false;
                    return 0;
                }
                uint64_t value = 0;
                for (size_t i = 0; i < width; ++i)
                {
                    // The shift counts bytes: in a 4-byte big-endian field byte 0 moves up by 24
                    // bits, in a little-endian one by none.
                    const size_t shift = order == ByteOrder::kLittle ? i : width - 1 - i;
                    value |= uint64_t(at[i]) << (8 * shift);
                }
                at += width;
                return value;
            }
            uint16_t U16() { return uint16_t(Unsigned(2)); }
            uint32_t U32() { return uint32_t(Unsigned(4)); }
            // An address or offset: 4 bytes in a 32-bit file, 8 in a 64-bit one.
            uint64_t Word(ElfClass elfClass) { return Unsigned(elfClass == ElfClass::k64 ? 8 : 4); }
            void Skip(size_t n)
            {
                if (!ok || size_t(end - at) < n)
                    ok = false;
                else
                    at += n;
            }
        };

        // [offset, offset + size) inside a file of fileSize bytes, without overflowing.
        bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize)
        {
            // The first test keeps the subtraction from wrapping. With offset 16, size 2^64 - 9
            // and a 4096-byte file, the plain sum would wrap to 7 and seem to fit; here the size
            // is compared with 4080 and refused.
            return offset <= fileSize && size <= fileSize - offset;
        }
    } // namespace

    Finding Check(const ReadAt& read, uint64_t fileSize)
    {
        uint8_t ident[kIdentSize];
        // Fewer bytes than the magic, or other bytes: no ELF file, the loader refuses it.
        if (fileSize < sizeof(kMagic) || !read(0, ident, sizeof(kMagic)) ||
            std::memcmp(ident, kMagic, sizeof(kMagic)) != 0)
            return {};
        // The magic matched, so from here a short file counts as damaged: 10 bytes that begin as
        // ELF give kHeaderCut.
        if (fileSize < kIdentSize || !read(0, ident, kIdentSize))
            return {Damage::kHeaderCut};
        // Class and byte order must be known before any wider field is read, as they set field
        // widths and how bytes combine.
        const uint8_t classByte = ident[4], orderByte = ident[5];
        if ((classByte != uint8_t(ElfClass::k32) && classByte != uint8_t(ElfClass::k64)) ||
            (orderByte != uint8_t(ByteOrder::kLittle) && orderByte != uint8_t(ByteOrder::kBig)))
            return {Damage::kUnknownLayout};
        const ElfClass elfClass = ElfClass(classByte);
        const ByteOrder order = ByteOrder(orderByte);
        const bool wide = elfClass == ElfClass::k64;

        uint8_t header[kHeaderSize64];
        const size_t headerSize = wide ? kHeaderSize64 : kHeaderSize32;
        if (fileSize < headerSize || !read(0, header, headerSize))
            return {Damage::kHeaderCut};
        // Starts behind the 16 identification bytes. The table offset is then reached at byte 32
        // in a 64-bit header and at byte 28 in a 32-bit one.
        Cursor h{header + kIdentSize, header + headerSize, order};
        h.Skip(2 + 2 + 4); // type, machine, version
        h.Word(elfClass);  // entry point
        const uint64_t tableOffset = h.Word(elfClass);
        h.Word(elfClass); // section header table: the loader does not read it
        h.Skip(4 + 2);    // flags, header size
        const uint16_t entrySize = h.U16();
        const uint16_t entryCount = h.U16();
        if (!h.ok)
            return {Damage::kHeaderCut};
        // Without entries there is no range to test, so the table offset may hold anything.
        if (entryCount == 0)
            return {};
        const size_t minimumEntry = wide ? kEntrySize64 : kEntrySize32;
        // Longer entries are accepted: entrySize is the stride between entries, while the fields
        // read lie within the minimum size.
        if (entrySize < minimumEntry)
            return {Damage::kBadHeaderTable};
        // The cast makes the product 64-bit; 65,535 * 65,535 would overflow the int that two
        // uint16_t values promote to.
        if (!Inside(tableOffset, uint64_t(entrySize) * entryCount, fileSize))
            return {Damage::kHeaderTableOutside};

        // One entry at a time: the table may hold 65,535 entries of any size.
        for (uint32_t i = 0; i < entryCount; ++i)
        {
            uint8_t entry[kEntrySize64];
            if (!read(tableOffset + uint64_t(entrySize) * i, entry, minimumEntry))
                return {Damage::kHeaderTableOutside};
            Cursor e{entry, entry + minimumEntry, order};
            const uint32_t type = e.U32();
            uint64_t offset = 0, fileBytes = 0;
            // The two classes order their fields differently: the flags come before the offset in
            // a 64-bit entry, and after all the fields read here in a 32-bit one.
            if (wide)
            {
                e.Skip(4); // flags
                offset = e.Word(elfClass);
                e.Skip(8 + 8); // virtual and physical address
                fileBytes = e.Word(elfClass);
            }
            else
            {
                offset = e.Word(elfClass);
                e.Skip(4 + 4); // virtual and physical address
                fileBytes = e.Word(elfClass);
            }
            if (!e.ok)
                return {Damage::kHeaderTableOutside};
            // Entries that take no bytes from the file are passed over whatever their offset. A
            // segment at 2048 with 1024 bytes ends at 3072, so a 3000-byte file is reported with
            // that entry's index.
            if (type != kSegmentNull && fileBytes != 0 && !Inside(offset, fileBytes, fileSize))
                return {Damage::kSegmentOutside, i};
        }
        return {};
    }

    Finding CheckBytes(const uint8_t* bytes, size_t size)
    {
        return Check(
            [bytes, size](uint64_t offset, void* into, size_t n)
            {
                // Bounds the copy, since the reader itself must refuse a range the bytes do not
                // cover.
                if (!Inside(offset, n, size))
                    return false;
                std::memcpy(into, bytes + offset, n);
                return true;
            },
            size);
    }

    Finding CheckFile(const char* path)
    {
        int fd;
        do
            fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return {};
        // Type and size are taken from the open descriptor, so they describe the file being read
        // even if the path is replaced meanwhile.
        struct stat info;
        Finding finding;
        if (::fstat(fd, &info) != 0)
            finding = {};
        else if (!S_ISREG(info.st_mode))
            finding = {Damage::kNotRegular};
        else
            finding = Check(
                [fd](uint64_t offset, void* into, size_t n)
                {
                    size_t done = 0;
                    while (done < n)
                    {
                        // pread may return fewer bytes than asked, so the loop goes on from what
                        // it has. Zero means the end of the file, as when it shrank after fstat,
                        // and fails the read.
                        const ssize_t got =
                            ::pread(fd, static_cast<uint8_t*>(into) + done, n - done, off_t(offset + done));
                        if (got < 0 && errno == EINTR)
                            continue;
                        if (got <= 0)
                            return false;
                        done += size_t(got);
                    }
                    return true;
                },
                uint64_t(info.st_size));
        ::close(fd);
        return finding;
    }

    std::string Describe(const Finding& finding)
    {
        switch (finding.damage)
        {
        case Damage::kNone:
            return std::string();
        case Damage::kNotRegular:
            return "the library is not a regular file";
        case Damage::kHeaderCut:
            return "the library is damaged (its ELF header ends past the end of the file)";
        case Damage::kUnknownLayout:
            return "the library is damaged (its ELF header names no known class or byte order)";
        case Damage::kBadHeaderTable:
            return "the library is damaged (its program header entries are shorter than one entry)";
        case Damage::kHeaderTableOutside:
            return "the library is damaged (its program headers end past the end of the file)";
        case Damage::kSegmentOutside:
            return "the library is damaged (its segment " + std::to_string(finding.segment) +
                   " ends past the end of the file)";
        }
        // Reached by a value outside the enumerators, since each case above returns.
        return std::string();
    }
} // namespace NativeLibraryFile

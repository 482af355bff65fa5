/*
 * Converts between a bank's bytes and a table of entries, without decoding the sounds. Reading
 * goes through a cursor whose failure flag stays set, so several reads can share one check, and
 * each entry is held against the bank's size before the caller receives the table. Writing
 * produces the same layout, with offsets computed in the order in which the files are appended.
 */
#include "platform/audiokit/ClipContainer.h"

#include <cstring>

namespace ak
{
    namespace
    {
        // Four characters without a terminating null, so sizeof(kMagic) is exactly the 4 bytes to
        // compare.
        const uint8_t kMagic[4] = {'K', 'S', 'B', 'K'};

        // Every read of a bank goes through this cursor: it never reads past the bytes and
        // remembers the first failure.
        struct BankCursor
        {
            const uint8_t* cur;
            const uint8_t* end;
            bool ok = true;

            // Compares against the bytes left instead of advancing cur, which could form a pointer
            // past the end. After one failure every later call fails too.
            bool Need(size_t n)
            {
                if (!ok || size_t(end - cur) < n)
                    ok = false;
                return ok;
            }
            // Returns 0 on failure, which is also a valid value, so callers must look at ok. Bytes
            // 01 10 00 00 give 0x1001, or 4097.
            uint32_t U32()
            {
                if (!Need(4))
                    return 0;
                uint32_t v =
                    uint32_t(cur[0]) | (uint32_t(cur[1]) << 8) | (uint32_t(cur[2]) << 16) | (uint32_t(cur[3]) << 24);
                cur += 4;
                return v;
            }
            uint64_t U64()
            {
                // Two statements fix the order, low half first; within one expression the order of
                // the two reads would be unspecified.
                const uint64_t lo = U32();
                const uint64_t hi = U32();
                return lo | (hi << 32);
            }
        };

        void PutU32(std::vector<uint8_t>& out, uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        }
        void PutU64(std::vector<uint8_t>& out, uint64_t v)
        {
            PutU32(out, uint32_t(v));
            PutU32(out, uint32_t(v >> 32));
        }
    } // namespace

    bool LooksLikeClipContainer(const void* data, size_t size)
    {
        return data != nullptr && size >= sizeof(kMagic) && std::memcmp(data, kMagic, sizeof(kMagic)) == 0;
    }

    bool ReadClipContainer(const void* data, size_t size, std::vector<ClipContainerEntry>& entries, std::string& error)
    {
        entries.clear();
        if (!LooksLikeClipContainer(data, size))
        {
            error = "not a sound bank (no KSBK magic)";
            return false;
        }
        // The magic check has proved at least 4 bytes, so the start pointer lies within the data.
        BankCursor c{static_cast<const uint8_t*>(data) + 4, static_cast<const uint8_t*>(data) + size};
        const uint32_t version = c.U32();
        const uint32_t count = c.U32();
        // Skips the reserved word, which brings the cursor to the table at byte 16.
        c.U32();
        if (!c.ok)
        {
            error = "the bank's header is cut short";
            return false;
        }
        if (version != 1)
        {
            error = "unknown bank version " + std::to_string(version);
            return false;
        }
        // Bounding count first keeps the table size and the reserve below small: at most 4096 * 24
        // = 98304 bytes of table.
        if (count == 0 || count > kMaxClipContainerEntries)
        {
            error = "a bank holds 1 to " + std::to_string(kMaxClipContainerEntries) + " sounds, not " +
                    std::to_string(count);
            return false;
        }
        // Covers the whole table at once, so the reads in the loop need no check of their own.
        if (!c.Need(size_t(count) * kClipContainerEntrySize))
        {
            error = "the bank's table of " + std::to_string(count) + " sounds is cut short";
            return false;
        }
        const uint64_t tableEnd = kClipContainerHeaderSize + uint64_t(count) * kClipContainerEntrySize;
        // Filled apart from entries, so a bad entry halfway leaves the caller's list empty.
        std::vector<ClipContainerEntry> read;
        read.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            ClipContainerEntry e;
            e.offset = c.U64();
            e.size = c.U64();
            // The number is taken as it stands, even if it matches no SoundType.
            e.type = SoundType(int32_t(c.U32()));
            c.U32();
            // Offsets are checked before they are added, so no sum can wrap.
            if (e.size == 0 || e.offset < tableEnd || e.offset > size || e.size > size - e.offset)
            {
                error =
                    "sound " + std::to_string(i) + " of the bank lies outside its " + std::to_string(size) + " bytes";
                return false;
            }
            read.push_back(e);
        }
        entries = std::move(read);
        return true;
    }

    // The caller keeps to the reader's limits: 1 to kMaxClipContainerEntries files, none of them
    // empty.
    std::vector<uint8_t> WriteClipContainer(const std::vector<std::vector<uint8_t>>& files,
                                            const std::vector<SoundType>& types)
    {
        std::vector<uint8_t> out(kMagic, kMagic + 4);
        PutU32(out, 1);
        PutU32(out, uint32_t(files.size()));
        PutU32(out, 0);
        // Sounds start right after the table. Files of 4 and 2 bytes get offsets 64 and 68 in a
        // bank of 70 bytes.
        uint64_t offset = kClipContainerHeaderSize + uint64_t(files.size()) * kClipContainerEntrySize;
        for (size_t i = 0; i < files.size(); ++i)
        {
            PutU64(out, offset);
            PutU64(out, files[i].size());
            // Files beyond the end of types are written as 0, Unknown.
            PutU32(out, uint32_t(i < types.size() ? int32_t(types[i]) : 0));
            PutU32(out, 0);
            offset += files[i].size();
        }
        for (const std::vector<uint8_t>& file : files)
            out.insert(out.end(), file.begin(), file.end());
        return out;
    }
} // namespace ak

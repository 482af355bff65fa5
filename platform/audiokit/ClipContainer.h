#pragma once
// The project's container of sounds (a "bank"): the encoded files of one or more clips, laid
// end to end behind a table, so that one resource file can hold every clip of a bundle and a
// clip names its bytes by offset and size. Little-endian:
//
//   offset 0   "KSBK"            magic
//          4   uint32 version    1
//          8   uint32 count      sub-sounds, at most kMaxClipContainerEntries
//         12   uint32 0          reserved
//         16   count entries of 24 bytes:
//                uint64 offset   of the sub-sound's bytes, from the start of the bank
//                uint64 size     of those bytes (at least 1)
//                int32 type      SoundType of the bytes (Unknown: recognise them)
//                uint32 0        reserved
//   then the sub-sounds' bytes (each an encoded audio file: WAV, FLAC, Ogg/Vorbis, MP3...).
//
// The reader checks every count, offset and size against the bytes it was given before it
// hands anything out; a table whose entries reach outside them is refused as a whole.
#include "platform/audiokit/Common.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ak
{
    constexpr uint32_t kMaxClipContainerEntries = 4096;
    constexpr size_t kClipContainerHeaderSize = 16;
    constexpr size_t kClipContainerEntrySize = 24;

    struct ClipContainerEntry
    {
        uint64_t offset = 0;
        uint64_t size = 0;
        SoundType type = SoundType::Unknown;
    };

    // True when the bytes begin with the bank's magic (enough to pick the reader).
    bool LooksLikeClipContainer(const void* data, size_t size);

    // Reads the table of a bank of `size` bytes. False with a reason when the bytes are not a
    // bank or the table does not fit them; `entries` is then empty.
    bool ReadClipContainer(const void* data, size_t size, std::vector<ClipContainerEntry>& entries, std::string& error);

    // Lays the given files out as a bank; `types` (one per file, or empty for Unknown).
    std::vector<uint8_t> WriteClipContainer(const std::vector<std::vector<uint8_t>>& files,
                                            const std::vector<SoundType>& types = {});
} // namespace ak

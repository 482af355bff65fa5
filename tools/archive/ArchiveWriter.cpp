/*
 * Lays node data end to end, cuts it into blocks that are packed one by one, and writes the tables
 * a reader needs to find both. The two block-based writers share the layout and cutting steps and
 * differ in header and tables; the two stream-based forms share one function that puts the
 * directory inside a single stream. Sizes and positions that depend on later bytes are first
 * written as zero and patched once known. Integers are big-endian and strings end in a zero byte,
 * except for one little-endian size in the web form. Saving the finished bytes to disk is a
 * separate step.
 */
#include "tools/archive/ArchiveWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lz4.h>
#include <lz4hc.h>

extern "C"
{
#include <lzma/LzmaEnc.h>
}

namespace
{
    void PutU16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    void PutU32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    }
    void PutU64(std::vector<uint8_t>& out, uint64_t v)
    {
        PutU32(out, uint32_t(v >> 32));
        PutU32(out, uint32_t(v));
    }
    // The zero byte is the only end mark, so a path must not contain one itself.
    void PutString(std::vector<uint8_t>& out, const std::string& s)
    {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
    {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Fills in a field written earlier as a placeholder; the four bytes from `at` on must already
    // exist.
    void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (24 - 8 * i));
    }

    // Callback for the LZMA encoder. The first argument, the allocator object, goes unused because
    // malloc needs no state of its own.
    void* EncoderAlloc(void*, size_t size)
    {
        return std::malloc(size);
    }
    // free ignores null, so releasing a buffer that was never made does no harm.
    void EncoderFree(void*, void* p)
    {
        std::free(p);
    }

    // One piece of the stream as it goes into the file. With flags 0, stored holds the plain bytes
    // and its size equals uncompressedSize; otherwise it holds fewer, packed bytes.
    struct Block
    {
        uint32_t uncompressedSize;
        // The low six bits name the compression; 0x40 marks step-wise decoding.
        uint16_t flags;
        std::vector<uint8_t> stored;
    };

    // offsets runs parallel to the nodes, with no padding between them: nodes of 10, 0 and 5 bytes
    // get offsets 0, 10 and 10 in a stream of 15.
    struct Layout
    {
        std::vector<uint8_t> stream;
        std::vector<uint64_t> offsets;
    };

    Layout LayOut(const std::vector<ArchiveWriterNode>& nodes)
    {
        Layout layout;
        for (const ArchiveWriterNode& node : nodes)
        {
            layout.offsets.push_back(layout.stream.size());
            PutBytes(layout.stream, node.data);
        }
        return layout;
    }

    // Appends the blocks in stream order; an empty stream gives none. After a failure `out` can
    // hold the blocks finished so far, so callers give up on it.
    bool CutBlocks(const std::vector<uint8_t>& stream, const ArchiveWriterOptions& options, std::vector<Block>& out)
    {
        // A size of 0 would keep the loop from advancing, so it stands for 128 KiB. A stream of
        // 300,000 bytes then gives blocks of 131,072, 131,072 and 37,856.
        const size_t blockSize = options.blockSize ? options.blockSize : 128 * 1024;
        for (size_t at = 0; at < stream.size(); at += blockSize)
        {
            const size_t n = stream.size() - at < blockSize ? stream.size() - at : blockSize;
            Block block;
            block.uncompressedSize = uint32_t(n);
            block.flags = 0;
            if (options.blockCompression != 0)
            {
                std::vector<uint8_t> packed;
                if (!CompressArchiveBlock(options.blockCompression, stream.data() + at, n, packed))
                    return false;
                // A block that does not shrink is stored: the reader copies any block whose
                // two sizes are equal.
                if (packed.size() < n)
                {
                    block.stored.swap(packed);
                    block.flags = uint16_t(options.blockCompression & 0x3F);
                    // Only LZMA blocks take the mark; with LZ4 the option has no effect.
                    if (options.streamedBlocks && options.blockCompression == 1)
                        block.flags |= 0x40;
                }
            }
            // Reached both when no compression was asked for and when packing did not shrink the
            // block.
            if (block.flags == 0)
                block.stored.assign(stream.begin() + at, stream.begin() + at + n);
            out.push_back(std::move(block));
        }
        return true;
    }
} // namespace

// Clears `out` first, so `data` must not point into it. An unknown compression number gives false.
bool CompressArchiveBlock(uint32_t compression, const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    switch (compression)
    {
    case 0:
        out.assign(data, data + size);
        return true;
    case 1:
    {
        ISzAlloc alloc = {EncoderAlloc, EncoderFree};
        CLzmaEncProps props;
        LzmaEncProps_Init(&props);
        props.level = 5;
        props.dictSize = 1 << 20;
        // No end mark is needed: the archive's tables give the uncompressed size, which tells a
        // decoder where to stop.
        props.writeEndMark = 0;
        // Data that cannot be packed grows a little, so the buffer has spare room: 1000 bytes get
        // 5 + 1000 + 500 + 1024 = 2529.
        out.resize(LZMA_PROPS_SIZE + size + size / 2 + 1024);
        SizeT propsSize = LZMA_PROPS_SIZE;
        SizeT destLen = out.size() - LZMA_PROPS_SIZE;
        // destLen goes in as the room available and comes back as the bytes written, to which the
        // resize below trims the buffer.
        SRes r = LzmaEncode(out.data() + LZMA_PROPS_SIZE, &destLen, data, size, &props, out.data(), &propsSize,
                            props.writeEndMark, nullptr, &alloc, &alloc);
        if (r != SZ_OK)
            return false;
        out.resize(LZMA_PROPS_SIZE + destLen);
        return true;
    }
    case 2:
    case 3:
    {
        // LZ4 takes its sizes as int, so the limit is tested before the casts below.
        if (size > size_t(LZ4_MAX_INPUT_SIZE))
            return false;
        out.resize(size_t(LZ4_compressBound(int(size))));
        int n = compression == 2
                    ? LZ4_compress_default(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(out.data()),
                                           int(size), int(out.size()))
                    : LZ4_compress_HC(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(out.data()),
                                      int(size), int(out.size()), LZ4HC_CLEVEL_DEFAULT);
        // LZ4 reports failure as 0 instead of a written length.
        if (n <= 0 && size > 0)
            return false;
        out.resize(size_t(n));
        return true;
    }
    default:
        return false;
    }
}

bool WriteKolviFSArchive(const std::vector<ArchiveWriterNode>& nodes, const ArchiveWriterOptions& options,
                         std::vector<uint8_t>& out)
{
    Layout layout = LayOut(nodes);
    std::vector<Block> blocks;
    if (!CutBlocks(layout.stream, options, blocks))
        return false;

    std::vector<uint8_t> blob(16, 0);
    for (size_t i = 0; i < 16; ++i)
        blob[i] = uint8_t(0xA0 + i);
    PutU32(blob, uint32_t(blocks.size()));
    // Ten bytes per block. No positions are stored, so a reader adds up the stored sizes to find a
    // block, and this order must match the one in which the data is written below.
    for (const Block& block : blocks)
    {
        PutU32(blob, block.uncompressedSize);
        PutU32(blob, uint32_t(block.stored.size()));
        PutU16(blob, block.flags);
    }
    uint32_t flags = 0;
    if (options.directory)
    {
        // In the archive's flags 0x40 says that a directory is present; in a block's flags the
        // same bit means step-wise decoding.
        flags |= 0x40;
        PutU32(blob, uint32_t(nodes.size()));
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            // Offsets count in the uncompressed stream, so they do not depend on how the blocks
            // were packed.
            PutU64(blob, layout.offsets[i]);
            PutU64(blob, nodes[i].data.size());
            PutU32(blob, nodes[i].flags);
            PutString(blob, nodes[i].path);
        }
    }
    std::vector<uint8_t> storedBlob = blob;
    uint32_t blobCompression = options.blobCompression;
    if (blobCompression != 0)
    {
        if (!CompressArchiveBlock(blobCompression, blob.data(), blob.size(), storedBlob))
            return false;
        // The blob goes back to plain bytes only if packing made it larger; at equal size it stays
        // packed. Resetting blobCompression keeps the flags below in step with the bytes written.
        if (storedBlob.size() > blob.size())
        {
            storedBlob = blob;
            blobCompression = 0;
        }
    }
    flags |= blobCompression & 0x3F;
    if (options.blobAtEnd)
        flags |= 0x80;
    if (options.webSignature)
        flags |= 0x100;

    std::vector<uint8_t> header;
    PutString(header, options.webSignature ? "KolviWeb" : "KolviFS");
    PutU32(header, options.formatVersion);
    PutString(header, options.playerVersion);
    PutString(header, options.engineVersion);
    // The total is known only at the end. The header opens the file, so this position in it is
    // also the position in `out`.
    const size_t totalSizeAt = header.size();
    PutU64(header, 0);
    PutU32(header, uint32_t(storedBlob.size()));
    PutU32(header, uint32_t(blob.size()));
    PutU32(header, flags);
    if (options.webSignature)
        header.push_back(0); // this form's header counts one byte more than its fields

    out.clear();
    PutBytes(out, header);
    if (!options.blobAtEnd)
        PutBytes(out, storedBlob);
    for (const Block& block : blocks)
        PutBytes(out, block.stored);
    if (options.blobAtEnd)
        PutBytes(out, storedBlob);
    // Taken after the last append, so it covers header, blob and blocks wherever the blob stands.
    const uint64_t total = out.size();
    for (int i = 0; i < 8; ++i)
        out[totalSizeAt + i] = uint8_t(total >> (56 - 8 * i));
    return true;
}

namespace
{
    // Builds both stream forms. `out` is assigned only after compression has worked, so a failure
    // here leaves it as it was.
    bool WriteStreamForm(const std::vector<ArchiveWriterNode>& nodes, uint32_t formatVersion, bool web,
                         std::vector<uint8_t>& out)
    {
        // The directory opens the stream; node offsets count from the stream's start.
        size_t directorySize = 4;
        // Offsets count past the directory, so its size is worked out before any is written: per
        // node the path, its zero byte and 8 bytes of offset and size. A single node "a" gives 4 +
        // 1 + 1 + 8 = 14, where its data begins.
        for (const ArchiveWriterNode& node : nodes)
            directorySize += node.path.size() + 1 + 8;
        std::vector<uint8_t> stream;
        PutU32(stream, uint32_t(nodes.size()));
        uint64_t offset = directorySize;
        for (const ArchiveWriterNode& node : nodes)
        {
            PutString(stream, node.path);
            PutU32(stream, uint32_t(offset));
            PutU32(stream, uint32_t(node.data.size()));
            offset += node.data.size();
        }
        for (const ArchiveWriterNode& node : nodes)
            PutBytes(stream, node.data);

        std::vector<uint8_t> stored;
        if (web)
        {
            std::vector<uint8_t> packed;
            if (!CompressArchiveBlock(1, stream.data(), stream.size(), packed))
                return false;
            // Property bytes, then 8 bytes the reader skips, then the LZMA stream.
            stored.assign(packed.begin(), packed.begin() + 5);
            // Least significant byte first, unlike the other integers; with the property bytes
            // this makes the layout of an .lzma file.
            uint64_t size = stream.size();
            for (int i = 0; i < 8; ++i)
                stored.push_back(uint8_t(size >> (8 * i)));
            stored.insert(stored.end(), packed.begin() + 5, packed.end());
        }
        else
        {
            stored = stream;
        }

        std::vector<uint8_t> header;
        PutString(header, web ? "KolviWeb" : "KolviRaw");
        PutU32(header, formatVersion);
        PutString(header, "5.x.x");
        PutString(header, "2019.2.17r1");
        // The header grows with the version: 20 bytes here from 4 on, the file size from 2 on and
        // one more field from 3 on. A field written for the wrong version would shift all that
        // follows.
        if (formatVersion >= 4)
        {
            header.insert(header.end(), 16, 0);
            PutU32(header, 0);
        }
        PutU32(header, 0);
        const size_t headerSizeAt = header.size();
        PutU32(header, 0);
        PutU32(header, 1); // lower count
        PutU32(header, 1); // pair count
        // The one pair of stored and plain size; the two are equal in the raw form.
        PutU32(header, uint32_t(stored.size()));
        PutU32(header, uint32_t(stream.size()));
        const size_t fileSizeAt = header.size();
        if (formatVersion >= 2)
            PutU32(header, 0);
        if (formatVersion >= 3)
            PutU32(header, 0);
        // The header's own length, which is also where the stored stream begins.
        PatchU32(header, headerSizeAt, uint32_t(header.size()));
        out = header;
        PutBytes(out, stored);
        // Version 1 has no such field and fileSizeAt would then point at the data, so the patch
        // needs the same test as the field.
        if (formatVersion >= 2)
            PatchU32(out, fileSizeAt, uint32_t(out.size()));
        return true;
    }
} // namespace

bool WriteKolviWebArchive(const std::vector<ArchiveWriterNode>& nodes, uint32_t formatVersion,
                          std::vector<uint8_t>& out)
{
    return WriteStreamForm(nodes, formatVersion, true, out);
}

bool WriteKolviRawArchive(const std::vector<ArchiveWriterNode>& nodes, uint32_t formatVersion,
                          std::vector<uint8_t>& out)
{
    return WriteStreamForm(nodes, formatVersion, false, out);
}

bool WriteKolviArchiveForm(const std::vector<ArchiveWriterNode>& nodes, const ArchiveWriterOptions& options,
                           std::vector<uint8_t>& out)
{
    Layout layout = LayOut(nodes);
    std::vector<Block> blocks;
    if (!CutBlocks(layout.stream, options, blocks))
        return false;

    // The signature's 12 letters and zero byte, then this 8-byte position itself: the header
    // starts at 21.
    const uint64_t headerPosition = 13 + 8;
    out.clear();
    PutString(out, "KolviArchive");
    PutU64(out, headerPosition);
    PutU32(out, 5);
    PutString(out, "5.x.x");
    PutString(out, "2019.2.17r1");
    out.insert(out.end(), 16, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    const size_t directoryOffsetAt = out.size();
    PutU32(out, 0);
    // Counts from the header's start, not the file's: the field ends at byte 71, giving 71 - 21 =
    // 50.
    PatchU32(out, directoryOffsetAt, uint32_t(out.size() - headerPosition));

    const size_t dataOffsetAt = out.size();
    PutU32(out, 0);
    PutU32(out, uint32_t(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        PutU64(out, layout.offsets[i]);
        PutU64(out, nodes[i].data.size());
        PutU32(out, nodes[i].flags);
        PutString(out, nodes[i].path);
    }
    PutU32(out, uint32_t(blocks.size()));
    if (!blocks.empty())
    {
        // Running totals instead of sizes, with one entry more than there are blocks. Plain sizes
        // 100 and 40 give 0, 100, 140; the stored positions follow in the same way, each with its
        // compression and streaming mark, closed by the total.
        uint64_t u = 0;
        PutU64(out, 0);
        for (const Block& block : blocks)
            PutU64(out, u += block.uncompressedSize);
        uint64_t s = 0;
        for (const Block& block : blocks)
        {
            PutU64(out, s);
            PutU32(out, block.flags & 0x3F);
            PutU32(out, (block.flags & 0x40) ? 1 : 0);
            s += block.stored.size();
        }
        PutU64(out, s);
        PutU32(out, 0);
        PutU32(out, 0);
    }
    // This position counts from the start of the file and marks the first byte after the tables.
    PatchU32(out, dataOffsetAt, uint32_t(out.size()));
    for (const Block& block : blocks)
        PutBytes(out, block.stored);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // An empty vector may have no buffer, so nothing is written, yet opening has already created
    // or emptied the file.
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes what is still buffered, so a full disk may show only here. fclose stands
    // first so that the file is closed even after a failed write.
    return fclose(f) == 0 && ok;
}

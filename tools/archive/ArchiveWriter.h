#pragma once
// Writes bundle archives. The "KolviFS" writer is the one the bundle-baking tool uses; the
// writers of the old forms ("KolviWeb", "KolviRaw", "KolviArchive") exist so that tests and
// fuzz seeds can cover every form the engine reads.
//
// Nodes are laid out back to back in the uncompressed address space in the order given;
// that space is cut into blocks of blockSize bytes, each stored or compressed on its own.
// Everything is built in memory; functions answer false (and leave out untouched) when an
// encoder fails or a size does not fit its field. Thread-safe: no shared state.

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveWriterNode
{
    std::string path;
    std::vector<uint8_t> data;
    uint32_t flags = 0; // 1 directory, 4 serialized object file
};

struct ArchiveWriterOptions
{
    uint32_t blockCompression = 2; // 0 stored, 1 LZMA, 2 LZ4, 3 LZ4 high compression
    uint32_t blockSize = 128 * 1024;
    bool streamedBlocks = false;  // marks blocks for step-wise decoding (meant for LZMA)
    uint32_t blobCompression = 0; // compression of the block-info blob
    bool directory = true;        // the directory follows the block list
    bool blobAtEnd = false;       // the blob closes the archive
    bool webSignature = false;    // written with the 9-byte "KolviWeb" signature
    uint32_t formatVersion = 6;
    std::string playerVersion = "5.x.x";
    std::string engineVersion = "2019.2.17r1";
};

bool WriteKolviFSArchive(const std::vector<ArchiveWriterNode>& nodes, const ArchiveWriterOptions& options,
                         std::vector<uint8_t>& out);

// One data stream holding a directory (count, then path, offset, size per node) and the
// nodes; LZMA-compressed for "KolviWeb", stored for "KolviRaw".
bool WriteKolviWebArchive(const std::vector<ArchiveWriterNode>& nodes, uint32_t formatVersion,
                          std::vector<uint8_t>& out);
bool WriteKolviRawArchive(const std::vector<ArchiveWriterNode>& nodes, uint32_t formatVersion,
                          std::vector<uint8_t>& out);

// The indexed old form (format version 5), blocks as for "KolviFS".
bool WriteKolviArchiveForm(const std::vector<ArchiveWriterNode>& nodes, const ArchiveWriterOptions& options,
                           std::vector<uint8_t>& out);

// Compresses one buffer as an archive block: LZMA gives the 5 property bytes then the stream.
bool CompressArchiveBlock(uint32_t compression, const uint8_t* data, size_t size, std::vector<uint8_t>& out);

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

#pragma once
// The records of a bundle archive as the reader keeps them in memory. On disk every integer
// is big-endian and every string NUL-terminated; the four forms are told apart by their
// signature ("KolviFS", "KolviWeb", "KolviRaw", "KolviArchive").

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

inline constexpr const char* kArchiveSignatureFS = "KolviFS";
inline constexpr const char* kArchiveSignatureWeb = "KolviWeb";
inline constexpr const char* kArchiveSignatureRaw = "KolviRaw";
inline constexpr const char* kArchiveSignatureArchive = "KolviArchive";

// "KolviFS" format versions from 0 up to this one are read.
inline constexpr uint32_t kArchiveMaxFormatVersion = 6;

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveBlocksAndDirectoryInfoCombined = 0x40,
    kArchiveBlocksInfoAtTheEnd = 0x80,
    kArchiveOldWebPluginCompatibility = 0x100,
};

enum StorageBlockFlags : uint16_t
{
    kStorageBlockCompressionTypeMask = 0x3F,
    kStorageBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 0x1,
    kArchiveNodeSerializedFile = 0x4,
};

struct ArchiveHeader
{
    core::string signature{kArchiveSignatureFS};
    uint32_t formatVersion = kArchiveMaxFormatVersion;
    core::string playerVersion{"5.x.x"};
    core::string engineVersion{"2019.2.17r1"};
    uint64_t totalSize = 0;
    uint32_t blockInfoCompressedSize = 0;
    uint32_t blockInfoUncompressedSize = 0;
    uint32_t flags = 0;
};

struct StorageBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    uint32_t GetCompressionType() const { return flags & kStorageBlockCompressionTypeMask; }
    bool IsStreamed() const { return (flags & kStorageBlockStreamed) != 0; }
};

// offset is a position in the archive's uncompressed address space.
struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    core::string path;
};

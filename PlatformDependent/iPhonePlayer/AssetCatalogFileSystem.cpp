#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

#include "platform/hostkit/RegularFile.h"

#include <cstring>
#include <limits>

namespace
{
    struct AssetFile
    {
        std::vector<uint8_t> data;
        uint64_t length = 0;
        uint64_t position = 0;
    };

    AssetFile* Record(FileSystemEntry& entry)
    {
        return static_cast<AssetFile*>(entry.fileData);
    }
} // namespace

std::string AssetCatalogAssetName(const char* prefix, const char* path)
{
    size_t i = 0;
    while (prefix[i] != 0 && path[i] != 0 && prefix[i] == path[i])
        ++i;
    while (path[i] == '/')
        ++i;
    return std::string(path + i);
}

bool KolviLoadDataAsset(const char* name, std::vector<uint8_t>& outData)
{
    std::string n(name);
    // Asset names never leave the catalog folder.
    if (n.empty() || n.find("..") != std::string::npos)
        return false;
    std::string path = std::string(KolviBundleDir()) + "/AssetCatalog/" + n;
    // Only a regular file, opened without blocking: a FIFO in an asset's place waits for no
    // writer, a folder reads as nothing.
    std::string bytes;
    if (hk::ReadRegularFile(path, std::numeric_limits<size_t>::max(), bytes) != hk::FileReadResult::Read)
        return false;
    outData.assign(bytes.begin(), bytes.end());
    return true;
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix) : m_Prefix(prefix) {}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

bool AssetCatalogFileSystemHandler::Open(FileSystemEntry& entry, int mode, uint32_t)
{
    if (mode != 0)
        return false;
    std::vector<uint8_t> data;
    if (!KolviLoadDataAsset(AssetCatalogAssetName(m_Prefix.c_str(), entry.path).c_str(), data))
        return false;
    AssetFile* file = KOLVI_NEW(AssetFile, kMemFile)();
    file->length = data.size();
    file->data = std::move(data);
    entry.fileData = file;
    entry.handler = this;
    entry.accessor = this;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileSystemEntry& entry, uint64_t offset, uint64_t count, void* buffer,
                                           uint64_t* outRead)
{
    AssetFile* file = Record(entry);
    if (file == nullptr)
        return false;
    uint64_t n = offset > file->length ? 0 : std::min(count, file->length - offset);
    if (n > 0)
        memcpy(buffer, file->data.data() + offset, n);
    if (outRead != nullptr)
        *outRead = n;
    file->position = offset + n;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* outRead)
{
    AssetFile* file = Record(entry);
    if (file == nullptr)
        return false;
    return ReadAt(entry, file->position, count, buffer, outRead);
}

bool AssetCatalogFileSystemHandler::Close(FileSystemEntry& entry)
{
    AssetFile* file = Record(entry);
    if (file == nullptr)
        return false;
    KOLVI_DELETE(file, kMemFile);
    entry.fileData = nullptr;
    entry.lastError = 0;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    AssetFile* file = Record(entry);
    if (file == nullptr)
        return false;
    int64_t target;
    // An offset that carries the target past either end of the signed range lies outside
    // the asset as surely as one just past its end.
    bool outside = false;
    if (origin == 1)
        target = offset;
    else if (origin == 2)
        outside = __builtin_add_overflow(int64_t(file->position), offset, &target);
    else if (origin == 3)
        outside = __builtin_sub_overflow(int64_t(file->length), offset, &target);
    else
    {
        file->position = 0;
        return true;
    }
    // A target before the start is as invalid as one beyond the end.
    if (outside || target < 0 || uint64_t(target) > file->length)
        return false;
    file->position = uint64_t(target);
    return true;
}

int64_t AssetCatalogFileSystemHandler::Position(FileSystemEntry& entry)
{
    AssetFile* file = Record(entry);
    return file != nullptr ? int64_t(file->position) : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileSystemEntry& entry)
{
    if (AssetFile* file = Record(entry))
        return file->length;
    std::vector<uint8_t> data;
    if (!KolviLoadDataAsset(AssetCatalogAssetName(m_Prefix.c_str(), entry.path).c_str(), data))
        return 0;
    return data.size();
}

bool AssetCatalogFileSystemHandler::HandlesPath(const char* path)
{
    return path != nullptr && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Prefix.c_str(), path);
}

void AssetCatalogFileSystemHandler::InitEntry(FileSystemEntry& entry)
{
    entry.handler = this;
    entry.accessor = this;
}

bool AssetCatalogFileSystemHandler::Exists(FileSystemEntry& entry)
{
    std::vector<uint8_t> data;
    return KolviLoadDataAsset(AssetCatalogAssetName(m_Prefix.c_str(), entry.path).c_str(), data);
}

#pragma once
// The read-only file system of the application's asset catalog, reached through paths
// that begin with a prefix ("res:"). Each file is a named data asset. On this host the
// asset catalog is the bundle folder "AssetCatalog": asset "foo/bar" is the file
// AssetCatalog/foo/bar, read whole when opened.
//
// Thread: an open file is used by one thread at a time (the file system's rule); the
// handler itself holds only its prefix.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <cstdint>
#include <string>
#include <vector>

// The data of a named asset; false when the asset does not exist.
bool KolviLoadDataAsset(const char* name, std::vector<uint8_t>& outData);
// The asset name of a path: what follows the part shared with the prefix, without
// leading '/' ("res:/foo/bar" -> "foo/bar", "res:foo" -> "foo").
std::string AssetCatalogAssetName(const char* prefix, const char* path);

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
  public:
    explicit AssetCatalogFileSystemHandler(const char* prefix);
    ~AssetCatalogFileSystemHandler() override;

    bool Open(FileSystemEntry& entry, int mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    int64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    void InitEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "AssetCatalog"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    // Read-only data that nobody else writes: every lock is granted at once.
    bool Lock(FileSystemEntry&, int) override { return true; }
    bool Enumerate(FileSystemEntry&, DirectoryItemList&, bool, uint64_t&, uint32_t) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

  private:
    core::string m_Prefix;
};

/*
 * Puts several file system handlers behind the one FileSystemHandler interface, so a caller can
 * ask a single object about a path. Add fills the list, and the order of its calls sets the
 * priority, so it belongs in start-up before paths are looked up. Calls that need an already
 * opened file have fixed answers here, because such an entry goes straight to the handler it is
 * bound to.
 */
#pragma once
// Several handlers asked as one, from the last added to the first (the player data
// archive is added after the local disk, so it is asked first). Does not own them.

#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/Utilities/dynamic_array.h"

class HandlerChain : public FileSystemHandler
{
  public:
    // Neither null nor a repeated handler is filtered out. Adding A and then B stores [A, B], and
    // B is asked before A.
    void Add(FileSystemHandler* handler) { m_Handlers.push_back(handler); }

    // An entry opened through the chain is bound to the handler that opened it, so I/O
    // never reaches these.
    bool Open(FileSystemEntry& entry, int mode, uint32_t flags) override;
    // The refusals down to SetLength leave the buffer and the count untouched, so a caller must
    // test the result before it uses either.
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry&) override { return true; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    int64_t Position(FileSystemEntry&) override { return 0; }
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileSystemEntry& entry) override;
    // Does nothing, so InitEntry must not leave anything in the entry that the chain would have to
    // free.
    void ReleaseEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Chain"; }
    bool GetParentDirectory(FileSystemEntry& entry, core::string& outParent) override;
    const char* GetLastPathComponent(FileSystemEntry& entry) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry& entry) override;
    bool IsReadOnly(FileSystemEntry& entry) override;
    int64_t GetLastModified(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteTree(FileSystemEntry& entry) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& outEntry) override;
    bool Lock(FileSystemEntry& entry, int lockMode) override;
    bool SetReadOnly(FileSystemEntry& entry, bool readOnly) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool IsAvailable(FileSystemEntry& entry, uint32_t flags) override;
    bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t& outOffset,
                         uint64_t& outSize) override;
    bool Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t& total,
                   uint32_t flags) override;
    // Refused without asking a handler, whatever the entry holds.
    bool Touch(FileSystemEntry&) override { return false; }
    bool SetLastModified(FileSystemEntry& entry, int64_t ticks) override;
    bool Exists(FileSystemEntry& entry) override;

  private:
    FileSystemHandler* FindExisting(FileSystemEntry& entry);
    // Kept in the order of the Add calls. The pointers are raw, so a handler must outlive the
    // chain.
    dynamic_array<FileSystemHandler*> m_Handlers;
};

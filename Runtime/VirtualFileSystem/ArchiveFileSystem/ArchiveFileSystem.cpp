/*
 * Mounting parses an archive through an ArchiveStorageReader and enters its nodes in one sorted
 * map, and later calls find a node by turning a path into a key of that map. Open pairs the node
 * with an ArchiveReadFile kept in the entry's fileData; reading, writing, seeking and closing cast
 * it back and hand the work to it. Queries such as Exists, IsDirectory and GetFileLocation need no
 * open file and go to the map by path. Enumerate walks the map from a directory's key, relying on
 * the sort order to meet its descendants in one run. The classes at the end offer the file system
 * through PlayerDataArchiveService.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"

#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveReadFile.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstring>
#include <strings.h>

namespace
{
    // An empty prefix compares zero characters and so matches any text; that is how an empty mount
    // point claims all paths.
    bool StartsWith(const char* text, const core::string& prefix)
    {
        return strncmp(text, prefix.c_str(), prefix.size()) == 0;
    }

    bool EndsWithNoCase(const std::string& text, const char* suffix)
    {
        size_t n = strlen(suffix);
        // The length test comes first because text.size() - n would wrap around for a text shorter
        // than the suffix.
        return text.size() >= n && strncasecmp(text.c_str() + text.size() - n, suffix, n) == 0;
    }

    // Null means the entry is not open: Open sets fileData last, after all its checks, and Close
    // clears it.
    ArchiveReadFile* FileOf(FileSystemEntry& entry)
    {
        return static_cast<ArchiveReadFile*>(entry.fileData);
    }
} // namespace

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* mountPoint)
    : m_Label(label), m_MountPoint(mountPoint ? mountPoint : "", label)
{
    // Keeps the separator out of the stored prefix, so "/data/" becomes "/data" and the '/' left
    // in front of a key is removed by PathToKey. A mount point of "/" becomes empty.
    if (!m_MountPoint.empty() && m_MountPoint.back() == '/')
        m_MountPoint.resize(m_MountPoint.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // The path map owns one reference for each mounted reader. m_Readers and m_Nodes hold plain
    // pointers to the same readers, so they must not release them as well.
    for (auto& mounted : m_ReadersByPath)
        mounted.second->Release();
}

bool ArchiveFileSystem::Mount(const char* archivePath, const char* keyPrefix)
{
    if (archivePath == nullptr)
        return false;
    ArchiveStorageReader* reader = KOLVI_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    FileSystemEntry entry(archivePath);
    // Opening runs without m_Lock, since it can lead back into HandlesPath through the virtual
    // file system. Nothing has been registered yet, so a failure only has to drop the new reader.
    if (reader->Open(entry, 0, true, true) != 0)
    {
        reader->Release();
        return false;
    }
    // Must come before the nodes are indexed below, where the prefix is read back to build their
    // keys.
    reader->SetNodeKeyPrefix(keyPrefix);

    bool mounted;
    {
        Mutex::AutoLock lock(m_Lock);
        // emplace leaves an existing entry alone and reports false, so mounting the same path
        // twice keeps the first reader and its nodes. Paths are compared as text.
        mounted = m_ReadersByPath.emplace(archivePath, reader).second;
        if (mounted)
        {
            reader->SetMountAlias(DeleteLastPathNameComponent(archivePath));
            m_Readers.push_back(reader);
            const std::string prefix(reader->GetNodeKeyPrefix().c_str(), reader->GetNodeKeyPrefix().size());
            // Prefix and path are joined with no separator: "pre-" and "file" give "pre-file".
            // Assigning through operator[] is what lets a later archive replace an earlier key.
            // The stored node pointers refer into the reader's own list, so they hold only while
            // the reader lives.
            for (const ArchiveNode& node : reader->GetNodes())
                m_Nodes[prefix + std::string(node.path.c_str(), node.path.size())] = NodeRef{reader, &node};
        }
    }
    // Outside this handler's lock: the reader's file lock is taken first everywhere else
    // (opening the archive's file asks this handler whether it serves the path).
    reader->ReleaseFile();
    // The map took no reference to a duplicate, so the one held here is given up.
    if (!mounted)
        reader->Release();
    return mounted;
}

// With mount point "/data", "/data/level0" leaves "/level0" and then "level0". A path under
// neither the mount point nor an archive's folder is kept whole apart from one leading '/', so
// "level0" and "/level0" give the same key. The path must not be null.
std::string ArchiveFileSystem::PathToKey(const char* path) const
{
    const char* rest = path;
    if (StartsWith(path, m_MountPoint))
    {
        rest = path + m_MountPoint.size();
    }
    else
    {
        for (ArchiveStorageReader* reader : m_Readers)
            if (StartsWith(path, reader->GetMountAlias()))
            {
                rest = path + reader->GetMountAlias().size();
                break;
            }
    }
    if (rest[0] == '/')
        ++rest;
    return std::string(rest);
}

// outNode is written only on success. The copied pointers may be used after the lock is dropped,
// because readers stay mounted until the destructor.
bool ArchiveFileSystem::FindNode(const char* path, NodeRef& outNode)
{
    Mutex::AutoLock lock(m_Lock);
    auto it = m_Nodes.find(PathToKey(path));
    if (it == m_Nodes.end())
        return false;
    outNode = it->second;
    return true;
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, int mode, uint32_t)
{
    // Checked before anything else, so a refused mode leaves the entry, including lastError,
    // untouched.
    if (mode != kFileModeRead)
        return false;
    NodeRef found;
    ArchiveReadFile* file;
    {
        Mutex::AutoLock lock(m_Lock);
        // FindNode takes m_Lock again while it is held here, which works only because the mutex is
        // recursive. A missing node also leaves lastError as it was, unlike a failure to acquire
        // the archive's file.
        if (!FindNode(entry.path, found))
            return false;
        file = KOLVI_NEW(ArchiveReadFile, kMemFile)(found.reader, found.node);
    }
    // Done after the scope above has released m_Lock, to keep the lock order: this call takes the
    // reader's file lock.
    if (!found.reader->AcquireFile(true))
    {
        KOLVI_DELETE(file, kMemFile);
        entry.lastError = kFileErrorOther;
        return false;
    }
    entry.fileData = file;
    entry.handler = this;
    entry.accessor = this;
    return true;
}

bool ArchiveFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer,
                               uint64_t* outRead)
{
    ArchiveReadFile* file = FileOf(entry);
    if (file == nullptr)
    {
        // The count is zeroed so that a caller looking only at outRead sees no data from an entry
        // that is not open.
        if (outRead)
            *outRead = 0;
        return false;
    }
    return file->ReadAt(position, size, buffer, outRead);
}

bool ArchiveFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    ArchiveReadFile* file = FileOf(entry);
    if (file == nullptr)
    {
        if (outRead)
            *outRead = 0;
        return false;
    }
    return file->Read(size, buffer, outRead);
}

// With no open file this returns false and leaves outWritten unchanged.
bool ArchiveFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                                uint64_t* outWritten)
{
    ArchiveReadFile* file = FileOf(entry);
    return file && file->WriteAt(position, size, data, outWritten);
}

bool ArchiveFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    ArchiveReadFile* file = FileOf(entry);
    return file && file->Write(size, data, outWritten);
}

bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    ArchiveReadFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    KOLVI_DELETE(file, kMemFile);
    entry.lastError = kFileErrorNone;
    // Clearing the pointer makes a second Close return false instead of deleting twice. The
    // handler stays set, so the entry can still be queried or opened again.
    entry.fileData = nullptr;
    return true;
}

bool ArchiveFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    ArchiveReadFile* file = FileOf(entry);
    return file && file->Seek(offset, origin);
}

int64_t ArchiveFileSystem::Position(FileSystemEntry& entry)
{
    ArchiveReadFile* file = FileOf(entry);
    return file ? file->Position() : 0;
}

// An open entry answers from its file; otherwise the path is looked up. An unknown path gives 0,
// the same as an empty node, so use Exists to tell them apart.
uint64_t ArchiveFileSystem::Size(FileSystemEntry& entry)
{
    if (ArchiveReadFile* file = FileOf(entry))
        return file->Size();
    NodeRef found;
    return FindNode(entry.path, found) ? found.node->size : 0;
}

bool ArchiveFileSystem::HandlesPath(const char* path)
{
    if (path == nullptr)
        return false;
    // Needs no lock, since the mount point is not changed after construction. The reader list can
    // grow in Mount and does need it.
    if (StartsWith(path, m_MountPoint))
        return true;
    Mutex::AutoLock lock(m_Lock);
    for (ArchiveStorageReader* reader : m_Readers)
        if (StartsWith(path, reader->GetMountAlias()))
            return true;
    return false;
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_MountPoint, path ? path : "");
}

void ArchiveFileSystem::InitEntry(FileSystemEntry& entry)
{
    entry.handler = this;
    entry.accessor = this;
}

// outParent is filled in even when the result is false. The result tells whether the parent has a
// node of its own: the mount point itself maps to an empty key and normally has none.
bool ArchiveFileSystem::GetParentDirectory(FileSystemEntry& entry, core::string& outParent)
{
    outParent = DeleteLastPathNameComponent(entry.path);
    NodeRef found;
    return FindNode(outParent.c_str(), found);
}

const char* ArchiveFileSystem::GetLastPathComponent(FileSystemEntry& entry)
{
    return entry.path;
}

bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    NodeRef found;
    return FindNode(entry.path, found) && (found.node->flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    NodeRef found;
    return FindNode(entry.path, found);
}

bool ArchiveFileSystem::GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t& outOffset,
                                        uint64_t& outSize)
{
    NodeRef found;
    if (!FindNode(entry.path, found))
        return false;
    return found.reader->GetPhysicalRange(*found.node, outPath, outOffset, outSize);
}

bool ArchiveFileSystem::Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t&,
                                  uint32_t flags)
{
    // A trailing '/' is dropped so that "dir/" finds the node "dir". An empty key means the root,
    // which needs no node and lists from the start of the map.
    std::string key = PathToKey(entry.path);
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    const bool absolute = IsAbsolutePath(entry.path);

    Mutex::AutoLock lock(m_Lock);
    NodeMap::const_iterator it = m_Nodes.begin();
    if (!key.empty())
    {
        it = m_Nodes.find(key);
        if (it == m_Nodes.end())
            return false;
        ++it;
    }
    for (; it != m_Nodes.end(); ++it)
    {
        const std::string& nodeKey = it->first;
        if (!key.empty())
        {
            // Keys sharing the text prefix are adjacent in the map, so the first one without it
            // ends the walk.
            if (nodeKey.compare(0, key.size(), key) != 0)
                break;
            // Siblings can sort between a directory and its children: '-' is below '/', so "dir-x"
            // comes after "dir" but before "dir/a". Such keys are stepped over; stopping here
            // would lose the children.
            if (nodeKey.size() <= key.size() || nodeKey[key.size()] != '/')
                continue;
        }
        if (!recursive)
        {
            // Looks for a further '/' past the directory's own part. For "dir" the search starts
            // at 4, so "dir/a" is kept and "dir/a/b" is dropped.
            const size_t from = key.empty() ? 0 : key.size() + 1;
            if (nodeKey.find('/', from) != std::string::npos)
                continue;
        }
        const ArchiveNode& node = *it->second.node;
        const bool isDirectory = (node.flags & kArchiveNodeDirectory) != 0;
        std::string listed =
            absolute ? std::string(it->second.reader->GetMountAlias().c_str()) + "/" + nodeKey : nodeKey;
        const size_t slash = listed.rfind('/');
        const std::string name = slash == std::string::npos ? listed : listed.substr(slash + 1);
        if (flags != 0)
        {
            if (isDirectory ? (flags & kEnumerateSkipVisibleDirectories) : (flags & kEnumerateSkipVisibleFiles))
                continue;
            if ((flags & kEnumerateSkipIgnoredNames) &&
                ((!name.empty() && name[0] == '.') || strcasecmp(name.c_str(), "cvs") == 0 ||
                 (!name.empty() && name.back() == '~')))
                continue;
            if ((flags & kEnumerateSkipTempFiles) && !isDirectory && EndsWithNoCase(name, ".tmp"))
                continue;
        }
        DirectoryItem& item = outList.emplace_back();
        // Longer paths are cut to leave room for the terminating zero.
        const size_t n = listed.size() < kFileSystemMaxPath - 1 ? listed.size() : kFileSystemMaxPath - 1;
        memcpy(item.path, listed.data(), n);
        item.path[n] = 0;
        item.lastModified = 0;
        item.isDirectory = isDirectory;
        item.isSymLink = false;
        item.isHidden = false;
    }
    return true;
}

namespace
{
    FileSystemHandler* CreatePlayerDataArchive(MemLabelId label, const char* dataFolder)
    {
        return KOLVI_NEW(ArchiveFileSystem, label)(label, dataFolder);
    }
    bool MountPlayerDataArchive(FileSystemHandler* archive, const char* archivePath)
    {
        // The downcast is unchecked, so the handler must be one that Create returned.
        return static_cast<ArchiveFileSystem*>(archive)->Mount(archivePath, nullptr);
    }
    void DestroyPlayerDataArchive(FileSystemHandler* archive, MemLabelId label)
    {
        ArchiveFileSystem* fs = static_cast<ArchiveFileSystem*>(archive);
        KOLVI_DELETE(fs, label);
    }

    class ArchivePlayerData : public PlayerDataArchiveService
    {
      public:
        FileSystemHandler* Create(MemLabelId label, const char* dataFolder) override
        {
            return CreatePlayerDataArchive(label, dataFolder);
        }
        bool Mount(FileSystemHandler* archive, const char* archivePath) override
        {
            return MountPlayerDataArchive(archive, archivePath);
        }
        void Destroy(FileSystemHandler* archive, MemLabelId label) override
        {
            DestroyPlayerDataArchive(archive, label);
        }
    };
    // Has static lifetime because the service keeps only its address, and it holds no state of its
    // own.
    ArchivePlayerData s_ArchivePlayerData;
} // namespace

void InstallArchiveFileSystemFactory()
{
    PlayerDataArchiveService::Set(&s_ArchivePlayerData);
}

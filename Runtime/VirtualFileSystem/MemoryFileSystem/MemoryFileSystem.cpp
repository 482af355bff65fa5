/*
 * Keeps a file tree in memory as one flat, ordered map from lower-case relative path to node,
 * where a node with null data is a directory. Open puts a MemoryFile in the entry, and later reads
 * and writes go straight to it without the map's mutex. A node's lockState is 2 while a writer has
 * it, which makes Open, Copy and Move refuse it. Copies share their data until one side is opened
 * for writing, and because the map is sorted, everything below a directory is one run of keys.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"

#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileData.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
    // Public methods nest these locks, for example Copy calling CreateNode, so the mutex has to be
    // recursive.
    struct MemoryFsLock
    {
        explicit MemoryFsLock(Mutex& m) : mutex(m) { mutex.Lock(); }
        ~MemoryFsLock() { mutex.Unlock(); }
        Mutex& mutex;
    };

    // Changes only ASCII letters and never the length. Move depends on that when it uses the
    // length of a key to cut a path in its original spelling.
    std::string MemoryKeyLower(std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    }

    // The cast is unchecked, so fileData must be null or a MemoryFile put there by Open.
    MemoryFile* MemoryFileOf(FileSystemEntry& entry)
    {
        return static_cast<MemoryFile*>(entry.fileData);
    }

    // The result points into path, so that string must outlive it.
    const char* MemoryLastComponent(const std::string& path)
    {
        size_t slash = path.rfind('/');
        return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    }

    bool MemoryEndsWithNoCase(const char* text, const char* suffix)
    {
        size_t a = strlen(text), b = strlen(suffix);
        // The length test comes first, so text + a - b cannot point before the start of a short
        // name.
        return a >= b && strcasecmp(text + a - b, suffix) == 0;
    }
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* prefix) : m_Prefix(prefix)
{
    // Without its trailing slash the prefix can be joined with exactly one "/" when Enumerate
    // reports paths.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    // The root is a directory under the empty key. Delete and Move refuse that key, so it stays
    // for the life of the object.
    m_Nodes[""] = new Node();
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& pair : m_Nodes)
    {
        // This gives back only the node's own reference; a MemoryFile that is still open keeps its
        // data alive through its own.
        if (pair.second->data)
            pair.second->data->Release();
        delete pair.second;
    }
}

// Cuts everything up to the end of the prefix, then all leading slashes and one trailing slash.
// With prefix "mem:/root", "mem:/root//Data/A.txt/" becomes "Data/A.txt". A path without the
// prefix is taken as already relative, and the root becomes an empty string.
std::string MemoryFileSystem::RelativeOf(const char* path) const
{
    std::string s(path);
    size_t at = m_Prefix.empty() ? std::string::npos : s.find(m_Prefix);
    if (at != std::string::npos)
        s = s.substr(at + m_Prefix.size());
    size_t first = s.find_first_not_of('/');
    s = first == std::string::npos ? std::string() : s.substr(first);
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

std::string MemoryFileSystem::KeyOf(const char* path) const
{
    return MemoryKeyLower(RelativeOf(path));
}

MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& key)
{
    auto it = m_Nodes.find(key);
    return it == m_Nodes.end() ? nullptr : it->second;
}

MemoryFileSystem::Node* MemoryFileSystem::CreateNode(const char* path, bool isDirectory)
{
    MemoryFsLock lock(m_Mutex);
    std::string relative = RelativeOf(path);
    std::string key = MemoryKeyLower(relative);
    // An existing node is returned whatever its kind, so callers that need a file must still check
    // its data. Parent directories are not created.
    if (Node* existing = Find(key))
        return existing;
    Node* node = new Node();
    if (!isDirectory)
        node->data = KOLVI_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192);
    // An empty name means that the key is already the exact spelling.
    if (relative != key)
        node->name = relative;
    m_Nodes[key] = node;
    return node;
}

// Gives up the node's reference if it has data, and invalidates the iterator. The caller must hold
// the mutex.
void MemoryFileSystem::FreeNode(std::map<std::string, Node*>::iterator it)
{
    if (it->second->data)
        it->second->data->Release();
    delete it->second;
    m_Nodes.erase(it);
}

// No reference is taken for the caller, so the pointer is good only while the node or another
// holder keeps the data.
MemoryFileData* MemoryFileSystem::GetNodeData(const char* path)
{
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(path));
    return node ? node->data : nullptr;
}

// --- Open files --------------------------------------------------------------------------------

bool MemoryFileSystem::Open(FileSystemEntry& entry, int mode, uint32_t)
{
    MemoryFile* file = nullptr;
    {
        MemoryFsLock lock(m_Mutex);
        if (mode == kFileModeRead)
        {
            Node* node = Find(KeyOf(entry.path));
            // Only a writer blocks a reader; several readers can hold the same data, each with its
            // own position.
            if (node == nullptr || (node->data && node->lockState == 2))
                return false;
            node->lockState = 1;
            file = KOLVI_NEW(MemoryFile, kMemFile)(kMemFile, node->data, mode);
        }
        else if (mode == kFileModeWrite || mode == kFileModeReadWrite || mode == kFileModeAppend)
        {
            // Every mode but reading creates a missing file. If the path names a directory,
            // CreateNode returns that node and the null data check refuses it.
            Node* node = CreateNode(entry.path, false);
            if (node->data == nullptr || node->lockState == 2)
                return false;
            // After a Copy two nodes share data with count 2. The clone arrives with count 1 for
            // this node, and the old data drops to 1 for the other. Files already open on the old
            // data keep reading it.
            if (node->copyOnWrite)
            {
                MemoryFileData* copy = node->data->Clone();
                node->data->Release();
                node->data = copy;
                node->copyOnWrite = false;
            }
            node->lockState = 2;
            file = KOLVI_NEW(MemoryFile, kMemFile)(kMemFile, node->data, mode);
            // Truncation must follow the copy-on-write step, or it would empty the data of the
            // other node as well.
            if (mode == kFileModeWrite)
                file->SetLength(0);
            else if (mode == kFileModeAppend && !file->Seek(0, kFileOriginEnd))
                file->Close();
        }
        else
            return false;
    }
    // A file closed after a failed append seek ends up in the failure path below, which deletes
    // it.
    if (file->IsOpen())
    {
        entry.handler = this;
        entry.accessor = this;
        entry.fileData = file;
        return true;
    }
    KOLVI_DELETE(file, kMemFile);
    entry.lastError = kFileErrorOther;
    return false;
}

// This and the forwarding calls up to SetLength use only the entry's open file. Without one they
// return false, or 0 for Position.
bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    MemoryFile* f = MemoryFileOf(entry);
    return f && f->ReadAt(position, size, buffer, outRead);
}
bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    MemoryFile* f = MemoryFileOf(entry);
    return f && f->Read(size, buffer, outRead);
}
bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data,
                               uint64_t* outWritten)
{
    MemoryFile* f = MemoryFileOf(entry);
    return f && f->WriteAt(position, size, data, outWritten);
}
bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    MemoryFile* f = MemoryFileOf(entry);
    return f && f->Write(size, data, outWritten);
}
bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    MemoryFile* f = MemoryFileOf(entry);
    return f && f->Seek(offset, origin);
}
int64_t MemoryFileSystem::Position(FileSystemEntry& entry)
{
    MemoryFile* f = MemoryFileOf(entry);
    return f ? f->Position() : 0;
}
bool MemoryFileSystem::SetLength(FileSystemEntry& entry, uint64_t length)
{
    MemoryFile* f = MemoryFileOf(entry);
    return f && f->SetLength(length);
}

uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    // An open file reports the data it holds, which may no longer be what its path leads to.
    // Without one the path is looked up, and a directory or missing node gives 0.
    if (MemoryFile* f = MemoryFileOf(entry))
        return f->Size();
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(entry.path));
    return node && node->data ? node->data->Size() : 0;
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    if (MemoryFile* f = MemoryFileOf(entry))
    {
        // The file goes first because its destructor drops a reference, and the count is tested
        // below.
        KOLVI_DELETE(f, kMemFile);
        entry.lastError = kFileErrorNone;
        entry.fileData = nullptr;
    }
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(entry.path));
    // A count of 1 means that only the node is left. With two readers the count is 3; the first
    // close leaves 2 and keeps the state, the second leaves 1 and resets it.
    if (node && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->lockState = 8;
    return true;
}

// --- Paths ----------------------------------------------------------------------------------------

bool MemoryFileSystem::HandlesPath(const char* path)
{
    // Finds the prefix anywhere in the path, as RelativeOf does. With an empty prefix no path is
    // claimed.
    return !m_Prefix.empty() && strstr(path, m_Prefix.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathName(m_Prefix.c_str(), path);
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    // Here the prefix must stand at the start. An empty prefix compares zero characters, so every
    // path then counts as absolute.
    return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

void MemoryFileSystem::InitEntry(FileSystemEntry& entry)
{
    entry.handler = this;
    entry.accessor = this;
}

bool MemoryFileSystem::GetParentDirectory(FileSystemEntry& entry, core::string& outParent)
{
    // Filled before the lookup, so the caller gets the parent's path even when the result is
    // false.
    outParent = DeleteLastPathNameComponent(entry.path);
    MemoryFsLock lock(m_Mutex);
    return Find(KeyOf(outParent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(FileSystemEntry& entry)
{
    // A backslash counts as a separator only in a path with no forward slash. The result points
    // into entry.path.
    if (const char* s = strrchr(entry.path, '/'))
        return s + 1;
    if (const char* s = strrchr(entry.path, '\\'))
        return s + 1;
    return entry.path;
}

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(entry.path));
    return node && node->data == nullptr;
}

bool MemoryFileSystem::IsHidden(FileSystemEntry& entry)
{
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(entry.path));
    return node && (node->attributes & kFileAttributeHidden);
}

int64_t MemoryFileSystem::GetLastModified(FileSystemEntry& entry)
{
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(entry.path));
    return node ? node->lastModified : 0;
}

bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(entry.path));
    // Readers do not count: they set the state to 1, and only a writer's 2 reports as locked.
    return node && node->data && node->lockState == 2;
}

bool MemoryFileSystem::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    MemoryFsLock lock(m_Mutex);
    Node* node = Find(KeyOf(entry.path));
    if (node == nullptr)
        return false;
    // Bits outside mask are kept: attributes 6 with mask 2 and value 0 become 4. Since value
    // itself is not masked, it should hold only bits that are in mask.
    node->attributes = value | (node->attributes & ~mask);
    return true;
}

bool MemoryFileSystem::CreateFile(FileSystemEntry& entry)
{
    MemoryFsLock lock(m_Mutex);
    // CreateNode would quietly return an existing node, so the check is needed, and one lock over
    // both steps keeps another thread from creating the path in between.
    if (Find(KeyOf(entry.path)))
        return false;
    CreateNode(entry.path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    MemoryFsLock lock(m_Mutex);
    const char* path = entry.path;
    if (path[0] == '/' && path[1] != '/')
        ++path;
    // A file of the same name counts as existing too.
    if (Find(KeyOf(path)))
    {
        entry.lastError = kFileErrorAlreadyExists;
        return false;
    }
    CreateNode(path, true);
    entry.lastError = kFileErrorNone;
    return true;
}

bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    MemoryFsLock lock(m_Mutex);
    return Find(KeyOf(entry.path)) != nullptr;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    std::string key = KeyOf(entry.path);
    // An empty key is the root, which must stay.
    if (key.empty())
        return false;
    MemoryFsLock lock(m_Mutex);
    auto it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        // The slash keeps siblings out: deleting "data" must take "data/a.txt" but not
        // "database.txt".
        std::string below = key + "/";
        // Keys are collected first, so a refusal changes nothing and the erasing in FreeNode
        // cannot upset the walk over the map.
        std::vector<std::string> inside;
        for (auto c = m_Nodes.lower_bound(below); c != m_Nodes.end() && c->first.compare(0, below.size(), below) == 0;
             ++c)
            inside.push_back(c->first);
        if (!inside.empty() && !recursive)
            return false;
        for (const std::string& k : inside)
            FreeNode(m_Nodes.find(k));
        it = m_Nodes.find(key);
    }
    FreeNode(it);
    return true;
}

bool MemoryFileSystem::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    MemoryFsLock lock(m_Mutex);
    Node* source = Find(KeyOf(from.path));
    // A writer on the source would go on changing the shared data after the copy, so it is
    // refused.
    if (source == nullptr || source->data == nullptr || source->lockState == 2)
        return false;
    Node* target = CreateNode(to.path, false);
    // Must come before the Release below, which could otherwise free the very data being copied.
    if (target == source)
        return true;
    if (target->data == nullptr || target->lockState == 2)
        return false;
    // Files still open on the target's old data keep it alive. The source's data goes from count 1
    // to 2, and no bytes are copied.
    target->data->Release();
    target->data = source->data;
    target->data->Retain();
    // Both sides are flagged, so whichever is opened for writing first clones the data and leaves
    // the other untouched.
    target->copyOnWrite = true;
    source->copyOnWrite = true;
    return true;
}

// Renames a file, or a directory with everything below it, by giving each node a new key. All
// refusals come before the first change, so a failed move leaves the map as it was. An existing
// file at the target is replaced, an existing directory is not.
bool MemoryFileSystem::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    MemoryFsLock lock(m_Mutex);
    std::string sourceKey = KeyOf(from.path);
    if (sourceKey.empty())
        return false;
    std::string targetKey = KeyOf(to.path);
    Node* existingTarget = Find(targetKey);
    if (existingTarget && existingTarget->data == nullptr)
        return false;
    Node* source = Find(sourceKey);
    if (source == nullptr)
        return false;
    // Keys ignore case, so a rename that changes only the case finds the source itself and is
    // refused.
    if (existingTarget && (existingTarget == source || existingTarget->lockState == 2))
        return false;
    // A writer still holds the source's data: moving it would leave the writer's close looking
    // for a node that is gone and the moved node marked closed while it is written.
    if (source->data && source->lockState == 2)
        return false;

    std::vector<std::string> keys{sourceKey};
    if (source->data == nullptr)
    {
        std::string below = sourceKey + "/";
        for (auto c = m_Nodes.lower_bound(below); c != m_Nodes.end() && c->first.compare(0, below.size(), below) == 0;
             ++c)
        {
            // One file being written anywhere below stops the whole move.
            if (c->second->data && c->second->lockState == 2)
                return false;
            keys.push_back(c->first);
        }
    }
    std::string targetRelative = RelativeOf(to.path);
    for (const std::string& key : keys)
    {
        auto it = m_Nodes.find(key);
        Node* node = it->second;
        std::string spelled = node->name.empty() ? key : node->name;
        // Moving "Data" to "Old/Data2" cuts 4 characters from "Data/A.txt" and gives
        // "Old/Data2/A.txt", stored under "old/data2/a.txt". For the directory itself the cut
        // leaves an empty string.
        std::string newRelative = targetRelative + spelled.substr(sourceKey.size());
        std::string newKey = MemoryKeyLower(newRelative);
        Node* target = Find(newKey);
        if (target)
        {
            if (target->data)
                target->data->Release();
            target->data = nullptr;
            target->copyOnWrite = false;
        }
        else
        {
            target = new Node();
            m_Nodes[newKey] = target;
        }
        target->name = newRelative != newKey ? newRelative : std::string();
        target->data = node->data;
        target->lastModified = node->lastModified;
        target->attributes = node->attributes;
        target->copyOnWrite = node->copyOnWrite;
        // The reference has passed to the target node without a Retain, so it is cleared here to
        // keep FreeNode from releasing it.
        node->data = nullptr;
        FreeNode(it);
    }
    return true;
}

// Adds the nodes below a directory to outList in key order, without clearing the list first. The
// lock is held for the whole walk.
bool MemoryFileSystem::Enumerate(FileSystemEntry& entry, DirectoryItemList& outList, bool recursive, uint64_t&,
                                 uint32_t flags)
{
    MemoryFsLock lock(m_Mutex);
    std::string key = KeyOf(entry.path);
    if (Find(key) == nullptr)
        return false;
    // Results take the form of the question: a path given with the prefix gets full paths back, a
    // relative one gets relative paths.
    bool absolute = IsAbsolutePath(entry.path);
    std::string below = key.empty() ? std::string() : key + "/";
    for (auto it = m_Nodes.lower_bound(below); it != m_Nodes.end(); ++it)
    {
        const std::string& k = it->first;
        if (k.compare(0, below.size(), below) != 0)
            break;
        // For the root the run starts at the empty key, which is the root itself and must not be
        // listed.
        if (k.size() == below.size())
            continue;
        // Another slash after the directory part means a deeper level: "data/a/b.txt" is left out
        // when listing "data" alone.
        if (!recursive && k.find('/', below.size()) != std::string::npos)
            continue;
        Node* node = it->second;
        bool isDirectory = node->data == nullptr;
        std::string spelled = node->name.empty() ? k : node->name;
        const char* last = MemoryLastComponent(spelled);
        if (flags != 0)
        {
            // Each test drops just one item. In a recursive walk, the contents of a skipped
            // directory are still visited and judged by their own names.
            if (isDirectory && (flags & kEnumerateSkipVisibleDirectories))
                continue;
            if (!isDirectory && (flags & kEnumerateSkipVisibleFiles))
                continue;
            // The last[0] test keeps the index strlen(last) - 1 from wrapping on an empty name.
            if ((flags & kEnumerateSkipIgnoredNames) &&
                (last[0] == '.' || strcasecmp(last, "cvs") == 0 || (last[0] && last[strlen(last) - 1] == '~')))
                continue;
            if ((flags & kEnumerateSkipTempFiles) && !isDirectory && MemoryEndsWithNoCase(last, ".tmp"))
                continue;
        }
        std::string reported = absolute ? m_Prefix + "/" + spelled : spelled;
        DirectoryItem item;
        // One byte is kept for the terminator, so a longer path is reported cut short.
        size_t n = std::min(reported.size(), size_t(kFileSystemMaxPath - 1));
        memcpy(item.path, reported.data(), n);
        item.path[n] = 0;
        item.isDirectory = isDirectory;
        item.lastModified = node->lastModified;
        outList.push_back(item);
    }
    return true;
}

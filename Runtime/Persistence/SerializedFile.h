#pragma once
// Reader of one serialized object file: the header and the whole metadata block (types
// with optional type trees, object table, script types, externals, reference types) are
// read and checked at open time; object data stays on disk and is read object by object
// through a CachedReader positioned on the object's byte range.
//
// Every length, count, offset and index of the file is checked against what was read: a
// damaged file fails to open (kOpenFailed with its message) and never makes the reader
// touch bytes outside the file. Opening and ReadObject run under the persistent manager's
// lock; the file has no lock of its own. The reference count is atomic, so a file may be
// released from any thread.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CacheReaderBase;
class Object;
class TypeTree;
struct ResourceSideFile;
namespace Kolvi
{
    class Type;
}

enum ObjectFileOpenResult : int32_t
{
    kOpenSucceeded = 0,
    kOpenFailed = -1,
    kOpenNewerFormat = 1,
    kOpenTooLarge = 2,
    kOpenMergeConflict = 3,
};

// The thread an object is read on: objects read on the loading thread are told so
// (kThreadedLoadMode) and leave main-thread-only work to their integration.
enum ObjectLoadMode
{
    kLoadOnMainThread = 0,
    kLoadOnLoadingThread = 1,
};

inline constexpr int32_t kSerializedFileTargetPlatform = 9;
inline constexpr uint32_t kSerializedFileCurrentVersion = 20;
extern const char kSerializedFileEngineVersion[]; // "2019.2.17r1"

struct FileLocalObjectRef
{
    int32_t localFileIndex = 0; // 0 this file, n external n - 1
    int64_t localID = 0;
};

struct ExternalFileRecord
{
    core::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
};

// Destroys and frees a type tree made with KOLVI_NEW under kMemTypeTree.
struct StoredTypeTreeDelete
{
    void operator()(TypeTree* tree) const;
};
typedef std::unique_ptr<TypeTree, StoredTypeTreeDelete> StoredTypeTree;

struct StoredTypeRecord
{
    StoredTypeRecord();
    ~StoredTypeRecord();
    StoredTypeRecord(const StoredTypeRecord&) = delete;
    StoredTypeRecord& operator=(const StoredTypeRecord&) = delete;

    const Kolvi::Type* type = nullptr;
    int32_t persistentTypeID = -1;
    uint32_t scriptHash[4] = {};
    uint32_t layoutHash[4] = {};
    bool strippedClass = false;
    bool canCompareTree = true;
    int16_t scriptTypeIndex = -1;
    StoredTypeTree typeTree; // null when the file stores no trees
    int32_t treeMatchState = -1;
    bool usedByObject = false;
};

struct ObjectTableEntry
{
    int64_t localIdentifier;
    uint32_t byteStart; // includes the object data start
    uint32_t byteSize;
    uint32_t typeIndex;
};

class SerializedFile
{
  public:
    explicit SerializedFile(MemLabelId label = kMemSerialization);

    // Opens through a FileCacherRead (the read service must exist). resourceImages may be
    // null; ownership of the three images passes to the file. fileLength -1: the file's.
    ObjectFileOpenResult OpenForReading(const char* path, ResourceSideFile* resourceImages[3], int cacheSize,
                                        bool prefetch, uint32_t options, uint32_t startOffset = 0,
                                        int64_t fileLength = -1);
    // Opens over any block source (memory buffers); takes ownership of the cacher.
    ObjectFileOpenResult OpenForReading(CacheReaderBase* cacher, const char* path, uint32_t options,
                                        uint32_t startOffset = 0, int64_t fileLength = -1);

    // Fills an already created object; does nothing for an identifier that is absent.
    void ReadObject(int64_t localIdentifier, ObjectLoadMode loadMode, bool isPersistent, Object& object,
                    const TypeTree** outTypeTree, bool* outReadThroughTypeTree);

    bool IsAvailable(int64_t localIdentifier) const;
    const Kolvi::Type* GetTypeOfObject(int64_t localIdentifier) const;
    bool GetObjectInfo(int64_t localIdentifier, const Kolvi::Type*& outType, FileLocalObjectRef& outScript,
                       MemLabelId& outLabel) const;
    void GetAllLoadableLocalIdentifiers(std::vector<int64_t>& out) const;
    int64_t GetHighestLocalIdentifier() const;

    void AddExternalRef(const ExternalFileRecord& record);
    const std::deque<ExternalFileRecord>& GetExternals() const { return m_Externals; }
    CacheReaderBase* GetCacheReader() const { return m_Cacher; }
    void SetCacheReader(CacheReaderBase* reader) { m_Cacher = reader; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Inspection (tests, tools).
    uint32_t GetVersion() const { return m_Version; }
    bool IsBigEndian() const { return m_BigEndianData; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    const std::vector<ObjectTableEntry>& GetObjects() const { return m_Objects; }
    const std::deque<StoredTypeRecord>& GetTypes() const { return m_Types; }
    const std::deque<StoredTypeRecord>& GetReferenceTypes() const { return m_ReferenceTypes; }
    const std::vector<FileLocalObjectRef>& GetScriptTypes() const { return m_ScriptTypes; }
    uint32_t GetOptions() const { return m_Options; }
    // Two keep flags that make UnloadUnusedStreams leave the file open. A new file has both
    // clear; nothing in the loader sets them, their owners are the tools that hold a file.
    bool GetKeepFlag(int which) const { return m_KeepFlags[which & 1]; }
    void SetKeepFlag(int which, bool keep) { m_KeepFlags[which & 1] = keep; }
    // The memory label objects read from this file are created under (the file's own label
    // until set). The file's own memory keeps the label it was allocated under. Set it before
    // the objects are read: objects already created keep theirs.
    MemLabelId GetObjectMemoryLabel() const { return m_ObjectLabel; }
    void SetObjectMemoryLabel(MemLabelId label) { m_ObjectLabel = label; }
    // The class ID objects of this entry are read as (after deprecated-class remapping).
    int32_t GetClassIDOfObject(const ObjectTableEntry& entry) const;

  private:
    ~SerializedFile();
    struct MetadataReader;
    struct MetadataParser;
    ObjectFileOpenResult ReadHeader(const char* path);
    bool ParseMetadata(MetadataReader& in);
    bool ReadType(MetadataReader& in, StoredTypeRecord& record, bool withTree, int32_t* outOriginalClassID);
    int FindOrCreateSerializedType(const Kolvi::Type* type, int32_t classID, bool stripped, int scriptTypeIndex,
                                   int originalIndex);
    void RunDeprecatedClassPass();
    const ObjectTableEntry* FindObject(int64_t localIdentifier) const;
    void ReportOpenError(ObjectFileOpenResult result, const char* path, uint64_t size);

    std::deque<StoredTypeRecord> m_Types;
    std::deque<StoredTypeRecord> m_ReferenceTypes;
    MemLabelId m_Label;
    MemLabelId m_ObjectLabel;
    uint32_t m_StartOffset = 0;
    uint64_t m_FileLength = 0;
    std::vector<ObjectTableEntry> m_Objects;
    bool m_BigEndianData = false;
    bool m_KeepFlags[2] = {false, false};
    uint32_t m_Options = 0;
    bool m_HasTypeTrees = false;
    int32_t m_TargetPlatform = -2;
    std::vector<FileLocalObjectRef> m_ScriptTypes;
    std::deque<ExternalFileRecord> m_Externals;
    CacheReaderBase* m_Cacher = nullptr;
    ResourceSideFile* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
    std::atomic<int32_t> m_RefCount{1};

    uint32_t m_Version = 0;
    uint32_t m_ObjectDataStart = 0;
    uint64_t m_DataEnd = 0;
    core::string m_EngineVersion;
    core::string m_Path;
};

// Former class IDs of registered classes (their type attributes) mapped to the current
// ones; filled at engine start-up, read without lock afterwards.
void BuildDeprecatedClassTable();
int32_t RemapDeprecatedClassID(int32_t classID);
void ClearDeprecatedClassTable();

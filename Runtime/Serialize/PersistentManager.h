#pragma once
// The process-wide registry of everything that lives in serialized files: file indices
// and their open files, the instance IDs of persistent objects (through the Remapper) and
// the objects being loaded. It creates and fills objects when a reference is dereferenced,
// loads lists of objects and whole files, hands loaded objects to the main thread to be
// woken, and converts references for the transfer back ends.
//
// Locks: loadingMutex serialises file access, ID conversion and object reading (one object
// is read at a time); integrationMutex guards the integration queue and is taken after
// loadingMutex when both are needed. Both are recursive. Operations that may be entered
// with locks held take the bits of the locks their caller holds (kLoadingLock,
// kIntegrationLock) and take only the missing ones.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class Object;
class SerializedFile;
class TypeTree;
struct ExternalFileRecord;
namespace Kolvi
{
    class Type;
}

enum PersistentManagerLocks : int
{
    kNoLocks = 0,
    kLoadingLock = 1,
    kIntegrationLock = 2,
};

class PersistentManager
{
public:
    explicit PersistentManager(MemLabelId label);
    virtual ~PersistentManager();

    virtual int32_t AddPathName(const char* path, bool create) = 0;
    virtual int32_t AddPathNameInternal(const char* path, bool create) = 0;
    virtual core::string FileIndexToPathName(int32_t fileIndex) = 0;
    virtual ExternalFileRecord FileIndexToExternalRecord(int32_t fileIndex) = 0;

    // Files.
    SerializedFile* GetSerializedFile(int32_t fileIndex, int locks = kNoLocks);
    SerializedFile* GetSerializedFileByPath(const char* path, int locks = kNoLocks);
    void SetPathRemap(const char* path, const char* target);
    core::string RemapToAbsolutePath(const char* path);
    void UnloadStream(const char* path);
    int32_t GetFileLoadError(int32_t fileIndex);

    // References and IDs.
    int32_t PersistentIDToInstanceID(int32_t fileIndex, const SerializedPPtrID& id, int locks = kNoLocks);
    SerializedPPtrID InstanceIDToPersistentID(int32_t instanceID);
    int32_t PathAndLocalIDToInstanceID(const char* path, int64_t localIdentifier);
    bool InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& out);
    const Kolvi::Type* GetTypeOfInstanceID(int32_t instanceID);
    bool IsInstanceIDAvailable(int32_t instanceID);
    void GetLoadableLocalIdentifiers(const char* path, std::vector<int64_t>& out);
    void SetWritingFileIndex(int32_t fileIndex) { m_WritingFileIndex = fileIndex; }

    // Loading.
    Object* ReadObject(int32_t instanceID);
    Object* LoadObject(int32_t instanceID, int locks = kNoLocks);
    Object* PreallocateObject(int32_t instanceID, int locks = kNoLocks);
    // Loads the given identifiers (count -1: every loadable object) of a file; fresh IDs
    // (options bit 0) give the objects new, non-persistent IDs. True when the file cannot
    // be opened.
    bool LoadFileThreaded(const char* path, const int64_t* localIdentifiers, int32_t* outInstanceIDs, int count,
                          uint32_t options, int locks = kNoLocks);
    void LoadEntireFile(const char* path);
    void IntegrateAllLoadedObjects(int locks = kNoLocks);
    void IntegrateLoadedObjects();
    bool RereadFromFile(Object& object);
    // Main thread, per-object integration: take the lock only when it is free, then
    // IntegrateOne releases it.
    bool TryLockIntegration();
    void IntegrateOne(int32_t instanceID);
    Object* GetIntegratedObject(int32_t instanceID);
    Object* FindInIntegrationQueue(int32_t instanceID, int locks = kNoLocks);
    void MoveIntegratedToAwakeQueue(const int32_t* instanceIDs, int count, class AwakeFromLoadQueue& queue,
                                    int locks = kNoLocks);
    // Closes every open file without destroyed objects recorded.
    void UnloadUnusedStreams();
    void DetachFromFile(int32_t instanceID, int mode);

    Remapper& GetRemapper() { return m_Remapper; }
    void SetAbortLoading(bool abort) { m_AbortLoading.store(abort ? 1 : 0); }

protected:
    void AddFileSlot();

private:
    struct FileSlot
    {
        SerializedFile* file = nullptr;
        int64_t highestLocalIdentifier = 0;
        std::vector<int64_t>* destroyedObjects = nullptr;
        int32_t loadError = 0;
    };
    struct IntegrationEntry
    {
        int32_t instanceID = 0;
        const TypeTree* typeTree = nullptr;
        Object* object = nullptr;
        bool readThroughTypeTree = false;
        bool completed = false;
        bool readRequested = false;
    };
    class LockScope;

    FileSlot& GetFileSlot(int32_t fileIndex);
    void RegisterFileIDs(FileSlot& slot, int32_t fileIndex);
    SerializedFile* GetFileIfObjectAvailable(int32_t fileIndex, int64_t localIdentifier);
    Object* LoadAndQueue(int32_t instanceID, const FileObjectKey& key, SerializedFile* file, bool isPersistent);
    Object* CreateForLoad(SerializedFile& file, const FileObjectKey& key, int32_t instanceID, bool readRequested);
    Object* ProduceObject(SerializedFile& file, const FileObjectKey& key, int32_t instanceID);
    void LoadRemainingQueued();
    void CloseSlot(FileSlot& slot, bool dropDestroyed);

    std::vector<FileSlot> m_FileSlots;
    std::vector<std::map<int32_t, int32_t>> m_GlobalToLocal;
    std::vector<std::map<int32_t, int32_t>> m_LocalToGlobal;
    Remapper m_Remapper;
    std::vector<std::pair<core::string, core::string>> m_PathRemaps;
    int32_t m_LoadingFileIndex = -1;
    int32_t m_WritingFileIndex = -1;
    std::unordered_map<int32_t, IntegrationEntry> m_IntegrationQueue;
    Mutex m_LoadingMutex;
    Mutex m_IntegrationMutex;
    bool m_LoadReferencedObjects = false;
    std::atomic<int32_t> m_AbortLoading{0};
    MemLabelId m_Label;
};

// The global manager (null before start-up created it).
PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();
void SetPersistentManager(PersistentManager* manager);
void DestroyPersistentManager();

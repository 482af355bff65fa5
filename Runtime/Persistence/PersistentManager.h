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
// kIntegrationLock) and take only the missing ones. pathSetMutex guards the path set only.
//
// Scripting: the persistent manager sits below the scripting bridge, which installs two
// things at start-up (neither is there without managed scripting):
//  - SetObjectCreationCallback: called for every object produced for loading; it may hand
//    back a managed object for the new native object (script-backed objects get theirs
//    through it as well).
//  - ScriptLoadingService (ScriptLoadingService.h): the script look-ups and
//    managed-reference holder set-up of script-backed objects.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

class Object;
class SerializedFile;
class TypeTree;
struct ExternalFileRecord;
struct FileLocalObjectRef;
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

// Progress of a batch load, owned by the caller (the preload manager). Advancing by n:
// done = min(done + n, total); *target = scale * done / total (1 when total is 0).
// Every callback is called with each object the batch reads.
struct LoadProgress
{
    struct Callback
    {
        void (*function)(Object& object, void* userData);
        void* userData;
    };

    float* target = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    std::vector<Callback> callbacks;

    void Advance(float n);
    void NotifyLoaded(Object& object);
};

// The object-creation seam: called (on the loading thread, under the loading lock) for an
// object just produced for loading; returns a managed object to connect to it, or null.
typedef ScriptingObjectPtr (*PersistentObjectCreationCallback)(void* userData, int32_t instanceID,
                                                               const Kolvi::Type* type, Object* object);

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
    // Closes the file of a known path (and forgets its destroyed objects when asked); the
    // file reopens on the next request.
    void UnloadStream(const char* path, bool dropDestroyedList = false);
    int32_t GetFileLoadError(int32_t fileIndex);
    // The path set is only tested and pruned; nothing in the loader adds to it.
    bool IsPathInPathSet(const char* path);

    // References and IDs.
    int32_t PersistentIDToInstanceID(int32_t fileIndex, const SerializedPPtrID& id, int locks = kNoLocks);
    SerializedPPtrID InstanceIDToPersistentID(int32_t instanceID);
    int32_t PathAndLocalIDToInstanceID(const char* path, int64_t localIdentifier);
    bool InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& out);
    const Kolvi::Type* GetTypeOfInstanceID(int32_t instanceID);
    bool IsInstanceIDAvailable(int32_t instanceID);
    void GetLoadableLocalIdentifiers(const char* path, std::vector<int64_t>& out);
    void GetLoadableObjects(const char* path, std::vector<int64_t>& outIdentifiers,
                            std::vector<const Kolvi::Type*>& outTypes);
    void SetWritingFileIndex(int32_t fileIndex) { m_WritingFileIndex = fileIndex; }

    // Loading.
    Object* ReadObject(int32_t instanceID);
    Object* LoadObject(int32_t instanceID, int locks = kNoLocks);
    Object* PreallocateObject(int32_t instanceID, int locks = kNoLocks);
    // Loads the listed objects (those already loaded or queued are skipped), in file order
    // when sortByFile, then everything they pulled in. Progress may be null.
    void LoadObjectsInBackground(const int32_t* instanceIDs, int count, LoadProgress* progress, bool sortByFile,
                                 int locks = kNoLocks);
    // Loads the given identifiers (count -1: every loadable object) of a file; fresh IDs
    // (options bit 0) give the objects new, non-persistent IDs; options bit 1 creates the
    // objects that references point at, to be read in the same batch. Progress may be null.
    // True when the file cannot be opened (it is tried again on the next request) or names
    // objects beyond the instance IDs left (refused, with an error).
    bool LoadFileThreaded(const char* path, const int64_t* localIdentifiers, int32_t* outInstanceIDs, int count,
                          uint32_t options, LoadProgress* progress = nullptr, int locks = kNoLocks);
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
    // Moves the queued objects into a scene's awake queue; until RegisterAwakeQueue they are in
    // neither the load queue nor the registry, and a load that reaches one answers it.
    void MoveIntegratedToAwakeQueue(const int32_t* instanceIDs, int count, class AwakeFromLoadQueue& queue,
                                    int locks = kNoLocks);
    // Main thread: registers the objects of such an awake queue (those whose instance ID no other
    // object holds), under the integration lock, so that a loader finds each in one place or the
    // other.
    void RegisterAwakeQueue(class AwakeFromLoadQueue& queue);
    // Pushes the IDs of every queued object, in wake order (queues 0 to 20), to `push`; the
    // entries stay queued. `push` runs under the integration lock.
    typedef void (*PushInstanceIDFunction)(void* target, int32_t instanceID);
    void CopyFinishedToTimeSliceQueue(PushInstanceIDFunction push, void* target, int locks = kNoLocks);
    // Closes every open file without destroyed objects recorded and without a keep flag.
    void UnloadUnusedStreams();
    void DetachFromFile(int32_t instanceID, int mode);

    // The loading lock (recursive) for callers that read a file in several calls and must not
    // see it change in between; calls made while holding it pass kLoadingLock.
    Mutex& GetLoadingMutex() { return m_LoadingMutex; }

    Remapper& GetRemapper() { return m_Remapper; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    void SetAbortLoading(bool abort) { m_AbortLoading.store(abort ? 1 : 0); }

    // The scripting bridge's callback for every object the manager creates (main thread,
    // at start-up, before any load). Null function: nothing is called.
    void SetObjectCreationCallback(PersistentObjectCreationCallback callback, void* userData);

  protected:
    void AddFileSlot();

  private:
    // Caller holds the integration lock: a completed entry of the queue leaves it and its
    // object enters the instance-ID map; null when the ID is not queued or still loading.
    Object* TakeIntegratedObject(int32_t instanceID);

    struct FileSlot
    {
        SerializedFile* file = nullptr;
        int64_t highestLocalIdentifier = 0;
        dynamic_array<int64_t>* destroyedObjects = nullptr;
        int32_t loadError = 0;
        // A reference into the file was followed while it was missing or did not open.
        bool unopenedReported = false;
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
    void RegisterFileIDs(int32_t fileIndex);
    SerializedFile* GetFileIfObjectAvailable(int32_t fileIndex, int64_t localIdentifier);
    // Logs once per file that a followed reference leads into a file that is missing or
    // did not open (nothing when the file is open). Caller holds the loading lock.
    void ReportUnopenedFile(int32_t fileIndex);
    Object* LoadAndQueue(int32_t instanceID, const FileObjectKey& key, SerializedFile* file, bool isPersistent);
    // Answers the live object, with *outLive set, where the instance ID is registered already.
    Object* CreateForLoad(SerializedFile& file, const FileObjectKey& key, int32_t instanceID, bool readRequested,
                          bool* outLive = nullptr);
    Object* ProduceObject(SerializedFile& file, const FileObjectKey& key, int32_t instanceID);
    void ConnectScript(Object& object, const FileObjectKey& key, const FileLocalObjectRef& scriptRef,
                       ScriptingObjectPtr managed);
    void FilterAlreadyLoaded(std::vector<int32_t>& ids);
    void LoadRemainingQueued(int locks);
    void CloseSlot(FileSlot& slot, bool dropDestroyed);
    bool IsDestroyed(const FileSlot& slot, int64_t localIdentifier) const;

    dynamic_array<FileSlot> m_FileSlots;
    std::vector<std::map<int32_t, int32_t>> m_GlobalToLocal;
    std::vector<std::map<int32_t, int32_t>> m_LocalToGlobal;
    Remapper m_Remapper;
    std::vector<std::pair<core::string, core::string>> m_PathRemaps;
    int32_t m_LoadingFileIndex = -1;
    int32_t m_WritingFileIndex = -1;
    std::set<core::string> m_PathSet;
    std::unordered_map<int32_t, IntegrationEntry> m_IntegrationQueue;
    // Objects read for a scene and moved into its awake queue, not yet registered (integration
    // lock).
    std::unordered_map<int32_t, Object*> m_AwaitingScene;
    Mutex m_LoadingMutex;
    Mutex m_IntegrationMutex;
    Mutex m_PathSetMutex;
    bool m_LoadReferencedObjects = false;
    std::atomic<int32_t> m_AbortLoading{0};
    MemLabelId m_Label;
    PersistentObjectCreationCallback m_ObjectCreationCallback = nullptr;
    void* m_ObjectCreationUserData = nullptr;
};

// The global manager (null before start-up created it).
PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();
void SetPersistentManager(PersistentManager* manager);
// Destroys the global manager (allocated under its label by its Create) and clears it.
void DestroyPersistentManager();

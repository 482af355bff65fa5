/*
 * Loads serialized objects and translates between positions in files and instance IDs. A load maps
 * an instance ID to a file and local identifier, opens that file on first use, creates the object
 * in the integration queue and reads it there; integration then registers the instance IDs and
 * wakes the objects through AwakeFromLoadQueue. The loading lock guards file slots, ID maps and
 * the index of the file being read, the integration lock guards the queue and the objects awaiting
 * a scene. Code that nests the two takes the loading lock first, and lock bits passed by a caller
 * name the locks it already holds.
 */
#include "Runtime/Persistence/PersistentManager.h"

#include "Runtime/Serialize/ScriptLoadingService.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
    // The global manager. Replacing it frees nothing; DestroyPersistentManager is what ends its
    // life.
    PersistentManager* s_Manager = nullptr;

    // Installed as a plain function for the reference code, which knows no manager. File index -1
    // means the file being read at the moment.
    int32_t ToInstance(const SerializedPPtrID& id)
    {
        return s_Manager ? s_Manager->PersistentIDToInstanceID(-1, id) : 0;
    }
    // The way back, relative to the file being written. Without a manager it gives an empty
    // reference.
    SerializedPPtrID ToPersistent(int32_t instanceID)
    {
        return s_Manager ? s_Manager->InstanceIDToPersistentID(instanceID) : SerializedPPtrID{};
    }
    // Lets code that knows only the service interface load an object by ID; it ends in
    // PersistentManager::ReadObject, which also wakes what it loads.
    class ManagerObjectLoad : public PersistentObjectLoadService
    {
      public:
        Object* ReadObject(int32_t instanceID) override
        {
            return s_Manager ? s_Manager->ReadObject(instanceID) : nullptr;
        }
    };
    ManagerObjectLoad s_ManagerObjectLoad;
} // namespace

namespace
{
    // A read-ahead cacher of its own in place of the file's for one scope: the file's own
    // cacher is back, and the read-ahead one freed, however the scope is left.
    class ScopedReadAheadCacher
    {
      public:
        ScopedReadAheadCacher(SerializedFile& file, const char* absolutePath)
            : m_File(file), m_Previous(file.GetCacheReader()),
              m_ReadAhead(KOLVI_NEW(FileCacherRead, kMemTempAlloc)(kMemTempAlloc, absolutePath, 1048576, true))
        {
            m_File.SetCacheReader(m_ReadAhead);
        }
        ~ScopedReadAheadCacher()
        {
            // The order matters: the file must point at its own cacher again before the read-ahead
            // one is freed.
            m_File.SetCacheReader(m_Previous);
            KOLVI_DELETE(m_ReadAhead, kMemTempAlloc);
        }
        // A copy would restore the cacher and free the read-ahead one a second time.
        ScopedReadAheadCacher(const ScopedReadAheadCacher&) = delete;
        ScopedReadAheadCacher& operator=(const ScopedReadAheadCacher&) = delete;

      private:
        SerializedFile& m_File;
        CacheReaderBase* m_Previous;
        FileCacherRead* m_ReadAhead;
    };
} // namespace

// Takes a lock unless the caller's lock bits say it is held; releases exactly what it took.
class PersistentManager::LockScope
{
  public:
    // With held containing kLoadingLock and bit equal to kLoadingLock, m_Taken is false, so the
    // scope neither locks nor unlocks and the caller keeps its lock.
    LockScope(Mutex& mutex, int held, int bit) : m_Mutex(mutex), m_Taken((held & bit) == 0)
    {
        if (m_Taken)
            m_Mutex.Lock();
    }
    ~LockScope() { Release(); }
    void Release()
    {
        if (m_Taken)
            m_Mutex.Unlock();
        // Clearing the flag makes a second call harmless, so a method can release early and still
        // let the destructor run.
        m_Taken = false;
    }

  private:
    Mutex& m_Mutex;
    bool m_Taken;
};

PersistentManager* GetPersistentManagerPtr()
{
    return s_Manager;
}

// Requires an installed manager; code that may run without one uses GetPersistentManagerPtr.
PersistentManager& GetPersistentManager()
{
    return *s_Manager;
}

// Switches the manager together with the converters and the load service that lead to it, so that
// references resolve to null once no manager is installed. The previous manager is not freed.
void SetPersistentManager(PersistentManager* manager)
{
    s_Manager = manager;
    if (manager)
    {
        SetPersistentIDConverters(&ToInstance, &ToPersistent);
        PersistentObjectLoadService::Set(&s_ManagerObjectLoad);
    }
    else
    {
        SetPersistentIDConverters(nullptr, nullptr);
        PersistentObjectLoadService::Set(nullptr);
    }
}

void DestroyPersistentManager()
{
    PersistentManager* manager = s_Manager;
    // Uninstalled before it is destroyed, so a reference followed during destruction finds no
    // manager instead of one that is half gone.
    SetPersistentManager(nullptr);
    if (manager == nullptr)
        return;
    // Created under its own label (PathNamePersistentManager::Create).
    MemLabelId label = manager->GetMemoryLabel();
    // The label is a member and had to be copied out before this call. The destructor is virtual,
    // so the derived class's part runs too, and MemFree then only returns the memory.
    manager->~PersistentManager();
    MemFree(manager, label);
}

void LoadProgress::Advance(float n)
{
    // Clamped, so counting too many steps cannot push the progress past its end: with total 4 and
    // done 3, a step of 2 gives 4.
    done = std::min(done + n, total);
    // A load with nothing to do counts as finished at 1, which also avoids dividing zero by zero.
    // With scale 0.5, total 4 and done 2, the target becomes 0.25.
    if (target)
        *target = total == 0.0f ? 1.0f : scale * done / total;
}

void LoadProgress::NotifyLoaded(Object& object)
{
    for (const Callback& callback : callbacks)
        if (callback.function)
            callback.function(object, callback.userData);
}

void PersistentManager::SetObjectCreationCallback(PersistentObjectCreationCallback callback, void* userData)
{
    // Function and user data change together under the lock held while objects are produced, so a
    // load cannot combine the new function with the old data.
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    m_ObjectCreationCallback = callback;
    m_ObjectCreationUserData = userData;
}

PersistentManager::PersistentManager(MemLabelId label) : m_FileSlots(label), m_Label(label) {}

PersistentManager::~PersistentManager()
{
    // What a loading thread read and the main thread never took in (the process ends mid-load,
    // as a player does that quits after its script failed) is registered nowhere else: it
    // goes with the manager instead of staying allocated until the process ends.
    {
        LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
        for (auto& pair : m_IntegrationQueue)
            Object::DestroyAndFree(pair.second.object);
        m_IntegrationQueue.clear();
    }
    // CloseSlot runs on every slot, including those without an open file, because a slot may still
    // own a list of destroyed objects.
    m_LoadingMutex.Lock();
    for (FileSlot& slot : m_FileSlots)
        CloseSlot(slot, true);
    m_LoadingMutex.Unlock();
}

// Closes the file and keeps the slot, so the file index stays valid and the file can be opened
// again. Keeping the destroyed list matters when the file may be reopened: objects removed from it
// then stay hidden.
void PersistentManager::CloseSlot(FileSlot& slot, bool dropDestroyed)
{
    if (slot.file)
        slot.file->Release();
    slot.file = nullptr;
    if (dropDestroyed)
    {
        KOLVI_DELETE(slot.destroyedObjects, m_Label);
        slot.destroyedObjects = nullptr;
    }
}

// The slot array and both maps are indexed by file index, so each gets one entry per call and the
// three always have equal length.
void PersistentManager::AddFileSlot()
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    m_FileSlots.push_back(FileSlot());
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

// Redirects opening of a path to another file. Paths compare without regard to case, a second call
// for the same path replaces the target, and a null or empty target removes the entry. A file that
// is already open keeps its source until it is closed and opened again.
void PersistentManager::SetPathRemap(const char* path, const char* target)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    auto it = std::find_if(m_PathRemaps.begin(), m_PathRemaps.end(),
                           [&](const auto& p) { return strcasecmp(p.first.c_str(), path) == 0; });
    if (target == nullptr || target[0] == 0)
    {
        if (it != m_PathRemaps.end())
            m_PathRemaps.erase(it);
        return;
    }
    if (it != m_PathRemaps.end())
        it->second = target;
    else
        m_PathRemaps.emplace_back(core::string(path), core::string(target));
}

core::string PersistentManager::RemapToAbsolutePath(const char* path)
{
    // A remapped target is returned as given, without going through PathToAbsolutePath, so it has
    // to be usable for opening as it stands.
    for (const auto& p : m_PathRemaps)
        if (strcasecmp(p.first.c_str(), path) == 0)
            return p.second;
    return PathToAbsolutePath(path);
}

// Returns the slot whether or not a file could be opened, so callers test slot.file. A failed
// attempt leaves it null, and the next call tries again, which lets a file that appears later be
// picked up. The index must be in range and the loading lock held.
PersistentManager::FileSlot& PersistentManager::GetFileSlot(int32_t fileIndex)
{
    FileSlot& slot = m_FileSlots[size_t(fileIndex)];
    if (slot.file)
        return slot;
    core::string path = FileIndexToPathName(fileIndex);
    if (path.empty())
        return slot;
    core::string absolute = RemapToAbsolutePath(path.c_str());
    if (!IsFileCreated(absolute.c_str()))
        return slot;
    uint32_t options = 0;
    if (strcasecmp(path.c_str(), "library/kolvi default resources") == 0 ||
        strcasecmp(path.c_str(), "library/kolvi editor resources") == 0)
        options = kBuiltinResourceFile;
    // For a file data the names tried are data.resG for the first entry and data.res for the
    // second. A side file that does not exist leaves its entry null, as the third one always is.
    ResourceSideFile* images[3] = {nullptr, nullptr, nullptr};
    const char* suffixes[2] = {"resG", "res"};
    for (int i = 0; i < 2; ++i)
    {
        core::string side = absolute;
        side += ".";
        side += suffixes[i];
        if (IsFileCreated(side.c_str()))
            images[i] = KOLVI_NEW(ResourceSideFile, kMemSerialization)(side.c_str(), kMemSerialization);
    }
    SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    // The result stays in the slot after the failed file object is released, so GetFileLoadError
    // can still tell why nothing opened.
    slot.loadError = file->OpenForReading(absolute.c_str(), images, 7168, false, options, 0, -1);
    if (slot.loadError != kOpenSucceeded)
    {
        file->Release();
        return slot;
    }
    slot.file = file;
    // A file that opens, is closed and then cannot be opened again gets reported anew.
    slot.unopenedReported = false;
    RegisterFileIDs(fileIndex);
    // Registering the externals can add file slots, which moves this one.
    return m_FileSlots[size_t(fileIndex)];
}

void PersistentManager::RegisterFileIDs(int32_t fileIndex)
{
    // Adding the externals' paths adds file slots and may move the slot array: no slot
    // reference is kept across it.
    FileSlot& slot = m_FileSlots[size_t(fileIndex)];
    // Kept as a maximum, so reopening the file cannot lower the value the slot already reached.
    slot.highestLocalIdentifier = std::max(slot.highestLocalIdentifier, slot.file->GetHighestLocalIdentifier());
    SerializedFile* file = slot.file;
    int32_t i = 1;
    // External references are numbered from 1 in file order, since 0 stands for the file itself.
    // If file 3 lists externals that have the global indices 5 and 7, its local-to-global map
    // becomes 0 to 3, 1 to 5 and 2 to 7.
    for (const ExternalFileRecord& external : file->GetExternals())
    {
        // Gives the external path an index without opening that file, which happens only when one
        // of its objects is asked for.
        int32_t global = AddPathName(external.pathName.c_str(), true);
        m_LocalToGlobal[size_t(fileIndex)][i] = global;
        m_GlobalToLocal[size_t(fileIndex)][global] = i;
        ++i;
    }
    // Written after the externals, so a file that lists its own path still writes references to
    // itself with file ID 0.
    m_GlobalToLocal[size_t(fileIndex)][fileIndex] = 0;
    m_LocalToGlobal[size_t(fileIndex)][0] = fileIndex;
}

// The result of the last attempt to open the file; this call opens nothing, and an index out of
// range gives 0.
int32_t PersistentManager::GetFileLoadError(int32_t fileIndex)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    return fileIndex >= 0 && size_t(fileIndex) < m_FileSlots.size() ? m_FileSlots[size_t(fileIndex)].loadError : 0;
}

SerializedFile* PersistentManager::GetSerializedFile(int32_t fileIndex, int locks)
{
    if (fileIndex < 0)
        return nullptr;
    // Taken before the size is read, because another thread may be adding slots.
    LockScope lock(m_LoadingMutex, locks, kLoadingLock);
    if (size_t(fileIndex) >= m_FileSlots.size())
        return nullptr;
    return GetFileSlot(fileIndex).file;
}

SerializedFile* PersistentManager::GetSerializedFileByPath(const char* path, int locks)
{
    LockScope lock(m_LoadingMutex, locks, kLoadingLock);
    // The loading bit is added because the scope above holds the lock by now, whoever took it.
    return GetSerializedFile(AddPathNameInternal(path, true), locks | kLoadingLock);
}

// Closes the file behind a path while its index and the instance IDs mapped to it remain. A path
// that is unknown or not open changes nothing, and the lookup does not create an index for it.
void PersistentManager::UnloadStream(const char* path, bool dropDestroyedList)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    int32_t index = AddPathNameInternal(path, false);
    if (index < 0 || m_FileSlots[size_t(index)].file == nullptr)
        return;
    CloseSlot(m_FileSlots[size_t(index)], dropDestroyedList);
    // Both maps describe the externals of the open file; RegisterFileIDs fills them again when the
    // file is reopened.
    m_GlobalToLocal[size_t(index)].clear();
    m_LocalToGlobal[size_t(index)].clear();
    LockScope pathSetLock(m_PathSetMutex, kNoLocks, 1);
    m_PathSet.erase(core::string(path));
}

bool PersistentManager::IsPathInPathSet(const char* path)
{
    LockScope lock(m_PathSetMutex, kNoLocks, 1);
    return m_PathSet.count(core::string(path)) != 0;
}

// A missing list means that nothing was removed from the file.
bool PersistentManager::IsDestroyed(const FileSlot& slot, int64_t localIdentifier) const
{
    return slot.destroyedObjects && std::find(slot.destroyedObjects->begin(), slot.destroyedObjects->end(),
                                              localIdentifier) != slot.destroyedObjects->end();
}

// The common test before an object is read or created: the file must open, contain the identifier
// and not have it marked as destroyed. It takes no lock itself, so the caller must hold the
// loading lock.
SerializedFile* PersistentManager::GetFileIfObjectAvailable(int32_t fileIndex, int64_t localIdentifier)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_FileSlots.size())
        return nullptr;
    FileSlot& slot = GetFileSlot(fileIndex);
    if (slot.file == nullptr || !slot.file->IsAvailable(localIdentifier) || IsDestroyed(slot, localIdentifier))
        return nullptr;
    return slot.file;
}

// Reports a file once, however many references into it fail. An open file is not reported, so an
// object missing from a readable file stays silent here.
void PersistentManager::ReportUnopenedFile(int32_t fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_FileSlots.size())
        return;
    FileSlot& slot = m_FileSlots[size_t(fileIndex)];
    if (slot.file != nullptr || slot.unopenedReported)
        return;
    slot.unopenedReported = true;
    core::string absolute = RemapToAbsolutePath(FileIndexToPathName(fileIndex).c_str());
    ErrorStringFormat("The file '%s' %s: the objects referenced in it cannot be loaded.", absolute.c_str(),
                      IsFileCreated(absolute.c_str()) ? "cannot be read" : "is missing");
}

// --- References --------------------------------------------------------------------------------

int32_t PersistentManager::PersistentIDToInstanceID(int32_t fileIndex, const SerializedPPtrID& id, int locks)
{
    // Path ID 0 is the null reference, whatever the file ID says.
    if (id.pathID == 0)
        return 0;
    LockScope lock(m_LoadingMutex, locks, kLoadingLock);
    // When no file is being read this stays -1, and the range check below turns the reference into
    // null.
    if (fileIndex == -1)
        fileIndex = m_LoadingFileIndex;
    if (fileIndex < 0 || size_t(fileIndex) >= m_LocalToGlobal.size())
        return 0;
    int32_t global = fileIndex;
    // File ID 0 means the same file. Other values go through that file's own numbering, so file ID
    // 2 in two files can name different targets, and a number the file never listed gives null.
    if (id.fileID != 0)
    {
        auto& map = m_LocalToGlobal[size_t(fileIndex)];
        auto it = map.find(id.fileID);
        if (it == map.end())
            return 0;
        global = it->second;
    }
    // This assigns an ID without opening the target file, so a nonzero result does not prove that
    // the object exists.
    int32_t instanceID = m_Remapper.GetOrCreateInstanceID(FileObjectKey{global, id.pathID});
    if (instanceID != 0 && m_LoadReferencedObjects)
    {
        // PreallocateObject gets the caller's original bits, and these are right again only after
        // this scope has given back what it took.
        lock.Release();
        PreallocateObject(instanceID, locks);
    }
    return instanceID;
}

SerializedPPtrID PersistentManager::InstanceIDToPersistentID(int32_t instanceID)
{
    if (instanceID == 0)
        return SerializedPPtrID{};
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToFileObjectKey(instanceID, key))
        return SerializedPPtrID{};
    // With no file being written there is no numbering to refer to, so just the local identifier
    // is filled in.
    if (m_WritingFileIndex < 0 || size_t(m_WritingFileIndex) >= m_GlobalToLocal.size())
        return SerializedPPtrID{0, key.localID};
    auto& map = m_GlobalToLocal[size_t(m_WritingFileIndex)];
    auto it = map.find(key.fileIndex);
    int32_t fileID;
    if (it != map.end())
        fileID = it->second;
    else
    {
        if (key.fileIndex == m_WritingFileIndex)
            fileID = 0;
        else
        {
            // First reference from the written file to this target: the target is appended to the
            // externals and its one-based position becomes the file ID. If two externals are
            // listed already, the new one is the third and gets 3.
            SerializedFile* file = m_FileSlots[size_t(m_WritingFileIndex)].file;
            ExternalFileRecord record = FileIndexToExternalRecord(key.fileIndex);
            int32_t count = 1;
            if (file)
            {
                file->AddExternalRef(record);
                count = int32_t(file->GetExternals().size());
            }
            else
                count = int32_t(map.size()) + 1;
            fileID = count;
            // Entered in both directions so that reading the reference back gives the same file,
            // and so that the next reference to this file finds its number and adds no second
            // external.
            m_LocalToGlobal[size_t(m_WritingFileIndex)][fileID] = key.fileIndex;
        }
        map[key.fileIndex] = fileID;
    }
    return SerializedPPtrID{fileID, key.localID};
}

// Creates the mapping if needed, for the path as well as for the object, without checking that
// either exists on disk.
int32_t PersistentManager::PathAndLocalIDToInstanceID(const char* path, int64_t localIdentifier)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    int32_t index = AddPathNameInternal(path, true);
    return m_Remapper.GetOrCreateInstanceID(FileObjectKey{index, localIdentifier});
}

bool PersistentManager::InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& out)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    return m_Remapper.InstanceIDToFileObjectKey(instanceID, out);
}

// Reads the type from the file's object table, opening the file if necessary, so no object is
// created. Null means an unknown ID, a file that does not open or an object without a known type.
const Kolvi::Type* PersistentManager::GetTypeOfInstanceID(int32_t instanceID)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToFileObjectKey(instanceID, key))
        return nullptr;
    SerializedFile* file = GetSerializedFile(key.fileIndex, kLoadingLock);
    return file ? file->GetTypeOfObject(key.localID) : nullptr;
}

bool PersistentManager::IsInstanceIDAvailable(int32_t instanceID)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToFileObjectKey(instanceID, key))
        return false;
    SerializedFile* file = GetFileIfObjectAvailable(key.fileIndex, key.localID);
    if (file == nullptr)
        return false;
    // An abstract type cannot be instantiated, so an object stored with one counts as unavailable
    // even though the file contains it.
    const Kolvi::Type* type = file->GetTypeOfObject(key.localID);
    return type && !type->IsAbstract();
}

void PersistentManager::GetLoadableLocalIdentifiers(const char* path, std::vector<int64_t>& out)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    int32_t index = AddPathNameInternal(path, true);
    SerializedFile* file = GetSerializedFile(index, kLoadingLock);
    if (file == nullptr)
        return;
    std::vector<int64_t> loadable;
    file->GetAllLoadableLocalIdentifiers(loadable);
    // Fetched only after the file is open, because opening it can add slots and move the array.
    const FileSlot& slot = m_FileSlots[size_t(index)];
    // Appends to what out already holds, leaving out objects that were detached from the file with
    // the destroy mode.
    for (int64_t id : loadable)
        if (!IsDestroyed(slot, id))
            out.push_back(id);
}

void PersistentManager::GetLoadableObjects(const char* path, std::vector<int64_t>& outIdentifiers,
                                           std::vector<const Kolvi::Type*>& outTypes)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    // Marks where this call's identifiers begin. If two were there and three are added, types are
    // appended for positions 2 to 4, so both lists stay parallel provided they had equal length
    // before.
    size_t first = outIdentifiers.size();
    GetLoadableLocalIdentifiers(path, outIdentifiers);
    SerializedFile* file = GetSerializedFile(AddPathNameInternal(path, true), kLoadingLock);
    for (size_t i = first; i < outIdentifiers.size(); ++i)
        outTypes.push_back(file ? file->GetTypeOfObject(outIdentifiers[i]) : nullptr);
}

// --- Loading ---------------------------------------------------------------------------------

Object* PersistentManager::ProduceObject(SerializedFile& file, const FileObjectKey& key, int32_t instanceID)
{
    const Kolvi::Type* type = nullptr;
    FileLocalObjectRef script;
    MemLabelId label;
    if (!file.GetObjectInfo(key.localID, type, script, label))
        return nullptr;
    // Produced as if off the main thread: the object carries its instance ID, but lookups by ID
    // find it only after integration has registered it.
    Object* object = Object::Produce(type, instanceID, label, kCreateObjectFromNonMainThread);
    if (object != nullptr)
    {
        // The creation callback may supply the managed instance; without a callback, or if it
        // gives none, the instance is left to the code below.
        ScriptingObjectPtr managed = nullptr;
        if (m_ObjectCreationCallback)
            managed = m_ObjectCreationCallback(m_ObjectCreationUserData, instanceID, type, object);
        // A script-backed object gets its managed instance through its holder; creating a
        // wrapper here as well would give it two.
        if (type->IsManagedReferenceHolder())
            ConnectScript(*object, key, script, managed);
        else if (managed && script.localID == 0)
            ScriptLoadingService::Get().ConnectManagedWrapper(managed, *object);
    }
    else
    {
        // The object is skipped and null returned, so one unknown class does not stop the rest of
        // the load.
        if (type)
            ErrorStringFormat(
                "Could not produce class with ID %d.\nThis could be caused by a class being stripped from "
                "the build even though it is needed. Try disabling 'Strip Engine Code' in Player "
                "Settings.",
                type->GetPersistentTypeID());
        else
            ErrorString("Could not produce class with NULL type.");
    }
    return object;
}

// Finds the script a holder refers to and prepares the holder with it. It runs while an object is
// being created, with both locks held, which is why the calls below pass both bits.
void PersistentManager::ConnectScript(Object& object, const FileObjectKey& key, const FileLocalObjectRef& scriptRef,
                                      ScriptingObjectPtr managed)
{
    ScriptLoadingService& scripting = ScriptLoadingService::Get();
    int32_t scriptID = 0;
    if (scriptRef.localID != 0)
        scriptID =
            PersistentIDToInstanceID(key.fileIndex, SerializedPPtrID{scriptRef.localFileIndex, scriptRef.localID},
                                     kLoadingLock | kIntegrationLock);
    Object* script = nullptr;
    if (scriptID != 0)
    {
        // The queue is asked first because a script from the same load is not registered yet and
        // the global lookup would miss it.
        script = FindInIntegrationQueue(scriptID, kLoadingLock | kIntegrationLock);
        if (script == nullptr)
            script = FindObjectByInstanceID(scriptID);
        // The reference may lead to an object of another kind; it is then treated like a missing
        // script.
        if (script && !scripting.IsScript(*script))
            script = nullptr;
    }
    // The ID is stored even if no script was found, so the holder still knows which script it
    // refers to.
    scripting.SetScriptInstanceID(object, scriptID);
    ScriptingClassPtr scriptClass = script ? scripting.ScriptClass(*script) : nullptr;
    // A managed instance is accepted only if its class is exactly the script's class; otherwise
    // the holder is prepared without one.
    if (managed && (script == nullptr || scripting.ManagedObjectClass(managed) != scriptClass))
        managed = nullptr;
    scripting.PrepareManagedReferenceHolder(object, scriptClass, managed, script);
}

// Returns the one object for an instance ID, creating it only if it is neither queued nor alive.
// With readRequested false it becomes a placeholder that LoadRemainingQueued reads later. outLive
// tells the caller that the object is already in use and must not be read over.
Object* PersistentManager::CreateForLoad(SerializedFile& file, const FileObjectKey& key, int32_t instanceID,
                                         bool readRequested, bool* outLive)
{
    LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
    auto it = m_IntegrationQueue.find(instanceID);
    if (it != m_IntegrationQueue.end())
    {
        // The flag is only ever raised here: a later request for a mere placeholder does not undo
        // a read that has been announced.
        if (readRequested)
            it->second.readRequested = true;
        return it->second.object;
    }
    // The main thread takes objects out of the queue and registers them under this lock, so
    // an object is always in one place or the other here (or waits, read, in a scene's awake
    // queue): a second copy would replace the live one under its instance ID and leave it
    // allocated and unreachable.
    auto awaiting = m_AwaitingScene.find(instanceID);
    if (Object* live = awaiting != m_AwaitingScene.end() ? awaiting->second : FindObjectByInstanceID(instanceID))
    {
        if (outLive)
            *outLive = true;
        return live;
    }
    Object* object = ProduceObject(file, key, instanceID);
    if (object == nullptr)
        return nullptr;
    IntegrationEntry entry;
    entry.instanceID = instanceID;
    entry.object = object;
    entry.readRequested = readRequested;
    m_IntegrationQueue[instanceID] = entry;
    return object;
}

// Creates and reads one object and leaves it in the queue, unregistered and not woken. The caller
// holds the loading lock; a null file means that it is looked up from the key.
Object* PersistentManager::LoadAndQueue(int32_t instanceID, const FileObjectKey& key, SerializedFile* file,
                                        bool isPersistent)
{
    if (file == nullptr)
        file = GetFileIfObjectAvailable(key.fileIndex, key.localID);
    if (file == nullptr)
        return nullptr;
    bool live = false;
    Object* object = CreateForLoad(*file, key, instanceID, true, &live);
    if (object == nullptr || live)
        return object;
    {
        // The main thread takes completed entries out of the queue meanwhile.
        LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
        auto it = m_IntegrationQueue.find(instanceID);
        // Already read by an earlier request, for example because the same ID was listed twice;
        // reading it again would overwrite a finished object.
        if (it != m_IntegrationQueue.end() && it->second.completed)
            return object;
    }
    const TypeTree* tree = nullptr;
    bool throughTree = false;
    // References inside the object are relative to its file, so the index is set for the duration
    // of the read and then put back to what an outer read had.
    int32_t previous = m_LoadingFileIndex;
    m_LoadingFileIndex = key.fileIndex;
    // This method does not hold the integration lock of its own during the read, which lets the
    // main thread take finished objects while a long one is still being read.
    file->ReadObject(key.localID, kLoadOnLoadingThread, isPersistent, *object, &tree, &throughTree);
    m_LoadingFileIndex = previous;
    LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
    // Comes before completed is set: once the flag is visible, the main thread may take the object
    // and wake it, so the loading thread must have finished with it.
    object->AwakeFromLoadThreaded();
    IntegrationEntry& entry = m_IntegrationQueue[instanceID];
    entry.typeTree = tree;
    entry.readThroughTypeTree = throughTree;
    entry.completed = true;
    return object;
}

// Hands out an object that can be pointed to without reading it, so two objects that refer to each
// other can be loaded without recursion. An object that is alive or queued is returned as it is;
// null means the file does not have it.
Object* PersistentManager::PreallocateObject(int32_t instanceID, int locks)
{
    if (Object* live = FindObjectByInstanceID(instanceID))
        return live;
    LockScope loading(m_LoadingMutex, locks, kLoadingLock);
    {
        LockScope integration(m_IntegrationMutex, locks, kIntegrationLock);
        auto it = m_IntegrationQueue.find(instanceID);
        if (it != m_IntegrationQueue.end())
            return it->second.object;
    }
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToFileObjectKey(instanceID, key))
        return nullptr;
    SerializedFile* file = GetFileIfObjectAvailable(key.fileIndex, key.localID);
    // Queued with readRequested false, which is the mark LoadRemainingQueued searches for.
    return file ? CreateForLoad(*file, key, instanceID, false) : nullptr;
}

// Reads placeholders until none are left. Reading one can queue more: if A refers to B and B to C,
// the first pass reads B, which creates C, and the second pass reads C.
void PersistentManager::LoadRemainingQueued(int locks)
{
    LockScope loading(m_LoadingMutex, locks, kLoadingLock);
    while (!m_AbortLoading.load())
    {
        // The IDs are copied first because reading inserts into the queue, and the main thread may
        // remove entries once the lock is free.
        std::vector<int32_t> pending;
        {
            LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
            for (auto& pair : m_IntegrationQueue)
                if (!pair.second.readRequested)
                    pending.push_back(pair.first);
        }
        if (pending.empty())
            return;
        std::vector<std::pair<FileObjectKey, int32_t>> ordered;
        for (int32_t id : pending)
        {
            FileObjectKey key;
            if (!m_Remapper.InstanceIDToFileObjectKey(id, key))
            {
                // No file object behind it any more: drop the placeholder.
                LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
                auto it = m_IntegrationQueue.find(id);
                if (it != m_IntegrationQueue.end())
                {
                    Object::DestroyAndFree(it->second.object);
                    m_IntegrationQueue.erase(it);
                }
                continue;
            }
            ordered.emplace_back(key, id);
        }
        // Reads follow the order of the file keys instead of the order of the instance IDs.
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [key, id] : ordered)
        {
            if (m_AbortLoading.load())
                return;
            if (LoadAndQueue(id, key, nullptr, true) == nullptr)
            {
                LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
                // A failed placeholder is marked as requested, or every further pass would find it
                // again and the loop would not end. It stays incomplete, so IntegrateLoadedObjects
                // destroys it.
                m_IntegrationQueue[id].readRequested = true;
            }
        }
    }
}

// Reads one object into the queue without registering or waking it. An entry whose read has
// already been requested is returned at once, even if the read is still under way; a mere
// placeholder goes on to be read.
Object* PersistentManager::LoadObject(int32_t instanceID, int locks)
{
    {
        LockScope lock(m_IntegrationMutex, locks, kIntegrationLock);
        auto it = m_IntegrationQueue.find(instanceID);
        if (it != m_IntegrationQueue.end() && it->second.readRequested)
            return it->second.object;
    }
    LockScope lock(m_LoadingMutex, locks, kLoadingLock);
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToFileObjectKey(instanceID, key))
        return nullptr;
    return LoadAndQueue(instanceID, key, nullptr, true);
}

// Delivers an object ready for use, trying the cheapest way first: the batch this thread is
// reading, then an object that a loading thread has finished, and last a blocking load of its own.
Object* PersistentManager::ReadObject(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    // A reference followed by a transfer function while this very thread reads a file (the
    // loading lock is recursive and the file index is only set under it): hand out the
    // object of the batch as it stands, created now when needed and read later by
    // LoadRemainingQueued. Taking or waking it here would wake it off the main thread.
    if (m_LoadingMutex.TryLock())
    {
        Object* inBatch = nullptr;
        // Because TryLock succeeded, an index set here belongs to this thread. If another thread
        // is loading, TryLock fails and the method goes on to look for a finished object.
        bool loadingHere = m_LoadingFileIndex != -1;
        bool unavailable = false;
        if (loadingHere)
        {
            inBatch = FindInIntegrationQueue(instanceID);
            // A reference to an object that is not there (no file object behind the ID,
            // its file missing or damaged, or the object not in it) is a null reference,
            // not a recursive load.
            FileObjectKey key;
            if (inBatch == nullptr && m_Remapper.InstanceIDToFileObjectKey(instanceID, key))
            {
                // The loading bit is passed because TryLock has taken that lock.
                inBatch = PreallocateObject(instanceID, kLoadingLock);
                if (inBatch == nullptr)
                    ReportUnopenedFile(key.fileIndex);
            }
            unavailable = inBatch == nullptr;
        }
        m_LoadingMutex.Unlock();
        // Within a read the answer is final, even when it is null; going on would end in the
        // recursion error below.
        if (loadingHere && (inBatch != nullptr || unavailable))
            return inBatch;
    }
    Object* taken = nullptr;
    {
        LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
        // Takes just this object, so a single request does not have to wake everything a
        // background load has finished so far.
        taken = TakeIntegratedObject(instanceID);
    }
    if (taken)
    {
        // Woken after the integration lock is released, as waking can run code that loads more.
        // Mode 3 is kDidLoadFromDisk combined with kDidLoadThreaded.
        AwakeFromLoadQueue::AwakeSingleObject(*taken, 3);
        return taken;
    }
    // Waits here for a load running on another thread.
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    if (m_LoadingFileIndex != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadObject(instanceID, kLoadingLock);
    // The read may have queued referenced objects as placeholders; they are read and woken
    // together with the requested one, so it does not point at unread objects.
    if (object)
        IntegrateAllLoadedObjects(kLoadingLock);
    else if (FileObjectKey key; m_Remapper.InstanceIDToFileObjectKey(instanceID, key))
        ReportUnopenedFile(key.fileIndex);
    return object;
}

// Replaces IDs that need no loading with 0 and does not remove them, so positions still match the
// caller's arrays: 12, 15, 18 with 15 alive becomes 12, 0, 18.
void PersistentManager::FilterAlreadyLoaded(std::vector<int32_t>& ids)
{
    {
        LockScope integration(m_IntegrationMutex, kNoLocks, kIntegrationLock);
        for (int32_t& id : ids)
            if (id != 0 && (m_IntegrationQueue.count(id) != 0 || m_AwaitingScene.count(id) != 0))
                id = 0;
    }
    // The second look must come after the first: objects leave the queue and are registered under
    // the integration lock, so one that moves in between is found here.
    for (int32_t& id : ids)
        if (id != 0 && FindObjectByInstanceID(id) != nullptr)
            id = 0;
}

// Loads a list of IDs into the queue and leaves registering and waking to the main thread. IDs
// that are loaded or unknown are skipped, and an ID listed twice is read once.
void PersistentManager::LoadObjectsInBackground(const int32_t* instanceIDs, int count, LoadProgress* progress,
                                                bool sortByFile, int locks)
{
    if (count <= 0 || instanceIDs == nullptr)
        return;
    LockScope lock(m_LoadingMutex, locks, kLoadingLock);
    std::vector<int32_t> ids(instanceIDs, instanceIDs + count);
    FilterAlreadyLoaded(ids);
    std::vector<std::pair<FileObjectKey, int32_t>> ordered;
    ordered.reserve(ids.size());
    for (int32_t id : ids)
    {
        // Skipped entries keep this key and the ID 0; they stay in the list so that progress still
        // counts them.
        FileObjectKey key{-1, 0};
        if (id != 0 && !m_Remapper.InstanceIDToFileObjectKey(id, key))
            id = 0;
        ordered.emplace_back(key, id);
    }
    if (sortByFile)
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, id] : ordered)
    {
        if (m_AbortLoading.load())
            break;
        // Counted before the skip below, so the progress reaches its total even if everything was
        // loaded already.
        if (progress)
            progress->Advance(1.0f);
        if (id == 0)
            continue;
        Object* object = LoadAndQueue(id, key, nullptr, true);
        if (object && progress)
            progress->NotifyLoaded(*object);
    }
    // Reads what the listed objects refer to, where that was queued as placeholders on the way.
    LoadRemainingQueued(locks | kLoadingLock);
}

// Returns true on failure and false on success. A negative count loads the whole file, otherwise
// the listed identifiers. Option bit 1 gives the objects a reserved range of instance IDs and
// reads them as not persistent; bit 2 also loads the objects they refer to.
bool PersistentManager::LoadFileThreaded(const char* path, const int64_t* localIdentifiers, int32_t* outInstanceIDs,
                                         int count, uint32_t options, LoadProgress* progress, int locks)
{
    LockScope lock(m_LoadingMutex, locks, kLoadingLock);
    // Saved because loads can nest; each way out below puts the earlier value back, so the option
    // does not leak into the caller's load.
    bool previousLoadReferenced = m_LoadReferencedObjects;
    if (options & 2)
        m_LoadReferencedObjects = true;
    int32_t index = AddPathNameInternal(path, true);
    SerializedFile* file = GetSerializedFile(index, kLoadingLock);
    if (file == nullptr)
    {
        m_LoadReferencedObjects = previousLoadReferenced;
        return true;
    }
    // Whole-file loads read forward through large read-ahead blocks.
    ScopedReadAheadCacher readAhead(*file, RemapToAbsolutePath(FileIndexToPathName(index).c_str()).c_str());

    std::vector<int64_t> identifiers;
    if (count < 0)
    {
        GetLoadableLocalIdentifiers(path, identifiers);
        // Only a whole-file load adds to the total, as its size is not known before; with an
        // explicit list the total is the caller's concern.
        if (progress)
            progress->total += float(identifiers.size());
    }
    else if (localIdentifiers != nullptr)
        identifiers.assign(localIdentifiers, localIdentifiers + count);
    std::vector<int32_t> ids(identifiers.size(), 0);
    bool fresh = (options & 1) != 0;
    if (fresh)
    {
        // The range is sized by the largest local identifier, not by the number of objects:
        // identifiers 1, 2 and 900 need room up to 900.
        int64_t largest = 0;
        for (int64_t id : identifiers)
            largest = std::max(largest, id);
        int32_t first, last;
        if (!m_Remapper.ReserveInstanceIDRange(largest, index, first, last))
        {
            ErrorStringFormat("The file '%s' names an object (local identifier %lld) beyond the instance IDs left; "
                              "it is not loaded.",
                              path, static_cast<long long>(largest));
            m_LoadReferencedObjects = previousLoadReferenced;
            return true;
        }
        // Has to run while the range is reserved, so that the IDs can be taken from it.
        for (size_t i = 0; i < identifiers.size(); ++i)
            ids[i] = m_Remapper.GetOrCreateInstanceID(FileObjectKey{index, identifiers[i]});
    }
    else
    {
        for (size_t i = 0; i < identifiers.size(); ++i)
            ids[i] = m_Remapper.GetOrCreateInstanceID(FileObjectKey{index, identifiers[i]});
        // Objects that are loaded already become 0, and outInstanceIDs reports that 0 for them as
        // well.
        FilterAlreadyLoaded(ids);
    }
    for (size_t i = 0; i < identifiers.size() && !m_AbortLoading.load(); ++i)
    {
        if (progress)
            progress->Advance(1.0f);
        if (ids[i] == 0)
            continue;
        // The file is passed along to save a lookup per object; the last argument is false for a
        // load with reserved IDs, whose objects are not tied to the file as persistent ones.
        Object* object = LoadAndQueue(ids[i], FileObjectKey{index, identifiers[i]}, file, !fresh);
        if (object && progress)
            progress->NotifyLoaded(*object);
    }
    LoadRemainingQueued(kLoadingLock);
    // Released only after the placeholders are read, since their references may still ask for IDs
    // in the range.
    if (fresh)
        m_Remapper.ClearReservedRange();
    // Writes one entry per identifier, so for a whole-file load the caller's array must have room
    // for every loadable object of the file.
    if (outInstanceIDs)
        for (size_t i = 0; i < ids.size(); ++i)
            outInstanceIDs[i] = ids[i];
    m_LoadReferencedObjects = previousLoadReferenced;
    return false;
}

// Loads and wakes everything in one call, so it belongs on the main thread. A file that does not
// open loads nothing, but objects already waiting in the queue are still integrated.
void PersistentManager::LoadEntireFile(const char* path)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    LoadProgress progress;
    LoadFileThreaded(path, nullptr, nullptr, -1, 0, &progress, kLoadingLock);
    IntegrateLoadedObjects();
}

void PersistentManager::IntegrateAllLoadedObjects(int locks)
{
    // Reading the remaining placeholders needs the loading lock, which is always taken
    // before the integration lock.
    LockScope loading(m_LoadingMutex, locks, kLoadingLock);
    LockScope lock(m_IntegrationMutex, locks, kIntegrationLock);
    // Repeats because waking objects can start further loads that fill the queue again.
    while (!m_IntegrationQueue.empty())
    {
        LoadRemainingQueued(locks | kLoadingLock | kIntegrationLock);
        IntegrateLoadedObjects();
    }
}

void PersistentManager::IntegrateLoadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
        for (auto& pair : m_IntegrationQueue)
        {
            if (pair.second.completed)
                queue.Add(*pair.second.object);
            else
                Object::DestroyAndFree(pair.second.object); // a placeholder that could not be read
        }
        // Emptying the queue and registering the IDs share one lock, so a loading thread finds
        // each object in one place or the other and creates no second copy.
        m_IntegrationQueue.clear();
        queue.RegisterObjectInstanceIDs();
    }
    // Woken only after every object of the batch is registered, so they can find each other by ID
    // while waking.
    queue.PersistentManagerAwakeFromLoad(3);
}

// Reads the stored state into the existing object, so pointers to it stay valid. It goes through
// the same steps as a load, reading, threaded awake and main-thread awake, and then integrates
// whatever the new references brought in.
bool PersistentManager::RereadFromFile(Object& object)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    FileObjectKey key;
    if (!m_Remapper.InstanceIDToFileObjectKey(object.GetInstanceID(), key))
    {
        ErrorStringFormat("Trying to reload asset from disk that is not stored on disk (instance ID %d)",
                          object.GetInstanceID());
        return false;
    }
    SerializedFile* file = GetFileIfObjectAvailable(key.fileIndex, key.localID);
    if (file == nullptr)
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return false;
    }
    // Set for the read alone and restored before waking, because a ReadObject call made while
    // waking would otherwise be taken for a reference within a read.
    int32_t previous = m_LoadingFileIndex;
    m_LoadingFileIndex = key.fileIndex;
    // Read as a load reads it; the wake below does the main-thread part.
    file->ReadObject(key.localID, kLoadOnLoadingThread, true, object, nullptr, nullptr);
    m_LoadingFileIndex = previous;
    object.AwakeFromLoadThreaded();
    AwakeFromLoadQueue::AwakeSingleObject(object, 3);
    IntegrateAllLoadedObjects(kLoadingLock);
    return true;
}

// Cuts the link between an instance ID and its file. Mode 1 also marks the object as destroyed in
// the file, so later loads pass over it. An object that is not loaded loses its mapping too, while
// a live one that is not persistent is left alone.
void PersistentManager::DetachFromFile(int32_t instanceID, int mode)
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    Object* object = FindObjectByInstanceID(instanceID);
    if (object && !object->IsPersistent())
        return;
    FileObjectKey key;
    if (mode == 1 && m_Remapper.InstanceIDToFileObjectKey(instanceID, key) && key.fileIndex >= 0 &&
        size_t(key.fileIndex) < m_FileSlots.size())
    {
        FileSlot& slot = GetFileSlot(key.fileIndex);
        if (slot.destroyedObjects == nullptr)
            slot.destroyedObjects = KOLVI_NEW(dynamic_array<int64_t>, m_Label)(m_Label);
        // Recorded before the mapping is removed, since the mapping is what tells the file and
        // local identifier.
        slot.destroyedObjects->push_back(key.localID);
    }
    m_Remapper.RemoveInstanceID(instanceID);
    if (object)
        Object::SetPersistent(object, false);
}

// On success the lock stays held for the caller; IntegrateOne expects it and releases it.
bool PersistentManager::TryLockIntegration()
{
    return m_IntegrationMutex.TryLock();
}

// The caller holds the integration lock. An entry that is still being read is left in the queue
// and gives null; a finished one is removed and registered within the same lock, so it cannot be
// missed in between.
Object* PersistentManager::TakeIntegratedObject(int32_t instanceID)
{
    auto it = m_IntegrationQueue.find(instanceID);
    if (it == m_IntegrationQueue.end() || !it->second.completed)
        return nullptr;
    Object* object = it->second.object;
    m_IntegrationQueue.erase(it);
    Object::RegisterInstanceID(object);
    return object;
}

// Entered with the integration lock held, as after TryLockIntegration. The lock is released before
// waking, so a loading thread can go on and the woken object may itself load.
void PersistentManager::IntegrateOne(int32_t instanceID)
{
    Object* object = TakeIntegratedObject(instanceID);
    m_IntegrationMutex.Unlock();
    if (object)
        AwakeFromLoadQueue::AwakeSingleObject(*object, 3);
}

// Gives finished objects only and leaves them in the queue, whereas FindInIntegrationQueue also
// returns placeholders that have not been read.
Object* PersistentManager::GetIntegratedObject(int32_t instanceID)
{
    LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
    auto it = m_IntegrationQueue.find(instanceID);
    return it != m_IntegrationQueue.end() && it->second.completed ? it->second.object : nullptr;
}

Object* PersistentManager::FindInIntegrationQueue(int32_t instanceID, int locks)
{
    LockScope lock(m_IntegrationMutex, locks, kIntegrationLock);
    auto it = m_IntegrationQueue.find(instanceID);
    return it != m_IntegrationQueue.end() ? it->second.object : nullptr;
}

// Hands objects over to a scene's awake queue. From here until RegisterAwakeQueue they are neither
// in the integration queue nor registered, so m_AwaitingScene records them and CreateForLoad can
// still find them.
void PersistentManager::MoveIntegratedToAwakeQueue(const int32_t* instanceIDs, int count, AwakeFromLoadQueue& queue,
                                                   int locks)
{
    LockScope lock(m_IntegrationMutex, locks, kIntegrationLock);
    for (int i = 0; i < count; ++i)
    {
        auto it = m_IntegrationQueue.find(instanceIDs[i]);
        // An ID that is not queued, such as the 0 of a skipped object, is passed over.
        if (it == m_IntegrationQueue.end())
            continue;
        queue.Add(*it->second.object);
        m_AwaitingScene[it->first] = it->second.object;
        m_IntegrationQueue.erase(it);
    }
}

// Ends the waiting that MoveIntegratedToAwakeQueue began. Registering and forgetting happen under
// one lock, so a loading thread sees each object without a gap.
void PersistentManager::RegisterAwakeQueue(AwakeFromLoadQueue& queue)
{
    LockScope lock(m_IntegrationMutex, kNoLocks, kIntegrationLock);
    queue.RegisterObjectInstanceIDs();
    for (int i = 0; i < AwakeFromLoadQueue::kMaxQueues; ++i)
        for (const AwakeFromLoadQueue::Item& item : queue.GetQueue(i))
        {
            auto it = m_AwaitingScene.find(item.instanceID);
            // The pointer is compared as well, so a record that holds a different object under
            // this ID is kept.
            if (it != m_AwaitingScene.end() && it->second == item.object)
                m_AwaitingScene.erase(it);
        }
}

// Passes on the queued IDs in the order of the awake queues, so managers come before game objects
// and scripts last. The local queue is used only for sorting and wakes nothing; the entries stay
// in the integration queue until they are taken one by one.
void PersistentManager::CopyFinishedToTimeSliceQueue(PushInstanceIDFunction push, void* target, int locks)
{
    LockScope lock(m_IntegrationMutex, locks, kIntegrationLock);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (auto& pair : m_IntegrationQueue)
        queue.Add(*pair.second.object);
    for (int i = 0; i < AwakeFromLoadQueue::kMaxQueues; ++i)
        for (const AwakeFromLoadQueue::Item& item : queue.GetQueue(i))
            push(target, item.instanceID);
}

// Closes the files that nothing holds open. Their indices and instance IDs remain, so a later
// request opens them again through GetFileSlot.
void PersistentManager::UnloadUnusedStreams()
{
    LockScope lock(m_LoadingMutex, kNoLocks, kLoadingLock);
    int closed = 0;
    int open = 0;
    for (size_t i = 0; i < m_FileSlots.size(); ++i)
    {
        FileSlot& slot = m_FileSlots[i];
        if (slot.file == nullptr)
            continue;
        bool kept = slot.file->GetKeepFlag(0) || slot.file->GetKeepFlag(1);
        // A file with destroyed objects stays open, because closing the slot here also drops that
        // list and the objects would become loadable again.
        if (!kept && (slot.destroyedObjects == nullptr || slot.destroyedObjects->empty()))
        {
            CloseSlot(slot, true);
            // Cleared together with the file they describe and filled again when it is reopened.
            m_GlobalToLocal[i].clear();
            m_LocalToGlobal[i].clear();
            ++closed;
        }
        else
            ++open;
    }
    LogPrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, open);
}

/*
 * Maps instance IDs to live objects and takes objects from creation to deletion. Produce runs a
 * type's factory, gives the object an ID and enters it in the map, except in the mode that leaves
 * registration to the loader; CreateObjectFromCode adds reset and awake on top. DestroyAndFree
 * goes the other way: listeners, scripting wrapper, cleanup, map entry, then memory. Look-ups and
 * registration share one recursive lock, so code holding LockObjectCreation can call both. The
 * event lists, restriction bits and wake list are not covered by that lock.
 */
#include "Runtime/BaseClasses/BaseObject.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectWakeScope.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

static_assert(kMemLabelCount < (1 << Object::kMemLabelBits), "memory labels must fit the flags word");

namespace
{
    // The map's lock, taken by every instance-ID look-up: recursive, as the holders of
    // LockObjectCreation expect (they create and look up objects under it), and one atomic
    // exchange each way when nobody else holds it. The holding thread is known by an owner
    // word; others wait on the state word (0 free, 1 held, 2 held with waiters), woken by the
    // unlock that finds waiters.
    class InstanceIDMapLock
    {
      public:
        void Lock()
        {
            const void* self = ThisThread();
            // Only this thread ever stores its own mark: a relaxed read tells whether it holds
            // the lock.
            if (m_Owner.load(std::memory_order_relaxed) == self)
            {
                // Re-entry only counts, so three Lock calls need three Unlock calls before another
                // thread gets in.
                ++m_Depth;
                return;
            }
            int expected = kFree;
            if (!m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
                LockContended();
            m_Owner.store(self, std::memory_order_relaxed);
            m_Depth = 1;
        }
        void Unlock()
        {
            if (--m_Depth != 0)
                return;
            // The owner is cleared while the lock is still held; after the exchange this store
            // could wipe out the next holder's mark.
            m_Owner.store(nullptr, std::memory_order_relaxed);
            if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
                m_State.notify_one();
        }

        class AutoLock
        {
          public:
            explicit AutoLock(InstanceIDMapLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
            ~AutoLock() { m_Lock.Unlock(); }
            AutoLock(const AutoLock&) = delete;
            AutoLock& operator=(const AutoLock&) = delete;

          private:
            InstanceIDMapLock& m_Lock;
        };

      private:
        enum State : int
        {
            kFree = 0,
            kHeld = 1,
            kHeldWithWaiters = 2,
        };

        // A waiter marks the lock as waited for each time it tries, so that the unlock that
        // lets it in wakes the next one too.
        void LockContended()
        {
            // When the exchange returns 0, this thread holds the lock in state 2, so its unlock
            // may notify with nobody waiting, which is harmless. If the holder unlocks between the
            // exchange and the wait, the state is no longer 2 and wait returns at once, so no
            // wake-up is missed.
            while (m_State.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
                m_State.wait(kHeldWithWaiters, std::memory_order_relaxed);
        }

        static const void* ThisThread()
        {
            // A thread_local variable has a different address in each running thread, so the
            // address identifies the thread without a system call for its ID.
            static thread_local char t_Mark;
            return &t_Mark;
        }

        std::atomic<const void*> m_Owner{nullptr};
        uint32_t m_Depth = 0;
        std::atomic<int> m_State{kFree};
    };

    struct InstanceIDMap
    {
        InstanceIDMapLock mutex;
        std::unordered_map<int32_t, Object*> objects;
    };

    InstanceIDMap& GetInstanceIDMap()
    {
        // Allocated once and not deleted, so look-ups made by destructors of other statics at exit
        // still find a valid map.
        static InstanceIDMap* s_Map = new InstanceIDMap();
        return *s_Map;
    }

    std::atomic<int32_t> g_RuntimeInstanceIDCounter{-10};
    uint32_t g_ObjectOperationRestrictions = 0;
    bool g_IsPlaying = true;
    Object::PersistentObjectDestroyedCallback g_PersistentObjectDestroyed = nullptr;

    Kolvi::Type g_TypeRecord_Object;
} // namespace

const Kolvi::Type* Object::GetTypeStatic()
{
    return &g_TypeRecord_Object;
}

void RegisterClass_Object()
{
    TypeRegistrationDesc desc;
    desc.type = &g_TypeRecord_Object;
    desc.base = nullptr;
    desc.className = "Object";
    desc.module = "Core";
    desc.persistentTypeID = kPersistentTypeID_Object;
    desc.size = sizeof(Object);
    desc.isAbstract = true;
    RegisterObjectType(desc);
}

// Pair each call with one UnlockObjectCreation on the same thread. Until the last one, look-ups
// and registrations from other threads wait.
void LockObjectCreation()
{
    GetInstanceIDMap().mutex.Lock();
}

void UnlockObjectCreation()
{
    GetInstanceIDMap().mutex.Unlock();
}

Object::Object(MemLabelId label, ObjectCreationMode mode)
{
    // Starts the entire flags word afresh: the label goes into the low bits, and the persistent
    // and hide flags begin as 0.
    m_Flags = static_cast<uint32_t>(label.identifier) & ((1u << kMemLabelBits) - 1);
    // The final type is not known yet, because a virtual call in this constructor reaches only
    // Object's own version. RegisterInstanceIDLocked or Produce stores the real index later.
    SetRuntimeTypeIndex(kNoRuntimeTypeIndexInFlags);
}

Object::~Object()
{
    KOLVI_FREE(kMemBaseObject, m_Events);
}

const Kolvi::Type* Object::GetTypeVirtualInternal() const
{
    return &g_TypeRecord_Object;
}

const Kolvi::Type* Object::GetType() const
{
    const Kolvi::Type* type = Kolvi::Type::FindTypeByRuntimeTypeIndex(GetRuntimeTypeIndex());
    // The virtual call answers for objects whose index does not lead to a type, such as before it
    // has been set.
    return type != nullptr ? type : GetTypeVirtualInternal();
}

// An exact match: an object of a type derived from `type` gives false.
bool Object::Is(const Kolvi::Type* type) const
{
    return GetType() == type;
}

bool Object::IsScriptBackedType() const
{
    return TypeManager::IsScriptBackedRuntimeTypeIndex(GetRuntimeTypeIndex());
}

void Object::MainThreadCleanup() {}
void Object::AwakeFromLoad(AwakeFromLoadMode) {}
void Object::AwakeFromLoadThreaded() {}
void Object::CheckConsistency() {}
void Object::Reset() {}
void Object::ResetFromContext() {}
bool Object::IsScriptBacked() const
{
    return false;
}
const char* Object::GetName() const
{
    return "";
}
void Object::SetName(const char*) {}
bool Object::ShouldIgnoreInUnusedAssetScan() const
{
    return false;
}

void Object::SetHideFlags(uint32_t hideFlags)
{
    SetHideFlagsObjectOnly(hideFlags);
}

void Object::SetHideFlagsObjectOnly(uint32_t hideFlags)
{
    // Bits outside kHideFlagsMask are dropped, so they cannot spill into the other fields sharing
    // the word.
    m_Flags = (m_Flags & ~(kHideFlagsMask << kHideFlagsShift)) | ((hideFlags & kHideFlagsMask) << kHideFlagsShift);
}

// Reports the fixed size of the type; memory the object holds elsewhere, such as its event array,
// is not included.
size_t Object::GetRuntimeMemorySize() const
{
    const Kolvi::Type* type = GetType();
    return type != nullptr ? type->GetSize() : sizeof(Object);
}

KOLVI_SERVICE(ScriptingWrapperService, NullScriptingWrapperService, Subsystem::kScripting)

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    // The old wrapper is released with its own handle before the fields are overwritten. Passing
    // null therefore just releases it, and passing the object already cached changes nothing.
    if (m_CachedScriptingObject != nullptr && m_CachedScriptingObject != object)
    {
        ScriptingWrapperService::Get().ReleaseWrapper(m_CachedScriptingObject, m_ScriptingHandle);
        m_CachedScriptingObject = nullptr;
        m_ScriptingHandle = -1;
        m_ScriptingMode = 0;
    }
    if (object == nullptr || object == m_CachedScriptingObject)
        return;
    m_CachedScriptingObject = object;
    m_ScriptingHandle = ScriptingWrapperService::Get().AcquireHandle(object);
    m_ScriptingMode = 2;
}

bool Object::HasPerInstanceSerializationLayout() const
{
    return false;
}

void Object::VirtualRedirectTransfer(BinaryStreamWrite&) {}
void Object::VirtualRedirectTransfer(BinaryStreamRead&) {}
void Object::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
void Object::VirtualRedirectTransfer(TypeTreeBuilder&) {}
void Object::VirtualRedirectTransfer(SafeBinaryRead&) {}

void Object::SetPersistent(Object* object, bool persistent)
{
    if (object == nullptr)
        return;
    if (persistent)
        object->m_Flags |= kPersistentBit;
    else
        object->m_Flags &= ~kPersistentBit;
}

int32_t Object::AllocateRuntimeInstanceID()
{
    // fetch_add returns the value before the step, hence the second - 2. Starting from -10, this
    // yields -12, -14, -16 and so on, without needing the map lock.
    return g_RuntimeInstanceIDCounter.fetch_add(-2) - 2;
}

// The caller holds the map lock and has set m_InstanceID. The object must be fully constructed, so
// that the virtual call gives its final type. An entry already stored under the same ID is
// replaced.
void Object::RegisterInstanceIDLocked(Object* object)
{
    const Kolvi::Type* type = object->GetTypeVirtualInternal();
    if (type->IsRegistered())
        object->SetRuntimeTypeIndex(type->GetRuntimeTypeIndex());
    GetInstanceIDMap().objects[object->m_InstanceID] = object;
}

void Object::RegisterInstanceID(Object* object)
{
    LockObjectCreation();
    RegisterInstanceIDLocked(object);
    UnlockObjectCreation();
}

// Null is handed back unchanged, so the result of a failed creation can be passed in directly.
Object* Object::AssignNewInstanceID(Object* object)
{
    if (object == nullptr)
        return nullptr;
    LockObjectCreation();
    object->m_InstanceID = AllocateRuntimeInstanceID();
    RegisterInstanceIDLocked(object);
    UnlockObjectCreation();
    return object;
}

// An instanceID of 0 asks for a new runtime ID. The result is null when the type is null,
// unregistered or has no factory, when the ID is already in the map, or when the factory returns
// null.
Object* Object::Produce(const Kolvi::Type* type, int32_t instanceID, MemLabelId label, ObjectCreationMode mode)
{
    if (type == nullptr || !type->IsRegistered() || type->GetFactory() == nullptr)
        return nullptr;
    if (instanceID != 0 && FindObjectByInstanceID(instanceID) != nullptr)
    {
        ErrorStringFormat("Object::Produce: an object with instance ID %d already exists", instanceID);
        return nullptr;
    }
    Object* object = type->GetFactory()(label, mode);
    if (object == nullptr)
        return nullptr;
    if (mode == kCreateObjectFromNonMainThread)
    {
        // The loader registers the object once it is complete.
        object->m_InstanceID = instanceID != 0 ? instanceID : AllocateRuntimeInstanceID();
        // Registration would set this, but it is skipped here and GetType needs it before then.
        // Until the loader registers the object, FindObjectByInstanceID does not find it.
        object->SetRuntimeTypeIndex(type->GetRuntimeTypeIndex());
        return object;
    }
    LockObjectCreation();
    object->m_InstanceID = instanceID != 0 ? instanceID : AllocateRuntimeInstanceID();
    RegisterInstanceIDLocked(object);
    UnlockObjectCreation();
    return object;
}

Object* Object::ProduceByName(const char* className, MemLabelId label)
{
    return Produce(Kolvi::Type::FindTypeByName(className), 0, label);
}

void Object::ResetAndAwake(AwakeFromLoadMode mode)
{
    Reset();
    ResetFromContext();
    AwakeFromLoad(mode);
}

void DeleteObjectInternal(Object* object)
{
    // The callback runs before the map entry is removed and the destructor starts, so it can still
    // use the object.
    if (object->IsPersistent() && g_PersistentObjectDestroyed != nullptr)
        g_PersistentObjectDestroyed(object);
    LockObjectCreation();
    auto& objects = GetInstanceIDMap().objects;
    auto it = objects.find(object->m_InstanceID);
    // An object that was never registered, or whose ID now belongs to another one, must not remove
    // the other object's entry.
    if (it != objects.end() && it->second == object)
        objects.erase(it);
    UnlockObjectCreation();
    // The label is stored in the object itself, so it is read before the destructor runs.
    MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    MemFree(object, label);
}

void Object::DestroyAndFree(Object* object)
{
    if (object == nullptr)
        return;
    // Listeners go first, while the object still has its wrapper and its cleanup has not started.
    // The wrapper is released before MainThreadCleanup, so that override runs with no cached
    // scripting object unless a new one is set.
    object->InvokeEvent(kObjectEventDestroy);
    if (object->GetCachedScriptingObject() != nullptr)
        object->SetCachedScriptingObject(nullptr);
    object->MainThreadCleanup();
    DeleteObjectInternal(object);
}

// Skips the destroy event, the wrapper release and MainThreadCleanup; the callback for persistent
// objects still runs.
void Object::DeleteObjectNoCleanup(Object* object)
{
    if (object == nullptr)
        return;
    DeleteObjectInternal(object);
}

// There is one slot: a new callback replaces the old one, and null turns the notification off.
void Object::SetPersistentObjectDestroyedCallback(PersistentObjectDestroyedCallback callback)
{
    g_PersistentObjectDestroyed = callback;
}

Object* Object::IDToPointer(int32_t instanceID)
{
    return FindObjectByInstanceID(instanceID);
}

Object* FindObjectByInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    InstanceIDMap& map = GetInstanceIDMap();
    InstanceIDMapLock::AutoLock lock(map.mutex);
    auto it = map.objects.find(instanceID);
    return it == map.objects.end() ? nullptr : it->second;
}

// Sets the IDs of live objects to 0 and keeps the rest, so what remains nonzero has no object.
// With only 5 live, {5, 7, 0} becomes {0, 7, 0}. Length and order stay the same, and one lock
// covers the entire batch.
void FilterLiveInstanceIDs(std::vector<int32_t>& ids)
{
    InstanceIDMap& map = GetInstanceIDMap();
    InstanceIDMapLock::AutoLock lock(map.mutex);
    for (int32_t& id : ids)
    {
        if (id != 0 && map.objects.count(id) != 0)
            id = 0;
    }
}

void Object::FindAllDerivedObjects(const Kolvi::Type* type, std::vector<Object*>& out, bool sortByInstanceID)
{
    // Results are appended, and only the part from here on is sorted; what the caller already had
    // in the vector stays as it was.
    size_t first = out.size();
    InstanceIDMap& map = GetInstanceIDMap();
    {
        InstanceIDMapLock::AutoLock lock(map.mutex);
        for (const auto& entry : map.objects)
        {
            Object* object = entry.second;
            if (type == nullptr)
            {
                out.push_back(object);
                continue;
            }
            uint32_t index = object->GetRuntimeTypeIndex();
            // One comparison tests a range of type indices. With a type index of 10 and a count of
            // 3, 10 to 12 pass, while 9 wraps to a huge unsigned value and fails.
            if ((index - type->GetRuntimeTypeIndex()) < type->GetDescendantCount())
                out.push_back(object);
        }
    }
    // Runs after the lock is released, to hold it for less time. Ascending order puts newer
    // runtime IDs first: -14 comes before -12.
    if (sortByInstanceID)
        std::sort(out.begin() + first, out.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::FindAllDerivedObjectIDs(const Kolvi::Type* type, std::vector<int32_t>& out, bool sortByInstanceID)
{
    std::vector<Object*> objects;
    FindAllDerivedObjects(type, objects, sortByInstanceID);
    for (Object* object : objects)
        out.push_back(object->GetInstanceID());
}

size_t Object::GetLiveObjectCount()
{
    InstanceIDMap& map = GetInstanceIDMap();
    InstanceIDMapLock::AutoLock lock(map.mutex);
    return map.objects.size();
}

// The same pair of callback and userData is kept once; the same callback with other userData is a
// separate entry. The array grows from 0 to 4, 8, 16 and so on, and the old array is freed after
// its entries are copied.
void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    if (HasEvent(callback, userData))
        return;
    if (m_EventCount == m_EventCapacity)
    {
        int32_t capacity = m_EventCapacity == 0 ? 4 : m_EventCapacity * 2;
        EventEntry* events = static_cast<EventEntry*>(KOLVI_MALLOC(kMemBaseObject, sizeof(EventEntry) * capacity));
        if (m_EventCount != 0)
            std::memcpy(events, m_Events, sizeof(EventEntry) * m_EventCount);
        KOLVI_FREE(kMemBaseObject, m_Events);
        m_Events = events;
        m_EventCapacity = capacity;
    }
    m_Events[m_EventCount++] = EventEntry{callback, userData};
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    for (int32_t i = 0; i < m_EventCount; ++i)
    {
        if (m_Events[i].callback == callback && m_Events[i].userData == userData)
        {
            // Closing the gap keeps the remaining callbacks in the order they were added: removing
            // index 1 of 4 moves two entries down. The capacity stays.
            std::memmove(m_Events + i, m_Events + i + 1, sizeof(EventEntry) * (m_EventCount - i - 1));
            --m_EventCount;
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (int32_t i = 0; i < m_EventCount; ++i)
    {
        if (m_Events[i].callback == callback && m_Events[i].userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int eventKind)
{
    // A callback may remove itself (or others); walk a snapshot.
    if (m_EventCount == 0)
        return;
    std::vector<EventEntry> snapshot(m_Events, m_Events + m_EventCount);
    for (const EventEntry& entry : snapshot)
    {
        // Skips an entry that an earlier callback in this round has removed. Entries added during
        // the round are not in the snapshot and wait for the next event.
        if (HasEvent(entry.callback, entry.userData))
            entry.callback(entry.userData, this, eventKind);
    }
}

void Object::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    // A restricted message is dropped after the error is logged, not queued, and data is left
    // unchanged.
    if ((g_ObjectOperationRestrictions & kDisallowSendMessage) != 0)
    {
        ErrorStringFormat("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate (%s: %s)",
                          GetName(), message.GetName());
        return;
    }
    GetMessageHandler().HandleMessage(this, message.messageID, data);
}

uint32_t GetObjectOperationRestrictions()
{
    return g_ObjectOperationRestrictions;
}

// Replaces the entire set of bits instead of adding to it, and returns the old set so that the
// caller can put it back afterwards.
uint32_t SetObjectOperationRestrictions(uint32_t bits)
{
    uint32_t previous = g_ObjectOperationRestrictions;
    g_ObjectOperationRestrictions = bits;
    return previous;
}

namespace
{
    std::vector<int32_t>& WakingObjectIDs()
    {
        // Used as a stack with the innermost waking object last; an ID can appear twice when its
        // scopes nest.
        static std::vector<int32_t> ids;
        return ids;
    }
} // namespace

ObjectWakeScope::ObjectWakeScope(Object& object)
{
    WakingObjectIDs().push_back(object.GetInstanceID());
}

ObjectWakeScope::~ObjectWakeScope()
{
    // Removes the last entry without checking whose it is, so scopes must end in reverse order of
    // creation, as local variables do.
    WakingObjectIDs().pop_back();
}

// The reference shows the current list, which changes as scopes open and close; copy it to keep a
// state.
const std::vector<int32_t>& GetWakingObjectIDs()
{
    return WakingObjectIDs();
}

Object* CreateObjectFromCode(const Kolvi::Type* type, MemLabelId label)
{
    Object* object = Object::Produce(type, 0, label);
    if (object == nullptr)
        return nullptr;
    // Reset runs before the scope opens, so the object is listed as waking only during
    // AwakeFromLoad. The scope closes on return.
    object->Reset();
    const ObjectWakeScope waking(*object);
    object->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return object;
}

bool IsPlaying()
{
    return g_IsPlaying;
}

void SetIsPlaying(bool playing)
{
    g_IsPlaying = playing;
}

/*
 * Collects loaded objects into numbered queues by type and wakes them queue by queue, lowest
 * number first, so that objects of one kind are ready before those that wake later. Add picks the
 * queue, RegisterObjectInstanceIDs makes the objects findable by ID, and a wake pass then resolves
 * references, checks consistency and wakes. After registration, items are looked up by instance ID
 * rather than by stored pointer, so objects that are gone by then are skipped.
 */
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

#include "Runtime/Serialize/ScriptLoadingService.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectWakeScope.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <map>

namespace
{
    // Mode used by the persistent manager after loading from disk (loaded, threaded).
    constexpr int kAwakeLoadedFromDiskMode = kDidLoadFromDisk | kDidLoadThreaded;

    // Built on first use, so it is ready even for a registration made during static
    // initialization. It has no lock of its own.
    std::map<const Kolvi::Type*, int>& QueueTable()
    {
        static std::map<const Kolvi::Type*, int> table;
        return table;
    }

    // Wakes one object with the caller's script context hidden from it.
    void AwakeWithClearedScriptContext(Object& object, int mode)
    {
        ScriptLoadingService& scripting = ScriptLoadingService::Get();
        void* saved = scripting.SaveAndClearScriptContext();
        // Lives until the function returns, so it covers both the wake and the restore of the
        // script context.
        const ObjectWakeScope waking(object);
        object.AwakeFromLoad(AwakeFromLoadMode(mode));
        scripting.RestoreScriptContext(saved);
    }

    // A name with no known type gives false, so GetQueueIndex simply falls through to its next
    // rule.
    bool DerivesFromNamed(const Kolvi::Type* type, const char* name)
    {
        const Kolvi::Type* base = FindTypeByName(name);
        return base && type->IsDerivedFrom(base);
    }
} // namespace

void AwakeFromLoadQueue::RegisterQueueIndex(const Kolvi::Type* type, int queue)
{
    if (type == nullptr || queue < 0 || queue >= kMaxQueues)
    {
        AssertMsg(false, "Awake queue index %d out of range", queue);
        return;
    }
    // A second registration for the same type replaces the first.
    QueueTable()[type] = queue;
}

void AwakeFromLoadQueue::RegisterAwakeQueueIndices()
{
    static const struct
    {
        const char* name;
        int queue;
    } kEntries[] = {
        {"GameObject", 1}, {"Shader", 4},       {"Material", 5},        {"Canvas", 8},
        {"Rigidbody", 11}, {"Rigidbody2D", 11}, {"ParticleSystem", 15}, {"Animator", 17},
    };
    // Names without a type are skipped, so the types must be registered before this runs. The
    // numbers set the order: Rigidbody at 11 wakes before a Collider at 13.
    for (const auto& entry : kEntries)
        if (const Kolvi::Type* type = FindTypeByName(entry.name))
            RegisterQueueIndex(type, entry.queue);
}

KOLVI_SERVICE(ScriptLoadingService, NullScriptLoadingService, Subsystem::kScripting)

int AwakeFromLoadQueue::GetQueueIndex(const Kolvi::Type* type)
{
    if (type == nullptr)
        return 7;
    // The table matches the exact type only. A class derived from Material does not inherit its 5
    // and is placed by the rules below. An entry here also overrides those rules.
    auto it = QueueTable().find(type);
    if (it != QueueTable().end())
        return it->second;
    if (type == TypeOf<GameObject>())
        return 1;
    if (DerivesFromNamed(type, "Transform"))
        return kTransformQueue;
    // Tested ahead of the Component rule, so a script-backed type that is also a component gets 20
    // and not 16. The same holds for the Transform and collider rules: narrow tests must stay
    // above the broad one.
    if (type->IsRegistered() && TypeManager::IsScriptBackedRuntimeTypeIndex(type->GetRuntimeTypeIndex()))
        return 20;
    if (DerivesFromNamed(type, "Collider2D") || DerivesFromNamed(type, "Collider"))
        return 13;
    if (DerivesFromNamed(type, "Component"))
        return 16;
    if (type->IsDerivedFrom(TypeOf<GameManager>()))
        return 0;
    if (DerivesFromNamed(type, "Texture"))
        return 3;
    return 7;
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label) : m_Label(label)
{
    for (ItemArray& q : m_Queues)
        q.set_memory_label(label);
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // Any queue might receive every object, so each gets the full count; queue 0 is left to grow
    // on demand.
    for (int i = 1; i < kMaxQueues; ++i)
        m_Queues[i].reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    const Kolvi::Type* type = object.GetType();
    // Duplicates are not filtered: an object added twice is woken twice. The raw pointer is used
    // only by RegisterObjectInstanceIDs, so the object must still be alive then.
    m_Queues[GetQueueIndex(type)].push_back(Item{&object, object.GetInstanceID(), type});
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const ItemArray& q : m_Queues)
        if (!q.empty())
            return false;
    return true;
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    // One lock spans the whole pass, which is why the locked variant is called inside. IDs that
    // already resolve are left alone. An object still unregistered at wake time would be silently
    // skipped, so this must come first.
    LockObjectCreation();
    for (ItemArray& q : m_Queues)
        for (Item& item : q)
            if (Object::IDToPointer(item.instanceID) == nullptr)
                Object::RegisterInstanceIDLocked(item.object);
    UnlockObjectCreation();
}

// GameObject declares this friend for code that must reset its cached activation state.
struct GameObjectAccess
{
    static void ForgetActiveCache(GameObject& go) { go.m_IsActiveCached = GameObject::kActiveCacheUnknown; }
};

void AwakeFromLoadQueue::AwakeQueue(ItemArray& queue, int mode)
{
    // Freshly loaded game objects must recompute their activity from the loaded data.
    if (mode == kAwakeLoadedFromDiskMode)
    {
        // All caches in the queue are reset before the first object wakes, since one wake may ask
        // about another object's activity. The mode must equal the constant exactly; an extra flag
        // skips this pass.
        for (Item& item : queue)
        {
            if (item.type == nullptr || !item.type->IsDerivedFrom(TypeOf<GameObject>()))
                continue;
            if (Object* object = Object::IDToPointer(item.instanceID))
                GameObjectAccess::ForgetActiveCache(static_cast<GameObject&>(*object));
        }
    }
    for (Item& item : queue)
    {
        // Looked up afresh for each item, because an earlier wake may have destroyed this object.
        // Waking must not add to the queue being walked, as growth could invalidate the loop.
        Object* object = Object::IDToPointer(item.instanceID);
        if (object)
            AwakeWithClearedScriptContext(*object, mode);
    }
}

void AwakeFromLoadQueue::CheckConsistencyOfLoaded(int mode)
{
    if ((mode & kDidLoadFromDisk) == 0)
        return;
    // Every loaded object is repaired before any of them wakes: waking follows links
    // (parents, children, owners) that the repairs make sound.
    uint32_t previous = SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowSendMessage);
    for (ItemArray& q : m_Queues)
        for (Item& item : q)
            if (Object* object = Object::IDToPointer(item.instanceID))
                object->CheckConsistency();
    SetObjectOperationRestrictions(previous);
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int mode)
{
    // Runs whatever the mode, whereas AwakeFromLoad does this only for loads from disk.
    ScriptLoadingService::Get().ResolveDeferredReferences();
    CheckConsistencyOfLoaded(mode);
    for (int i = 0; i < kMaxQueues; ++i)
    {
        ItemArray& q = m_Queues[i];
        // Ascending instance ID makes the order independent of the order of adding: 12, -4, 7 wake
        // as -4, 7, 12. Scripts are sorted this way too, without regard to execution order.
        std::sort(q.begin(), q.end(), [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
        if (i == 1)
        {
            // Queue 1 holds the game objects; messages are barred while they wake, as the objects
            // in later queues are not awake yet.
            uint32_t previous = SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowSendMessage);
            AwakeQueue(q, mode);
            SetObjectOperationRestrictions(previous);
        }
        else
            AwakeQueue(q, mode);
    }
}

void AwakeFromLoadQueue::SortScriptsByExecutionOrder(ItemArray& queue)
{
    struct Keyed
    {
        int32_t order;
        Item item;
    };
    ScriptLoadingService& scripting = ScriptLoadingService::Get();
    std::vector<Keyed> keyed;
    keyed.reserve(queue.size());
    for (const Item& item : queue)
    {
        // A destroyed script is skipped when woken; its key does not matter.
        Object* object = Object::IDToPointer(item.instanceID);
        keyed.push_back(Keyed{object ? scripting.ScriptExecutionOrder(*object) : 0, item});
    }
    // Lower order first, and within one order the higher instance ID first. Items (order 0, ID
    // 10), (order -5, ID 3) and (order 0, ID 12) end up as IDs 3, 12, 10.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b)
                     {
                         if (a.order != b.order)
                             return a.order < b.order;
                         return a.item.instanceID > b.item.instanceID;
                     });
    for (size_t i = 0; i < keyed.size(); ++i)
        queue[i] = keyed[i].item;
}

void AwakeFromLoadQueue::AwakeFromLoad(int mode)
{
    if ((mode & kDidLoadFromDisk) != 0)
        ScriptLoadingService::Get().ResolveDeferredReferences();
    CheckConsistencyOfLoaded(mode);
    for (int i = 0; i < kMaxQueues; ++i)
    {
        ItemArray& q = m_Queues[i];
        // Sorted only when its turn comes, after the lower queues have woken. The other queues
        // keep the order in which objects were added.
        if (i == kScriptQueue)
            SortScriptsByExecutionOrder(q);
        AwakeQueue(q, mode);
    }
}

void AwakeFromLoadQueue::AwakeSingleObject(Object& object, int mode)
{
    // The same steps as a queued load, in the same order, for an object that is passed directly
    // and needs no ID lookup.
    if ((mode & kDidLoadFromDisk) != 0)
    {
        ScriptLoadingService::Get().ResolveDeferredReferences();
        uint32_t previous = SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowSendMessage);
        object.CheckConsistency();
        SetObjectOperationRestrictions(previous);
    }
    if (mode == kAwakeLoadedFromDiskMode && object.GetType() && object.GetType()->IsDerivedFrom(TypeOf<GameObject>()))
        GameObjectAccess::ForgetActiveCache(static_cast<GameObject&>(object));
    AwakeWithClearedScriptContext(object, mode);
}

void AwakeFromLoadQueue::Clear()
{
    // The wake passes leave their items queued, so a second pass without this call would wake the
    // same objects again.
    for (ItemArray& q : m_Queues)
        q.clear_dealloc();
}

#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeManager.h"

#include <algorithm>
#include <map>

namespace
{
    std::map<const Kolvi::Type*, int>& QueueTable()
    {
        static std::map<const Kolvi::Type*, int> table;
        return table;
    }

    bool DerivesFromNamed(const Kolvi::Type* type, const char* name)
    {
        const Kolvi::Type* base = FindTypeByName(name);
        return base && type->IsDerivedFrom(base);
    }
}

void AwakeFromLoadQueue::RegisterQueueIndex(const Kolvi::Type* type, int queue)
{
    QueueTable()[type] = queue;
}

int AwakeFromLoadQueue::GetQueueIndex(const Kolvi::Type* type)
{
    if (type == nullptr)
        return 7;
    auto it = QueueTable().find(type);
    if (it != QueueTable().end())
        return it->second;
    if (type == TypeOf<GameObject>())
        return 1;
    if (DerivesFromNamed(type, "Transform"))
        return 2;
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

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (int i = 1; i < kMaxQueues; ++i)
        m_Queues[i].reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    const Kolvi::Type* type = object.GetType();
    m_Queues[GetQueueIndex(type)].push_back(Item{&object, object.GetInstanceID(), type});
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const std::vector<Item>& q : m_Queues)
        if (!q.empty())
            return false;
    return true;
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    LockObjectCreation();
    for (std::vector<Item>& q : m_Queues)
        for (Item& item : q)
            if (Object::IDToPointer(item.instanceID) == nullptr)
                Object::RegisterInstanceIDLocked(item.object);
    UnlockObjectCreation();
}

void AwakeFromLoadQueue::AwakeQueue(std::vector<Item>& queue, int mode)
{
    for (Item& item : queue)
    {
        Object* object = Object::IDToPointer(item.instanceID);
        if (object)
            object->AwakeFromLoad(AwakeFromLoadMode(mode));
    }
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int mode)
{
    for (int i = 0; i < kMaxQueues; ++i)
    {
        std::vector<Item>& q = m_Queues[i];
        std::sort(q.begin(), q.end(), [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
        if (i == 1)
        {
            uint32_t previous = SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowSendMessage);
            AwakeQueue(q, mode);
            SetObjectOperationRestrictions(previous);
        }
        else
            AwakeQueue(q, mode);
    }
}

void AwakeFromLoadQueue::AwakeFromLoad(int mode)
{
    for (int i = 0; i < kMaxQueues; ++i)
    {
        std::vector<Item>& q = m_Queues[i];
        if (i == 20)
            std::stable_sort(q.begin(), q.end(), [](const Item& a, const Item& b) { return a.instanceID > b.instanceID; });
        AwakeQueue(q, mode);
    }
}

void AwakeFromLoadQueue::AwakeSingleObject(Object& object, int mode)
{
    object.AwakeFromLoad(AwakeFromLoadMode(mode));
}

void AwakeFromLoadQueue::Clear()
{
    for (std::vector<Item>& q : m_Queues)
    {
        q.clear();
        q.shrink_to_fit();
    }
}

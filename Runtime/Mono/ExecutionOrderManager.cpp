/*
 * Keeps one pair of orders for each native type, in a table indexed by runtime type index, and
 * decides which execution order applies to an object. The constructor sizes the table to the known
 * types, SetTypeOrders fills or grows it, and both getters read it through FindEntry. An object's
 * script comes first, and the type's entry counts only for objects without one. The free functions
 * own a single manager, which CompareExecutionOrder uses to order two instance IDs.
 */
#include "Runtime/Mono/ExecutionOrderManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ExecutionOrderManager::Table
{
    dynamic_array<Entry> entries{kMemBaseObject};
};

namespace
{
    // Assigned only by CreateExecutionOrderManager; the free functions below test it for null
    // before using it.
    ExecutionOrderManager* g_Manager = nullptr;

    // Objects carrying a script answer with their script's order.
    bool GetScriptExecutionOrder(Object* object, int32_t& order)
    {
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(object);
        if (behaviour == nullptr)
            return false;
        order = behaviour->GetExecutionOrder();
        return true;
    }
} // namespace

ExecutionOrderManager::ExecutionOrderManager() : m_Table(KOLVI_NEW(Table, kMemBaseObject)())
{
    m_Table->entries.resize(Kolvi::Type::GetTypeCount(), Entry{kQueueOrderUnset, 0});
}

ExecutionOrderManager::~ExecutionOrderManager()
{
    KOLVI_DELETE(m_Table, kMemBaseObject);
}

// Null for a null type and for an index past the table. The pointer goes into the array itself, so
// it must not be kept across SetTypeOrders, which may move the storage.
const ExecutionOrderManager::Entry* ExecutionOrderManager::FindEntry(const Kolvi::Type* type) const
{
    if (type == nullptr)
        return nullptr;
    const uint32_t index = type->GetRuntimeTypeIndex();
    return index < m_Table->entries.size() ? &m_Table->entries[index] : nullptr;
}

int32_t ExecutionOrderManager::GetQueueOrder(const Kolvi::Type* type) const
{
    const Entry* entry = FindEntry(type);
    return entry != nullptr ? entry->queueOrder : int32_t(kQueueOrderUnset);
}

void ExecutionOrderManager::SetTypeOrders(const Kolvi::Type* type, int32_t queueOrder, int32_t executionOrder)
{
    if (type == nullptr)
        return;
    const uint32_t index = type->GetRuntimeTypeIndex();
    if (index == kUndefinedRuntimeTypeIndex)
        return;
    // The index is widened before one is added, so on a 64-bit platform the sum cannot wrap. With
    // 300 entries and index 305 the table grows to 306.
    if (index >= m_Table->entries.size())
        m_Table->entries.resize(size_t(index) + 1, Entry{0, 0});
    m_Table->entries[index] = Entry{queueOrder, executionOrder};
}

int32_t ExecutionOrderManager::GetExecutionOrder(int32_t instanceID) const
{
    Object* object = PPtr<Object>(instanceID).Dereference();
    if (object == nullptr)
        return 0;
    return GetExecutionOrderForType(instanceID, object->GetType());
}

int32_t ExecutionOrderManager::GetExecutionOrderForType(int32_t instanceID, const Kolvi::Type* type) const
{
    Object* object = PPtr<Object>(instanceID).Dereference();
    int32_t order = 0;
    // An unresolved object leaves order at 0, and a script has already written its own, so this
    // one return serves both cases.
    if (object == nullptr || GetScriptExecutionOrder(object, order))
        return order;
    const Entry* entry = FindEntry(type);
    return entry != nullptr ? entry->executionOrder : 0;
}

ExecutionOrderManager* GetExecutionOrderManager()
{
    return g_Manager;
}

void CreateExecutionOrderManager()
{
    if (g_Manager == nullptr)
        g_Manager = KOLVI_NEW(ExecutionOrderManager, kMemBaseObject)();
}

void DestroyExecutionOrderManager()
{
    if (g_Manager != nullptr)
        KOLVI_DELETE(g_Manager, kMemBaseObject);
}

// Strictly less, so equal orders give false both ways and a sort sees them as equivalent. Each
// call resolves both objects anew.
bool CompareExecutionOrder(int32_t a, int32_t b)
{
    if (g_Manager == nullptr)
        return false;
    return g_Manager->GetExecutionOrder(a) < g_Manager->GetExecutionOrder(b);
}

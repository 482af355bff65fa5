#pragma once
// Per native type: the queue order of the loading code's awake queue (21 when
// not set) and the execution order of objects of that type without a script;
// per object: the execution order that applies to it, its script's when it
// carries one.
//
// Created during engine initialisation, filled at start-up, read afterwards.
// Main thread.

#include <cstdint>

namespace Kolvi
{
    class Type;
}

class ExecutionOrderManager
{
  public:
    enum
    {
        kQueueOrderUnset = 21
    };

    ExecutionOrderManager();
    ~ExecutionOrderManager();
    ExecutionOrderManager(const ExecutionOrderManager&) = delete;
    ExecutionOrderManager& operator=(const ExecutionOrderManager&) = delete;

    // kQueueOrderUnset for a type without an entry.
    int32_t GetQueueOrder(const Kolvi::Type* type) const;
    // A type without a runtime index is ignored; the table grows as needed.
    void SetTypeOrders(const Kolvi::Type* type, int32_t queueOrder, int32_t executionOrder);
    // Resolves the object (loading it when needed): its script's order, else
    // its type's; 0 when nothing resolves.
    int32_t GetExecutionOrder(int32_t instanceID) const;
    // As GetExecutionOrder, but an object without a script takes `type`'s order
    // (0 when nothing resolves).
    int32_t GetExecutionOrderForType(int32_t instanceID, const Kolvi::Type* type) const;

  private:
    struct Entry
    {
        int32_t queueOrder;
        int32_t executionOrder;
    };
    const Entry* FindEntry(const Kolvi::Type* type) const;

    struct Table;
    Table* m_Table;
};

// The singleton; null before Create and after Destroy.
ExecutionOrderManager* GetExecutionOrderManager();
// Idempotent.
void CreateExecutionOrderManager();
void DestroyExecutionOrderManager();
// GetExecutionOrder(a) < GetExecutionOrder(b); 0 without a manager.
bool CompareExecutionOrder(int32_t a, int32_t b);

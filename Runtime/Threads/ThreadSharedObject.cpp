#include "Runtime/Threads/ThreadSharedObject.h"

void ThreadSharedObject::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    MemLabelId label = m_MemLabel;
    // The allocation starts at the most derived object, which is not `this`
    // when this base is not the first one.
    void* block = dynamic_cast<void*>(this);
    this->~ThreadSharedObject();
    MemFree(block, label);
}

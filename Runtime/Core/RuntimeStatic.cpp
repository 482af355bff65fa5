/*
 * Creates and destroys the object behind a holder without knowing its type, through the construct
 * and destruct functions that the template passes in. GetObject reads the pointer without a lock
 * and enters Initialize only on null. Creation, registration and the clearing of the pointer take
 * the holder's spin lock, and the thunks let the start-up and cleanup lists call back into the
 * holder.
 */
#include "Runtime/Core/RuntimeStatic.h"

#include <cstring>
#include <sched.h>

namespace
{
    void CopyName(char* out, const char* in)
    {
        if (in == nullptr)
            in = "";
        size_t length = std::strlen(in);
        if (length > RuntimeStaticBase::kMaxNameLength)
            length = RuntimeStaticBase::kMaxNameLength;
        std::memcpy(out, in, length);
        out[length] = '\0';
    }

    // Not recursive: a constructor that calls Get() on its own holder would spin forever. Every
    // 100th failed attempt yields the processor, since the lock is held for a whole construction.
    void SpinLock(int* lock)
    {
        int spins = 0;
        while (__atomic_exchange_n(lock, 1, __ATOMIC_ACQUIRE) != 0)
        {
            if (++spins % 100 == 0)
                sched_yield();
        }
    }

    void SpinUnlock(int* lock)
    {
        __atomic_store_n(lock, 0, __ATOMIC_RELEASE);
    }
} // namespace

void RuntimeStaticBase::SetNames(const char* areaName, const char* objectName)
{
    CopyName(m_AreaName, areaName);
    CopyName(m_ObjectName, objectName);
}

void* RuntimeStaticBase::Initialize()
{
    SpinLock(&m_Lock);
    // Read again under the lock, because another thread may have created the object while this one
    // waited.
    void* object = m_Object;
    if (object == nullptr)
    {
        size_t alignment = m_Alignment < kDefaultMemoryAlignment ? kDefaultMemoryAlignment : m_Alignment;
        void* memory = MemAlloc(m_Size, alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        m_Construct(memory, m_Label);
        object = memory;
        // Published only after construction, as GetObject may return the pointer at once to a
        // thread that takes no lock.
        __atomic_store_n(&m_Object, object, __ATOMIC_RELEASE);
        // A node that is already linked keeps its place and order; linking happens once even if
        // the object is created again.
        if (!m_Node.linked)
            RegisterRuntimeInitializeAndCleanup(m_Node, nullptr, &CleanupThunk, 0, this);
        // Created now, so the next runtime cleanup pass must destroy it.
        m_Node.done = true;
    }
    SpinUnlock(&m_Lock);
    return object;
}

void RuntimeStaticBase::Destroy()
{
    SpinLock(&m_Lock);
    void* object = m_Object;
    // Clearing the pointer under the lock makes a second Destroy find null and return. The
    // destructor then runs with the lock released.
    __atomic_store_n(&m_Object, static_cast<void*>(nullptr), __ATOMIC_RELEASE);
    SpinUnlock(&m_Lock);
    if (object == nullptr)
        return;
    m_Destruct(object);
    MemFree(object, m_Label);
}

void RuntimeStaticBase::RegisterInitializeAndCleanup(int32_t order, RuntimeInitializeAndCleanupList* list)
{
    SpinLock(&m_Lock);
    const bool created = m_Object != nullptr;
    if (list != nullptr)
        list->Register(m_Node, &InitializeThunk, &CleanupThunk, order, this);
    else
        RegisterRuntimeInitializeAndCleanup(m_Node, &InitializeThunk, &CleanupThunk, order, this);
    // An object made by an earlier Get() counts as initialised, so the start-up pass skips it and
    // cleanup still destroys it.
    if (created)
        m_Node.done = true;
    SpinUnlock(&m_Lock);
}

void RuntimeStaticBase::InitializeThunk(void* holder)
{
    static_cast<RuntimeStaticBase*>(holder)->Initialize();
}

void RuntimeStaticBase::CleanupThunk(void* holder)
{
    static_cast<RuntimeStaticBase*>(holder)->Destroy();
}

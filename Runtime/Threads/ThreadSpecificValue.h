#pragma once
// Thread-local slots. A key names one slot per thread; a slot holds a pointer
// and reads null on a thread that never set it.
//
// AllocThreadLocalKey ends the process when the platform has no key left.
// FreeThreadLocalKey does not touch the values still stored in the slots.
// ThreadSpecificValue<T> wraps one key for a pointer-sized value, 0 in a new thread.

#include <cstdint>

typedef uint32_t ThreadLocalKey;

ThreadLocalKey AllocThreadLocalKey();
void FreeThreadLocalKey(ThreadLocalKey key);
void* GetThreadLocalValue(ThreadLocalKey key);
void SetThreadLocalValue(ThreadLocalKey key, void* value);

template <class T> class ThreadSpecificValue
{
    static_assert(sizeof(T) <= sizeof(void*), "ThreadSpecificValue holds pointer-sized values");

  public:
    ThreadSpecificValue() : m_Key(AllocThreadLocalKey()) {}
    ~ThreadSpecificValue() { FreeThreadLocalKey(m_Key); }
    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;

    T Get() const { return (T)(uintptr_t)GetThreadLocalValue(m_Key); }
    void Set(T value) { SetThreadLocalValue(m_Key, (void*)(uintptr_t)value); }
    operator T() const { return Get(); }
    ThreadSpecificValue& operator=(T value)
    {
        Set(value);
        return *this;
    }

  private:
    ThreadLocalKey m_Key;
};

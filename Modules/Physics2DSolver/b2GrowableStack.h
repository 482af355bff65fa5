/*
 * Keeps a last-in, first-out stack in an inline array of N elements and moves to heap blocks only
 * when that fills up.
 */
#pragma once
// Stack of node ids for tree searches: 256 entries inline on the caller's frame, doubling on
// the heap beyond that.

#include "Modules/Physics2DSolver/b2Settings.h"

#include <cstring>

template <typename T, int N> class b2GrowableStack
{
  public:
    explicit b2GrowableStack(MemLabelId label) : m_stack(m_array), m_count(0), m_capacity(N), m_label(label) {}
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            b2Free(m_stack, m_label);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(const T& element)
    {
        if (m_count == m_capacity)
        {
            T* old = m_stack;
            m_capacity *= 2;
            m_stack = static_cast<T*>(b2Alloc(m_capacity * sizeof(T), m_label));
            // Elements move as raw bytes, so T must be trivially copyable. With N = 256, the 257th
            // push allocates 512 slots and copies 256.
            std::memcpy(m_stack, old, m_count * sizeof(T));
            // The inline array is not a heap block, so only an earlier heap block is freed.
            if (old != m_array)
                b2Free(old, m_label);
        }
        m_stack[m_count] = element;
        ++m_count;
    }
    T Pop()
    {
        // Needs a non-empty stack; check GetCount first.
        --m_count;
        return m_stack[m_count];
    }
    int GetCount() const { return m_count; }

  private:
    T* m_stack;
    T m_array[N];
    int m_count;
    int m_capacity;
    MemLabelId m_label;
};

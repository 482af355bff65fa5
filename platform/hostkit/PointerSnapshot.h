#pragma once
// A copy of a list of pointers, taken before a walk that may change the list: on the stack
// while the list holds at most N, on the heap beyond. The once-a-turn layout walks copy the
// windows and every view's subviews this way, so a turn allocates nothing for short lists.
// Not copyable: it may point into itself.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace hk
{
    template <class T, size_t N> class PointerSnapshot
    {
      public:
        explicit PointerSnapshot(const std::vector<T*>& list) : m_Count(list.size())
        {
            if (m_Count <= N)
                std::copy(list.begin(), list.end(), m_Inline);
            else
            {
                m_Heap = list;
                m_Items = m_Heap.data();
            }
        }
        PointerSnapshot(const PointerSnapshot&) = delete;
        PointerSnapshot& operator=(const PointerSnapshot&) = delete;

        T* const* begin() const { return m_Items; }
        T* const* end() const { return m_Items + m_Count; }

      private:
        T* m_Inline[N];
        std::vector<T*> m_Heap;
        size_t m_Count;
        T* const* m_Items = m_Inline;
    };
} // namespace hk

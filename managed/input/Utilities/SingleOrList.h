#pragma once
// One element or a read-only list of them, read as a list either way: a call that takes a
// collection (the control-scheme search over devices) gets a single element without a list
// made for it. TList is any list with Count() and an indexer (a ReadOnlyArrayView), or a
// pointer to one: a null list pointer raises NullReferenceException on every read, as the
// list itself would.
#include "input/Utilities/InputErrors.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace KolviEngine::InputSystem
{
    template <class TValue, class TList> class SingleOrList
    {
      public:
        SingleOrList() = default;
        // Implicit both ways, so that a caller passes one element or a list where either is taken.
        SingleOrList(TValue single) : m_IsSingle(true), m_Single(std::move(single)) {}
        SingleOrList(TList list) : m_List(std::move(list)) {}
        static SingleOrList FromValue(TValue single) { return SingleOrList(std::move(single)); }
        static SingleOrList FromList(TList list) { return SingleOrList(std::move(list)); }

        bool isSingle() const { return m_IsSingle; }
        int32_t Count() const { return m_IsSingle ? 1 : int32_t(List().Count()); }
        // The single element at 0, or the list's element (with the list's own check);
        // ArgumentOutOfRangeException for any other index of a single element.
        TValue operator[](int32_t index) const
        {
            if (!m_IsSingle)
                return List()[index];
            if (index != 0)
                throw ArgumentOutOfRangeException("index " + std::to_string(index) + " outside 0..1");
            return m_Single;
        }

        // Steps over a copy of the value, reading the count afresh at every step, so a list that
        // shrinks under it ends the walk instead of reading past its end.
        class Enumerator
        {
          public:
            explicit Enumerator(SingleOrList source) : m_Source(std::move(source)) {}
            bool MoveNext()
            {
                const int32_t count = m_Source.Count();
                if (m_Position < count)
                    ++m_Position;
                return m_Position < count;
            }
            void Reset() { m_Position = -1; }
            // Before the first step and after the last, what the value raises for that index.
            TValue Current() const { return m_Source[m_Position]; }
            void Dispose() {}

          private:
            int32_t m_Position = -1;
            SingleOrList m_Source;
        };
        Enumerator GetEnumerator() const { return Enumerator(*this); }

        // Range-for over the same steps as the enumerator.
        class Iterator
        {
          public:
            explicit Iterator(const SingleOrList* source) : m_Enumerator(*source), m_More(m_Enumerator.MoveNext()) {}
            Iterator() : m_Enumerator(SingleOrList()) {}
            TValue operator*() const { return m_Enumerator.Current(); }
            Iterator& operator++()
            {
                m_More = m_Enumerator.MoveNext();
                return *this;
            }
            bool operator!=(const Iterator& end) const { return m_More != end.m_More; }

          private:
            Enumerator m_Enumerator;
            bool m_More = false;
        };
        Iterator begin() const { return Iterator(this); }
        Iterator end() const { return Iterator(); }

      private:
        const auto& List() const
        {
            if constexpr (std::is_pointer_v<TList>)
            {
                if (m_List == nullptr)
                    throw NullReferenceException("the value holds no list");
                return *m_List;
            }
            else
                return m_List;
        }

        bool m_IsSingle = false;
        TValue m_Single{};
        TList m_List{};
    };
} // namespace KolviEngine::InputSystem

/*
 * Holds every item twice, in a list that gives it a position and in a dictionary that maps it back
 * to that position, so finding or removing an item needs no scan. Each method that changes the set
 * updates both sides, because a stale dictionary entry would make a later removal take out the
 * wrong item. Positions are valid only until the next removal or sort.
 */
#pragma once
// KolviEngine.UI.IndexedSet<T>: an ordered set with constant-time add, membership and
// removal. Removal moves the last item into the hole, so it does not keep order; callers
// walk the set by index. Insert raises NotSupportedException and enumeration
// NotImplementedException (as the library's own set does). Main thread.

#include "xk/actions.h"
#include "xk/collections.h"
#include "xk/string.h"

namespace KolviEngine::UI
{
    using xk::Ref;

    template <class T> class IndexedSet : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = IndexedSet;
        static xk::ClassDesc& xk_desc();

        // Invariant: for each index i, m_Dictionary maps m_List[i] to i, and both hold the same
        // number of entries.
        Ref<xk::List<T>> m_List;
        Ref<xk::Dictionary<T, int32_t>> m_Dictionary;

        void ctor()
        {
            m_List = xk::New<xk::List<T>>();
            m_Dictionary = xk::New<xk::Dictionary<T, int32_t>>();
        }
        static Ref<IndexedSet> Make() { return xk::New<IndexedSet>(); }

        // The caller guarantees the item is absent.
        void Add(T item)
        {
            m_List->Add(item);
            // The count is read after the list has grown, so the new item's index is count - 1.
            m_Dictionary->Add(item, m_List->get_Count() - 1);
        }
        bool AddUnique(T item)
        {
            if (m_Dictionary->ContainsKey(item))
                return false;
            Add(item);
            return true;
        }
        bool Remove(T item)
        {
            int32_t index = -1;
            if (!m_Dictionary->TryGetValue(item, index))
                return false;
            RemoveAt(index);
            return true;
        }
        // With [A, B, C, D], RemoveAt(1) drops B, writes D into slot 1 and remaps D to 1, then
        // cuts the tail: [A, D, C]. Removing the last index skips the move, which would otherwise
        // put the removed item back into the dictionary.
        void RemoveAt(int32_t index)
        {
            T item = m_List->get_Item(index);
            m_Dictionary->Remove(item);
            int32_t last = m_List->get_Count() - 1;
            if (index != last)
            {
                T moved = m_List->get_Item(last);
                m_List->set_Item(index, moved);
                m_Dictionary->set_Item(moved, index);
            }
            m_List->RemoveAt(last);
        }
        T get_Item(int32_t index) { return m_List->get_Item(index); }
        void set_Item(int32_t index, T value)
        {
            T old = m_List->get_Item(index);
            // The old key goes before the new one is written, so storing the value already at this
            // index still leaves it with an entry.
            m_Dictionary->Remove(old);
            m_List->set_Item(index, value);
            m_Dictionary->set_Item(value, index);
        }
        int32_t IndexOf(T item)
        {
            int32_t index = -1;
            // A miss gives -1 whatever TryGetValue left in index.
            return m_Dictionary->TryGetValue(item, index) ? index : -1;
        }
        bool Contains(T item) { return m_Dictionary->ContainsKey(item); }
        int32_t get_Count() { return m_List->get_Count(); }
        bool get_IsReadOnly() { return false; }
        void Clear()
        {
            m_List->Clear();
            m_Dictionary->Clear();
        }
        void CopyTo(Ref<xk::Array<T>> array, int32_t arrayIndex)
        {
            System::Array::Copy(m_List->ToArray(), 0, array, arrayIndex, m_List->get_Count());
        }
        void Insert(int32_t, T)
        {
            xk::Throw(xk::New<System::NotSupportedException>(xk::NewStringUtf8("Random Access is not allowed.")));
        }
        void GetEnumerator() { xk::Throw(xk::New<System::NotImplementedException>()); }
        // Removes every item the predicate accepts; the item moved into a hole is looked
        // at next.
        template <class P> void RemoveAll(P match)
        {
            // Example with [A, B, C], where A and C match: A goes and C drops into slot 0, C is
            // tested there and goes, then B is tested and kept. Advancing i after a removal would
            // skip the item moved in.
            int32_t i = 0;
            while (i < m_List->get_Count())
            {
                T item = m_List->get_Item(i);
                if (match(item))
                    Remove(item);
                else
                    ++i;
            }
        }
        template <class Less> void Sort(Less less)
        {
            m_List->Sort(less);
            // Sorting the list leaves the dictionary with old positions. The keys are the same, so
            // overwriting each value is enough.
            for (int32_t i = 0; i < m_List->get_Count(); ++i)
                m_Dictionary->set_Item(m_List->get_Item(i), i);
        }
    };

    template <class T> xk::ClassDesc& IndexedSet<T>::xk_desc()
    {
        using S = IndexedSet;
        static constexpr xk::MemberDesc members[] = {
            xk::FieldEntry("m_List", &xk::TypeOfFn<Ref<xk::List<T>>>, int32_t(offsetof(S, m_List)) - xk::kHeaderBias, 8,
                           xk::FA_Private | xk::FA_InitOnly),
            xk::FieldEntry("m_Dictionary", &xk::TypeOfFn<Ref<xk::Dictionary<T, int32_t>>>,
                           int32_t(offsetof(S, m_Dictionary)) - xk::kHeaderBias, 8, xk::FA_Private | xk::FA_InitOnly),
            xk::MethodEntry<xk::Pick<void()>::of(&S::ctor)>(".ctor",
                                                            xk::MA_Public | xk::MA_SpecialName | xk::MA_RTSpecialName),
            xk::MethodEntry<&S::get_Count>("get_Count", xk::MA_Public | xk::MA_SpecialName),
        };
        static constinit xk::ClassDesc desc =
            xk::Inflated(xk::MakeDesc<S>("KolviEngine.UI.dll", "KolviEngine.UI", "IndexedSet`1", xk::TA_Public, 0,
                                         members, int32_t(sizeof members / sizeof members[0])),
                         &xk::GenericArgs<T>, "IndexedSet`1");
        return desc;
    }
} // namespace KolviEngine::UI

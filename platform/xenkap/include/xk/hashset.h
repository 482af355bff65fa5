#pragma once
// System.Collections.Generic.HashSet<T>: an unordered set with constant-time add,
// membership and removal, kept as the keys of a Dictionary (so it enumerates in the
// order the dictionary keeps, which callers must not rely on). Each instantiation is its
// own class ("HashSet`1"). A null reference as an item raises ArgumentNullException;
// changing the set while ForEach walks it raises InvalidOperationException.

#include "xk/collections.h"

namespace xk
{
    template <class T> class HashSet : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = HashSet;
        static ClassDesc& xk_desc();

        Ref<Dictionary<T, bool>> _entries;

        void ctor() {}
        int32_t get_Count() { return _entries.raw() ? _entries->get_Count() : 0; }
        // False (and no change) when the item is already there.
        bool Add(T item)
        {
            if (!_entries.raw())
                _entries = New<Dictionary<T, bool>>();
            if (_entries->ContainsKey(item))
                return false;
            _entries->Add(item, true);
            return true;
        }
        bool Remove(T item) { return _entries.raw() ? _entries->Remove(item) : (CheckItem(item), false); }
        bool Contains(T item) { return _entries.raw() ? _entries->ContainsKey(item) : (CheckItem(item), false); }
        void Clear()
        {
            if (_entries.raw())
                _entries->Clear();
        }
        template <class F> void ForEach(F f)
        {
            if (_entries.raw())
                _entries->ForEach([&f](T& item, bool&) { f(item); });
        }

      private:
        static void CheckItem(const T& item)
        {
            if constexpr (requires { item.raw(); })
                if (!item.raw())
                    ThrowArgumentNull("item");
        }
    };

    template <class T> ClassDesc& HashSet<T>::xk_desc()
    {
        static constexpr MemberDesc members[] = {
            FieldEntry("_entries", &TypeOfFn<Ref<Dictionary<T, bool>>>,
                       int32_t(offsetof(HashSet, _entries)) - kHeaderBias, 8, FA_Private),
            MethodEntry<Pick<void()>::of(&HashSet::ctor)>(".ctor", MA_Public | MA_SpecialName | MA_RTSpecialName),
            MethodEntry<&HashSet::get_Count>("get_Count", MA_Public | MA_SpecialName),
            MethodEntry<&HashSet::Add>("Add", MA_Public),
            MethodEntry<&HashSet::Remove>("Remove", MA_Public),
            MethodEntry<&HashSet::Contains>("Contains", MA_Public),
        };
        static constinit ClassDesc desc =
            Inflated(MakeDesc<HashSet>("mscorlib.dll", "System.Collections.Generic", "HashSet`1", TA_Public, 0, members,
                                       int32_t(sizeof members / sizeof members[0])),
                     &GenericArgs<T>, "HashSet`1");
        return desc;
    }
} // namespace xk

namespace System::Collections::Generic
{
    using xk::HashSet;
} // namespace System::Collections::Generic

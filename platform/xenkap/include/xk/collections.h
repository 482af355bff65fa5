#pragma once
// Generic collections: List<T> and Dictionary<K,V>. Each instantiation is its
// own class ("List`1" with its type argument, built on first use). List's
// backing array is the first field after the header (the engine reads it by
// that position). A raw-allocated List (null _items) behaves as empty.
// Dictionary keeps its entries in insertion order with a free list, so its
// enumeration order follows the class library's whatever the hash function.
// Iterating while the collection changes raises InvalidOperationException.

#include "xk/array.h"
#include "xk/register.h"

#include <cstring>

namespace xk
{
    template <class T> int32_t HashOf(const T& v)
    {
        if constexpr (requires { v.raw(); })
            return v.raw() ? ToObject(v.raw())->GetHashCode() : 0;
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        {
            uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof v);
            return int32_t(uint32_t(bits ^ (bits >> 32)));
        }
        else if constexpr (requires(T t) { t.GetHashCode(); })
            return const_cast<T&>(v).GetHashCode();
        else
        {
            const auto* p = reinterpret_cast<const uint8_t*>(&v);
            uint32_t h = 2166136261u;
            for (size_t i = 0; i < sizeof(T); ++i)
                h = (h ^ p[i]) * 16777619u;
            return int32_t(h);
        }
    }

    template <class T> bool EqualsOf(const T& a, const T& b)
    {
        if constexpr (requires { a.raw(); })
            return a.raw() == b.raw() ||
                   (a.raw() && b.raw() && ToObject(a.raw())->Equals(Ref<System::Object>::FromRaw(b.raw())));
        else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return a == b;
        else if constexpr (requires(T t) { t.Equals(t); })
            return const_cast<T&>(a).Equals(b);
        else
            return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    template <class... Ts> ClassFn GenericArgs(int32_t index)
    {
        static constexpr ClassFn fns[] = {&ClassOfFn<Ts>..., nullptr};
        return index >= 0 && index < int32_t(sizeof...(Ts)) ? fns[index] : nullptr;
    }
    constexpr ClassDesc Inflated(ClassDesc d, ClassFn (*args)(int32_t), const char* name)
    {
        d.genericArgs = args;
        d.genericName = name;
        return d;
    }

    template <class T> class List : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = List;
        static ClassDesc& xk_desc();

        Ref<Array<T>> _items;
        int32_t _size;
        int32_t _version;

        void ctor() {}
        void ctor(int32_t capacity)
        {
            if (capacity < 0)
                ThrowArgumentOutOfRange("capacity");
            if (capacity > 0)
                _items = Array<T>::New(capacity);
        }
        int32_t get_Count() { return _size; }
        int32_t get_Capacity() { return _items.raw() ? _items->get_Length() : 0; }
        T& At(int32_t index)
        {
            if (uint32_t(index) >= uint32_t(_size))
                ThrowArgumentOutOfRange("index");
            return _items->at_unchecked(index);
        }
        T get_Item(int32_t index) { return At(index); }
        void set_Item(int32_t index, T value)
        {
            At(index) = value;
            ++_version;
        }
        void Add(T item)
        {
            Grow(_size + 1);
            _items->at_unchecked(_size++) = item;
            ++_version;
        }
        void Insert(int32_t index, T item)
        {
            if (uint32_t(index) > uint32_t(_size))
                ThrowArgumentOutOfRange("index");
            Grow(_size + 1);
            T* d = _items->data();
            std::memmove(static_cast<void*>(d + index + 1), static_cast<const void*>(d + index),
                         sizeof(T) * size_t(_size - index));
            d[index] = item;
            ++_size;
            ++_version;
        }
        void RemoveAt(int32_t index)
        {
            if (uint32_t(index) >= uint32_t(_size))
                ThrowArgumentOutOfRange("index");
            T* d = _items->data();
            std::memmove(static_cast<void*>(d + index), static_cast<const void*>(d + index + 1),
                         sizeof(T) * size_t(_size - index - 1));
            --_size;
            std::memset(static_cast<void*>(d + _size), 0, sizeof(T));
            ++_version;
        }
        int32_t IndexOf(T item)
        {
            for (int32_t i = 0; i < _size; ++i)
                if (EqualsOf(_items->at_unchecked(i), item))
                    return i;
            return -1;
        }
        bool Contains(T item) { return IndexOf(item) >= 0; }
        bool Remove(T item)
        {
            int32_t i = IndexOf(item);
            if (i < 0)
                return false;
            RemoveAt(i);
            return true;
        }
        void Clear()
        {
            if (_size > 0)
                std::memset(static_cast<void*>(_items->data()), 0, sizeof(T) * size_t(_size));
            _size = 0;
            ++_version;
        }
        Ref<Array<T>> ToArray()
        {
            Ref<Array<T>> a = Array<T>::New(_size);
            if (_size)
                std::memcpy(static_cast<void*>(a->data()), static_cast<const void*>(_items->data()),
                            sizeof(T) * size_t(_size));
            return a;
        }
        // O(n log n) merge sort. The class library's sort makes no promise for equal
        // elements; this one keeps their order. A comparison that is not a consistent
        // order gives some permutation of the elements, never a read outside the list.
        template <class Less> void Sort(Less less)
        {
            if (_size < 2)
                return;
            Ref<Array<T>> scratch = Array<T>::New(_size);
            T* a = _items->data();
            T* b = scratch->data();
            for (int32_t width = 1; width < _size; width *= 2)
            {
                for (int32_t lo = 0; lo < _size; lo += 2 * width)
                {
                    int32_t mid = lo + width < _size ? lo + width : _size;
                    int32_t hi = lo + 2 * width < _size ? lo + 2 * width : _size;
                    int32_t i = lo, j = mid, k = lo;
                    while (i < mid && j < hi)
                        b[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
                    while (i < mid)
                        b[k++] = a[i++];
                    while (j < hi)
                        b[k++] = a[j++];
                }
                T* t = a;
                a = b;
                b = t;
            }
            if (a != _items->data())
                std::memcpy(static_cast<void*>(_items->data()), static_cast<const void*>(a), sizeof(T) * size_t(_size));
            ++_version;
        }
        // Sort(Comparison<T>): a negative answer puts the first argument first. A null
        // comparison raises ArgumentNullException.
        template <class D> void Sort(Ref<D> comparison)
        {
            if (!comparison.raw())
                ThrowArgumentNull("comparison");
            Sort([&comparison](const T& x, const T& y) { return comparison->Invoke(x, y) < 0; });
        }
        // RemoveAll(Predicate<T>): the number removed; the others keep their order.
        template <class D> int32_t RemoveAll(Ref<D> match)
        {
            if (!match.raw())
                ThrowArgumentNull("match");
            int32_t kept = 0;
            T* d = _items.raw() ? _items->data() : nullptr;
            for (int32_t i = 0; i < _size; ++i)
                if (!match->Invoke(d[i]))
                    d[kept++] = d[i];
            int32_t removed = _size - kept;
            if (removed > 0)
            {
                std::memset(static_cast<void*>(d + kept), 0, sizeof(T) * size_t(removed));
                _size = kept;
                ++_version;
            }
            return removed;
        }

        struct Iter
        {
            List* list;
            int32_t index;
            int32_t version;
            T& operator*() const { return list->_items->at_unchecked(index); }
            Iter& operator++()
            {
                ++index;
                return *this;
            }
            bool operator!=(const Iter& other) const
            {
                if (list->_version != version)
                    ThrowInvalidOperation("Collection was modified; enumeration operation may not execute.");
                return index != other.index;
            }
        };
        Iter begin() { return Iter{this, 0, _version}; }
        Iter end() { return Iter{this, _size, _version}; }

      private:
        void Grow(int32_t needed)
        {
            int32_t cap = get_Capacity();
            if (needed <= cap)
                return;
            int32_t next = cap == 0 ? 4 : cap * 2;
            if (next < needed)
                next = needed;
            Ref<Array<T>> grown = Array<T>::New(next);
            if (_size)
                std::memcpy(static_cast<void*>(grown->data()), static_cast<const void*>(_items->data()),
                            sizeof(T) * size_t(_size));
            _items = grown;
        }
    };

    template <class T> ClassDesc& List<T>::xk_desc()
    {
        static constexpr MemberDesc members[] = {
            FieldEntry("_items", &TypeOfFn<Ref<Array<T>>>, int32_t(offsetof(List, _items)) - kHeaderBias, 8,
                       FA_Private),
            FieldEntry("_size", &TypeOfFn<int32_t>, int32_t(offsetof(List, _size)) - kHeaderBias, 4, FA_Private),
            FieldEntry("_version", &TypeOfFn<int32_t>, int32_t(offsetof(List, _version)) - kHeaderBias, 4, FA_Private),
            MethodEntry<Pick<void()>::of(&List::ctor)>(".ctor", MA_Public | MA_SpecialName | MA_RTSpecialName),
            MethodEntry<&List::get_Count>("get_Count", MA_Public | MA_SpecialName),
            MethodEntry<&List::Add>("Add", MA_Public),
            MethodEntry<&List::get_Item>("get_Item", MA_Public | MA_SpecialName),
            MethodEntry<&List::Clear>("Clear", MA_Public),
        };
        static constinit ClassDesc desc =
            Inflated(MakeDesc<List>("mscorlib.dll", "System.Collections.Generic", "List`1", TA_Public | TA_Serializable,
                                    0, members, int32_t(sizeof members / sizeof members[0])),
                     &GenericArgs<T>, "List`1");
        return desc;
    }

    template <class K, class V> class Dictionary : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = Dictionary;
        static ClassDesc& xk_desc();

        Ref<Array<int32_t>> _buckets; // 1-based entry index, 0 = empty
        Ref<Array<int32_t>> _hashes;  // -1 marks a free entry
        Ref<Array<int32_t>> _next;
        Ref<Array<K>> _keys;
        Ref<Array<V>> _values;
        int32_t _count;    // entries used (including freed ones)
        int32_t _freeList; // 1-based, 0 = none
        int32_t _freeCount;
        int32_t _version;

        void ctor() {}
        // Room for `capacity` entries before the first growth: a table whose size is known
        // makes its arrays once instead of again at every doubling. A negative capacity raises
        // ArgumentOutOfRangeException "capacity".
        void ctor(int32_t capacity)
        {
            if (capacity < 0)
                ThrowArgumentOutOfRange("capacity");
            if (capacity > 0)
                Resize(capacity);
        }
        int32_t get_Count() { return _count - _freeCount; }

        bool TryGetValue(K key, V& value)
        {
            int32_t i = Find(key);
            if (i < 0)
            {
                value = V{};
                return false;
            }
            value = _values->at_unchecked(i);
            return true;
        }
        V get_Item(K key)
        {
            int32_t i = Find(key);
            if (i < 0)
                Raise(New<System::Collections::Generic::KeyNotFoundException>().get());
            return _values->at_unchecked(i);
        }
        void set_Item(K key, V value) { Insert(key, value, false); }
        void Add(K key, V value) { Insert(key, value, true); }
        bool ContainsKey(K key) { return Find(key) >= 0; }
        bool Remove(K key)
        {
            CheckKey(key);
            if (!_buckets.raw())
                return false;
            int32_t h = HashOf(key) & 0x7fffffff;
            int32_t b = h % _buckets->get_Length();
            int32_t prev = -1;
            for (int32_t i = _buckets->at_unchecked(b) - 1; i >= 0; prev = i, i = _next->at_unchecked(i))
            {
                if (_hashes->at_unchecked(i) == h && EqualsOf(_keys->at_unchecked(i), key))
                {
                    if (prev < 0)
                        _buckets->at_unchecked(b) = _next->at_unchecked(i) + 1;
                    else
                        _next->at_unchecked(prev) = _next->at_unchecked(i);
                    _hashes->at_unchecked(i) = -1;
                    _next->at_unchecked(i) = _freeList - 1;
                    std::memset(static_cast<void*>(&_keys->at_unchecked(i)), 0, sizeof(K));
                    std::memset(static_cast<void*>(&_values->at_unchecked(i)), 0, sizeof(V));
                    _freeList = i + 1;
                    ++_freeCount;
                    ++_version;
                    return true;
                }
            }
            return false;
        }
        void Clear()
        {
            if (_count == 0)
                return;
            System::Array::Clear(_buckets, 0, _buckets->get_Length());
            System::Array::Clear(_keys, 0, _count);
            System::Array::Clear(_values, 0, _count);
            _count = 0;
            _freeList = 0;
            _freeCount = 0;
            ++_version;
        }

        // Visits entries in insertion order (removed slots reused by later adds).
        template <class F> void ForEach(F f)
        {
            int32_t version = _version;
            for (int32_t i = 0; i < _count; ++i)
            {
                if (_hashes->at_unchecked(i) < 0)
                    continue;
                f(_keys->at_unchecked(i), _values->at_unchecked(i));
                if (_version != version)
                    ThrowInvalidOperation("Collection was modified; enumeration operation may not execute.");
            }
        }

      private:
        static void CheckKey(const K& key)
        {
            if constexpr (requires { key.raw(); })
                if (!key.raw())
                    ThrowArgumentNull("key");
        }
        int32_t Find(const K& key)
        {
            CheckKey(key);
            if (!_buckets.raw())
                return -1;
            int32_t h = HashOf(key) & 0x7fffffff;
            for (int32_t i = _buckets->at_unchecked(h % _buckets->get_Length()) - 1; i >= 0; i = _next->at_unchecked(i))
                if (_hashes->at_unchecked(i) == h && EqualsOf(_keys->at_unchecked(i), key))
                    return i;
            return -1;
        }
        void Resize(int32_t size)
        {
            Ref<Array<int32_t>> buckets = Array<int32_t>::New(size);
            Ref<Array<int32_t>> hashes = Array<int32_t>::New(size);
            Ref<Array<int32_t>> next = Array<int32_t>::New(size);
            Ref<Array<K>> keys = Array<K>::New(size);
            Ref<Array<V>> values = Array<V>::New(size);
            if (_count)
            {
                System::Array::Copy(_hashes, 0, hashes, 0, _count);
                System::Array::Copy(_keys, 0, keys, 0, _count);
                System::Array::Copy(_values, 0, values, 0, _count);
            }
            for (int32_t i = 0; i < _count; ++i)
            {
                if (hashes->at_unchecked(i) < 0)
                {
                    next->at_unchecked(i) = _next->at_unchecked(i); // keeps the free list
                    continue;
                }
                int32_t b = hashes->at_unchecked(i) % size;
                next->at_unchecked(i) = buckets->at_unchecked(b) - 1;
                buckets->at_unchecked(b) = i + 1;
            }
            _buckets = buckets;
            _hashes = hashes;
            _next = next;
            _keys = keys;
            _values = values;
        }
        void Insert(const K& key, const V& value, bool add)
        {
            int32_t found = Find(key);
            if (found >= 0)
            {
                if (add)
                    ThrowArgument("An item with the same key has already been added.");
                _values->at_unchecked(found) = value;
                ++_version;
                return;
            }
            if (!_buckets.raw())
                Resize(3);
            int32_t index;
            if (_freeCount > 0)
            {
                index = _freeList - 1;
                _freeList = _next->at_unchecked(index) + 1;
                --_freeCount;
            }
            else
            {
                if (_count == _buckets->get_Length())
                    Resize(_count * 2 + 1);
                index = _count++;
            }
            int32_t h = HashOf(key) & 0x7fffffff;
            int32_t b = h % _buckets->get_Length();
            _hashes->at_unchecked(index) = h;
            _next->at_unchecked(index) = _buckets->at_unchecked(b) - 1;
            _keys->at_unchecked(index) = key;
            _values->at_unchecked(index) = value;
            _buckets->at_unchecked(b) = index + 1;
            ++_version;
        }
    };

    template <class K, class V> ClassDesc& Dictionary<K, V>::xk_desc()
    {
        using D = Dictionary;
        static constexpr MemberDesc members[] = {
            FieldEntry("_buckets", &TypeOfFn<Ref<Array<int32_t>>>, int32_t(offsetof(D, _buckets)) - kHeaderBias, 8,
                       FA_Private),
            FieldEntry("_hashes", &TypeOfFn<Ref<Array<int32_t>>>, int32_t(offsetof(D, _hashes)) - kHeaderBias, 8,
                       FA_Private),
            FieldEntry("_next", &TypeOfFn<Ref<Array<int32_t>>>, int32_t(offsetof(D, _next)) - kHeaderBias, 8,
                       FA_Private),
            FieldEntry("_keys", &TypeOfFn<Ref<Array<K>>>, int32_t(offsetof(D, _keys)) - kHeaderBias, 8, FA_Private),
            FieldEntry("_values", &TypeOfFn<Ref<Array<V>>>, int32_t(offsetof(D, _values)) - kHeaderBias, 8, FA_Private),
            FieldEntry("_count", &TypeOfFn<int32_t>, int32_t(offsetof(D, _count)) - kHeaderBias, 4, FA_Private),
            FieldEntry("_freeList", &TypeOfFn<int32_t>, int32_t(offsetof(D, _freeList)) - kHeaderBias, 4, FA_Private),
            FieldEntry("_freeCount", &TypeOfFn<int32_t>, int32_t(offsetof(D, _freeCount)) - kHeaderBias, 4, FA_Private),
            FieldEntry("_version", &TypeOfFn<int32_t>, int32_t(offsetof(D, _version)) - kHeaderBias, 4, FA_Private),
            MethodEntry<Pick<void()>::of(&D::ctor)>(".ctor", MA_Public | MA_SpecialName | MA_RTSpecialName),
            MethodEntry<&D::get_Count>("get_Count", MA_Public | MA_SpecialName),
        };
        static constinit ClassDesc desc =
            Inflated(MakeDesc<D>("mscorlib.dll", "System.Collections.Generic", "Dictionary`2",
                                 TA_Public | TA_Serializable, 0, members, int32_t(sizeof members / sizeof members[0])),
                     &GenericArgs<K, V>, "Dictionary`2");
        return desc;
    }
} // namespace xk

namespace System::Collections::Generic
{
    using xk::Dictionary;
    using xk::List;
} // namespace System::Collections::Generic

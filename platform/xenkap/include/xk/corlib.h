#pragma once
// Small core-library types without a header of their own: DateTime, Guid, the non-generic
// stack and hash table, and the non-generic collection shells the engine looks up by name.

#include "xk/array.h"
#include "xk/collections.h"
#include "xk/interfaces.h"

namespace System
{
    struct DateTime
    {
        XK_STRUCT(DateTime)
        uint64_t _dateData = 0;
    };

    // A 16-byte identifier: a 32-bit, two 16-bit and eight 8-bit parts, as the text
    // "aabbccdd-eeff-gghh-iijj-kkllmmnnoopp" shows them (hexadecimal, either case). Parse takes
    // that form (format "D"), the 32 digits alone ("N"), or either braced ("B") or
    // parenthesised ("P") hyphenated form, blanks around allowed; anything else raises
    // FormatException (a null text ArgumentNullException "input"). ToString is the "D" form
    // in lower case. Equality compares all 16 bytes.
    struct Guid
    {
        XK_STRUCT(Guid)
        int32_t _a = 0;
        int16_t _b = 0;
        int16_t _c = 0;
        uint8_t _d = 0, _e = 0, _f = 0, _g = 0, _h = 0, _i = 0, _j = 0, _k = 0;

        static Guid get_Empty() { return Guid(); }
        static Guid Parse(Ref<String> input);
        static bool TryParse(Ref<String> input, Guid& result);
        Ref<String> ToString();
        bool Equals(Guid other) const { return *this == other; }
        static bool op_Equality(Guid a, Guid b) { return a == b; }
        static bool op_Inequality(Guid a, Guid b) { return !(a == b); }
        bool operator==(const Guid& other) const;
        bool operator!=(const Guid& other) const { return !(*this == other); }
    };
    static_assert(sizeof(Guid) == 16, "a Guid is 16 bytes");
} // namespace System

namespace System::Collections
{
    // One key and its value, as a hash table's enumerator gives them.
    struct DictionaryEntry
    {
        XK_STRUCT(DictionaryEntry)
        Ref<Object> _key;
        Ref<Object> _value;

        Ref<Object> get_Key() { return _key; }
        Ref<Object> get_Value() { return _value; }
    };

    // Objects keyed by objects: keys compare by their own Equals and GetHashCode (texts by
    // value and in their exact letter case), values may be null. A null key raises
    // ArgumentNullException "key"; Add of a key already present raises ArgumentException,
    // while the indexer's set replaces its value; the indexer's get of a missing key gives
    // null. Entries are enumerated in the order they were added (a removed entry's place is
    // taken by a later add), and an enumerator used after the table changed raises
    // InvalidOperationException. Not synchronised.
    class Hashtable : public Object, public IDictionary, public ICollection, public IEnumerable
    {
        XK_CLASS(Hashtable, Object)
      public:
        Ref<xk::Dictionary<Ref<Object>, Ref<Object>>> _entries;

        void ctor();
        // Room for `capacity` entries before the table first grows. A negative capacity
        // raises ArgumentOutOfRangeException "capacity".
        void ctor(int32_t capacity);
        int32_t get_Count() override;
        Ref<Object> get_Item(Ref<Object> key) override;
        virtual void set_Item(Ref<Object> key, Ref<Object> value);
        virtual void Add(Ref<Object> key, Ref<Object> value);
        virtual bool ContainsKey(Ref<Object> key);
        virtual bool Contains(Ref<Object> key) { return ContainsKey(key); }
        virtual bool ContainsValue(Ref<Object> value);
        // Removing a missing key does nothing.
        virtual void Remove(Ref<Object> key);
        virtual void Clear();
        // Copies of the keys and of the values, in enumeration order.
        virtual Ref<xk::Array<Ref<Object>>> get_Keys();
        virtual Ref<xk::Array<Ref<Object>>> get_Values();
        Ref<IEnumerator> GetEnumerator() override;

        // The entries in enumeration order, for native callers; changing the table inside
        // `f` raises InvalidOperationException after that call.
        template <class F> void ForEach(F f) { Entries()->ForEach(f); }
        // Changes with every add, set, remove and clear.
        int32_t Version() { return Entries()->_version; }

      private:
        Ref<xk::Dictionary<Ref<Object>, Ref<Object>>> Entries();
    };

    // Walks a hash table as it stood when the enumerator was made. Current is the boxed
    // DictionaryEntry; Key and Value read the current entry. Before the first MoveNext and
    // after the last, reading the current entry raises InvalidOperationException.
    class HashtableEnumerator : public Object, public IEnumerator
    {
        XK_CLASS(HashtableEnumerator, Object)
      public:
        Ref<Hashtable> _table;
        Ref<xk::Array<Ref<Object>>> _keys;
        Ref<xk::Array<Ref<Object>>> _values;
        int32_t _version;
        // -1 before the first entry, the count after the last.
        int32_t _index;

        bool MoveNext() override;
        Ref<Object> get_Current() override;
        void Reset() override;
        virtual Ref<Object> get_Key();
        virtual Ref<Object> get_Value();
        virtual DictionaryEntry get_Entry();

      private:
        void CheckVersion();
        void CheckPosition();
    };

    class ArrayList : public Object
    {
        XK_CLASS(ArrayList, Object)
    };

    // Last in, first out over any objects (null included). Pop and Peek of an empty stack
    // raise InvalidOperationException. Not synchronised.
    class Stack : public Object
    {
        XK_CLASS(Stack, Object)
      public:
        Ref<xk::Array<Ref<Object>>> _array;
        int32_t _size = 0;
        int32_t _version = 0;

        void ctor();
        // A negative capacity raises ArgumentOutOfRangeException "initialCapacity".
        void ctor(int32_t initialCapacity);
        virtual int32_t get_Count() { return _size; }
        virtual void Clear();
        virtual void Push(Ref<Object> obj);
        virtual Ref<Object> Pop();
        virtual Ref<Object> Peek();
        virtual bool Contains(Ref<Object> obj);
    };
} // namespace System::Collections

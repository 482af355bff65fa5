// System.Collections.Hashtable and its enumerator, over the generic dictionary of objects.
#include "xk/corlib.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/tablewrites.h"

namespace xk::tablewrites_detail
{
    // Constant-initialised, so it already holds zero before any dynamic initialiser runs.
    std::atomic<int64_t> g_HashtableWrites{0};
} // namespace xk::tablewrites_detail

namespace System::Collections
{
    using EntryMap = xk::Dictionary<Ref<Object>, Ref<Object>>;

    void Hashtable::ctor()
    {
        _entries = xk::New<EntryMap>();
    }

    void Hashtable::ctor(int32_t capacity)
    {
        // Checked before the dictionary is allocated; zero is accepted.
        if (capacity < 0)
            xk::ThrowArgumentOutOfRange("capacity");
        _entries = xk::New<EntryMap>(capacity);
    }

    // A table made without its constructor (a raw allocation) starts empty.
    Ref<EntryMap> Hashtable::Entries()
    {
        // The other methods reach the dictionary through here rather than through _entries, so a
        // table whose constructor never ran reports a count of 0 instead of dereferencing null.
        if (!_entries)
            _entries = xk::New<EntryMap>();
        return _entries;
    }

    int32_t Hashtable::get_Count()
    {
        return Entries()->get_Count();
    }

    Ref<Object> Hashtable::get_Item(Ref<Object> key)
    {
        Ref<Object> value;
        // The result of the lookup is ignored: a missing key returns null, just like a key stored
        // with a null value. Callers that must tell the two apart need ContainsKey.
        Entries()->TryGetValue(key, value);
        return value;
    }

    void Hashtable::set_Item(Ref<Object> key, Ref<Object> value)
    {
        // Counted before the dictionary is touched, so a call that throws further down has still
        // been counted.
        xk::CountHashtableWrite();
        Entries()->set_Item(key, value);
    }

    void Hashtable::Add(Ref<Object> key, Ref<Object> value)
    {
        xk::CountHashtableWrite();
        Entries()->Add(key, value);
    }

    bool Hashtable::ContainsKey(Ref<Object> key)
    {
        return Entries()->ContainsKey(key);
    }

    bool Hashtable::ContainsValue(Ref<Object> value)
    {
        // A linear scan through all entries. ForEach is not stopped at a match, but once found is
        // true the short circuit skips further EqualsOf calls.
        bool found = false;
        Entries()->ForEach([&](const Ref<Object>&, const Ref<Object>& v) { found = found || xk::EqualsOf(v, value); });
        return found;
    }

    void Hashtable::Remove(Ref<Object> key)
    {
        // Counted whether or not the key is present.
        xk::CountHashtableWrite();
        Entries()->Remove(key);
    }

    void Hashtable::Clear()
    {
        xk::CountHashtableWrite();
        Entries()->Clear();
    }

    Ref<xk::Array<Ref<Object>>> Hashtable::get_Keys()
    {
        // The array is sized from the count and filled unchecked, so ForEach must visit exactly
        // get_Count() entries. The result is a copy that later changes to the table do not reach.
        Ref<xk::Array<Ref<Object>>> keys = xk::Array<Ref<Object>>::New(get_Count());
        int32_t i = 0;
        ForEach([&](const Ref<Object>& k, const Ref<Object>&) { keys->at_unchecked(i++) = k; });
        return keys;
    }

    Ref<xk::Array<Ref<Object>>> Hashtable::get_Values()
    {
        // Filled by the same walk as get_Keys, so index i in both arrays refers to the same entry
        // as long as the table is unchanged between the two calls. HashtableEnumerator relies on
        // this pairing.
        Ref<xk::Array<Ref<Object>>> values = xk::Array<Ref<Object>>::New(get_Count());
        int32_t i = 0;
        ForEach([&](const Ref<Object>&, const Ref<Object>& v) { values->at_unchecked(i++) = v; });
        return values;
    }

    // Copies all keys and values up front, so creating an enumerator costs time and memory in
    // proportion to the table's size. The enumerator also holds a reference to the table, which it
    // needs for comparing versions.
    Ref<IEnumerator> Hashtable::GetEnumerator()
    {
        Ref<HashtableEnumerator> e = xk::New<HashtableEnumerator>();
        e->_table = Ref<Hashtable>(this);
        e->_keys = get_Keys();
        e->_values = get_Values();
        e->_version = Version();
        e->_index = -1; // managed objects start zeroed: before the first entry
        return e;
    }

    // MoveNext and Reset call this and throw once the table's version differs from the one
    // recorded in GetEnumerator. An enumerator with no table skips the comparison.
    void HashtableEnumerator::CheckVersion()
    {
        if (_table && _table->Version() != _version)
            xk::ThrowInvalidOperation("Collection was modified; enumeration operation may not execute.");
    }

    // Accepts only 0 to length - 1: -1 means before the first entry, and the length means past the
    // last. Passing this check is what permits the unchecked reads in the getters.
    void HashtableEnumerator::CheckPosition()
    {
        if (!_keys || _index < 0 || _index >= _keys->get_Length())
            xk::ThrowInvalidOperation("Enumeration has either not started or has already finished.");
    }

    bool HashtableEnumerator::MoveNext()
    {
        CheckVersion();
        const int32_t count = _keys ? _keys->get_Length() : 0;
        // The index stops at count, so further calls after the end keep returning false. With two
        // entries it goes from -1 to 0 and 1 (true), then to 2 (false) and stays there.
        if (_index < count)
            ++_index;
        return _index < count;
    }

    void HashtableEnumerator::Reset()
    {
        // Reset rewinds over the existing copies and does not take new ones, so after a change to
        // the table a new enumerator is needed.
        CheckVersion();
        _index = -1;
    }

    Ref<Object> HashtableEnumerator::get_Key()
    {
        // Only the position is checked, not the version: the current entry stays readable from the
        // copies after the table has changed, and the next MoveNext throws.
        CheckPosition();
        return _keys->at_unchecked(_index);
    }

    Ref<Object> HashtableEnumerator::get_Value()
    {
        CheckPosition();
        return _values->at_unchecked(_index);
    }

    DictionaryEntry HashtableEnumerator::get_Entry()
    {
        // Needed here because both arrays are read directly instead of through get_Key and
        // get_Value.
        CheckPosition();
        DictionaryEntry entry;
        entry._key = _keys->at_unchecked(_index);
        entry._value = _values->at_unchecked(_index);
        return entry;
    }

    // DictionaryEntry is a struct, so it has to be boxed to be returned as an object. The position
    // check happens in get_Entry, and callers that want to avoid the box can use get_Entry,
    // get_Key or get_Value.
    Ref<Object> HashtableEnumerator::get_Current()
    {
        const DictionaryEntry entry = get_Entry();
        return Ref<Object>::FromRaw(xk::BoxValue(xk::ClassOf<DictionaryEntry>(), &entry));
    }
} // namespace System::Collections

// clang-format off
XK_BEGIN_STRUCT(System::Collections::DictionaryEntry, "mscorlib.dll", "System.Collections", "DictionaryEntry", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(_key, xk::FA_Private)
    XK_FIELD(_value, xk::FA_Private)
    XK_METHOD(get_Key, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Value, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Collections::Hashtable, "mscorlib.dll", "System.Collections", "Hashtable", xk::TA_Public | xk::TA_Serializable)
    XK_IMPLEMENTS(System::Collections::IDictionary)
    XK_IMPLEMENTS(System::Collections::ICollection)
    XK_IMPLEMENTS(System::Collections::IEnumerable)
    XK_FIELD(_entries, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(int32_t))
    XK_METHOD(get_Count, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_Item, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_Item, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(Add, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ContainsKey, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Contains, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ContainsValue, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Remove, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Clear, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_Keys, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_Values, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(GetEnumerator, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Collections::HashtableEnumerator, "mscorlib.dll", "System.Collections", "HashtableEnumerator", xk::TA_NotPublic | xk::TA_Sealed)
    XK_IMPLEMENTS(System::Collections::IEnumerator)
    XK_FIELD(_table, xk::FA_Private)
    XK_FIELD(_keys, xk::FA_Private)
    XK_FIELD(_values, xk::FA_Private)
    XK_FIELD(_version, xk::FA_Private)
    XK_FIELD(_index, xk::FA_Private)
    XK_METHOD(MoveNext, xk::MA_Public | xk::MA_Virtual | xk::MA_Final)
    XK_METHOD(get_Current, xk::MA_Public | xk::MA_Virtual | xk::MA_Final | xk::MA_SpecialName)
    XK_METHOD(Reset, xk::MA_Public | xk::MA_Virtual | xk::MA_Final)
    XK_METHOD(get_Key, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_Value, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_Entry, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

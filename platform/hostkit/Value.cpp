/*
 * Builds, reads and compares a tagged value. Each factory starts from a default Null value, then
 * sets the tag and the one field that goes with it. Readers test the tag first and fall back to
 * zero or a static empty object, so asking for the wrong kind is not an error. The mutable
 * accessors instead replace a value of the wrong kind.
 */
#include "platform/hostkit/Value.h"

#include <cstring>

namespace hk
{
    Value Value::Bool(bool v)
    {
        Value r;
        r.m_Kind = Kind::Bool;
        // Stored as exactly 0 or 1, so asInteger() and operator== can use m_Int unchanged for a
        // Bool.
        r.m_Int = v ? 1 : 0;
        return r;
    }

    Value Value::Integer(int64_t v)
    {
        Value r;
        r.m_Kind = Kind::Integer;
        r.m_Int = v;
        return r;
    }

    Value Value::Real(double v)
    {
        Value r;
        r.m_Kind = Kind::Real;
        r.m_Real = v;
        return r;
    }

    Value Value::String(std::string v)
    {
        Value r;
        r.m_Kind = Kind::String;
        r.m_String = std::move(v);
        return r;
    }

    Value Value::Data(std::vector<uint8_t> v)
    {
        Value r;
        r.m_Kind = Kind::Data;
        r.m_Data = std::move(v);
        return r;
    }

    Value Value::Array(ArrayType v)
    {
        Value r;
        r.m_Kind = Kind::Array;
        r.m_Array = std::move(v);
        return r;
    }

    Value Value::Dictionary(DictionaryType v)
    {
        Value r;
        r.m_Kind = Kind::Dictionary;
        r.m_Dict = std::move(v);
        return r;
    }

    Value Value::Callable(std::function<void()> fn)
    {
        Value r;
        // Leaving the value Null makes call() return false; invoking an empty std::function would
        // throw std::bad_function_call.
        if (!fn)
            return r;
        r.m_Kind = Kind::Callable;
        r.m_Callable = std::make_shared<const std::function<void()>>(std::move(fn));
        return r;
    }

    bool Value::call() const
    {
        if (!isCallable())
            return false;
        // Held locally: the function may drop the last copy of this value while it runs.
        std::shared_ptr<const std::function<void()>> fn = m_Callable;
        (*fn)();
        return true;
    }

    // Accepts every numeric kind, unlike the other readers: Integer(-2) and Real(0.5) are true. A
    // String is false whatever its text.
    bool Value::asBool() const
    {
        if (isInteger())
            return m_Int != 0;
        if (isReal())
            return m_Real != 0;
        return false;
    }

    int64_t Value::asInteger() const
    {
        // Numbers are not converted between kinds: Real(2.5) reads as 0 here, and Integer(3) reads
        // as 0.0 through asReal().
        return isInteger() ? m_Int : 0;
    }

    double Value::asReal() const
    {
        return isReal() ? m_Real : 0.0;
    }

    // The reference points into this value, or at the static empty string, so it must not outlive
    // the value or a change of its contents.
    const std::string& Value::asString() const
    {
        static const std::string empty;
        return isString() ? m_String : empty;
    }

    const std::vector<uint8_t>& Value::asData() const
    {
        static const std::vector<uint8_t> empty;
        return isData() ? m_Data : empty;
    }

    const Value::ArrayType& Value::array() const
    {
        static const ArrayType empty;
        return isArray() ? m_Array : empty;
    }

    const Value::DictionaryType& Value::dictionary() const
    {
        static const DictionaryType empty;
        return isDictionary() ? m_Dict : empty;
    }

    Value::ArrayType& Value::mutableArray()
    {
        // The whole value is replaced, so references taken earlier from asString(), dictionary()
        // and the like no longer hold their old contents.
        if (!isArray())
            *this = Array();
        return m_Array;
    }

    Value::DictionaryType& Value::mutableDictionary()
    {
        if (!isDictionary())
            *this = Dictionary();
        return m_Dict;
    }

    // The pointer refers to the entry inside the map. It survives inserting other keys, but not
    // erasing this one or replacing the value.
    const Value* Value::find(const std::string& key) const
    {
        if (!isDictionary())
            return nullptr;
        auto it = m_Dict.find(key);
        return it == m_Dict.end() ? nullptr : &it->second;
    }

    bool Value::operator==(const Value& o) const
    {
        // Bool(true) and Integer(1) differ here, although both pass isInteger() and read as 1.
        if (m_Kind != o.m_Kind)
            return false;
        switch (m_Kind)
        {
        case Kind::Null:
            return true;
        case Kind::Bool:
        case Kind::Integer:
            return m_Int == o.m_Int;
        // The second test makes 0.0 equal to -0.0, whose bits differ.
        case Kind::Real:
            // Bitwise, so that NaN equals itself after a round trip.
            return std::memcmp(&m_Real, &o.m_Real, sizeof(double)) == 0 || m_Real == o.m_Real;
        case Kind::String:
            return m_String == o.m_String;
        case Kind::Data:
            return m_Data == o.m_Data;
        case Kind::Array:
            return m_Array == o.m_Array;
        case Kind::Dictionary:
            return m_Dict == o.m_Dict;
        case Kind::Callable:
            return m_Callable == o.m_Callable;
        }
        return false;
    }
} // namespace hk

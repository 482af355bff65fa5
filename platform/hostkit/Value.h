#pragma once
// A property value: the typed values of user defaults, the bundle's Info dictionary,
// settings files and notification user info. Values are plain copies (no sharing).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hk
{
    class Value
    {
    public:
        enum class Kind
        {
            Null,
            Bool,    // reads as an integer 0/1 too
            Integer, // 64-bit signed
            Real,    // double; floats are widened exactly
            String,  // UTF-8
            Data,    // raw bytes
            Array,
            Dictionary,
        };
        using ArrayType = std::vector<Value>;
        using DictionaryType = std::map<std::string, Value>;

        Value() = default;
        static Value Bool(bool v);
        static Value Integer(int64_t v);
        static Value Real(double v);
        static Value String(std::string v);
        static Value Data(std::vector<uint8_t> v);
        static Value Array(ArrayType v = {});
        static Value Dictionary(DictionaryType v = {});

        Kind kind() const { return m_Kind; }
        bool isNull() const { return m_Kind == Kind::Null; }
        // Bool and Integer both count as integers (as a stored boolean does).
        bool isInteger() const { return m_Kind == Kind::Integer || m_Kind == Kind::Bool; }
        bool isReal() const { return m_Kind == Kind::Real; }
        bool isString() const { return m_Kind == Kind::String; }
        bool isData() const { return m_Kind == Kind::Data; }
        bool isArray() const { return m_Kind == Kind::Array; }
        bool isDictionary() const { return m_Kind == Kind::Dictionary; }

        // Each returns 0 / empty when the value is of another kind.
        bool asBool() const;
        int64_t asInteger() const;
        double asReal() const;
        const std::string& asString() const;
        const std::vector<uint8_t>& asData() const;
        const ArrayType& array() const;
        const DictionaryType& dictionary() const;
        // Mutable access; turns a value of another kind into an empty container first.
        ArrayType& mutableArray();
        DictionaryType& mutableDictionary();

        // Dictionary lookup; null when not a dictionary or the key is absent.
        const Value* find(const std::string& key) const;

        bool operator==(const Value& o) const;
        bool operator!=(const Value& o) const { return !(*this == o); }

    private:
        Kind m_Kind = Kind::Null;
        int64_t m_Int = 0;
        double m_Real = 0;
        std::string m_String;
        std::vector<uint8_t> m_Data;
        ArrayType m_Array;
        DictionaryType m_Dict;
    };
} // namespace hk

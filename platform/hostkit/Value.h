#pragma once
// A property value: the typed values of user defaults, the bundle's Info dictionary,
// settings files and notification user info. Values are plain copies (no sharing),
// except a Callable: its copies share the one function (notification user info may
// carry a completion handler that an observer calls later).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
            Callable, // a shared function with no arguments; never stored in files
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
        // An empty function gives a Null value.
        static Value Callable(std::function<void()> fn);

        Kind kind() const { return m_Kind; }
        bool isNull() const { return m_Kind == Kind::Null; }
        // Bool and Integer both count as integers (as a stored boolean does).
        bool isInteger() const { return m_Kind == Kind::Integer || m_Kind == Kind::Bool; }
        bool isReal() const { return m_Kind == Kind::Real; }
        bool isString() const { return m_Kind == Kind::String; }
        bool isData() const { return m_Kind == Kind::Data; }
        bool isArray() const { return m_Kind == Kind::Array; }
        bool isDictionary() const { return m_Kind == Kind::Dictionary; }
        bool isCallable() const { return m_Kind == Kind::Callable; }

        // Each returns 0 / empty when the value is of another kind.
        bool asBool() const;
        int64_t asInteger() const;
        double asReal() const;
        const std::string& asString() const;
        const std::vector<uint8_t>& asData() const;
        const ArrayType& array() const;
        const DictionaryType& dictionary() const;
        // Runs the function; false (and nothing runs) when the value is not a Callable.
        // The caller's thread runs it; the function may copy or drop this value.
        bool call() const;
        // Mutable access; turns a value of another kind into an empty container first.
        ArrayType& mutableArray();
        DictionaryType& mutableDictionary();

        // Dictionary lookup; null when not a dictionary or the key is absent.
        const Value* find(const std::string& key) const;

        // Callables are equal when they share the same function.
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
        std::shared_ptr<const std::function<void()>> m_Callable;
    };
} // namespace hk

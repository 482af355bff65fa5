#pragma once
// PrimitiveValue: a 12-byte tagged value (a type code and 8 value bytes, little-endian, the
// unused bytes zero) holding one parameter or default value of a control. Conversions follow
// the kinds' own widths and signedness.

#include <any>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace KolviEngine::InputSystem::Utilities
{
    enum class TypeCode : int32_t
    {
        Empty = 0,
        Boolean = 3,
        Char = 4,
        SByte = 5,
        Byte = 6,
        Int16 = 7,
        UInt16 = 8,
        Int32 = 9,
        UInt32 = 10,
        Int64 = 11,
        UInt64 = 12,
        Single = 13,
        Double = 14,
    };

    struct PrimitiveValue
    {
        TypeCode m_Type = TypeCode::Empty;
        uint8_t m_Value[8] = {};

        PrimitiveValue() = default;
        template <class T> static PrimitiveValue Make(TypeCode type, T value)
        {
            static_assert(sizeof(T) <= 8);
            PrimitiveValue v;
            v.m_Type = type;
            std::memcpy(v.m_Value, &value, sizeof(T));
            return v;
        }
        static PrimitiveValue FromBoolean(bool value) { return Make<uint8_t>(TypeCode::Boolean, value ? 1 : 0); }
        static PrimitiveValue FromChar(char16_t value) { return Make(TypeCode::Char, value); }
        static PrimitiveValue FromSByte(int8_t value) { return Make(TypeCode::SByte, value); }
        static PrimitiveValue FromByte(uint8_t value) { return Make(TypeCode::Byte, value); }
        static PrimitiveValue FromInt16(int16_t value) { return Make(TypeCode::Int16, value); }
        static PrimitiveValue FromUInt16(uint16_t value) { return Make(TypeCode::UInt16, value); }
        static PrimitiveValue FromInt32(int32_t value) { return Make(TypeCode::Int32, value); }
        static PrimitiveValue FromUInt32(uint32_t value) { return Make(TypeCode::UInt32, value); }
        static PrimitiveValue FromInt64(int64_t value) { return Make(TypeCode::Int64, value); }
        static PrimitiveValue FromUInt64(uint64_t value) { return Make(TypeCode::UInt64, value); }
        static PrimitiveValue FromSingle(float value) { return Make(TypeCode::Single, value); }
        static PrimitiveValue FromDouble(double value) { return Make(TypeCode::Double, value); }
        // "true"/"false" (any case), then a double when the text looks like one, then a
        // 64-bit integer, then hexadecimal after "0x"; NotImplementedException otherwise.
        static PrimitiveValue FromString(std::string_view text);

        // A value of its own kind from a boxed one: none → empty; a text through FromString; a
        // bool, char16_t, 8- to 64-bit integer, float or double as that kind. ArgumentException
        // naming the boxed type for anything else.
        static PrimitiveValue FromObject(const std::any& object);
        // The value boxed as its own kind (bool, char16_t, the integer types, float, double);
        // an empty std::any for the empty value.
        std::any ToObject() const;
        // Equal to a boxed PrimitiveValue as ==, to a boxed primitive by way of FromObject; false
        // for anything else (a text included).
        bool EqualsObject(const std::any& object) const;

        TypeCode type() const { return m_Type; }
        bool isEmpty() const { return m_Type == TypeCode::Empty; }

        bool ToBoolean() const;
        int64_t ToInt64() const;
        uint64_t ToUInt64() const;
        double ToDouble() const;
        // A stored float as it is (the common case: controls' value ranges), others by way of
        // their double.
        float ToSingle() const { return m_Type == TypeCode::Single ? As<float>() : float(ToDouble()); }
        int32_t ToInt32() const { return int32_t(ToInt64()); }
        uint32_t ToUInt32() const { return uint32_t(ToUInt64()); }
        int16_t ToInt16() const { return int16_t(ToInt64()); }
        uint16_t ToUInt16() const { return uint16_t(ToUInt64()); }
        int8_t ToSByte() const { return int8_t(ToInt64()); }
        uint8_t ToByte() const { return uint8_t(ToInt64()); }
        // The character itself; the low 16 bits of a 16- to 64-bit integer; 0 for other kinds.
        char16_t ToChar() const
        {
            if (m_Type == TypeCode::Char)
                return As<char16_t>();
            if (int32_t(m_Type) >= int32_t(TypeCode::Int16) && int32_t(m_Type) <= int32_t(TypeCode::UInt64))
                return char16_t(ToInt64());
            return 0;
        }
        // ArgumentException for a code outside the table.
        PrimitiveValue ConvertTo(TypeCode type) const;
        std::string ToString() const;

        friend bool operator==(const PrimitiveValue& a, const PrimitiveValue& b)
        {
            return a.m_Type == b.m_Type && std::memcmp(a.m_Value, b.m_Value, 8) == 0;
        }
        friend bool operator!=(const PrimitiveValue& a, const PrimitiveValue& b) { return !(a == b); }
        int32_t Hash() const;

      private:
        template <class T> T As() const
        {
            T value;
            std::memcpy(&value, m_Value, sizeof(T));
            return value;
        }
    };
    static_assert(sizeof(PrimitiveValue) == 12, "a primitive value is 12 bytes");

    namespace NumberHelpers
    {
        bool Approximately(double a, double b);
        bool ApproximatelyFloat(float a, float b);
    } // namespace NumberHelpers
} // namespace KolviEngine::InputSystem::Utilities

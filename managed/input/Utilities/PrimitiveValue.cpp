#include "input/Utilities/PrimitiveValue.h"

#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace KolviEngine::InputSystem::Utilities
{
    namespace NumberHelpers
    {
        bool Approximately(double a, double b)
        {
            return std::fabs(b - a) < std::max(1e-6 * std::max(std::fabs(a), std::fabs(b)), 8 * 4.94e-324);
        }
        bool ApproximatelyFloat(float a, float b)
        {
            return std::fabs(b - a) <
                   std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::denorm_min() * 8);
        }
    } // namespace NumberHelpers

    namespace
    {
        bool IsWhite(char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }
        std::string_view TrimSpaces(std::string_view text)
        {
            while (!text.empty() && IsWhite(text.front()))
                text.remove_prefix(1);
            while (!text.empty() && IsWhite(text.back()))
                text.remove_suffix(1);
            return text;
        }
        bool EqualsIgnoringCase(std::string_view a, std::string_view b)
        {
            return a.size() == b.size() &&
                   std::equal(a.begin(), a.end(), b.begin(),
                              [](char x, char y)
                              { return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y); });
        }
        bool ContainsIgnoringCase(std::string_view text, std::string_view part)
        {
            for (size_t i = 0; i + part.size() <= text.size(); ++i)
                if (EqualsIgnoringCase(text.substr(i, part.size()), part))
                    return true;
            return false;
        }
        template <class T> bool ParseWhole(std::string_view text, T& value, int base = 10)
        {
            text = TrimSpaces(text);
            if (!text.empty() && text.front() == '+')
                text.remove_prefix(1);
            if (text.empty())
                return false;
            std::from_chars_result result;
            if constexpr (std::is_floating_point_v<T>)
                result = std::from_chars(text.data(), text.data() + text.size(), value);
            else
                result = std::from_chars(text.data(), text.data() + text.size(), value, base);
            return result.ec == std::errc() && result.ptr == text.data() + text.size();
        }
        int64_t TruncateToInt64(double value)
        {
            if (std::isnan(value))
                return 0;
            if (value >= 9.2233720368547758e18)
                return std::numeric_limits<int64_t>::max();
            if (value <= -9.2233720368547758e18)
                return std::numeric_limits<int64_t>::min();
            return int64_t(value);
        }
    } // namespace

    PrimitiveValue PrimitiveValue::FromString(std::string_view text)
    {
        if (text.empty())
            return PrimitiveValue();
        if (EqualsIgnoringCase(text, "true"))
            return FromBoolean(true);
        if (EqualsIgnoringCase(text, "false"))
            return FromBoolean(false);
        if (text.find('.') != std::string_view::npos || text.find('e') != std::string_view::npos ||
            text.find('E') != std::string_view::npos || ContainsIgnoringCase(text, "infinity"))
        {
            double value = 0.0;
            if (ParseWhole(text, value))
                return FromDouble(value);
        }
        int64_t integer = 0;
        if (ParseWhole(text, integer))
            return FromInt64(integer);
        if (ContainsIgnoringCase(text, "0x"))
        {
            std::string_view hex = TrimSpaces(text);
            if (hex.size() >= 2 && EqualsIgnoringCase(hex.substr(0, 2), "0x"))
                hex.remove_prefix(2);
            // Hex digits are the value's bits: sixteen of them reach the sign bit, and a sign
            // has no place among them.
            uint64_t bits = 0;
            const std::string_view digits = TrimSpaces(hex);
            if (!digits.empty() && digits.front() != '+' && digits.front() != '-' && ParseWhole(digits, bits, 16))
                return FromInt64(int64_t(bits));
        }
        throw NotImplementedException("cannot read a primitive value from '" + std::string(text) + "'");
    }

    bool PrimitiveValue::ToBoolean() const
    {
        switch (m_Type)
        {
        case TypeCode::Boolean:
        case TypeCode::SByte:
        case TypeCode::Byte:
            return m_Value[0] != 0;
        case TypeCode::Char:
        case TypeCode::Int16:
        case TypeCode::UInt16:
            return As<uint16_t>() != 0;
        case TypeCode::Int32:
        case TypeCode::UInt32:
            return As<uint32_t>() != 0;
        case TypeCode::Int64:
        case TypeCode::UInt64:
            return As<uint64_t>() != 0;
        case TypeCode::Single:
            return !NumberHelpers::ApproximatelyFloat(As<float>(), 0.0f);
        case TypeCode::Double:
            return !NumberHelpers::Approximately(As<double>(), 0.0);
        default:
            return false;
        }
    }

    int64_t PrimitiveValue::ToInt64() const
    {
        switch (m_Type)
        {
        case TypeCode::Boolean:
        case TypeCode::Byte:
            return m_Value[0];
        case TypeCode::Char:
        case TypeCode::UInt16:
            return As<uint16_t>();
        case TypeCode::SByte:
            return As<int8_t>();
        case TypeCode::Int16:
            return As<int16_t>();
        case TypeCode::Int32:
            return As<int32_t>();
        case TypeCode::UInt32:
            return As<uint32_t>();
        case TypeCode::Int64:
        case TypeCode::UInt64:
            return As<int64_t>();
        case TypeCode::Single:
            return TruncateToInt64(As<float>());
        case TypeCode::Double:
            return TruncateToInt64(As<double>());
        default:
            return 0;
        }
    }

    uint64_t PrimitiveValue::ToUInt64() const
    {
        if (m_Type == TypeCode::Single || m_Type == TypeCode::Double)
        {
            const double value = m_Type == TypeCode::Single ? double(As<float>()) : As<double>();
            if (value < 0.0 || std::isnan(value))
                return uint64_t(TruncateToInt64(value));
            return value >= 1.8446744073709552e19 ? std::numeric_limits<uint64_t>::max() : uint64_t(value);
        }
        return uint64_t(ToInt64());
    }

    double PrimitiveValue::ToDouble() const
    {
        switch (m_Type)
        {
        case TypeCode::Boolean:
            return m_Value[0] != 0 ? 1.0 : 0.0;
        case TypeCode::UInt64:
            return double(As<uint64_t>());
        case TypeCode::Single:
            return double(As<float>());
        case TypeCode::Double:
            return As<double>();
        case TypeCode::Empty:
            return 0.0;
        default:
            return double(ToInt64());
        }
    }

    PrimitiveValue PrimitiveValue::ConvertTo(TypeCode type) const
    {
        switch (type)
        {
        case TypeCode::Empty:
            return PrimitiveValue();
        case TypeCode::Boolean:
            return FromBoolean(ToBoolean());
        case TypeCode::Char:
            return FromChar(ToChar());
        case TypeCode::SByte:
            return FromSByte(int8_t(ToInt64()));
        case TypeCode::Byte:
            return FromByte(uint8_t(ToInt64()));
        case TypeCode::Int16:
            return FromInt16(int16_t(ToInt64()));
        case TypeCode::UInt16:
            return FromUInt16(uint16_t(ToInt64()));
        case TypeCode::Int32:
            return FromInt32(int32_t(ToInt64()));
        case TypeCode::UInt32:
            return FromUInt32(uint32_t(ToInt64()));
        case TypeCode::Int64:
            return FromInt64(ToInt64());
        case TypeCode::UInt64:
            return FromUInt64(uint64_t(ToInt64()));
        case TypeCode::Single:
            return FromSingle(float(ToDouble()));
        case TypeCode::Double:
            return FromDouble(ToDouble());
        }
        throw ArgumentException("cannot convert a primitive value to type code " + std::to_string(int32_t(type)));
    }

    PrimitiveValue PrimitiveValue::FromObject(const std::any& object)
    {
        if (!object.has_value())
            return PrimitiveValue();
        if (const auto* text = std::any_cast<std::string>(&object))
            return FromString(*text);
        if (const auto* text = std::any_cast<std::string_view>(&object))
            return FromString(*text);
        if (const auto* text = std::any_cast<const char*>(&object))
            return *text != nullptr ? FromString(*text) : PrimitiveValue();
        if (const auto* v = std::any_cast<bool>(&object))
            return FromBoolean(*v);
        if (const auto* v = std::any_cast<char16_t>(&object))
            return FromChar(*v);
        if (const auto* v = std::any_cast<int8_t>(&object))
            return FromSByte(*v);
        if (const auto* v = std::any_cast<uint8_t>(&object))
            return FromByte(*v);
        if (const auto* v = std::any_cast<int16_t>(&object))
            return FromInt16(*v);
        if (const auto* v = std::any_cast<uint16_t>(&object))
            return FromUInt16(*v);
        if (const auto* v = std::any_cast<int32_t>(&object))
            return FromInt32(*v);
        if (const auto* v = std::any_cast<uint32_t>(&object))
            return FromUInt32(*v);
        if (const auto* v = std::any_cast<int64_t>(&object))
            return FromInt64(*v);
        if (const auto* v = std::any_cast<uint64_t>(&object))
            return FromUInt64(*v);
        if (const auto* v = std::any_cast<float>(&object))
            return FromSingle(*v);
        if (const auto* v = std::any_cast<double>(&object))
            return FromDouble(*v);
        throw ArgumentException(std::string("a value of type ") + object.type().name() +
                                " has no primitive form (object)");
    }

    std::any PrimitiveValue::ToObject() const
    {
        switch (m_Type)
        {
        case TypeCode::Empty:
            return {};
        case TypeCode::Boolean:
            return ToBoolean();
        case TypeCode::Char:
            return As<char16_t>();
        case TypeCode::SByte:
            return As<int8_t>();
        case TypeCode::Byte:
            return As<uint8_t>();
        case TypeCode::Int16:
            return As<int16_t>();
        case TypeCode::UInt16:
            return As<uint16_t>();
        case TypeCode::Int32:
            return As<int32_t>();
        case TypeCode::UInt32:
            return As<uint32_t>();
        case TypeCode::Int64:
            return As<int64_t>();
        case TypeCode::UInt64:
            return As<uint64_t>();
        case TypeCode::Single:
            return As<float>();
        case TypeCode::Double:
            return As<double>();
        }
        return {};
    }

    bool PrimitiveValue::EqualsObject(const std::any& object) const
    {
        if (const auto* other = std::any_cast<PrimitiveValue>(&object))
            return *this == *other;
        const std::type_info& type = object.type();
        const bool primitive = type == typeid(bool) || type == typeid(char16_t) || type == typeid(int8_t) ||
                               type == typeid(uint8_t) || type == typeid(int16_t) || type == typeid(uint16_t) ||
                               type == typeid(int32_t) || type == typeid(uint32_t) || type == typeid(int64_t) ||
                               type == typeid(uint64_t) || type == typeid(float) || type == typeid(double);
        return primitive && *this == FromObject(object);
    }

    std::string PrimitiveValue::ToString() const
    {
        char buffer[64];
        switch (m_Type)
        {
        case TypeCode::Empty:
            return "";
        case TypeCode::Boolean:
            return m_Value[0] != 0 ? "true" : "false";
        case TypeCode::Char:
        {
            const char16_t c = As<char16_t>();
            std::string utf8;
            if (c < 0x80)
                utf8 = std::string(1, char(c));
            else if (c < 0x800)
                utf8 = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            else if (c < 0xD800 || c > 0xDFFF)
                utf8 = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            else
                utf8 = "\xEF\xBF\xBD"; // half of a pair alone: the replacement character
            return "'" + utf8 + "'";
        }
        case TypeCode::Single:
            return std::string(buffer, std::to_chars(buffer, buffer + sizeof(buffer), As<float>()).ptr);
        case TypeCode::Double:
            return std::string(buffer, std::to_chars(buffer, buffer + sizeof(buffer), As<double>()).ptr);
        case TypeCode::UInt64:
            return std::to_string(As<uint64_t>());
        default:
            return std::to_string(ToInt64());
        }
    }

    int32_t PrimitiveValue::Hash() const
    {
        const uint64_t bits = As<uint64_t>();
        return int32_t(uint32_t(int32_t(m_Type)) * 397u ^ (uint32_t(bits) ^ uint32_t(bits >> 32)));
    }
} // namespace KolviEngine::InputSystem::Utilities

#include "app/home/PrefsStore.h"

#include "app/project/Base64.h"

#include <algorithm>
#include <cstring>

namespace home
{
    namespace
    {
        void PutWord(std::vector<uint8_t>& block, size_t at, uint32_t word)
        {
            block[at] = uint8_t(word);
            block[at + 1] = uint8_t(word >> 8);
            block[at + 2] = uint8_t(word >> 16);
            block[at + 3] = uint8_t(word >> 24);
        }

        uint32_t WordAt(const std::vector<uint8_t>& block, size_t at)
        {
            return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
                   uint32_t(block[at + 3]) << 24;
        }

        uint32_t FloatWord(float f)
        {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            return w;
        }

        float WordFloat(uint32_t w)
        {
            float f;
            std::memcpy(&f, &w, 4);
            return f;
        }

        std::u16string Widen(const std::string& ascii)
        {
            return std::u16string(ascii.begin(), ascii.end());
        }

        // The base64 text as bytes; false for any character outside ASCII.
        bool Narrow(const std::u16string& text, std::string& out)
        {
            out.clear();
            out.reserve(text.size());
            for (char16_t c : text)
            {
                if (c > 0x7f)
                    return false;
                out.push_back(char(c));
            }
            return true;
        }

        size_t ComponentsOf(PrefsElementType type)
        {
            switch (type)
            {
            case PrefsElementType::Vector2:
                return 2;
            case PrefsElementType::Vector3:
                return 3;
            case PrefsElementType::Quaternion:
            case PrefsElementType::Color:
                return 4;
            default:
                return 1;
            }
        }

        template <class T> std::vector<T> Repeated(const T& value, int32_t size)
        {
            return std::vector<T>(size > 0 ? size_t(size) : 0, value);
        }
    } // namespace

    const char* PrefsElementTypeName(PrefsElementType type)
    {
        static const char* const names[] = {"float",   "int32",   "bool",       "string",
                                            "Vector2", "Vector3", "Quaternion", "Color"};
        const size_t i = size_t(type);
        return i < sizeof names / sizeof names[0] ? names[i] : "unknown";
    }

    std::vector<uint8_t> PackFloats(PrefsElementType type, const float* components, size_t count)
    {
        const size_t n = ComponentsOf(type) * count;
        std::vector<uint8_t> block(1 + 4 * n);
        block[0] = uint8_t(type);
        for (size_t i = 0; i < n; ++i)
            PutWord(block, 1 + 4 * i, FloatWord(components[i]));
        return block;
    }

    std::vector<uint8_t> PackInts(const std::vector<int32_t>& values)
    {
        std::vector<uint8_t> block(1 + 4 * values.size());
        block[0] = uint8_t(PrefsElementType::Int);
        for (size_t i = 0; i < values.size(); ++i)
            PutWord(block, 1 + 4 * i, uint32_t(values[i]));
        return block;
    }

    std::vector<uint8_t> PackBools(const std::vector<bool>& values)
    {
        std::vector<uint8_t> block(5 + (values.size() + 7) / 8, 0);
        block[0] = uint8_t(PrefsElementType::Bool);
        PutWord(block, 1, uint32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i])
                block[5 + i / 8] |= uint8_t(1u << (i % 8));
        return block;
    }

    void PrefsStore::Error(const std::string& text)
    {
        if (m_Log)
            m_Log(PrefsLogLevel::Error, text);
    }

    // ---- scalars

    bool PrefsStore::SetBool(const std::string& key, bool value)
    {
        if (!m_Store.TrySetInt(key, value ? 1 : 0))
            return false;
        if (m_Log)
            m_Log(PrefsLogLevel::Info, "Preference set: " + key);
        return true;
    }

    bool PrefsStore::GetBool(const std::string& key)
    {
        return m_Store.GetInt(key, 0) == 1;
    }

    bool PrefsStore::GetBool(const std::string& key, bool defaultValue)
    {
        return m_Store.GetInt(key, defaultValue ? 1 : 0) == 1;
    }

    std::pair<int32_t, int32_t> PrefsStore::SplitLong(int64_t value)
    {
        return {int32_t(uint32_t(uint64_t(value))), int32_t(value >> 32)};
    }

    bool PrefsStore::SetLong(const std::string& key, int64_t value)
    {
        const auto [low, high] = SplitLong(value);
        const std::string lowKey = key + kLowWordSuffix;
        const int32_t oldLow = m_Store.GetInt(lowKey, 0);
        if (!m_Store.TrySetInt(lowKey, low))
            return false;
        if (m_Store.TrySetInt(key + kHighWordSuffix, high))
            return true;
        // A refused high word would leave the new low word over the old high one: a value nobody
        // stored. The store cannot delete, so a low word that was missing goes back to 0, which
        // reads as missing did.
        m_Store.TrySetInt(lowKey, oldLow);
        return false;
    }

    int64_t PrefsStore::GetLong(const std::string& key)
    {
        return GetLong(key, 0);
    }

    int64_t PrefsStore::GetLong(const std::string& key, int64_t defaultValue)
    {
        const auto [dlow, dhigh] = SplitLong(defaultValue);
        const uint32_t low = uint32_t(m_Store.GetInt(key + kLowWordSuffix, dlow));
        const int32_t high = m_Store.GetInt(key + kHighWordSuffix, dhigh);
        return int64_t(uint64_t(uint32_t(high)) << 32 | low);
    }

    // ---- blocks

    bool PrefsStore::SaveBytes(const std::string& key, const std::vector<uint8_t>& block)
    {
        return m_Store.TrySetString(key, Widen(studio::EncodeBase64(block)));
    }

    std::optional<std::vector<uint8_t>> PrefsStore::LoadBytes(const std::string& key)
    {
        if (!m_Store.HasKey(key))
            return std::nullopt;
        std::string text;
        std::vector<uint8_t> block;
        if (!Narrow(m_Store.GetString(key), text) || !studio::DecodeBase64(text, block))
        {
            Error("Corrupt preference file for " + key);
            return std::nullopt;
        }
        return block;
    }

    bool PrefsStore::SetFloats(const std::string& key, PrefsElementType type, const float* components, size_t count)
    {
        return SaveBytes(key, PackFloats(type, components, count));
    }

    std::vector<uint32_t> PrefsStore::GetWords(const std::string& key, PrefsElementType type, size_t components)
    {
        std::optional<std::vector<uint8_t>> block = LoadBytes(key);
        if (!block)
            return {};
        // An empty block has no type byte: corrupt like one whose length is off.
        if (block->empty() || (block->size() - 1) % (4 * components) != 0)
        {
            Error("Corrupt preference file for " + key);
            return {};
        }
        if ((*block)[0] != uint8_t(type))
        {
            Error(key + " is not a " + PrefsElementTypeName(type) + " array");
            return {};
        }
        std::vector<uint32_t> words((block->size() - 1) / 4);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = WordAt(*block, 1 + 4 * i);
        return words;
    }

    template <size_t N>
    std::vector<std::array<float, N>> PrefsStore::GetTuples(const std::string& key, PrefsElementType type)
    {
        const std::vector<uint32_t> words = GetWords(key, type, N);
        std::vector<std::array<float, N>> out(words.size() / N);
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t c = 0; c < N; ++c)
                out[i][c] = WordFloat(words[i * N + c]);
        return out;
    }

    // ---- numeric arrays

    bool PrefsStore::SetIntArray(const std::string& key, const std::vector<int32_t>& values)
    {
        return SaveBytes(key, PackInts(values));
    }

    bool PrefsStore::SetFloatArray(const std::string& key, const std::vector<float>& values)
    {
        return SetFloats(key, PrefsElementType::Float, values.data(), values.size());
    }

    bool PrefsStore::SetVector2Array(const std::string& key, const std::vector<Float2>& values)
    {
        return SetFloats(key, PrefsElementType::Vector2, values.empty() ? nullptr : values[0].data(), values.size());
    }

    bool PrefsStore::SetVector3Array(const std::string& key, const std::vector<Float3>& values)
    {
        return SetFloats(key, PrefsElementType::Vector3, values.empty() ? nullptr : values[0].data(), values.size());
    }

    bool PrefsStore::SetQuaternionArray(const std::string& key, const std::vector<Float4>& values)
    {
        return SetFloats(key, PrefsElementType::Quaternion, values.empty() ? nullptr : values[0].data(), values.size());
    }

    bool PrefsStore::SetColorArray(const std::string& key, const std::vector<Float4>& values)
    {
        return SetFloats(key, PrefsElementType::Color, values.empty() ? nullptr : values[0].data(), values.size());
    }

    std::vector<int32_t> PrefsStore::GetIntArray(const std::string& key)
    {
        const std::vector<uint32_t> words = GetWords(key, PrefsElementType::Int, 1);
        return std::vector<int32_t>(words.begin(), words.end());
    }

    std::vector<float> PrefsStore::GetFloatArray(const std::string& key)
    {
        const std::vector<uint32_t> words = GetWords(key, PrefsElementType::Float, 1);
        std::vector<float> out(words.size());
        for (size_t i = 0; i < words.size(); ++i)
            out[i] = WordFloat(words[i]);
        return out;
    }

    std::vector<Float2> PrefsStore::GetVector2Array(const std::string& key)
    {
        return GetTuples<2>(key, PrefsElementType::Vector2);
    }

    std::vector<Float3> PrefsStore::GetVector3Array(const std::string& key)
    {
        return GetTuples<3>(key, PrefsElementType::Vector3);
    }

    std::vector<Float4> PrefsStore::GetQuaternionArray(const std::string& key)
    {
        return GetTuples<4>(key, PrefsElementType::Quaternion);
    }

    std::vector<Float4> PrefsStore::GetColorArray(const std::string& key)
    {
        return GetTuples<4>(key, PrefsElementType::Color);
    }

#define KOLVI_DEFAULTED_GETTER(Name, Type)                                                                             \
    std::vector<Type> PrefsStore::Name(const std::string& key, Type defaultValue, int32_t defaultSize)                 \
    {                                                                                                                  \
        return m_Store.HasKey(key) ? Name(key) : Repeated<Type>(defaultValue, defaultSize);                            \
    }
    KOLVI_DEFAULTED_GETTER(GetIntArray, int32_t)
    KOLVI_DEFAULTED_GETTER(GetFloatArray, float)
    KOLVI_DEFAULTED_GETTER(GetVector2Array, Float2)
    KOLVI_DEFAULTED_GETTER(GetVector3Array, Float3)
    KOLVI_DEFAULTED_GETTER(GetQuaternionArray, Float4)
    KOLVI_DEFAULTED_GETTER(GetColorArray, Float4)
    KOLVI_DEFAULTED_GETTER(GetBoolArray, bool)
#undef KOLVI_DEFAULTED_GETTER

    std::vector<std::u16string> PrefsStore::GetStringArray(const std::string& key, const std::u16string& defaultValue,
                                                           int32_t defaultSize)
    {
        return m_Store.HasKey(key) ? GetStringArray(key) : Repeated<std::u16string>(defaultValue, defaultSize);
    }

    // ---- vectors as float arrays

    bool PrefsStore::SetVector2(const std::string& key, Float2 value)
    {
        return SetFloats(key, PrefsElementType::Float, value.data(), 2);
    }

    bool PrefsStore::SetVector3(const std::string& key, Float3 value)
    {
        return SetFloats(key, PrefsElementType::Float, value.data(), 3);
    }

    bool PrefsStore::SetQuaternion(const std::string& key, Float4 value)
    {
        return SetFloats(key, PrefsElementType::Float, value.data(), 4);
    }

    bool PrefsStore::SetColor(const std::string& key, Float4 value)
    {
        return SetFloats(key, PrefsElementType::Float, value.data(), 4);
    }

    namespace
    {
        // The first N floats, or `short` when fewer are stored.
        template <size_t N>
        std::array<float, N> Leading(const std::vector<float>& floats, const std::array<float, N>& shortValue)
        {
            if (floats.size() < N)
                return shortValue;
            std::array<float, N> out;
            std::copy_n(floats.begin(), N, out.begin());
            return out;
        }
    } // namespace

    Float2 PrefsStore::GetVector2(const std::string& key)
    {
        return Leading<2>(GetFloatArray(key), {0, 0});
    }

    Float3 PrefsStore::GetVector3(const std::string& key)
    {
        return Leading<3>(GetFloatArray(key), {0, 0, 0});
    }

    Float4 PrefsStore::GetQuaternion(const std::string& key)
    {
        return Leading<4>(GetFloatArray(key), {0, 0, 0, 1});
    }

    Float4 PrefsStore::GetColor(const std::string& key)
    {
        return Leading<4>(GetFloatArray(key), {0, 0, 0, 0});
    }

    Float2 PrefsStore::GetVector2(const std::string& key, Float2 defaultValue)
    {
        return m_Store.HasKey(key) ? GetVector2(key) : defaultValue;
    }

    Float3 PrefsStore::GetVector3(const std::string& key, Float3 defaultValue)
    {
        return m_Store.HasKey(key) ? GetVector3(key) : defaultValue;
    }

    Float4 PrefsStore::GetQuaternion(const std::string& key, Float4 defaultValue)
    {
        return m_Store.HasKey(key) ? GetQuaternion(key) : defaultValue;
    }

    Float4 PrefsStore::GetColor(const std::string& key, Float4 defaultValue)
    {
        return m_Store.HasKey(key) ? GetColor(key) : defaultValue;
    }

    // ---- booleans

    bool PrefsStore::SetBoolArray(const std::string& key, const std::vector<bool>& values)
    {
        return SaveBytes(key, PackBools(values));
    }

    std::vector<bool> PrefsStore::GetBoolArray(const std::string& key)
    {
        std::optional<std::vector<uint8_t>> block = LoadBytes(key);
        if (!block)
            return {};
        if (block->size() < 5)
        {
            Error("Corrupt preference file for " + key);
            return {};
        }
        if ((*block)[0] != uint8_t(PrefsElementType::Bool))
        {
            Error(key + " is not a boolean array");
            return {};
        }
        // The count may claim no more values than the block has bits for: a larger one would
        // make up values (and a huge one allocate without bound), a negative one means nothing.
        const int32_t count = int32_t(WordAt(*block, 1));
        if (count < 0 || uint64_t(count) > uint64_t(block->size() - 5) * 8)
        {
            Error("Corrupt preference file for " + key);
            return {};
        }
        std::vector<bool> out(static_cast<size_t>(count), false);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = ((*block)[5 + i / 8] >> (i % 8) & 1) != 0;
        return out;
    }

    // ---- strings

    bool PrefsStore::SetStringArray(const std::string& key, const std::vector<std::optional<std::u16string>>& values)
    {
        std::vector<uint8_t> block(values.size() + 1);
        block[0] = uint8_t(PrefsElementType::String);
        std::u16string joined;
        for (size_t i = 0; i < values.size(); ++i)
        {
            if (!values[i])
            {
                Error("Can't save null entries in the string array when setting " + key);
                return false;
            }
            if (values[i]->size() >= 256)
            {
                Error("Strings longer than 255 characters cannot be stored in " + key);
                return false;
            }
            block[i + 1] = uint8_t(values[i]->size());
            joined += *values[i];
        }
        return m_Store.TrySetString(key, Widen(studio::EncodeBase64(block)) + kStringSeparator + joined);
    }

    std::vector<std::u16string> PrefsStore::GetStringArray(const std::string& key)
    {
        if (!m_Store.HasKey(key))
            return {};
        const std::u16string text = m_Store.GetString(key);
        const size_t s = text.find(kStringSeparator);
        // The shortest block (type byte alone) is four base64 characters.
        if (s == std::u16string::npos || s < 4)
        {
            Error("Corrupt preference file for " + key);
            return {};
        }
        std::string encoded;
        std::vector<uint8_t> block;
        if (!Narrow(text.substr(0, s), encoded) || !studio::DecodeBase64(encoded, block) || block.empty())
        {
            Error("Corrupt preference file for " + key);
            return {};
        }
        if (block[0] != uint8_t(PrefsElementType::String))
        {
            Error(key + " is not a string array");
            return {};
        }
        std::vector<std::u16string> out;
        size_t position = s + 1;
        for (size_t i = 1; i < block.size(); ++i)
        {
            const size_t length = block[i];
            if (position + length > text.size())
            {
                Error("Corrupt preference file for " + key);
                return {};
            }
            out.push_back(text.substr(position, length));
            position += length;
        }
        return out;
    }

    void PrefsStore::ShowArrayType(const std::string& key)
    {
        if (!m_Store.HasKey(key))
            return;
        const std::u16string text = m_Store.GetString(key);
        const size_t s = text.find(kStringSeparator);
        std::string encoded;
        std::vector<uint8_t> block;
        if (!Narrow(s == std::u16string::npos ? text : text.substr(0, s), encoded) ||
            !studio::DecodeBase64(encoded, block) || block.empty())
            return;
        if (m_Log)
            m_Log(PrefsLogLevel::Info, key + " is a " + PrefsElementTypeName(PrefsElementType(block[0])) + " array");
    }
} // namespace home

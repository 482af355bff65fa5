#pragma once
// Typed values over a key/value preference store that holds only integers, floats and texts.
//
// Booleans go into integers (1 or 0); a 64-bit integer into two integers (key + "_lo" holds the
// low word, key + "_hi" the high word, shifted arithmetically); vectors, quaternions and colours
// into float arrays. An array is packed into a byte block whose first byte names its element
// type, stored as base64 text (standard alphabet, '=' padding):
//   numeric (float, int, 2-/3-vector, quaternion, colour): each component 4 bytes little-endian;
//     block length = 1 + 4 x components x count;
//   bool: bytes 1-4 the count (int32 little-endian), then the bits from byte 5, element i at bit
//     i % 8 of byte 5 + i / 8, unused high bits zero;
//   string: one length byte per string (0-255 UTF-16 units); the text is the block's base64, '|'
//     (never part of base64), then the strings concatenated.
// Readers trust no stored text: a block of the wrong length or type, a boolean count below 0 or
// beyond the bits the block holds, a string table running past the text, is reported as an error
// and read as empty. No operation throws for a missing key.
//
// Thread: one thread at a time (the studio's main thread).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace home
{
    enum class PrefsElementType : uint8_t
    {
        Float = 0,
        Int = 1,
        Bool = 2,
        String = 3,
        Vector2 = 4,
        Vector3 = 5,
        Quaternion = 6,
        Color = 7,
    };
    const char* PrefsElementTypeName(PrefsElementType type);

    // The store under the typed values. Setters answer false when the store refuses the write.
    class PreferenceBackend
    {
      public:
        virtual ~PreferenceBackend() = default;
        virtual bool HasKey(const std::string& key) = 0;
        virtual int32_t GetInt(const std::string& key, int32_t defaultValue) = 0;
        virtual bool TrySetInt(const std::string& key, int32_t value) = 0;
        // The empty text for a missing key.
        virtual std::u16string GetString(const std::string& key) = 0;
        virtual bool TrySetString(const std::string& key, const std::u16string& value) = 0;
    };

    enum class PrefsLogLevel
    {
        Info,
        Error,
    };
    using PrefsLog = std::function<void(PrefsLogLevel, const std::string&)>;

    using Float2 = std::array<float, 2>;
    using Float3 = std::array<float, 3>;
    using Float4 = std::array<float, 4>;

    // The packed blocks, exposed for the table tests and for readers of stored values.
    std::vector<uint8_t> PackFloats(PrefsElementType type, const float* components, size_t count);
    std::vector<uint8_t> PackInts(const std::vector<int32_t>& values);
    std::vector<uint8_t> PackBools(const std::vector<bool>& values);

    class PrefsStore
    {
      public:
        PrefsStore(PreferenceBackend& backend, PrefsLog log) : m_Store(backend), m_Log(std::move(log)) {}

        static constexpr const char* kLowWordSuffix = "_lo";
        static constexpr const char* kHighWordSuffix = "_hi";
        static constexpr char16_t kStringSeparator = u'|';

        bool SetBool(const std::string& key, bool value);
        bool GetBool(const std::string& key);
        bool GetBool(const std::string& key, bool defaultValue);

        bool SetLong(const std::string& key, int64_t value);
        int64_t GetLong(const std::string& key);
        int64_t GetLong(const std::string& key, int64_t defaultValue);
        static std::pair<int32_t, int32_t> SplitLong(int64_t value); // low, high

        bool SetVector2(const std::string& key, Float2 value);
        bool SetVector3(const std::string& key, Float3 value);
        bool SetQuaternion(const std::string& key, Float4 value);
        bool SetColor(const std::string& key, Float4 value);
        Float2 GetVector2(const std::string& key);
        Float3 GetVector3(const std::string& key);
        Float4 GetQuaternion(const std::string& key);
        Float4 GetColor(const std::string& key);
        Float2 GetVector2(const std::string& key, Float2 defaultValue);
        Float3 GetVector3(const std::string& key, Float3 defaultValue);
        Float4 GetQuaternion(const std::string& key, Float4 defaultValue);
        Float4 GetColor(const std::string& key, Float4 defaultValue);

        bool SetIntArray(const std::string& key, const std::vector<int32_t>& values);
        bool SetFloatArray(const std::string& key, const std::vector<float>& values);
        bool SetVector2Array(const std::string& key, const std::vector<Float2>& values);
        bool SetVector3Array(const std::string& key, const std::vector<Float3>& values);
        bool SetQuaternionArray(const std::string& key, const std::vector<Float4>& values);
        bool SetColorArray(const std::string& key, const std::vector<Float4>& values);
        bool SetBoolArray(const std::string& key, const std::vector<bool>& values);
        bool SetStringArray(const std::string& key, const std::vector<std::optional<std::u16string>>& values);

        // Missing or invalid: empty. The (default, size) forms answer `size` copies of the
        // default (none when size <= 0) only when the key does not exist.
        std::vector<int32_t> GetIntArray(const std::string& key);
        std::vector<int32_t> GetIntArray(const std::string& key, int32_t defaultValue, int32_t defaultSize);
        std::vector<float> GetFloatArray(const std::string& key);
        std::vector<float> GetFloatArray(const std::string& key, float defaultValue, int32_t defaultSize);
        std::vector<Float2> GetVector2Array(const std::string& key);
        std::vector<Float2> GetVector2Array(const std::string& key, Float2 defaultValue, int32_t defaultSize);
        std::vector<Float3> GetVector3Array(const std::string& key);
        std::vector<Float3> GetVector3Array(const std::string& key, Float3 defaultValue, int32_t defaultSize);
        std::vector<Float4> GetQuaternionArray(const std::string& key);
        std::vector<Float4> GetQuaternionArray(const std::string& key, Float4 defaultValue, int32_t defaultSize);
        std::vector<Float4> GetColorArray(const std::string& key);
        std::vector<Float4> GetColorArray(const std::string& key, Float4 defaultValue, int32_t defaultSize);
        std::vector<bool> GetBoolArray(const std::string& key);
        std::vector<bool> GetBoolArray(const std::string& key, bool defaultValue, int32_t defaultSize);
        std::vector<std::u16string> GetStringArray(const std::string& key);
        std::vector<std::u16string> GetStringArray(const std::string& key, const std::u16string& defaultValue,
                                                   int32_t defaultSize);

        // Logs the stored element type of a non-empty block.
        void ShowArrayType(const std::string& key);

      private:
        bool SaveBytes(const std::string& key, const std::vector<uint8_t>& block);
        // The stored block; nullopt when missing or not base64 (the latter logged).
        std::optional<std::vector<uint8_t>> LoadBytes(const std::string& key);
        bool SetFloats(const std::string& key, PrefsElementType type, const float* components, size_t count);
        // Components of a numeric block of `type` (empty and logged when corrupt or mistyped).
        std::vector<uint32_t> GetWords(const std::string& key, PrefsElementType type, size_t components);
        template <size_t N> std::vector<std::array<float, N>> GetTuples(const std::string& key, PrefsElementType type);
        void Error(const std::string& text);

        PreferenceBackend& m_Store;
        PrefsLog m_Log;
    };
} // namespace home

#pragma once
// Managed strings: immutable UTF-16. Layout: header, int32 length at header+16,
// UTF-16 code units at header+20 (a NUL follows; nobody relies on it).
// Literals: `u"Frame"_s` (using namespace xk::literals) gives one interned
// string per literal.

#include "xk/object.h"

namespace System
{
    class String : public Object
    {
        XK_CLASS(String, Object)
      public:
        int32_t length_;
        char16_t chars_[1];

        int32_t get_Length() const { return length_; }
        char16_t get_Chars(int32_t index) const; // IndexOutOfRangeException
        const char16_t* data() const { return chars_; }

        bool Equals(Ref<Object> other) override;
        int32_t GetHashCode() override;
        Ref<String> ToString() override;

        static bool op_Equality(Ref<String> a, Ref<String> b);
        static bool IsNullOrEmpty(Ref<String> s);
        static Ref<String> Concat(Ref<String> a, Ref<String> b);
        static Ref<String> Concat(Ref<String> a, Ref<String> b, Ref<String> c);
        // Composite formatting under the invariant culture (xk/format.h).
        static Ref<String> Format(Ref<String> format, Ref<xk::Array<Ref<Object>>> args);
        static Ref<String> Intern(Ref<String> s);
        Ref<String> Substring(int32_t start);
        Ref<String> Substring(int32_t start, int32_t length);
        int32_t IndexOf(char16_t c);
        int32_t IndexOf(Ref<String> value);
        int32_t LastIndexOf(char16_t c);
        bool StartsWith(Ref<String> value);
        bool EndsWith(Ref<String> value);
        bool Contains(Ref<String> value);
        Ref<String> Replace(Ref<String> oldValue, Ref<String> newValue);
        Ref<String> Trim();
        Ref<String> ToUpperInvariant();
        Ref<String> ToLowerInvariant();
        int32_t CompareOrdinal(Ref<String> other);

        static constinit inline Ref<String> Empty;
    };
} // namespace System

namespace xk
{
    using System::String;

    // New strings (UTF-8 input: invalid sequences become U+FFFD).
    Ref<String> NewString(const char16_t* chars, int32_t length);
    Ref<String> NewStringUtf8(const char* utf8, size_t byteLength);
    Ref<String> NewStringUtf8(const char* utf8);
    Ref<String> AllocString(int32_t length); // uninitialised chars (for builders)
    // One shared, never collected string per distinct text.
    Ref<String> InternString(const char16_t* chars, int32_t length);

    // UTF-16 -> UTF-8 into `out` (capacity at least 3 * length bytes; unpaired
    // surrogates become U+FFFD). Returns the byte count; writes no NUL.
    size_t Utf16ToUtf8(const char16_t* chars, int32_t length, char* out);
    // Number of UTF-16 units UTF-8 input decodes to.
    size_t Utf8ToUtf16(const char* utf8, size_t byteLength, char16_t* out);

    bool operator==(const Ref<String>& a, const Ref<String>& b);

    template <size_t N> struct StrLit
    {
        char16_t s[N];
        constexpr StrLit(const char16_t (&a)[N])
        {
            for (size_t i = 0; i < N; ++i)
                s[i] = a[i];
        }
    };
    namespace literals
    {
        template <StrLit L> Ref<String> operator""_s()
        {
            static const Ref<String> s = InternString(L.s, int32_t(sizeof(L.s) / sizeof(char16_t)) - 1);
            return s;
        }
    } // namespace literals
} // namespace xk

// String allocation, UTF-8/UTF-16 conversion, the intern table and the
// String operations.
#include "Gc.h"
#include "Records.h"

#include "xk/exception.h"
#include "xk/string.h"
#include "xk/unicode.h"
#include "xk/utf8.h"

#include <cstring>

namespace xk
{
    // Writes no terminator and checks no bounds, so the caller must supply room for 3 bytes per
    // UTF-16 unit. That is enough: a lone unit takes at most 3 bytes, and a surrogate pair takes 4
    // for its two units. Returns the number of bytes written.
    size_t Utf16ToUtf8(const char16_t* s, int32_t n, char* out)
    {
        size_t o = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            uint32_t c = s[i];
            if (c < 0x80)
            {
                out[o++] = char(c);
                continue;
            }
            // The `i + 1 < n` test comes before the read of the next unit, so a high surrogate at
            // the end is not paired past the buffer. For D83D DE00 the sum is 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. A surrogate without its partner falls to the next branch and
            // becomes U+FFFD.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
                // The low surrogate is consumed here; otherwise the loop would meet it again and
                // emit a replacement for it.
                ++i;
            }
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            if (c < 0x80)
                out[o++] = char(c);
            else if (c < 0x800)
            {
                out[o++] = char(0xC0 | (c >> 6));
                out[o++] = char(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                // U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
                out[o++] = char(0xE0 | (c >> 12));
                out[o++] = char(0x80 | ((c >> 6) & 0x3F));
                out[o++] = char(0x80 | (c & 0x3F));
            }
            else
            {
                out[o++] = char(0xF0 | (c >> 18));
                out[o++] = char(0x80 | ((c >> 12) & 0x3F));
                out[o++] = char(0x80 | ((c >> 6) & 0x3F));
                out[o++] = char(0x80 | (c & 0x3F));
            }
        }
        return o;
    }

    // A null reference gives an empty string, the same result as an empty text. The buffer is
    // sized for the worst case, then cut to the byte count the encoder returns.
    std::string Utf8Of(const Ref<String>& text)
    {
        if (text.raw() == nullptr)
            return {};
        std::string out(size_t(text->get_Length()) * 3, '\0');
        out.resize(Utf16ToUtf8(text->data(), text->get_Length(), out.data()));
        return out;
    }

    // Decodes UTF-8; with out == null only counts. Invalid or truncated sequences,
    // overlongs and surrogate code points become U+FFFD.
    size_t Utf8ToUtf16(const char* utf8, size_t n, char16_t* out)
    {
        const auto* s = reinterpret_cast<const uint8_t*>(utf8);
        size_t o = 0;
        size_t i = 0;
        while (i < n)
        {
            uint32_t c = s[i];
            uint32_t need = 0;
            // The smallest code point that needs this sequence length; a smaller decoded value is
            // an overlong form.
            uint32_t min = 0;
            if (c < 0x80)
                need = 0;
            else if (c == 0xC0 || c == 0xC1 || c >= 0xF5)
            {
                // Never valid as a lead byte: one replacement per byte.
                if (out)
                    out[o] = 0xFFFD;
                ++o, ++i;
                continue;
            }
            else if ((c & 0xE0) == 0xC0)
                need = 1, c &= 0x1F, min = 0x80;
            else if ((c & 0xF0) == 0xE0)
                need = 2, c &= 0x0F, min = 0x800;
            else if ((c & 0xF8) == 0xF0)
                need = 3, c &= 0x07, min = 0x10000;
            else
            {
                // Only stray continuation bytes (0x80 to 0xBF) get here, and each one becomes its
                // own replacement.
                if (out)
                    out[o] = 0xFFFD;
                ++o, ++i;
                continue;
            }
            size_t j = 1;
            // Stops at the first byte that is not a continuation, leaving j as the number of bytes
            // that belonged to the sequence, lead byte included.
            for (; j <= need && i + j < n && (s[i + j] & 0xC0) == 0x80; ++j)
                c = (c << 6) | (s[i + j] & 0x3F);
            // `j <= need` means the sequence broke off early. The other tests reject complete
            // sequences with bad values: F4 90 80 80 decodes to 0x110000, and ED A0 80 to the
            // surrogate 0xD800.
            if (j <= need || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            {
                if (out)
                    out[o] = 0xFFFD;
                ++o;
                // Skips only the bytes accepted so far, so the byte that broke the sequence is
                // decoded afresh: E2 82 41 gives one U+FFFD and then 'A'.
                i += j;
                continue;
            }
            i += j;
            if (c >= 0x10000)
            {
                if (out)
                {
                    // The reverse of the pairing in Utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600,
                    // whose upper bits give D83D and lower ten bits DE00.
                    out[o] = char16_t(0xD800 + ((c - 0x10000) >> 10));
                    out[o + 1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
                }
                o += 2;
            }
            else
            {
                if (out)
                    out[o] = char16_t(c);
                ++o;
            }
        }
        return o;
    }

    // Copies the units into a new string object. With length 0 nothing is read from chars.
    Ref<String> NewString(const char16_t* chars, int32_t length)
    {
        Ref<String> s = AllocString(length);
        if (length > 0)
            std::memcpy(s->chars_, chars, sizeof(char16_t) * size_t(length));
        return s;
    }

    // A null pointer gives a null reference, while n == 0 with a valid pointer gives an empty
    // string. The length is explicit, so zero bytes inside the text are kept as characters.
    Ref<String> NewStringUtf8(const char* utf8, size_t n)
    {
        if (!utf8)
            return nullptr;
        // ASCII text (names, numbers, most keys) widens byte by byte without decoding.
        size_t ascii = 0;
        while (ascii < n && static_cast<unsigned char>(utf8[ascii]) < 0x80)
            ++ascii;
        if (ascii == n)
        {
            if (n > size_t(INT32_MAX))
                throw std::bad_alloc();
            Ref<String> s = AllocString(int32_t(n));
            for (size_t i = 0; i < n; ++i)
                s->chars_[i] = char16_t(static_cast<unsigned char>(utf8[i]));
            return s;
        }
        // Two passes over the same bytes: the first counts units so the string can be allocated at
        // its exact length, the second fills it. Both must take the same decoding path, or the
        // second would write past the allocation. The limit applies to units, not bytes, since
        // multi-byte text shrinks.
        size_t units = Utf8ToUtf16(utf8, n, nullptr);
        if (units > size_t(INT32_MAX))
            throw std::bad_alloc();
        Ref<String> s = AllocString(int32_t(units));
        Utf8ToUtf16(utf8, n, s->chars_);
        return s;
    }

    Ref<String> NewStringUtf8(const char* utf8)
    {
        return utf8 ? NewStringUtf8(utf8, std::strlen(utf8)) : Ref<String>();
    }

    // Equal texts yield the same object for the rest of the process. The text is copied into a new
    // object even when the caller already holds a string with it, so the result may differ from
    // the caller's reference.
    Ref<String> InternString(const char16_t* chars, int32_t length)
    {
        static std::mutex mutex;
        static auto* table = new std::unordered_map<std::u16string, void*>();
        std::u16string key(chars, size_t(length));
        // Held from the lookup through the insertion, so two threads interning the same new text
        // cannot each create an object.
        std::lock_guard<std::mutex> lock(mutex);
        auto it = table->find(key);
        if (it != table->end())
            return Ref<String>::FromRaw(it->second);
        // One unit more than the length, for the terminating zero written below.
        size_t size = offsetof(String, chars_) + sizeof(char16_t) * (size_t(length) + 1);
        // The table lives in ordinary heap memory, which the collector does not search for
        // references by default, so the object must be uncollectable to survive. Atomic tells the
        // collector not to scan its contents for pointers.
        void* mem = GC_MALLOC_ATOMIC_UNCOLLECTABLE(size);
        if (!mem)
            throw std::bad_alloc();
        auto* s = ::new (mem) String;
        s->klass_ = ClassOf<String>();
        s->monitor_ = nullptr;
        s->length_ = length;
        std::memcpy(s->chars_, chars, sizeof(char16_t) * size_t(length));
        s->chars_[length] = 0;
        void* header = HeaderOf(s);
        table->emplace(std::move(key), header);
        return Ref<String>::FromRaw(header);
    }

    bool operator==(const Ref<String>& a, const Ref<String>& b)
    {
        return String::op_Equality(a, b);
    }
} // namespace xk

namespace System
{
    using namespace xk;

    char16_t String::get_Chars(int32_t index) const
    {
        // The unsigned comparison catches both ends at once: index -1 becomes 0xFFFFFFFF, which is
        // no less than any length.
        if (uint32_t(index) >= uint32_t(length_))
            ThrowIndexOutOfRange();
        return chars_[index];
    }

    bool String::Equals(Ref<Object> other)
    {
        // The class check must come before the cast below, since other may be an object of any
        // type.
        if (!other.raw() || other->klass_ != klass_)
            return false;
        auto* o = static_cast<String*>(other.get());
        return o->length_ == length_ && std::memcmp(o->chars_, chars_, sizeof(char16_t) * size_t(length_)) == 0;
    }

    // Runs over every unit, with unsigned arithmetic so that overflow wraps. An empty string
    // hashes to 5381, and "a" to (5381 * 33) ^ 97 = 177604. Strings that Equals accepts hash
    // alike.
    int32_t String::GetHashCode()
    {
        uint32_t h = 5381;
        for (int32_t i = 0; i < length_; ++i)
            h = (h * 33) ^ chars_[i];
        return int32_t(h);
    }

    Ref<String> String::ToString()
    {
        return Ref<String>(this);
    }

    // Compares text, not identity. Two nulls are equal through the first test, and a null never
    // equals an empty string.
    bool String::op_Equality(Ref<String> a, Ref<String> b)
    {
        if (a.raw() == b.raw())
            return true;
        if (!a.raw() || !b.raw())
            return false;
        return a->Equals(Ref<Object>::FromRaw(b.raw()));
    }

    bool String::IsNullOrEmpty(Ref<String> s)
    {
        return !s.raw() || s->length_ == 0;
    }

    Ref<String> String::Concat(Ref<String> a, Ref<String> b)
    {
        int32_t la = a.raw() ? a->length_ : 0;
        int32_t lb = b.raw() ? b->length_ : 0;
        // Added in 64 bits, because the 32-bit sum could overflow before the comparison.
        if (int64_t(la) + lb > INT32_MAX)
            ThrowOverflow();
        Ref<String> r = AllocString(la + lb);
        if (la)
            std::memcpy(r->chars_, a->chars_, sizeof(char16_t) * size_t(la));
        if (lb)
            std::memcpy(r->chars_ + la, b->chars_, sizeof(char16_t) * size_t(lb));
        return r;
    }

    // Null parts count as empty, as in the two-part form, which runs twice here and allocates an
    // intermediate string.
    Ref<String> String::Concat(Ref<String> a, Ref<String> b, Ref<String> c)
    {
        return Concat(Concat(a, b), c);
    }

    Ref<String> String::Intern(Ref<String> s)
    {
        if (!s.raw())
            ThrowArgumentNull("str");
        return InternString(s->chars_, s->length_);
    }

    // A start past the end makes the computed length negative, but the other overload checks start
    // first, so the error names startIndex.
    Ref<String> String::Substring(int32_t start)
    {
        return Substring(start, length_ - start);
    }

    Ref<String> String::Substring(int32_t start, int32_t length)
    {
        if (start < 0 || start > length_)
            ThrowArgumentOutOfRange("startIndex");
        // Written as a subtraction because start + length could overflow. In a string of 5, start
        // 3 with length 3 fails, as 3 > 2; start 5 with length 0 passes and gives an empty string.
        if (length < 0 || start > length_ - length)
            ThrowArgumentOutOfRange("length");
        if (start == 0 && length == length_)
            return Ref<String>(this);
        return NewString(chars_ + start, length);
    }

    int32_t String::IndexOf(char16_t c)
    {
        for (int32_t i = 0; i < length_; ++i)
            if (chars_[i] == c)
                return i;
        return -1;
    }

    int32_t String::IndexOf(Ref<String> value)
    {
        if (!value.raw())
            ThrowArgumentNull("value");
        int32_t n = value->length_;
        // An empty value matches at once and returns 0, even in an empty string. A value longer
        // than this string never enters the loop.
        for (int32_t i = 0; i + n <= length_; ++i)
            if (std::memcmp(chars_ + i, value->chars_, sizeof(char16_t) * size_t(n)) == 0)
                return i;
        return -1;
    }

    int32_t String::LastIndexOf(char16_t c)
    {
        for (int32_t i = length_ - 1; i >= 0; --i)
            if (chars_[i] == c)
                return i;
        return -1;
    }

    bool String::StartsWith(Ref<String> value)
    {
        if (!value.raw())
            ThrowArgumentNull("value");
        // The length test must come first: it keeps memcmp within this string. An empty value
        // always matches.
        return value->length_ <= length_ &&
               std::memcmp(chars_, value->chars_, sizeof(char16_t) * size_t(value->length_)) == 0;
    }

    bool String::EndsWith(Ref<String> value)
    {
        if (!value.raw())
            ThrowArgumentNull("value");
        return value->length_ <= length_ && std::memcmp(chars_ + length_ - value->length_, value->chars_,
                                                        sizeof(char16_t) * size_t(value->length_)) == 0;
    }

    // A null value throws from IndexOf, and an empty one is contained in every string.
    bool String::Contains(Ref<String> value)
    {
        return IndexOf(value) >= 0;
    }

    Ref<String> String::Replace(Ref<String> oldValue, Ref<String> newValue)
    {
        if (!oldValue.raw())
            ThrowArgumentNull("oldValue");
        // An empty oldValue would match at every position without advancing i, so the loop below
        // would never end.
        if (oldValue->length_ == 0)
            ThrowArgument("String cannot be of zero length.");
        std::u16string out;
        int32_t n = oldValue->length_;
        for (int32_t i = 0; i < length_;)
        {
            // Matches are taken left to right and do not overlap, and replaced text is not
            // searched again: replacing "aa" with "b" in "aaa" gives "ba". A null newValue deletes
            // the matches.
            if (i + n <= length_ && std::memcmp(chars_ + i, oldValue->chars_, sizeof(char16_t) * size_t(n)) == 0)
            {
                if (newValue.raw())
                    out.append(newValue->chars_, size_t(newValue->length_));
                i += n;
            }
            else
                out.push_back(chars_[i++]);
        }
        return NewString(out.data(), int32_t(out.size()));
    }

    Ref<String> String::Trim()
    {
        auto ws = [](char16_t c)
        {
            return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000 ||
                   (c >= 0x2000 && c <= 0x200A) || c == 0x85;
        };
        int32_t b = 0;
        int32_t e = length_;
        while (b < e && ws(chars_[b]))
            ++b;
        while (e > b && ws(chars_[e - 1]))
            --e;
        // With nothing to trim this returns the same object. A string of whitespace only leaves b
        // == e at the end, which gives an empty string.
        return Substring(b, e - b);
    }

    Ref<String> String::ToUpperInvariant()
    {
        // The case change is made in a private copy, so this string stays as it was. Mapping goes
        // unit by unit, so the length never changes.
        Ref<String> r = NewString(chars_, length_);
        // Surrogates map to themselves: a supplementary code point keeps its case here.
        for (int32_t i = 0; i < length_; ++i)
        {
            const uint32_t u = unicode::ToUpper(r->chars_[i]);
            if (u <= 0xFFFF)
                r->chars_[i] = char16_t(u);
        }
        return r;
    }

    Ref<String> String::ToLowerInvariant()
    {
        Ref<String> r = NewString(chars_, length_);
        for (int32_t i = 0; i < length_; ++i)
        {
            const uint32_t u = unicode::ToLower(r->chars_[i]);
            // A mapping that does not fit one unit is dropped, and the original unit stays.
            if (u <= 0xFFFF)
                r->chars_[i] = char16_t(u);
        }
        return r;
    }

    // The sign gives the order, and the size is not limited to 1. Null sorts before every string,
    // and a prefix before the longer text: "ab" against "abc" gives -1. Units are compared, not
    // code points, so a surrogate pair sorts before U+FFFD.
    int32_t String::CompareOrdinal(Ref<String> other)
    {
        if (!other.raw())
            return 1;
        int32_t n = length_ < other->length_ ? length_ : other->length_;
        for (int32_t i = 0; i < n; ++i)
            if (chars_[i] != other->chars_[i])
                return int32_t(chars_[i]) - int32_t(other->chars_[i]);
        return length_ - other->length_;
    }
} // namespace System

/*
 * Turns JSON text into Value trees and back. On the way in, ReadPropertyFileAtPath loads a file
 * and hands its bytes to ReadPropertyFile, which runs the JSON reader with Builder as its event
 * handler; Builder keeps a stack of open containers and NumberValue converts the number text. On
 * the way out, WritePropertyFile walks the tree through the recursive Emit. Both directions share
 * the "$data" tag, the '$' doubling of keys, the base64 pair and WellFormedUtf8, so a change to
 * the format on one side needs its mirror on the other.
 */
#include "platform/hostkit/PropertyFile.h"
#include "platform/hostkit/RegularFile.h"
#include "platform/hostkit/Value.h"

#include <stdexcept>

// A private instance of the JSON library: its own namespace (so nothing is shared with
// other users of the library in the program) whose internal consistency checks throw
// instead of aborting. Some malformed numbers reach such a check ("-Infinitye-8" does);
// the throw turns them into an ordinary parse failure.
namespace hk::detail
{
    // Thrown by the RAPIDJSON_ASSERT below and caught in ReadPropertyFile, which reports it as
    // malformed input.
    struct JsonCheckFailed : std::runtime_error
    {
        JsonCheckFailed() : std::runtime_error("JSON reader check failed") {}
    };
} // namespace hk::detail
// These macros must stand before the first rapidjson include, since the headers read them as they
// are compiled.
#define RAPIDJSON_NAMESPACE hk_rapidjson
#define RAPIDJSON_NAMESPACE_BEGIN                                                                                      \
    namespace hk_rapidjson                                                                                             \
    {
#define RAPIDJSON_NAMESPACE_END }
// Keeps the library's functions from being declared noexcept; a throw out of a noexcept function
// would end the program instead of reaching the catch in ReadPropertyFile.
#define RAPIDJSON_HAS_CXX11_NOEXCEPT 0
// An expression rather than an if statement, because the library also uses the macro where only an
// expression fits.
#define RAPIDJSON_ASSERT(x) ((x) ? static_cast<void>(0) : throw ::hk::detail::JsonCheckFailed())
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <sstream>

namespace hk
{
    namespace
    {
        // The tag that marks an object as binary data: Emit writes it unescaped, and Builder looks
        // for it before undoing the '$' doubling.
        const char kDataKey[] = "$data";
        // What the reader accepts (its offsets are 32-bit).
        constexpr size_t kMaxPropertyFileBytes = 0x7fffffffu;

        // Well-formed UTF-8 of `bytes`: every ill-formed sequence (stray continuation
        // bytes, overlong forms, surrogates such as a lone "\udfff" escape decodes to,
        // values past U+10FFFF, cut-off tails) becomes U+FFFD. Keeps every written file
        // readable by the validating reader.
        std::string WellFormedUtf8(const char* bytes, size_t size)
        {
            // Unsigned, so that bytes from 0x80 up compare and shift as positive numbers where
            // plain char is signed.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes);
            std::string out;
            out.reserve(size);
            size_t i = 0;
            while (i < size)
            {
                unsigned char c = p[i];
                if (c < 0x80)
                {
                    out += char(c);
                    ++i;
                    continue;
                }
                // The lead byte gives the sequence length, its payload bits and the smallest code
                // point that needs that length. A stray continuation byte or a lead of 0xF8 and up
                // matches no case and leaves len at 0, which counts as ill-formed.
                int len = 0;
                unsigned cp = 0, min = 0;
                if ((c & 0xE0) == 0xC0)
                    len = 2, cp = c & 0x1F, min = 0x80;
                else if ((c & 0xF0) == 0xE0)
                    len = 3, cp = c & 0x0F, min = 0x800;
                else if ((c & 0xF8) == 0xF0)
                    len = 4, cp = c & 0x07, min = 0x10000;
                // The length test comes first so that the loop never reads past the end on a
                // cut-off tail.
                bool ok = len > 0 && i + size_t(len) <= size;
                for (int k = 1; ok && k < len; ++k)
                {
                    if ((p[i + k] & 0xC0) != 0x80)
                        ok = false;
                    else
                        cp = (cp << 6) | (p[i + k] & 0x3F);
                }
                // An overlong form decodes to less than min: C0 AF gives 0x2F, below 0x80, and is
                // refused. ED A0 80 gives 0xD800 and falls in the surrogate range.
                ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
                if (ok)
                {
                    out.append(bytes + i, size_t(len));
                    i += size_t(len);
                }
                else
                {
                    out += "\xEF\xBF\xBD";
                    // Steps over one byte only, so valid text after a bad lead survives: E2 41
                    // becomes U+FFFD followed by 'A'. A bad sequence can thus yield several
                    // replacements; C0 AF yields two.
                    ++i;
                }
            }
            return out;
        }

        std::string WellFormedUtf8(const std::string& s)
        {
            return WellFormedUtf8(s.data(), s.size());
        }

        // A JSON number token (as the reader hands it over, unconverted) to a value:
        // integers that fit 64 bits stay integers; the rest are reals, converted by the C
        // library in the "C" locale (correctly rounded, subnormals kept). Only the JSON
        // grammar and the words NaN, Infinity, -Infinity are accepted; overflow is an error.
        bool NumberValue(const char* s, size_t n, Value& out)
        {
            // The copy ends in a null byte, which strtoll and strtod need; the reader passes only
            // a pointer and a length.
            const std::string t(s, n);
            // The words are matched before the grammar scan, which would refuse them for having no
            // leading digit. The short form "Inf" is not listed here and so fails in that scan.
            if (t == "NaN")
                return out = Value::Real(std::numeric_limits<double>::quiet_NaN()), true;
            if (t == "Infinity")
                return out = Value::Real(std::numeric_limits<double>::infinity()), true;
            if (t == "-Infinity")
                return out = Value::Real(-std::numeric_limits<double>::infinity()), true;
            size_t i = 0;
            bool integral = true;
            // Moves i past a run of digits and tells whether there was at least one.
            auto digits = [&]
            {
                size_t start = i;
                while (i < n && t[i] >= '0' && t[i] <= '9')
                    ++i;
                return i > start;
            };
            if (i < n && t[i] == '-')
                ++i;
            // A leading zero stands alone: for "012" the scan stops at the '1', and the check that
            // i reached n then fails.
            if (i < n && t[i] == '0')
                ++i;
            else if (!digits())
                return false;
            if (i < n && t[i] == '.')
            {
                ++i;
                // A fraction or exponent makes the number a Real even when its value is whole:
                // "2.0" and "1e3" do not become Integers. This keeps the kind of a written Real on
                // reading.
                integral = false;
                if (!digits())
                    return false;
            }
            if (i < n && (t[i] == 'e' || t[i] == 'E'))
            {
                ++i;
                integral = false;
                if (i < n && (t[i] == '+' || t[i] == '-'))
                    ++i;
                if (!digits())
                    return false;
            }
            if (i != n || n > 4096)
                return false;
            if (integral)
            {
                // strtoll reports overflow through errno but does not clear it on success, so an
                // old error must be wiped first. "9223372036854775807" stays an Integer; one more
                // sets ERANGE and falls through to the Real conversion.
                errno = 0;
                char* end = nullptr;
                long long v = std::strtoll(t.c_str(), &end, 10);
                if (errno == 0 && end == t.c_str() + n)
                    return out = Value::Integer(int64_t(v)), true;
            }
            // Made once, on the first call that gets here, and kept for the life of the process.
            // Without it a locale with a decimal comma would make strtod stop at the '.' in "1.5".
            static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
            errno = 0;
            char* end = nullptr;
            double d = cLocale ? strtod_l(t.c_str(), &end, cLocale) : std::strtod(t.c_str(), &end);
            // ERANGE is also set for results too small to hold, so it is an error only together
            // with infinity: "1e999" fails, while a tiny number keeps its rounded value.
            if (end != t.c_str() + n || (errno == ERANGE && std::isinf(d)))
                return false;
            out = Value::Real(d);
            return true;
        }

        // Builds values from the reader's events, checking depth and tags as it goes.
        class Builder
        {
          public:
            // The finished tree; complete only once the reader has reported success.
            Value root;
            // Set by fail; ReadPropertyFile prefers it to the library's own text, which for a
            // stopped handler says only that parsing was terminated.
            std::string error;

            // Each handler returns false to stop the reader. The flags in ReadPropertyFile deliver
            // numbers through RawNumber; the typed number handlers complete the interface that the
            // reader template is compiled against.
            bool Null() { return add(Value()); }
            bool Bool(bool b) { return add(Value::Bool(b)); }
            bool Int(int v) { return add(Value::Integer(v)); }
            bool Uint(unsigned v) { return add(Value::Integer(v)); }
            bool Int64(int64_t v) { return add(Value::Integer(v)); }
            bool Uint64(uint64_t v)
            {
                // An unsigned number above INT64_MAX has no Integer form and becomes a Real, as in
                // NumberValue.
                return add(v <= uint64_t(INT64_MAX) ? Value::Integer(int64_t(v)) : Value::Real(double(v)));
            }
            bool Double(double d) { return add(Value::Real(d)); }
            bool RawNumber(const char* s, hk_rapidjson::SizeType n, bool)
            {
                Value v;
                if (!NumberValue(s, n, v))
                    return fail("bad number");
                return add(std::move(v));
            }
            bool String(const char* s, hk_rapidjson::SizeType n, bool)
            {
                return add(Value::String(WellFormedUtf8(s, n)));
            }
            bool StartObject() { return push(true); }
            bool Key(const char* s, hk_rapidjson::SizeType n, bool)
            {
                Frame& f = m_Stack.back();
                std::string key = WellFormedUtf8(s, n);
                // Counts members as they are read, not as they are stored, since add drops nulls.
                // {"$data": "AA==", "x": null} has two members and stays a dictionary, although
                // only one is kept.
                ++f.members;
                // The raw tag is tested before a '$' is removed. "$$data" is therefore an ordinary
                // key that reads back as "$data" and does not set rawDataKey.
                if (key == kDataKey)
                    f.rawDataKey = true;
                else if (key.size() >= 2 && key[0] == '$' && key[1] == '$')
                    key.erase(0, 1);
                f.key = std::move(key);
                return true;
            }
            bool EndObject(hk_rapidjson::SizeType)
            {
                // The frame is taken off before add runs, so that the finished value lands in the
                // enclosing container, or in root when none is left.
                Frame f = std::move(m_Stack.back());
                m_Stack.pop_back();
                if (f.members == 1 && f.rawDataKey)
                {
                    // A missing text covers {"$data": null}, whose null never entered the
                    // dictionary. A lone tag with anything but valid base64 fails the whole parse
                    // rather than passing as a dictionary.
                    const Value* text = f.value.find(kDataKey);
                    std::string bytes;
                    if (!text || !text->isString() || !DecodeBase64(text->asString(), bytes))
                        return fail("bad data value");
                    return add(Value::Data(std::vector<uint8_t>(bytes.begin(), bytes.end())));
                }
                return add(std::move(f.value));
            }
            bool StartArray() { return push(false); }
            bool EndArray(hk_rapidjson::SizeType)
            {
                Value v = std::move(m_Stack.back().value);
                m_Stack.pop_back();
                return add(std::move(v));
            }

          private:
            // One open container. The key stays here while a nested value is built in frames
            // above, and is used when that value comes back through add.
            struct Frame
            {
                Value value;
                bool object = false;
                std::string key;
                size_t members = 0;
                bool rawDataKey = false;
            };

            bool fail(const char* why)
            {
                error = why;
                return false;
            }

            bool push(bool object)
            {
                // Checked before pushing, so 64 open containers are accepted and the 65th fails.
                if (m_Stack.size() >= size_t(kMaxPropertyDepth))
                    return fail("nesting too deep");
                m_Stack.push_back({object ? Value::Dictionary() : Value::Array(), object, {}, 0, false});
                return true;
            }

            bool add(Value v)
            {
                // With no container open, the value is the document itself.
                if (m_Stack.empty())
                {
                    root = std::move(v);
                    return true;
                }
                Frame& f = m_Stack.back();
                if (f.object)
                {
                    if (!v.isNull())
                        f.value.mutableDictionary()[f.key] = std::move(v); // a repeated key: the last wins
                }
                else
                    f.value.mutableArray().push_back(std::move(v));
                return true;
            }

            std::vector<Frame> m_Stack;
        };

        using Writer = hk_rapidjson::Writer<hk_rapidjson::StringBuffer, hk_rapidjson::UTF8<>, hk_rapidjson::UTF8<>,
                                            hk_rapidjson::CrtAllocator, hk_rapidjson::kWriteNanAndInfFlag>;

        void Emit(Writer& w, const Value& v)
        {
            switch (v.kind())
            {
            case Value::Kind::Null:
            case Value::Kind::Callable: // code has no file form
                w.Null();
                break;
            case Value::Kind::Bool:
                w.Bool(v.asBool());
                break;
            case Value::Kind::Integer:
                w.Int64(v.asInteger());
                break;
            case Value::Kind::Real:
                // A whole Real is written with a fraction, as in "2.0", which makes NumberValue
                // read it back as a Real. NaN and infinities depend on the flag in the Writer
                // type; without it the writer refuses them.
                w.Double(v.asReal());
                break;
            case Value::Kind::String:
            {
                std::string text = WellFormedUtf8(v.asString());
                // The explicit length keeps null bytes inside the text; the writer escapes them.
                w.String(text.data(), hk_rapidjson::SizeType(text.size()));
                break;
            }
            case Value::Kind::Data:
            {
                w.StartObject();
                // Written directly and not through the dictionary case, which would double the '$'
                // and lose the tag.
                w.Key(kDataKey);
                std::string b64 = EncodeBase64(v.asData().data(), v.asData().size());
                w.String(b64.data(), hk_rapidjson::SizeType(b64.size()));
                w.EndObject();
                break;
            }
            case Value::Kind::Array:
                w.StartArray();
                for (const auto& e : v.array())
                    Emit(w, e);
                w.EndArray();
                break;
            case Value::Kind::Dictionary:
                w.StartObject();
                for (const auto& [key, e] : v.dictionary())
                {
                    // A Callable is skipped here because Emit would write it as null, which the
                    // reader drops from a dictionary anyway.
                    if (e.isNull() || e.isCallable())
                        continue;
                    std::string k = WellFormedUtf8(key);
                    // Any leading '$' is doubled, not just the one in "$data": "$x" goes out as
                    // "$$x", and Key removes one again.
                    if (!k.empty() && k[0] == '$')
                        k.insert(0, 1, '$');
                    w.Key(k.data(), hk_rapidjson::SizeType(k.size()));
                    Emit(w, e);
                }
                w.EndObject();
                break;
            }
        }

        // Inverse of the kChars table in EncodeBase64. '=' and white space give -1 like other
        // foreign characters, so DecodeBase64 has to deal with padding before it calls this.
        int Base64Index(unsigned char c)
        {
            if (c >= 'A' && c <= 'Z')
                return c - 'A';
            if (c >= 'a' && c <= 'z')
                return c - 'a' + 26;
            if (c >= '0' && c <= '9')
                return c - '0' + 52;
            if (c == '+')
                return 62;
            if (c == '/')
                return 63;
            return -1;
        }
    } // namespace

    bool ReadPropertyFile(const void* bytes, size_t size, Value& out, std::string* error)
    {
        // Cleared first, so that each failure return leaves Null.
        out = Value();
        if (size > kMaxPropertyFileBytes)
        {
            if (error)
                *error = "file too large";
            return false;
        }
        // Numbers arrive as text and are converted here (see NumberValue): the library's
        // own full-precision conversion misreads long digit runs.
        constexpr unsigned kFlags = hk_rapidjson::kParseIterativeFlag | hk_rapidjson::kParseNanAndInfFlag |
                                    hk_rapidjson::kParseValidateEncodingFlag | hk_rapidjson::kParseNumbersAsStringsFlag;
        hk_rapidjson::MemoryStream ms(static_cast<const char*>(bytes), size);
        // Skips a UTF-8 byte order mark at the start, if there is one.
        hk_rapidjson::EncodedInputStream<hk_rapidjson::UTF8<>, hk_rapidjson::MemoryStream> in(ms);
        hk_rapidjson::Reader reader;
        Builder builder;
        hk_rapidjson::ParseResult result;
        try
        {
            result = reader.Parse<kFlags>(in, builder);
        }
        catch (const detail::JsonCheckFailed&)
        {
            if (error)
                *error = "malformed input";
            return false;
        }
        if (result.IsError())
        {
            if (error)
            {
                char buf[200];
                std::snprintf(buf, sizeof(buf), "%s (at byte %zu)",
                              builder.error.empty() ? hk_rapidjson::GetParseError_En(result.Code())
                                                    : builder.error.c_str(),
                              result.Offset());
                *error = buf;
            }
            return false;
        }
        // Handed over only after the whole input was accepted, so a caller never sees a partly
        // built tree.
        out = std::move(builder.root);
        return true;
    }

    bool ReadPropertyFileAtPath(const std::string& path, Value& out, std::string* error)
    {
        out = Value();
        std::string text, why;
        // For failures, `why` first holds the detail from ReadRegularFile, and the cases below put
        // the path and context in front of it. The Read case returns at once, since
        // ReadPropertyFile fills in `error` itself.
        switch (ReadRegularFile(path, kMaxPropertyFileBytes, text, &why))
        {
        case FileReadResult::Read:
            return ReadPropertyFile(text.data(), text.size(), out, error);
        case FileReadResult::CannotOpen:
            why = "cannot open " + path + ": " + why;
            break;
        case FileReadResult::NotRegular:
            why = path + " is not a regular file";
            break;
        case FileReadResult::TooLarge:
            why = "file too large";
            break;
        case FileReadResult::ReadFailed:
            why = "cannot read " + path + ": " + why;
            break;
        }
        if (error)
            *error = why;
        return false;
    }

    std::string WritePropertyFile(const Value& value)
    {
        hk_rapidjson::StringBuffer sb;
        Writer w(sb);
        Emit(w, value);
        std::string s(sb.GetString(), sb.GetSize());
        s += '\n';
        return s;
    }

    std::string EncodeBase64(const void* bytes, size_t size)
    {
        static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto* p = static_cast<const unsigned char*>(bytes);
        std::string out;
        // Four characters for each group of three bytes, a partial one included: 4 bytes give (4 +
        // 2) / 3 * 4 = 8.
        out.reserve((size + 2) / 3 * 4);
        size_t i = 0;
        for (; i + 3 <= size; i += 3)
        {
            // Three bytes form a 24-bit number that is cut into four 6-bit indexes: "Man" is
            // 0x4D616E, giving 19, 22, 5, 46, or "TWFu".
            unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
            out += kChars[(v >> 18) & 63];
            out += kChars[(v >> 12) & 63];
            out += kChars[(v >> 6) & 63];
            out += kChars[v & 63];
        }
        // One byte left over fills two characters, with zero bits at the end: "M" becomes "TQ==".
        // Two bytes fill three: "Ma" becomes "TWE=". With nothing left neither branch runs.
        if (size - i == 1)
        {
            unsigned v = p[i] << 16;
            out += kChars[(v >> 18) & 63];
            out += kChars[(v >> 12) & 63];
            out += "==";
        }
        else if (size - i == 2)
        {
            unsigned v = (p[i] << 16) | (p[i + 1] << 8);
            out += kChars[(v >> 18) & 63];
            out += kChars[(v >> 12) & 63];
            out += kChars[(v >> 6) & 63];
            out += '=';
        }
        return out;
    }

    bool DecodeBase64(const std::string& text, std::string& out)
    {
        // Empty text is valid and gives no bytes. On failure `out` may keep the groups decoded so
        // far, so callers must go by the result, as EndObject does.
        out.clear();
        if (text.size() % 4 != 0)
            return false;
        out.reserve(text.size() / 4 * 3);
        for (size_t i = 0; i < text.size(); i += 4)
        {
            int v[4];
            int pad = 0;
            for (int k = 0; k < 4; ++k)
            {
                unsigned char c = text[i + k];
                // Padding counts only in the last two places of the final group; a '=' elsewhere
                // reaches Base64Index and is refused there.
                if (c == '=' && i + 4 == text.size() && k >= 2)
                {
                    v[k] = 0;
                    ++pad;
                    continue;
                }
                if (pad) // data after padding
                    return false;
                v[k] = Base64Index(c);
                if (v[k] < 0)
                    return false;
            }
            // Padded places add zero bits, and `pad` says how many bytes to leave out: "TQ=="
            // gives 0x4D0000 with two pads, so only 0x4D is kept.
            unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
            out += char((n >> 16) & 0xff);
            if (pad < 2)
                out += char((n >> 8) & 0xff);
            if (pad < 1)
                out += char(n & 0xff);
        }
        return true;
    }
} // namespace hk

/*
 * Turns XML property-list text into a Value by recursive descent in a single forward pass.
 * ReadPropertyList checks the size and runs a Parser, which walks the text through one bounded
 * Cursor. Parser::value reads one element and calls dictionary or array for containers, which call
 * value again one level deeper. Simple elements go through text, which takes the raw characters up
 * to the end tag and then decodes entities. Failures return false up the whole chain, and the
 * reason stays in the Parser until ReadPropertyList copies it out.
 */
#include "platform/hostkit/PropertyList.h"

#include "platform/hostkit/PropertyFile.h"
#include "platform/hostkit/Value.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hk
{
    namespace
    {
        // A bounded cursor over the text; every read checks the end.
        class Cursor
        {
          public:
            // The cursor only points into the caller's buffer, which must outlive it and needs no
            // terminating zero.
            Cursor(const char* text, size_t size) : m_At(text), m_End(text + size) {}

            bool atEnd() const { return m_At >= m_End; }
            size_t left() const { return size_t(m_End - m_At); }
            // The '\0' answered at the end can also be a real zero byte in the input, so use
            // atEnd() to tell whether text remains.
            char peek() const { return atEnd() ? '\0' : *m_At; }
            bool startsWith(const char* s) const
            {
                const size_t n = std::strlen(s);
                return left() >= n && std::memcmp(m_At, s, n) == 0;
            }
            // Moves only on a full match, so a caller can try one literal after another from the
            // same place.
            bool consume(const char* s)
            {
                if (!startsWith(s))
                    return false;
                m_At += std::strlen(s);
                return true;
            }
            void skipBlanks()
            {
                while (!atEnd() && (*m_At == ' ' || *m_At == '\t' || *m_At == '\r' || *m_At == '\n'))
                    ++m_At;
            }
            // Skips past `s`; false when it never comes.
            bool skipPast(const char* s)
            {
                const size_t n = std::strlen(s);
                // Comparing the bytes left with n keeps memcmp inside the buffer.
                while (left() >= n)
                {
                    if (std::memcmp(m_At, s, n) == 0)
                    {
                        m_At += n;
                        return true;
                    }
                    ++m_At;
                }
                // With the cursor at the end, whatever the parser tries to match next fails too,
                // which matters to callers that ignore the result.
                m_At = m_End;
                return false;
            }
            // The raw text up to (not including) the next '<'.
            std::string textUntilTag()
            {
                const char* start = m_At;
                while (!atEnd() && *m_At != '<')
                    ++m_At;
                return std::string(start, m_At);
            }
            // A tag name after '<' or '</'.
            std::string name()
            {
                // Stops at the first character outside the set and may return an empty string, as
                // it does for "<!--" after its '<'.
                const char* start = m_At;
                while (!atEnd() && ((*m_At >= 'a' && *m_At <= 'z') || (*m_At >= 'A' && *m_At <= 'Z') ||
                                    (*m_At >= '0' && *m_At <= '9') || *m_At == '-' || *m_At == '_'))
                    ++m_At;
                return std::string(start, m_At);
            }
            // Skips attributes to the tag's end; `empty` says whether it was "/>".
            bool endOfTag(bool& empty)
            {
                empty = false;
                char quote = 0;
                while (!atEnd())
                {
                    // Inside quotes '>' and "/>" are plain characters, so an attribute such as
                    // a=">" does not end the tag early. The quote must be closed by the same
                    // character that opened it.
                    const char c = *m_At++;
                    if (quote)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                        quote = c;
                    else if (c == '>')
                        return true;
                    else if (c == '/' && peek() == '>')
                    {
                        // Steps over the '>' that peek() only looked at, so the cursor stands
                        // after the whole "/>".
                        ++m_At;
                        empty = true;
                        return true;
                    }
                }
                return false;
            }

          private:
            const char* m_At;
            const char* m_End;
        };

        // Writes one to four bytes by the size of the code point. For example 0x263A takes the
        // three-byte branch: 0xE0 | 2, 0x80 | 0x18 and 0x80 | 0x3A give E2 98 BA. Surrogates and
        // values above 0x10FFFF are not checked here, so the caller must refuse them first.
        void AppendUtf8(std::string& out, uint32_t cp)
        {
            if (cp < 0x80)
                out += char(cp);
            else if (cp < 0x800)
            {
                out += char(0xC0 | (cp >> 6));
                out += char(0x80 | (cp & 0x3F));
            }
            else if (cp < 0x10000)
            {
                out += char(0xE0 | (cp >> 12));
                out += char(0x80 | ((cp >> 6) & 0x3F));
                out += char(0x80 | (cp & 0x3F));
            }
            else
            {
                out += char(0xF0 | (cp >> 18));
                out += char(0x80 | ((cp >> 12) & 0x3F));
                out += char(0x80 | ((cp >> 6) & 0x3F));
                out += char(0x80 | (cp & 0x3F));
            }
        }

        // Entities decoded; false for an unknown or malformed one.
        bool Decode(const std::string& raw, std::string& out)
        {
            // Each entity is decoded once and its result is not scanned again: "&amp;lt;" gives
            // the text "&lt;", not "<".
            out.clear();
            for (size_t i = 0; i < raw.size(); ++i)
            {
                if (raw[i] != '&')
                {
                    out += raw[i];
                    continue;
                }
                const size_t semi = raw.find(';', i);
                // Allows at most 11 characters between '&' and ';'. The longest plain form of the
                // top code point, "#x10FFFF", needs 8. A bare '&' in the text therefore fails too,
                // unless a ';' follows closely, and then its name is unknown.
                if (semi == std::string::npos || semi - i > 12)
                    return false;
                const std::string entity = raw.substr(i + 1, semi - i - 1);
                if (entity == "lt")
                    out += '<';
                else if (entity == "gt")
                    out += '>';
                else if (entity == "amp")
                    out += '&';
                else if (entity == "quot")
                    out += '"';
                else if (entity == "apos")
                    out += '\'';
                else if (entity.size() >= 2 && entity[0] == '#')
                {
                    // For "&#x263A;" the entity is "#x263A" and the digits are "263A" in base 16;
                    // for "&#65;" they are "65" in base 10. The size check above makes entity[1]
                    // readable.
                    const bool hex = entity[1] == 'x' || entity[1] == 'X';
                    const std::string digits = entity.substr(hex ? 2 : 1);
                    if (digits.empty())
                        return false;
                    char* end = nullptr;
                    const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                    // Refuses leftover characters, zero, surrogate halves and values beyond
                    // Unicode, none of which AppendUtf8 would catch.
                    if (*end != '\0' || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                        return false;
                    AppendUtf8(out, uint32_t(cp));
                }
                else
                    return false;
                // Lands on the ';', and the loop's increment moves past it.
                i = semi;
            }
            return true;
        }

        class Parser
        {
          public:
            Parser(const char* text, size_t size) : m_In(text, size) {}

            bool parse(Value& out)
            {
                // Blanks and comments are accepted even before the XML declaration.
                skipMisc();
                if (m_In.consume("<?xml"))
                {
                    if (!m_In.skipPast("?>"))
                        return fail("the XML declaration does not end");
                    skipMisc();
                }
                if (m_In.consume("<!DOCTYPE"))
                {
                    // Ends at the first '>', so a document type with declarations in brackets
                    // leaves text behind and fails at the plist check.
                    if (!m_In.skipPast(">"))
                        return fail("the document type does not end");
                    skipMisc();
                }
                if (!m_In.consume("<plist"))
                    return fail("no plist element");
                bool empty = false;
                // "<plist/>" is refused here, while "<plist></plist>" gets as far as value(),
                // which finds an end tag instead of a value.
                if (!m_In.endOfTag(empty) || empty)
                    return fail("the plist element holds no value");
                skipMisc();
                // The outermost value counts as depth 1. On failure value() has already recorded
                // the reason, so none is added here.
                if (!value(out, 1))
                    return false;
                skipMisc();
                // A second value inside the plist element is caught here, because only the end tag
                // may follow the first.
                if (!closing("plist"))
                    return fail("the plist element does not end after its value");
                skipMisc();
                if (!m_In.atEnd())
                    return fail("text after the plist element");
                return true;
            }

            const std::string& error() const { return m_Error; }

          private:
            bool fail(const char* why)
            {
                // The first reason is the one nearest the problem, so a later, more general one
                // must not replace it.
                if (m_Error.empty())
                    m_Error = why;
                return false;
            }

            // Blanks and comments.
            void skipMisc()
            {
                for (;;)
                {
                    m_In.skipBlanks();
                    if (!m_In.startsWith("<!--"))
                        return;
                    m_In.consume("<!--");
                    // The result is ignored: an unclosed comment moves the cursor to the end, and
                    // the loop then stops since no "<!--" is left.
                    m_In.skipPast("-->");
                }
            }

            bool closing(const char* name)
            {
                // Nothing is consumed unless "</" matches, which lets the container loops use this
                // as a test before each entry. After that the cursor is not put back on a
                // mismatch, so callers can't retry with another name.
                if (!m_In.consume("</"))
                    return false;
                if (m_In.name() != name)
                    return false;
                m_In.skipBlanks();
                return m_In.consume(">");
            }

            // The text of a simple element whose open tag was read, through its end tag.
            bool text(const std::string& name, std::string& out)
            {
                // The raw text is split at '<' before decoding, so "&lt;" in the content can't be
                // taken for a tag. Any child element or comment in a simple element makes the
                // closing check fail.
                std::string raw = m_In.textUntilTag();
                if (!closing(name.c_str()))
                    return fail("an element holds something other than text");
                if (!Decode(raw, out))
                    return fail("a malformed entity");
                return true;
            }

            bool value(Value& out, int depth)
            {
                // Bounds the recursion, and with it the stack used by hostile nesting: 32 levels
                // pass and the 33rd fails.
                if (depth > kMaxPropertyListDepth)
                    return fail("nested too deeply");
                if (!m_In.consume("<") || m_In.peek() == '/')
                    return fail("a value was expected");
                const std::string tag = m_In.name();
                bool empty = false;
                if (!m_In.endOfTag(empty))
                    return fail("a tag does not end");
                // Both "<true/>" and "<true></true>" are accepted, but blanks between the two tags
                // are not.
                if (tag == "true" || tag == "false")
                {
                    if (!empty && !closing(tag.c_str()))
                        return fail("a boolean holds something");
                    out = Value::Bool(tag == "true");
                    return true;
                }
                // An empty tag has no end tag to look for, so it must not enter dictionary(),
                // which would read on into the following elements.
                if (tag == "dict")
                    return empty ? (out = Value::Dictionary(), true) : dictionary(out, depth);
                if (tag == "array")
                    return empty ? (out = Value::Array(), true) : array(out, depth);
                // An empty tag leaves the content empty: valid for "<string/>", but refused below
                // for integer and real. Unknown elements with text pass through here as well
                // before they are refused at the end.
                std::string content;
                if (!empty && !text(tag, content))
                    return false;
                if (tag == "string" || tag == "date")
                {
                    out = Value::String(content);
                    return true;
                }
                if (tag == "integer")
                {
                    // strtoll sets errno on overflow but does not clear it on success, so an old
                    // ERANGE would make a good number fail.
                    errno = 0;
                    char* end = nullptr;
                    const long long v = std::strtoll(content.c_str(), &end, 10);
                    // An empty content leaves end at the terminator and would otherwise read as 0.
                    // "12x" stops at the 'x', and 99999999999999999999 is caught by ERANGE.
                    if (content.empty() || *end != '\0' || errno == ERANGE)
                        return fail("a malformed integer");
                    out = Value::Integer(int64_t(v));
                    return true;
                }
                if (tag == "real")
                {
                    char* end = nullptr;
                    const double v = std::strtod(content.c_str(), &end);
                    if (content.empty() || *end != '\0')
                        return fail("a malformed real");
                    out = Value::Real(v);
                    return true;
                }
                if (tag == "data")
                {
                    // Blanks are dropped first because long data is commonly wrapped and indented:
                    // " AAE=" with a newline becomes "AAE=", which holds the bytes 0 and 1.
                    std::string compact;
                    for (char c : content)
                        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                            compact += c;
                    std::string bytes;
                    if (!DecodeBase64(compact, bytes))
                        return fail("malformed base64 data");
                    out = Value::Data(std::vector<uint8_t>(bytes.begin(), bytes.end()));
                    return true;
                }
                return fail("an unknown element");
            }

            bool dictionary(Value& out, int depth)
            {
                Value::DictionaryType entries;
                for (;;)
                {
                    skipMisc();
                    // Checked before each entry, so "<dict></dict>" gives an empty dictionary. A
                    // dictionary closed by "</array>" leaves only '>' after this test and fails
                    // for want of a key.
                    if (closing("dict"))
                        break;
                    if (!m_In.consume("<key"))
                        return fail("a dictionary entry without a key");
                    bool empty = false;
                    if (!m_In.endOfTag(empty))
                        return fail("a tag does not end");
                    std::string key;
                    if (!empty && !text("key", key))
                        return false;
                    skipMisc();
                    Value v;
                    // A key with no value fails here, because value() refuses the "</dict>" that
                    // follows it.
                    if (!value(v, depth + 1))
                        return false;
                    // A repeated key keeps its later value.
                    entries[key] = std::move(v);
                }
                out = Value::Dictionary(std::move(entries));
                return true;
            }

            bool array(Value& out, int depth)
            {
                Value::ArrayType items;
                for (;;)
                {
                    skipMisc();
                    if (closing("array"))
                        break;
                    Value v;
                    // Items are one level deeper than their array, the same count dictionary
                    // entries use, so mixed nesting shares one limit.
                    if (!value(v, depth + 1))
                        return false;
                    items.push_back(std::move(v));
                }
                out = Value::Array(std::move(items));
                return true;
            }

            Cursor m_In;
            std::string m_Error;
        };
    } // namespace

    bool ReadPropertyList(const void* bytes, size_t size, Value& out, std::string* error)
    {
        // Cleared before any check, so every failing return leaves Null, whatever the caller
        // passed in.
        out = Value();
        if (size > kMaxPropertyListBytes)
        {
            if (error)
                *error = "the property list is too large";
            return false;
        }
        Parser parser(static_cast<const char*>(bytes), size);
        // Parsing fills a separate value because it can fail after the value is complete, as in
        // "<plist><true/></plist> trailing". Only a full success is moved to the caller.
        Value parsed;
        if (!parser.parse(parsed))
        {
            if (error)
                *error = parser.error();
            return false;
        }
        out = std::move(parsed);
        return true;
    }
} // namespace hk

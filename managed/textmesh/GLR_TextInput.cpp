// Input conversion of the text components: every source of content (the stored text, the
// `text` property, the formatted staging buffer, strings, builders, character and code-point
// arrays) becomes the parsed buffer the layout reads. One walk serves them all; a source
// decides which escapes it decodes, whether it joins surrogate pairs, whether the tags need
// rich text and whether the elements record where in the source they came from.
#include "GLR_StyleSheet.h"
#include "GLR_Text.h"
#include "TextMeshTables.h"
#include "TextMeshUtilities.h"

#include <cmath>

namespace Zavazozizu
{
    namespace
    {
        constexpr char16_t kLineBreakTag[] = u"<BR>";
        constexpr char16_t kStyleOpening[] = u"<STYLE=";
        constexpr char16_t kStyleClosing[] = u"</STYLE>";
        // Lengths in units without the closing zero. MatchesTagAt and the steps past a tag rely on
        // them, so a changed tag text needs its length changed too.
        constexpr int32_t kLineBreakLength = 4, kStyleOpeningLength = 7, kStyleClosingLength = 8;
        // Named styles open at once (the stack's places); deeper nesting, a style naming
        // itself included, is not expanded.
        constexpr int32_t kNamedStyleDepth = 16;

        enum class Escapes
        {
            None,
            // \U, \\, \n, \r, \t and \u; the three controls and the doubled backslash only
            // when escapes are parsed (the stored text).
            Stored,
            // All six, only when escapes are parsed (string builders).
            All,
            // \n, \r and \t alone, read after the tags (character and code-point arrays).
            Controls,
        };

        // A view of the content that owns nothing: the pointers borrow the caller's array, string
        // or builder, which must outlive the walk. One of `units16` and `codes` is set, and At
        // reads `units16` whenever it is not null. An empty range needs neither, since no unit is
        // then read.
        struct Source
        {
            const char16_t* units16 = nullptr;
            const int32_t* codes = nullptr;
            // `begin` and `end` are indices into the whole array, not an offset and a count, so
            // recorded positions count from the array's start even when the walk begins further
            // in.
            int32_t begin = 0;
            int32_t end = 0;
            Escapes escapes = Escapes::None;
            bool surrogates = true;
            bool tags = true;
            bool positions = false;

            int32_t At(int32_t i) const { return units16 ? int32_t(units16[i]) : codes[i]; }
            // Tags compare against the upper-cased unit; a code point counts by its low 16 bits.
            char16_t Unit(int32_t i) const { return char16_t(At(i) & 0xFFFF); }
        };

        // Compares without regard to case by upper-casing the source alone, so `tag` must be given
        // in upper case. A tag may end exactly at the source's end: four units at index 6 still
        // match when `end` is 10.
        bool MatchesTagAt(const Source& s, int32_t index, const char16_t* tag, int32_t tagLength)
        {
            if (s.end < index + tagLength)
                return false;
            for (int32_t k = 0; k < tagLength; ++k)
                if (TextMeshUtilities::FastUpper(s.Unit(index + k)) != tag[k])
                    return false;
            return true;
        }

        int32_t HexValue(char16_t c)
        {
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            // Anything that is not a hex digit counts as 15 and the escape is still decoded. The
            // digits 00G1 give 0, 0, 15 and then 15 * 16 + 1 = 241.
            return 15;
        }

        // Reads `digits` units without looking at `end`; the caller checks first that they all
        // exist.
        int32_t ParseHex(const Source& s, int32_t i, int32_t digits)
        {
            // Unsigned, because eight digits can fill all 32 bits and a signed value would
            // overflow from 80000000 on.
            uint32_t v = 0;
            for (int32_t k = 0; k < digits; ++k)
                v = v * 16 + uint32_t(HexValue(s.Unit(i + k)));
            return int32_t(v);
        }

        // The hash of a tag value from `start` to the closing '>' (quotes skipped), with the
        // index of that '>'; 0 when the source ends first.
        int32_t TagValueHash(const Source& s, int32_t start, int32_t& closing)
        {
            // Unsigned so that long values wrap. The units are taken as written, not upper-cased,
            // so a style's name is case-sensitive although the tag around it is not. For AB the
            // hash is 65, then 65 * 33 = 2145, and 2145 xor 66 = 2083; quotes around the name
            // change nothing.
            uint32_t h = 0;
            for (int32_t j = start; j < s.end; ++j)
            {
                const int32_t c = s.At(j);
                if (c == u'"')
                    continue;
                if (c == u'>')
                {
                    closing = j;
                    return int32_t(h);
                }
                h = (h * 33u) ^ uint32_t(c);
            }
            // Callers tell failure by `closing`, not by the hash, which is returned for the units
            // read so far. Index 0 cannot be a real '>' here, because a tag value starts at least
            // seven units in.
            closing = 0;
            return int32_t(h);
        }

        // Writes one conversion into the text's parsed buffer. Each instance starts again at the
        // first place and reuses the arrays, so a conversion replaces the one before and allocates
        // only when the buffer is missing or too short.
        class Converter
        {
          public:
            explicit Converter(GLR_Text& text) : t_(text)
            {
                if (!t_.m_internalCharacters.raw())
                    t_.m_internalCharacters = xk::Array<GLR_ParsedChar>::New(8);
                if (!t_.m_namedStyleStack.raw())
                    t_.m_namedStyleStack = xk::Array<int32_t>::New(kNamedStyleDepth);
            }

            // With the default, place 0 holds hash 0 under the open styles, so a closing tag that
            // has no opening one looks up hash 0. Must run before the walk, as the stack belongs
            // to the component and still holds the last conversion's state.
            void ResetStyles(bool withDefault)
            {
                if (withDefault)
                {
                    (*t_.m_namedStyleStack)[0] = 0;
                    t_.m_namedStyleIndex = 1;
                }
                else
                    t_.m_namedStyleIndex = 0;
            }

            void Run(const Source& s)
            {
                // Step does the advancing: each of its results lies beyond i, which is what ends
                // this loop.
                for (int32_t i = s.begin; i < s.end;)
                    i = Step(s, i);
                // The 0 ends the content for the layout, which stops at the first element with
                // code 0. It is needed because the reused array can be longer than the new content
                // and still hold older elements behind it. A 0 inside the source therefore ends
                // the visible text as well.
                Put(0, s.end, 0, s.positions);
            }

            void Put(int32_t code, int32_t index, int32_t length, bool positions)
            {
                if (w_ >= t_.m_internalCharacters->get_Length())
                    GLR_TextInfo::Resize(t_.m_internalCharacters, w_ + 1);
                // Taken after the resize, since a reference into the array from before it could
                // point at storage no longer in use.
                GLR_ParsedChar& p = (*t_.m_internalCharacters)[w_++];
                p.unicode = code;
                // Without positions the two fields are not written and keep what the array held,
                // so they carry no meaning for such a source.
                if (positions)
                {
                    p.stringIndex = index;
                    p.length = length;
                }
            }

          private:
            // One element (or tag) at i; answers where the walk goes on.
            int32_t Step(const Source& s, int32_t i)
            {
                const int32_t c = s.At(i);
                const bool escapesOn = t_.m_parseCtrlCharacters;
                if (c == u'\\' && i + 1 < s.end &&
                    (s.escapes == Escapes::Stored || (s.escapes == Escapes::All && escapesOn)))
                {
                    const int32_t e = s.At(i + 1);
                    // The last of the eight digits is at i + 9, so all ten units must exist. With
                    // \U0001F600 at index 0, one element of length 10 is written and the walk goes
                    // on at 10.
                    if (e == u'U' && i + 9 < s.end)
                    {
                        Put(ParseHex(s, i + 2, 8), i, 10, s.positions);
                        return i + 10;
                    }
                    // The second backslash and the unit after it are both written as they are,
                    // which keeps that unit from being read as an escape or a tag: two backslashes
                    // and an n show as a backslash and an n, not as a line feed.
                    if (e == u'\\' && escapesOn && i + 2 < s.end)
                    {
                        Put(s.At(i + 1), i, 1, s.positions);
                        Put(s.At(i + 2), i + 2, 1, s.positions);
                        return i + 3;
                    }
                    if ((e == u'n' || e == u'r' || e == u't') && escapesOn)
                    {
                        Put(e == u'n' ? 10 : e == u'r' ? 13 : 9, i, 1, s.positions);
                        return i + 2;
                    }
                    if (e == u'u' && i + 5 < s.end)
                    {
                        Put(ParseHex(s, i + 2, 4), i, 6, s.positions);
                        return i + 6;
                    }
                }
                if (s.surrogates && c >= 0xD800 && c <= 0xDBFF && i + 1 < s.end)
                {
                    const int32_t low = s.At(i + 1);
                    if (low >= 0xDC00 && low <= 0xDFFF)
                    {
                        // Ten bits come from each half: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600, one element of length 2. A half without its partner is
                        // written as it stands.
                        Put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), i, 2, s.positions);
                        return i + 2;
                    }
                }
                if (c == u'<' && s.tags)
                {
                    int32_t next = 0;
                    // When no tag applies, the '<' is written as a character. That is how the
                    // other markup reaches the layout, whose own tag parser reads it from the
                    // buffer.
                    if (Tag(s, i, next, 0))
                        return next;
                }
                // These escapes do not depend on the component's parsing setting. A doubled
                // backslash has no meaning here: the first is written as a character and the
                // second may still begin an escape, so two backslashes and an n give a backslash
                // and a line feed.
                if (s.escapes == Escapes::Controls && c == u'\\' && i < s.end - 1)
                {
                    const int32_t e = s.At(i + 1);
                    if (e == u't' || e == u'r' || e == u'n')
                    {
                        Put(e == u'n' ? 10 : e == u'r' ? 13 : 9, i, 2, s.positions);
                        return i + 2;
                    }
                }
                Put(c, i, 1, s.positions);
                return i + 1;
            }

            // The line-break and named-style tags at i ('<'): true with `next` after the tag
            // when one applies.
            bool Tag(const Source& s, int32_t i, int32_t& next, int32_t depth)
            {
                if (MatchesTagAt(s, i, kLineBreakTag, kLineBreakLength))
                {
                    Put(10, i, 1, s.positions);
                    next = i + kLineBreakLength;
                    return true;
                }
                if (MatchesTagAt(s, i, kStyleOpening, kStyleOpeningLength))
                {
                    int32_t closing = 0;
                    if (ExpandOpening(s, i, closing, depth))
                    {
                        next = closing + 1;
                        return true;
                    }
                    // A style tag without '>' or with an unknown style stays in the text,
                    // character by character.
                    return false;
                }
                if (MatchesTagAt(s, i, kStyleClosing, kStyleClosingLength))
                {
                    // The result is ignored on purpose of the walk: a closing tag is taken out of
                    // the text whether or not its style has closing markup to insert.
                    ExpandClosing(i, depth, s.positions);
                    next = i + kStyleClosingLength;
                    return true;
                }
                return false;
            }

            bool ExpandOpening(const Source& s, int32_t i, int32_t& closing, int32_t depth)
            {
                // `depth` counts definitions being expanded inside one another, not styles left
                // open in the text. A style whose opening markup opens itself would otherwise
                // recurse without end; here the definition at depth 16 keeps the inner tag as
                // text.
                if (depth >= kNamedStyleDepth)
                    return false;
                const int32_t hash = TagValueHash(s, i + kStyleOpeningLength, closing);
                if (closing == 0)
                    return false;
                Ref<GLR_Style> style = GLR_StyleSheet::GetStyle(hash);
                if (!style.raw())
                    return false;
                // The style is pushed before its markup is walked, so that a closing tag inside
                // that markup finds this style on top.
                if (t_.m_namedStyleIndex < t_.m_namedStyleStack->get_Length())
                    (*t_.m_namedStyleStack)[t_.m_namedStyleIndex++] = style->m_HashCode;
                Definition(style->m_OpeningTagArray, i, depth + 1, s.positions);
                return true;
            }

            bool ExpandClosing(int32_t at, int32_t depth, bool positions)
            {
                Ref<xk::Array<int32_t>> stack = t_.m_namedStyleStack;
                const int32_t hash = t_.m_namedStyleIndex > 0 ? (*stack)[t_.m_namedStyleIndex - 1] : (*stack)[0];
                // The hash was read before this step down. The index stays at 1 or more after a
                // closing tag, so extra closing tags read place 0 instead of running below the
                // stack.
                if (--t_.m_namedStyleIndex <= 0)
                    t_.m_namedStyleIndex = 1;
                if (depth >= kNamedStyleDepth)
                    return false;
                Ref<GLR_Style> style = GLR_StyleSheet::GetStyle(hash);
                if (!style.raw())
                    return false;
                Definition(style->m_ClosingTagArray, at, depth + 1, positions);
                return true;
            }

            // A style's markup in place of its tag; its elements point at the tag in the
            // source and stand for no units of their own.
            void Definition(Ref<xk::Array<int32_t>> codes, int32_t at, int32_t depth, bool positions)
            {
                if (!codes.raw())
                    return;
                // Style markup is walked here and not by Step, so its escapes are not decoded and
                // its surrogates are not joined; just the line-break and style tags are acted on,
                // and other tags are copied for the layout.
                Source d;
                d.codes = codes->data();
                d.end = codes->get_Length();
                for (int32_t k = 0; k < d.end;)
                {
                    const int32_t c = d.At(k);
                    if (c == u'<')
                    {
                        if (MatchesTagAt(d, k, kLineBreakTag, kLineBreakLength))
                        {
                            Put(10, at, 0, positions);
                            k += kLineBreakLength;
                            continue;
                        }
                        if (MatchesTagAt(d, k, kStyleOpening, kStyleOpeningLength))
                        {
                            int32_t closing = 0;
                            if (ExpandOpening(d, k, closing, depth))
                            {
                                k = closing + 1;
                                continue;
                            }
                        }
                        else if (MatchesTagAt(d, k, kStyleClosing, kStyleClosingLength))
                        {
                            ExpandClosing(at, depth, positions);
                            k += kStyleClosingLength;
                            continue;
                        }
                    }
                    Put(c, at, 0, positions);
                    ++k;
                }
            }

            GLR_Text& t_;
            int32_t w_ = 0;
        };

        // Entry k: half a unit of the k-th decimal place, so truncating rounds half up.
        constexpr double kRoundingOffsets[10] = {0.5, 0.05, 0.005, 0.0005, 0.00005, 5e-6, 5e-7, 5e-8, 5e-9, 5e-10};

        // Prints numbers and single units into an array it does not grow: the caller provides one
        // that holds the whole result and its closing 0.
        class Printer
        {
          public:
            explicit Printer(Ref<xk::Array<char16_t>> chars) : chars_(chars) {}
            void Put(char16_t c) { (*chars_)[w_++] = c; }
            int32_t Count() const { return w_; }

            void Whole(double value)
            {
                if (value < 0)
                {
                    Put(u'-');
                    value = -value;
                }
                const int32_t start = w_;
                // Digits come out lowest first and are reversed below: 407 is written as 7, 0, 4.
                // The body runs before the test, so 0 still prints one digit.
                do
                {
                    Put(char16_t(u'0' + int32_t(std::fmod(value, 10.0))));
                    value /= 10;
                } while (value > 0.999);
                for (int32_t a = start, b = w_ - 1; a < b; ++a, --b)
                    std::swap((*chars_)[a], (*chars_)[b]);
            }

            void Number(double value, int32_t decimals)
            {
                if (value < 0)
                {
                    Put(u'-');
                    value = -value;
                }
                // Rounding comes before the split so that a carry reaches the whole part: 1.999
                // with two decimals becomes 2.004 and prints 2.00. The sign is already out, so
                // halves round away from zero and -2.5 with no decimals prints -3. Beyond nine
                // decimals the last offset serves.
                value += kRoundingOffsets[std::min(decimals, 9)];
                const double whole = std::trunc(value);
                Whole(whole);
                if (decimals <= 0)
                    return;
                Put(u'.');
                double f = value - whole;
                for (int32_t k = 0; k < decimals; ++k)
                {
                    f *= 10;
                    const int32_t digit = int32_t(f);
                    Put(char16_t(u'0' + digit));
                    f -= digit;
                }
            }

          private:
            Ref<xk::Array<char16_t>> chars_;
            int32_t w_ = 0;
        };
    } // namespace

    void GLR_Text::WriteParsed(int32_t& w, int32_t code, int32_t index, int32_t length)
    {
        if (w >= m_internalCharacters->get_Length())
            GLR_TextInfo::Resize(m_internalCharacters, w + 1);
        GLR_ParsedChar& p = (*m_internalCharacters)[w++];
        p.unicode = code;
        p.stringIndex = index;
        p.length = length;
    }

    void GLR_Text::StringToBuffer(Ref<System::String> source)
    {
        Converter convert(*this);
        if (!source.raw())
        {
            // A null string becomes empty content: the closing 0 alone.
            convert.Put(0, 0, 0, true);
            return;
        }
        convert.ResetStyles(true);
        Source s;
        s.units16 = source->data();
        s.end = source->get_Length();
        // Escapes are decoded only while the component's source is the stored text, so
        // `m_inputSource` must be set before this method is called.
        s.escapes = m_inputSource == TextInputSources::Text ? Escapes::Stored : Escapes::None;
        s.tags = m_isRichText;
        s.positions = true;
        convert.Run(s);
    }

    void GLR_Text::InputCharsToBuffer()
    {
        Converter convert(*this);
        if (!m_inputChars.raw() || m_inputCharCount <= 0)
        {
            convert.Put(0, 0, 0, false);
            return;
        }
        convert.ResetStyles(false);
        Source s;
        s.units16 = m_inputChars->data();
        // The count excludes the closing 0 that AssignFormatted stores, and the array is usually
        // longer than the text in it.
        s.end = std::min(m_inputCharCount, m_inputChars->get_Length());
        convert.Run(s);
    }

    void GLR_Text::BuilderToBuffer(Ref<System::Text::StringBuilder> builder)
    {
        Converter convert(*this);
        convert.ResetStyles(false);
        Source s;
        s.units16 = builder.raw() ? builder->data() : nullptr;
        s.end = builder.raw() ? builder->get_Length() : 0;
        s.escapes = Escapes::All;
        convert.Run(s);
    }

    void GLR_Text::ConvertInput()
    {
        m_inputParseRequired = false;
        // Only these two sources are held in `m_text`, and only SetText waits in the staging
        // buffer. Directly assigned content was converted when it was assigned, so the last branch
        // merely makes sure that a buffer exists.
        if (m_inputSource == TextInputSources::Text || m_inputSource == TextInputSources::String)
            StringToBuffer(m_text);
        else if (m_inputSource == TextInputSources::SetText)
            InputCharsToBuffer();
        else if (!m_internalCharacters.raw())
            StringToBuffer(nullptr);
    }

    // --- Content assignment ---

    void GLR_Text::AssignText(Ref<System::String> text, bool)
    {
        // Set before the conversion, because StringToBuffer reads it: with the source still at
        // Text, the assigned string would have its escapes decoded.
        m_inputSource = TextInputSources::SetCharArray;
        StringToBuffer(text);
        // A rebuild's conversion leaves a directly assigned buffer as it is.
        m_propertiesChanged = m_inputParseRequired = m_layoutRecalcRequired = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void GLR_Text::AssignBuilder(Ref<System::Text::StringBuilder> builder)
    {
        m_inputSource = TextInputSources::SetCharArray;
        BuilderToBuffer(builder);
        m_propertiesChanged = m_inputParseRequired = m_layoutRecalcRequired = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void GLR_Text::AssignChars(Ref<xk::Array<char16_t>> chars)
    {
        AssignChars(chars, 0, chars.raw() ? chars->get_Length() : 0);
    }

    void GLR_Text::AssignChars(Ref<xk::Array<char16_t>> chars, int32_t start, int32_t length)
    {
        const int32_t available = chars.raw() ? chars->get_Length() : 0;
        // The sum is taken in 64 bits, as a start of 1 and the largest length would overflow 32. A
        // length of 0 passes with a null array too and gives empty content. The check precedes the
        // conversion, so a refused range leaves the buffer unchanged.
        if (start < 0 || length < 0 || (length > 0 && start + int64_t(length) > available))
            xk::ThrowArgumentOutOfRange("length");
        Converter convert(*this);
        convert.ResetStyles(false);
        Source s;
        s.units16 = chars.raw() ? chars->data() : nullptr;
        s.begin = start;
        s.end = start + length;
        s.escapes = Escapes::Controls;
        s.surrogates = false;
        convert.Run(s);
        m_inputSource = TextInputSources::SetCharArray;
        m_propertiesChanged = m_inputParseRequired = m_layoutRecalcRequired = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void GLR_Text::AssignCodePoints(Ref<xk::Array<int32_t>> codes, int32_t start, int32_t length)
    {
        const int32_t available = codes.raw() ? codes->get_Length() : 0;
        if (start < 0 || length < 0)
            xk::ThrowArgumentOutOfRange("start");
        Converter convert(*this);
        convert.ResetStyles(false);
        Source s;
        s.codes = codes.raw() ? codes->data() : nullptr;
        // Unlike the character array, a range past the end is cut, not refused: of 10 codes, start
        // 8 and length 5 convert codes 8 and 9, while start 12 gives an empty range at 10.
        s.begin = std::min(start, available);
        s.end = int32_t(std::min<int64_t>(int64_t(start) + length, available));
        s.escapes = Escapes::Controls;
        s.surrogates = false;
        convert.Run(s);
        m_inputSource = TextInputSources::SetCharArray;
        m_propertiesChanged = m_inputParseRequired = m_layoutRecalcRequired = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void GLR_Text::AssignFormatted(Ref<System::String> format, float a, float b, float c)
    {
        if (!m_inputChars.raw())
            m_inputChars = xk::Array<char16_t>::New(256);
        // Printed into the spare buffer first: a format that raises leaves the content alone.
        // The two buffers change places on success, so a text printed every frame allocates
        // nothing.
        if (!m_inputCharsSpare.raw() || m_inputCharsSpare->get_Length() != m_inputChars->get_Length())
            m_inputCharsSpare = xk::Array<char16_t>::New(m_inputChars->get_Length());
        Ref<xk::Array<char16_t>> staging = m_inputCharsSpare;
        Printer out(staging);
        // Declared outside the loop, so a count carries over to later placeholders that give none:
        // in "{0:2} {1}" both numbers print with two decimals.
        int32_t decimals = 0;
        const int32_t n = format.raw() ? format->get_Length() : 0;
        for (int32_t i = 0; i < n;)
        {
            const char16_t unit = format->get_Chars(i);
            if (unit != u'{')
            {
                out.Put(unit);
                ++i;
                continue;
            }
            // A placeholder takes three units, as in {0}, or five with a one-digit count of
            // decimals, as in {0:2}. The step at the end of the loop relies on these two shapes.
            const bool counted = format->get_Chars(i + 2) == u':';
            if (counted)
            {
                decimals = format->get_Chars(i + 3) - u'0';
                if (decimals < 0)
                    xk::ThrowArgumentOutOfRange("format");
            }
            switch (format->get_Chars(i + 1))
            {
            case u'0':
                out.Number(a, decimals);
                break;
            case u'1':
                out.Number(b, decimals);
                break;
            case u'2':
                out.Number(c, decimals);
                break;
            // Any other unit after '{' prints nothing, and the placeholder's units are skipped all
            // the same.
            default:
                break;
            }
            i += counted ? 5 : 3;
        }
        out.Put(0);
        m_inputCharsSpare = m_inputChars;
        m_inputChars = staging;
        // The closing 0 is stored but not counted. Nothing is parsed yet: the SetText source and
        // the parse flag leave that to ConvertInput, whereas the other assignments convert at
        // once.
        m_inputCharCount = out.Count() - 1;
        m_inputSource = TextInputSources::SetText;
        m_inputParseRequired = m_propertiesChanged = m_layoutRecalcRequired = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void GLR_Text::LayoutOnly(Ref<System::String> text)
    {
        m_text = text;
        // Applies to this one rebuild, which runs before the method returns; 255 is put back after
        // it, so the order of these lines matters.
        m_buildMode = 0;
        m_inputParseRequired = true;
        RebuildNow();
        m_buildMode = 255;
    }
} // namespace Zavazozizu

// The rich-text markup parser of the text components: one tag read from the parsed buffer
// into fixed scan buffers, its name and string values folded into hashes, its effect
// applied to the layout state.
#include "GLR_LayoutState.h"
#include "GLR_Settings.h"
#include "GLR_SpriteAnimator.h"
#include "GLR_Text.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Resources.h"
#include "TextMeshTables.h"
#include "xk/format.h"
#include "TextMeshUtilities.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace Zavazozizu
{
    namespace
    {
        using KolviEngine::Color32;
        using TextMeshUtilities::TagHash;
        using TextMeshUtilities::ValueHash;

        // Sentinel for a missing value, returned by ParseNumber when an attribute has no value.
        // Callers compare with it exactly, before any scaling by unit, so the test has to stay
        // ahead of the arithmetic.
        constexpr float kNoValue = -9999;

        // Maps one hex digit to 0..15 in either letter case. A character that is no hex digit
        // counts as 15 instead of failing, so a colour with a stray letter still gives a colour:
        // "#G00" reads like "#F00".
        int32_t HexDigitValue(char16_t c)
        {
            if (c >= u'0' && c <= u'9')
                return c - u'0';
            if (c >= u'A' && c <= u'F')
                return c - u'A' + 10;
            if (c >= u'a' && c <= u'f')
                return c - u'a' + 10;
            return 15;
        }

        // Reads the colour of a whole tag, picking the layout from the tag's length alone. Lengths
        // 4, 5, 7 and 9 are the bare forms, with '#' at 0 and digits from 1. Lengths 10, 11, 13
        // and 15 are the same four forms behind "color=", so '#' sits at 6 and digits start at 7.
        // The caller checks for the '#'; other lengths give opaque white.
        Color32 ParseHexColor(const char16_t* t, int32_t length)
        {
            // Multiplying by 17 doubles a single digit, as 0x11 is 17: 'F' gives 15 * 17 = 255 and
            // '8' gives 136, which is 0x88. The short forms thus cover the full 0..255 range.
            auto one = [&](int32_t i) { return uint8_t(HexDigitValue(t[i]) * 17); };
            auto two = [&](int32_t i) { return uint8_t(HexDigitValue(t[i]) * 16 + HexDigitValue(t[i + 1])); };
            switch (length)
            {
            case 4:
                return Color32(one(1), one(2), one(3), 255);
            case 5:
                return Color32(one(1), one(2), one(3), one(4));
            case 7:
                return Color32(two(1), two(3), two(5), 255);
            case 9:
                return Color32(two(1), two(3), two(5), two(7));
            case 10:
                return Color32(one(7), one(8), one(9), 255);
            case 11:
                return Color32(one(7), one(8), one(9), one(10));
            case 13:
                return Color32(two(7), two(9), two(11), 255);
            case 15:
                return Color32(two(7), two(9), two(11), two(13));
            default:
                return Color32(255, 255, 255, 255);
            }
        }

        // Reads a colour from an attribute's value instead of from the whole tag. The start is the
        // '#' itself and the length counts it, which is how the scan records such values, so
        // "#FF8000" has length 7. Only the six and eight digit forms are read here; the
        // one-digit-per-channel forms fall through to white.
        Color32 ParseHexColorAt(const char16_t* t, int32_t start, int32_t length)
        {
            auto two = [&](int32_t i) { return uint8_t(HexDigitValue(t[i]) * 16 + HexDigitValue(t[i + 1])); };
            if (length == 7)
                return Color32(two(start + 1), two(start + 3), two(start + 5), 255);
            if (length == 9)
                return Color32(two(start + 1), two(start + 3), two(start + 5), two(start + 7));
            return Color32(255, 255, 255, 255);
        }

        // Reads a decimal number by hand from the scan buffer and reports in lastIndex where it
        // stopped. Characters other than digits, '.' and ',' are passed over, and a comma ends the
        // number. "-2.5" builds up as -2 and then -2 - 5 * 0.1 = -2.5, the sign being applied to
        // each digit.
        float ParseNumber(const char16_t* t, int32_t start, int32_t length, int32_t& lastIndex)
        {
            // Index 0 can stand for "no value" because a value follows at least an '=', so a real
            // one starts at 1 or later.
            if (start == 0)
            {
                lastIndex = 0;
                return kNoValue;
            }
            const int32_t end = start + length;
            int32_t i = start;
            bool negative = false;
            if (t[i] == u'-' || t[i] == u'+')
            {
                negative = t[i] == u'-';
                ++i;
                // A sign with nothing behind it is a present value of zero, not a missing one, so
                // callers go on with 0.
                if (i >= end)
                {
                    lastIndex = end;
                    return 0;
                }
            }
            double value = 0, f = 0.1;
            bool fraction = false;
            for (; i < end; ++i)
            {
                const char16_t c = t[i];
                if (c >= u'0' && c <= u'9')
                {
                    const double d = double(c - u'0');
                    if (!fraction)
                        value = value * 10 + (negative ? -d : d);
                    else
                    {
                        value += (negative ? -d : d) * f;
                        f *= 0.1;
                    }
                }
                else if (c == u'.')
                {
                    fraction = true;
                    f = 0.1;
                }
                else if (c == u',')
                {
                    // Stops on the comma, or on the blank right after it, so that lastIndex + 1 is
                    // where the next number of a list would begin.
                    lastIndex = i + 1 < end && t[i + 1] == u' ' ? i + 1 : i;
                    return float(value);
                }
            }
            lastIndex = end;
            return float(value);
        }

        // Reads comma-separated numbers into `values`; -1 when the list holds more than fit.
        int32_t ParseNumberList(const char16_t* t, int32_t start, int32_t length, float* values, int32_t capacity)
        {
            // An empty list is a valid result with a count of 0, distinct from the -1 for too many
            // numbers.
            if (length <= 0)
                return 0;
            const int32_t end = start + length;
            int32_t count = 0, i = start;
            while (i < end)
            {
                int32_t last = 0;
                // Each number ends at its comma: read to the next one.
                int32_t stop = i;
                while (stop < end && t[stop] != u',')
                    ++stop;
                const float v = ParseNumber(t, i, stop - i, last);
                // Checked before storing, so the array is never overrun. The first numbers have
                // already been written by the time -1 is returned, so a caller must not take the
                // array as untouched. With capacity 3, "1,2,3,4" stores 1, 2 and 3 and then
                // returns -1.
                if (count == capacity)
                    return -1;
                values[count++] = v;
                // Steps over the comma, then over blanks. Two commas in a row leave a place of
                // length 0, which reads as 0 and still counts: "1,,2" gives three numbers. A
                // trailing comma adds none, as the loop has reached the end by then. A list with
                // blanks needs quotes in the markup, because the scan ends an unquoted number at
                // its first blank.
                i = stop + 1;
                while (i < end && t[i] == u' ')
                    ++i;
            }
            return count;
        }

        // Counts the open tags of one style bit, so nested tags of the same style work: the
        // closing tags drop the bit from activeStyle only when CountDown reports zero. With
        // <b><b>x</b>y</b>, y is still bold.
        int32_t CountUp(GLR_LayoutState& s, int32_t style)
        {
            return s.styleCounters.Add(style);
        }
        int32_t CountDown(GLR_LayoutState& s, int32_t style)
        {
            return s.styleCounters.Remove(style);
        }

        // Both recognised forms of a tag: all lower case and all upper case.
        constexpr bool Is(int32_t hash, const char* lower, const char* upper)
        {
            // Names are compared by hash only, and just the two spellings given are tried, so a
            // mixed form such as "Color" matches neither. Callers pass both spellings by hand.
            return hash == TagHash(lower) || hash == TagHash(upper);
        }
        constexpr bool IsValue(int32_t hash, const char* v)
        {
            return hash == ValueHash(v);
        }
    } // namespace

    // One tag as the scan read it, with the value readers its stages share.
    struct GLR_Text::MarkupTag
    {
        // The tag holds a reference to the layout state and pointers into the state's scan
        // buffers, not copies. It is valid only until the next tag is scanned over those buffers.
        GLR_LayoutState& s;
        char16_t* t;
        GLR_TagAttribute* attrs;
        int32_t tagLength;
        // The unit of the last value read: 0 pixels, 1 font units, 2 percent.
        int32_t unit;
        // The hash of the first attribute's name, which is the tag's own name, a leading slash
        // included. The stages choose their branch by it.
        int32_t hash;
        // Where the tag's body starts in the parsed buffer.
        int32_t startIndex;
        // Where the last number read ended.
        int32_t last = 0;

        // Reads the attribute's number without its unit. The unit field belongs to the last value
        // of the tag, so a tag with several numbers must use each attribute's unitType instead.
        float Number(const GLR_TagAttribute& a) { return ParseNumber(t, a.valueStartIndex, a.valueLength, last); }
        const FaceInfo& Face() const { return s.elementFontAsset->m_FaceInfo; }
        // The script factor stays out: the script tags apply it themselves, and a nested
        // script would otherwise take its parent's factor twice.
        void Rescale(float pointScale)
        {
            // Works from the element's current size and font, so a tag that changes either must
            // store it first and call this afterwards. With size 36, a face of 90 points, face
            // scale 1 and point scale 1 the result is 36 / 90 = 0.4. A face without a point size
            // gives 1 and avoids a division by zero.
            const FaceInfo& f = Face();
            s.fontScale = f.pointSize > 0 ? s.elementFontSize / float(f.pointSize) * f.scale * pointScale : 1;
        }
        // A length in pixels or font units (percent is the caller's).
        float Length(float v) const { return unit == 1 ? v * s.unitScale * s.elementFontSize : v * s.unitScale; }
        // A decoration or highlight can't be more opaque than the text it belongs to: alpha 255 in
        // the tag with a text alpha of 128 gives 128. A lower alpha in the tag is kept.
        Color32 AlphaRule(Color32 c) const
        {
            c.a = std::min(c.a, s.markupColor.a);
            return c;
        }
        // True when the style bit is in componentStyle. Closing tags test this first and leave
        // such a style on, so markup can end only what markup began.
        bool Closing(int32_t style) const { return (s.componentStyle & style) != 0; }
    };

    // Copies one tag into the state's scan buffer and splits it into attribute slots in a single
    // pass. The start is the character after '<', and on success endIndex is the position of '>'.
    // It fails, with endIndex still at the start, when the buffer, a zero, another '<' or the tag
    // capacity comes before '>', or when the slots run out.
    bool GLR_Text::ScanMarkupTag(GLR_LayoutState& s, int32_t startIndex, int32_t& endIndex, int32_t& tagLength,
                                 int32_t& unit)
    {
        endIndex = startIndex;
        GLR_TagAttribute* attrs = s.tagAttributes;
        char16_t* t = s.tagCharacters;
        attrs[0] = GLR_TagAttribute();
        // The attribute loops stop at the first slot whose name hash is 0, so names left by an
        // earlier tag must go before the scan fills new ones.
        for (int32_t k = 1; k < 5; ++k)
            attrs[k].nameHash = 0;
        // The mode is 0 while reading a name, 1 while reading a value and 2 after a value until
        // the next blank. The value state is 0 before the first character of a value; after that
        // it equals the value type stored in the slot: 1 number, 2 text, 4 colour.
        int32_t mode = 0, valueState = 0, current = 0;
        unit = 0;
        tagLength = 0;
        bool blankInName = false, closed = false;
        const int32_t bufferLength = m_internalCharacters->get_Length();
        // Moves to the next attribute slot; a tag needing more slots than kept is no tag.
        auto nextSlot = [&]() -> bool
        {
            if (current + 1 >= GLR_LayoutState::kAttributeSlots)
                return false;
            ++current;
            attrs[current] = GLR_TagAttribute();
            return true;
        };
        for (int32_t i = 0;; ++i)
        {
            const int32_t at = startIndex + i;
            if (at >= bufferLength)
                return false;
            const char16_t c = char16_t((*m_internalCharacters)[at].unicode);
            // The capacity test comes before anything is stored, the closing zero included, so the
            // index written to stays below kTagCapacity. A '<' inside the tag means the first one
            // was plain text.
            if (c == 0 || c == u'<' || i >= GLR_LayoutState::kTagCapacity)
                return false;
            if (c == u'>')
            {
                endIndex = at;
                t[i] = 0;
                tagLength = i;
                closed = true;
                break;
            }
            t[i] = c;
            GLR_TagAttribute& a = attrs[current];
            if (mode == 1)
            {
                if (valueState == 0)
                {
                    // Each new value starts without a unit, so the unit handed back describes the
                    // tag's last value and not an earlier one.
                    unit = 0;
                    // The first character decides the kind of the whole value. A value starting
                    // with a digit, sign or dot is a number and gets no hash, so something looked
                    // up by name has to start otherwise or stand in quotes.
                    if (c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9'))
                    {
                        a.valueType = 1;
                        a.valueStartIndex = i;
                        a.valueLength = 1;
                        valueState = 1;
                    }
                    else if (c == u'"')
                    {
                        a.valueType = 2;
                        // The text starts behind the quote, and the quote is left out of the hash,
                        // so left and "left" give the same value hash.
                        a.valueStartIndex = i + 1;
                        valueState = 2;
                    }
                    else if (c == u'#')
                    {
                        a.valueType = 4;
                        a.valueStartIndex = i;
                        a.valueLength = 1;
                        valueState = 4;
                    }
                    else
                    {
                        // An unquoted word has its first character folded in here, because the
                        // branch for the following characters never sees it. The multiplication is
                        // done unsigned, where wrapping around is well defined.
                        a.valueHash = int32_t((uint32_t(a.valueHash) * 33u) ^ c);
                        a.valueType = 2;
                        a.valueStartIndex = i;
                        a.valueLength = 1;
                        valueState = 2;
                    }
                    continue;
                }
                if (valueState == 1)
                {
                    // A blank or the first character of a unit ends the number. In "1.5em" the 'e'
                    // sets font units and mode 2 passes over the 'm'; in "10px" the 'p' means
                    // pixels and the 'x' is skipped the same way.
                    if (c == u' ' || c == u'p' || c == u'e' || c == u'%')
                    {
                        unit = c == u'e' ? 1 : c == u'%' ? 2 : 0;
                        a.unitType = unit;
                        // The next slot is taken as soon as a value ends, before it is known
                        // whether another attribute follows. A blank met in mode 2 therefore only
                        // switches back to reading a name and takes no second slot.
                        if (!nextSlot())
                            return false;
                        valueState = 0;
                        mode = c == u' ' ? 0 : 2;
                    }
                    else
                        ++a.valueLength;
                    continue;
                }
                if (valueState == 2)
                {
                    // Only a quote ends a text value. An unquoted word runs on through blanks up
                    // to '>', so a tag with attributes after its text value needs the quotes, as
                    // in <font="A" material="B">.
                    if (c == u'"')
                    {
                        unit = 0;
                        if (!nextSlot())
                            return false;
                        valueState = 0;
                        mode = 2;
                    }
                    else
                    {
                        a.valueHash = int32_t((uint32_t(a.valueHash) * 33u) ^ c);
                        ++a.valueLength;
                    }
                    continue;
                }
                if (valueState == 4)
                {
                    if (c == u' ')
                    {
                        unit = 0;
                        if (!nextSlot())
                            return false;
                        valueState = 0;
                        mode = 0;
                    }
                    else
                        ++a.valueLength;
                    continue;
                }
            }
            if (c == u'=')
            {
                mode = 1;
                continue;
            }
            if (mode == 0)
            {
                if (c == u' ')
                {
                    // Only one blank may be met while reading a name, the one between the tag's
                    // name and its first attribute. Blanks after values don't count. So <margin
                    // left=10 right=20> scans, while ordinary words between angle brackets, such
                    // as <a b c>, are refused at the second blank.
                    if (blankInName)
                        return false;
                    blankInName = true;
                    unit = 0;
                    if (!nextSlot())
                        return false;
                }
                else
                    a.nameHash = int32_t(uint32_t(a.nameHash) * 7u + c);
                continue;
            }
            if (mode == 2 && c == u' ')
                mode = 0;
        }
        if (!closed)
            return false;
        // Slots past the last one used may hold an earlier tag's names.
        if (current + 1 < GLR_LayoutState::kAttributeSlots)
            attrs[current + 1].nameHash = 0;
        return true;
    }

    // Bold, italic, the decorations, sub- and superscript, letter case and weight.
    std::optional<bool> GLR_Text::ApplyStyleTag(GLR_LayoutState& s, MarkupTag& m)
    {
        char16_t* t = m.t;
        GLR_TagAttribute* attrs = m.attrs;
        const int32_t hash = m.hash;
        const GLR_TagAttribute& a0 = m.attrs[0];
        if (Is(hash, "/noparse", "/NOPARSE"))
        {
            s.markupParsingSuspended = false;
            return true;
        }
        if (Is(hash, "noparse", "NOPARSE"))
        {
            // From here on ParseMarkupTag refuses every tag except the closing one, which it
            // handles itself before the stages are asked. The closing branch above is met only
            // when parsing was not suspended.
            s.markupParsingSuspended = true;
            return true;
        }
        if (Is(hash, "b", "B"))
        {
            s.activeStyle |= 1;
            CountUp(s, 1);
            // Bold overrides the weight without pushing it, so the stack still holds what a
            // surrounding font-weight tag set. In <font-weight=300><b>x</b>y the weight goes 300,
            // 700, 300.
            s.currentFontWeight = 700;
            return true;
        }
        if (Is(hash, "/b", "/B"))
        {
            if (!m.Closing(1) && CountDown(s, 1) == 0)
            {
                s.activeStyle &= ~1;
                s.currentFontWeight = s.weightStack.Current();
            }
            return true;
        }
        if (Is(hash, "i", "I"))
        {
            s.activeStyle |= 2;
            CountUp(s, 2);
            return true;
        }
        if (Is(hash, "/i", "/I"))
        {
            if (!m.Closing(2) && CountDown(s, 2) == 0)
                s.activeStyle &= ~2;
            return true;
        }
        // Shared opening for underline and strikethrough. The colour comes from a color attribute
        // in the second slot, limited by the text's alpha, or else is the text colour at the
        // moment the tag opens. It is pushed in both cases, so that the closing tag has an entry
        // to take off.
        auto decoration = [&](int32_t style, Color32& color, MarkupStack<Color32, 16>& stack)
        {
            s.activeStyle |= style;
            CountUp(s, style);
            if (attrs[1].nameHash == TagHash("color") || attrs[1].nameHash == TagHash("COLOR"))
                color = m.AlphaRule(ParseHexColorAt(t, attrs[1].valueStartIndex, attrs[1].valueLength));
            else
                color = s.markupColor;
            stack.Push(color);
            return true;
        };
        auto endDecoration = [&](int32_t style, Color32& color, MarkupStack<Color32, 16>& stack)
        {
            if (m.Closing(style))
                return true;
            color = stack.Remove();
            // The colour goes back by one level with every closing tag, but the style bit stays
            // until the last open tag of that style has closed.
            if (CountDown(s, style) == 0)
                s.activeStyle &= ~style;
            return true;
        };
        if (Is(hash, "u", "U"))
            return decoration(4, s.underlineColor, s.underlineColorStack);
        if (Is(hash, "/u", "/U"))
            return endDecoration(4, s.underlineColor, s.underlineColorStack);
        if (Is(hash, "s", "S"))
            return decoration(64, s.strikethroughColor, s.strikethroughColorStack);
        if (Is(hash, "/s", "/S"))
            return endDecoration(64, s.strikethroughColor, s.strikethroughColorStack);
        if (Is(hash, "mark", "MARK"))
        {
            s.activeStyle |= 512;
            CountUp(s, 512);
            s.highlightColor = m.AlphaRule(ParseHexColorAt(t, a0.valueStartIndex, a0.valueLength));
            s.highlightColorStack.Push(s.highlightColor);
            // Padding is looked for in any later attribute and must hold exactly four numbers,
            // which are left in tagParameterValues. Any other count makes the tag refused.
            for (int32_t k = 1; k < GLR_LayoutState::kAttributeSlots && attrs[k].nameHash != 0; ++k)
                if (attrs[k].nameHash == TagHash("padding") &&
                    ParseNumberList(t, attrs[k].valueStartIndex, attrs[k].valueLength, s.tagParameterValues,
                                    GLR_LayoutState::kParameterPlaces) != 4)
                    return false;
            return true;
        }
        if (Is(hash, "/mark", "/MARK"))
            return endDecoration(512, s.highlightColor, s.highlightColorStack);
        // Shared opening for subscript and superscript. The old shift is pushed before the new one
        // is added, and the factor is multiplied first so that the offset already shrinks with the
        // script. With size 0.5, offset 10 and font scale 0.4 the shift grows by 10 * 0.4 * 0.5 =
        // 2; a script nested inside has factor 0.25 and adds 1.
        auto script = [&](int32_t style, float size, float offset)
        {
            s.scriptScaleFactor *= size > 0 ? size : 1;
            s.verticalShiftStack.Push(s.verticalShift);
            s.verticalShift += offset * s.fontScale * s.scriptScaleFactor;
            CountUp(s, style);
            s.activeStyle |= style;
            m.Rescale(PointScale());
            return true;
        };
        auto endScript = [&](int32_t style, float size)
        {
            // A closing tag without an open script does nothing. Without this test it would take
            // an entry off the shift stack that no tag had pushed.
            if ((s.activeStyle & style) == 0)
                return true;
            if (s.scriptScaleFactor < 1)
            {
                s.verticalShift = s.verticalShiftStack.Remove();
                // Undoes the multiplication of the opening tag. A face size of zero or less counts
                // as 1 in both places, which keeps the two steps inverse and the division valid.
                s.scriptScaleFactor /= size > 0 ? size : 1;
            }
            if (CountDown(s, style) == 0)
                s.activeStyle &= ~style;
            m.Rescale(PointScale());
            return true;
        };
        if (Is(hash, "sub", "SUB"))
            return script(256, m.Face().subscriptSize, m.Face().subscriptOffset);
        if (Is(hash, "/sub", "/SUB"))
            return endScript(256, m.Face().subscriptSize);
        if (Is(hash, "sup", "SUP"))
            return script(128, m.Face().superscriptSize, m.Face().superscriptOffset);
        if (Is(hash, "/sup", "/SUP"))
            return endScript(128, m.Face().superscriptSize);
        // The letter case styles use plain bits without counters, so the first closing tag ends
        // the style however often it was opened. The names uppercase and allcaps share one bit,
        // and either closing tag ends both.
        if (Is(hash, "lowercase", "LOWERCASE"))
        {
            s.activeStyle |= 8;
            return true;
        }
        if (Is(hash, "/lowercase", "/LOWERCASE"))
        {
            if (!m.Closing(8))
                s.activeStyle &= ~8;
            return true;
        }
        if (Is(hash, "uppercase", "UPPERCASE") || Is(hash, "allcaps", "ALLCAPS"))
        {
            s.activeStyle |= 16;
            return true;
        }
        if (Is(hash, "/uppercase", "/UPPERCASE") || Is(hash, "/allcaps", "/ALLCAPS"))
        {
            if (!m.Closing(16))
                s.activeStyle &= ~16;
            return true;
        }
        if (Is(hash, "smallcaps", "SMALLCAPS"))
        {
            s.activeStyle |= 32;
            return true;
        }
        if (Is(hash, "/smallcaps", "/SMALLCAPS"))
        {
            if (!m.Closing(32))
                s.activeStyle &= ~32;
            return true;
        }
        if (Is(hash, "font-weight", "FONT-WEIGHT"))
        {
            const int32_t w = int32_t(m.Number(a0));
            // Only the hundreds from 100 to 900 are taken as weights; 450 leaves the current
            // weight as it is. The push below happens regardless, so each opening tag has its
            // entry for the closing one to remove.
            if (w >= 100 && w <= 900 && w % 100 == 0)
                s.currentFontWeight = w;
            s.weightStack.Push(s.currentFontWeight);
            return true;
        }
        if (Is(hash, "/font-weight", "/FONT-WEIGHT"))
        {
            s.weightStack.Remove();
            // Inside an open bold tag the weight stays 700, whatever weight the stack goes back
            // to.
            s.currentFontWeight = (s.activeStyle & 1) ? 700 : s.weightStack.Current();
            return true;
        }
        return std::nullopt;
    }

    // Size, vertical offset, pen position, the spacings, indents and line height.
    std::optional<bool> GLR_Text::ApplySizeAndSpacingTag(GLR_LayoutState& s, MarkupTag& m)
    {
        char16_t* t = m.t;
        const int32_t unit = m.unit;
        const int32_t hash = m.hash;
        const GLR_TagAttribute& a0 = m.attrs[0];
        if (Is(hash, "size", "SIZE"))
        {
            const float v = m.Number(a0);
            if (v == kNoValue)
                return false;
            float size;
            // All three forms are relative to the base font size, not to the size in force, so
            // nested size tags don't compound. With a base of 36, 50% gives 18, 1.5em gives 54 and
            // a plain 20 gives 20.
            if (unit == 2)
                size = s.baseFontSize * v / 100;
            else if (unit == 1)
                size = v * s.baseFontSize;
            else
                size = v + (t[5] == u'+' || t[5] == u'-' ? s.baseFontSize : 0);
            s.elementFontSize = size;
            s.sizeStack.Push(size);
            m.Rescale(PointScale());
            return true;
        }
        if (Is(hash, "/size", "/SIZE"))
        {
            s.elementFontSize = s.sizeStack.Remove();
            m.Rescale(PointScale());
            return true;
        }
        // A number tag whose value takes pixels or font units only.
        auto lengthValue = [&](float& out)
        {
            const float v = m.Number(a0);
            if (v == kNoValue || unit == 2)
                return false;
            out = m.Length(v);
            return true;
        };
        // Like the reader above, but percent is allowed and taken from the inner width: 50% of a
        // width of 200 is 100. The output is written only on success, so a refused tag leaves the
        // state's field as it was.
        auto widthValue = [&](float& out)
        {
            const float v = m.Number(a0);
            if (v == kNoValue)
                return false;
            out = unit == 2 ? v * s.innerWidth / 100 : m.Length(v);
            return true;
        };
        // The shift is set and not added, and it isn't stacked: a second voffset replaces the
        // first, and the closing tag goes to zero.
        if (Is(hash, "voffset", "VOFFSET"))
            return lengthValue(s.verticalShift);
        if (Is(hash, "/voffset", "/VOFFSET"))
        {
            s.verticalShift = 0;
            return true;
        }
        if (Is(hash, "pos", "POS"))
            return widthValue(s.penX);
        if (Is(hash, "/pos", "/POS"))
            return true;
        if (Is(hash, "space", "SPACE"))
        {
            float v = 0;
            if (!lengthValue(v))
                return false;
            s.penX += v;
            return true;
        }
        if (Is(hash, "cspace", "CSPACE"))
            return lengthValue(s.tagCharacterSpacing);
        if (Is(hash, "/cspace", "/CSPACE"))
        {
            // The run's last character added the spacing after itself: take it back, so what
            // follows the run starts at that character's own advance (in both layout passes,
            // the measuring one included, so the measured width is the drawn one).
            if ((s.isParsingText || s.measuring) && s.characterCount > 0)
            {
                // Must run before the spacing is zeroed below, since the amount to take back is
                // read from that same field.
                s.penX -= s.tagCharacterSpacing;
                s.previousPenXMoved = true;
            }
            s.tagCharacterSpacing = 0;
            return true;
        }
        if (Is(hash, "mspace", "MSPACE"))
            return lengthValue(s.tagMonospace);
        if (Is(hash, "/mspace", "/MSPACE"))
        {
            s.tagMonospace = 0;
            return true;
        }
        if (Is(hash, "indent", "INDENT"))
        {
            if (!widthValue(s.markupIndent))
                return false;
            s.indentStack.Push(s.markupIndent);
            // The opening tag moves the pen to the indent at once. The closing tag only restores
            // the stored value and leaves the pen where it is.
            s.penX = s.markupIndent;
            return true;
        }
        if (Is(hash, "/indent", "/INDENT"))
        {
            s.markupIndent = s.indentStack.Remove();
            return true;
        }
        if (Is(hash, "line-indent", "LINE-INDENT"))
        {
            if (!widthValue(s.markupLineIndent))
                return false;
            // A line indent is added to the pen, where an indent replaces its position. It has no
            // stack, so closing it sets it to zero even inside another line-indent.
            s.penX += s.markupLineIndent;
            return true;
        }
        if (Is(hash, "/line-indent", "/LINE-INDENT"))
        {
            s.markupLineIndent = 0;
            return true;
        }
        if (Is(hash, "line-height", "LINE-HEIGHT"))
        {
            const float v = m.Number(a0);
            if (v == kNoValue || v == 0)
                return false;
            // Percent refers to the line height of the component's own font, not of a font chosen
            // by a tag. With a line height of 100 and a font scale of 0.4, 120% gives 0.4 * (120 *
            // 100 / 100) = 48.
            if (unit == 2)
                s.tagLineHeight = s.fontScale * (v * m_fontAsset->m_FaceInfo.lineHeight / 100);
            else
                s.tagLineHeight = m.Length(v);
            return true;
        }
        if (Is(hash, "/line-height", "/LINE-HEIGHT"))
        {
            s.tagLineHeight = -32767;
            return true;
        }
        return std::nullopt;
    }

    // Margins, width, alignment, pages and no-break runs.
    std::optional<bool> GLR_Text::ApplyTransformTag(GLR_LayoutState& s, MarkupTag& m)
    {
        const int32_t hash = m.hash;
        // This stage handles only rotation and horizontal scale. Both write the same four matrix
        // entries, so there is one transform at a time: a later tag replaces the earlier one, and
        // either closing tag switches it off.
        const bool rotate = Is(hash, "rotate", "ROTATE");
        if (rotate || Is(hash, "scale", "SCALE"))
        {
            // A number too long for a float names no angle or scale: the tag stays text.
            const float v = m.Number(m.attrs[0]);
            if (v == kNoValue || !std::isfinite(v))
                return false;
            const float radians = v * 3.14159265358979f / 180.0f;
            // The entries are ordered cos, -sin, sin, cos, with the angle in degrees. A rotation
            // of 90 gives about {0, -1, 1, 0}. A scale of 1.5 gives {1.5, 0, 0, 1}, which
            // stretches x and leaves y alone.
            const float transform[4] = {rotate ? std::cos(radians) : v, rotate ? -std::sin(radians) : 0.0f,
                                        rotate ? std::sin(radians) : 0.0f, rotate ? std::cos(radians) : 1.0f};
            std::copy(std::begin(transform), std::end(transform), s.markupTransform);
            // The horizontal factor is also kept on its own. A rotation sets it to 1, so that the
            // factor of an earlier scale tag doesn't linger.
            s.markupScaleX = rotate ? 1.0f : v;
            s.markupTransformActive = true;
            return true;
        }
        if (Is(hash, "/rotate", "/ROTATE") || Is(hash, "/scale", "/SCALE"))
        {
            s.markupTransformActive = false;
            return true;
        }
        return std::nullopt;
    }

    // Handles margins, width, alignment, page breaks and no-break runs. As in the other stages, an
    // empty result means the tag belongs to someone else, true means it was applied, and false
    // means its name was known but its value was refused.
    std::optional<bool> GLR_Text::ApplyLineLayoutTag(GLR_LayoutState& s, MarkupTag& m)
    {
        GLR_TagAttribute* attrs = m.attrs;
        const int32_t unit = m.unit;
        const int32_t hash = m.hash;
        const GLR_TagAttribute& a0 = m.attrs[0];
        auto marginOf = [&](float v, int32_t u)
        {
            // Percent is taken from the inner width less the width set by a tag, where -1 means
            // that none is set. With an inner width of 200, 10% gives 20; with a tag width of 100
            // it gives 10. Negative results are raised to zero. The unit is a parameter because
            // left and right may carry different ones.
            float r = u == 2 ? (s.innerWidth - (s.tagWidth == -1 ? 0 : s.tagWidth)) * v / 100
                             : (u == 1 ? v * s.unitScale * s.elementFontSize : v * s.unitScale);
            return std::max(r, 0.0f);
        };
        if (Is(hash, "margin", "MARGIN"))
        {
            if (a0.valueType == 1)
            {
                const float v = m.Number(a0);
                if (v == kNoValue)
                    return false;
                s.tagMarginLeft = s.tagMarginRight = marginOf(v, unit);
                return true;
            }
            // With no value on the tag itself, the margins come from the left and right
            // attributes. A value of another kind, such as text, is refused.
            if (a0.valueType != 0)
                return false;
            for (int32_t k = 1; k < GLR_LayoutState::kAttributeSlots && attrs[k].nameHash != 0; ++k)
            {
                const bool left = attrs[k].nameHash == TagHash("left");
                // Attributes other than left and right are passed over without refusing the tag,
                // and a side that isn't named keeps its margin.
                if (!left && attrs[k].nameHash != TagHash("right"))
                    continue;
                const float v = m.Number(attrs[k]);
                if (v == kNoValue)
                    return false;
                (left ? s.tagMarginLeft : s.tagMarginRight) = marginOf(v, attrs[k].unitType);
            }
            return true;
        }
        if (Is(hash, "margin-left", "MARGIN-LEFT") || Is(hash, "margin-right", "MARGIN-RIGHT"))
        {
            const float v = m.Number(a0);
            if (v == kNoValue)
                return false;
            (Is(hash, "margin-left", "MARGIN-LEFT") ? s.tagMarginLeft : s.tagMarginRight) = marginOf(v, unit);
            return true;
        }
        if (Is(hash, "/margin", "/MARGIN"))
        {
            s.tagMarginLeft = s.tagMarginRight = 0;
            return true;
        }
        if (Is(hash, "width", "WIDTH"))
        {
            const float v = m.Number(a0);
            // A width takes pixels or percent but not font units, the reverse of the spacing tags,
            // which take font units but not percent.
            if (v == kNoValue || unit == 1)
                return false;
            s.tagWidth = unit == 2 ? v * s.innerWidth / 100 : v * s.unitScale;
            return true;
        }
        if (Is(hash, "/width", "/WIDTH"))
        {
            // Back to the marker that marginOf tests for, so percent margins are measured from the
            // full inner width again.
            s.tagWidth = -1;
            return true;
        }
        if (Is(hash, "align", "ALIGN"))
        {
            const int32_t v = a0.valueHash;
            int32_t horizontal;
            // The five values share the bit 512 and add one bit each: 513 is 512 + 1, 514 is 512 +
            // 2, 516 is 512 + 4, 520 is 512 + 8 and 528 is 512 + 16. An unknown word is refused
            // before the stack is touched.
            if (IsValue(v, "left"))
                horizontal = 513;
            else if (IsValue(v, "center"))
                horizontal = 514;
            else if (IsValue(v, "right"))
                horizontal = 516;
            else if (IsValue(v, "justified"))
                horizontal = 520;
            else if (IsValue(v, "flush"))
                horizontal = 528;
            else
                return false;
            s.lineAlignment = horizontal;
            s.alignmentStack.Push(horizontal);
            return true;
        }
        if (Is(hash, "/align", "/ALIGN"))
        {
            s.lineAlignment = s.alignmentStack.Remove();
            return true;
        }
        if (Is(hash, "page", "PAGE"))
        {
            // Outside page mode the tag is still accepted, so it disappears from the text without
            // effect. In page mode the pen returns to the two indents combined and the baseline
            // starts from the top again.
            if (s.overflowMode == int32_t(TextOverflowModes::Page))
            {
                s.penX = s.markupLineIndent + s.markupIndent;
                s.baselineDrop = 0;
                ++s.pageNumber;
                s.pageStarted = true;
            }
            return true;
        }
        if (Is(hash, "nobr", "NOBR"))
        {
            s.noBreakActive = true;
            return true;
        }
        if (Is(hash, "/nobr", "/NOBR"))
        {
            s.noBreakActive = false;
            return true;
        }
        return std::nullopt;
    }

    // Colour and alpha, and the assets markup names: fonts, materials, gradients, sprites, links and actions.
    std::optional<bool> GLR_Text::ApplyColorAndAssetTag(GLR_LayoutState& s, MarkupTag& m)
    {
        char16_t* t = m.t;
        GLR_TagAttribute* attrs = m.attrs;
        const int32_t tagLength = m.tagLength;
        const int32_t hash = m.hash;
        const GLR_TagAttribute& a0 = m.attrs[0];
        if (Is(hash, "color", "COLOR"))
        {
            // The text "color=" takes six characters, which puts the '#' at 6. The lengths are
            // those of three, four, six and eight digits, so "color=#F80" has length 10. Other
            // lengths fall through to the named colours and are refused if none matches.
            if (t[6] == u'#' && (tagLength == 10 || tagLength == 11 || tagLength == 13 || tagLength == 15))
                s.markupColor = ParseHexColor(t, tagLength);
            else if (IsValue(a0.valueHash, "red"))
                s.markupColor = Color32(255, 0, 0, 255);
            else if (IsValue(a0.valueHash, "blue"))
                s.markupColor = Color32(0, 0, 255, 255);
            else if (IsValue(a0.valueHash, "orange"))
                s.markupColor = Color32(255, 128, 0, 255);
            else if (IsValue(a0.valueHash, "black"))
                s.markupColor = Color32(0, 0, 0, 255);
            else if (IsValue(a0.valueHash, "green"))
                s.markupColor = Color32(0, 255, 0, 255);
            else if (IsValue(a0.valueHash, "white"))
                s.markupColor = Color32(255, 255, 255, 255);
            else if (IsValue(a0.valueHash, "yellow"))
                s.markupColor = Color32(255, 235, 4, 255);
            else if (IsValue(a0.valueHash, "purple"))
                s.markupColor = Color32(160, 32, 240, 255);
            else
                return false;
            s.colorStack.Push(s.markupColor);
            return true;
        }
        if (Is(hash, "/color", "/COLOR"))
        {
            s.markupColor = s.colorStack.Remove();
            return true;
        }
        if (Is(hash, "alpha", "ALPHA"))
        {
            // Takes exactly '#' and two digits. Behind "alpha=" the '#' is at 6 and the digits at
            // 7 and 8, so #80 gives 128. Only the current colour's alpha changes and nothing is
            // pushed, so a closing color tag replaces this alpha along with the colour.
            if (a0.valueLength != 3)
                return false;
            s.markupColor.a = uint8_t(HexDigitValue(t[7]) * 16 + HexDigitValue(t[8]));
            return true;
        }
        // Assets named by markup: the registry first, then the resources under the settings'
        // folder for their kind.
        auto valueText = [&](const GLR_TagAttribute& a)
        { return xk::NewString(t + a.valueStartIndex, std::max(0, std::min(a.valueLength, tagLength))); };
        // Joins the folder and the name as they stand, so the folder setting has to end in its own
        // separator. A missing folder setting counts as empty text.
        auto load = [&](Ref<System::String> folder, const GLR_TagAttribute& a) -> Ref<KolviEngine::Object>
        {
            Ref<System::String> path = System::String::Concat(folder ? folder : xk::NewStringUtf8(""), valueText(a));
            return KolviEngine::Resources::Load(path);
        };
        auto findMaterial = [&](const GLR_TagAttribute& a) -> Ref<Material>
        {
            Ref<Material> material;
            if (MaterialReferenceManager::TryGetMaterial(a.valueHash, material))
                return material;
            material = xk::Cast<Material>(load(GLR_Settings::get_defaultFontAssetPath(), a));
            // Only a material that was found is registered, after which later tags get it from the
            // registry by hash. The result may be null, and both callers refuse the tag in that
            // case.
            if (material)
                MaterialReferenceManager::AddFontMaterial(a.valueHash, material);
            return material;
        };
        // Pushes the reference at the current material index, so the caller must have set that
        // index first.
        auto pushMaterial = [&]() { s.materialStack.Push((*m_materialReferences)[s.elementMaterialIndex]); };
        if (Is(hash, "font", "FONT"))
        {
            if (IsValue(a0.valueHash, "default") || IsValue(a0.valueHash, "Default"))
            {
                const MaterialReference& first = (*m_materialReferences)[0];
                s.elementFontAsset = first.fontAsset;
                s.elementMaterial = first.material;
                // The entry at index 0 is the default that both the font and the material tag go
                // back to. It is pushed like any other choice, so the closing tag has an entry to
                // remove.
                s.elementMaterialIndex = 0;
                m.Rescale(PointScale());
                s.materialStack.Push(first);
                return true;
            }
            Ref<GLR_FontAsset> font;
            if (!MaterialReferenceManager::TryGetFontAsset(a0.valueHash, font))
            {
                font = xk::Cast<GLR_FontAsset>(load(GLR_Settings::get_defaultFontAssetPath(), a0));
                if (!font)
                    return false;
                // A font without a character table is refused before it is registered, which keeps
                // it from being found by later tags.
                if (!font->get_characterLookupTable().raw())
                    return false;
                MaterialReferenceManager::AddFontAsset(font);
            }
            Ref<Material> material = font->material;
            // Without a second attribute the font brings its own material. If there is one, it
            // must be named material, otherwise the tag is refused.
            if (attrs[1].nameHash != 0 || attrs[1].valueLength != 0)
            {
                if (!Is(attrs[1].nameHash, "material", "MATERIAL"))
                    return false;
                material = findMaterial(attrs[1]);
            }
            if (!material)
                return false;
            s.elementMaterial = material;
            s.elementMaterialIndex =
                MaterialReference::AddMaterialReference(material, font, m_materialReferences, m_materialIndexById);
            pushMaterial();
            s.elementFontAsset = font;
            // The scale depends on the face's point size and scale, so it is worked out again once
            // the new font is in place.
            m.Rescale(PointScale());
            return true;
        }
        if (Is(hash, "/font", "/FONT"))
        {
            const MaterialReference top = s.materialStack.Remove();
            // A stack entry without a font falls back to the component's own font, since Rescale
            // below reads the face of the element's font.
            s.elementFontAsset = top.fontAsset ? top.fontAsset : m_fontAsset;
            s.elementMaterial = top.material;
            s.elementMaterialIndex = top.index;
            m.Rescale(PointScale());
            return true;
        }
        if (Is(hash, "material", "MATERIAL"))
        {
            if (IsValue(a0.valueHash, "default") || IsValue(a0.valueHash, "Default"))
            {
                s.elementMaterial = (*m_materialReferences)[0].material;
                s.elementMaterialIndex = 0;
            }
            else
            {
                Ref<Material> material = findMaterial(a0);
                if (!material)
                    return false;
                s.elementMaterial = material;
                // The material is paired with the font in force, which a material tag doesn't
                // change. Its closing tag likewise restores only the material and the index,
                // although it shares its stack with the font tags.
                s.elementMaterialIndex = MaterialReference::AddMaterialReference(
                    material, s.elementFontAsset, m_materialReferences, m_materialIndexById);
            }
            pushMaterial();
            return true;
        }
        if (Is(hash, "/material", "/MATERIAL"))
        {
            const MaterialReference top = s.materialStack.Remove();
            s.elementMaterial = top.material;
            s.elementMaterialIndex = top.index;
            return true;
        }
        if (Is(hash, "gradient", "GRADIENT"))
        {
            Ref<GLR_ColorGradient> gradient;
            if (!MaterialReferenceManager::TryGetColorGradientPreset(a0.valueHash, gradient))
            {
                gradient = xk::Cast<GLR_ColorGradient>(
                    load(GLR_Settings::get_instance()->m_defaultColorGradientPresetsPath, a0));
                if (!gradient)
                    return false;
                MaterialReferenceManager::AddColorGradientPreset(a0.valueHash, gradient);
            }
            s.colorGradientTag = gradient;
            s.gradientStack.Push(gradient);
            return true;
        }
        if (Is(hash, "/gradient", "/GRADIENT"))
        {
            s.colorGradientTag = s.gradientStack.Remove();
            return true;
        }
        if (Is(hash, "sprite", "SPRITE"))
            return ParseSpriteTag(s, t, tagLength);
        // Links are recorded only while the mesh is laid out (not while measuring).
        if (Is(hash, "link", "LINK"))
        {
            if (!s.isParsingText || s.measuring)
                return true;
            Ref<xk::Array<GLR_LinkInfo>>& links = m_textInfo->linkInfo;
            // The array is grown before the entry at linkCount is written. The count itself
            // doesn't move here: a link counts only once its closing tag is met, so one that is
            // never closed stays uncounted and the next link tag reuses its entry.
            if (!links.raw() || links->get_Length() < m_textInfo->linkCount + 1)
                GLR_TextInfo::Resize(links, GLR_TextInfo::GrownLength(m_textInfo->linkCount + 1));
            GLR_LinkInfo& link = (*links)[m_textInfo->linkCount];
            link.textComponent = Ref<System::Object>(this);
            link.idHash = a0.valueHash;
            link.textFirstCharacterIndex = s.characterCount;
            // The value's position is relative to the tag, so the tag's start is added to get an
            // index into the parsed buffer. A tag starting at 40 with its value at 6 gives 46.
            link.idFirstCharacterIndex = m.startIndex + a0.valueStartIndex;
            link.idLength = a0.valueLength;
            link.SetIdCharacters(t, a0.valueStartIndex, a0.valueLength);
            return true;
        }
        if (Is(hash, "/link", "/LINK"))
        {
            if (s.isParsingText && !s.measuring && m_textInfo->linkInfo.raw() &&
                m_textInfo->linkCount < m_textInfo->linkInfo->get_Length())
            {
                GLR_LinkInfo& link = (*m_textInfo->linkInfo)[m_textInfo->linkCount];
                // The length is the number of characters laid out since the opening tag: first
                // index 5 and a count of 12 give 7. Raising the count afterwards completes the
                // entry.
                link.textLength = s.characterCount - link.textFirstCharacterIndex;
                ++m_textInfo->linkCount;
            }
            return true;
        }
        if (Is(hash, "action", "ACTION"))
        {
            if (s.isParsingText)
            {
                // The stack's default entry is put in place before the first push, so there is
                // something to return to once the last action has closed.
                if (s.actionStack.index == 0)
                    s.actionStack.SetDefault(0);
                s.actionStack.Push(a0.valueHash);
                KolviEngine::Debug::Log(
                    xk::Format(u"Action ID: [{0}] First character index: {1}"_s, a0.valueHash, s.characterCount));
            }
            return true;
        }
        if (Is(hash, "/action", "/ACTION"))
        {
            if (s.isParsingText)
                KolviEngine::Debug::Log(xk::Format(u"Action ID: [{0}] Last character index: {1}"_s,
                                                   s.actionStack.index > 0 ? s.actionStack.Current() : 0,
                                                   s.characterCount - 1));
            if (s.actionStack.index > 0)
                s.actionStack.Remove();
            return true;
        }
        return std::nullopt;
    }

    // Tables are not laid out; a table's width and a cell's alignment and width go to the
    // debug log, so a text's author sees what was asked of them.
    void GLR_Text::LogTableTag(MarkupTag& m)
    {
        const bool table = Is(m.hash, "table", "TABLE");
        auto logWidth = [&](const char* what, const GLR_TagAttribute& a)
        {
            const float v = m.Number(a);
            const char* unit = m.unit == 2 ? "%" : m.unit == 1 ? "em" : "px";
            KolviEngine::Debug::Log(
                xk::Format(u"{0} width = {1}{2}"_s, xk::NewStringUtf8(what), v, xk::NewStringUtf8(unit)));
        };
        // Starts at 1 because slot 0 is the tag's own name, and stops at the first slot without a
        // name.
        for (int32_t k = 1; k < GLR_LayoutState::kAttributeSlots && m.attrs[k].nameHash != 0; ++k)
        {
            const GLR_TagAttribute& a = m.attrs[k];
            if (a.nameHash == TagHash("width"))
                logWidth(table ? "Table" : "Cell", a);
            else if (!table && a.nameHash == TagHash("align"))
            {
                const char* align = IsValue(a.valueHash, "left")        ? "left"
                                    : IsValue(a.valueHash, "right")     ? "right"
                                    : IsValue(a.valueHash, "justified") ? "justified"
                                    : IsValue(a.valueHash, "center")    ? "center"
                                                                        : nullptr;
                if (align)
                    KolviEngine::Debug::Log(xk::Format(u"Cell aligned {0}"_s, xk::NewStringUtf8(align)));
            }
            // A table reads only its first attribute.
            if (table)
                break;
        }
    }

    // Entry point for one tag: scan it, deal with suspended parsing and bare colours, then ask the
    // stages in turn until one knows the name. True means the tag is consumed and endIndex is at
    // its '>'. On false endIndex may have moved too, as the scan can succeed before a stage
    // refuses the tag, so callers must go by the result.
    bool GLR_Text::ParseMarkupTag(GLR_LayoutState& s, int32_t startIndex, int32_t& endIndex)
    {
        int32_t tagLength = 0, unit = 0;
        if (!ScanMarkupTag(s, startIndex, endIndex, tagLength, unit))
            return false;
        GLR_TagAttribute* attrs = s.tagAttributes;
        char16_t* t = s.tagCharacters;

        const int32_t hash = attrs[0].nameHash;
        // Must stay ahead of the colour shortcut and the stages, or tags inside a noparse run
        // would take effect.
        if (s.markupParsingSuspended)
        {
            if (Is(hash, "/noparse", "/NOPARSE"))
            {
                s.markupParsingSuspended = false;
                return true;
            }
            return false;
        }
        // A bare colour such as <#FF8000> is recognised by its '#' and length, since it has no
        // name to hash. It is pushed on the same stack as the color tag and is therefore ended by
        // </color>.
        if (t[0] == u'#' && (tagLength == 4 || tagLength == 5 || tagLength == 7 || tagLength == 9))
        {
            s.markupColor = ParseHexColor(t, tagLength);
            s.colorStack.Push(s.markupColor);
            return true;
        }

        MarkupTag m{s, t, attrs, tagLength, unit, hash, startIndex};
        // The first stage that returns a value settles the tag, and that includes a refusal: false
        // ends the search just as true does. Only an empty result passes the tag on.
        for (auto apply : {&GLR_Text::ApplyStyleTag, &GLR_Text::ApplySizeAndSpacingTag, &GLR_Text::ApplyLineLayoutTag,
                           &GLR_Text::ApplyColorAndAssetTag})
            if (const std::optional<bool> applied = (this->*apply)(s, m))
                return *applied;
        if (Is(hash, "table", "TABLE") || Is(hash, "td", "TD"))
        {
            LogTableTag(m);
            return true;
        }
        if (const std::optional<bool> applied = ApplyTransformTag(s, m))
            return *applied;
        // Tags whose effect this layout does not draw (tables) are accepted without effect
        // rather than shown as text.
        for (const char* name : {"/table", "/td", "th", "/th", "tr", "/tr"})
        {
            // The upper case form is built from the lower case name, with the slash kept: "/td"
            // becomes "/TD". The array starts zeroed and at most 15 characters are copied, so the
            // text stays terminated.
            char upper[16] = {};
            for (int k = 0; name[k] && k < 15; ++k)
                upper[k] = char(name[k] >= 'a' && name[k] <= 'z' ? name[k] - 32 : name[k]);
            if (Is(hash, name, upper))
                return true;
        }
        if (hash == TagHash("/a"))
            return true;
        return false;
    }

    // Tries the component's own sprite asset, then the one found earlier, then the settings'
    // default, then the built-in resource path. A found asset is kept in m_foundSpriteAsset, so
    // the search runs once; if nothing is found the result is null and the next call searches
    // again.
    Ref<GLR_SpriteAsset> GLR_Text::DefaultSpriteAsset()
    {
        if (m_spriteAsset)
            return m_spriteAsset;
        if (!m_foundSpriteAsset)
        {
            Ref<GLR_Settings> settings = GLR_Settings::get_instance();
            m_foundSpriteAsset = settings ? settings->m_defaultSpriteAsset : nullptr;
            if (!m_foundSpriteAsset)
                m_foundSpriteAsset =
                    KolviEngine::Resources::Load<GLR_SpriteAsset>(xk::NewStringUtf8(kDefaultSpriteAssetPath));
        }
        return m_foundSpriteAsset;
    }

    // Chooses the sheet first, then the sprite in it by number, name, index or animation, and
    // finally registers the sheet's material. It reads the slots left by the scan, so it must run
    // before another tag is scanned. Any unknown attribute refuses the whole tag.
    bool GLR_Text::ParseSpriteTag(GLR_LayoutState& s, const char16_t* t, int32_t tagLength)
    {
        const GLR_TagAttribute* attrs = s.tagAttributes;
        const GLR_TagAttribute& a0 = attrs[0];
        int32_t last = 0;
        auto number = [&](const GLR_TagAttribute& a) { return ParseNumber(t, a.valueStartIndex, a.valueLength, last); };
        // -1 means that no sprite is chosen yet. If it is still there after the attributes, as
        // with a sheet name alone, the tag is refused at the end.
        s.elementSpriteIndex = -1;
        Ref<GLR_SpriteAsset> asset;
        if (a0.valueType == 2 && a0.valueLength > 0)
        {
            // <sprite="Sheet">: the registry, then the settings' sprite folder.
            if (!MaterialReferenceManager::TryGetSpriteAsset(a0.valueHash, asset))
            {
                Ref<GLR_Settings> settings = GLR_Settings::get_instance();
                Ref<System::String> folder = settings && settings->m_defaultSpriteAssetPath
                                                 ? settings->m_defaultSpriteAssetPath
                                                 : xk::NewStringUtf8("");
                Ref<System::String> name =
                    xk::NewString(t + a0.valueStartIndex, std::max(0, std::min(a0.valueLength, tagLength)));
                asset = KolviEngine::Resources::Load<GLR_SpriteAsset>(System::String::Concat(folder, name));
                if (!asset)
                    return false;
                // Registered under the hash of the name, so the next tag naming this sheet skips
                // the resource load.
                MaterialReferenceManager::AddSpriteAsset(a0.valueHash, asset);
            }
        }
        else
        {
            asset = DefaultSpriteAsset();
            if (!asset)
                return false;
        }
        s.elementSpriteAsset = asset;
        auto tableCount = [](Ref<GLR_SpriteAsset> a)
        {
            Ref<xk::List<Ref<GLR_SpriteChar>>> table = a->get_spriteCharacterTable();
            return table.raw() ? table->get_Count() : 0;
        };
        if (a0.valueType == 1)
        {
            const float v = number(a0);
            if (v == kNoValue)
                return false;
            // The number is cut to a whole one, so 2.9 picks sprite 2. It must lie within the
            // sheet's character table; a sheet without a table counts 0 entries and refuses every
            // index.
            const int32_t index = int32_t(v);
            if (index < 0 || index > tableCount(asset) - 1)
                return false;
            s.elementSpriteIndex = index;
        }
        // Colour and tint are reset for every sprite tag, so those of an earlier sprite don't
        // carry over.
        s.spriteColor32 = Color32(255, 255, 255, 255);
        s.tintSprite = false;
        // Starts at slot 0, unlike the other attribute loops, and therefore has to skip the tag's
        // own name. Attributes apply in written order, so a later name or index replaces an
        // earlier choice.
        for (int32_t k = 0; k < GLR_LayoutState::kAttributeSlots && attrs[k].nameHash != 0; ++k)
        {
            const GLR_TagAttribute& a = attrs[k];
            const int32_t name = a.nameHash;
            if (Is(name, "sprite", "SPRITE"))
                continue;
            if (Is(name, "name", "NAME"))
            {
                int32_t index = -1;
                Ref<GLR_SpriteAsset> found =
                    GLR_SpriteAsset::SearchForSpriteByHashCode(s.elementSpriteAsset, a.valueHash, true, index);
                if (!found)
                    return false;
                // The asset handed back by the search replaces the chosen sheet together with the
                // index, because the index counts within that asset. A following index attribute
                // is then checked against this asset's table.
                s.elementSpriteAsset = found;
                s.elementSpriteIndex = index;
            }
            else if (Is(name, "index", "INDEX"))
            {
                const float v = number(a);
                if (v == kNoValue)
                    return false;
                const int32_t index = int32_t(v);
                if (index < 0 || index > tableCount(s.elementSpriteAsset) - 1)
                    return false;
                s.elementSpriteIndex = index;
            }
            else if (Is(name, "tint", "TINT"))
                s.tintSprite = number(a) != 0;
            else if (Is(name, "color", "COLOR"))
                s.spriteColor32 = ParseHexColorAt(t, a.valueStartIndex, a.valueLength);
            else if (Is(name, "anim", "ANIM"))
            {
                float values[3];
                // Exactly three numbers are needed: the first sprite, then two values passed on to
                // the animator. With "0,3,12" sprite 0 is shown first, and 3 and 12 go to
                // DoSpriteAnimation.
                if (ParseNumberList(t, a.valueStartIndex, a.valueLength, values, 3) != 3)
                    return false;
                s.elementSpriteIndex = int32_t(values[0]);
                // A first sprite outside the sheet has nothing to show: the tag is text.
                if (s.elementSpriteIndex < 0 || s.elementSpriteIndex > tableCount(s.elementSpriteAsset) - 1)
                    return false;
                // The animation starts only while text is being parsed for layout. In other passes
                // the tag still picks its first sprite, and a missing animator leaves that sprite
                // still.
                if (s.isParsingText)
                    if (Ref<GLR_SpriteAnimator> animator = GetSpriteAnimator())
                        animator->DoSpriteAnimation(s.characterCount, s.elementSpriteAsset, s.elementSpriteIndex,
                                                    int32_t(values[1]), int32_t(values[2]));
            }
            else
                return false;
        }
        if (s.elementSpriteIndex == -1)
            return false;
        s.elementMaterialIndex = MaterialReference::AddMaterialReference(
            s.elementSpriteAsset->material, s.elementSpriteAsset, m_materialReferences, m_materialIndexById);
        // Reached only after every check has passed, so a refused sprite tag doesn't change the
        // element kind.
        s.elementKind = 1;
        return true;
    }
} // namespace Zavazozizu

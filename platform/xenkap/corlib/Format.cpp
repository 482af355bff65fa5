// Numeric and composite formatting under the invariant culture (xk/format.h).
//
// Every number is formatted through one long double path: its 64-bit mantissa holds
// every 64-bit integer exactly, and the C library's correctly rounded %Le / %Lf give
// the digits, so floats, doubles and integers round the same way.
#include "../src/Records.h"
#include "xk/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace xk
{
    namespace
    {
        using Text = std::u16string;

        // Turns numbers, boxed values and composite strings into text. The typed entry points fill
        // a Number and hand it to FormatNumber, which chooses between a one-letter standard format
        // and a custom picture. Apart from hexadecimal, which prints the raw bits, both take their
        // digits from ExactDecimal through SignificantDigits or FixedDigits, so rounding works on
        // exact decimal digits. Those helpers need finite values, so IsNonFinite has to run first.
        // FormatComposite parses the brace items and sends each argument through FormatObject,
        // which leads back to the same entry points.
        enum class NumberKind
        {
            // The kind decides which letters are allowed (D and X for integers, R for the other
            // two) and how many digits G and R use.
            kInteger,
            kSingle,
            kDouble
        };

        // A number to format: its value, and for integers the raw bits and width that
        // hexadecimal output prints.
        struct Number
        {
            // May carry a sign; the digit helpers work on the absolute value and leave the sign to
            // their callers.
            long double value = 0;
            NumberKind kind = NumberKind::kInteger;
            uint64_t bits = 0;
            int32_t byteSize = 8;
            // Kept apart from value because a negative zero does not compare below zero. The
            // formatters still drop the minus when all printed digits are zero.
            bool negative = false;
        };

        [[noreturn]] void ThrowBadSpecifier()
        {
            Throw(New<System::FormatException>(NewStringUtf8("Format specifier was invalid.")));
        }
        [[noreturn]] void ThrowBadComposite()
        {
            Throw(New<System::FormatException>(NewStringUtf8("Input string was not in a correct format.")));
        }

        // Widens byte by byte, which is right for ASCII text only.
        void Append(Text& out, const char* ascii)
        {
            while (*ascii)
                out.push_back(char16_t(*ascii++));
        }

        // |v| as exact decimal digits: v = 0.d1d2...dn x 10^exponent, no leading or
        // trailing zeros (no digits for zero). A value with k binary fraction digits has
        // exactly k decimal fraction digits, so printing that many is exact.
        struct Decimal
        {
            // For example 12.5 is digits "125" with exponent 2, and 0.0625 is "625" with exponent
            // -1.
            std::string digits;
            int exponent = 0;
        };
        // Needs a finite value. Prints the number with as many decimals as it has binary fraction
        // digits, then strips the zeros at both ends.
        Decimal ExactDecimal(long double v)
        {
            Decimal d;
            v = std::fabs(v);
            // Zero must leave here, because counting the trailing zero bits of a zero mantissa is
            // undefined.
            if (v == 0)
                return d;
            int binaryExponent = 0;
            // frexp gives a fraction in [0.5, 1), so scaling by 2^64 yields an integer with its
            // top bit set that still fits 64 bits.
            const uint64_t mantissa = uint64_t(std::ldexp(std::frexp(v, &binaryExponent), 64));
            // 12.5 is 0.78125 x 2^4; its mantissa is 25 x 2^59, which has 59 trailing zero bits,
            // so 64 - 4 - 59 = 1 fraction digit is printed. Whole numbers give zero or less, hence
            // the clamp.
            int fractionBits = 64 - binaryExponent - __builtin_ctzll(mantissa);
            if (fractionBits < 0)
                fractionBits = 0;
            // The 5000 leaves room for the integer digits of the largest 80-bit long double (4933
            // of them), the point and the terminator. The resize that follows cuts the text to
            // what was written.
            std::string text(std::size_t(5000 + fractionBits), '\0');
            text.resize(std::size_t(std::snprintf(text.data(), text.size(), "%.*Lf", fractionBits, v)));
            const std::size_t point = text.find('.');
            // Without a point the whole text is integer digits, so its length is the exponent.
            d.exponent = int(point == std::string::npos ? text.size() : point);
            for (char c : text)
                if (c != '.')
                    d.digits.push_back(c);
            std::size_t lead = 0;
            while (lead < d.digits.size() && d.digits[lead] == '0')
                ++lead;
            // Each leading zero removed moves the point: "0.0625" starts as "00625" with exponent
            // 1 and ends as "625" with exponent 1 - 2 = -1.
            d.digits.erase(0, lead);
            d.exponent -= int(lead);
            // Trailing zeros carry no value and do not touch the exponent: 1200 becomes "12" with
            // exponent 4.
            while (!d.digits.empty() && d.digits.back() == '0')
                d.digits.pop_back();
            return d;
        }

        // Keeps `keep` leading digits, rounding half away from zero (the digits are exact,
        // so a first dropped digit of 5 or more means at least half).
        void RoundDigits(Decimal& d, int keep)
        {
            // The cut lies at least one whole place above the first digit, so the value is below
            // half a unit and becomes zero. A keep of 0 is different and can still round up:
            // 0.0625 to one decimal has keep 0, sees the '6' and becomes 0.1.
            if (keep < 0)
            {
                d = Decimal();
                return;
            }
            if (keep >= int(d.digits.size()))
                return;
            // Read before the resize below discards this digit.
            const bool up = d.digits[std::size_t(keep)] >= '5';
            d.digits.resize(std::size_t(keep));
            if (up)
            {
                // Carries through a run of nines. For "996" with keep 2, both nines turn to '0'
                // and i ends at -1.
                int i = keep - 1;
                while (i >= 0 && d.digits[std::size_t(i)] == '9')
                    d.digits[std::size_t(i--)] = '0';
                if (i >= 0)
                    ++d.digits[std::size_t(i)];
                else
                {
                    // The carry left the front, so the number gains a place: 9.96 to two digits
                    // becomes "100", exponent 2, and the trim below leaves "1", which is 10.
                    d.digits.insert(d.digits.begin(), '1');
                    ++d.exponent;
                }
            }
            while (!d.digits.empty() && d.digits.back() == '0')
                d.digits.pop_back();
        }

        // Significant digits of |v| rounded to `count` digits and padded with zeros to
        // that many, and the decimal exponent of the first one (v = 0.d1d2... x
        // 10^exponent). Zero gives zeros and exponent 1.
        struct Digits
        {
            std::string digits;
            int exponent = 1;
        };
        // Callers pass a count of at least 1 and may then read the first digit without a test,
        // even for zero.
        Digits SignificantDigits(long double v, int count)
        {
            Decimal d = ExactDecimal(v);
            RoundDigits(d, count);
            Digits out;
            // Exponent 1 makes the scientific exponent of zero 1 - 1 = 0, so zero prints as a
            // plain "0" in general format.
            if (d.digits.empty())
                out.exponent = 1;
            else
                out.exponent = d.exponent;
            out.digits = d.digits;
            // Rounding left at most count digits, so this pads and does not cut: 12.5 with count 6
            // gives "125000".
            out.digits.resize(std::size_t(count), '0');
            return out;
        }

        // |v| with `decimals` digits after the point: the integer digits ("0" for none)
        // and the fraction digits.
        void FixedDigits(long double v, int decimals, std::string& integer, std::string& fraction)
        {
            Decimal d = ExactDecimal(v);
            // Integer places plus decimals is the number of digits to keep: 12.375 with 2 decimals
            // keeps 2 + 2 digits and gives "1238". Rounding may raise d.exponent, so the loops
            // below must read it afterwards.
            RoundDigits(d, d.exponent + decimals);
            // Positions outside the stored digits are the stripped zeros. For 0.0625 the exponent
            // is -1, so the first fraction digit is index -1, a '0', and the next is '6'.
            auto digitAt = [&](int index)
            { return index >= 0 && index < int(d.digits.size()) ? d.digits[std::size_t(index)] : '0'; };
            integer.clear();
            for (int i = 0; i < d.exponent; ++i)
                integer.push_back(digitAt(i));
            if (integer.empty())
                integer = "0";
            fraction.clear();
            for (int i = 0; i < decimals; ++i)
                fraction.push_back(digitAt(d.exponent + i));
        }

        // True for an empty string too, so a missing integer or fraction part counts as zero.
        bool AllZero(const std::string& s)
        {
            return s.find_first_not_of('0') == std::string::npos;
        }

        void AppendGrouped(Text& out, const std::string& integer)
        {
            const std::size_t n = integer.size();
            for (std::size_t i = 0; i < n; ++i)
            {
                out.push_back(char16_t(integer[i]));
                // Counts the digits still to come, so groups are formed from the right: "1234567"
                // gets commas after the 1 and the 4, and none at the end.
                const std::size_t right = n - 1 - i;
                if (right > 0 && right % 3 == 0)
                    out.push_back(u',');
            }
        }

        // "E+05" style exponents: the letter, a sign (always, or only '-' for custom
        // formats without '+'), at least minDigits digits.
        void AppendExponent(Text& out, char16_t letter, int exponent, int minDigits, bool alwaysSign)
        {
            out.push_back(letter);
            if (exponent < 0)
                out.push_back(u'-');
            else if (alwaysSign)
                out.push_back(u'+');
            // The sign is already written, so the absolute value is printed; an exponent longer
            // than minDigits is written in full.
            std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
            for (int i = int(e.size()); i < minDigits; ++i)
                out.push_back(u'0');
            Append(out, e.c_str());
        }

        // The shortest digit count that reads back as the same value.
        int RoundTripDigits(const Number& n)
        {
            // Nine digits identify each float and seventeen each double, so the upper limit is
            // returned without a test.
            const int most = n.kind == NumberKind::kSingle ? 9 : 17;
            for (int count = 1; count < most; ++count)
            {
                const Digits d = SignificantDigits(n.value, count);
                // Builds the same 0.d1d2... form that Digits describes. For the double 0.1, count
                // 1 gives "0.1e0", which reads back equal, so one digit is enough.
                const std::string text = "0." + d.digits + "e" + std::to_string(d.exponent);
                if (n.kind == NumberKind::kSingle ? std::strtof(text.c_str(), nullptr) == float(std::fabs(n.value))
                                                  : std::strtod(text.c_str(), nullptr) == double(std::fabs(n.value)))
                    return count;
            }
            return most;
        }

        // General format: `digits` significant digits, in fixed notation while the
        // exponent lies in (-5, threshold), else scientific with a two-digit exponent.
        void AppendGeneral(Text& out, const Number& n, int digits, int threshold, char16_t exponentLetter)
        {
            Digits d = SignificantDigits(n.value, digits);
            // Drops the padding but keeps one digit, since zero consists of zeros and digits[0] is
            // read below.
            while (d.digits.size() > 1 && d.digits.back() == '0')
                d.digits.pop_back();
            if (n.negative && !AllZero(d.digits))
                out.push_back(u'-');
            // Moves from 0.d1d2... to d1.d2..., whose exponent is one lower.
            const int scientific = d.exponent - 1;
            // With 7 digits and threshold 7, 1234567 has exponent 6 and prints in full, while
            // 12345678 has exponent 7 and becomes 1.234568E+07.
            if (scientific > -5 && scientific < threshold)
            {
                if (d.exponent <= 0)
                {
                    Append(out, "0.");
                    // 0.00012 has exponent -3, so three zeros go between the point and "12".
                    for (int i = d.exponent; i < 0; ++i)
                        out.push_back(u'0');
                    Append(out, d.digits.c_str());
                    return;
                }
                // Puts back integer zeros that were stripped: "12" with exponent 4 prints as 1200.
                for (int i = 0; i < d.exponent; ++i)
                    out.push_back(i < int(d.digits.size()) ? char16_t(d.digits[std::size_t(i)]) : u'0');
                if (int(d.digits.size()) > d.exponent)
                {
                    out.push_back(u'.');
                    Append(out, d.digits.c_str() + d.exponent);
                }
                return;
            }
            out.push_back(char16_t(d.digits[0]));
            if (d.digits.size() > 1)
            {
                out.push_back(u'.');
                Append(out, d.digits.c_str() + 1);
            }
            AppendExponent(out, exponentLetter, scientific, 2, true);
        }

        void AppendFixed(Text& out, const Number& n, int decimals, bool grouped, const char16_t* prefix,
                         const char16_t* suffix, bool parenthesesWhenNegative)
        {
            std::string integer, fraction;
            FixedDigits(n.value, decimals, integer, fraction);
            // Judged on the rounded digits, so -0.004 with two decimals prints as 0.00 without a
            // minus.
            const bool negative = n.negative && !(AllZero(integer) && AllZero(fraction));
            // The sign goes before the prefix and a closing parenthesis after the suffix.
            if (negative)
                out.push_back(parenthesesWhenNegative ? u'(' : u'-');
            out.append(prefix);
            if (grouped)
                AppendGrouped(out, integer);
            else
                Append(out, integer.c_str());
            if (!fraction.empty())
            {
                out.push_back(u'.');
                Append(out, fraction.c_str());
            }
            out.append(suffix);
            if (negative && parenthesesWhenNegative)
                out.push_back(u')');
        }

        // When it returns true the text is already in out and the caller must stop. Precision and
        // custom text have no effect on NaN and infinities.
        bool IsNonFinite(const Number& n, Text& out)
        {
            if (n.kind == NumberKind::kInteger || std::isfinite(n.value))
                return false;
            if (std::isnan(n.value))
                Append(out, "NaN");
            else
                Append(out, n.value < 0 ? "-Infinity" : "Infinity");
            return true;
        }

        // ---- standard formats ---------------------------------------------------------
        void FormatStandard(Text& out, const Number& n, char16_t letter, int precision)
        {
            // Subtracting 32 is right only for ASCII letters, which FormatNumber has checked. The
            // original letter is kept because E, G and X follow its case.
            const char16_t upper = letter >= u'a' ? char16_t(letter - 32) : letter;
            const bool integer = n.kind == NumberKind::kInteger;
            // The type checks come before the non-finite test, so D or X on a NaN throws instead
            // of printing "NaN".
            if ((upper == u'D' || upper == u'X') && !integer)
                ThrowBadSpecifier();
            if (upper == u'R' && integer)
                ThrowBadSpecifier();
            if (IsNonFinite(n, out))
                return;
            switch (upper)
            {
            case u'C':
                // A negative precision means none was given, here and in the cases below. -1234.5
                // comes out in parentheses, with the currency sign before 1,234.50.
                AppendFixed(out, n, precision < 0 ? 2 : precision, true, u"\u00A4", u"", true);
                return;
            case u'D':
            {
                std::string digits, unused;
                FixedDigits(n.value, 0, digits, unused);
                if (n.negative && !AllZero(digits))
                    out.push_back(u'-');
                // Precision counts digits without the sign: -42 with D5 gives -00042.
                for (int i = int(digits.size()); i < precision; ++i)
                    out.push_back(u'0');
                Append(out, digits.c_str());
                return;
            }
            case u'E':
            {
                // One digit stands before the point, hence p + 1 significant digits: 1234.5 with
                // E2 takes "123" and prints 1.23E+003.
                const int p = precision < 0 ? 6 : precision;
                Digits d = SignificantDigits(n.value, p + 1);
                if (n.negative && !AllZero(d.digits))
                    out.push_back(u'-');
                out.push_back(char16_t(d.digits[0]));
                if (p > 0)
                {
                    out.push_back(u'.');
                    Append(out, d.digits.c_str() + 1);
                }
                AppendExponent(out, letter == u'e' ? u'e' : u'E', n.value == 0 ? 0 : d.exponent - 1, 3, true);
                return;
            }
            case u'F':
                AppendFixed(out, n, precision < 0 ? 2 : precision, false, u"", u"", false);
                return;
            case u'N':
                AppendFixed(out, n, precision < 0 ? 2 : precision, true, u"", u"", false);
                return;
            case u'P':
            {
                // Works on a copy and scales before rounding, so 0.125 becomes 12.5 and prints as
                // 12.50 %.
                Number scaled = n;
                scaled.value = n.value * 100;
                AppendFixed(out, scaled, precision < 0 ? 2 : precision, true, u"", u" %", false);
                return;
            }
            case u'G':
            {
                const char16_t e = letter == u'g' ? u'e' : u'E';
                int p = precision;
                // G0 is treated like a bare G. The 20 for integers covers the largest unsigned
                // 64-bit value, which has 20 digits, so by default an integer does not turn
                // scientific.
                if (p <= 0)
                    p = n.kind == NumberKind::kSingle ? 7 : n.kind == NumberKind::kDouble ? 15 : 20;
                AppendGeneral(out, n, p, p, e);
                return;
            }
            case u'R':
            {
                const int digits = RoundTripDigits(n);
                // The usual count keeps short numbers in plain notation: 10000000000 needs one
                // digit, but the threshold of 15 prints it in full instead of as 1E+10.
                const int usual = n.kind == NumberKind::kSingle ? 7 : 15;
                AppendGeneral(out, n, digits, digits > usual ? digits : usual, u'E');
                return;
            }
            case u'X':
            {
                uint64_t bits = n.bits;
                // Cuts off the sign extension of narrow types: -1 as one byte is masked to FF.
                // Eight bytes must skip this, as a shift by 64 is undefined.
                if (n.byteSize < 8)
                    bits &= (uint64_t(1) << (8 * n.byteSize)) - 1;
                char buf[32];
                std::snprintf(buf, sizeof buf, letter == u'x' ? "%llx" : "%llX", (unsigned long long)bits);
                for (int i = int(std::strlen(buf)); i < precision; ++i)
                    out.push_back(u'0');
                Append(out, buf);
                return;
            }
            default:
                ThrowBadSpecifier();
            }
        }

        // ---- custom formats -------------------------------------------------------------
        // One section of a custom format: where its text lies and what its placeholders ask.
        struct Section
        {
            // Both pointers borrow the characters of the format string, and begin equal to end
            // means an empty section.
            const char16_t* begin = nullptr;
            const char16_t* end = nullptr;
        };

        // Collected in a pass of its own before output starts, because the first placeholder
        // already has to know how many integer places follow it.
        struct Layout
        {
            int integerPlaces = 0;  // '0' and '#' before the point
            int minInteger = 0;     // from the first '0' before the point
            int fractionPlaces = 0; // '0' and '#' after the point
            int minFraction = 0;    // up to the last '0' after the point
            bool point = false;
            bool grouped = false;
            // Each one divides the value by 1000, so "0,," prints 5000000 as 5.
            int scaleCommas = 0;
            int percents = 0;
            int permilles = 0;
            bool scientific = false;
            bool exponentAlwaysSigned = false;
            int exponentDigits = 0;
        };

        // Skips a quoted text or an escaped character at p; false when p starts neither.
        bool SkipLiteral(const char16_t*& p, const char16_t* end)
        {
            // Reads *p without a test, so callers must make sure that p is before end.
            if (*p == u'\\')
            {
                // A lone backslash at the end advances by one, so that p does not pass end.
                p += p + 1 < end ? 2 : 1;
                return true;
            }
            if (*p == u'\'' || *p == u'"')
            {
                const char16_t quote = *p++;
                // An unclosed quote takes everything up to the end as literal text.
                while (p < end && *p != quote)
                    ++p;
                if (p < end)
                    ++p;
                return true;
            }
            return false;
        }

        // An exponent marker at p: 'E' or 'e', an optional sign, at least one '0'.
        bool ExponentAt(const char16_t* p, const char16_t* end, bool& alwaysSigned, int& digits, const char16_t*& after)
        {
            if (*p != u'E' && *p != u'e')
                return false;
            const char16_t* q = p + 1;
            alwaysSigned = false;
            if (q < end && (*q == u'+' || *q == u'-'))
            {
                alwaysSigned = *q == u'+';
                ++q;
            }
            // Without a '0' the letter is ordinary text, as in "0 Euro". The out parameters have
            // meaning only when the result is true.
            if (q >= end || *q != u'0')
                return false;
            digits = 0;
            while (q < end && *q == u'0')
                ++q, ++digits;
            after = q;
            return true;
        }

        // Literals are skipped first, so a '0' or '#' inside quotes does not count as a
        // placeholder.
        Layout ReadLayout(const Section& s)
        {
            Layout l;
            bool firstZeroSeen = false;
            // What a comma means is known only from what follows: another integer placeholder
            // makes it grouping, as in "#,##0", while the point or the end of the section makes it
            // scaling, as in "0,,".
            int pendingCommas = 0; // commas right after integer placeholders
            for (const char16_t* p = s.begin; p < s.end;)
            {
                if (SkipLiteral(p, s.end))
                    continue;
                const char16_t c = *p;
                const char16_t* after = nullptr;
                // Jumping past the marker keeps its zeros from being counted as digit
                // placeholders.
                if (!l.scientific && ExponentAt(p, s.end, l.exponentAlwaysSigned, l.exponentDigits, after))
                {
                    l.scientific = true;
                    p = after;
                    continue;
                }
                if (c == u'0' || c == u'#')
                {
                    if (pendingCommas > 0 && !l.point && l.integerPlaces > 0)
                        l.grouped = true;
                    pendingCommas = 0;
                    if (l.point)
                    {
                        ++l.fractionPlaces;
                        // Ends up as the place of the last '0': "0.0#0#" has 4 fraction places, of
                        // which at least 3 are printed.
                        if (c == u'0')
                            l.minFraction = l.fractionPlaces;
                    }
                    else
                    {
                        // From the first '0' on, each placeholder adds a required digit, even a
                        // '#': "#0##" has 4 places and a minimum of 3.
                        if (c == u'0' && !firstZeroSeen)
                        {
                            firstZeroSeen = true;
                            l.minInteger = 1;
                        }
                        else if (firstZeroSeen)
                            ++l.minInteger;
                        ++l.integerPlaces;
                    }
                }
                else if (c == u',')
                {
                    if (!l.point && l.integerPlaces > 0)
                        ++pendingCommas;
                }
                else if (c == u'.')
                {
                    // A second point changes nothing, and the output pass drops it as well.
                    if (!l.point)
                    {
                        l.scaleCommas += pendingCommas;
                        pendingCommas = 0;
                        l.point = true;
                    }
                }
                else if (c == u'%')
                    ++l.percents;
                else if (c == u'\u2030')
                    ++l.permilles;
                ++p;
            }
            // With a point, the commas before it were already added when the point was met.
            if (!l.point)
                l.scaleCommas += pendingCommas;
            return l;
        }

        // Needs a non-null format and returns a count of 1 to 3.
        void SplitSections(Ref<String> format, Section sections[3], int& count)
        {
            const char16_t* p = format->data();
            const char16_t* end = p + format->get_Length();
            count = 0;
            sections[0].begin = p;
            while (p < end)
            {
                // A semicolon that is quoted or escaped does not end a section.
                if (SkipLiteral(p, end))
                    continue;
                // Two separators are the most that count; a third semicolon stays in the last
                // section as text.
                if (*p == u';' && count < 2)
                {
                    sections[count].end = p;
                    sections[++count].begin = p + 1;
                }
                ++p;
            }
            sections[count++].end = end;
        }

        void FormatCustom(Text& out, const Number& n, Ref<String> format)
        {
            if (IsNonFinite(n, out))
                return;
            Section sections[3];
            int count = 0;
            SplitSections(format, sections, count);
            Section s = sections[0];
            bool signFromSection = false;
            // The negative section brings its own sign, so "0;(0)" prints -5 as (5). If that
            // section is empty, the first one is used and the minus is added later.
            if (n.negative && count >= 2 && sections[1].begin != sections[1].end)
            {
                s = sections[1];
                signFromSection = true;
            }
            else if (n.value == 0 && count == 3 && sections[2].begin != sections[2].end)
                s = sections[2];
            const Layout l = ReadLayout(s);

            // The sign is handled apart from the digits. The percent characters scale the value
            // here and are copied as text later: 0.25 with "0%" gives 25%.
            long double v = std::fabs(n.value);
            for (int i = 0; i < l.percents; ++i)
                v *= 100;
            for (int i = 0; i < l.permilles; ++i)
                v *= 1000;
            for (int i = 0; i < l.scaleCommas; ++i)
                v /= 1000;
            // The digit helpers below need a finite value, so this test must follow the scaling.
            if (!std::isfinite(v))
            {
                // Scaled past the largest number: print it as the overflow it is.
                Append(out, n.negative ? "-Infinity" : "Infinity");
                return;
            }

            std::string integer, fraction;
            int exponent = 0;
            if (l.scientific)
            {
                const int places = l.integerPlaces > 0 ? l.integerPlaces : 1;
                Digits d = SignificantDigits(v, places + l.fractionPlaces);
                // The exponent drops by the number of integer places: 12345 has exponent 5, so
                // "0.00E+0" gives 1.23E+4 and "00.0E+0" gives 12.3E+3.
                exponent = v == 0 ? 0 : d.exponent - places;
                integer = d.digits.substr(0, std::size_t(places));
                fraction = d.digits.substr(std::size_t(places));
            }
            else
                FixedDigits(v, l.fractionPlaces, integer, fraction);
            // Removes zeros that only '#' placeholders asked for: 1.5 with "0.0##" keeps "5" of
            // "500".
            while (int(fraction.size()) > l.minFraction && fraction.back() == '0')
                fraction.pop_back();
            // A zero integer part is no digits at all, so "#.00" prints 0.5 as .50. The loop below
            // then adds zeros up to the minimum, so "000" prints 7 as 007.
            if (AllZero(integer))
                integer.clear();
            while (int(integer.size()) < l.minInteger)
                integer.insert(integer.begin(), '0');

            // Uses the rounded digits, so -0.3 with "0" prints 0. The minus goes ahead of all text
            // in the section, literals included.
            const bool nonZero = !(AllZero(integer) && AllZero(fraction));
            if (n.negative && !signFromSection && nonZero)
                out.push_back(u'-');

            const int digitCount = int(integer.size());
            int placeholder = 0;    // integer placeholders met so far
            int fractionAt = 0;     // fraction digits emitted
            bool pointDone = false; // the decimal point (and leftover integer digits) handled
            auto emitInteger = [&](int from, int to)
            {
                for (int i = from; i < to; ++i)
                {
                    out.push_back(char16_t(integer[std::size_t(i)]));
                    // Grouping follows the digit's distance from the right end, not the place of
                    // the comma in the format.
                    const int right = digitCount - 1 - i;
                    if (l.grouped && right > 0 && right % 3 == 0)
                        out.push_back(u',');
                }
            };
            auto finishInteger = [&]()
            {
                // Without integer placeholders nothing else would print these digits: ".00" turns
                // 12.5 into 12.50. Otherwise the placeholders write them.
                if (l.integerPlaces == 0)
                    emitInteger(0, digitCount);
            };
            for (const char16_t* p = s.begin; p < s.end;)
            {
                const char16_t c = *p;
                // Escapes and quotes follow the rules of SkipLiteral, but their content is copied
                // out. The two must agree, or the placeholders met here would not match the
                // counted ones.
                if (c == u'\\')
                {
                    if (p + 1 < s.end)
                        out.push_back(p[1]);
                    p += 2;
                    continue;
                }
                if (c == u'\'' || c == u'"')
                {
                    const char16_t* q = p + 1;
                    while (q < s.end && *q != c)
                        out.push_back(*q++);
                    p = q < s.end ? q + 1 : q;
                    continue;
                }
                bool alwaysSigned = false;
                int exponentDigits = 0;
                const char16_t* after = nullptr;
                if (l.scientific && ExponentAt(p, s.end, alwaysSigned, exponentDigits, after))
                {
                    // A marker also ends the integer part when the format has no point.
                    if (!pointDone)
                    {
                        finishInteger();
                        pointDone = true;
                    }
                    AppendExponent(out, c, exponent, exponentDigits, alwaysSigned);
                    p = after;
                    continue;
                }
                if ((c == u'0' || c == u'#') && !pointDone)
                {
                    // Lines the digits up with the rightmost placeholders: with 5 places and 3
                    // digits the first two placeholders give -2 and -1 and print nothing, and the
                    // third prints digit 0.
                    const int first = placeholder - (l.integerPlaces - digitCount);
                    // Surplus digits leave with the first placeholder: 1234 with "00" prints "123"
                    // here and "4" at the second one.
                    if (placeholder == 0 && digitCount > l.integerPlaces)
                        emitInteger(0, digitCount - l.integerPlaces + 1);
                    else if (first >= 0)
                        emitInteger(first, first + 1);
                    ++placeholder;
                }
                else if ((c == u'0' || c == u'#') && pointDone)
                {
                    // The fraction may have been trimmed, in which case the remaining placeholders
                    // print nothing.
                    if (fractionAt < int(fraction.size()))
                        out.push_back(char16_t(fraction[std::size_t(fractionAt)]));
                    ++fractionAt;
                }
                else if (c == u'.' && !pointDone)
                {
                    finishInteger();
                    pointDone = true;
                    // The point appears only when a fraction digit follows it, so "0.##" prints 2
                    // as 2.
                    if (!fraction.empty())
                        out.push_back(u'.');
                }
                else if (c == u',' || c == u'.')
                {
                    // grouping and scaling commas are placeholders' business; a second point is dropped
                }
                else
                    out.push_back(c);
                ++p;
            }
            // Reached when the section has neither a point nor an exponent marker.
            if (!pointDone)
                finishInteger();
        }

        Ref<String> FormatNumber(const Number& n, Ref<String> format)
        {
            Text out;
            // A null or empty format means G. As a result FormatCustom gets a format with at least
            // one character.
            const int32_t length = format.raw() ? format->get_Length() : 0;
            const char16_t* f = length > 0 ? format->data() : u"G";
            const int32_t fl = length > 0 ? length : 1;
            const bool letter = (f[0] >= u'A' && f[0] <= u'Z') || (f[0] >= u'a' && f[0] <= u'z');
            // Standard means one letter and at most two digits. "N2" qualifies, while "N123" and
            // "0.00" are custom pictures; an unknown single letter stays standard and makes
            // FormatStandard throw.
            bool standard = letter && fl <= 3;
            // -1 keeps "no precision" apart from zero: "F" prints two decimals, "F0" none.
            int precision = -1;
            for (int32_t i = 1; standard && i < fl; ++i)
            {
                if (f[i] < u'0' || f[i] > u'9')
                    standard = false;
                else
                    precision = (precision < 0 ? 0 : precision * 10) + (f[i] - u'0');
            }
            if (standard)
                FormatStandard(out, n, f[0], precision);
            else
                FormatCustom(out, n, format);
            return NewString(out.data(), int32_t(out.size()));
        }

        // Decimal digits at s[i..]; false when there are none or the value passes the limit.
        bool ReadNumber(const char16_t* s, int32_t n, int32_t& i, int32_t& value)
        {
            if (i >= n || s[i] < u'0' || s[i] > u'9')
                return false;
            value = 0;
            while (i < n && s[i] >= u'0' && s[i] <= u'9')
            {
                value = value * 10 + (s[i] - u'0');
                // Tested after each digit, so value stays below ten million and cannot overflow.
                // Argument indexes and widths are thereby limited to 999999.
                if (value >= 1000000)
                    return false;
                ++i;
            }
            return true;
        }
        void SkipSpaces(const char16_t* s, int32_t n, int32_t& i)
        {
            while (i < n && s[i] == u' ')
                ++i;
        }
    } // namespace

    // value arrives sign-extended to 64 bits; byteSize tells the X format how many of those bits
    // belong to the original type.
    Ref<String> FormatInteger(int64_t value, int32_t byteSize, Ref<String> format)
    {
        Number n;
        n.value = (long double)value;
        n.bits = uint64_t(value);
        n.byteSize = byteSize;
        n.negative = value < 0;
        return FormatNumber(n, format);
    }

    // Leaves negative at false, so large values with the top bit set print without a minus.
    Ref<String> FormatUnsigned(uint64_t value, int32_t byteSize, Ref<String> format)
    {
        Number n;
        n.value = (long double)value;
        n.bits = value;
        n.byteSize = byteSize;
        return FormatNumber(n, format);
    }

    // The kind matters although the value is widened: with the 7 digits of a float, 0.1f prints as
    // 0.1 and not as 0.100000001490116.
    Ref<String> FormatSingle(float value, Ref<String> format)
    {
        Number n;
        n.value = value;
        n.kind = NumberKind::kSingle;
        // signbit also sees negative zero and negative infinity.
        n.negative = std::signbit(value);
        return FormatNumber(n, format);
    }

    Ref<String> FormatDouble(double value, Ref<String> format)
    {
        Number n;
        n.value = value;
        n.kind = NumberKind::kDouble;
        n.negative = std::signbit(value);
        return FormatNumber(n, format);
    }

    // A null value gives a null string, not an empty one. Numeric primitives use the format;
    // everything else goes to ToString, which does not receive it.
    Ref<String> FormatObject(Ref<System::Object> value, Ref<String> format)
    {
        if (!value.raw())
            return Ref<String>();
        ClassInfo* klass = value->klass_;
        const void* d = BoxedData(value.raw());
        if (klass->kind == kKindPrimitive)
        {
            // Each case must read the box with the exact type stored there and pass that type's
            // size, or hexadecimal output would have the wrong width.
            switch (klass->typeCode)
            {
            case ET_I1:
                return FormatInteger(*static_cast<const int8_t*>(d), 1, format);
            case ET_U1:
                return FormatUnsigned(*static_cast<const uint8_t*>(d), 1, format);
            case ET_I2:
                return FormatInteger(*static_cast<const int16_t*>(d), 2, format);
            case ET_U2:
                return FormatUnsigned(*static_cast<const uint16_t*>(d), 2, format);
            case ET_I4:
                return FormatInteger(*static_cast<const int32_t*>(d), 4, format);
            case ET_U4:
                return FormatUnsigned(*static_cast<const uint32_t*>(d), 4, format);
            case ET_I8:
                return FormatInteger(*static_cast<const int64_t*>(d), 8, format);
            case ET_U8:
                return FormatUnsigned(*static_cast<const uint64_t*>(d), 8, format);
            case ET_R4:
                return FormatSingle(*static_cast<const float*>(d), format);
            case ET_R8:
                return FormatDouble(*static_cast<const double*>(d), format);
            // Primitives without a case above fall through to ToString.
            default:
                break;
            }
        }
        return value->ToString();
    }

    // Walks the text once with i as the shared cursor; ReadNumber and SkipSpaces move it forward.
    // An item has the form {index,width:format}, where width and format are optional.
    Ref<String> FormatComposite(Ref<String> format, Ref<Array<Ref<System::Object>>> args)
    {
        if (!format.raw())
            ThrowArgumentNull("format");
        if (!args.raw())
            ThrowArgumentNull("args");
        const char16_t* s = format->data();
        const int32_t n = format->get_Length();
        const int32_t argCount = args->get_Length();
        Text out;
        out.reserve(std::size_t(n) + 16);
        int32_t i = 0;
        while (i < n)
        {
            const char16_t c = s[i];
            if (c == u'}')
            {
                // A doubled brace is one literal brace, and a single '}' outside an item is an
                // error.
                if (i + 1 < n && s[i + 1] == u'}')
                {
                    out.push_back(u'}');
                    i += 2;
                    continue;
                }
                ThrowBadComposite();
            }
            if (c != u'{')
            {
                out.push_back(c);
                ++i;
                continue;
            }
            if (i + 1 < n && s[i + 1] == u'{')
            {
                out.push_back(u'{');
                i += 2;
                continue;
            }
            ++i;
            int32_t index = 0;
            // Spaces may follow the index but not precede it, so "{ 0}" throws.
            if (!ReadNumber(s, n, i, index))
                ThrowBadComposite();
            SkipSpaces(s, n, i);
            int32_t width = 0;
            bool leftAlign = false;
            if (i < n && s[i] == u',')
            {
                ++i;
                SkipSpaces(s, n, i);
                if (i < n && s[i] == u'-')
                {
                    // The minus is consumed here because ReadNumber accepts digits only; width
                    // itself stays positive or zero.
                    leftAlign = true;
                    ++i;
                }
                if (!ReadNumber(s, n, i, width))
                    ThrowBadComposite();
                SkipSpaces(s, n, i);
            }
            Text itemFormat;
            if (i < n && s[i] == u':')
            {
                ++i;
                while (i < n)
                {
                    if (s[i] == u'{')
                        ThrowBadComposite();
                    if (s[i] == u'}')
                    {
                        // Inside an item format "}}" stands for one '}': "{0:0}}}" has the format
                        // "0}" and prints 5 as "5}".
                        if (i + 1 < n && s[i + 1] == u'}')
                        {
                            itemFormat.push_back(u'}');
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    itemFormat.push_back(s[i++]);
                }
            }
            // Also catches a format that ends inside an item; the length test has to come first.
            if (i >= n || s[i] != u'}')
                ThrowBadComposite();
            ++i;
            // Only the upper bound needs a test, as ReadNumber cannot return a negative index.
            if (index >= argCount)
                Throw(New<System::FormatException>(
                    NewStringUtf8("Index (zero based) must be greater than or equal to zero and less than the size "
                                  "of the argument list.")));
            // An empty item format becomes null, so "{0:}" prints the same as "{0}".
            Ref<String> itemFormatText =
                itemFormat.empty() ? Ref<String>() : NewString(itemFormat.data(), int32_t(itemFormat.size()));
            Ref<String> text = FormatObject(args->at_unchecked(index), itemFormatText);
            const int32_t length = text.raw() ? text->get_Length() : 0;
            // Width is a minimum: "42" in width 5 gets 3 spaces, and longer text is not cut. A
            // null text counts as length 0 and still gets its padding.
            const int32_t pad = width > length ? width - length : 0;
            if (!leftAlign)
                out.append(std::size_t(pad), u' ');
            if (length > 0)
                out.append(text->data(), std::size_t(length));
            if (leftAlign)
                out.append(std::size_t(pad), u' ');
        }
        return NewString(out.data(), int32_t(out.size()));
    }
} // namespace xk

namespace System
{
    // Null checks and format errors are left to FormatComposite, which throws for both.
    Ref<String> String::Format(Ref<String> format, Ref<xk::Array<Ref<Object>>> args)
    {
        return xk::FormatComposite(format, args);
    }
} // namespace System

/*
 * Turns text into pairs of stroke ends by walking a small string of grid points for each
 * character. StrokeText gives every byte of the text a cell, looks its strokes up with Glyph and
 * scales the grid digits into that cell. No state is kept between characters, so a polyline cannot
 * run on into the next cell.
 */
#include "platform/kits/LineText.h"

#include <cctype>

namespace kits::lines
{
    namespace
    {
        // Each glyph: polylines through grid points "CR" (column 0..2 left to right, row 0..4
        // top to bottom), polylines separated by '|'.
        const char* Glyph(char c)
        {
            // The cast keeps bytes from 0x80 up from reaching toupper as negative values, for
            // which its behaviour is undefined.
            switch (std::toupper(static_cast<unsigned char>(c)))
            {
            case 'A':
                return "04 01 10 21 24|02 22";
            case 'B':
                return "04 00 10 21 12 02|12 23 14 04";
            case 'C':
                return "20 00 04 24";
            case 'D':
                return "00 04 14 23 21 10 00";
            case 'E':
                return "20 00 04 24|02 12";
            case 'F':
                return "20 00 04|02 12";
            case 'G':
                return "20 00 04 24 22 12";
            case 'H':
                return "00 04|20 24|02 22";
            case 'I':
                return "00 20|10 14|04 24";
            case 'J':
                return "20 23 14 04 03";
            case 'K':
                return "00 04|20 02 24";
            case 'L':
                return "00 04 24";
            case 'M':
                return "04 00 12 20 24";
            case 'N':
                return "04 00 24 20";
            case 'O':
                return "00 20 24 04 00";
            case 'P':
                return "04 00 20 22 02";
            case 'Q':
                return "00 20 24 04 00|13 24";
            case 'R':
                return "04 00 20 22 02|12 24";
            case 'S':
                return "20 00 02 22 24 04";
            case 'T':
                return "00 20|10 14";
            case 'U':
                return "00 04 24 20";
            case 'V':
                return "00 14 20";
            case 'W':
                return "00 04 12 24 20";
            case 'X':
                return "00 24|20 04";
            case 'Y':
                return "00 12 20|12 14";
            case 'Z':
                return "00 20 04 24";
            case '0':
                // The second polyline is a diagonal that tells the zero from the letter O.
                return "00 20 24 04 00|04 20";
            case '1':
                return "01 10 14|04 24";
            case '2':
                return "00 20 22 02 04 24";
            case '3':
                return "00 20 24 04|02 22";
            case '4':
                return "00 02 22|20 24";
            case '5':
                return "20 00 02 22 24 04";
            case '6':
                return "20 00 04 24 22 02";
            case '7':
                return "00 20 14";
            case '8':
                return "00 20 24 04 00|02 22";
            case '9':
                return "22 02 00 20 24 04";
            case '.':
                // Dots are short upright strokes, since a polyline of a single point would give no
                // stroke at all.
                return "13 14";
            case ',':
                return "13 04";
            case '!':
                return "10 12|13 14";
            case '?':
                return "00 20 22 12 13";
            case '-':
                return "02 22";
            case ':':
                return "11 12|13 14";
            case '\'':
                return "10 11";
            case '/':
                return "04 20";
            case '+':
                return "02 22|11 13";
            case '=':
                return "01 21|03 23";
            default:
                // The space ends up here too: an empty string draws nothing, but the caller still
                // moves on by a cell.
                return "";
            }
        }
    } // namespace

    std::vector<LinePoint2> StrokeText(const std::string& text, float left, float top, float size)
    {
        std::vector<LinePoint2> points;
        for (size_t i = 0; i < text.size(); ++i)
        {
            // The position comes from the byte index, so a character of two UTF-8 bytes takes two
            // empty cells.
            const float cellLeft = left + float(i) * size;
            // Columns 0..2 fall at 0.2, 0.5 and 0.8 of the cell's width, and rows 0..4 at 0.1 to
            // 0.9 of its height, which leaves a gap between neighbours. With left and top 0 and
            // size 10, point "24" of the second character is x = 10 + 8 = 18, y = -9.
            auto at = [&](char column, char row)
            {
                return LinePoint2{cellLeft + (0.2f + 0.3f * float(column - '0')) * size,
                                  top - (0.1f + 0.2f * float(row - '0')) * size, 0};
            };
            const char* glyph = Glyph(text[i]);
            bool started = false;
            LinePoint2 last;
            // Walk the glyph: "CR" points, ' ' between points of a polyline, '|' between polylines.
            for (const char* p = glyph; *p;)
            {
                if (*p == '|')
                {
                    // Forgetting the previous point keeps a stroke from joining two polylines.
                    started = false;
                    ++p;
                    continue;
                }
                if (*p == ' ')
                {
                    ++p;
                    continue;
                }
                // Two characters are read and skipped at once, so every point in the table must
                // have both digits; a lone digit at the end would carry p past the terminator.
                const LinePoint2 next = at(p[0], p[1]);
                p += 2;
                if (started)
                {
                    // Inner points are stored twice, as the end of one stroke and the start of the
                    // next: "00 04 24" gives 00, 04, 04, 24. A polyline of n points so adds 2 * (n
                    // - 1) entries.
                    points.push_back(last);
                    points.push_back(next);
                }
                last = next;
                started = true;
            }
        }
        return points;
    }
} // namespace kits::lines

#pragma once
// The line-drawing kit's stroke letters: a text as straight strokes, two points each, for a
// line of pairs. Each character takes a square cell `size` pixels wide and high, side by side to
// the right from the top-left corner given (y grows upwards, so the cell lies below it); its
// strokes join points of a 3 x 5 grid inside the cell.
//
// Letters (either case), digits, the space and . , ! ? - : ' / + = have strokes; any other
// character leaves its cell empty. Thread: any; no state.

#include "platform/kits/LineMesh.h"

#include <string>
#include <vector>

namespace kits::lines
{
    // The strokes' ends, in pairs, in order of the characters.
    std::vector<LinePoint2> StrokeText(const std::string& text, float left, float top, float size);
} // namespace kits::lines

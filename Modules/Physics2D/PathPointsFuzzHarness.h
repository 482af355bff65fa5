#pragma once
// Outside path points through everything a polygon collider does with them: clipping (union
// and gap closing), decomposition into solver pieces, and one world step with the pieces as
// a static ground under a falling box. Input: records of a point count (1 byte) followed by
// that many (x, y) pairs of little-endian floats; a short record ends the input.

#include <cstddef>
#include <cstdint>

namespace PathPointsFuzz
{
    // The number of solver pieces made.
    int RunPathPoints(const uint8_t* data, size_t size);
} // namespace PathPointsFuzz

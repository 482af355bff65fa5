#pragma once
// The arithmetic of the studio's small scene helpers, kept apart from the behaviours so it can
// be checked without an engine: the camera zoom step, the quadratic smoothing pass, the spline
// through handles and the touch drag step.
//
// Pure functions; main thread or any.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <vector>

namespace studio
{
    struct ZoomStep
    {
        bool applied = false; // false: nothing changes
        Vector3f position;    // the framed object's new position
        float size = 0.0f;    // the camera's new orthographic size
    };

    // One zoom step of `amount` towards `point` for an object at `position` framed by a camera
    // of orthographic size `size`: the object moves 1 / (size x amount) of the way to the point,
    // the size becomes size - amount clamped to [minSize, maxSize]. A positive amount zooms in.
    // An amount or size of 0 (the factor would be infinite) or a non-finite factor changes
    // nothing.
    ZoomStep ZoomTowards(const Vector3f& position, const Vector3f& point, float size, float amount, float minSize,
                         float maxSize);

    // The quadratic smoothing pass, in place: for i = 1 .. n - 2 in order, with t = i / n,
    // points[i] = (1 - t)^2 points[i - 1] + 2 (1 - t) t points[i] + t^2 points[i + 1] (points[i - 1]
    // already smoothed). Lists of up to two points stay as they are.
    void SmoothQuadratic(std::vector<Vector3f>& points);

    // The most positions a spline path gives: a far handle at a fine spacing would otherwise
    // ask for billions of samples.
    constexpr size_t kMaxPathPoints = 1 << 16;

    // The path through `points`: per-axis curves keyed at times 0 .. n - 1 with smoothed
    // tangents (weight 0); each segment gives its start point and m - 1 samples at t = k / m + j,
    // m the integer part of the segment's length over `spacing`; the last point as it is.
    // A spacing that is not positive or finite gives the points alone; samples stop at
    // kMaxPathPoints in all.
    std::vector<Vector3f> CurvePath3D(const std::vector<Vector3f>& points, float spacing);
    // The same over (x, y), lengths measured with z = 0.
    std::vector<Vector2f> CurvePath2D(const std::vector<Vector2f>& points, float spacing);

    // True when some position differs from the previous one at the same index by the engine's
    // vector inequality (squared distance of at least 9.9999994e-11). Lengths must be equal.
    bool AnyMoved(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& previous);

    // The logo intro's logo square on a W x H screen (GUI coordinates, y down): centred
    // across, a fifth of the height from the top, 0.6 H wide and high.
    struct GuiSquare
    {
        float x = 0, y = 0, size = 0;
    };
    inline GuiSquare LogoSquare(float width, float height)
    {
        return GuiSquare{0.5f * width - 0.3f * height, 0.2f * height, 0.6f * height};
    }

    // The touch drag step: the finger's movement in pixels times `speed` and the frame time.
    inline Vector3f TouchDragOffset(const Vector2f& delta, float speed, float frameTime)
    {
        return Vector3f(delta.x * speed * frameTime, delta.y * speed * frameTime, 0.0f);
    }
} // namespace studio

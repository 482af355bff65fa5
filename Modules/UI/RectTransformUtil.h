#pragma once
// Pixel snapping of UI elements and the screen-point test against a rectangle.
//
// Snapping works in the space of a reference canvas (the topmost pixel-perfect canvas
// above the element): `elementToReference` takes the element's local space there, the
// point is moved onto the grid origin + floor((p - origin) * scale + 0.5) / scale and
// taken back. The canvas-facing forms (PixelAdjustPoint / PixelAdjustRect) decide whether
// snapping applies and find the reference; the plain forms only do the arithmetic.
//
// Threading: main thread for the canvas-facing forms; the others are pure.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct Ray;
class Camera;
class Transform;

namespace UI
{
    class Canvas;
    class RectTransform;

    Vector2f SnapPointToPixels(const Vector2f& point, const Matrix4x4f& elementToReference, const Vector2f& origin,
                               float scale);
    // Snaps the four edge midpoints and rebuilds the rectangle from the snapped left,
    // bottom, right and top.
    Rectf SnapRectToPixels(const Rectf& rect, const Matrix4x4f& elementToReference, const Vector2f& origin,
                           float scale);

    // corners in world space, in the order (x, y), (x, y + h), (x + w, y + h), (x + w, y).
    // Overlay form: the point against the corners' x and y; on an edge counts as inside.
    bool PointInQuad2D(const Vector2f& point, const Vector3f corners[4]);
    // Camera form: the ray against the quad's two triangles.
    bool RayHitsQuad(const Ray& ray, const Vector3f corners[4]);

    // The canvas-facing forms. Snapping applies only with an element and a canvas that is
    // pixel perfect, not in world space, under a root of non-zero scale factor; otherwise
    // the input comes back unchanged (a null element's rectangle is all zero).
    Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
    Rectf PixelAdjustRect(RectTransform* element, Canvas* canvas);
    // False without a rectangle; the camera form with a camera, the overlay form without.
    bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera);
} // namespace UI

/*
 * Rounds element-space points and rectangles onto a canvas pixel grid, and tests screen points
 * against a rectangle's world corners. For snapping, SnappingApplies gates the work,
 * ReferenceSpace supplies the matrix and grid origin, and the plain functions go into reference
 * space, round there and return through the inverse. For hit tests, PointInRectangle builds the
 * corners once and passes them to the ray test or the flat test. No state is kept between calls.
 */
#include "Modules/UI/RectTransformUtil.h"

#include "Modules/UI/Canvas.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Math/Vector4.h"

#include <algorithm>
#include <cmath>

namespace UI
{
    namespace
    {
        // (x, y, z) of m × (p, 1), divided by w when w is not (nearly) 0, else zero.
        Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
        {
            const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
            // Dividing by a w this close to 0 would give huge or infinite coordinates, so such a
            // point becomes the zero vector.
            if (std::fabs(v.w) > 0.0000001f)
                return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
            return Vector3f(0, 0, 0);
        }

        // Snaps in reference space, keeping z; returns the element-space point.
        Vector2f Snap(const Vector2f& point, const Matrix4x4f& toReference, const Matrix4x4f& fromReference,
                      const Vector2f& origin, float scale)
        {
            Vector3f v = ProjectPoint(toReference, Vector3f(point.x, point.y, 0.0f));
            // Adding 0.5 before the floor rounds to the nearest grid line, halves upwards: with
            // origin 0 and scale 2, 10.3 gives floor(21.1) / 2 = 10.5. The scale must not be 0,
            // because it is a divisor.
            v.x = origin.x + std::floor((v.x - origin.x) * scale + 0.5f) / scale;
            v.y = origin.y + std::floor((v.y - origin.y) * scale + 0.5f) / scale;
            const Vector3f back = ProjectPoint(fromReference, v);
            return Vector2f(back.x, back.y);
        }

        // The segment lives in world space; the screen point is taken at z = 0, so a quad
        // off that plane (a camera canvas tested without its camera) has no edge hits.
        float SegmentDistance(const Vector3f& p, const Vector3f& a, const Vector3f& b)
        {
            const Vector3f ab = b - a;
            const float length2 = Dot(ab, ab);
            // A segment of zero length has no direction to divide by; t = 0 then measures the
            // distance to a.
            float t = length2 > 0.0f ? Dot(p - a, ab) / length2 : 0.0f;
            // The clamp keeps the nearest point between a and b. From (0, 0) to (10, 0), the point
            // (13, 4) has t = 1.3, cut to 1, so its distance is 5 and not 4.
            t = std::min(std::max(t, 0.0f), 1.0f);
            return Magnitude(a + ab * t - p);
        }
    } // namespace

    Vector2f SnapPointToPixels(const Vector2f& point, const Matrix4x4f& elementToReference, const Vector2f& origin,
                               float scale)
    {
        Matrix4x4f inverse;
        Matrix4x4f::Invert_Full(elementToReference, inverse);
        return Snap(point, elementToReference, inverse, origin, scale);
    }

    Rectf SnapRectToPixels(const Rectf& r, const Matrix4x4f& elementToReference, const Vector2f& origin, float scale)
    {
        Matrix4x4f inverse;
        Matrix4x4f::Invert_Full(elementToReference, inverse);
        // Each snapped midpoint gives just one coordinate of the result. At scale 1 with an
        // identity matrix, x = 0.3 and width 10.4 put the edges at 0.3 and 10.7, which snap to 0
        // and 11, so the width becomes 11 although 10.4 alone would round to 10.
        const Vector2f left = Snap(Vector2f(r.x, r.y + r.height * 0.5f), elementToReference, inverse, origin, scale);
        const Vector2f bottom = Snap(Vector2f(r.x + r.width * 0.5f, r.y), elementToReference, inverse, origin, scale);
        const Vector2f right =
            Snap(Vector2f(r.x + r.width, r.y + r.height * 0.5f), elementToReference, inverse, origin, scale);
        const Vector2f top =
            Snap(Vector2f(r.x + r.width * 0.5f, r.y + r.height), elementToReference, inverse, origin, scale);
        return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
    }

    bool PointInQuad2D(const Vector2f& p, const Vector3f corners[4])
    {
        bool inside = false;
        for (int i = 0, j = 3; i < 4; j = i++)
        {
            const Vector3f& a = corners[i];
            const Vector3f& b = corners[j];
            // Toggles for each edge crossed to the right of p. The first test also rejects
            // horizontal edges, so the division by b.y - a.y never sees 0. It must stay first.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        if (inside)
            return true;
        // For an upright rectangle the crossings count the left and bottom edges but not the right
        // and top ones. The distance test adds those, for points whose computed distance is
        // exactly 0.
        const Vector3f onScreen(p.x, p.y, 0.0f);
        float nearest = INFINITY;
        for (int i = 0, j = 3; i < 4; j = i++)
            nearest = std::min(nearest, SegmentDistance(onScreen, corners[j], corners[i]));
        return nearest == 0.0f;
    }

    bool RayHitsQuad(const Ray& ray, const Vector3f corners[4])
    {
        // The triangles share the diagonal from corner 0 to corner 2, so they cover the quad only
        // if the corners run around its outline.
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }

    namespace
    {
        bool SnappingApplies(Transform* element, Canvas* canvas)
        {
            // The null checks come first because the later terms use canvas, and both callers
            // dereference their pointers once this returns true. The scale test protects the
            // division in Snap.
            return element != nullptr && canvas != nullptr && canvas->GetRenderMode() != kRenderModeWorld &&
                   canvas->GetScaleFactor() != 0.0f && canvas->GetPixelPerfect();
        }

        // The topmost pixel-perfect canvas reached from `canvas` through pixel-perfect parents.
        Canvas& ReferenceCanvas(Canvas& canvas)
        {
            Canvas* reference = &canvas;
            // The walk stops at the first parent that is not pixel perfect, even if a canvas
            // further up is.
            while (reference->GetParentCanvas() != nullptr && reference->GetParentCanvas()->GetPixelPerfect())
                reference = reference->GetParentCanvas();
            return *reference;
        }

        Transform* TransformOf(Canvas& canvas)
        {
            GameObject* gameObject = canvas.GetGameObjectPtr();
            return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        }

        bool ReferenceSpace(Transform& element, Canvas& canvas, Matrix4x4f& toReference, Vector2f& origin)
        {
            Transform* reference = TransformOf(ReferenceCanvas(canvas));
            if (reference == nullptr)
                return false;
            // The right-hand matrix applies first: element space to world, then world to the
            // reference's local space.
            toReference = reference->GetWorldToLocalMatrix() * element.GetLocalToWorldMatrix();
            origin = Vector2f(0, 0);
            // The grid is anchored at the reference rectangle's x and y; without a RectTransform
            // it stays at (0, 0).
            if (RectTransform* rect = dynamic_kolvi_object_cast<RectTransform>(reference))
                origin = Vector2f(rect->GetRect().x, rect->GetRect().y);
            return true;
        }
    } // namespace

    Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
    {
        Matrix4x4f toReference;
        Vector2f origin;
        if (!SnappingApplies(element, canvas) || !ReferenceSpace(*element, *canvas, toReference, origin))
            return point;
        // The scale comes from the canvas passed in, while the matrix and origin come from the
        // reference canvas, which may be a parent.
        return SnapPointToPixels(point, toReference, origin, canvas->GetScaleFactor());
    }

    Rectf PixelAdjustRect(RectTransform* element, Canvas* canvas)
    {
        // This check has to precede GetRect; the one in SnappingApplies would come too late.
        if (element == nullptr)
            return Rectf(0, 0, 0, 0);
        const Rectf rect = element->GetRect();
        Matrix4x4f toReference;
        Vector2f origin;
        if (!SnappingApplies(element, canvas) || !ReferenceSpace(*element, *canvas, toReference, origin))
            return rect;
        return SnapRectToPixels(rect, toReference, origin, canvas->GetScaleFactor());
    }

    bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera)
    {
        if (rect == nullptr)
            return false;
        const Rectf r = rect->GetRect();
        const Matrix4x4f toWorld = rect->GetLocalToWorldMatrix();
        Vector3f corners[4] = {toWorld.MultiplyPoint3(Vector3f(r.x, r.y, 0)),
                               toWorld.MultiplyPoint3(Vector3f(r.x, r.y + r.height, 0)),
                               toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y + r.height, 0)),
                               toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y, 0))};
        // With a camera the screen point becomes a world-space ray. Without one, the corners'
        // world x and y are compared with the screen point directly.
        if (camera != nullptr)
            return RayHitsQuad(camera->ScreenPointToRay(screenPoint), corners);
        return PointInQuad2D(screenPoint, corners);
    }
} // namespace UI

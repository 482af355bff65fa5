#pragma once
// KolviEngine.Plane: a unit normal and the distance term; a point p lies on the plane
// when Dot(normal, p) + distance = 0. Passed by value (16 bytes). Any thread.

#include "KolviEngine/Ray.h"

namespace KolviEngine
{
    struct Plane
    {
        XK_STRUCT(Plane)
        Vector3 m_Normal;
        float m_Distance = 0;

        Plane() = default;
        // Through inPoint, facing the normalised inNormal.
        Plane(Vector3 inNormal, Vector3 inPoint);
        // Through three points, facing Cross(b - a, c - a) normalised.
        Plane(Vector3 a, Vector3 b, Vector3 c);

        Vector3 get_normal() const { return m_Normal; }
        float get_distance() const { return m_Distance; }
        // enter: the distance along the ray to the plane (0 for a ray parallel to it); true
        // only when that is positive.
        bool Raycast(Ray ray, float& enter) const;

        Ref<System::String> ToString() const;
    };
} // namespace KolviEngine

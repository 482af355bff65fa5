#pragma once
// KolviEngine.Ray: an origin and a normalised direction, passed by value. Any thread.

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct Ray
    {
        XK_STRUCT(Ray)
        Vector3 m_Origin;
        Vector3 m_Direction;

        Ray() = default;
        // The direction is stored normalised (zero when shorter than 1e-05).
        Ray(Vector3 origin, Vector3 direction) : m_Origin(origin), m_Direction(direction.get_normalized()) {}

        Vector3 get_origin() const { return m_Origin; }
        void set_origin(Vector3 value) { m_Origin = value; }
        Vector3 get_direction() const { return m_Direction; }
        void set_direction(Vector3 value) { m_Direction = value.get_normalized(); }
        Vector3 GetPoint(float distance) const { return m_Origin + m_Direction * distance; }

        Ref<System::String> ToString() const;
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.Bounds: an axis-aligned box as its centre and half-size (extents), passed
// by value with the layout of the engine's box. `==` compares centre and extents with
// the Vector3 tolerance; Equals compares them exactly. Any thread.

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct Bounds
    {
        XK_STRUCT(Bounds)
        Vector3 m_Center;
        Vector3 m_Extents;

        Bounds() = default;
        Bounds(Vector3 center, Vector3 size) : m_Center(center), m_Extents(size * 0.5f) {}

        Vector3 get_center() const { return m_Center; }
        void set_center(Vector3 value) { m_Center = value; }
        Vector3 get_extents() const { return m_Extents; }
        Vector3 get_size() const { return m_Extents * 2.0f; }
        void set_size(Vector3 value) { m_Extents = value * 0.5f; }
        Vector3 get_min() const { return m_Center - m_Extents; }
        void set_min(Vector3 value) { SetMinMax(value, get_max()); }
        Vector3 get_max() const { return m_Center + m_Extents; }
        void set_max(Vector3 value) { SetMinMax(get_min(), value); }

        void SetMinMax(Vector3 min, Vector3 max);
        void Encapsulate(Vector3 point);
        void Encapsulate(Bounds bounds);

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Bounds other) const { return m_Center.Equals(other.m_Center) && m_Extents.Equals(other.m_Extents); }
        int32_t GetHashCode() const;
        Ref<System::String> ToString() const;
    };

    inline bool operator==(Bounds lhs, Bounds rhs)
    {
        return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
    }
    inline bool operator!=(Bounds lhs, Bounds rhs)
    {
        return !(lhs == rhs);
    }
} // namespace KolviEngine

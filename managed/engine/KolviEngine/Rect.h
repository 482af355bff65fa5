#pragma once
// KolviEngine.Rect: an axis-aligned rectangle as its minimum corner (x, y) and size
// (width, height, either may be negative), passed by value with the layout of the
// engine's rectangle. `==` compares the four floats exactly; Equals does too, with NaN
// equal to NaN. Lower edges are inside, upper edges outside. Any thread.

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct Rect
    {
        XK_STRUCT(Rect)
        float m_XMin = 0;
        float m_YMin = 0;
        float m_Width = 0;
        float m_Height = 0;

        Rect() = default;
        constexpr Rect(float x, float y, float width, float height)
            : m_XMin(x), m_YMin(y), m_Width(width), m_Height(height)
        {
        }
        constexpr Rect(Vector2 position, Vector2 size) : Rect(position.x, position.y, size.x, size.y) {}

        static Rect get_zero() { return Rect(0.0f, 0.0f, 0.0f, 0.0f); }
        static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax);

        float get_x() const { return m_XMin; }
        void set_x(float value) { m_XMin = value; }
        float get_y() const { return m_YMin; }
        void set_y(float value) { m_YMin = value; }
        float get_width() const { return m_Width; }
        void set_width(float value) { m_Width = value; }
        float get_height() const { return m_Height; }
        void set_height(float value) { m_Height = value; }
        Vector2 get_position() const { return Vector2(m_XMin, m_YMin); }
        Vector2 get_min() const { return Vector2(m_XMin, m_YMin); }
        Vector2 get_size() const { return Vector2(m_Width, m_Height); }
        Vector2 get_center() const { return Vector2(m_XMin + m_Width / 2.0f, m_YMin + m_Height / 2.0f); }
        Vector2 get_max() const { return Vector2(get_xMax(), get_yMax()); }

        float get_xMin() const { return m_XMin; }
        // Keeps the far edge.
        void set_xMin(float value);
        float get_yMin() const { return m_YMin; }
        void set_yMin(float value);
        float get_xMax() const { return m_XMin + m_Width; }
        void set_xMax(float value) { m_Width = value - m_XMin; }
        float get_yMax() const { return m_YMin + m_Height; }
        void set_yMax(float value) { m_Height = value - m_YMin; }

        bool Contains(Vector2 point) const;
        // z ignored.
        bool Contains(Vector3 point) const;
        // Strict on every edge: rectangles touching along an edge do not overlap.
        bool Overlaps(Rect other) const;
        // allowInverse: both rectangles are first turned to positive width and height.
        bool Overlaps(Rect other, bool allowInverse) const;
        static Rect OrderMinMax(Rect rect);

        bool Equals(Ref<System::Object> other) const;
        bool Equals(Rect other) const;
        int32_t GetHashCode() const;
        Ref<System::String> ToString() const;
    };

    inline bool operator==(Rect lhs, Rect rhs)
    {
        return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width &&
               lhs.m_Height == rhs.m_Height;
    }
    inline bool operator!=(Rect lhs, Rect rhs)
    {
        return !(lhs == rhs);
    }
} // namespace KolviEngine

#pragma once
// Plane geometry of the kit: points, sizes, rectangles, edge insets and affine
// transforms in view points (double precision, origin top left, y down).

namespace hk
{
    struct Point
    {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };

    struct Size
    {
        double width = 0, height = 0;
        bool operator==(const Size&) const = default;
    };

    struct Rect
    {
        Point origin;
        Size size;
        bool operator==(const Rect&) const = default;

        double minX() const { return origin.x; }
        double minY() const { return origin.y; }
        double maxX() const { return origin.x + size.width; }
        double maxY() const { return origin.y + size.height; }
        double midX() const { return origin.x + size.width * 0.5; }
        double midY() const { return origin.y + size.height * 0.5; }
        Point center() const { return {midX(), midY()}; }
        bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    };

    inline Rect MakeRect(double x, double y, double w, double h)
    {
        return Rect{{x, y}, {w, h}};
    }

    struct EdgeInsets
    {
        double top = 0, left = 0, bottom = 0, right = 0;
        bool operator==(const EdgeInsets&) const = default;
    };

    // [a b 0; c d 0; tx ty 1], applied to row vectors: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
    struct AffineTransform
    {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        bool operator==(const AffineTransform&) const = default;

        static AffineTransform Identity() { return {}; }
        static AffineTransform Rotation(double radians);
        bool isIdentity() const { return *this == AffineTransform{}; }
        // this followed by `then`.
        AffineTransform concat(const AffineTransform& then) const;
        // Returned unchanged when the transform is not invertible.
        AffineTransform inverted() const;
        Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    };
} // namespace hk

#pragma once
// Rectangle (x, y, width, height) with its origin at the minimum corner.
// Rectf (floats) and RectInt (32-bit ints) serialize as "x", "y", "width",
// "height".

#include "Runtime/Math/Vector2.h"

template <class T> class RectT
{
  public:
    T x, y, width, height;

    RectT() : x(0), y(0), width(0), height(0) {}
    RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    T GetXMin() const { return x; }
    T GetYMin() const { return y; }
    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    T GetWidth() const { return width; }
    T GetHeight() const { return height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }

    void Set(T inX, T inY, T inWidth, T inHeight)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
    }
    void SetXMin(T v)
    {
        T xmax = GetXMax();
        x = v;
        width = xmax - x;
    }
    void SetYMin(T v)
    {
        T ymax = GetYMax();
        y = v;
        height = ymax - y;
    }
    void SetXMax(T v) { width = v - x; }
    void SetYMax(T v) { height = v - y; }

    // Half-open: [xmin, xmax) x [ymin, ymax).
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    // Open overlap: rects that only share an edge do not overlap.
    bool Overlaps(const RectT& r) const
    {
        return r.GetXMax() > x && r.x < GetXMax() && r.GetYMax() > y && r.y < GetYMax();
    }

    // Clips this rect to clip; width and height never drop below 0.
    void Intersect(const RectT& clip)
    {
        T x0 = x > clip.x ? x : clip.x;
        T y0 = y > clip.y ? y : clip.y;
        T x1 = GetXMax() < clip.GetXMax() ? GetXMax() : clip.GetXMax();
        T y1 = GetYMax() < clip.GetYMax() ? GetYMax() : clip.GetYMax();
        x = x0;
        y = y0;
        width = x1 > x0 ? x1 - x0 : 0;
        height = y1 > y0 ? y1 - y0 : 0;
    }

    bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const RectT& r) const { return !(*this == r); }
};

class Rectf : public RectT<float>
{
  public:
    using RectT<float>::RectT;
    Rectf() {}
    Rectf(const RectT<float>& r) : RectT<float>(r) {}

    Vector2f GetPosition() const { return Vector2f(x, y); }
    Vector2f GetSize() const { return Vector2f(width, height); }
    Vector2f GetCenter() const { return Vector2f(x + width * 0.5f, y + height * 0.5f); }
    bool Contains(const Vector2f& p) const { return RectT<float>::Contains(p.x, p.y); }
    using RectT<float>::Contains;
};

typedef RectT<int> RectInt;

// x and y rounded to nearest; width and height from the rounded right and top
// edges, so that adjacent rects stay adjacent.
inline RectInt RoundRectToRectInt(const Rectf& r)
{
    int x0 = RoundfToInt(r.x);
    int y0 = RoundfToInt(r.y);
    int x1 = RoundfToInt(r.x + r.width);
    int y1 = RoundfToInt(r.y + r.height);
    return RectInt(x0, y0, x1 - x0, y1 - y0);
}

inline bool CompareApproximately(const Rectf& a, const Rectf& b, float epsilon = kEpsilon)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.width, b.width, epsilon) && CompareApproximately(a.height, b.height, epsilon);
}

typedef RectT<int32_t> RectInt;

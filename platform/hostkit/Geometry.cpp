/*
 * Builds, chains and inverts affine transforms under the row-vector convention, so in a.concat(b)
 * the transform a acts first.
 */
#include "platform/hostkit/Geometry.h"

#include <cmath>

namespace hk
{
    AffineTransform AffineTransform::Rotation(double radians)
    {
        // Quarter turns are snapped so that rotated sizes stay exact integers.
        double s = std::sin(radians), c = std::cos(radians);
        // In doubles the cosine of a quarter turn is about 6e-17, not 0.
        if (std::fabs(s) < 1e-12)
            s = 0;
        if (std::fabs(c) < 1e-12)
            c = 0;
        AffineTransform t;
        t.a = c;
        t.b = s;
        t.c = -s;
        t.d = c;
        return t;
    }

    AffineTransform AffineTransform::concat(const AffineTransform& m) const
    {
        AffineTransform r;
        r.a = a * m.a + b * m.c;
        r.b = a * m.b + b * m.d;
        r.c = c * m.a + d * m.c;
        r.d = c * m.b + d * m.d;
        // The first translation passes through m's linear part before m's own is added.
        r.tx = tx * m.a + ty * m.c + m.tx;
        r.ty = tx * m.b + ty * m.d + m.ty;
        return r;
    }

    AffineTransform AffineTransform::inverted() const
    {
        double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det))
            return *this;
        AffineTransform r;
        r.a = d / det;
        r.b = -b / det;
        r.c = -c / det;
        r.d = a / det;
        // The inverse translation is the negated original one, put through the inverted linear
        // part.
        r.tx = (c * ty - d * tx) / det;
        r.ty = (b * tx - a * ty) / det;
        return r;
    }
} // namespace hk

#pragma once
// KolviEngine.Matrix4x4: sixteen floats stored column by column (m00, m10,
// m20, m30, m01, ...), passed by value. Layout only.

#include "xk/object.h"

namespace KolviEngine
{
    struct Matrix4x4
    {
        XK_STRUCT(Matrix4x4)
        float m00 = 0, m10 = 0, m20 = 0, m30 = 0;
        float m01 = 0, m11 = 0, m21 = 0, m31 = 0;
        float m02 = 0, m12 = 0, m22 = 0, m32 = 0;
        float m03 = 0, m13 = 0, m23 = 0, m33 = 0;
    };
} // namespace KolviEngine

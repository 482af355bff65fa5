#pragma once
// KolviEngine.Bounds: an axis-aligned box as its centre and half-size, passed
// by value. Layout only.

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct Bounds
    {
        XK_STRUCT(Bounds)
        Vector3 m_Center;
        Vector3 m_Extents;
    };
} // namespace KolviEngine

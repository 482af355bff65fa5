#pragma once
// KolviEngine.Rect: position of the minimum corner and size, as floats, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Rect
    {
        XK_STRUCT(Rect)
        float m_XMin = 0;
        float m_YMin = 0;
        float m_Width = 0;
        float m_Height = 0;
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.RectInt: position of the minimum corner and size, as ints, passed by value. Layout only; the managed
// field transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct RectInt
    {
        XK_STRUCT(RectInt)
        int32_t m_XMin = 0;
        int32_t m_YMin = 0;
        int32_t m_Width = 0;
        int32_t m_Height = 0;
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.Vector2Int: two ints, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Vector2Int
    {
        XK_STRUCT(Vector2Int)
        int32_t m_X = 0;
        int32_t m_Y = 0;
    };
} // namespace KolviEngine

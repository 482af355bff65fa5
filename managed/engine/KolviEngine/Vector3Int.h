#pragma once
// KolviEngine.Vector3Int: three ints, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Vector3Int
    {
        XK_STRUCT(Vector3Int)
        int32_t m_X = 0;
        int32_t m_Y = 0;
        int32_t m_Z = 0;
    };
} // namespace KolviEngine

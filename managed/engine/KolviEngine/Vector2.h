#pragma once
// KolviEngine.Vector2: two floats, passed by value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Vector2
    {
        XK_STRUCT(Vector2)
        float x = 0;
        float y = 0;
    };
} // namespace KolviEngine

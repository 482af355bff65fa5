#pragma once
// KolviEngine.Vector3: three floats, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Vector3
    {
        XK_STRUCT(Vector3)
        float x = 0;
        float y = 0;
        float z = 0;
    };
} // namespace KolviEngine

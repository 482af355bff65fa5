#pragma once
// KolviEngine.Vector4: four floats, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Vector4
    {
        XK_STRUCT(Vector4)
        float x = 0;
        float y = 0;
        float z = 0;
        float w = 0;
    };
} // namespace KolviEngine

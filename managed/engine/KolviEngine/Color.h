#pragma once
// KolviEngine.Color: red, green, blue and alpha as floats, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Color
    {
        XK_STRUCT(Color)
        float r = 0;
        float g = 0;
        float b = 0;
        float a = 0;
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.Color32: red, green, blue and alpha as bytes, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct Color32
    {
        XK_STRUCT(Color32)
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        uint8_t a = 0;
    };
} // namespace KolviEngine

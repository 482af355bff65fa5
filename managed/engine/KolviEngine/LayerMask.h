#pragma once
// KolviEngine.LayerMask: a 32-bit mask of layers, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct LayerMask
    {
        XK_STRUCT(LayerMask)
        int32_t m_Mask = 0;
    };
} // namespace KolviEngine

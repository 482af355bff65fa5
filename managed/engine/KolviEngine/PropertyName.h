#pragma once
// KolviEngine.PropertyName: the 32-bit identifier of a property name, passed by value. Layout only; the managed field
// transfer and the bindings read it as the engine's matching native value.

#include "xk/object.h"

namespace KolviEngine
{
    struct PropertyName
    {
        XK_STRUCT(PropertyName)
        int32_t id = 0;
    };
} // namespace KolviEngine

#pragma once
// KolviEngine.BoundingSphere: a sphere as its centre and radius, passed by value and read by
// the engine's culling groups as four floats (x, y, z, radius). Any thread.

#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    struct BoundingSphere
    {
        XK_STRUCT(BoundingSphere)
        Vector3 position;
        float radius = 0;

        BoundingSphere() = default;
        BoundingSphere(Vector3 inPosition, float inRadius) : position(inPosition), radius(inRadius) {}
    };
    static_assert(sizeof(BoundingSphere) == 16, "culling groups read four floats a sphere");
} // namespace KolviEngine

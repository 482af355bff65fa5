#pragma once
// KolviEngine.BoundsInt: an integer box as its minimum corner and size, passed
// by value. Layout only.

#include "KolviEngine/Vector3Int.h"

namespace KolviEngine
{
    struct BoundsInt
    {
        XK_STRUCT(BoundsInt)
        Vector3Int m_Position;
        Vector3Int m_Size;
    };
} // namespace KolviEngine

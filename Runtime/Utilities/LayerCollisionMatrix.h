#pragma once
// The layer collision matrix of the physics settings: 32 rows of 32 bits, bit b of row a set
// when layers a and b collide. Shared by the 3D and 2D settings, which log their own errors
// for layers outside 0..31. Main thread.
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

namespace LayerCollisionMatrix
{
    inline constexpr int kLayerCount = 32;

    inline bool AreLayers(int layerA, int layerB)
    {
        return layerA >= 0 && layerA < kLayerCount && layerB >= 0 && layerB < kLayerCount;
    }

    // Both layers in 0..31.
    inline bool Ignores(const dynamic_array<uint32_t>& matrix, int layerA, int layerB)
    {
        return (matrix[layerA] & (1u << layerB)) == 0;
    }

    // Both rows, so the matrix stays symmetric. Both layers in 0..31.
    inline void SetIgnore(dynamic_array<uint32_t>& matrix, int layerA, int layerB, bool ignore)
    {
        for (auto [a, b] : {std::pair<int, int>{layerA, layerB}, std::pair<int, int>{layerB, layerA}})
        {
            if (ignore)
                matrix[a] &= ~(1u << b);
            else
                matrix[a] |= 1u << b;
        }
    }

    // A stored matrix of fewer layers lets the missing ones collide with everything; one of
    // more is cut.
    inline void Complete(dynamic_array<uint32_t>& matrix)
    {
        if (matrix.size() < size_t(kLayerCount))
            matrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
        else if (matrix.size() > size_t(kLayerCount))
            matrix.resize_uninitialized(kLayerCount);
    }
} // namespace LayerCollisionMatrix

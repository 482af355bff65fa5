#pragma once
// KolviEngine.ContactFilter2D (image "KolviEngine.Physics2DModule.dll"): which colliders a
// 2D query reports, passed whole (28 bytes) to the native queries: triggers, a layer mask,
// a depth range and a normal-angle range, each with its switch. CheckConsistency turns
// infinite or NaN depths into the largest finite floats, clamps the angles to
// [0, 359.9999] and orders both ranges. Any thread.

#include "xk/object.h"

#include <cstdint>

namespace KolviEngine
{
    struct ContactFilter2D
    {
        XK_STRUCT(ContactFilter2D)
        static constexpr float kNormalAngleUpperLimit = 359.9999f;

        bool useTriggers = false;
        bool useLayerMask = false;
        bool useDepth = false;
        bool useOutsideDepth = false;
        bool useNormalAngle = false;
        bool useOutsideNormalAngle = false;
        int32_t layerMask = 0;
        float minDepth = 0;
        float maxDepth = 0;
        float minNormalAngle = 0;
        float maxNormalAngle = 0;

        void SetLayerMask(int32_t mask);
        void SetDepth(float minimum, float maximum);
        void CheckConsistency();
        // Every field zero, then triggers as the 2D settings' query choice now, the mask and
        // the depth range (both switched on), made consistent.
        static ContactFilter2D CreateLegacyFilter(int32_t mask, float minimum, float maximum);
    };
} // namespace KolviEngine

#pragma once
// The animation set of a clip list: every distinct animated target (a transform's
// position, rotation or scale; a float, integer or object-reference property) gets one slot
// of a value array, and every clip gets tables saying which of its curves feeds which slot.
// Transform values that are constant across all clips (constant curves of one value) are
// recorded with their values so evaluation can skip them; animated ones come first.
//
// Built from the clips' generic bindings and muscle clip constants; it does not bind to
// scene objects (the animator does that later). Owned by whoever builds it, through the
// allocator it passes. Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"

#include <cstdint>
#include <vector>

class AnimationClip;
class RuntimeBaseAllocator;
template <class T> class PPtr;
namespace ravelon
{
    struct ValueArrayConstant;
}

namespace ravelon
{
    namespace animation
    {
        struct TransformBindingKey
        {
            uint32_t path;
            uint32_t attribute;
        };

        struct AnimationSetClip
        {
            const AnimationClip* clip = nullptr;
            int32_t totalCurveCount = 0;
            int16_t* positionCurves = nullptr;
            int16_t* quaternionCurves = nullptr;
            int16_t* eulerCurves = nullptr;
            int16_t* eulerOrders = nullptr;
            int16_t* scaleCurves = nullptr;
            int16_t* floatCurves = nullptr;
            int16_t* discreteCurves = nullptr;
            int16_t* discreteIsPPtr = nullptr;
            const void* pptrCurveMapping = nullptr;
        };

        struct AnimationSet
        {
            uint32_t clipCount = 0;
            AnimationSetClip* clips = nullptr;
            ValueArrayConstant* valueConstant = nullptr;
            int32_t gravityWeightIndex = -1;
            int32_t fixedCount = -1;
            bool hasRootMotionCurves = false;
            // Slot counts per kind.
            uint32_t positionCount = 0, rotationCount = 0, scaleCount = 0, floatCount = 0, intCount = 0, pptrCount = 0;
        };

        struct AnimationSetBindings
        {
            uint64_t floatBindingCount = 0;
            GenericBinding* floatBindings = nullptr;
            uint64_t intBindingCount = 0;
            GenericBinding* intBindings = nullptr;
            uint64_t pptrBindingCount = 0;
            GenericBinding* pptrBindings = nullptr;
            uint64_t animatedTransformCount = 0;
            uint64_t transformBindingCount = 0;
            TransformBindingKey* transformBindings = nullptr;
            uint64_t constantValueCount = 0;
            float* constantValues = nullptr;
            AnimationSet* animationSet = nullptr;
        };

        // Never fails; null clips and clips without a built constant contribute nothing.
        AnimationSetBindings* CreateAnimationSetBindings(const AnimationClip* const* clips, size_t count,
                                                         RuntimeBaseAllocator& allocator);
        AnimationSetBindings* CreateAnimationSetBindingsFromClipRefs(const std::vector<int32_t>& clipIDs,
                                                                     RuntimeBaseAllocator& allocator);
        void FreeAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator);

        // The set with `count` clip slots (zeroed records, no constant, gravity -1, fixed -1).
        AnimationSet* CreateClipBindingArray(uint32_t count, RuntimeBaseAllocator& allocator);
        void DestroyClipBindingArray(AnimationSet* set, RuntimeBaseAllocator& allocator);
    } // namespace animation
} // namespace ravelon

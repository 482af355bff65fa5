#pragma once
// What ties an animation set (every curve of every clip an animator plays, merged into one
// value layout) to the objects below the animator's transform: one bound target per value of
// the layout, the default values read from those targets when they were bound, and the value
// indices of the animator's own transform. After each evaluation the animator writes the
// evaluated values back through these records.
//
// Paths: every transform below the root is found by the CRC-32 of its "/"-joined path under
// the root (the root itself has the empty path, hash 0); the first transform of a path wins.
//
// Write-back compares every value with the stored one and writes (and reports) only what
// changed. The transform writer works on the hierarchy's record directly, flagging the
// changed parts on the transform and its descendants, so it may run in a job that owns the
// hierarchy (it keeps its targets' record slots until a transform anywhere moves); the property writers call engine
// setters and run on the main thread. A plain property changed by a writer gets its object's AwakeFromLoad once per run
// of bindings with the same target; properties written through a custom binding, and the active state, report nothing.
//
// Ownership: everything is allocated through the caller's ravelon allocator and freed with
// DestroyAnimatorBindings. Bindings keep raw pointers to scene objects: the animator rebinds
// when its hierarchy or clips change, and a bound object that is destroyed meanwhile unbinds
// its entries at once (an object event on each target, main thread).

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
class RuntimeBaseAllocator;
class Transform;
struct TransformAccess;
namespace ravelon
{
    struct ValueArray;
    namespace animation
    {
        struct AnimationSetBindings;
    }
} // namespace ravelon

struct AnimatorBindings
{
    // Per transform curve of the set, in value order: bind type = the curve kind (1 position,
    // 2 rotation, 3 scale, 4 Euler), target object = the transform (null when the path is
    // not found); value index = the index in the kind's group.
    uint32_t transformCount = 0;
    BoundCurve* transforms = nullptr;
    int32_t* transformValueIndex = nullptr;
    uint32_t floatCount = 0;
    BoundCurve* floats = nullptr;
    // Integer curves, then object-reference curves, in the set's integer group.
    uint32_t discreteCount = 0;
    BoundCurve* discretes = nullptr;
    uint32_t pptrCount = 0;
    BoundCurve* pptrs = nullptr;
    // Values of the targets when they were bound (the set's layout).
    ravelon::ValueArray* defaults = nullptr;
    // Value indices animating the root's own position, rotation and scale (-1: none).
    int32_t rootPosition = -1;
    int32_t rootRotation = -1;
    int32_t rootScale = -1;
    // Per transform curve: where its transform's working data lived at `accessVersion` (the
    // transforms' access version). The transform write takes them again once the version
    // moved on, and reads no transform object while it holds; nothing else touches them.
    mutable TransformAccess* transformAccess = nullptr;
    mutable uint64_t accessVersion = 0;
};

// Only the curves of `root` itself (its position, rotation and scale); whether one changed.
bool WriteAnimatorRootValues(const AnimatorBindings& bindings, const ravelon::ValueArray& values, uint64_t extra,
                             const Transform* root);

// The CRC-32 of a transform's path below `root` (0 for the root itself).
uint32_t AnimatorPathHash(const Transform& root, const Transform& transform);

// Null when the allocator refuses. Targets that do not exist leave their records unbound.
AnimatorBindings* CreateAnimatorBindings(const ravelon::animation::AnimationSetBindings& set, Transform& root,
                                         RuntimeBaseAllocator& allocator);
void DestroyAnimatorBindings(AnimatorBindings* bindings, RuntimeBaseAllocator& allocator);

// The bound targets' current values into `values` (the set's layout); unbound entries keep
// what they hold.
void ReadAnimatorValues(const AnimatorBindings& bindings, ravelon::ValueArray& values);

// Transforms: unchanged values are left alone; `extraSystems` is ORed into every change. The
// root transform is skipped when `skipRoot` (root motion moves it), all but its scale unless
// `skipRootScale`. True when any changed.
// Runs on the main thread or in a job that owns the hierarchy (the caller completed its fence).
bool WriteAnimatorTransformValues(const AnimatorBindings& bindings, const ravelon::ValueArray& values,
                                  uint64_t extraSystems, const Transform* skipRoot, bool skipRootScale = true);

// Floats, then integers, then object references (main thread). Appends every object that got
// an AwakeFromLoad to `notified`, in call order, when given.
void WriteAnimatorPropertyValues(const AnimatorBindings& bindings, const ravelon::ValueArray& values,
                                 dynamic_array<Object*>* notified = nullptr);

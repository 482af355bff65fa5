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
// DestroyAnimationSetBindings. Bindings keep raw pointers to scene objects: the animator rebinds
// when its hierarchy or clips change, and a bound object that is destroyed meanwhile unbinds
// its entries at once (an object event on each target, main thread).

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
class RuntimeBaseAllocator;
class Transform;
struct TransformAccess;
struct TransformHierarchy;
namespace ravelon
{
    struct ValueArray;
    struct ValueArrayConstant;
    namespace skeleton
    {
        struct Skeleton;
        struct SkeletonPose;
    } // namespace skeleton
    namespace animation
    {
        struct AnimationSet;
        struct AnimationSetBindings;
        struct AvatarConstant;
        struct BindingValueSet;
        struct ClipTransformCurveIndex;
    } // namespace animation
} // namespace ravelon

// What the write of a clip's samples reads of one transform curve, side by side: its target's
// working data (as TransformAccess), its value index, its kind and the target.
struct AnimatorTransformSlot
{
    TransformHierarchy* hierarchy = nullptr;
    uint32_t index = 0;
    int32_t valueIndex = -1;
    Transform* target = nullptr;
    // The curve kind, kUnbound for a curve without a target.
    uint32_t kind = 0;
};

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
    // Values of the targets when they were bound, in the layout of `valueSet` (its default
    // values; owned by the value set).
    ravelon::ValueArray* defaults = nullptr;
    ravelon::animation::BindingValueSet* valueSet = nullptr;
    // Without a transform hierarchy: per exposed transform of the avatar bindings, 1 when a
    // scale curve animates its node or an ancestor (then its scale is written too).
    uint32_t exposedCount = 0;
    uint8_t* exposedScaleMask = nullptr;
    // The constant-clip optimisation cut every constant transform curve, and the value layout
    // lost their entries.
    bool constantCurvesDropped = false;
    // Value indices animating the root's own position, rotation and scale (-1: none).
    int32_t rootPosition = -1;
    int32_t rootRotation = -1;
    int32_t rootScale = -1;
    // Per transform curve: where its transform's working data lived at `accessVersion` (the
    // transforms' access version). The transform write takes them again once the version
    // moved on, and reads no transform object while it holds; nothing else touches them.
    mutable TransformAccess* transformAccess = nullptr;
    // The same curves' slots, taken with the accesses.
    mutable AnimatorTransformSlot* transformSlots = nullptr;
    mutable uint64_t accessVersion = 0;
};

namespace ravelon
{
    namespace animation
    {
        // One transform of the hierarchy below an animator, as the builders see it.
        struct TransformPath
        {
            uint32_t pathHash = 0;
            Transform* transform = nullptr;
            // The avatar skeleton node of this path, -1 when none.
            int32_t skeletonNode = -1;
        };

        // How CollectTransformPaths finds a path's skeleton node: by the skeleton's node IDs
        // (the node's path below the avatar's root, for a full hierarchy), or by the avatar's
        // node name IDs (a node's own name, what a stripped hierarchy keeps as the root's
        // children).
        enum TransformPathLookup : int32_t
        {
            kLookupBySkeletonID = 0,
            kLookupByNameID = 1
        };

        // A transform kept below an animator without a transform hierarchy; it follows the
        // global pose of its driving node (its own node, or its skinned mesh's root bone).
        struct ExposedTransform
        {
            Transform* transform = nullptr;
            int32_t skeletonNode = -1;
            int32_t drivingNode = -1;
        };

        // What ties the avatar's skeleton to the objects: one transform per node that the human
        // needs (with a transform hierarchy), or the exposed transforms (without one).
        struct AvatarBindings
        {
            uint64_t nodeCount = 0;
            Transform** nodeTransforms = nullptr;
            int32_t rootObjectID = 0;
            uint64_t exposedCount = 0;
            ExposedTransform* exposedTransforms = nullptr;
            // The avatar skeleton's pose as read from the bound transforms (null when no nodes).
            skeleton::SkeletonPose* pose = nullptr;
        };

        // Value indices of the transform curves that animate one avatar skeleton node.
        struct SkeletonValueIndex
        {
            int32_t positionIndex = -1;
            int32_t rotationIndex = -1;
            int32_t scaleIndex = -1;
        };

        // The value layout an animator evaluates (the animation set's, less the constant
        // transform curves the optimisation dropped), its default values, and per avatar node
        // the curves that animate it.
        struct BindingValueSet
        {
            ValueArrayConstant* valueLayout = nullptr;
            ValueArray* defaultValues = nullptr;
            SkeletonValueIndex* nodeValueIndex = nullptr;
            uint32_t nodeCount = 0;
            const AnimationSet* clipSet = nullptr;
        };

        enum BindingMode : int32_t
        {
            kTransformMode = 0, // curves found through the transforms of the hierarchy
            kAvatarMode = 1     // curves found through the avatar skeleton (no hierarchy)
        };

        // Pre-order from `transform` (the root first, path hash 0); `crc` is the running CRC
        // state of `transform`'s path (all ones for the root).
        void CollectTransformPaths(Transform& transform, uint32_t crc, dynamic_array<TransformPath>& paths,
                                   const AvatarConstant* avatar, TransformPathLookup lookup);

        // With a transform hierarchy: the avatar nodes a human needs (its bones and the
        // ancestors of its root) bound to their transforms. Null when the allocator refuses.
        AvatarBindings* CreateTransformBindings(Transform& root, const AvatarConstant* avatar,
                                                RuntimeBaseAllocator& allocator);
        // Without one: the root's children that name an avatar node or carry a skinned mesh
        // whose root bone does.
        AvatarBindings* CreateAvatarBindings(Transform& root, const AvatarConstant* avatar,
                                             RuntimeBaseAllocator& allocator);
        void DestroyAvatarBindings(AvatarBindings* bindings, RuntimeBaseAllocator& allocator);
        void InitSkeletonPoseFromTransforms(AvatarBindings& bindings);
        void RegisterAvatarBindingEvents(AvatarBindings& bindings);
        void UnregisterAvatarBindingEvents(AvatarBindings& bindings);
        // A destroyed target's entries become null.
        void OnAvatarBindingTargetEvent(void* userData, Object* sender, int kind);

        // The animation set bound over the transform hierarchy. Transform curves on a human
        // avatar's bones stay unbound (the human pose drives them); with `constantClip`,
        // trailing constant curves that equal their targets' values are cut. Null when the
        // allocator refuses; targets that do not exist leave their records unbound.
        ::AnimatorBindings* CreateAnimationSetBindings(const AnimationSetBindings& set, Transform& root,
                                                       const AvatarConstant* avatar, bool constantClip,
                                                       RuntimeBaseAllocator& allocator);
        // Bound without a transform hierarchy: no transform curve is written to a transform
        // (they pose the avatar skeleton, which the exposed transforms follow); property curves
        // reach the exposed transform of their skeleton node.
        ::AnimatorBindings* CreateAnimationSetBindingsWithoutHierarchy(const AnimationSetBindings& set, Transform& root,
                                                                       const AvatarConstant* avatar,
                                                                       const AvatarBindings& avatarBindings,
                                                                       bool constantClip,
                                                                       RuntimeBaseAllocator& allocator);
        void DestroyAnimationSetBindings(::AnimatorBindings* bindings, RuntimeBaseAllocator& allocator);
        void RegisterAnimationSetBindingEvents(::AnimatorBindings& bindings);
        void UnregisterAnimationSetBindingEvents(::AnimatorBindings& bindings);
        // A destroyed target's records become unbound.
        void OnAnimationSetBindingTargetEvent(void* userData, Object* sender, int kind);

        // The number of transform curves to keep: every curve up to the last constant one whose
        // value differs (by more than 1e-5) from its object's (transform mode) or its node's
        // default pose (avatar mode). `pathIndex` (transform mode) names each curve's path.
        uint64_t TrimDefaultConstantCurves(const AnimationSetBindings& set, const dynamic_array<TransformPath>& paths,
                                           const int32_t* pathIndex, const AvatarConstant* avatar, BindingMode mode);
        // The first `valueCount` entries of the layout, their default values, and a node value
        // index when the avatar has skeleton nodes.
        BindingValueSet* CreateBindingValueSet(const AnimationSet& clipSet, uint32_t valueCount,
                                               const AvatarConstant* avatar, RuntimeBaseAllocator& allocator);
        void DestroyBindingValueSet(BindingValueSet* valueSet, RuntimeBaseAllocator& allocator);
        void BuildSkeletonValueIndex(const AnimationSetBindings& set, const skeleton::Skeleton* skeleton,
                                     uint64_t count, const int32_t* pathIndex,
                                     const dynamic_array<TransformPath>& paths, BindingMode mode,
                                     SkeletonValueIndex* nodeValueIndex);
        void ReadDefaultValues(::AnimatorBindings& bindings, const AvatarConstant* avatar, BindingMode mode);

        // Without a transform hierarchy: the avatar's default pose with the evaluated transform
        // values of its nodes (`local`), composed along the skeleton (`global`, node 0 at the
        // root), written to each exposed transform relative to the root: position and rotation,
        // the scale too where the mask says so. Only what changed is written and reported;
        // whether any transform changed. Runs where the root's hierarchy may be written.
        bool WriteExposedTransforms(const AvatarBindings& avatarBindings, const ::AnimatorBindings& bindings,
                                    const AvatarConstant& avatar, const ValueArray& values,
                                    const skeleton::SkeletonPose* humanAvatarPose, skeleton::SkeletonPose& local,
                                    skeleton::SkeletonPose& global, uint64_t extraSystems);
    } // namespace animation
} // namespace ravelon

// Only the curves of `root` itself (its position, rotation and scale, found by the root's value
// indices; with `rootMotion` only its scale, root motion moving the rest); whether one changed.
bool WriteAnimatorRootValues(const AnimatorBindings& bindings, const ravelon::ValueArray& values, uint64_t extra,
                             const Transform* root, bool rootMotion = false);

// The CRC-32 of a transform's path below `root` (0 for the root itself).
uint32_t AnimatorPathHash(const Transform& root, const Transform& transform);

// The bound targets' current values into `values` (the set's layout); unbound entries keep
// what they hold.
void ReadAnimatorValues(const AnimatorBindings& bindings, ravelon::ValueArray& values);

// Transforms: unchanged values are left alone; `extraSystems` is ORed into every change. The
// root transform is skipped when `skipRoot` (root motion moves it), all but its scale unless
// `skipRootScale`. True when any changed.
// Runs on the main thread or in a job that owns the hierarchy (the caller completed its fence).
bool WriteAnimatorTransformValues(const AnimatorBindings& bindings, const ravelon::ValueArray& values,
                                  uint64_t extraSystems, const Transform* skipRoot, bool skipRootScale = true);
// The same writes (no root skipped) with the values one clip's samples give through its curve
// table (`sampled`, `curves`), the defaults for what it has no curve of, as ValuesFromClip would
// put them into values shaped like `shape`; the values themselves are not written.
bool WriteAnimatorTransformValuesFromClip(const AnimatorBindings& bindings, const ravelon::ValueArray& shape,
                                          const ravelon::ValueArray& defaults, const float* sampled,
                                          const ravelon::animation::ClipTransformCurveIndex& curves,
                                          uint64_t extraSystems);

// Floats, then object references, then discrete values (main thread). Within each group a run
// of changes to one object wakes it once (AwakeFromLoad), values left unchanged in between
// included, and every group wakes its last object before the next starts. Appends every object
// that got an AwakeFromLoad to `notified`, in call order, when given.
void WriteAnimatorPropertyValues(const AnimatorBindings& bindings, const ravelon::ValueArray& values,
                                 dynamic_array<Object*>* notified = nullptr);

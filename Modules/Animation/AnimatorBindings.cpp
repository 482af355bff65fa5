/*
 * Binds the curves of an animation set and the nodes of an avatar skeleton to live scene objects,
 * then moves values between those objects and value arrays. Builders hash the transform paths
 * below a root, match them to the curves' path hashes and number transform curves per group of
 * position, quaternion and scale. That numbering is shared by the value arrays, the root indices
 * and the skeleton index, so unbound curves still use up a number. Records register for their
 * targets' destroy events, which clear the matching entries, and must unregister before they are
 * freed.
 */
#include "Modules/Animation/AnimatorBindings.h"

#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <vector>

namespace
{
    // A transform without a game object gives an empty name, so the path hash still has a string
    // to work on and that segment of the path is simply empty.
    const char* NameOf(const Transform& transform)
    {
        const GameObject* go = transform.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    // A blended or hand-set value need not be of unit length: stored as it is, it would scale
    // the transform's matrix along with turning it.
    Quaternionf ToRotation(const ravelon::float4& q)
    {
        const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // The comparison is negated so that NaN lands here too, since any ordering test on NaN is
        // false. Such input and a zero quaternion both become the identity, which avoids dividing
        // by a zero length.
        if (!(length2 > 1e-30f))
            return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        // For example (0, 0, 0, 2) has a squared length of 4 and a length of 2, and comes out as
        // (0, 0, 0, 1).
        const float length = std::sqrt(length2);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }

    // A position in a hierarchy's storage, flagged with its descendants; false when unchanged.
    inline bool WriteStoredPosition(TransformHierarchy& r, uint32_t index, const Vector3f& v, uint64_t extra)
    {
        TransformTRS& trs = r.localTRS[index];
        // An equal value returns before any system is flagged, so a held pose raises no change
        // work, and the callers learn from the result that nothing moved.
        if (trs.t == v)
            return false;
        trs.t = v;
        // Most animated transforms are leaves: their subtree is themselves.
        if (r.subtreeSizes[index] == 1)
            r.FlagSlot(int32_t(index), r.selfChangeSystems | r.positionChangeSystems | extra);
        else
            r.FlagSubtree(int32_t(index), r.selfChangeSystems | r.positionChangeSystems | extra,
                          r.positionChangeSystems | extra);
        return true;
    }

    // Writes one part of a transform and flags it with its descendants; false when unchanged.
    bool WriteTransformPart(Transform& transform, TransformAccess access, uint32_t kind, const ravelon::float4& value,
                            uint64_t extra)
    {
        // The setters used in this branch take no system mask, so `extra` has an effect only on
        // transforms that live in a hierarchy's storage.
        if (access.hierarchy == nullptr)
        {
            // Without storage the serialized fields are the live values (main thread only).
            switch (kind)
            {
            case kBindTransformPosition:
            {
                const Vector3f v(value.x, value.y, value.z);
                if (transform.GetSerializedLocalPosition() == v)
                    return false;
                transform.SetLocalPosition(v);
                return true;
            }
            // Both kinds carry a quaternion here, because euler curves are numbered in the
            // quaternion group of the value array. One path therefore serves them both.
            case kBindTransformRotation:
            case kBindTransformEuler:
            {
                // The normalized rotation is what gets compared, not the raw value. An input that
                // differs from the stored rotation by a positive scale factor normalizes back to
                // it and is not seen as a change, apart from rounding.
                const Quaternionf q = ToRotation(value);
                if (transform.GetSerializedLocalRotation() == q)
                    return false;
                transform.SetLocalRotation(q);
                return true;
            }
            case kBindTransformScale:
            {
                const Vector3f v(value.x, value.y, value.z);
                if (transform.GetSerializedLocalScale() == v)
                    return false;
                transform.SetLocalScale(v);
                return true;
            }
            default:
                return false;
            }
        }
        TransformHierarchy& r = *access.hierarchy;
        TransformTRS& trs = r.localTRS[access.index];
        const int32_t slot = int32_t(access.index);
        switch (kind)
        {
        case kBindTransformPosition:
            return WriteStoredPosition(r, access.index, Vector3f(value.x, value.y, value.z), extra);
        case kBindTransformRotation:
        case kBindTransformEuler:
        {
            const Quaternionf q = ToRotation(value);
            if (trs.q == q)
                return false;
            trs.q = q;
            // The slot itself is flagged for rotation only, as turning it leaves its own position
            // alone. The mask for the slots below it adds position, because they swing around the
            // turned parent.
            r.FlagSubtree(slot, r.selfChangeSystems | r.rotationChangeSystems | extra,
                          r.positionChangeSystems | r.rotationChangeSystems | extra);
            return true;
        }
        case kBindTransformScale:
        {
            const Vector3f v(value.x, value.y, value.z);
            if (trs.s == v)
                return false;
            trs.s = v;
            // Called once the new scale is stored and only when it differs from the old one. The
            // position and rotation writes leave the transform type alone.
            r.UpdateTransformType(slot);
            // The mask for the descendants names all three parts, since a parent's scale carries
            // into the placement of everything below it.
            r.FlagSubtree(slot, r.selfChangeSystems | r.scaleChangeSystems | extra,
                          r.positionChangeSystems | r.rotationChangeSystems | r.scaleChangeSystems | extra);
            return true;
        }
        default:
            return false;
        }
    }

    using ravelon::ToFloat3;
    using ravelon::ToFloat4;

    // The value of a transform curve of `kind` at `index` of its group; false when outside.
    bool TransformValue(const ravelon::ValueArray& values, uint32_t kind, int32_t index, ravelon::float4& out)
    {
        // A negative index means that no curve of this kind exists for the target. `out` is left
        // untouched on every false return, so callers must test the result before they use the
        // value.
        if (index < 0)
            return false;
        const uint32_t k = uint32_t(index);
        switch (kind)
        {
        case kBindTransformPosition:
            // The index is checked against the count of its own group, because the three groups
            // have separate arrays and a valid position index may lie outside the scales.
            if (k >= values.m_PositionCount)
                return false;
            out = ToFloat4(values.m_PositionValues[k]);
            return true;
        case kBindTransformRotation:
        case kBindTransformEuler:
            if (k >= values.m_QuaternionCount)
                return false;
            out = values.m_QuaternionValues[k];
            return true;
        case kBindTransformScale:
            if (k >= values.m_ScaleCount)
                return false;
            out = ToFloat4(values.m_ScaleValues[k]);
            return true;
        default:
            return false;
        }
    }

    // Calls AwakeFromLoad on `pending` when a change lands on another object, and at the end
    // of its group: values left as they were, and writes that report nothing, leave the run of
    // the object before them open.
    struct AwakeCoalescer
    {
        // The object changed last whose wake-up is still owed, or null when nothing is
        // outstanding.
        Object* pending = nullptr;
        // Optional list that receives each object after it was woken. An object that was woken
        // more than once appears that many times.
        dynamic_array<Object*>* notified = nullptr;

        // The instance is meant to live for exactly one group of writes: its destructor wakes the
        // last object, so the scope that holds it decides when that happens.
        explicit AwakeCoalescer(dynamic_array<Object*>* list) : notified(list) {}
        ~AwakeCoalescer() { Flush(); }
        void Changed(Object* target)
        {
            // Only runs of the same object are merged. Changes to A, A, B, A wake A when B
            // arrives, B when A returns, and A again at the end, which makes three calls for four
            // changes.
            if (pending != nullptr && pending != target)
                Flush();
            pending = target;
        }
        void Flush()
        {
            if (pending == nullptr)
                return;
            Object* object = pending;
            // Cleared before the call, so that the object is no longer owed a wake-up while its
            // own code runs, and a later Flush finds nothing left to do.
            pending = nullptr;
            GenericAnimationBindingCache::AwakeFromLoadAfterAnimation(*object);
            if (notified != nullptr)
                notified->push_back(object);
        }
    };

    // Tells which numeric targets need their object woken after a write. Other bound kinds are
    // still written by WriteNumericGroup but never reach the coalescer.
    bool IsPlainValue(const BoundCurve& bound)
    {
        return bound.targetType == kBindFloat || bound.targetType == kBindBool || bound.targetType == kBindInt ||
               bound.targetType == kBindEnum;
    }
} // namespace

// Hashes the names from just below `root` down to `transform`, joined by slashes, in the same form
// CollectTransformPaths produces. The two must stay in step, because hashes are compared for
// equality to find a curve's target.
uint32_t AnimatorPathHash(const Transform& root, const Transform& transform)
{
    std::vector<const Transform*> chain;
    // Walks upward, so the chain is in reverse order. If `root` is not an ancestor, the walk ends
    // at the topmost parent and the hash covers the whole path from there.
    for (const Transform* t = &transform; t != nullptr && t != &root; t = t->GetParent())
        chain.push_back(t);
    // The root itself has an empty path and hashes to 0.
    if (chain.empty())
        return 0;
    uint32_t state = CRC32::kInitial;
    // Goes from the highest ancestor down to the transform. For Hips/Spine the chain is {Spine,
    // Hips}: i = 1 adds "Hips" without a slash, then i = 0 adds "/" and "Spine".
    for (size_t i = chain.size(); i-- > 0;)
    {
        if (i + 1 != chain.size())
            state = CRC32::Update(state, "/");
        state = CRC32::Update(state, NameOf(*chain[i]));
    }
    // The running state is inverted only at the end. Inverting it between segments would give a
    // different hash from that of the joined string.
    return ~state;
}

namespace ravelon
{
    namespace animation
    {
        namespace
        {
            // Visits the bound curves of all four arrays, so that registering, unregistering and
            // clearing cover the same entries. An array added to the record has to be added here
            // as well, or its targets would not be watched.
            template <class Body> void ForEachBoundCurve(::AnimatorBindings& b, Body body)
            {
                for (uint32_t i = 0; i < b.transformCount; ++i)
                    body(b.transforms[i]);
                for (uint32_t i = 0; i < b.floatCount; ++i)
                    body(b.floats[i]);
                for (uint32_t i = 0; i < b.discreteCount; ++i)
                    body(b.discretes[i]);
                for (uint32_t i = 0; i < b.pptrCount; ++i)
                    body(b.pptrs[i]);
            }

            void Watch(Object* target, ObjectEventCallback callback, void* record, bool watch)
            {
                if (target == nullptr)
                    return;
                if (!watch)
                    target->RemoveEvent(callback, record);
                else if (!target->HasEvent(callback, record))
                    target->AddEvent(callback, record);
            }

            // Folds a missing avatar and an avatar without a skeleton into one null result, so
            // that callers have a single case to test.
            const skeleton::Skeleton* AvatarSkeleton(const AvatarConstant* avatar)
            {
                return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
            }

            // The first three values index the three-element counter arrays used below. kNoGroup
            // is 3, one past their end, so it has to be ruled out before any counter is touched.
            enum ValueGroup : int32_t
            {
                kPositionGroup = 0,
                kQuaternionGroup = 1,
                kScaleGroup = 2,
                kNoGroup = 3
            };

            // Maps a curve kind to the array that holds its value. Rotation and euler share a
            // group and so one numbering: the kinds rotation, euler, rotation get the indices 0, 1
            // and 2.
            ValueGroup GroupOf(uint32_t kind)
            {
                switch (kind)
                {
                case kBindTransformPosition:
                    return kPositionGroup;
                case kBindTransformRotation:
                case kBindTransformEuler:
                    return kQuaternionGroup;
                case kBindTransformScale:
                    return kScaleGroup;
                default:
                    return kNoGroup;
                }
            }

            int32_t FirstPathWithHash(const dynamic_array<TransformPath>& paths, uint32_t hash)
            {
                // The paths are in depth-first order, parent before children. Siblings with the
                // same name hash alike, and the one visited first takes the curve.
                for (size_t i = 0; i < paths.size(); ++i)
                    if (paths[i].pathHash == hash)
                        return int32_t(i);
                return -1;
            }

            Transform* FirstTransformOfNode(const dynamic_array<TransformPath>& paths, int32_t node)
            {
                // Callers must rule out a node of -1 first, because transforms that match no
                // skeleton node carry -1 themselves and would be returned for it.
                for (const TransformPath& path : paths)
                    if (path.skeletonNode == node)
                        return path.transform;
                return nullptr;
            }

            bool HumanNode(const AvatarConstant* avatar, int32_t node)
            {
                // Nodes outside the reverse index count as not human, as does every node when the
                // avatar has no human. The later lookup relies on this range check.
                if (avatar == nullptr || !avatar->HasHuman() || node < 0 ||
                    uint32_t(node) >= avatar->m_HumanSkeletonReverseIndexCount)
                    return false;
                const int32_t* toHuman = avatar->m_HumanSkeletonReverseIndexArray.Get();
                // The reverse index goes from avatar node to human bone, with -1 for nodes that
                // belong to no human bone.
                return toHuman != nullptr && toHuman[node] != -1;
            }

            // The record and all its arrays in one block.
            ::AnimatorBindings* AllocateSetBindings(uint32_t transforms, uint32_t floats, uint32_t discretes,
                                                    uint32_t pptrs, uint32_t exposed, RuntimeBaseAllocator& allocator)
            {
                struct Part
                {
                    size_t size, align;
                };
                // The order of these parts must match the order in which the arrays are carved out
                // below. Each part adds the padding its alignment needs at that offset, so a
                // different order could need more room than was counted.
                const Part parts[] = {
                    {sizeof(::AnimatorBindings), alignof(::AnimatorBindings)},
                    {sizeof(BoundCurve) * transforms, alignof(BoundCurve)},
                    {sizeof(int32_t) * transforms, alignof(int32_t)},
                    {sizeof(TransformAccess) * transforms, alignof(TransformAccess)},
                    {sizeof(AnimatorTransformSlot) * transforms, alignof(AnimatorTransformSlot)},
                    {sizeof(BoundCurve) * floats, alignof(BoundCurve)},
                    {sizeof(BoundCurve) * pptrs, alignof(BoundCurve)},
                    {sizeof(BoundCurve) * discretes, alignof(BoundCurve)},
                    {exposed, 1},
                };
                size_t size = 0;
                // The padding is worked out from the running size before the part's own bytes are
                // added. At a size of 20, a part with an alignment of 8 adds 4 bytes of padding
                // and then its own size.
                for (const Part& part : parts)
                    size += memory::RoundUpAmount(size, part.align) + part.size;
                // One allocation holds the record and its arrays, so DestroyAnimationSetBindings
                // returns them with a single Deallocate. The value set is allocated apart and has
                // to be destroyed on its own.
                void* block = allocator.Allocate(size, 64);
                if (block == nullptr)
                    return nullptr;
                std::memset(block, 0, size);
                memory::InPlaceAllocator carve(block, size);
                ::AnimatorBindings* b = New<::AnimatorBindings>(carve);
                b->transformCount = transforms;
                b->floatCount = floats;
                b->discreteCount = discretes;
                b->pptrCount = pptrs;
                b->exposedCount = exposed;
                // Arrays with a count of zero are not carved at all, so code that uses them must
                // go by the counts or test the pointer.
                if (transforms != 0)
                {
                    b->transforms = NewArray<BoundCurve>(carve, transforms);
                    b->transformValueIndex = NewArray<int32_t>(carve, transforms);
                    b->transformAccess = NewArray<TransformAccess>(carve, transforms);
                    b->transformSlots = NewArray<AnimatorTransformSlot>(carve, transforms);
                }
                if (floats != 0)
                    b->floats = NewArray<BoundCurve>(carve, floats);
                if (pptrs != 0)
                    b->pptrs = NewArray<BoundCurve>(carve, pptrs);
                if (discretes != 0)
                    b->discretes = NewArray<BoundCurve>(carve, discretes);
                if (exposed != 0)
                    b->exposedScaleMask = NewArray<uint8_t>(carve, exposed, 1);
                return b;
            }

            // Per group a counter from 0; a curve bound to the root gives the root its group's
            // index. `boundToRoot(i)` says whether curve i is.
            template <class BoundToRoot>
            void FindRootIndices(const AnimationSetBindings& set, uint64_t count, ::AnimatorBindings& b,
                                 BoundToRoot boundToRoot)
            {
                int32_t counters[3] = {0, 0, 0};
                int32_t* roots[3] = {&b.rootPosition, &b.rootRotation, &b.rootScale};
                for (uint64_t i = 0; i < count; ++i)
                {
                    const ValueGroup group = GroupOf(set.transformBindings[i].attribute);
                    if (group == kNoGroup)
                        continue;
                    // When several curves of one group are bound to the root, the last one wins.
                    // For position on A, rotation on the root and position on the root,
                    // rootRotation becomes 0 and rootPosition becomes 1.
                    if (boundToRoot(i))
                        *roots[group] = counters[group];
                    // Counted for curves that are not bound to the root too, since the index is a
                    // place in the value array and not a count of root curves.
                    ++counters[group];
                }
            }

            // Float, discrete and PPtr curves through the binding cache, onto the transform
            // `find` gives for a path hash (none: unbound).
            template <class Find>
            void BindGenericCurves(const AnimationSetBindings& set, ::AnimatorBindings& b, Find find)
            {
                GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get();
                auto bind = [&](const GenericBinding& binding, BoundCurve& bound, bool pptr)
                {
                    // Reset first, so that every early return below leaves a plainly unbound entry
                    // which the readers and writers skip.
                    bound = BoundCurve();
                    Transform* target = find(binding.path);
                    // A curve without a target stays in its array as unbound. Removing it would
                    // shift the later curves away from their values, which are matched by
                    // position.
                    if (target == nullptr || cache == nullptr)
                        return;
                    if (pptr)
                        cache->BindPPtrCurve(binding, *target, bound);
                    else
                        cache->BindFloatCurve(binding, *target, bound);
                };
                for (uint32_t i = 0; i < b.floatCount; ++i)
                    bind(set.floatBindings[i], b.floats[i], false);
                for (uint32_t i = 0; i < b.discreteCount; ++i)
                    bind(set.intBindings[i], b.discretes[i], false);
                for (uint32_t i = 0; i < b.pptrCount; ++i)
                    bind(set.pptrBindings[i], b.pptrs[i], true);
            }

            uint32_t ValueCount(const AnimationSetBindings& set, uint64_t kept, bool dropped)
            {
                // Trimmed curves leave the value layout only when the whole constant tail was
                // dropped. With 20 entries and 8 transform curves of which 5 are animated, keeping
                // 5 gives 17 entries, while keeping 6 leaves all 20.
                const uint32_t entries = set.animationSet->valueConstant->m_Count;
                const uint64_t cut = dropped ? set.transformBindingCount - kept : 0;
                // The comparison guards the unsigned subtraction: a cut as large as the entry
                // count or larger gives 0 instead of wrapping around.
                return cut < entries ? uint32_t(entries - cut) : 0;
            }

            // The value set, the default values and the node index: the parts every builder
            // finishes with.
            bool FinishSetBindings(::AnimatorBindings& b, const AnimationSetBindings& set, uint32_t valueCount,
                                   const AvatarConstant* avatar, RuntimeBaseAllocator& allocator)
            {
                // On failure nothing is stored but a null value set, and the caller destroys the
                // record, whose teardown accepts a value set that was never made.
                b.valueSet = CreateBindingValueSet(*set.animationSet, valueCount, avatar, allocator);
                if (b.valueSet == nullptr)
                    return false;
                // Only an alias for quick access. The array belongs to the value set and is freed
                // with it, so it must not be freed through `defaults`.
                b.defaults = b.valueSet->defaultValues;
                return true;
            }

            // Constant transform curves that are kept hold their constant in every clip, which the
            // clips do not sample: their default is that constant.
            void ApplyConstantDefaults(::AnimatorBindings& b, const AnimationSetBindings& set, uint64_t kept)
            {
                ValueArray* defaults = b.defaults;
                // `counters` follows the numbering in the value array, while `c` is the read
                // offset into the packed constants. The two advance at different times.
                uint32_t counters[3] = {0, 0, 0};
                uint32_t c = 0;
                for (uint64_t i = 0; i < kept; ++i)
                {
                    const uint32_t kind = set.transformBindings[i].attribute;
                    const ValueGroup group = GroupOf(kind);
                    if (group == kNoGroup)
                        continue;
                    // Animated curves are counted before they are skipped. Otherwise the first
                    // constant position curve would overwrite the default of the first animated
                    // one.
                    const uint32_t k = counters[group]++;
                    if (i < set.animatedTransformCount)
                        continue;
                    const uint32_t width = BoundCurveWidth(kind);
                    // Stops at the first curve whose constant would reach past the end of the
                    // packed values. The curves from there on keep the defaults read earlier.
                    if (c + width > set.constantValueCount)
                        break;
                    const float* v = set.constantValues + c;
                    // Moves past the constant even if no branch below stores it. A euler constant
                    // uses up its floats this way while its quaternion default stays as
                    // ReadDefaultValues left it.
                    c += width;
                    if (kind == kBindTransformPosition && k < defaults->m_PositionCount)
                        defaults->m_PositionValues[k] = float3(v[0], v[1], v[2], 0.0f);
                    else if (kind == kBindTransformRotation && k < defaults->m_QuaternionCount)
                        defaults->m_QuaternionValues[k] = float4(v[0], v[1], v[2], v[3]);
                    else if (kind == kBindTransformScale && k < defaults->m_ScaleCount)
                        defaults->m_ScaleValues[k] = float3(v[0], v[1], v[2], 0.0f);
                }
            }

            // Every builder tests this before it allocates, because ValueCount and
            // CreateBindingValueSet work from the value layout.
            bool SetIsUsable(const AnimationSetBindings& set)
            {
                return set.animationSet != nullptr && set.animationSet->valueConstant != nullptr;
            }
        } // namespace

        void CollectTransformPaths(Transform& transform, uint32_t crc, dynamic_array<TransformPath>& paths,
                                   const AvatarConstant* avatar, TransformPathLookup lookup)
        {
            TransformPath path;
            // `crc` is the running state for the path so far, and the stored hash is its inverse.
            // The uninverted state is what gets passed on to extend the path for the children.
            path.pathHash = ~crc;
            path.transform = &transform;
            if (lookup == kLookupBySkeletonID)
            {
                const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
                // Searches the skeleton's own ids for the full path hash, and gives -1 when the
                // avatar has no skeleton.
                path.skeletonNode =
                    avatarSkeleton != nullptr ? skeleton::SkeletonFindNode(*avatarSkeleton, path.pathHash) : -1;
            }
            else if (avatar != nullptr && avatar->m_SkeletonNameIDArray.Get() != nullptr)
            {
                const uint32_t* ids = avatar->m_SkeletonNameIDArray.Get();
                // The search ends at the first id that matches, because setting the node makes the
                // loop condition false. The position in the id array is taken as the skeleton
                // node.
                for (uint32_t i = 0; i < avatar->m_SkeletonNameIDCount && path.skeletonNode == -1; ++i)
                    if (ids[i] == path.pathHash)
                        path.skeletonNode = int32_t(i);
            }
            // Must be read before the push below. An empty list marks the first call, so callers
            // have to pass a fresh list for each root.
            const bool isRoot = paths.empty();
            paths.push_back(path);
            for (Transform* child : transform.GetChildren())
            {
                if (child == nullptr)
                    continue;
                // The root's name is not part of any path, so its direct children get no leading
                // slash. Below a root, Hips hashes as "Hips" and its child Spine as "Hips/Spine".
                uint32_t state = isRoot ? crc : CRC32::Update(crc, "/");
                state = CRC32::Update(state, NameOf(*child));
                CollectTransformPaths(*child, state, paths, avatar, lookup);
            }
        }

        // --- Avatar bindings ---

        AvatarBindings* CreateTransformBindings(Transform& root, const AvatarConstant* avatar,
                                                RuntimeBaseAllocator& allocator)
        {
            dynamic_array<TransformPath> paths(kMemTempAlloc);
            CollectTransformPaths(root, CRC32::kInitial, paths, avatar, kLookupBySkeletonID);
            AvatarBindings* b = New<AvatarBindings>(allocator, 8);
            if (b == nullptr)
                return nullptr;
            const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
            // Without a skeleton the record has no nodes: no pose is made, and the loops over
            // nodes do nothing.
            b->nodeCount = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;
            const GameObject* go = root.GetGameObjectPtr();
            b->rootObjectID = go != nullptr ? go->GetInstanceID() : 0;
            if (b->nodeCount != 0)
            {
                b->nodeTransforms = NewArray<Transform*>(allocator, b->nodeCount, alignof(Transform*));
                b->pose = skeleton::CreateSkeletonPose(*avatarSkeleton, allocator);
                if (b->nodeTransforms == nullptr || b->pose == nullptr)
                {
                    DestroyAvatarBindings(b, allocator);
                    return nullptr;
                }
                std::fill(b->nodeTransforms, b->nodeTransforms + b->nodeCount, nullptr);
            }
            // Maps human bones to avatar nodes. Without it the node transforms stay null, since
            // only human bones and the chain above them are selected below.
            const int32_t* toAvatar = avatar != nullptr ? avatar->m_HumanSkeletonIndexArray.Get() : nullptr;
            if (b->nodeCount != 0 && toAvatar != nullptr && avatar->m_HumanSkeletonIndexCount != 0)
            {
                // The human's bones and the chain from its root up to the skeleton's root.
                dynamic_array<uint8_t> selected(b->nodeCount, uint8_t(0), kMemTempAlloc);
                // Starts at the avatar node of the first human bone and follows the parents until
                // one is out of range. This takes in nodes above the human's root which are not
                // human bones themselves.
                for (int32_t n = toAvatar[0]; n >= 0 && uint64_t(n) < b->nodeCount;
                     n = avatarSkeleton->m_Node[n].m_ParentId)
                    selected[size_t(n)] = 1;
                for (uint32_t h = 0; h < avatar->m_HumanSkeletonIndexCount; ++h)
                    if (toAvatar[h] >= 0 && uint64_t(toAvatar[h]) < b->nodeCount)
                        selected[size_t(toAvatar[h])] = 1;
                // Each selected node takes the first transform whose path leads to it, and later
                // duplicates are passed over. Transforms without a node are ruled out before their
                // number is used as an index.
                for (const TransformPath& path : paths)
                    if (path.skeletonNode != -1 && selected[size_t(path.skeletonNode)] != 0 &&
                        b->nodeTransforms[path.skeletonNode] == nullptr)
                        b->nodeTransforms[path.skeletonNode] = path.transform;
            }
            // Runs after the transforms are filled in, so the pose starts out from where the
            // selected bones stand at this moment.
            if (b->nodeCount != 0)
                InitSkeletonPoseFromTransforms(*b);
            RegisterAvatarBindingEvents(*b);
            return b;
        }

        AvatarBindings* CreateAvatarBindings(Transform& root, const AvatarConstant* avatar,
                                             RuntimeBaseAllocator& allocator)
        {
            // Looks the transforms up by name id instead of by the skeleton's path ids. The record
            // built here holds exposed transforms and no node transforms.
            dynamic_array<TransformPath> paths(kMemTempAlloc);
            CollectTransformPaths(root, CRC32::kInitial, paths, avatar, kLookupByNameID);
            AvatarBindings* b = New<AvatarBindings>(allocator, 8);
            if (b == nullptr)
                return nullptr;
            const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
            dynamic_array<ExposedTransform> kept(kMemTempAlloc);
            for (const TransformPath& path : paths)
            {
                // Only direct children of the root qualify. Their local space is the root's space,
                // which is what lets WriteExposedTransforms store values of the global pose as
                // local ones.
                if (path.transform->GetParent() != &root)
                    continue;
                ExposedTransform exposed;
                exposed.transform = path.transform;
                // Both start out as the transform's own node. They part only when a skinned mesh
                // names another bone, in which case the driving node is the one whose pose is
                // followed.
                exposed.skeletonNode = exposed.drivingNode = path.skeletonNode;
                // A skinned mesh follows its mesh's root bone.
                const GameObject* go = path.transform->GetGameObjectPtr();
                const SkinnedMeshRenderer* skin = go != nullptr ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
                const Mesh* mesh = skin != nullptr ? skin->GetMesh() : nullptr;
                // A root bone hash of 0 counts as no root bone. If the bone is not in the
                // skeleton, the driving node stays the transform's own.
                if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0 && avatarSkeleton != nullptr)
                    if (const int32_t node = skeleton::SkeletonFindNode(*avatarSkeleton, mesh->GetRootBoneNameHash());
                        node != -1)
                        exposed.drivingNode = node;
                // A child without a node of its own is still kept if its mesh leads to one. With a
                // skeletonNode of -1 and a root bone at node 4, it is kept with a drivingNode of
                // 4.
                if (exposed.drivingNode != -1)
                    kept.push_back(exposed);
            }
            b->exposedCount = kept.size();
            if (!kept.empty())
            {
                b->exposedTransforms = NewArray<ExposedTransform>(allocator, kept.size(), alignof(ExposedTransform));
                if (b->exposedTransforms == nullptr)
                {
                    DestroyAvatarBindings(b, allocator);
                    return nullptr;
                }
                // The order is fixed from here on. The scale mask of an animation set record is
                // matched to these entries by position, so they must not be sorted or compacted
                // later.
                std::copy(kept.begin(), kept.end(), b->exposedTransforms);
            }
            RegisterAvatarBindingEvents(*b);
            return b;
        }

        void DestroyAvatarBindings(AvatarBindings* bindings, RuntimeBaseAllocator& allocator)
        {
            if (bindings == nullptr)
                return;
            // Comes first, because the registered callbacks hold the record's address and the
            // unregistering still reads the arrays that are freed next.
            UnregisterAvatarBindingEvents(*bindings);
            memory::DeallocateIfNotNull(bindings->nodeTransforms, allocator);
            memory::DeallocateIfNotNull(bindings->exposedTransforms, allocator);
            skeleton::DestroySkeletonPose(bindings->pose, allocator);
            Delete(bindings, allocator);
        }

        void InitSkeletonPoseFromTransforms(AvatarBindings& b)
        {
            if (b.pose == nullptr)
                return;
            // Bounded by both counts. A node without a transform keeps what the pose was created
            // with, and so does the scale of every node, as only position and rotation are copied.
            for (uint64_t i = 0; i < b.nodeCount && i < b.pose->m_Count; ++i)
                if (Transform* t = b.nodeTransforms[i])
                {
                    const Vector3f p = t->GetLocalPosition();
                    const Quaternionf q = t->GetLocalRotation();
                    b.pose->m_X[i].t = float3(p.x, p.y, p.z, 0.0f);
                    b.pose->m_X[i].q = float4(q.x, q.y, q.z, q.w);
                }
        }

        void RegisterAvatarBindingEvents(AvatarBindings& b)
        {
            // The record's address is the user data of each registration. A record must therefore
            // stay where it is for as long as it is registered.
            for (uint64_t i = 0; i < b.nodeCount; ++i)
                Watch(b.nodeTransforms[i], &OnAvatarBindingTargetEvent, &b, true);
            for (uint64_t i = 0; i < b.exposedCount; ++i)
                Watch(b.exposedTransforms[i].transform, &OnAvatarBindingTargetEvent, &b, true);
        }

        void UnregisterAvatarBindingEvents(AvatarBindings& b)
        {
            // Goes through the same arrays as the registration. Entries cleared by a destroy event
            // are null by now and are skipped by Watch.
            for (uint64_t i = 0; i < b.nodeCount; ++i)
                Watch(b.nodeTransforms[i], &OnAvatarBindingTargetEvent, &b, false);
            for (uint64_t i = 0; i < b.exposedCount; ++i)
                Watch(b.exposedTransforms[i].transform, &OnAvatarBindingTargetEvent, &b, false);
        }

        void OnAvatarBindingTargetEvent(void* userData, Object* sender, int kind)
        {
            // Other kinds of event pass through here without any effect. Only the destruction of a
            // target changes the record.
            if (kind != kObjectEventDestroy || userData == nullptr || sender == nullptr)
                return;
            AvatarBindings& b = *static_cast<AvatarBindings*>(userData);
            // Both arrays are searched to the end, so every entry for the transform is cleared and
            // not just the first. The entries keep their places, which the scale mask relies on.
            for (uint64_t i = 0; i < b.nodeCount; ++i)
                if (b.nodeTransforms[i] == sender)
                    b.nodeTransforms[i] = nullptr;
            for (uint64_t i = 0; i < b.exposedCount; ++i)
                if (b.exposedTransforms[i].transform == sender)
                    b.exposedTransforms[i].transform = nullptr;
        }

        // --- Animation set bindings ---

        ::AnimatorBindings* CreateAnimationSetBindings(const AnimationSetBindings& set, Transform& root,
                                                       const AvatarConstant* avatar, bool constantClip,
                                                       RuntimeBaseAllocator& allocator)
        {
            // Nothing has been allocated yet, so an unusable set needs no cleanup.
            if (!SetIsUsable(set))
                return nullptr;
            dynamic_array<TransformPath> paths(kMemTempAlloc);
            CollectTransformPaths(root, CRC32::kInitial, paths, avatar, kLookupBySkeletonID);
            const uint64_t count = set.transformBindingCount;
            dynamic_array<int32_t> pathIndex(size_t(count), kMemTempAlloc);
            for (uint64_t i = 0; i < count; ++i)
            {
                // The root is exempt from the test for human bones below, so its own curves stay
                // bound even when its path leads to a human node.
                int32_t found = FirstPathWithHash(paths, set.transformBindings[i].path);
                // A human bone follows the human pose, never a transform curve.
                if (found != -1 && paths[size_t(found)].transform != &root &&
                    HumanNode(avatar, paths[size_t(found)].skeletonNode))
                    found = -1;
                // A -1 keeps the curve's place in the list. The later steps read it as unbound but
                // still count the curve.
                pathIndex[size_t(i)] = found;
            }
            uint64_t kept = count;
            bool dropped = false;
            if (constantClip)
            {
                // Needs the finished path indices, as it compares each constant with the transform
                // the curve is bound to. Human bones were set to -1 above, so their constants
                // never cause a curve to be kept.
                kept = TrimDefaultConstantCurves(set, paths, pathIndex.data(), avatar, kTransformMode);
                // True when no constant curve survived, which includes a set that had none to
                // begin with. ValueCount then cuts the layout by the number of trimmed curves.
                dropped = kept == set.animatedTransformCount;
            }
            ::AnimatorBindings* b =
                AllocateSetBindings(uint32_t(kept), uint32_t(set.floatBindingCount), uint32_t(set.intBindingCount),
                                    uint32_t(set.pptrBindingCount), 0, allocator);
            if (b == nullptr)
                return nullptr;
            b->constantCurvesDropped = dropped;
            int32_t counters[3] = {0, 0, 0};
            for (uint32_t i = 0; i < b->transformCount; ++i)
            {
                const uint32_t kind = set.transformBindings[i].attribute;
                const ValueGroup group = GroupOf(kind);
                BoundCurve& bound = b->transforms[i];
                const int32_t found = pathIndex[i];
                if (group == kNoGroup)
                {
                    // A kind without a value array gets -1, which makes the readers and writers
                    // pass over it. It does not use up a number in any group.
                    b->transformValueIndex[i] = -1;
                    continue;
                }
                // Advanced even when no transform was found. If the second of three position
                // curves is unbound, the third still reads index 2.
                b->transformValueIndex[i] = counters[group]++;
                bound.targetType = kind;
                bound.targetObject = found != -1 ? paths[size_t(found)].transform : nullptr;
            }
            FindRootIndices(set, kept, *b, [&](uint64_t i) { return b->transforms[i].targetObject == &root; });
            BindGenericCurves(set, *b,
                              [&](uint32_t hash) -> Transform*
                              {
                                  const int32_t found = FirstPathWithHash(paths, hash);
                                  return found != -1 ? paths[size_t(found)].transform : nullptr;
                              });
            // Binding is complete by now but no events are registered yet. On failure the normal
            // teardown runs, which unregisters before it frees.
            if (!FinishSetBindings(*b, set, ValueCount(set, kept, dropped), avatar, allocator))
            {
                DestroyAnimationSetBindings(b, allocator);
                return nullptr;
            }
            // Uses the same count of kept curves and the same path indices as the loop above, so
            // that the skeleton's view and the bound curves point at the same values.
            BuildSkeletonValueIndex(set, AvatarSkeleton(avatar), kept, pathIndex.data(), paths, kTransformMode,
                                    b->valueSet->nodeValueIndex);
            RegisterAnimationSetBindingEvents(*b);
            // The order matters: the scene's current values are read first as defaults, and the
            // constants of the kept curves then replace them. Swapped, the scene values would wipe
            // out the constants.
            ReadDefaultValues(*b, avatar, kTransformMode);
            ApplyConstantDefaults(*b, set, kept);
            return b;
        }

        ::AnimatorBindings* CreateAnimationSetBindingsWithoutHierarchy(const AnimationSetBindings& set, Transform& root,
                                                                       const AvatarConstant* avatar,
                                                                       const AvatarBindings& avatarBindings,
                                                                       bool constantClip,
                                                                       RuntimeBaseAllocator& allocator)
        {
            if (!SetIsUsable(set))
                return nullptr;
            dynamic_array<TransformPath> paths(kMemTempAlloc);
            CollectTransformPaths(root, CRC32::kInitial, paths, avatar, kLookupByNameID);
            const uint64_t count = set.transformBindingCount;
            uint64_t kept = count;
            bool dropped = false;
            if (constantClip)
            {
                // No path indices are passed, because this mode compares the constants with the
                // avatar's default pose and not with transforms of the scene.
                kept = TrimDefaultConstantCurves(set, paths, nullptr, avatar, kAvatarMode);
                dropped = kept == set.animatedTransformCount;
            }
            ::AnimatorBindings* b =
                AllocateSetBindings(0, uint32_t(set.floatBindingCount), uint32_t(set.intBindingCount),
                                    uint32_t(set.pptrBindingCount), uint32_t(avatarBindings.exposedCount), allocator);
            if (b == nullptr)
                return nullptr;
            b->constantCurvesDropped = dropped;

            // A node is scaled when a scale curve animates it or an ancestor, except below the
            // human's bones, which the human pose never scales.
            const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
            const uint32_t nodes = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;
            dynamic_array<uint8_t> scaled(nodes, uint8_t(0), kMemTempAlloc);
            // Marks the nodes that have a scale curve of their own. The loop after this one
            // spreads the marks downward.
            for (uint64_t i = 0; i < count && nodes != 0; ++i)
                if (set.transformBindings[i].attribute == kBindTransformScale)
                    if (const int32_t node = skeleton::SkeletonFindNode(*avatarSkeleton, set.transformBindings[i].path);
                        node != -1)
                        scaled[size_t(node)] = 1;
            // A single pass is enough only because parents come before their children in the node
            // array. With a scale curve on node 2, its child 5 is marked, while a human bone 6
            // below node 5 is cleared and stops the spread.
            for (uint32_t u = 1; u < nodes; ++u)
            {
                const int32_t parent = avatarSkeleton->m_Node[u].m_ParentId;
                if (HumanNode(avatar, int32_t(u)))
                    scaled[u] = 0;
                else if (parent >= 0 && scaled[size_t(parent)] == 1)
                    scaled[u] = 1;
            }
            for (uint32_t e = 0; e < b->exposedCount; ++e)
            {
                // The mask goes by the transform's own node and not by the driving node. A
                // transform that is kept only for its mesh's root bone has no node here and gets
                // 0.
                const int32_t node = avatarBindings.exposedTransforms[e].skeletonNode;
                b->exposedScaleMask[e] = node >= 0 && uint32_t(node) < nodes ? scaled[size_t(node)] : 0;
            }

            // Once the constant tail is dropped its values are gone from the layout, so those
            // curves must not give the root an index. Otherwise all the curves are still numbered.
            FindRootIndices(set, dropped ? kept : count, *b,
                            [&](uint64_t i)
                            {
                                const int32_t found = FirstPathWithHash(paths, set.transformBindings[i].path);
                                return found != -1 && paths[size_t(found)].transform == &root;
                            });
            BindGenericCurves(set, *b,
                              [&](uint32_t hash) -> Transform*
                              {
                                  // The curve's hash is looked up in the skeleton, and the node
                                  // then leads to a transform matched by name id. A target can so
                                  // be found even if its present path no longer hashes to the
                                  // curve's path.
                                  const int32_t node = avatarSkeleton != nullptr
                                                           ? skeleton::SkeletonFindNode(*avatarSkeleton, hash)
                                                           : -1;
                                  return node != -1 ? FirstTransformOfNode(paths, node) : nullptr;
                              });
            if (!FinishSetBindings(*b, set, ValueCount(set, kept, dropped), avatar, allocator))
            {
                DestroyAnimationSetBindings(b, allocator);
                return nullptr;
            }
            BuildSkeletonValueIndex(set, avatarSkeleton, kept, nullptr, paths, kAvatarMode,
                                    b->valueSet->nodeValueIndex);
            RegisterAnimationSetBindingEvents(*b);
            ReadDefaultValues(*b, avatar, kAvatarMode);
            // Constants go in last here too, over the default pose that ReadDefaultValues has just
            // filled in.
            ApplyConstantDefaults(*b, set, kept);
            return b;
        }

        void DestroyAnimationSetBindings(::AnimatorBindings* bindings, RuntimeBaseAllocator& allocator)
        {
            if (bindings == nullptr)
                return;
            // Must precede the frees: it reads the bound curves, and a callback left behind would
            // later be handed the address of a freed record.
            UnregisterAnimationSetBindingEvents(*bindings);
            DestroyBindingValueSet(bindings->valueSet, allocator);
            // Frees the record together with its carved arrays, so none of those may be freed
            // singly.
            allocator.Deallocate(bindings);
        }

        void RegisterAnimationSetBindingEvents(::AnimatorBindings& b)
        {
            // Many curves can share one target. Watch asks HasEvent first, so the object holds a
            // single registration for this record.
            ForEachBoundCurve(b, [&b](BoundCurve& bound)
                              { Watch(bound.targetObject, &OnAnimationSetBindingTargetEvent, &b, true); });
        }

        void UnregisterAnimationSetBindingEvents(::AnimatorBindings& b)
        {
            // Needs the bound targets as they are, so entries must not be reset before this has
            // run.
            ForEachBoundCurve(b, [&b](BoundCurve& bound)
                              { Watch(bound.targetObject, &OnAnimationSetBindingTargetEvent, &b, false); });
        }

        // A bound object that is destroyed leaves its entries unbound at once: the writers skip
        // them and never touch the freed object.
        void OnAnimationSetBindingTargetEvent(void* userData, Object* sender, int kind)
        {
            if (kind != kObjectEventDestroy || userData == nullptr || sender == nullptr)
                return;
            ::AnimatorBindings& b = *static_cast<::AnimatorBindings*>(userData);
            // One object may be behind many curves, so all the entries are searched. The curve's
            // value index is kept apart from the entry and stays as it was, so the numbering of
            // the other curves does not move.
            ForEachBoundCurve(b,
                              [sender](BoundCurve& bound)
                              {
                                  if (bound.targetObject == sender)
                                      bound = BoundCurve();
                              });
            // The transform slots are taken again from the entries before the next write (no
            // access version is 0).
            b.accessVersion = 0;
        }

        uint64_t TrimDefaultConstantCurves(const AnimationSetBindings& set, const dynamic_array<TransformPath>& paths,
                                           const int32_t* pathIndex, const AvatarConstant* avatar, BindingMode mode)
        {
            // Animated curves come first in the set and are always kept. The result is the length
            // of a prefix, so trimming can only shorten the tail.
            uint64_t result = set.animatedTransformCount;
            const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
            const skeleton::SkeletonPose* defaultPose = avatar != nullptr ? avatar->m_DefaultPose.Get() : nullptr;
            // Read offset into the packed constants of the curves, which lie one after the other
            // in curve order.
            uint64_t f = 0;
            for (uint64_t i = set.animatedTransformCount; i < set.transformBindingCount; ++i)
            {
                const uint32_t kind = set.transformBindings[i].attribute;
                const uint32_t n = BoundCurveWidth(kind);
                float v[4] = {0, 0, 0, 0};
                bool known = false;
                // Here the reference value is the transform's present local state. The other
                // branch takes it from the avatar's default pose.
                if (mode == kTransformMode)
                {
                    const int32_t found = pathIndex != nullptr ? pathIndex[i] : -1;
                    if (found != -1)
                    {
                        Transform& t = *paths[size_t(found)].transform;
                        const Vector3f p = t.GetLocalPosition(), s = t.GetLocalScale();
                        const Quaternionf q = t.GetLocalRotation();
                        known = true;
                        switch (kind)
                        {
                        case kBindTransformPosition:
                            v[0] = p.x, v[1] = p.y, v[2] = p.z;
                            break;
                        case kBindTransformRotation:
                            v[0] = q.x, v[1] = q.y, v[2] = q.z, v[3] = q.w;
                            break;
                        case kBindTransformScale:
                            v[0] = s.x, v[1] = s.y, v[2] = s.z;
                            break;
                        case kBindTransformEuler:
                        {
                            const Vector3f e = QuaternionToEuler(q, kOrderZXY) * 57.295776f;
                            v[0] = e.x, v[1] = e.y, v[2] = e.z;
                            break;
                        }
                        default:
                            known = false;
                            break;
                        }
                    }
                }
                else if (avatarSkeleton != nullptr && defaultPose != nullptr)
                {
                    const int32_t node = skeleton::SkeletonFindNode(*avatarSkeleton, set.transformBindings[i].path);
                    if (node != -1 && uint32_t(node) < defaultPose->m_Count)
                    {
                        const xform& x = defaultPose->m_X[node];
                        known = true;
                        switch (kind)
                        {
                        case kBindTransformPosition:
                            v[0] = x.t.x, v[1] = x.t.y, v[2] = x.t.z;
                            break;
                        case kBindTransformRotation:
                            v[0] = x.q.x, v[1] = x.q.y, v[2] = x.q.z, v[3] = x.q.w;
                            break;
                        case kBindTransformScale:
                            v[0] = x.s.x, v[1] = x.s.y, v[2] = x.s.z;
                            break;
                        case kBindTransformEuler:
                        {
                            const Vector4f e = QuaternionToEulerVector(Vector4f(x.q.x, x.q.y, x.q.z, x.q.w), kOrderXYZ);
                            v[0] = e.x, v[1] = e.y, v[2] = e.z;
                            break;
                        }
                        default:
                            known = false;
                            break;
                        }
                    }
                }
                // With 2 animated curves and constants at 2 to 5 of which only 3 differs, the
                // result is 4: curve 2 stays because a kept one follows it, while 4 and 5 go. A
                // curve with no known default never extends the prefix.
                if (known)
                    for (uint32_t j = 0; j < n && j < 4; ++j)
                        if (f + j >= set.constantValueCount || std::fabs(set.constantValues[f + j] - v[j]) > 1e-5f)
                            result = i + 1;
                // Advances for unknown curves as well. Otherwise every later curve would be
                // compared with another curve's constant.
                f += n;
            }
            return result;
        }

        BindingValueSet* CreateBindingValueSet(const AnimationSet& clipSet, uint32_t valueCount,
                                               const AvatarConstant* avatar, RuntimeBaseAllocator& allocator)
        {
            if (clipSet.valueConstant == nullptr)
                return nullptr;
            BindingValueSet* v = New<BindingValueSet>(allocator, 8);
            if (v == nullptr)
                return nullptr;
            // Held by pointer and not freed by DestroyBindingValueSet, so the animation set has to
            // outlive any use made of it through this record.
            v->clipSet = &clipSet;
            v->valueLayout = CopyValueArrayConstant(*clipSet.valueConstant, valueCount, allocator);
            // The defaults are built from the new layout and not from the set's own, so that their
            // counts fit the shortened value count.
            v->defaultValues =
                v->valueLayout != nullptr ? ValueArray::CreateFromConstant(v->valueLayout, allocator) : nullptr;
            const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
            if (avatarSkeleton != nullptr && avatarSkeleton->m_Count != 0)
            {
                // Set before the array is allocated. The check below can so tell a failed
                // allocation from a skeleton without nodes, for which a null index is fine.
                v->nodeCount = avatarSkeleton->m_Count;
                v->nodeValueIndex = NewArray<SkeletonValueIndex>(allocator, v->nodeCount, alignof(SkeletonValueIndex));
                if (v->nodeValueIndex != nullptr)
                    std::fill(v->nodeValueIndex, v->nodeValueIndex + v->nodeCount, SkeletonValueIndex());
            }
            if (v->valueLayout == nullptr || v->defaultValues == nullptr ||
                (v->nodeCount != 0 && v->nodeValueIndex == nullptr))
            {
                DestroyBindingValueSet(v, allocator);
                return nullptr;
            }
            return v;
        }

        void DestroyBindingValueSet(BindingValueSet* v, RuntimeBaseAllocator& allocator)
        {
            if (v == nullptr)
                return;
            // The values are released before the layout they were created from.
            DestroyValueArray(v->defaultValues, allocator);
            DestroyValueArrayConstant(v->valueLayout, allocator);
            memory::DeallocateIfNotNull(v->nodeValueIndex, allocator);
            Delete(v, allocator);
        }

        void BuildSkeletonValueIndex(const AnimationSetBindings& set, const skeleton::Skeleton* skeleton,
                                     uint64_t count, const int32_t* pathIndex,
                                     const dynamic_array<TransformPath>& paths, BindingMode mode,
                                     SkeletonValueIndex* nodeValueIndex)
        {
            if (nodeValueIndex == nullptr || skeleton == nullptr)
                return;
            // Starting at -1 and counting up before use gives the same numbers as the counters
            // elsewhere that start at 0 and count up afterwards.
            int32_t counters[3] = {-1, -1, -1};
            for (uint64_t i = 0; i < count; ++i)
            {
                const ValueGroup group = GroupOf(set.transformBindings[i].attribute);
                if (group == kNoGroup)
                    continue;
                // Counted ahead of the checks that may skip the curve, so a curve without a node
                // still takes its number and the later ones stay in line with the value array.
                const int32_t index = ++counters[group];
                int32_t node = -1;
                if (mode == kTransformMode)
                {
                    const int32_t found = pathIndex != nullptr ? pathIndex[i] : -1;
                    if (found == -1)
                        continue;
                    node = paths[size_t(found)].skeletonNode;
                }
                else
                    node = skeleton::SkeletonFindNode(*skeleton, set.transformBindings[i].path);
                // Guards the write below, as the index array has one entry per skeleton node.
                if (node < 0 || uint32_t(node) >= skeleton->m_Count)
                    continue;
                // Each node has one index per group. If two curves of the same group lead to the
                // same node, the later one replaces the earlier.
                SkeletonValueIndex& entry = nodeValueIndex[node];
                (group == kPositionGroup     ? entry.positionIndex
                 : group == kQuaternionGroup ? entry.rotationIndex
                                             : entry.scaleIndex) = index;
            }
        }

        void ReadDefaultValues(::AnimatorBindings& b, const AvatarConstant* avatar, BindingMode mode)
        {
            ValueArray* defaults = b.defaults;
            if (defaults == nullptr)
                return;
            // The transforms of the scene supply the defaults for this mode, along with the
            // properties behind the float, discrete and reference curves.
            if (mode == kTransformMode)
                ReadAnimatorValues(b, *defaults);
            else
            {
                const skeleton::SkeletonPose* pose = avatar != nullptr ? avatar->m_DefaultPose.Get() : nullptr;
                const SkeletonValueIndex* index = b.valueSet != nullptr ? b.valueSet->nodeValueIndex : nullptr;
                for (uint32_t node = 0;
                     pose != nullptr && index != nullptr && node < b.valueSet->nodeCount && node < pose->m_Count;
                     ++node)
                {
                    // Copies only the parts that a curve drives. A node without a scale curve has
                    // no scale slot in the value array, so its index fails the test.
                    const xform& x = pose->m_X[node];
                    const SkeletonValueIndex& e = index[node];
                    if (e.positionIndex >= 0 && uint32_t(e.positionIndex) < defaults->m_PositionCount)
                        defaults->m_PositionValues[uint32_t(e.positionIndex)] = x.t;
                    if (e.rotationIndex >= 0 && uint32_t(e.rotationIndex) < defaults->m_QuaternionCount)
                        defaults->m_QuaternionValues[uint32_t(e.rotationIndex)] = x.q;
                    if (e.scaleIndex >= 0 && uint32_t(e.scaleIndex) < defaults->m_ScaleCount)
                        defaults->m_ScaleValues[uint32_t(e.scaleIndex)] = x.s;
                }
                // Records made for this mode have no transform curves, so this adds the generic
                // values and leaves the pose defaults alone.
                ReadAnimatorValues(b, *defaults);
            }
        }
    } // namespace animation
} // namespace ravelon

void ReadAnimatorValues(const AnimatorBindings& b, ravelon::ValueArray& values)
{
    for (uint32_t i = 0; i < b.transformCount; ++i)
    {
        const BoundCurve& bound = b.transforms[i];
        Transform* t = static_cast<Transform*>(bound.targetObject);
        const int32_t index = b.transformValueIndex[i];
        // Values of unbound curves are left as they are in the array, so the caller's earlier
        // contents show through for them.
        if (t == nullptr || bound.targetType == kUnbound || index < 0)
            continue;
        const uint32_t k = uint32_t(index);
        // The group counts are tested along with the kind, so an index beyond a shortened value
        // array is passed over.
        if (bound.targetType == kBindTransformPosition && k < values.m_PositionCount)
        {
            const Vector3f p = t->GetLocalPosition();
            values.m_PositionValues[k] = ravelon::float3(p.x, p.y, p.z, 0.0f);
        }
        else if ((bound.targetType == kBindTransformRotation || bound.targetType == kBindTransformEuler) &&
                 k < values.m_QuaternionCount)
        {
            const Quaternionf q = t->GetLocalRotation();
            values.m_QuaternionValues[k] = ravelon::float4(q.x, q.y, q.z, q.w);
        }
        else if (bound.targetType == kBindTransformScale && k < values.m_ScaleCount)
        {
            const Vector3f s = t->GetLocalScale();
            values.m_ScaleValues[k] = ravelon::float3(s.x, s.y, s.z, 0.0f);
        }
    }
    for (uint32_t i = 0; i < b.floatCount && i < values.m_FloatCount; ++i)
        if (b.floats[i].targetType != kUnbound)
            values.m_FloatValues[i] = GenericAnimationBindingCache::GetFloatValue(b.floats[i]);
    // Discrete values are read as floats and cut toward zero, so 2.9 becomes 2 and -1.5 becomes
    // -1.
    for (uint32_t i = 0; i < b.discreteCount && i < values.m_IntCount; ++i)
        if (b.discretes[i].targetType != kUnbound)
            values.m_IntValues[i] = int32_t(std::trunc(GenericAnimationBindingCache::GetFloatValue(b.discretes[i])));
    // References share the integer array with the discrete curves and come after them. With 3
    // discrete curves, reference 0 is integer 3. WriteAnimatorPropertyValues uses the same offset.
    for (uint32_t i = 0; i < b.pptrCount && b.discreteCount + i < values.m_IntCount; ++i)
        if (b.pptrs[i].targetType != kUnbound)
            values.m_IntValues[b.discreteCount + i] = GenericAnimationBindingCache::GetPPtrValue(b.pptrs[i]);
}

namespace
{
    // The targets' record slots, read from the transforms once per change of any transform's
    // storage instead of once per curve and frame; then every target's slot is asked for, so
    // their waits overlap before the first write.
    void TakeTransformAccess(const AnimatorBindings& b)
    {
        // Read before the slots are filled and stored afterwards. If the storage changes in
        // between, the saved version is already out of date and the next call takes the slots
        // again.
        const uint64_t version = TransformHierarchy::GetAccessVersion();
        if (b.transformAccess != nullptr && b.accessVersion != version)
        {
            for (uint32_t i = 0; i < b.transformCount; ++i)
            {
                const BoundCurve& bound = b.transforms[i];
                Transform* t = static_cast<Transform*>(bound.targetObject);
                b.transformAccess[i] = t != nullptr ? t->GetTransformAccessUnsynced() : TransformAccess();
                // Gathers what a write needs into one small record, so that the clip writer does
                // not have to visit three arrays for each curve. It must be refreshed whenever the
                // accesses are.
                AnimatorTransformSlot& slot = b.transformSlots[i];
                slot.hierarchy = b.transformAccess[i].hierarchy;
                slot.index = b.transformAccess[i].index;
                slot.valueIndex = b.transformValueIndex[i];
                slot.target = t;
                // An entry without a target is stored as unbound whatever its curve says, so a
                // single look at the slot is enough to skip it.
                slot.kind = t != nullptr ? bound.targetType : uint32_t(kUnbound);
            }
            b.accessVersion = version;
        }
        // Only live targets: a destroyed one's record may be gone.
        for (uint32_t i = 0; b.transformSlots != nullptr && i < b.transformCount; ++i)
            if (const AnimatorTransformSlot& slot = b.transformSlots[i];
                slot.hierarchy != nullptr && slot.target != nullptr)
                __builtin_prefetch(&slot.hierarchy->localTRS[slot.index], 1);
    }

    // The transform writes of WriteAnimatorTransformValues, each target's value from
    // `valueOf(kind, index, value)`.
    template <class ValueOf>
    bool WriteBoundTransforms(const AnimatorBindings& b, uint64_t extra, const Transform* skipRoot, bool skipRootScale,
                              const ValueOf& valueOf)
    {
        // Has to run before the loop, which passes the stored accesses on without checking whether
        // they are still current.
        TakeTransformAccess(b);
        bool changed = false;
        for (uint32_t i = 0; i < b.transformCount; ++i)
        {
            const BoundCurve& bound = b.transforms[i];
            Transform* t = static_cast<Transform*>(bound.targetObject);
            const int32_t index = b.transformValueIndex[i];
            // Root motion owns the root's position and rotation; in a frame's pose its scale
            // stays the curves'.
            if (t == nullptr || bound.targetType == kUnbound || index < 0 ||
                (t == skipRoot && (skipRootScale || bound.targetType != kBindTransformScale)))
                continue;
            ravelon::float4 value;
            // The write stands on the left of the `||`, so it is carried out even after an earlier
            // one has reported a change. With the operands swapped, the first change would
            // suppress all later writes.
            if (valueOf(bound.targetType, index, value))
                changed = WriteTransformPart(*t, b.transformAccess[i], bound.targetType, value, extra) || changed;
        }
        return changed;
    }
} // namespace

bool WriteAnimatorTransformValues(const AnimatorBindings& b, const ravelon::ValueArray& values, uint64_t extra,
                                  const Transform* skipRoot, bool skipRootScale)
{
    // An index outside the array makes the lookup return false, and the transform then keeps its
    // present value instead of being set to zero.
    return WriteBoundTransforms(b, extra, skipRoot, skipRootScale,
                                [&values](uint32_t kind, int32_t index, ravelon::float4& value)
                                { return TransformValue(values, kind, index, value); });
}

bool WriteAnimatorTransformValuesFromClip(const AnimatorBindings& b, const ravelon::ValueArray& shape,
                                          const ravelon::ValueArray& defaults, const float* sampled,
                                          const ravelon::animation::ClipTransformCurveIndex& curves, uint64_t extra)
{
    // Each target takes the element ValuesFromClip would have put at its index, as
    // TransformValue reads it, and is written as WriteTransformPart writes it. Nearly every
    // curve of a played clip moves a position in a hierarchy's storage: that write is done here
    // in line, the others go the general way.
    TakeTransformAccess(b);
    // Maps an element of the position group to the place of its first float in `sampled`, with -1
    // for elements that the clip does not animate.
    const int16_t* positionCurves = curves.position;
    const uint32_t positionCount = shape.m_PositionCount;
    const uint32_t defaultPositions = defaults.m_PositionCount;
    bool changed = false;
    // The slots alone are read: the bound curves' targets, kinds and value indices, and the
    // targets' accesses, as they were when the accesses were taken.
    for (uint32_t i = 0; b.transformSlots != nullptr && i < b.transformCount; ++i)
    {
        const AnimatorTransformSlot& slot = b.transformSlots[i];
        Transform* t = slot.target;
        const int32_t index = slot.valueIndex;
        if (t == nullptr || slot.kind == kUnbound || index < 0)
            continue;
        const uint32_t k = uint32_t(index);
        TransformAccess access;
        access.hierarchy = slot.hierarchy;
        access.index = slot.index;
        bool fromCurve;
        switch (slot.kind)
        {
        case kBindTransformPosition:
        {
            // The shape decides which elements exist, just as the array's count does in
            // TransformValue. Elements beyond it leave their target untouched.
            if (k >= positionCount)
                break;
            if (access.hierarchy == nullptr)
            {
                changed = WriteTransformPart(
                              *t, access, kBindTransformPosition,
                              ToFloat4(ravelon::animation::PositionFromClip(defaults, sampled, curves, k, fromCurve)),
                              extra) ||
                          changed;
                break;
            }
            // If positionCurves[4] is 12, element 4 takes sampled[12], sampled[13] and
            // sampled[14]. Without a table every element falls back to its default.
            const int32_t curve = positionCurves != nullptr ? positionCurves[k] : -1;
            // The zero vector is what gets written when there is neither a curve nor a default for
            // an element that is within the shape.
            Vector3f v(0.0f, 0.0f, 0.0f);
            if (curve != -1)
                v = Vector3f(sampled[curve], sampled[curve + 1], sampled[curve + 2]);
            else if (k < defaultPositions)
            {
                const ravelon::float3& d = defaults.m_PositionValues[k];
                v = Vector3f(d.x, d.y, d.z);
            }
            changed = WriteStoredPosition(*access.hierarchy, access.index, v, extra) || changed;
            break;
        }
        case kBindTransformRotation:
        case kBindTransformEuler:
            // Quaternion and scale elements get the same range check as positions, then go through
            // the general writer, which normalizes rotations and updates the transform type for
            // scales.
            if (k < shape.m_QuaternionCount)
                changed = WriteTransformPart(
                              *t, access, slot.kind,
                              ravelon::animation::QuaternionFromClip(defaults, sampled, curves, k, fromCurve), extra) ||
                          changed;
            break;
        case kBindTransformScale:
            if (k < shape.m_ScaleCount)
                changed =
                    WriteTransformPart(
                        *t, access, kBindTransformScale,
                        ToFloat4(ravelon::animation::ScaleFromClip(defaults, sampled, curves, k, fromCurve)), extra) ||
                    changed;
            break;
        default:
            break;
        }
    }
    return changed;
}

bool WriteAnimatorRootValues(const AnimatorBindings& b, const ravelon::ValueArray& values, uint64_t extra,
                             const Transform* root, bool rootMotion)
{
    // Lets a caller without a root pass null and learn that nothing was written.
    if (root == nullptr)
        return false;
    Transform& target = const_cast<Transform&>(*root);
    // Fetched for this call alone. The root need not be among the bound curves, so the record's
    // stored accesses cannot be relied on to hold it.
    const TransformAccess access = target.GetTransformAccessUnsynced();
    // Pairs each part with the root's index in that group. With root motion on, position and
    // rotation are left out, while the scale is written in either case.
    const struct
    {
        uint32_t kind;
        int32_t index;
        bool owned; // root motion moves the root itself
    } parts[] = {
        {kBindTransformPosition, b.rootPosition, rootMotion},
        {kBindTransformRotation, b.rootRotation, rootMotion},
        {kBindTransformScale, b.rootScale, false},
    };
    bool changed = false;
    for (const auto& part : parts)
    {
        ravelon::float4 value;
        // The lookup doubles as the test for whether the root has such a curve, since an index
        // that is negative or out of range writes nothing.
        if (!part.owned && TransformValue(values, part.kind, part.index, value))
            changed = WriteTransformPart(target, access, part.kind, value, extra) || changed;
    }
    return changed;
}

namespace ravelon
{
    namespace animation
    {
        bool WriteExposedTransforms(const AvatarBindings& avatarBindings, const ::AnimatorBindings& bindings,
                                    const AvatarConstant& avatar, const ValueArray& values,
                                    const skeleton::SkeletonPose* humanAvatarPose, skeleton::SkeletonPose& local,
                                    skeleton::SkeletonPose& global, uint64_t extraSystems)
        {
            const skeleton::Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
            const skeleton::SkeletonPose* defaultPose = avatar.m_DefaultPose.Get();
            // The global pose is kept even with nothing exposed: skinned meshes read it.
            if (avatarSkeleton == nullptr || defaultPose == nullptr || local.m_Count != avatarSkeleton->m_Count ||
                global.m_Count != avatarSkeleton->m_Count)
                return false;
            // Starts from the default pose, so a node that no curve drives stands at its default
            // and not at the result of the previous evaluation.
            skeleton::SkeletonPoseCopy(*defaultPose, local);
            const SkeletonValueIndex* index =
                bindings.valueSet != nullptr ? bindings.valueSet->nodeValueIndex : nullptr;
            for (uint32_t node = 0; index != nullptr && node < bindings.valueSet->nodeCount && node < local.m_Count;
                 ++node)
            {
                xform& x = local.m_X[node];
                float4 v;
                // Each part is looked up separately, so a node with only a rotation curve keeps
                // the default position and scale. The rotation kind covers euler curves as well,
                // as both sit in the same group.
                if (TransformValue(values, kBindTransformPosition, index[node].positionIndex, v))
                    x.t = ToFloat3(v);
                if (TransformValue(values, kBindTransformRotation, index[node].rotationIndex, v))
                    x.q = v;
                if (TransformValue(values, kBindTransformScale, index[node].scaleIndex, v))
                    x.s = ToFloat3(v);
            }
            // The human's bones take the retargeted pose.
            for (uint32_t node = 1;
                 humanAvatarPose != nullptr && node < local.m_Count && node < humanAvatarPose->m_Count; ++node)
                if (HumanNode(&avatar, int32_t(node)))
                    local.m_X[node] = humanAvatarPose->m_X[node];
            // The root's own curves move the root transform itself.
            local.m_X[0] = xform();
            // Needs the finished local pose: curves first, then the human bones over them, then
            // the reset of node 0. That reset keeps the root's own motion out of the global
            // values, which are used relative to the root.
            skeleton::SkeletonPoseComputeGlobal(*avatarSkeleton, local, global);
            bool changed = false;
            for (uint64_t e = 0; e < avatarBindings.exposedCount; ++e)
            {
                const ExposedTransform& exposed = avatarBindings.exposedTransforms[e];
                // A transform cleared by its destroy event is skipped here while its entry stays,
                // so `e` still matches the scale mask.
                if (exposed.transform == nullptr || exposed.drivingNode < 0 ||
                    uint32_t(exposed.drivingNode) >= global.m_Count)
                    continue;
                // Global values go into the local fields. This holds because CreateAvatarBindings
                // exposes only direct children of the root.
                const xform& x = global.m_X[exposed.drivingNode];
                const TransformAccess access = exposed.transform->GetTransformAccessUnsynced();
                changed = WriteTransformPart(*exposed.transform, access, kBindTransformPosition, ToFloat4(x.t),
                                             extraSystems) ||
                          changed;
                changed = WriteTransformPart(*exposed.transform, access, kBindTransformRotation, x.q, extraSystems) ||
                          changed;
                // The mask belongs to the other record, so its own count is checked first. Without
                // a set flag the transform's scale stays as it is in the scene.
                if (e < bindings.exposedCount && bindings.exposedScaleMask[e] != 0)
                    changed = WriteTransformPart(*exposed.transform, access, kBindTransformScale, ToFloat4(x.s),
                                                 extraSystems) ||
                              changed;
            }
            return changed;
        }
    } // namespace animation
} // namespace ravelon

namespace
{
    // The float group (from `floats`) or the discrete group (from `ints`): each group's changed
    // objects are woken by the end of it.
    void WriteNumericGroup(const BoundCurve* curves, uint32_t count, const float* floats, const int32_t* ints,
                           uint32_t valueCount, dynamic_array<Object*>* notified)
    {
        // Lives until the function returns, so the last changed object of this group is woken
        // before the next group begins.
        AwakeCoalescer awake(notified);
        for (uint32_t i = 0; i < count && i < valueCount; ++i)
        {
            const BoundCurve& bound = curves[i];
            if (bound.targetType == kUnbound)
                continue;
            // A null `floats` selects the integers, so the caller passes exactly one of the two
            // arrays. The conversion to float is exact for integers up to 16777216 in magnitude.
            const float value = floats != nullptr ? floats[i] : float(ints[i]);
            // The write comes first and happens for every bound kind. The test for plain values
            // only decides whether the object is woken afterwards.
            if (GenericAnimationBindingCache::SetFloatValue(bound, value) && IsPlainValue(bound))
                awake.Changed(bound.targetObject);
        }
    }
} // namespace

void WriteAnimatorPropertyValues(const AnimatorBindings& b, const ravelon::ValueArray& values,
                                 dynamic_array<Object*>* notified)
{
    // Floats go first, then references, then discrete values. Each group has its own coalescer, so
    // an object that changes in two groups is woken once for each.
    WriteNumericGroup(b.floats, b.floatCount, values.m_FloatValues.Get(), nullptr, values.m_FloatCount, notified);
    {
        // The enclosing braces end this coalescer's life before the discrete group starts, which
        // keeps the wake-ups of the two groups apart.
        AwakeCoalescer awake(notified);
        for (uint32_t i = 0; i < b.pptrCount && b.discreteCount + i < values.m_IntCount; ++i)
        {
            const BoundCurve& bound = b.pptrs[i];
            if (bound.targetType == kUnbound)
                continue;
            const int32_t id = values.m_IntValues[b.discreteCount + i];
            if (bound.targetType == kBindPPtr)
            {
                // Woken only when the setter reports a change, so assigning the same reference
                // again leaves the object alone.
                if (GenericAnimationBindingCache::SetPPtrValue(bound, id))
                    awake.Changed(bound.targetObject);
            }
            // A custom binding writes only when the reference differs.
            else if (GenericAnimationBindingCache::GetPPtrValue(bound) != id)
                GenericAnimationBindingCache::SetPPtrValue(bound, id);
        }
    }
    // The discrete values are the front part of the integer array. The loop stops at the number of
    // discrete curves, so it does not run on into the references behind them.
    WriteNumericGroup(b.discretes, b.discreteCount, nullptr, values.m_IntValues.Get(), values.m_IntCount, notified);
}

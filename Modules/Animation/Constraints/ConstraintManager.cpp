/*
 * Evaluates the registered animation constraints once per PreLateUpdate step and writes the
 * results into the local transforms of the constrained objects. The update collects the
 * constraints worth evaluating, sorts them by depth into groups, evaluates a group's records in
 * jobs and writes them back before the next group starts, so later groups read transforms that
 * earlier ones have already changed. Groups, resolved transform accesses and the signature they
 * were built from stay cached between updates, while weights, offsets and masks are copied from
 * the components each time. A record must have its accesses filled before its values are
 * refreshed. The single manager installs its step function on creation and takes it out again on
 * destruction.
 */
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
    constexpr const char* kConstraintStep = "PreLateUpdate/ConstraintManagerUpdate";
    constexpr float kDegreesToRadians = 0.017453292519943295f;

    std::unique_ptr<ConstraintManager> s_ConstraintManager;

    // A plain function rather than a lambda with state, because the destructor compares the
    // installed step against this address. It does nothing while no manager exists.
    void StepConstraintManagerUpdate()
    {
        if (s_ConstraintManager != nullptr)
            s_ConstraintManager->Update();
    }

    // Null when the component has no object or the object has no Transform. AccessOf turns that
    // null into a default access, and evaluation leaves a record without a hierarchy untouched.
    Transform* ConstraintTransformOf(const Kolvi::Component& c)
    {
        GameObject* go = c.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    }

    void AddValidConstraintsOf(const GameObject& go, ConstraintSet& out)
    {
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Kolvi::Component& c = go.GetComponentAtIndex(i);
            // The validity check includes the type test, so it has to come before the downcast.
            if (IsValidConstraint(c))
                out.insert(static_cast<BaseConstraint*>(&c));
        }
    }

    // --- Evaluation arithmetic ---

    Quaternionf ConstraintEulerRadians(const Vector3f& radians)
    {
        // AxisMergeRotation splits rotations with the same ZXY order. The two must stay in step,
        // or angles would not survive the trip there and back.
        return EulerToQuaternion(radians, kOrderZXY);
    }
    Quaternionf ConstraintEulerDegrees(const Vector3f& degrees)
    {
        return ConstraintEulerRadians(degrees * kDegreesToRadians);
    }
    Quaternionf SafeNormalizeRotation(const Quaternionf& q)
    {
        // The limit is on the squared length, so quaternions shorter than about 1e-15 become
        // identity instead of being divided by almost nothing. A NaN length fails the comparison
        // as well and also gives identity.
        const float sq = Dot(q, q);
        return sq > 1e-30f ? q / std::sqrt(sq) : Quaternionf::identity();
    }
    Vector3f SafeNormalizeVector(const Vector3f& v)
    {
        // Very short input gives exactly zero, which callers use as a sign that no direction
        // exists: AimedWorldRotation tests its projected up vector for that.
        const float sq = Dot(v, v);
        return sq > 1e-30f ? v / std::sqrt(sq) : Vector3f::zero;
    }
    Quaternionf ConstraintNlerp(const Quaternionf& a, const Quaternionf& b, float t)
    {
        // q and -q are the same rotation, so b is negated when needed to blend along the shorter
        // way. t is not clamped: 0 gives a, 1 gives b, and a value above 1 goes past b, which
        // look-at constraints use.
        const Quaternionf bb = Dot(a, b) < 0.0f ? -b : b;
        return Normalize(a + (bb - a) * t);
    }
    Vector3f LossyWorldScale(const TransformHierarchy& h, int32_t slot)
    {
        // Only the diagonal of the world scale matrix is kept. Shear in the other cells is
        // dropped, while negative signs survive for the scale blend.
        Matrix3x3f m;
        h.GetWorldScaleMatrix(slot, m);
        return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    }
    Vector3f WorldPositionOf(const TransformAccess& a)
    {
        return a.hierarchy->GetWorldPosition(int32_t(a.index));
    }
    Quaternionf WorldRotationOf(const TransformAccess& a)
    {
        return a.hierarchy->GetWorldRotation(int32_t(a.index));
    }
    int32_t ParentSlotOf(const TransformAccess& a)
    {
        // Negative for a slot without a parent. The conversions to parent space then return their
        // input unchanged, since world and parent space are the same there.
        return a.hierarchy->parentSlots[a.index];
    }
    Vector3f PointToParentSpace(const TransformAccess& a, const Vector3f& p)
    {
        const int32_t parent = ParentSlotOf(a);
        return parent >= 0 ? a.hierarchy->InverseTransformPoint(parent, p) : p;
    }
    // The inverse of the slot's world rotation, times q.
    Quaternionf InverseTransformRotation(const TransformHierarchy& h, int32_t slot, const Quaternionf& q)
    {
        // The conjugate is the inverse only of a unit quaternion, so this relies on the world
        // rotation being normalised.
        return Conjugate(h.GetWorldRotation(slot)) * q;
    }
    Quaternionf RotationToParentSpace(const TransformAccess& a, const Quaternionf& q)
    {
        const int32_t parent = ParentSlotOf(a);
        return parent >= 0 ? InverseTransformRotation(*a.hierarchy, parent, q) : q;
    }
    // A world scale divided by the local scales from the root down to `slot`.
    Vector3f InverseTransformScale(const TransformHierarchy& h, int32_t slot, Vector3f s)
    {
        // The first 64 ancestors fit on the stack, so hierarchies of usual depth need no
        // allocation.
        int32_t chain[64];
        std::vector<int32_t> longChain;
        int32_t count = 0;
        for (int32_t k = slot; k >= 0; k = h.parentSlots[k])
        {
            if (count < 64)
                chain[count] = k;
            else
            {
                // On the 65th slot the 64 already gathered are copied over, so longChain holds the
                // whole chain from then on and one index works for either storage.
                if (longChain.empty())
                    longChain.assign(chain, chain + 64);
                longChain.push_back(k);
            }
            ++count;
        }
        // The chain was gathered from the slot upwards, so walking it backwards divides by the
        // root's scale first.
        for (int32_t i = count; i-- > 0;)
        {
            // Each component is divided on its own, without regard to rotations in between: a
            // scale of 6 under local scales 2 and 3 becomes 3, then 1. A local scale close to zero
            // gives 0 instead of infinity.
            const Vector3f& local = h.localTRS[longChain.empty() ? chain[i] : longChain[i]].s;
            for (int c = 0; c < 3; ++c)
                s[c] = std::fabs(local[c]) < 1e-9f ? 0.0f : s[c] * (1.0f / local[c]);
        }
        return s;
    }
    Vector3f ScaleToParentSpace(const TransformAccess& a, const Vector3f& s)
    {
        const int32_t parent = ParentSlotOf(a);
        return parent >= 0 ? InverseTransformScale(*a.hierarchy, parent, s) : s;
    }
    Vector3f RestBlend(const Vector3f& rest, const Vector3f& v, float w)
    {
        // Weight 0 gives the rest value and 1 the computed one. With rest 2, computed 10 and
        // weight 0.25 the result is 2 + 8 * 0.25 = 4.
        return rest + (v - rest) * w;
    }
    Vector3f AxisMerge(const Vector3f& computed, const Vector3f& current, uint32_t mask)
    {
        // Bit 0 is x, bit 1 is y and bit 2 is z. Mask 5 takes x and z from the computed value and
        // leaves y as it is on the transform.
        Vector3f r;
        for (int c = 0; c < 3; ++c)
            r[c] = (mask & (1u << c)) != 0 ? computed[c] : current[c];
        return r;
    }
    Quaternionf AxisMergeRotation(const Quaternionf& q, const Quaternionf& current, uint32_t mask)
    {
        // Axes can only be picked on Euler angles, so both rotations are split, mixed angle by
        // angle and rebuilt. This happens for mask 7 too, so the returned quaternion may differ
        // from q in sign or rounding.
        const Vector4f e1 = QuaternionToEulerVector(Vector4f(q.x, q.y, q.z, q.w), kOrderZXY);
        const Vector4f e0 = QuaternionToEulerVector(Vector4f(current.x, current.y, current.z, current.w), kOrderZXY);
        return ConstraintEulerRadians(
            Vector3f((mask & 1u) != 0 ? e1.x : e0.x, (mask & 2u) != 0 ? e1.y : e0.y, (mask & 4u) != 0 ? e1.z : e0.z));
    }

    // The fast power |x|^k = 2^max(k * log2|x|, -127) the scale blend uses.
    float ConstraintFastLog2(float x)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof(bits));
        // The float is split into its exponent and a mantissa from 1 up to 2. The polynomial below
        // runs from 0 at m = 0 to about 1 at m = 1, so it meets the next exponent without a jump.
        // For x = 8 the exponent is 3, m is 0 and the result is 3.
        const int32_t e = int32_t((bits >> 23) & 0xFF) - 127;
        const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
        float m;
        std::memcpy(&m, &mantissaBits, sizeof(m));
        m -= 1.0f;
        return float(e) + 1.4379071f * m + m * m * (0.19438113f * m - 0.63228822f);
    }
    float ConstraintFastExp2(float y)
    {
        // NaN has to leave before the cast to int below, which is undefined for it. It travels on
        // to the scale blend, which tests for non-finite values.
        if (std::isnan(y))
            return y;
        if (y >= 128.0f)
            return INFINITY;
        // The whole part goes straight into the exponent bits and the polynomial covers the
        // fraction. For y = 2.5 that is 4 * 1.4206, about 5.68, where the exact power is about
        // 5.66.
        const float i = std::floor(y);
        const float f = y - i;
        const int32_t exponent = int32_t(i) + 127;
        // Stays 0 when the exponent is outside the normal float range, so y = -127 gives exactly 0
        // rather than a tiny number.
        float twoToI = 0.0f;
        if (exponent > 0 && exponent < 255)
        {
            const uint32_t bits = uint32_t(exponent) << 23;
            std::memcpy(&twoToI, &bits, sizeof(twoToI));
        }
        return twoToI * (1.0f + 0.68227011f * f + 0.31772992f * f * f);
    }
    float ConstraintFastPow(float x, float k)
    {
        // The floor of -127 is the value ConstraintFastExp2 turns into 0, so 0 to the power of 1
        // is 0. The order of the arguments matters: std::max returns its first one when that is
        // NaN, so NaN is not hidden by the floor.
        const float y = std::max(k * ConstraintFastLog2(std::fabs(x)), -127.0f);
        return ConstraintFastExp2(y);
    }
    float SignOf(float v)
    {
        // Gives back the sign that ConstraintFastPow drops by taking the absolute value. Zero maps
        // to 0, so a zero scale makes the whole product zero.
        return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
    }

    // The normalised source weights of one evaluation (on the stack for the usual few sources).
    struct ConstraintWeights
    {
        // Points into a buffer owned by EvaluateConstraintJobData, so it must not be kept beyond
        // that call.
        const float* data;
        size_t count;
        size_t size() const { return count; }
        float operator[](size_t i) const { return data[i]; }
    };

    // Blends source world rotations: the first used source whole, each later one by its weight.
    template <class RotationOf> Quaternionf BlendSourceRotations(const ConstraintWeights& c, RotationOf rotationOf)
    {
        Quaternionf q = Quaternionf::identity();
        bool first = true;
        for (size_t j = 0; j < c.size(); ++j)
        {
            // Weights below this limit, negative ones included, are left out. If no source
            // remains, the result is identity.
            if (c[j] < 0.000001f)
                continue;
            // q is only a placeholder until the first used source replaces it, hence the weight of
            // 1. Later blends shrink the share of earlier sources: three weights of one third end
            // up as roughly 4/9, 2/9 and 3/9, so the order of sources affects the result.
            q = ConstraintNlerp(q, rotationOf(j), first ? 1.0f : c[j]);
            first = false;
        }
        return SafeNormalizeRotation(q);
    }

    // Builds the world rotation in two turns: r1 brings the aim axis onto the direction to the
    // target, then r2 twists around that direction until the up axis leans towards the chosen up
    // vector. The caller converts the result to parent space and adds the offset.
    Quaternionf AimedWorldRotation(const ConstraintJobData& r, const ConstraintWeights& c)
    {
        Vector3f target = Vector3f::zero;
        for (size_t j = 0; j < c.size(); ++j)
            target = target + c[j] * WorldPositionOf(r.sourceTransforms[j]);
        const Vector3f own = WorldPositionOf(r.constrained);
        const Vector3f dir = SafeNormalizeVector(target - own);
        const Vector3f a = SafeNormalizeVector(r.aimAxis);
        const bool hasUpObject = r.worldUpTransform.hierarchy != nullptr;
        // World up rules without a case below, such as the kWorldUpSceneUp set for look-at
        // constraints, keep this default.
        Vector3f u0(0, 1, 0);
        switch (r.worldUpRule)
        {
        case kWorldUpTowardsObject:
            // Without an up object the world origin takes its place, which makes the up vector
            // point from the constrained object to the origin.
            u0 = (hasUpObject ? WorldPositionOf(r.worldUpTransform) : Vector3f::zero) - own;
            break;
        case kWorldUpObjectRotation:
            u0 = hasUpObject ? WorldRotationOf(r.worldUpTransform) * r.worldUpDirection : r.worldUpDirection;
            break;
        case kWorldUpVector:
            u0 = r.worldUpDirection;
            break;
        case kWorldUpNone:
            // A zero vector makes p1 zero further down, so r2 is identity and only the shortest
            // turn onto the target remains.
            u0 = Vector3f::zero;
            break;
        default:
            break;
        }
        const Quaternionf r1 = QuaternionFromTo(a, dir);
        const Vector3f up = SafeNormalizeVector(r.upAxis);
        const Vector3f u = SafeNormalizeVector(u0);
        const Vector3f up1 = Normalize(r1 * up);
        // Crossing with dir twice leaves the part of a vector perpendicular to dir, negated. Both
        // up vectors are negated alike, so the angle between p1 and p2 is the twist that is
        // wanted.
        const Vector3f p1 = SafeNormalizeVector(Cross(SafeNormalizeVector(Cross(u, dir)), dir));
        const Vector3f p2 = SafeNormalizeVector(Cross(SafeNormalizeVector(Cross(up1, dir)), dir));
        // p1 is zero when no up vector was chosen or it runs along dir. There is no twist to
        // measure then.
        Quaternionf r2 = Dot(p1, p1) > 1e-12f ? QuaternionFromTo(p2, p1) : Quaternionf::identity();
        // A w near 0 means a half turn. For opposite vectors QuaternionFromTo picks some
        // perpendicular axis, which could tip the aim away from the target, so the half turn is
        // made around dir itself.
        if (std::fabs(r2.w) <= 0.000001f)
            r2 = Quaternionf(dir.x, dir.y, dir.z, r2.w);
        return SafeNormalizeRotation(r2 * r1);
    }

    // Needs a non-null constrained hierarchy and a weight sum other than zero, both checked by
    // EvaluateConstraintJobData. c holds the weights prepared for blending, while weightSum is the
    // raw sum, which only the scale case reads. Just the result fields named in flags are written.
    void EvaluateWithSources(const ConstraintJobData& r, const ConstraintWeights& c, float weightSum,
                             ConstraintResult& result, int32_t& flags)
    {
        // The local values before this evaluation. Axes missing from the mask keep them.
        const TransformTRS& current = r.constrained.hierarchy->localTRS[r.constrained.index];
        const size_t n = c.size();
        switch (r.kind)
        {
        case kConstraintJobPosition:
        {
            Vector3f p = Vector3f::zero;
            for (size_t j = 0; j < n; ++j)
                p = p + c[j] * WorldPositionOf(r.sourceTransforms[j]);
            // Sources are blended in world space, but offset and rest value are local, so the
            // conversion comes first. The offset is added before the rest blend and fades with the
            // weight: a local 10 with offset 2, rest 4 and weight 0.5 gives 12, then 8.
            p = PointToParentSpace(r.constrained, p) + r.offset.translation;
            p = RestBlend(r.rest.translation, p, r.weight);
            result.position = AxisMerge(p, current.t, r.translationAxisMask);
            flags = kConstraintResultPosition;
            break;
        }
        case kConstraintJobRotation:
        {
            Quaternionf q = BlendSourceRotations(c, [&](size_t j) { return WorldRotationOf(r.sourceTransforms[j]); });
            // Multiplied on the right, the offset turns about the axes of the blended rotation
            // rather than those of the parent.
            q = RotationToParentSpace(r.constrained, q) * ConstraintEulerDegrees(r.offset.rotation);
            q = ConstraintNlerp(ConstraintEulerDegrees(r.rest.rotation), q, r.weight);
            result.rotation = AxisMergeRotation(q, current.q, r.rotationAxisMask);
            flags = kConstraintResultRotation;
            break;
        }
        case kConstraintJobScale:
        {
            // Scales combine as a product of powers, a weighted geometric mean, so the start value
            // is 1. Sources scaled 2 and 8 with equal weights give about 4, not 5.
            Vector3f b = Vector3f::one;
            for (size_t j = 0; j < n; ++j)
            {
                const TransformAccess& s = r.sourceTransforms[j];
                const Vector3f ws = LossyWorldScale(*s.hierarchy, int32_t(s.index));
                for (int k = 0; k < 3; ++k)
                    b[k] *= SignOf(ws[k]) * ConstraintFastPow(ws[k], r.sourceWeights[j] / weightSum);
            }
            b = ScaleToParentSpace(r.constrained, b);
            // The offset's sign is applied as if it were multiplied in once per source, so a
            // negative offset cancels out for an even number of sources.
            const float odd = (n % 2) == 1 ? 1.0f : 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                const float o = r.offset.scale[k];
                // The exponent is the source count over the raw weight sum. Two sources of weight
                // 1 give 2 / 2 = 1, which applies the offset once.
                b[k] *= ConstraintFastPow(o, float(n) / weightSum) * (odd != 0.0f ? SignOf(o) : 1.0f);
                // The fast power can overflow to infinity or pass on NaN. Such a component falls
                // back to 1 before it is blended with the rest scale.
                if (!std::isfinite(b[k]))
                    b[k] = 1.0f;
            }
            b = RestBlend(r.rest.scale, b, r.weight);
            result.scale = AxisMerge(b, current.s, r.scaleAxisMask);
            flags = kConstraintResultScale;
            break;
        }
        case kConstraintJobParent:
        {
            Vector3f p = Vector3f::zero;
            for (size_t j = 0; j < n; ++j)
            {
                const TransformAccess& s = r.sourceTransforms[j];
                // The offset is turned by the source's rotation but not multiplied by its scale,
                // so scaling a source does not change the offset's length.
                p = p + c[j] * (WorldPositionOf(s) + WorldRotationOf(s) * r.sourceTranslationOffsets[j]);
            }
            // Each source rotation gets its own offset before blending, unlike the rotation case,
            // where one offset follows the blend.
            Quaternionf q = BlendSourceRotations(c,
                                                 [&](size_t j)
                                                 {
                                                     return Normalize(WorldRotationOf(r.sourceTransforms[j])) *
                                                            SafeNormalizeRotation(
                                                                ConstraintEulerDegrees(r.sourceRotationOffsets[j]));
                                                 });
            p = RestBlend(r.rest.translation, PointToParentSpace(r.constrained, p), r.weight);
            result.position = AxisMerge(p, current.t, r.translationAxisMask);
            q = ConstraintNlerp(ConstraintEulerDegrees(r.rest.rotation), RotationToParentSpace(r.constrained, q),
                                r.weight);
            result.rotation = AxisMergeRotation(q, current.q, r.rotationAxisMask);
            flags = kConstraintResultPosition | kConstraintResultRotation;
            break;
        }
        case kConstraintJobAim:
        {
            // The offset is applied after the change to parent space and before the rest blend, so
            // at weight 0 the rest rotation stands alone.
            Quaternionf q = RotationToParentSpace(r.constrained, AimedWorldRotation(r, c));
            q = SafeNormalizeRotation(q * ConstraintEulerDegrees(r.offset.rotation));
            q = ConstraintNlerp(ConstraintEulerDegrees(r.rest.rotation), q, r.weight);
            result.rotation = AxisMergeRotation(q, current.q, r.rotationAxisMask);
            flags = kConstraintResultRotation;
            break;
        }
        default:
            flags = 0;
            break;
        }
    }

    // --- Filling ---

    TransformAccess AccessOf(Transform* t)
    {
        return t != nullptr ? t->GetTransformAccess() : TransformAccess();
    }

    struct ConstraintKindEntry
    {
        const Kolvi::Type* type;
        ConstraintJobKind kind;
    };

    // Weight clamped to 0..1, NaN as 0.
    float ClampConstraintWeight(float w)
    {
        return w >= 1.0f ? 1.0f : w > 0.0f ? w : 0.0f;
    }

    // --- Write-back ---

    // The result into the constrained slot's local values; returns kConstraintResult* bits of
    // what changed. Main thread, once the group's evaluation job is done.
    int32_t ApplyConstraintResult(const ConstraintJobData& record, const ConstraintResult& result, int32_t flags)
    {
        TransformHierarchy& h = *record.constrained.hierarchy;
        const int32_t slot = int32_t(record.constrained.index);
        TransformTRS& trs = h.localTRS[slot];
        // A part without its flag bit keeps the stored local value, so whatever the result holds
        // there does not matter.
        const Vector3f t = (flags & kConstraintResultPosition) != 0 ? result.position : trs.t;
        // The rotation is normalised even when the result has none. Where that alters the stored
        // quaternion, the rotation bit is returned for a position or scale result too.
        const Quaternionf q = SafeNormalizeRotation((flags & kConstraintResultRotation) != 0 ? result.rotation : trs.q);
        const Vector3f s = (flags & kConstraintResultScale) != 0 ? result.scale : trs.s;
        // Exact comparisons on purpose of change tracking: a constraint that arrives at the same
        // values again reports nothing. NaN is unequal to itself and so counts as a change.
        const bool moved = t.x != trs.t.x || t.y != trs.t.y || t.z != trs.t.z;
        const bool turned = q.x != trs.q.x || q.y != trs.q.y || q.z != trs.q.z || q.w != trs.q.w;
        const bool scaled = s.x != trs.s.x || s.y != trs.s.y || s.z != trs.s.z;
        trs.t = t;
        trs.q = q;
        trs.s = s;
        // Only the slot is passed, so the new scale has to be stored in the hierarchy before this
        // call.
        if (scaled)
            h.UpdateTransformType(slot);
        return (moved ? kConstraintResultPosition : 0) | (turned ? kConstraintResultRotation : 0) |
               (scaled ? kConstraintResultScale : 0);
    }

    // The change flags of a written slot and its subtree, and the hierarchy's dispatch entry.
    void FlagConstraintChange(const ConstraintJobData& record, int32_t changed)
    {
        if (changed == 0)
            return;
        TransformHierarchy& h = *record.constrained.hierarchy;
        const bool moved = (changed & kConstraintResultPosition) != 0;
        const bool turned = (changed & kConstraintResultRotation) != 0;
        const bool scaled = (changed & kConstraintResultScale) != 0;
        // The slot itself notifies only the systems registered for what changed, plus
        // selfChangeSystems, which go in for a change of whichever kind.
        const uint64_t own = h.selfChangeSystems | (moved ? h.positionChangeSystems : 0) |
                             (turned ? h.rotationChangeSystems : 0) | (scaled ? h.scaleChangeSystems : 0);
        // Descendants can shift in world space whenever an ancestor moves, turns or scales, so the
        // position systems are always included. A pure move adds nothing else, a turn adds the
        // rotation systems, and a scale change adds both rotation and scale systems.
        const uint64_t descendants = h.positionChangeSystems | (turned || scaled ? h.rotationChangeSystems : 0) |
                                     (scaled ? h.scaleChangeSystems : 0);
        h.FlagSubtree(int32_t(record.constrained.index), own, descendants);
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            dispatch->QueueHierarchy(*record.constrained.hierarchy);
    }
} // namespace

// --- Collection ---

// A constraint the manager evaluates: evaluation on, with sources.
static bool IsEvaluatedConstraint(const BaseConstraint& c)
{
    // Counts source entries without resolving them. A constraint whose sources all fail to resolve
    // still passes, and its evaluation then writes the rest values.
    return c.IsEvaluationEnabled() && !c.GetSources().empty();
}

bool IsValidConstraint(const Kolvi::Component& component)
{
    return component.IsDerivedFrom<BaseConstraint>() &&
           IsEvaluatedConstraint(static_cast<const BaseConstraint&>(component));
}

void CollectConstraintsInHierarchy(GameObject& root, ConstraintSet& out)
{
    // An explicit stack in place of recursion, so a deep hierarchy cannot exhaust the call stack.
    std::vector<GameObject*> work{&root};
    while (!work.empty())
    {
        GameObject* go = work.back();
        work.pop_back();
        // Only this object's own constraints depend on the test. Its children are pushed either
        // way and are tested in turn.
        if (go->IsActive())
            AddValidConstraintsOf(*go, out);
        // Children are pushed last to first, so the first child is popped first and the walk keeps
        // hierarchy order.
        if (Transform* t = go->QueryComponent<Transform>())
            for (int i = t->GetChildrenCount(); i-- > 0;)
                if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                    work.push_back(child);
    }
}

void CollectConstraintsInParents(GameObject& object, ConstraintSet& out)
{
    // Starts with the object itself and ends at the root, or at a parent transform without an
    // object.
    for (GameObject* go = &object; go != nullptr;)
    {
        if (go->IsActive())
            AddValidConstraintsOf(*go, out);
        Transform* t = go->QueryComponent<Transform>();
        Transform* parent = t != nullptr ? t->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
}

void CollectSourceDependencies(BaseConstraint& constraint, ConstraintSet& out)
{
    // Follows sources of sources. `out` doubles as the visited set: only a constraint newly
    // inserted is put on the work list, which ends the walk when constraints refer to each other
    // in a circle. Entries already in `out` at the start are not followed, so the caller passes an
    // empty set.
    std::vector<BaseConstraint*> work{&constraint};
    ConstraintSet fresh;
    while (!work.empty())
    {
        BaseConstraint* c = work.back();
        work.pop_back();
        for (const ConstraintSource& source : c->GetSources())
        {
            Transform* t = source.m_Transform.Dereference();
            if (t == nullptr || t->GetGameObjectPtr() == nullptr)
                continue;
            fresh.clear();
            // A source's world transform depends on all its ancestors, so constraints on them
            // count as dependencies too. The starting constraint can turn up itself if a source
            // lies on or below its own object.
            CollectConstraintsInParents(*t->GetGameObjectPtr(), fresh);
            for (BaseConstraint* f : fresh)
                if (out.insert(f).second)
                    work.push_back(f);
        }
    }
}

// --- Records ---

ConstraintJobData FillConstraintJobData(BaseConstraint& constraint)
{
    ConstraintJobData r;
    std::vector<uint32_t> sourceIndices;
    // Must come first: it sizes the per-source arrays that the refresh then writes by index.
    FillConstraintJobAccesses(constraint, r, sourceIndices);
    RefreshConstraintJobValues(constraint, r, sourceIndices);
    return r;
}

namespace
{
    template <class T> const T* ConstraintAs(const BaseConstraint& c)
    {
        return c.IsDerivedFrom<T>() ? static_cast<const T*>(&c) : nullptr;
    }

    // Returns the address of the member itself, which KeepOrderSignature stores. It is valid only
    // as long as the constraint lives.
    const PPtr<Transform>* ConstraintWorldUpReference(const BaseConstraint& constraint)
    {
        if (const AimConstraint* a = ConstraintAs<AimConstraint>(constraint))
            return &a->m_WorldUpObject;
        if (const LookAtConstraint* l = ConstraintAs<LookAtConstraint>(constraint))
            return &l->m_WorldUpObject;
        return nullptr;
    }

    PPtr<Transform> ConstraintWorldUpObject(const BaseConstraint& constraint)
    {
        const PPtr<Transform>* up = ConstraintWorldUpReference(constraint);
        return up != nullptr ? *up : PPtr<Transform>();
    }
} // namespace

void FillConstraintJobAccesses(BaseConstraint& constraint, ConstraintJobData& r, std::vector<uint32_t>& sourceIndices)
{
    r.worldUpTransform = AccessOf(ConstraintWorldUpObject(constraint).Dereference());
    r.constrained = AccessOf(ConstraintTransformOf(constraint));
    const std::vector<ConstraintSource>& sources = constraint.GetSources();
    // Unresolved sources are dropped, and sourceIndices remembers where the others came from.
    // Sources A, null, C give two transforms and the indices 0 and 2.
    r.sourceTransforms.clear();
    sourceIndices.clear();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        Transform* t = sources[i].m_Transform.Dereference();
        if (t == nullptr)
            continue;
        r.sourceTransforms.push_back(t->GetTransformAccess());
        sourceIndices.push_back(uint32_t(i));
    }
    // Sized here once, so refreshing a cached record on each update needs no allocation for these
    // arrays.
    r.sourceWeights.assign(sourceIndices.size(), 0.0f);
    r.sourceTranslationOffsets.assign(sourceIndices.size(), Vector3f::zero);
    r.sourceRotationOffsets.assign(sourceIndices.size(), Vector3f::zero);
}

void RefreshConstraintJobValues(const BaseConstraint& constraint, ConstraintJobData& r,
                                const std::vector<uint32_t>& sourceIndices)
{
    // The mode decides which settings take part. Offsets count in normal mode once settings are
    // applied, and always in the keep-offset mode. Axis masks count only in normal mode with
    // settings applied; otherwise 7 leaves every axis free.
    const int32_t mode = constraint.GetEvaluationMode();
    const bool applied = constraint.AreSettingsApplied();
    const bool normal = mode == kConstraintEvaluateNormal;
    const bool useOffset = (applied && normal) || mode == kConstraintEvaluateKeepOffset;
    const bool useMasks = applied && normal;
    // Records are reused between updates, so rest and offset are reset first. Otherwise values
    // from an earlier mode would remain wherever the branches below assign nothing.
    r.rest = ConstraintValues();
    r.offset = ConstraintValues();
    // With sources only, weight 1 removes the rest value from the blend. The look-at branch
    // replaces this weight with its own.
    r.weight = mode == kConstraintEvaluateSourcesOnly ? 1.0f : ClampConstraintWeight(constraint.GetWeight());
    if (const PositionConstraint* p = ConstraintAs<PositionConstraint>(constraint))
    {
        r.kind = kConstraintJobPosition;
        if (normal)
            r.rest.translation = p->m_RestTranslation;
        if (useOffset)
            r.offset.translation = p->m_TranslationOffset;
        r.translationAxisMask = useMasks ? p->m_TranslationAxes & 7u : 7u;
    }
    else if (const RotationConstraint* q = ConstraintAs<RotationConstraint>(constraint))
    {
        r.kind = kConstraintJobRotation;
        if (normal)
            r.rest.rotation = q->m_RestRotation;
        if (useOffset)
            r.offset.rotation = q->m_RotationOffset;
        r.rotationAxisMask = useMasks ? q->m_RotationAxes & 7u : 7u;
    }
    else if (const ScaleConstraint* s = ConstraintAs<ScaleConstraint>(constraint))
    {
        r.kind = kConstraintJobScale;
        if (normal)
            r.rest.scale = s->m_RestScale;
        if (useOffset)
            r.offset.scale = s->m_ScaleOffset;
        r.scaleAxisMask = useMasks ? s->m_ScaleAxes & 7u : 7u;
    }
    else if (const AimConstraint* a = ConstraintAs<AimConstraint>(constraint))
    {
        r.kind = kConstraintJobAim;
        if (normal)
            r.rest.rotation = a->m_RestRotation;
        if (useOffset)
            r.offset.rotation = a->m_RotationOffset;
        r.rotationAxisMask = useMasks ? a->m_RotationAxes & 7u : 7u;
        r.aimAxis = a->m_AimAxis;
        r.upAxis = a->m_UpAxis;
        r.worldUpDirection = a->m_WorldUpDirection;
        r.worldUpRule = a->m_WorldUpRule;
    }
    else if (const ParentConstraint* pc = ConstraintAs<ParentConstraint>(constraint))
    {
        r.kind = kConstraintJobParent;
        if (normal)
        {
            r.rest.translation = pc->m_RestTranslation;
            r.rest.rotation = pc->m_RestRotation;
        }
        r.offset.scale = Vector3f::zero;
        // One field holds both masks: bits 0 to 2 for translation, bits 3 to 5 for rotation. The
        // value 10 is binary 001010, so translation gets 2, which is y, and rotation gets 1, which
        // is x.
        r.translationAxisMask = useMasks ? pc->m_Axes & 7u : 7u;
        r.rotationAxisMask = useMasks ? (pc->m_Axes >> 3) & 7u : 7u;
    }
    else if (const LookAtConstraint* l = ConstraintAs<LookAtConstraint>(constraint))
    {
        r.kind = kConstraintJobAim;
        // Look-at takes its rest rotation only when settings are applied as well, where the other
        // kinds need just the normal mode.
        if (normal && applied)
            r.rest.rotation = l->m_RestRotation;
        if (useOffset)
            r.offset.rotation = l->m_RotationOffset;
        // Look-at extrapolates past the aimed rotation above weight 1.
        r.weight = constraint.GetWeight();
        r.rotationAxisMask = 7u;
        r.aimAxis = Vector3f::zAxis;
        r.upAxis = l->m_UpAxis;
        // Look-at runs through the aim evaluation with a fixed z aim axis. Without the up object
        // option, the rule falls to the default up vector (0, 1, 0) there.
        r.worldUpRule = l->m_UseUpObject ? kWorldUpTowardsObject : kWorldUpSceneUp;
    }
    const ParentConstraint* parent =
        r.kind == kConstraintJobParent ? static_cast<const ParentConstraint*>(&constraint) : nullptr;
    const std::vector<ConstraintSource>& sources = constraint.GetSources();
    for (size_t k = 0; k < sourceIndices.size(); ++k)
    {
        // k counts resolved sources and i is the position in the component's list. Weights and
        // offsets are stored per component source, so they are read with i; this assumes the list
        // has not changed since the accesses were filled.
        const size_t i = sourceIndices[k];
        r.sourceWeights[k] = sources[i].m_Weight;
        // The offset list may be shorter than the source list. Sources beyond its end get zero
        // offsets.
        const bool hasOffset = parent != nullptr && i < parent->m_SourceOffsets.size();
        r.sourceTranslationOffsets[k] = hasOffset ? parent->m_SourceOffsets[i].m_Translation : Vector3f::zero;
        r.sourceRotationOffsets[k] = hasOffset ? parent->m_SourceOffsets[i].m_Rotation : Vector3f::zero;
    }
}

void EvaluateConstraintJobData(const ConstraintJobData& r, ConstraintResult& result, int32_t& flags)
{
    flags = 0;
    // Flags stay 0, so the write-back has nothing to do for a constraint without a transform.
    if (r.constrained.hierarchy == nullptr)
        return;
    const size_t n = r.sourceWeights.size();
    float weightSum = 0.0f;
    for (float w : r.sourceWeights)
        weightSum += w;
    // Without sources, or with weights that cancel out such as 1 and -1, nothing can be divided by
    // the sum. The rest values are then the result as they are, without weight or axis masks.
    if (n == 0 || weightSum == 0.0f)
    {
        switch (r.kind)
        {
        case kConstraintJobPosition:
            result.position = r.rest.translation;
            flags = kConstraintResultPosition;
            break;
        case kConstraintJobRotation:
        case kConstraintJobAim:
            result.rotation = ConstraintEulerDegrees(r.rest.rotation);
            flags = kConstraintResultRotation;
            break;
        case kConstraintJobScale:
            result.scale = r.rest.scale;
            flags = kConstraintResultScale;
            break;
        case kConstraintJobParent:
            result.position = r.rest.translation;
            result.rotation = ConstraintEulerDegrees(r.rest.rotation);
            flags = kConstraintResultPosition | kConstraintResultRotation;
            break;
        default:
            break;
        }
        return;
    }
    // Up to 16 weights fit on the stack, which spares jobs an allocation for nearly every usual
    // record. onHeap must outlive the evaluation call below, since c may point into it.
    float onStack[16];
    std::vector<float> onHeap;
    float* c = onStack;
    if (n > 16)
    {
        onHeap.resize(n);
        c = onHeap.data();
    }
    // With several sources each weight is divided by the sum, so 1 and 3 become 0.25 and 0.75. A
    // NaN sum gives zero weights instead of spreading NaN into positions and rotations.
    if (n == 1)
        c[0] = r.sourceWeights[0];
    else
        for (size_t j = 0; j < n; ++j)
            c[j] = std::isnan(weightSum) ? 0.0f : r.sourceWeights[j] / weightSum;
    EvaluateWithSources(r, ConstraintWeights{c, n}, weightSum, result, flags);
}

Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to)
{
    const Vector3f a = Normalize(from);
    const Vector3f b = Normalize(to);
    const float d = Dot(a, b);
    if (d >= 1.0f)
        return Quaternionf::identity();
    // For opposite vectors the cross product has almost no length and names no axis. Any
    // perpendicular axis will do for a half turn: the one from x, or from y when the input itself
    // runs along x.
    if (d <= -0.999999f)
    {
        Vector3f axis = Cross(Vector3f::xAxis, a);
        if (Dot(axis, axis) <= 0.000001f)
            axis = Cross(Vector3f::yAxis, a);
        axis = SafeNormalizeVector(axis);
        if (Dot(axis, axis) == 0.0f)
            return Quaternionf::identity();
        return Quaternionf(axis.x, axis.y, axis.z, 0.0f);
    }
    // Adding 1 to the cosine gives the half-angle quaternion without trigonometry. From x to y, c
    // is (0, 0, 1) and w is 0 + 1, which normalises to z = w = 0.707, a turn of 90 degrees about
    // z.
    const Vector3f c = Cross(a, b);
    return Normalize(Quaternionf(c.x, c.y, c.z, d + std::sqrt(Dot(a, a) * Dot(b, b))));
}

// --- The manager ---

namespace
{
    // CommonUpdate's callback receives only the behaviour, so the target list is passed through
    // this pointer. It is set just for the duration of the walk, and two walks must not overlap.
    std::vector<BaseConstraint*>* s_CollectInto = nullptr;

    void CollectRegisteredConstraint(Behaviour& behaviour)
    {
        // Only a constraint registers with this manager (BaseConstraint::AddToManager): no look
        // into the type tree is needed to know it is one.
        s_CollectInto->push_back(static_cast<BaseConstraint*>(&behaviour));
    }

    // Evaluates one block range of a group's records: it reads the records and the hierarchies
    // they point to and writes only the records' results and flags.
    void ConstraintEvaluationJob(void* data, unsigned index)
    {
        // `data` is the group and `index` selects one of its ranges. The ranges must not overlap,
        // as each call writes to its entries without locking.
        ConstraintManager::Group& g = *static_cast<ConstraintManager::Group*>(data);
        const BlockRange& range = g.ranges[index];
        for (unsigned i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            ConstraintManager::Entry& e = g.entries[i];
            EvaluateConstraintJobData(e.record, e.result, e.flags);
        }
    }

    // Greater depth means earlier evaluation. Constraints of equal depth share a group and may run
    // in parallel.
    struct ConstraintOrderEntry
    {
        int32_t depth;
        BaseConstraint* constraint;
    };
} // namespace

ConstraintManager::ConstraintManager()
{
    PlayerLoop::SetStepFunction(kConstraintStep, &StepConstraintManagerUpdate);
}

ConstraintManager::~ConstraintManager()
{
    // Jobs hold pointers into the groups, so they have to finish before the groups are destroyed.
    for (Group& group : m_Groups)
        group.fence.Complete();
    const int index = PlayerLoop::FindStep(kConstraintStep);
    // Clears the step only if it is still this manager's function, so one installed by someone
    // else meanwhile stays in place.
    if (index >= 0 && PlayerLoop::GetStepFunction(index) == &StepConstraintManagerUpdate)
        PlayerLoop::SetStepFunction(index, nullptr);
}

void ConstraintManager::Update()
{
    // Cleared before the early return below, so the sizes read as empty after an update with
    // nothing to evaluate.
    m_LastGroupSizes.clear();
    // The lists are walked again only when a constraint joined or left them.
    if (m_WalkedAtChange != m_RegistrationChanges)
    {
        m_Registered.clear();
        s_CollectInto = &m_Registered;
        CommonUpdate(&CollectRegisteredConstraint);
        s_CollectInto = nullptr;
        m_WalkedAtChange = m_RegistrationChanges;
    }
    // Kept between calls for its capacity. The filter runs on every update because enabling a
    // constraint or editing its sources need not change the registration list.
    thread_local std::vector<BaseConstraint*> collected;
    collected.clear();
    for (BaseConstraint* c : m_Registered)
        if (IsEvaluatedConstraint(*c))
            collected.push_back(c);
    if (collected.empty())
        return;

    // The order is made again only when something it was made from changed.
    OrderVersions versions;
    // The versions are read once, then both compared and stored, so the check and the signature
    // speak of the same state.
    versions.access = TransformHierarchy::GetAccessVersion();
    versions.structure = GetHierarchyStructureVersion();
    versions.constraintEdits = GetConstraintEditVersion();
    if (!OrderStillHolds(collected, versions))
    {
        // The sequence matters: OrderGroups creates the entries, MakeGroupRecords fills their
        // accesses, and the signature is stored only for groups that are complete.
        OrderGroups(collected);
        MakeGroupRecords();
        KeepOrderSignature(collected, versions);
    }
    else
    {
        // Whatever else writes these hierarchies finishes first, as taking their accesses did.
        for (TransformHierarchy* h : m_Hierarchies)
            if (!h->fence.IsNull())
                h->fence.Complete();
    }

    // Group by group: the main thread waits for a group's evaluation and writes its results
    // back in record order before the next group reads the transforms.
    for (Group& group : m_Groups)
    {
        m_LastGroupSizes.push_back(group.entries.size());
        for (Entry& e : group.entries)
        {
            RefreshConstraintJobValues(*e.constraint, e.record, e.sourceIndices);
            // Entries persist across updates, so the last result and its flags are cleared before
            // evaluation.
            e.result = ConstraintResult();
            e.flags = 0;
        }
        if (m_UseJobs)
        {
            ScheduleJobForEach(group.fence, &ConstraintEvaluationJob, &group, unsigned(group.rangeCount));
            group.fence.Complete();
        }
        else
            for (int i = 0; i < group.rangeCount; ++i)
                ConstraintEvaluationJob(&group, unsigned(i));
        for (Entry& e : group.entries)
        {
            // ApplyConstraintResult dereferences the hierarchy, so records without one skip it.
            // Their 0 also makes FlagConstraintChange return at once.
            e.changed =
                e.record.constrained.hierarchy != nullptr ? ApplyConstraintResult(e.record, e.result, e.flags) : 0;
            FlagConstraintChange(e.record, e.changed);
        }
    }
}

// What the order is made from, per collected constraint: its instance ID, its world-up
// object's, its source count and each source's.
void ConstraintManager::KeepOrderSignature(const std::vector<BaseConstraint*>& collected, const OrderVersions& versions)
{
    // The numbers lie in one flat list of varying length per constraint: with two sources a
    // constraint takes five, namely its own ID, the world-up ID, the count 2 and two source IDs.
    m_OrderedFrom.clear();
    m_OrderedConstraints.assign(collected.begin(), collected.end());
    m_OrderedWorldUp.clear();
    for (BaseConstraint* c : collected)
    {
        // Keeping the reference lets OrderStillHolds read the current world-up ID without
        // repeating the type tests on each update.
        const PPtr<Transform>* up = ConstraintWorldUpReference(*c);
        m_OrderedWorldUp.push_back(up);
        m_OrderedFrom.push_back(c->GetInstanceID());
        m_OrderedFrom.push_back(up != nullptr ? up->GetInstanceID() : 0);
        m_OrderedFrom.push_back(int32_t(c->GetSources().size()));
        for (const ConstraintSource& source : c->GetSources())
            m_OrderedFrom.push_back(source.m_Transform.GetInstanceID());
    }
    m_OrderedAt = versions;
}

bool ConstraintManager::OrderStillHolds(const std::vector<BaseConstraint*>& collected,
                                        const OrderVersions& versions) const
{
    // Equal sizes also guarantee that index i is in range for the stored constraints and world-up
    // references.
    if (!(versions == m_OrderedAt) || collected.size() != m_OrderedConstraints.size())
        return false;
    const size_t stored = m_OrderedFrom.size();
    size_t k = 0;
    for (size_t i = 0; i < collected.size(); ++i)
    {
        const BaseConstraint* c = collected[i];
        // The instance ID first: only the same object may have its world-up reference read.
        if (c != m_OrderedConstraints[i] || k + 3 > stored || m_OrderedFrom[k] != c->GetInstanceID())
            return false;
        const PPtr<Transform>* up = m_OrderedWorldUp[i];
        const std::vector<ConstraintSource>& sources = c->GetSources();
        // The stored count and the remaining length are checked here, so the loop over sources can
        // read on without testing bounds.
        if (m_OrderedFrom[k + 1] != (up != nullptr ? up->GetInstanceID() : 0) ||
            m_OrderedFrom[k + 2] != int32_t(sources.size()) || k + 3 + sources.size() > stored)
            return false;
        k += 3;
        for (const ConstraintSource& source : sources)
            if (m_OrderedFrom[k++] != source.m_Transform.GetInstanceID())
                return false;
    }
    // Leftover numbers would mean that the stored signature describes more than was compared.
    return k == stored;
}

void ConstraintManager::MakeGroupRecords()
{
    m_Hierarchies.clear();
    for (Group& group : m_Groups)
    {
        for (Entry& e : group.entries)
        {
            FillConstraintJobAccesses(*e.constraint, e.record, e.sourceIndices);
            const ConstraintJobData& r = e.record;
            // Every hierarchy the evaluation touches is noted, because later updates that keep the
            // order wait on these fences instead of taking the accesses again. Null entries are
            // allowed at this point.
            m_Hierarchies.push_back(r.constrained.hierarchy);
            m_Hierarchies.push_back(r.worldUpTransform.hierarchy);
            for (const TransformAccess& source : r.sourceTransforms)
                m_Hierarchies.push_back(source.hierarchy);
        }
        // With a minimum of 1, even small groups may be split across jobs. The count is kept
        // because Update schedules one job index per range.
        group.rangeCount = ConfigureBlockRangesWithMinIndicesPerJob(group.ranges, int(group.entries.size()), 1);
    }
    // Sorting puts duplicates side by side for std::unique, which leaves at most one null. That is
    // why a single look at the front is enough to drop it.
    std::sort(m_Hierarchies.begin(), m_Hierarchies.end());
    m_Hierarchies.erase(std::unique(m_Hierarchies.begin(), m_Hierarchies.end()), m_Hierarchies.end());
    if (!m_Hierarchies.empty() && m_Hierarchies.front() == nullptr)
        m_Hierarchies.erase(m_Hierarchies.begin());
}

void ConstraintManager::OrderGroups(const std::vector<BaseConstraint*>& collected)
{
    // Depth is built in three passes: position on the object, constraints further down the
    // hierarchy, then readers through sources. Sorting by it puts writers before the constraints
    // that read what they wrote.
    std::vector<ConstraintOrderEntry> order;
    order.reserve(collected.size());
    for (BaseConstraint* c : collected)
        order.push_back({0, c});
    // Earlier constraints of one object go deeper than later ones.
    std::unordered_map<GameObject*, int32_t> perObject;
    // Counting from the back gives the last constraint of an object 1 and the one before it 2, so
    // two on the same object land in different groups and do not write it side by side.
    for (size_t i = order.size(); i-- > 0;)
        order[i].depth = ++perObject[order[i].constraint->GetGameObjectPtr()];
    // A constraint above other constrained objects goes deeper than each of them.
    std::vector<int32_t> saved(order.size());
    ConstraintSet set;
    for (size_t i = 0; i < order.size(); ++i)
    {
        GameObject* own = order[i].constraint->GetGameObjectPtr();
        set.clear();
        if (own != nullptr)
            CollectConstraintsInHierarchy(*own, set);
        // Adds 1 for each valid constraint on an active object below. Those on the same object are
        // skipped, as the pass above has already set them apart.
        for (BaseConstraint* c : set)
            if (c->GetGameObjectPtr() != own)
                ++order[i].depth;
        // Depths as they stand before the source pass. Adding these fixed values keeps the outcome
        // independent of the order in which that pass visits the constraints.
        saved[i] = order[i].depth;
    }
    // Constraints others read through their sources go deeper than their readers.
    std::unordered_map<BaseConstraint*, size_t> firstEntry;
    // Walking backwards lets the lowest index win if a constraint is listed twice.
    for (size_t i = order.size(); i-- > 0;)
        firstEntry[order[i].constraint] = i;
    for (size_t i = 0; i < order.size(); ++i)
    {
        set.clear();
        CollectSourceDependencies(*order[i].constraint, set);
        for (BaseConstraint* c : set)
        {
            // Dependencies outside the collected list are not evaluated in this update and are
            // passed over. Otherwise the reader's saved depth is added: with both at 1, the
            // constraint being read rises to 2 and runs in an earlier group.
            auto found = firstEntry.find(c);
            if (found != firstEntry.end())
                order[found->second].depth += saved[i];
        }
    }
    // Stable, so constraints of equal depth keep their collected order, which is also the order of
    // their write-back.
    std::stable_sort(order.begin(), order.end(),
                     [](const ConstraintOrderEntry& a, const ConstraintOrderEntry& b) { return a.depth > b.depth; });
    m_Groups.clear();
    int32_t depth = 0;
    for (const ConstraintOrderEntry& e : order)
    {
        // Each change of depth opens a group: depths 3, 2, 2, 1 give groups of 1, 2 and 1 entries.
        // The test for an empty list starts the first group whatever its depth.
        if (m_Groups.empty() || depth != e.depth)
            m_Groups.emplace_back();
        depth = e.depth;
        m_Groups.back().entries.emplace_back();
        m_Groups.back().entries.back().constraint = e.constraint;
    }
}

// Null before CreateConstraintManager and after DestroyConstraintManager. The caller does not own
// the pointer.
ConstraintManager* GetConstraintManagerPtr()
{
    return s_ConstraintManager.get();
}

// Calling it again keeps the existing manager, along with its cached groups and registered
// constraints.
void CreateConstraintManager()
{
    if (s_ConstraintManager == nullptr)
        s_ConstraintManager = std::make_unique<ConstraintManager>();
}

// Runs the destructor, which waits for jobs and clears the step. Without a manager it does
// nothing.
void DestroyConstraintManager()
{
    s_ConstraintManager.reset();
}

// Transform's space conversions and setters. Every operation obtains the
// record through GetTransformAccess (completing a pending job fence). A
// transform without storage keeps its local values in the serialized fields;
// world operations build its storage first.

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <cmath>

namespace
{
    // Gives 1 for zero and also for -0, because -0 does not compare below zero. A vector (-2, 0,
    // 3) thus has the signs (-1, 1, 1).
    inline float NegativeSign(float c)
    {
        return c < 0.0f ? -1.0f : 1.0f;
    }

    inline Vector3f SignsBelowZero(const Vector3f& s)
    {
        return Vector3f(NegativeSign(s.x), NegativeSign(s.y), NegativeSign(s.z));
    }

    // Yields 0 without a dispatcher. GetHasChanged then reports false and SetHasChanged changes no
    // bits.
    uint64_t HasChangedMask()
    {
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        return dispatch != nullptr ? dispatch->GetHasChangedSystemMask() : 0;
    }
} // namespace

namespace
{
    // Access with storage built on demand (world operations need the parents).
    TransformAccess WorldAccess(Transform& transform)
    {
        TransformAccess access = transform.GetTransformAccess();
        // A null hierarchy means that storage has not been built. The access has to be fetched
        // again after the rebuild, as the first one holds no slot. Callers use the result without
        // a null test and so depend on the rebuild providing storage.
        if (access.hierarchy == nullptr)
        {
            transform.RebuildTransformHierarchy();
            access = transform.GetTransformAccess();
        }
        return access;
    }
} // namespace

// With storage present the hierarchy record is the one that counts. The setters then write only
// there, so the serialized field may hold an older value and must not be read directly.
Vector3f Transform::GetLocalPosition()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy != nullptr ? a.hierarchy->localTRS[a.index].t : m_LocalPosition;
}

Quaternionf Transform::GetLocalRotation()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy != nullptr ? a.hierarchy->localTRS[a.index].q : m_LocalRotation;
}

Vector3f Transform::GetLocalScale()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy != nullptr ? a.hierarchy->localTRS[a.index].s : m_LocalScale;
}

// The extra mask is added for the transform and its descendants, on top of the systems that follow
// position changes. An equal value returns before flagging, so the extra systems hear nothing
// either.
void Transform::SetLocalPositionWithExtra(const Vector3f& v, uint64_t extra)
{
    TransformAccess a = GetTransformAccess();
    if (a.hierarchy == nullptr)
    {
        m_LocalPosition = v;
        return;
    }
    TransformHierarchy& r = *a.hierarchy;
    if (r.localTRS[a.index].t == v)
        return;
    r.localTRS[a.index].t = v;
    // Moving a parent moves its descendants but does not turn or scale them, so the descendant
    // mask holds position systems and the extra bits only.
    r.FlagSubtree(int32_t(a.index), r.selfChangeSystems | r.positionChangeSystems | extra,
                  r.positionChangeSystems | extra);
    QueueHierarchyForDispatch();
}

// Variant for a caller that must not be notified of its own write: systems in the excluded mask
// are passed to FlagSubtree to be left out. It does not queue the hierarchy, which remains up to
// the caller.
void Transform::SetLocalPositionExcluding(const Vector3f& v, uint64_t excluded)
{
    TransformAccess a = GetTransformAccess();
    if (a.hierarchy == nullptr)
    {
        m_LocalPosition = v;
        return;
    }
    TransformHierarchy& r = *a.hierarchy;
    if (r.localTRS[a.index].t == v)
        return;
    r.localTRS[a.index].t = v;
    r.FlagSubtree(int32_t(a.index), r.selfChangeSystems | r.positionChangeSystems, r.positionChangeSystems, excluded);
}

void Transform::SetLocalRotationWithExtra(const Quaternionf& q, uint64_t extra)
{
    // Normalizing comes before the comparison, so that an input differing only in length is
    // recognized as unchanged. A zero quaternion ends up as the identity.
    Quaternionf n = NormalizeTransformRotation(q);
    TransformAccess a = GetTransformAccess();
    if (a.hierarchy == nullptr)
    {
        m_LocalRotation = n;
        return;
    }
    TransformHierarchy& r = *a.hierarchy;
    if (r.localTRS[a.index].q == n)
        return;
    r.localTRS[a.index].q = n;
    // The transform itself only turns, but its descendants swing around it, so they are flagged
    // for position as well as rotation.
    r.FlagSubtree(int32_t(a.index), r.selfChangeSystems | r.rotationChangeSystems | extra,
                  r.positionChangeSystems | r.rotationChangeSystems | extra);
    QueueHierarchyForDispatch();
}

void Transform::SetLocalScaleWithExtra(const Vector3f& s, uint64_t extra)
{
    TransformAccess a = GetTransformAccess();
    if (a.hierarchy == nullptr)
    {
        m_LocalScale = s;
        return;
    }
    TransformHierarchy& r = *a.hierarchy;
    if (r.localTRS[a.index].s == s)
        return;
    r.localTRS[a.index].s = s;
    // The slot's type flags are derived from the scale, including its signs, and have to be
    // refreshed whenever the scale is written.
    r.UpdateTransformType(int32_t(a.index));
    // A parent's scale affects descendants in all three respects: it stretches their offsets, its
    // signs mirror their rotations, and it multiplies into their world scale.
    r.FlagSubtree(int32_t(a.index), r.selfChangeSystems | r.scaleChangeSystems | extra,
                  r.positionChangeSystems | r.rotationChangeSystems | r.scaleChangeSystems | extra);
    QueueHierarchyForDispatch();
}

Vector3f Transform::GetPosition()
{
    TransformAccess a = WorldAccess(*this);
    return a.hierarchy->GetWorldPosition(int32_t(a.index));
}

Quaternionf Transform::GetRotation()
{
    TransformAccess a = WorldAccess(*this);
    return a.hierarchy->GetWorldRotation(int32_t(a.index));
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    TransformAccess a = WorldAccess(*this);
    a.hierarchy->GetWorldPositionAndRotation(int32_t(a.index), position, rotation);
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    TransformAccess a = WorldAccess(*this);
    Matrix4x4f m;
    a.hierarchy->GetLocalToWorldMatrix(int32_t(a.index), m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    TransformAccess a = WorldAccess(*this);
    Matrix4x4f m;
    a.hierarchy->GetWorldToLocalMatrix(int32_t(a.index), m);
    return m;
}

// Built from world position and rotation alone. The scales of ancestors still count towards the
// position, but the resulting axes have unit length.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTR(p, q);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTRInverse(p, q);
    return m;
}

void Transform::GetWorldScaleMatrix(Matrix3x3f& out)
{
    TransformAccess a = WorldAccess(*this);
    a.hierarchy->GetWorldScaleMatrix(int32_t(a.index), out);
}

// Takes the diagonal of the world scale matrix. Under rotated, unevenly scaled parents that matrix
// also has off-diagonal shear, which a vector cannot hold and which is dropped here.
Vector3f Transform::GetWorldScaleLossy()
{
    Matrix3x3f m;
    GetWorldScaleMatrix(m);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

uint8_t Transform::GetTransformType()
{
    TransformAccess a = WorldAccess(*this);
    return a.hierarchy->GetCombinedTransformType(int32_t(a.index));
}

// Writes and flags but leaves queueing to the caller, as SetPosition does right after it.
void Transform::SetPositionNoQueue(const Vector3f& v)
{
    TransformAccess a = WorldAccess(*this);
    TransformHierarchy& r = *a.hierarchy;
    int32_t slot = int32_t(a.index);
    // Slot 0 is the root of the hierarchy, where local and world space coincide, so the value is
    // stored as given. Below a parent at (1, 0, 0) scaled 2, world (3, 0, 0) becomes local (1, 0,
    // 0).
    Vector3f local = slot != 0 ? r.InverseTransformPoint(r.parentSlots[slot], v) : v;
    if (r.localTRS[slot].t == local)
        return;
    r.localTRS[slot].t = local;
    r.FlagSubtree(slot, r.selfChangeSystems | r.positionChangeSystems, r.positionChangeSystems);
}

void Transform::SetPosition(const Vector3f& v)
{
    SetPositionNoQueue(v);
    QueueHierarchyForDispatch();
}

void Transform::SetRotationNoQueue(const Quaternionf& q)
{
    TransformAccess a = WorldAccess(*this);
    TransformHierarchy& r = *a.hierarchy;
    int32_t slot = int32_t(a.index);
    Quaternionf local = NormalizeTransformRotation(slot != 0 ? r.WorldToLocalRotation(r.parentSlots[slot], q) : q);
    if (r.localTRS[slot].q == local)
        return;
    r.localTRS[slot].q = local;
    r.FlagSubtree(slot, r.selfChangeSystems | r.rotationChangeSystems,
                  r.positionChangeSystems | r.rotationChangeSystems);
}

void Transform::SetRotation(const Quaternionf& q)
{
    SetRotationNoQueue(q);
    QueueHierarchyForDispatch();
}

// Converts both values against the same parent and flags once, so the subtree is walked a single
// time instead of once per setter.
void Transform::SetPositionAndRotation(const Vector3f& v, const Quaternionf& q)
{
    TransformAccess a = WorldAccess(*this);
    TransformHierarchy& r = *a.hierarchy;
    int32_t slot = int32_t(a.index);
    Vector3f localPosition = v;
    Quaternionf localRotation = q;
    if (slot != 0)
    {
        localPosition = r.InverseTransformPoint(r.parentSlots[slot], v);
        localRotation = r.WorldToLocalRotation(r.parentSlots[slot], q);
    }
    localRotation = NormalizeTransformRotation(localRotation);
    TransformTRS& trs = r.localTRS[slot];
    bool positionChanged = trs.t != localPosition;
    bool rotationChanged = trs.q != localRotation;
    if (!positionChanged && !rotationChanged)
        return;
    trs.t = localPosition;
    trs.q = localRotation;
    uint64_t self = r.selfChangeSystems | (positionChanged ? r.positionChangeSystems : 0) |
                    (rotationChanged ? r.rotationChangeSystems : 0);
    // Descendants are flagged for position in either case, because a move shifts them and a turn
    // swings them around. Rotation systems are added only if the rotation changed.
    uint64_t descendants = r.positionChangeSystems | (rotationChanged ? r.rotationChangeSystems : 0);
    r.FlagSubtree(slot, self, descendants);
    QueueHierarchyForDispatch();
}

Vector3f Transform::TransformPoint(const Vector3f& v)
{
    TransformAccess a = WorldAccess(*this);
    return a.hierarchy->TransformPoint(int32_t(a.index), v);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& v)
{
    TransformAccess a = WorldAccess(*this);
    return a.hierarchy->InverseTransformPoint(int32_t(a.index), v);
}

// Applies rotations and the signs of ancestor scales, but no magnitudes, so the length is kept.
// The transform's own scale has no part in it. Under a parent scaled (-2, 3, 1), the direction (1,
// 1, 0) becomes (-1, 1, 0).
Vector3f Transform::TransformDirection(const Vector3f& d)
{
    TransformAccess a = WorldAccess(*this);
    const TransformHierarchy& r = *a.hierarchy;
    int32_t slot = int32_t(a.index);
    Vector3f v = RotateVectorByQuat(r.localTRS[slot].q, d);
    for (int32_t p = r.parentSlots[slot]; p >= 0; p = r.parentSlots[p])
        v = RotateVectorByQuat(r.localTRS[p].q, Scale(SignsBelowZero(r.localTRS[p].s), v));
    return v;
}

// Undoes TransformDirection, so the ancestors must be processed from the root down, while the
// parent links lead upwards. The path is therefore recorded first and then walked backwards.
Vector3f Transform::InverseTransformDirection(const Vector3f& d)
{
    TransformAccess a = WorldAccess(*this);
    const TransformHierarchy& r = *a.hierarchy;
    int32_t slot = int32_t(a.index);
    int32_t path[256];
    dynamic_array<int32_t> deep(kMemTempAlloc);
    uint32_t count = 0;
    for (int32_t p = r.parentSlots[slot]; p >= 0; p = r.parentSlots[p])
    {
        if (count < 256)
            path[count] = p;
        else
        {
            // The first 256 ancestors fit on the stack. On the 257th the whole path moves to the
            // heap array, so that for a longer chain the loop below can read everything from
            // there.
            if (deep.empty())
                deep.assign(path, path + 256);
            deep.push_back(p);
        }
        ++count;
    }
    Vector3f v = d;
    for (uint32_t i = count; i-- > 0;)
    {
        int32_t p = count <= 256 ? path[i] : deep[i];
        // Inverse of one upward step: undo the rotation with the conjugate, then apply the signs
        // again, which are their own inverse.
        v = Scale(SignsBelowZero(r.localTRS[p].s), RotateVectorByQuat(Conjugate(r.localTRS[p].q), v));
    }
    return RotateVectorByQuat(Conjugate(r.localTRS[slot].q), v);
}

// Turns the transform in place about a world axis, with the angle in radians. Returns whether the
// stored rotation changed, which tells RotateAround whether to queue.
bool Transform::RotateAroundInternal(const Vector3f& axis, float angle)
{
    TransformAccess a = WorldAccess(*this);
    TransformHierarchy& r = *a.hierarchy;
    int32_t slot = int32_t(a.index);
    float sq = SqrMagnitude(axis);
    // An axis shorter than about 1e-15 counts as zero. The turn then stays the identity instead of
    // dividing by a vanishing length.
    Vector3f unit = sq > 1e-30f ? axis / std::sqrt(sq) : Vector3f::zero;
    Vector3f scaled = unit * angle;
    float theta = Magnitude(scaled);
    Quaternionf turn = Quaternionf::identity();
    if (theta != 0.0f)
    {
        float s, c;
        FastSinCos(theta * 0.5f, s, c);
        // Theta is the absolute angle; a negative angle shows up as a flipped axis. For axis (0,
        // 2, 0) and a quarter turn, the half angle is pi/4 and the turn is about (0, 0.707, 0,
        // 0.707).
        Vector3f v = scaled / theta * s;
        turn = Quaternionf(v.x, v.y, v.z, c);
    }
    // Multiplying the turn from the left makes it act about the world axis rather than the
    // transform's own.
    Quaternionf world = turn * r.GetWorldRotation(slot);
    if (slot != 0)
        world = r.WorldToLocalRotation(r.parentSlots[slot], world);
    Quaternionf local = NormalizeTransformRotation(world);
    if (r.localTRS[slot].q == local)
        return false;
    r.localTRS[slot].q = local;
    r.FlagSubtree(slot, r.selfChangeSystems | r.rotationChangeSystems,
                  r.positionChangeSystems | r.rotationChangeSystems);
    return true;
}

void Transform::RotateAround(const Vector3f& axis, float angle)
{
    if (RotateAroundInternal(axis, angle))
        QueueHierarchyForDispatch();
}

void Transform::LookAt(const Vector3f& point, const Vector3f& up)
{
    Vector3f d = point - GetPosition();
    Quaternionf q = Quaternionf::identity();
    // The look rotation can fail, for instance when the direction is parallel to up. The shortest
    // rotation from +z to the direction is used then, which ignores up.
    if (!LookRotationToQuaternion(d, up, &q))
    {
        float length = Magnitude(d);
        // A target at or nearly at the transform's position gives no direction, and the rotation
        // is left alone. Writing the test negated also catches a NaN length.
        if (!(length > 1e-5f))
            return;
        Matrix3x3f m;
        FromToRotationMatrix(Vector3f(0, 0, 1), d / length, m);
        q = MatrixToQuaternion(m);
    }
    SetRotation(q);
}

bool Transform::GetHasChanged()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy != nullptr && (a.hierarchy->changedMasks[a.index] & HasChangedMask()) != 0;
}

void Transform::SetHasChanged(bool value)
{
    TransformAccess a = GetTransformAccess();
    if (a.hierarchy == nullptr)
        return;
    uint64_t bit = HasChangedMask();
    if (value)
    {
        a.hierarchy->changedMasks[a.index] |= bit;
        // The combined mask must cover the bits of the slots, so it is raised along with the slot.
        // Clearing leaves it as it is, because other slots may still carry the bit.
        a.hierarchy->combinedChangedMask |= bit;
    }
    else
        a.hierarchy->changedMasks[a.index] &= ~bit;
}

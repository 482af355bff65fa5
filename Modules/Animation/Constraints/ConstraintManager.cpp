#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Runtime/BaseClasses/GameObject.h"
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

    void StepConstraintManagerUpdate()
    {
        if (s_ConstraintManager != nullptr)
            s_ConstraintManager->Update();
    }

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
            if (IsValidConstraint(c))
                out.insert(static_cast<BaseConstraint*>(&c));
        }
    }

    // --- Evaluation arithmetic ---

    Quaternionf ConstraintEulerRadians(const Vector3f& radians)
    {
        return EulerToQuaternion(radians, kOrderZXY);
    }
    Quaternionf ConstraintEulerDegrees(const Vector3f& degrees)
    {
        return ConstraintEulerRadians(degrees * kDegreesToRadians);
    }
    Quaternionf SafeNormalizeRotation(const Quaternionf& q)
    {
        const float sq = Dot(q, q);
        return sq > 1e-30f ? q / std::sqrt(sq) : Quaternionf::identity();
    }
    Vector3f SafeNormalizeVector(const Vector3f& v)
    {
        const float sq = Dot(v, v);
        return sq > 1e-30f ? v / std::sqrt(sq) : Vector3f::zero;
    }
    Quaternionf ConstraintNlerp(const Quaternionf& a, const Quaternionf& b, float t)
    {
        const Quaternionf bb = Dot(a, b) < 0.0f ? -b : b;
        return Normalize(a + (bb - a) * t);
    }
    Vector3f LossyWorldScale(const TransformHierarchy& h, int32_t slot)
    {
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
        int32_t chain[64];
        std::vector<int32_t> longChain;
        int32_t count = 0;
        for (int32_t k = slot; k >= 0; k = h.parentSlots[k])
        {
            if (count < 64)
                chain[count] = k;
            else
            {
                if (longChain.empty())
                    longChain.assign(chain, chain + 64);
                longChain.push_back(k);
            }
            ++count;
        }
        for (int32_t i = count; i-- > 0;)
        {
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
        return rest + (v - rest) * w;
    }
    Vector3f AxisMerge(const Vector3f& computed, const Vector3f& current, uint32_t mask)
    {
        Vector3f r;
        for (int c = 0; c < 3; ++c)
            r[c] = (mask & (1u << c)) != 0 ? computed[c] : current[c];
        return r;
    }
    Quaternionf AxisMergeRotation(const Quaternionf& q, const Quaternionf& current, uint32_t mask)
    {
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
        const int32_t e = int32_t((bits >> 23) & 0xFF) - 127;
        const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
        float m;
        std::memcpy(&m, &mantissaBits, sizeof(m));
        m -= 1.0f;
        return float(e) + 1.4379071f * m + m * m * (0.19438113f * m - 0.63228822f);
    }
    float ConstraintFastExp2(float y)
    {
        if (std::isnan(y))
            return y;
        if (y >= 128.0f)
            return INFINITY;
        const float i = std::floor(y);
        const float f = y - i;
        const int32_t exponent = int32_t(i) + 127;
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
        const float y = std::max(k * ConstraintFastLog2(std::fabs(x)), -127.0f);
        return ConstraintFastExp2(y);
    }
    float SignOf(float v)
    {
        return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
    }

    // Blends source world rotations: the first used source whole, each later one by its weight.
    template <class RotationOf> Quaternionf BlendSourceRotations(const std::vector<float>& c, RotationOf rotationOf)
    {
        Quaternionf q = Quaternionf::identity();
        bool first = true;
        for (size_t j = 0; j < c.size(); ++j)
        {
            if (c[j] < 0.000001f)
                continue;
            q = ConstraintNlerp(q, rotationOf(j), first ? 1.0f : c[j]);
            first = false;
        }
        return SafeNormalizeRotation(q);
    }

    Quaternionf AimedWorldRotation(const ConstraintJobData& r, const std::vector<float>& c)
    {
        Vector3f target = Vector3f::zero;
        for (size_t j = 0; j < c.size(); ++j)
            target = target + c[j] * WorldPositionOf(r.sourceTransforms[j]);
        const Vector3f own = WorldPositionOf(r.constrained);
        const Vector3f dir = SafeNormalizeVector(target - own);
        const Vector3f a = SafeNormalizeVector(r.aimAxis);
        const bool hasUpObject = r.worldUpTransform.hierarchy != nullptr;
        Vector3f u0(0, 1, 0);
        switch (r.worldUpRule)
        {
        case kWorldUpTowardsObject:
            u0 = (hasUpObject ? WorldPositionOf(r.worldUpTransform) : Vector3f::zero) - own;
            break;
        case kWorldUpObjectRotation:
            u0 = hasUpObject ? WorldRotationOf(r.worldUpTransform) * r.worldUpDirection : r.worldUpDirection;
            break;
        case kWorldUpVector:
            u0 = r.worldUpDirection;
            break;
        case kWorldUpNone:
            u0 = Vector3f::zero;
            break;
        default:
            break;
        }
        const Quaternionf r1 = QuaternionFromTo(a, dir);
        const Vector3f up = SafeNormalizeVector(r.upAxis);
        const Vector3f u = SafeNormalizeVector(u0);
        const Vector3f up1 = Normalize(r1 * up);
        const Vector3f p1 = SafeNormalizeVector(Cross(SafeNormalizeVector(Cross(u, dir)), dir));
        const Vector3f p2 = SafeNormalizeVector(Cross(SafeNormalizeVector(Cross(up1, dir)), dir));
        Quaternionf r2 = Dot(p1, p1) > 1e-12f ? QuaternionFromTo(p2, p1) : Quaternionf::identity();
        if (std::fabs(r2.w) <= 0.000001f)
            r2 = Quaternionf(dir.x, dir.y, dir.z, r2.w);
        return SafeNormalizeRotation(r2 * r1);
    }

    void EvaluateWithSources(const ConstraintJobData& r, const std::vector<float>& c, float weightSum,
                             ConstraintResult& result, int32_t& flags)
    {
        const TransformTRS& current = r.constrained.hierarchy->localTRS[r.constrained.index];
        const size_t n = c.size();
        switch (r.kind)
        {
        case kConstraintJobPosition:
        {
            Vector3f p = Vector3f::zero;
            for (size_t j = 0; j < n; ++j)
                p = p + c[j] * WorldPositionOf(r.sourceTransforms[j]);
            p = PointToParentSpace(r.constrained, p) + r.offset.translation;
            p = RestBlend(r.rest.translation, p, r.weight);
            result.position = AxisMerge(p, current.t, r.translationAxisMask);
            flags = kConstraintResultPosition;
            break;
        }
        case kConstraintJobRotation:
        {
            Quaternionf q = BlendSourceRotations(c, [&](size_t j) { return WorldRotationOf(r.sourceTransforms[j]); });
            q = RotationToParentSpace(r.constrained, q) * ConstraintEulerDegrees(r.offset.rotation);
            q = ConstraintNlerp(ConstraintEulerDegrees(r.rest.rotation), q, r.weight);
            result.rotation = AxisMergeRotation(q, current.q, r.rotationAxisMask);
            flags = kConstraintResultRotation;
            break;
        }
        case kConstraintJobScale:
        {
            Vector3f b = Vector3f::one;
            for (size_t j = 0; j < n; ++j)
            {
                const TransformAccess& s = r.sourceTransforms[j];
                const Vector3f ws = LossyWorldScale(*s.hierarchy, int32_t(s.index));
                for (int k = 0; k < 3; ++k)
                    b[k] *= SignOf(ws[k]) * ConstraintFastPow(ws[k], r.sourceWeights[j] / weightSum);
            }
            b = ScaleToParentSpace(r.constrained, b);
            const float odd = (n % 2) == 1 ? 1.0f : 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                const float o = r.offset.scale[k];
                b[k] *= ConstraintFastPow(o, float(n) / weightSum) * (odd != 0.0f ? SignOf(o) : 1.0f);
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
                p = p + c[j] * (WorldPositionOf(s) + WorldRotationOf(s) * r.sourceTranslationOffsets[j]);
            }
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

    void WriteConstraintResult(const ConstraintJobData& record, const ConstraintResult& result, int32_t flags)
    {
        TransformHierarchy& h = *record.constrained.hierarchy;
        const int32_t slot = int32_t(record.constrained.index);
        TransformTRS& trs = h.localTRS[slot];
        const Vector3f t = (flags & kConstraintResultPosition) != 0 ? result.position : trs.t;
        const Quaternionf q = SafeNormalizeRotation((flags & kConstraintResultRotation) != 0 ? result.rotation : trs.q);
        const Vector3f s = (flags & kConstraintResultScale) != 0 ? result.scale : trs.s;
        const bool moved = t.x != trs.t.x || t.y != trs.t.y || t.z != trs.t.z;
        const bool turned = q.x != trs.q.x || q.y != trs.q.y || q.z != trs.q.z || q.w != trs.q.w;
        const bool scaled = s.x != trs.s.x || s.y != trs.s.y || s.z != trs.s.z;
        trs.t = t;
        trs.q = q;
        trs.s = s;
        if (!moved && !turned && !scaled)
            return;
        if (scaled)
            h.UpdateTransformType(slot);
        const uint64_t own = h.selfChangeSystems | (moved ? h.positionChangeSystems : 0) |
                             (turned ? h.rotationChangeSystems : 0) | (scaled ? h.scaleChangeSystems : 0);
        const uint64_t descendants = h.positionChangeSystems | (turned || scaled ? h.rotationChangeSystems : 0) |
                                     (scaled ? h.scaleChangeSystems : 0);
        h.FlagSubtree(slot, own, descendants);
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            dispatch->QueueHierarchy(h);
    }
} // namespace

// --- Collection ---

bool IsValidConstraint(const Kolvi::Component& component)
{
    if (!component.IsDerivedFrom<BaseConstraint>())
        return false;
    const BaseConstraint& c = static_cast<const BaseConstraint&>(component);
    return c.IsEvaluationEnabled() && !c.GetSources().empty();
}

void CollectConstraintsInHierarchy(GameObject& root, ConstraintSet& out)
{
    std::vector<GameObject*> work{&root};
    while (!work.empty())
    {
        GameObject* go = work.back();
        work.pop_back();
        if (go->IsActive())
            AddValidConstraintsOf(*go, out);
        if (Transform* t = go->QueryComponent<Transform>())
            for (int i = t->GetChildrenCount(); i-- > 0;)
                if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                    work.push_back(child);
    }
}

void CollectConstraintsInParents(GameObject& object, ConstraintSet& out)
{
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
    const int32_t mode = constraint.GetEvaluationMode();
    const bool applied = constraint.AreSettingsApplied();
    const bool normal = mode == kConstraintEvaluateNormal;
    const bool useOffset = (applied && normal) || mode == kConstraintEvaluateKeepOffset;
    const bool useMasks = applied && normal;
    r.weight = mode == kConstraintEvaluateSourcesOnly ? 1.0f : ClampConstraintWeight(constraint.GetWeight());
    if (PositionConstraint* p = dynamic_kolvi_object_cast<PositionConstraint>(&constraint))
    {
        r.kind = kConstraintJobPosition;
        if (normal)
            r.rest.translation = p->m_RestTranslation;
        if (useOffset)
            r.offset.translation = p->m_TranslationOffset;
        r.translationAxisMask = useMasks ? p->m_TranslationAxes & 7u : 7u;
    }
    else if (RotationConstraint* q = dynamic_kolvi_object_cast<RotationConstraint>(&constraint))
    {
        r.kind = kConstraintJobRotation;
        if (normal)
            r.rest.rotation = q->m_RestRotation;
        if (useOffset)
            r.offset.rotation = q->m_RotationOffset;
        r.rotationAxisMask = useMasks ? q->m_RotationAxes & 7u : 7u;
    }
    else if (ScaleConstraint* s = dynamic_kolvi_object_cast<ScaleConstraint>(&constraint))
    {
        r.kind = kConstraintJobScale;
        if (normal)
            r.rest.scale = s->m_RestScale;
        if (useOffset)
            r.offset.scale = s->m_ScaleOffset;
        r.scaleAxisMask = useMasks ? s->m_ScaleAxes & 7u : 7u;
    }
    else if (AimConstraint* a = dynamic_kolvi_object_cast<AimConstraint>(&constraint))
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
        r.worldUpTransform = AccessOf(a->m_WorldUpObject.Dereference());
    }
    else if (ParentConstraint* pc = dynamic_kolvi_object_cast<ParentConstraint>(&constraint))
    {
        r.kind = kConstraintJobParent;
        if (normal)
        {
            r.rest.translation = pc->m_RestTranslation;
            r.rest.rotation = pc->m_RestRotation;
        }
        r.offset.scale = Vector3f::zero;
        r.translationAxisMask = useMasks ? pc->m_Axes & 7u : 7u;
        r.rotationAxisMask = useMasks ? (pc->m_Axes >> 3) & 7u : 7u;
    }
    else if (LookAtConstraint* l = dynamic_kolvi_object_cast<LookAtConstraint>(&constraint))
    {
        r.kind = kConstraintJobAim;
        if (normal && applied)
            r.rest.rotation = l->m_RestRotation;
        if (useOffset)
            r.offset.rotation = l->m_RotationOffset;
        // Look-at extrapolates past the aimed rotation above weight 1.
        r.weight = constraint.GetWeight();
        r.rotationAxisMask = 7u;
        r.aimAxis = Vector3f::zAxis;
        r.upAxis = l->m_UpAxis;
        r.worldUpRule = l->m_UseUpObject ? kWorldUpTowardsObject : kWorldUpSceneUp;
        r.worldUpTransform = AccessOf(l->m_WorldUpObject.Dereference());
    }
    r.constrained = AccessOf(ConstraintTransformOf(constraint));
    const ParentConstraint* parent =
        r.kind == kConstraintJobParent ? static_cast<ParentConstraint*>(&constraint) : nullptr;
    const std::vector<ConstraintSource>& sources = constraint.GetSources();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        Transform* t = sources[i].m_Transform.Dereference();
        if (t == nullptr)
            continue;
        r.sourceTransforms.push_back(t->GetTransformAccess());
        r.sourceWeights.push_back(sources[i].m_Weight);
        const bool hasOffset = parent != nullptr && i < parent->m_SourceOffsets.size();
        r.sourceTranslationOffsets.push_back(hasOffset ? parent->m_SourceOffsets[i].m_Translation : Vector3f::zero);
        r.sourceRotationOffsets.push_back(hasOffset ? parent->m_SourceOffsets[i].m_Rotation : Vector3f::zero);
    }
    return r;
}

void EvaluateConstraintJobData(const ConstraintJobData& r, ConstraintResult& result, int32_t& flags)
{
    flags = 0;
    if (r.constrained.hierarchy == nullptr)
        return;
    const size_t n = r.sourceWeights.size();
    float weightSum = 0.0f;
    for (float w : r.sourceWeights)
        weightSum += w;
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
    std::vector<float> c(n);
    if (n == 1)
        c[0] = r.sourceWeights[0];
    else
        for (size_t j = 0; j < n; ++j)
            c[j] = std::isnan(weightSum) ? 0.0f : r.sourceWeights[j] / weightSum;
    EvaluateWithSources(r, c, weightSum, result, flags);
}

Quaternionf QuaternionFromTo(const Vector3f& from, const Vector3f& to)
{
    const Vector3f a = Normalize(from);
    const Vector3f b = Normalize(to);
    const float d = Dot(a, b);
    if (d >= 1.0f)
        return Quaternionf::identity();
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
    const Vector3f c = Cross(a, b);
    return Normalize(Quaternionf(c.x, c.y, c.z, d + std::sqrt(Dot(a, a) * Dot(b, b))));
}

// --- The manager ---

namespace
{
    std::vector<BaseConstraint*>* s_CollectInto = nullptr;

    void CollectRegisteredConstraint(Behaviour& behaviour)
    {
        if (IsValidConstraint(behaviour))
            s_CollectInto->push_back(static_cast<BaseConstraint*>(&behaviour));
    }

    // The records, results and flags of one group and its block ranges.
    struct ConstraintEvaluationBatch
    {
        const ConstraintJobData* records;
        ConstraintResult* results;
        int32_t* flags;
        BlockRange ranges[kMaxBlockRangeJobs];
    };

    // Evaluates the records of one block range.
    void ConstraintEvaluationJob(void* data, unsigned index)
    {
        ConstraintEvaluationBatch& b = *static_cast<ConstraintEvaluationBatch*>(data);
        const BlockRange& range = b.ranges[index];
        for (unsigned i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            EvaluateConstraintJobData(b.records[i], b.results[i], b.flags[i]);
    }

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
    m_EvaluationFence.Complete();
    const int index = PlayerLoop::FindStep(kConstraintStep);
    if (index >= 0 && PlayerLoop::GetStepFunction(index) == &StepConstraintManagerUpdate)
        PlayerLoop::SetStepFunction(index, nullptr);
}

void ConstraintManager::Update()
{
    m_LastGroupSizes.clear();
    std::vector<BaseConstraint*> collected;
    s_CollectInto = &collected;
    CommonUpdate(&CollectRegisteredConstraint);
    s_CollectInto = nullptr;
    if (collected.empty())
        return;

    // The order is made again only when something it was made from changed.
    thread_local std::vector<int32_t> signature;
    signature.clear();
    for (BaseConstraint* c : collected)
    {
        signature.push_back(c->GetInstanceID());
        signature.push_back(int32_t(c->GetSources().size()));
        for (const ConstraintSource& source : c->GetSources())
            signature.push_back(source.m_Transform.GetInstanceID());
    }
    const uint64_t version = TransformHierarchy::GetAccessVersion();
    if (version != m_OrderedAtVersion || signature != m_OrderedFrom)
    {
        OrderGroups(collected);
        m_OrderedFrom = signature;
        m_OrderedAtVersion = version;
    }
    for (const std::vector<BaseConstraint*>& group : m_Groups)
    {
        m_LastGroupSizes.push_back(group.size());
        EvaluateGroup(group);
    }
}

void ConstraintManager::OrderGroups(const std::vector<BaseConstraint*>& collected)
{
    std::vector<ConstraintOrderEntry> order;
    order.reserve(collected.size());
    for (BaseConstraint* c : collected)
        order.push_back({0, c});
    // Earlier constraints of one object go deeper than later ones.
    std::unordered_map<GameObject*, int32_t> perObject;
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
        for (BaseConstraint* c : set)
            if (c->GetGameObjectPtr() != own)
                ++order[i].depth;
        saved[i] = order[i].depth;
    }
    // Constraints others read through their sources go deeper than their readers.
    std::unordered_map<BaseConstraint*, size_t> firstEntry;
    for (size_t i = order.size(); i-- > 0;)
        firstEntry[order[i].constraint] = i;
    for (size_t i = 0; i < order.size(); ++i)
    {
        set.clear();
        CollectSourceDependencies(*order[i].constraint, set);
        for (BaseConstraint* c : set)
        {
            auto found = firstEntry.find(c);
            if (found != firstEntry.end())
                order[found->second].depth += saved[i];
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const ConstraintOrderEntry& a, const ConstraintOrderEntry& b) { return a.depth > b.depth; });
    m_Groups.clear();
    int32_t depth = 0;
    for (const ConstraintOrderEntry& e : order)
    {
        if (m_Groups.empty() || depth != e.depth)
            m_Groups.emplace_back();
        depth = e.depth;
        m_Groups.back().push_back(e.constraint);
    }
}

void ConstraintManager::EvaluateGroup(const std::vector<BaseConstraint*>& group)
{
    std::vector<ConstraintJobData> records;
    records.reserve(group.size());
    for (BaseConstraint* c : group)
        records.push_back(FillConstraintJobData(*c));
    std::vector<ConstraintResult> results(records.size());
    std::vector<int32_t> flags(records.size(), 0);
    ConstraintEvaluationBatch batch{records.data(), results.data(), flags.data(), {}};
    if (m_UseJobs)
    {
        const int jobs = ConfigureBlockRangesWithMinIndicesPerJob(batch.ranges, int(records.size()), 1);
        ScheduleJobForEach(m_EvaluationFence, &ConstraintEvaluationJob, &batch, unsigned(jobs));
        m_EvaluationFence.Complete();
        m_EvaluationFence.Clear();
    }
    else
    {
        ConfigureBlockRanges(batch.ranges, int(records.size()), 1);
        ConstraintEvaluationJob(&batch, 0);
    }
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].constrained.hierarchy != nullptr)
            WriteConstraintResult(records[i], results[i], flags[i]);
}

ConstraintManager* GetConstraintManagerPtr()
{
    return s_ConstraintManager.get();
}

void CreateConstraintManager()
{
    if (s_ConstraintManager == nullptr)
        s_ConstraintManager = std::make_unique<ConstraintManager>();
}

void DestroyConstraintManager()
{
    s_ConstraintManager.reset();
}

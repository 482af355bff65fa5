#include "Modules/Animation/AnimatorBindings.h"

#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/ravelon/ValueArray.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    struct PathEntry
    {
        uint32_t hash;
        Transform* transform;
    };

    const char* NameOf(const Transform& transform)
    {
        const GameObject* go = transform.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    // Pre-order, the root first: a child's running CRC is its parent's with "/" (below the
    // root's children) and its own name.
    void CollectPaths(Transform& transform, uint32_t running, bool isRoot, std::vector<PathEntry>& out)
    {
        out.push_back(PathEntry{isRoot ? 0u : ~running, &transform});
        for (Transform* child : transform.GetChildren())
        {
            if (child == nullptr)
                continue;
            uint32_t state = isRoot ? CRC32::kInitial : CRC32::Update(running, "/");
            state = CRC32::Update(state, NameOf(*child));
            CollectPaths(*child, state, false, out);
        }
    }

    Transform* FindPath(const std::vector<PathEntry>& paths, uint32_t hash)
    {
        for (const PathEntry& entry : paths)
            if (entry.hash == hash)
                return entry.transform;
        return nullptr;
    }

    template <class T> T* NewZeroed(RuntimeBaseAllocator& allocator, size_t count)
    {
        if (count == 0)
            return nullptr;
        T* array = ravelon::NewArray<T>(allocator, count, alignof(T));
        if (array != nullptr)
            for (size_t i = 0; i < count; ++i)
                array[i] = T();
        return array;
    }

    Quaternionf ToRotation(const ravelon::float4& q)
    {
        const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (!(length2 > 1e-30f))
            return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        return Quaternionf(q.x, q.y, q.z, q.w);
    }

    // Writes one part of a transform and flags it with its descendants; false when unchanged.
    bool WriteTransformPart(Transform& transform, TransformAccess access, uint32_t kind,
                            const ravelon::ValueArray& values, int32_t index, uint64_t extra)
    {
        if (access.hierarchy == nullptr)
        {
            // Without storage the serialized fields are the live values (main thread only).
            switch (kind)
            {
            case kBindTransformPosition:
            {
                const ravelon::float3& p = values.m_PositionValues[uint32_t(index)];
                const Vector3f v(p.x, p.y, p.z);
                if (transform.GetSerializedLocalPosition() == v)
                    return false;
                transform.SetLocalPosition(v);
                return true;
            }
            case kBindTransformRotation:
            case kBindTransformEuler:
            {
                const Quaternionf q = ToRotation(values.m_QuaternionValues[uint32_t(index)]);
                if (transform.GetSerializedLocalRotation() == q)
                    return false;
                transform.SetLocalRotation(q);
                return true;
            }
            case kBindTransformScale:
            {
                const ravelon::float3& s = values.m_ScaleValues[uint32_t(index)];
                const Vector3f v(s.x, s.y, s.z);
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
        {
            const ravelon::float3& p = values.m_PositionValues[uint32_t(index)];
            const Vector3f v(p.x, p.y, p.z);
            if (trs.t == v)
                return false;
            trs.t = v;
            r.FlagSubtree(slot, r.selfChangeSystems | r.positionChangeSystems | extra, r.positionChangeSystems | extra);
            return true;
        }
        case kBindTransformRotation:
        case kBindTransformEuler:
        {
            const Quaternionf q = ToRotation(values.m_QuaternionValues[uint32_t(index)]);
            if (trs.q == q)
                return false;
            trs.q = q;
            r.FlagSubtree(slot, r.selfChangeSystems | r.rotationChangeSystems | extra,
                          r.positionChangeSystems | r.rotationChangeSystems | extra);
            return true;
        }
        case kBindTransformScale:
        {
            const ravelon::float3& s = values.m_ScaleValues[uint32_t(index)];
            const Vector3f v(s.x, s.y, s.z);
            if (trs.s == v)
                return false;
            trs.s = v;
            r.UpdateTransformType(slot);
            r.FlagSubtree(slot, r.selfChangeSystems | r.scaleChangeSystems | extra,
                          r.positionChangeSystems | r.rotationChangeSystems | r.scaleChangeSystems | extra);
            return true;
        }
        default:
            return false;
        }
    }

    // Calls AwakeFromLoad on `pending` when the next write goes elsewhere (or at the end).
    struct AwakeCoalescer
    {
        Object* pending = nullptr;
        dynamic_array<Object*>* notified = nullptr;

        void Changed(Object* target)
        {
            if (pending != nullptr && pending != target)
                Flush();
            pending = target;
        }
        void Other(Object* target)
        {
            if (pending != nullptr && pending != target)
                Flush();
        }
        void Flush()
        {
            if (pending == nullptr)
                return;
            Object* object = pending;
            pending = nullptr;
            GenericAnimationBindingCache::AwakeFromLoadAfterAnimation(*object);
            if (notified != nullptr)
                notified->push_back(object);
        }
    };

    bool IsPlainValue(const BoundCurve& bound)
    {
        return bound.targetType == kBindFloat || bound.targetType == kBindBool || bound.targetType == kBindInt ||
               bound.targetType == kBindEnum;
    }
} // namespace

uint32_t AnimatorPathHash(const Transform& root, const Transform& transform)
{
    std::vector<const Transform*> chain;
    for (const Transform* t = &transform; t != nullptr && t != &root; t = t->GetParent())
        chain.push_back(t);
    if (chain.empty())
        return 0;
    uint32_t state = CRC32::kInitial;
    for (size_t i = chain.size(); i-- > 0;)
    {
        if (i + 1 != chain.size())
            state = CRC32::Update(state, "/");
        state = CRC32::Update(state, NameOf(*chain[i]));
    }
    return ~state;
}

namespace
{
    template <class Body> void ForEachAnimatorBoundCurve(AnimatorBindings& b, Body body)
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

    // A bound object that is destroyed leaves its entries unbound at once: the writers skip
    // them and never touch the freed object.
    void OnAnimatorBindingTargetEvent(void* userData, Object* sender, int kind)
    {
        if (kind != kObjectEventDestroy || userData == nullptr || sender == nullptr)
            return;
        ForEachAnimatorBoundCurve(*static_cast<AnimatorBindings*>(userData),
                                  [sender](BoundCurve& bound)
                                  {
                                      if (bound.targetObject == sender)
                                          bound = BoundCurve();
                                  });
    }

    void WatchAnimatorBindingTargets(AnimatorBindings& b, bool watch)
    {
        ForEachAnimatorBoundCurve(b,
                                  [&b, watch](BoundCurve& bound)
                                  {
                                      if (bound.targetObject == nullptr)
                                          return;
                                      if (watch)
                                          bound.targetObject->AddEvent(&OnAnimatorBindingTargetEvent, &b);
                                      else
                                          bound.targetObject->RemoveEvent(&OnAnimatorBindingTargetEvent, &b);
                                  });
    }
} // namespace

AnimatorBindings* CreateAnimatorBindings(const ravelon::animation::AnimationSetBindings& set, Transform& root,
                                         RuntimeBaseAllocator& allocator)
{
    std::vector<PathEntry> paths;
    CollectPaths(root, CRC32::kInitial, true, paths);

    AnimatorBindings* b = ravelon::New<AnimatorBindings>(allocator, alignof(AnimatorBindings));
    if (b == nullptr)
        return nullptr;
    b->transformCount = uint32_t(set.transformBindingCount);
    b->floatCount = uint32_t(set.floatBindingCount);
    b->discreteCount = uint32_t(set.intBindingCount);
    b->pptrCount = uint32_t(set.pptrBindingCount);
    b->transforms = NewZeroed<BoundCurve>(allocator, b->transformCount);
    b->transformValueIndex = NewZeroed<int32_t>(allocator, b->transformCount);
    b->transformAccess = NewZeroed<TransformAccess>(allocator, b->transformCount);
    b->floats = NewZeroed<BoundCurve>(allocator, b->floatCount);
    b->discretes = NewZeroed<BoundCurve>(allocator, b->discreteCount);
    b->pptrs = NewZeroed<BoundCurve>(allocator, b->pptrCount);
    const ravelon::ValueArrayConstant* layout = set.animationSet != nullptr ? set.animationSet->valueConstant : nullptr;
    b->defaults = layout != nullptr ? ravelon::ValueArray::CreateFromConstant(layout, allocator) : nullptr;
    if ((b->transformCount != 0 &&
         (b->transforms == nullptr || b->transformValueIndex == nullptr || b->transformAccess == nullptr)) ||
        (b->floatCount != 0 && b->floats == nullptr) || (b->discreteCount != 0 && b->discretes == nullptr) ||
        (b->pptrCount != 0 && b->pptrs == nullptr) || (layout != nullptr && b->defaults == nullptr))
    {
        DestroyAnimatorBindings(b, allocator);
        return nullptr;
    }

    // Transforms: one counter per value group; a root curve takes the group's index.
    int32_t positions = 0, rotations = 0, scales = 0;
    for (uint32_t i = 0; i < b->transformCount; ++i)
    {
        const ravelon::animation::TransformBindingKey& key = set.transformBindings[i];
        BoundCurve& bound = b->transforms[i];
        bound.targetType = key.attribute;
        Transform* target = FindPath(paths, key.path);
        bound.targetObject = target;
        int32_t* counter = nullptr;
        int32_t* root_index = nullptr;
        switch (key.attribute)
        {
        case kBindTransformPosition:
            counter = &positions, root_index = &b->rootPosition;
            break;
        case kBindTransformRotation:
        case kBindTransformEuler:
            counter = &rotations, root_index = &b->rootRotation;
            break;
        case kBindTransformScale:
            counter = &scales, root_index = &b->rootScale;
            break;
        default:
            bound.targetType = kUnbound;
            b->transformValueIndex[i] = -1;
            continue;
        }
        b->transformValueIndex[i] = *counter;
        if (target == &root)
            *root_index = *counter;
        ++*counter;
        if (target == nullptr)
            bound.targetType = kUnbound;
    }

    GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get();
    auto bindProperty = [&](const GenericBinding& binding, BoundCurve& bound, bool pptr)
    {
        bound = BoundCurve();
        Transform* target = FindPath(paths, binding.path);
        if (target == nullptr || cache == nullptr)
            return;
        if (pptr)
            cache->BindPPtrCurve(binding, *target, bound);
        else
            cache->BindFloatCurve(binding, *target, bound);
    };
    for (uint32_t i = 0; i < b->floatCount; ++i)
        bindProperty(set.floatBindings[i], b->floats[i], false);
    for (uint32_t i = 0; i < b->discreteCount; ++i)
        bindProperty(set.intBindings[i], b->discretes[i], false);
    for (uint32_t i = 0; i < b->pptrCount; ++i)
        bindProperty(set.pptrBindings[i], b->pptrs[i], true);
    WatchAnimatorBindingTargets(*b, true);

    if (b->defaults != nullptr)
    {
        ReadAnimatorValues(*b, *b->defaults);
        // Constant transform curves carry their value in every clip: that is their default.
        uint32_t c = 0;
        for (uint32_t i = uint32_t(set.animatedTransformCount); i < b->transformCount; ++i)
        {
            const int32_t index = b->transformValueIndex[i];
            if (index < 0)
                continue;
            const uint32_t kind = set.transformBindings[i].attribute;
            const uint32_t width = kind == kBindTransformRotation ? 4 : 3;
            if (c + width > set.constantValueCount)
                break;
            const float* v = set.constantValues + c;
            c += width;
            if (kind == kBindTransformPosition && uint32_t(index) < b->defaults->m_PositionCount)
                b->defaults->m_PositionValues[uint32_t(index)] = ravelon::float3(v[0], v[1], v[2], 0.0f);
            else if (kind == kBindTransformRotation && uint32_t(index) < b->defaults->m_QuaternionCount)
                b->defaults->m_QuaternionValues[uint32_t(index)] = ravelon::float4(v[0], v[1], v[2], v[3]);
            else if (kind == kBindTransformScale && uint32_t(index) < b->defaults->m_ScaleCount)
                b->defaults->m_ScaleValues[uint32_t(index)] = ravelon::float3(v[0], v[1], v[2], 0.0f);
        }
    }
    return b;
}

void DestroyAnimatorBindings(AnimatorBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    WatchAnimatorBindingTargets(*bindings, false);
    ravelon::memory::DeallocateIfNotNull(bindings->transforms, allocator);
    ravelon::memory::DeallocateIfNotNull(bindings->transformValueIndex, allocator);
    ravelon::memory::DeallocateIfNotNull(bindings->transformAccess, allocator);
    ravelon::memory::DeallocateIfNotNull(bindings->floats, allocator);
    ravelon::memory::DeallocateIfNotNull(bindings->discretes, allocator);
    ravelon::memory::DeallocateIfNotNull(bindings->pptrs, allocator);
    ravelon::DestroyValueArray(bindings->defaults, allocator);
    ravelon::Delete(bindings, allocator);
}

void ReadAnimatorValues(const AnimatorBindings& b, ravelon::ValueArray& values)
{
    for (uint32_t i = 0; i < b.transformCount; ++i)
    {
        const BoundCurve& bound = b.transforms[i];
        Transform* t = static_cast<Transform*>(bound.targetObject);
        const int32_t index = b.transformValueIndex[i];
        if (t == nullptr || bound.targetType == kUnbound || index < 0)
            continue;
        const uint32_t k = uint32_t(index);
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
    for (uint32_t i = 0; i < b.discreteCount && i < values.m_IntCount; ++i)
        if (b.discretes[i].targetType != kUnbound)
            values.m_IntValues[i] =
                int32_t(std::floor(GenericAnimationBindingCache::GetFloatValue(b.discretes[i]) + 0.5f));
    for (uint32_t i = 0; i < b.pptrCount && b.discreteCount + i < values.m_IntCount; ++i)
        if (b.pptrs[i].targetType != kUnbound)
            values.m_IntValues[b.discreteCount + i] = GenericAnimationBindingCache::GetPPtrValue(b.pptrs[i]);
}

bool WriteAnimatorTransformValues(const AnimatorBindings& b, const ravelon::ValueArray& values, uint64_t extra,
                                  const Transform* skipRoot, bool skipRootScale)
{
    // The targets' record slots, read from the transforms once per change of any transform's
    // storage instead of once per curve and frame.
    const uint64_t version = TransformHierarchy::GetAccessVersion();
    if (b.transformAccess != nullptr && b.accessVersion != version)
    {
        for (uint32_t i = 0; i < b.transformCount; ++i)
        {
            const Transform* t = static_cast<const Transform*>(b.transforms[i].targetObject);
            b.transformAccess[i] = t != nullptr ? t->GetTransformAccessUnsynced() : TransformAccess();
        }
        b.accessVersion = version;
    }
    // Every target's slot is known before the first write: fetching them all at once overlaps
    // their waits (only live targets: a destroyed one's record may be gone).
    for (uint32_t i = 0; b.transformAccess != nullptr && i < b.transformCount; ++i)
        if (const TransformHierarchy* record = b.transformAccess[i].hierarchy;
            record != nullptr && b.transforms[i].targetObject != nullptr)
            __builtin_prefetch(&record->localTRS[b.transformAccess[i].index], 1);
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
        const uint32_t k = uint32_t(index);
        const uint32_t count = bound.targetType == kBindTransformPosition ? values.m_PositionCount
                               : bound.targetType == kBindTransformScale  ? values.m_ScaleCount
                                                                          : values.m_QuaternionCount;
        if (k >= count)
            continue;
        changed = WriteTransformPart(*t, b.transformAccess[i], bound.targetType, values, index, extra) || changed;
    }
    return changed;
}

bool WriteAnimatorRootValues(const AnimatorBindings& b, const ravelon::ValueArray& values, uint64_t extra,
                             const Transform* root)
{
    bool changed = false;
    for (uint32_t i = 0; i < b.transformCount && root != nullptr; ++i)
    {
        const BoundCurve& bound = b.transforms[i];
        Transform* t = static_cast<Transform*>(bound.targetObject);
        const int32_t index = b.transformValueIndex[i];
        if (t != root || bound.targetType == kUnbound || index < 0)
            continue;
        const uint32_t count = bound.targetType == kBindTransformPosition ? values.m_PositionCount
                               : bound.targetType == kBindTransformScale  ? values.m_ScaleCount
                                                                          : values.m_QuaternionCount;
        if (uint32_t(index) < count)
            changed = WriteTransformPart(*t, t->GetTransformAccessUnsynced(), bound.targetType, values, index, extra) ||
                      changed;
    }
    return changed;
}

void WriteAnimatorPropertyValues(const AnimatorBindings& b, const ravelon::ValueArray& values,
                                 dynamic_array<Object*>* notified)
{
    AwakeCoalescer awake;
    awake.notified = notified;
    for (uint32_t i = 0; i < b.floatCount && i < values.m_FloatCount; ++i)
    {
        const BoundCurve& bound = b.floats[i];
        if (bound.targetType == kUnbound)
            continue;
        const bool plain = IsPlainValue(bound);
        if (GenericAnimationBindingCache::SetFloatValue(bound, values.m_FloatValues[i]) && plain)
            awake.Changed(bound.targetObject);
        else
            awake.Other(bound.targetObject);
    }
    for (uint32_t i = 0; i < b.discreteCount && i < values.m_IntCount; ++i)
    {
        const BoundCurve& bound = b.discretes[i];
        if (bound.targetType == kUnbound)
            continue;
        const bool plain = IsPlainValue(bound);
        if (GenericAnimationBindingCache::SetFloatValue(bound, float(values.m_IntValues[i])) && plain)
            awake.Changed(bound.targetObject);
        else
            awake.Other(bound.targetObject);
    }
    for (uint32_t i = 0; i < b.pptrCount && b.discreteCount + i < values.m_IntCount; ++i)
    {
        const BoundCurve& bound = b.pptrs[i];
        if (bound.targetType == kUnbound)
            continue;
        const int32_t id = values.m_IntValues[b.discreteCount + i];
        if (bound.targetType == kBindPPtr)
        {
            if (GenericAnimationBindingCache::SetPPtrValue(bound, id))
                awake.Changed(bound.targetObject);
            else
                awake.Other(bound.targetObject);
        }
        else
        {
            // A custom binding writes only when the reference differs.
            if (GenericAnimationBindingCache::GetPPtrValue(bound) != id)
                GenericAnimationBindingCache::SetPPtrValue(bound, id);
            awake.Other(bound.targetObject);
        }
    }
    awake.Flush();
}

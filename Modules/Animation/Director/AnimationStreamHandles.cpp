/*
 * Maps handles, named by path and property, to value indexes in an animator's evaluation constant,
 * and reads other values directly from referenced scene objects. Handles and references are added
 * first; Resolve then looks up each handle and binds the property references, and
 * ReadPropertyValues reads through those bindings. The handles also feed a clip whose curves name
 * their targets, rebuilt on request once it is out of date. Referenced objects report their
 * destruction to this object, which clears its pointers to them, so it must keep its address while
 * registered.
 */
#include "Modules/Animation/Director/AnimationStreamHandles.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace
{
    void WarnStreamHandle(const char* format, const std::string& path, const std::string& property = std::string())
    {
        // Both strings are passed whatever the format uses, so a format must take the path first
        // and the property, if it wants it, second.
        WarningStringFormat(format, path.c_str(), property.c_str());
    }

    // The value index of the first binding in `list` that names the same target as `handle`.
    int32_t FindBoundValue(const GenericBinding* list, uint32_t count, const GenericBinding& handle)
    {
        // The position in the list is the value index. A null list finds nothing, and of several
        // equal bindings the first one wins.
        for (uint32_t i = 0; list != nullptr && i < count; ++i)
            if (list[i].path == handle.path && list[i].attribute == handle.attribute && list[i].script == handle.script)
                return int32_t(i);
        return -1;
    }

    // The kinds whose values the first list holds: floats, and bools and integers stored as
    // floats. Other kinds (a custom binding's among them) resolve nothing.
    bool IsFloatListKind(int32_t kind)
    {
        return kind == kBindFloat || kind == kBindBool || kind == kBindGameObjectActive || kind == kBindInt;
    }
} // namespace

bool StreamHandle::IsTransform() const
{
    return GenericAnimationBindingCache::IsTransformBinding(binding);
}

AnimationStreamHandles::~AnimationStreamHandles()
{
    Release();
}

// Returns an index into m_Handles, which stays good because handles are only appended. Resolve
// must run after this to find the handle's value.
int32_t AnimationStreamHandles::AddTransformHandle(const std::string& path, int32_t kind)
{
    // Adding another handle may move the vector's storage, so this reference must not be kept
    // beyond the function.
    StreamHandle& handle = m_Handles.emplace_back();
    GenericAnimationBindingCache::CreateTransformBinding(core::string(path.c_str()), kind, handle.binding);
    handle.path = path;
    handle.boundKind = kind;
    m_ClipDirty = true;
    return int32_t(m_Handles.size() - 1);
}

int32_t AnimationStreamHandles::AddPropertyHandle(const std::string& path, const std::string& property,
                                                  const GenericBinding& binding, int32_t boundKind)
{
    StreamHandle& handle = m_Handles.emplace_back();
    handle.binding = binding;
    handle.path = path;
    handle.propertyName = property;
    handle.boundKind = boundKind;
    m_ClipDirty = true;
    return int32_t(m_Handles.size() - 1);
}

int32_t AnimationStreamHandles::AddTransformReference(Transform& transform)
{
    TransformReference& reference = m_TransformReferences.emplace_back();
    reference.transform = &transform;
    // A cached copy; each Bind fetches it again.
    reference.access = transform.GetTransformAccess();
    Watch(&transform);
    return int32_t(m_TransformReferences.size() - 1);
}

// Records only what to bind and where. The link to the actual field is made by the next Bind.
int32_t AnimationStreamHandles::AddPropertyReference(Transform& target, const GenericBinding& binding)
{
    PropertyReference& reference = m_PropertyReferences.emplace_back();
    reference.binding = binding;
    reference.target = &target;
    Watch(&target);
    return int32_t(m_PropertyReferences.size() - 1);
}

void AnimationStreamHandles::Resolve(const AnimatorEvaluationConstant& constant)
{
    for (StreamHandle& handle : m_Handles)
        ResolveHandle(handle, constant);
    Bind();
}

void AnimationStreamHandles::ResolveHandle(StreamHandle& handle, const AnimatorEvaluationConstant& constant)
{
    // Both indexes are cleared first, so an early return below leaves the handle unresolved and
    // not pointing into the values of an earlier constant.
    handle.valueIndex = -1;
    handle.skeletonNodeIndex = -1;
    const ravelon::skeleton::Skeleton* skeleton =
        constant.avatar != nullptr ? constant.avatar->m_AvatarSkeleton.Get() : nullptr;
    int32_t node = -1;
    if (handle.HasTransformPath())
    {
        if (skeleton != nullptr)
        {
            node = ravelon::skeleton::SkeletonFindNode(*skeleton, handle.binding.path);
            // Property handles with a transform path are checked too: their node is not stored,
            // but a missing one ends the lookup.
            if (node == -1)
            {
                WarnStreamHandle(
                    "Could not resolve '%s' because it is not a child Transform in the Animator hierarchy.",
                    handle.path);
                return;
            }
        }
        else if (handle.IsTransform() || handle.binding.path != 0)
        {
            // Without a skeleton only a property handle whose path is 0 gets past this point, as
            // it needs no node.
            WarnStreamHandle("Could not resolve '%s' because the avatar is invalid. Please assign a valid Avatar or "
                             "create one with AvatarBuilder.",
                             handle.path);
            return;
        }
    }

    if (handle.IsTransform())
    {
        handle.skeletonNodeIndex = node;
        const int32_t kind = int32_t(handle.binding.attribute);
        // This range check is what lets the last branch below stand for rotation: rotation and
        // Euler handles share the node's one rotation value.
        if (kind < int32_t(kBindTransformPosition) || kind > int32_t(kBindTransformEuler))
        {
            WarnStreamHandle("Could not resolve '%s' for property %s", handle.path, handle.propertyName);
            return;
        }
        // A path that names no transform has no node, and so no value.
        if (node < 0 || constant.nodeValueIndex == nullptr || uint32_t(node) >= constant.nodeCount)
            return;
        const ravelon::animation::SkeletonValueIndex& index = constant.nodeValueIndex[node];
        handle.valueIndex = kind == kBindTransformPosition ? index.positionIndex
                            : kind == kBindTransformScale  ? index.scaleIndex
                                                           : index.rotationIndex;
        return;
    }

    // valueIndex counts within one list, so it has a meaning only together with boundKind: 3 is
    // the fourth float for a bool handle but the fourth integer for an enum handle. A binding
    // found in no list stays at -1 without a warning.
    const int32_t kind = handle.boundKind;
    if (IsFloatListKind(kind))
        handle.valueIndex = FindBoundValue(constant.floatBindings, constant.floatCount, handle.binding);
    else if (kind == kBindPPtr)
        handle.valueIndex = FindBoundValue(constant.pptrBindings, constant.pptrCount, handle.binding);
    else if (kind == kBindEnum)
        handle.valueIndex = FindBoundValue(constant.intBindings, constant.intCount, handle.binding);
}

void AnimationStreamHandles::RefreshTransformAccesses()
{
    // A reference whose transform was destroyed gets an empty access but keeps its place in the
    // list.
    for (TransformReference& reference : m_TransformReferences)
        reference.access =
            reference.transform != nullptr ? reference.transform->GetTransformAccess() : TransformAccess();
}

void AnimationStreamHandles::Bind()
{
    RefreshTransformAccesses();
    GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get();
    for (PropertyReference& reference : m_PropertyReferences)
    {
        if (reference.target == nullptr || cache == nullptr)
            continue;
        // Emptied first, so nothing of an earlier binding remains if BindFloatCurve fills in
        // nothing.
        reference.bound = BoundCurve();
        cache->BindFloatCurve(reference.binding, *reference.target, reference.bound);
        // The bound object can be a different one from the target and can be destroyed on its own,
        // so it is watched as well.
        Watch(reference.bound.targetObject);
    }
}

void AnimationStreamHandles::ReadPropertyValues()
{
    for (PropertyReference& reference : m_PropertyReferences)
    {
        // Transform kinds, and kinds numbered below them, are not read as floats; lastValue keeps
        // what it had.
        if (reference.bound.targetType <= kBindTransformEuler)
            continue;
        // An integer curve's field reads as its integer: rounded half up, not cut toward zero
        // (which moved a negative value up by one), and kept a float (no conversion out of range).
        const float value = GenericAnimationBindingCache::GetFloatValue(reference.bound);
        // For -2 this gives floor(-1.5) = -2, where a cut of -1.5 would give -1. Halves go up: 2.5
        // becomes 3 and -2.5 becomes -2.
        reference.lastValue = reference.binding.isIntCurve != 0 ? std::floor(value + 0.5f) : value;
    }
}

AnimationClip* AnimationStreamHandles::GetHandlesClip()
{
    // Several additions in a row cost one rebuild, made at the next request. With no handles
    // nothing is built, and the result may be null.
    if (!m_Handles.empty() && m_ClipDirty)
    {
        BuildHandlesClip();
        m_ClipDirty = false;
    }
    return m_HandlesClip;
}

// All handles of one value type share the same two-key curve. What tells the curves apart is the
// path, type and property they are added under, not their keys.
void AnimationStreamHandles::BuildHandlesClip()
{
    // The clip object is kept between rebuilds, so a pointer from GetHandlesClip stays good until
    // Release, though its curves change.
    if (m_HandlesClip == nullptr)
    {
        m_HandlesClip = CreateObjectFromCode<AnimationClip>(kMemAnimation);
        m_HandlesClip->SetHideFlags(61);
    }
    m_HandlesClip->ClearCurves();
    AnimationCurveVec3 vector;
    vector.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
    vector.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(1, 1, 1)));
    AnimationCurveQuaternion rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(1, 1, 1, 1)));
    AnimationCurve scalar;
    scalar.AddKey(AnimationCurve::Keyframe(0, 0));
    scalar.AddKey(AnimationCurve::Keyframe(1, 1));
    dynamic_array<PPtrKeyframe> references(kMemTempAlloc);
    references.resize_initialized(2);
    references[0].time = 0;
    references[1].time = 1;
    for (const StreamHandle& handle : m_Handles)
    {
        const core::string path(handle.path.c_str());
        if (handle.IsTransform())
        {
            switch (handle.binding.attribute)
            {
            case kBindTransformPosition:
                m_HandlesClip->AppendPositionCurve(vector, path);
                break;
            case kBindTransformRotation:
                m_HandlesClip->AppendRotationCurve(rotation, path);
                break;
            case kBindTransformScale:
                m_HandlesClip->AppendScaleCurve(vector, path);
                break;
            default:
                break;
            }
            continue;
        }
        // The binding holds only IDs, so type and script are looked up again at each build.
        const Kolvi::Type* type = Kolvi::Type::FindTypeByPersistentTypeID(handle.binding.typeID);
        MonoScript* script = dynamic_kolvi_object_cast<MonoScript>(FindObjectByInstanceID(handle.binding.script));
        const core::string property(handle.propertyName.c_str());
        // Enum handles get a float curve here, while ResolveHandle finds their values among the
        // integers. Object references use a curve of their own, and a kind in neither branch adds
        // none.
        if (IsFloatListKind(handle.boundKind) || handle.boundKind == kBindEnum)
            m_HandlesClip->AppendFloatCurve(scalar, path, type, property, script);
        else if (handle.boundKind == kBindPPtr)
            m_HandlesClip->AppendPPtrCurve(references, path, type, property, script);
    }
    // The clip may still hold the muscle clip of an earlier build. It is released first so that
    // the new one is made from the curves just added.
    m_HandlesClip->ReleaseMuscleClip();
    m_HandlesClip->EnsureMuscleClip();
}

// Looks for a transform handle the avatar cannot place, without changing the handles or warning.
// Property handles do not count. With no avatar, one transform handle with a path is enough for
// true; with an avatar but no skeleton, its path must also differ from 0.
bool AnimationStreamHandles::HasUnresolvableTransform(const ravelon::animation::AvatarConstant* avatar) const
{
    const ravelon::skeleton::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    for (const StreamHandle& handle : m_Handles)
    {
        if (!handle.IsTransform() || !handle.HasTransformPath())
            continue;
        if (avatar == nullptr)
            return true;
        if (skeleton == nullptr)
        {
            if (handle.binding.path != 0)
                return true;
            continue;
        }
        if (ravelon::skeleton::SkeletonFindNode(*skeleton, handle.binding.path) == -1)
            return true;
    }
    return false;
}

void AnimationStreamHandles::Release()
{
    if (m_HandlesClip != nullptr)
    {
        Object::DestroyAndFree(m_HandlesClip);
        m_HandlesClip = nullptr;
        // The handles stay in the list, so a later GetHandlesClip has to build a new clip for
        // them.
        m_ClipDirty = !m_Handles.empty();
    }
    Unregister();
}

void AnimationStreamHandles::Watch(Object* object)
{
    // One transform can serve several references, and Bind may run many times, so the check keeps
    // it to one registration. One callback is enough, since it clears every entry that names the
    // object.
    if (object != nullptr && !object->HasEvent(&OnReferencedObjectEvent, this))
        object->AddEvent(&OnReferencedObjectEvent, this);
}

void AnimationStreamHandles::Unregister()
{
    // Must run before this object goes away, as the events hold its address. Entries cleared by
    // OnReferencedObjectEvent are null and are skipped.
    for (TransformReference& reference : m_TransformReferences)
        if (reference.transform != nullptr)
            reference.transform->RemoveEvent(&OnReferencedObjectEvent, this);
    for (PropertyReference& reference : m_PropertyReferences)
    {
        if (reference.target != nullptr)
            reference.target->RemoveEvent(&OnReferencedObjectEvent, this);
        if (reference.bound.targetObject != nullptr)
            reference.bound.targetObject->RemoveEvent(&OnReferencedObjectEvent, this);
    }
}

void AnimationStreamHandles::OnReferencedObjectEvent(void* userData, Object* sender, int kind)
{
    if (kind != kObjectEventDestroy || userData == nullptr || sender == nullptr)
        return;
    // Watch registered the callback with `this` as the user data.
    AnimationStreamHandles& self = *static_cast<AnimationStreamHandles*>(userData);
    // Entries are reset and not erased, so indexes returned by AddTransformReference still name
    // the same slots. The loop runs to the end because several entries can name one object.
    for (TransformReference& reference : self.m_TransformReferences)
        if (reference.transform == sender)
            reference = TransformReference();
    for (PropertyReference& reference : self.m_PropertyReferences)
    {
        // Target and bound object are tested apart: if only the bound object is destroyed, the
        // target remains and the next Bind can try again.
        if (reference.target == sender)
            reference.target = nullptr;
        if (reference.bound.targetObject == sender)
            reference.bound = BoundCurve();
    }
}

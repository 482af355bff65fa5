#pragma once
// The handles through which script playables' animation jobs read and write an animator's
// stream, one container per animator. A stream handle names one value the animator evaluates:
// a transform's position, rotation or scale, or a property (float, bool, integer, object
// reference) of a component below the animator. Handles are resolved against the animator's
// evaluation constant each time it binds: their value index then addresses the evaluated value
// array, which a job reads and writes between the playables' evaluation and the write-back.
//
// So that the animator's value layout holds every handle's value even when no clip animates
// it, the container keeps one hidden clip (the handles clip) with a two-key curve per handle;
// the animator binds it with its played clips but never samples it.
//
// Transform and property references are what handles read from the scene directly, outside
// the stream: the transform's access record and a bound curve of a property, refreshed before
// each evaluation. A destroyed transform or bound object clears every reference to it at once.
//
// Warnings go through the log with this file as source; an unresolved handle keeps index -1
// and the stream neither reads nor writes it.
//
// Threading: everything here runs on the main thread; evaluation jobs only read the resolved
// indices.

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class AnimationClip;
class Object;
class Transform;
namespace ravelon
{
    namespace animation
    {
        struct AvatarConstant;
        struct SkeletonValueIndex;
        struct TransformBindingKey;
    } // namespace animation
} // namespace ravelon

// What handles resolve against: the parts of an animator's evaluation constant that say where
// each bound value lives in the evaluated value array.
struct AnimatorEvaluationConstant
{
    const ravelon::animation::AvatarConstant* avatar = nullptr;
    // Per avatar skeleton node, its position, rotation and scale value indices.
    const ravelon::animation::SkeletonValueIndex* nodeValueIndex = nullptr;
    uint32_t nodeCount = 0;
    // Without a skeleton only properties of the root's own object (path hash 0) resolve.
    // The three lists of bound generic values: floats (with bools and integers stored as
    // floats), integers, object references; one binding per value, in value order.
    const GenericBinding* floatBindings = nullptr;
    uint32_t floatCount = 0;
    const GenericBinding* intBindings = nullptr;
    uint32_t intCount = 0;
    const GenericBinding* pptrBindings = nullptr;
    uint32_t pptrCount = 0;
};

struct StreamHandle
{
    GenericBinding binding;
    std::string path;
    std::string propertyName;
    // The bound kind (BoundCurveKind) of a property handle; the transform kind of a transform one.
    int32_t boundKind = kUnbound;
    int32_t valueIndex = -1;
    int32_t skeletonNodeIndex = -1;

    bool IsTransform() const;
    // A path beginning with "(" names no transform and is never looked up in the skeleton.
    bool HasTransformPath() const { return path.empty() || path[0] != '('; }
};

struct TransformReference
{
    Transform* transform = nullptr;
    TransformAccess access;
};

struct PropertyReference
{
    GenericBinding binding;
    BoundCurve bound;
    Transform* target = nullptr;
    float lastValue = 0.0f;
};

class AnimationStreamHandles
{
  public:
    AnimationStreamHandles() = default;
    ~AnimationStreamHandles();
    AnimationStreamHandles(const AnimationStreamHandles&) = delete;
    AnimationStreamHandles& operator=(const AnimationStreamHandles&) = delete;

    // A handle on `kind` (kBindTransformPosition .. kBindTransformEuler) of the transform at
    // `path`; its index. The clip is rebuilt on next use.
    int32_t AddTransformHandle(const std::string& path, int32_t kind);
    // A handle on a property; `binding` made by the binding cache, `boundKind` what binding it
    // gave (kUnbound leaves the handle unresolvable). Its index.
    int32_t AddPropertyHandle(const std::string& path, const std::string& property, const GenericBinding& binding,
                              int32_t boundKind);
    // A transform read straight from the scene; its index.
    int32_t AddTransformReference(Transform& transform);
    // A property read straight from the scene (bound at the next Bind); its index.
    int32_t AddPropertyReference(Transform& target, const GenericBinding& binding);

    // Resolves every handle against `constant` (warnings for those that cannot be), then Bind.
    void Resolve(const AnimatorEvaluationConstant& constant);
    // Refreshes the transform references' accesses, binds every property reference that has a
    // target, and watches each object bound for its destruction.
    void Bind();
    void RefreshTransformAccesses();
    // Every property reference bound to a value kind (above the transform kinds) takes the
    // value its object holds now.
    void ReadPropertyValues();
    // Builds the handles clip when there are handles and it is out of date; the clip (null when
    // never built).
    AnimationClip* GetHandlesClip();
    // Whether some transform handle names a transform `avatar` cannot find (always without an
    // avatar constant).
    bool HasUnresolvableTransform(const ravelon::animation::AvatarConstant* avatar) const;
    // Destroys the handles clip, then Unregister.
    void Release();
    // Stops watching every referenced object.
    void Unregister();

    const dynamic_array<StreamHandle>& GetHandles() const { return m_Handles; }
    const dynamic_array<TransformReference>& GetTransformReferences() const { return m_TransformReferences; }
    const dynamic_array<PropertyReference>& GetPropertyReferences() const { return m_PropertyReferences; }
    bool IsClipDirty() const { return m_ClipDirty; }
    bool Empty() const { return m_Handles.empty(); }

  private:
    void ResolveHandle(StreamHandle& handle, const AnimatorEvaluationConstant& constant);
    void BuildHandlesClip();
    void Watch(Object* object);
    static void OnReferencedObjectEvent(void* userData, Object* sender, int kind);

    dynamic_array<StreamHandle> m_Handles{kMemAnimation};
    dynamic_array<TransformReference> m_TransformReferences{kMemAnimation};
    dynamic_array<PropertyReference> m_PropertyReferences{kMemAnimation};
    AnimationClip* m_HandlesClip = nullptr;
    bool m_ClipDirty = false;
};

#pragma once
// IAnimation: the engine's one way into the animation module: custom property bindings,
// animated property evaluators for playables, and the skeleton that skinned mesh renderers
// bound to an animator skin from. The module installs it when it starts and puts the null
// implementation back when it stops. The null implementation (NullAnimation) is a player
// without animation: no animator type, so skinned meshes bind no skeleton and compute no skin
// matrices; bindings are not kept and no evaluator is made. Tests derive from it to record the
// calls they check.
//
// Owners of custom bindings (IAnimationBinding, numbered 21 to 40) register them through
// AddAnimationBindingRegistrar (Modules/Animation/Public/AnimationInterface.h), which runs
// them whenever the module installs its implementation.
//
// Main thread. The skin matrices are not asked of it: the module installs its calculation in
// the skinned mesh renderer's hook (SetSkinMatricesHook) while it runs.

#include "Runtime/Core/Services/Service.h"

#include <cstddef>
#include <cstdint>

namespace Kolvi
{
    class Type;
}
class Animator;
class IAnimatedPropertyEvaluator;
class IAnimationBinding;
class JobFence;
class Object;

class IAnimation
{
  public:
    KOLVI_SERVICE_ACCESS(IAnimation)
    virtual ~IAnimation() = default;

    // With the animator's skeleton: out[i] = the skeleton node of hashes[i], -1 when none,
    // stopping at the first miss (one error, false). False without writing when the animator
    // keeps its transform hierarchy or has no skeleton.
    virtual bool MapBoneHashesToSkeletonIndices(Animator& animator, const uint32_t* hashes, size_t count,
                                                int16_t* out) = 0;
    // `number` 0 to 40; anything else is refused with an error.
    virtual void RegisterIAnimationBinding(const Kolvi::Type* type, int32_t number, IAnimationBinding* binding) = 0;
    // Where other modules keep the fence of a job that reads the animator's data; the animator
    // completes it before it changes or frees that data.
    virtual JobFence* GetAnimatorJobFence(Animator& animator) = 0;
    // An evaluator of the clip's float curves that bind on the fields of `target` (a scripting
    // object; none bind on a null target); null when `clip` is no animation clip. Destroy it
    // through the call below.
    virtual IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, void* target) = 0;
    // Destroys *slot (when set) and clears it.
    virtual void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** slot) = 0;

    // Skinned mesh renderers bound to an animator's skeleton:
    // the component type a renderer looks for in its parents (null: none).
    virtual const Kolvi::Type* AnimatorType() = 0;
    // The skeleton index of a bone-name hash; false when the skeleton has none.
    virtual bool MapRootBone(Object& animator, uint32_t hash, uint16_t& index) = 0;
    // One skeleton index per hash; false when one is missing.
    virtual bool MapBones(Object& animator, const uint32_t* hashes, size_t count, uint16_t* out) = 0;
};

class NullAnimation : public IAnimation
{
  public:
    bool MapBoneHashesToSkeletonIndices(Animator&, const uint32_t*, size_t, int16_t*) override { return false; }
    void RegisterIAnimationBinding(const Kolvi::Type*, int32_t, IAnimationBinding*) override {}
    JobFence* GetAnimatorJobFence(Animator&) override { return nullptr; }
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object*, void*) override { return nullptr; }
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator**) override {}
    const Kolvi::Type* AnimatorType() override { return nullptr; }
    bool MapRootBone(Object&, uint32_t, uint16_t&) override { return false; }
    bool MapBones(Object&, const uint32_t*, size_t, uint16_t*) override { return false; }
};

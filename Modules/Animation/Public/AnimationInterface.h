#pragma once
// The animation module's interface, published in the IAnimation module slot
// (Runtime/Core/Modules/ModuleInterfaces.h) while the module runs and withdrawn when it stops.
// Other subsystems never call the animation module directly: they ask for the slot and skip
// their animation work when it is null.
//
// Owners of custom bindings (IAnimationBinding, numbered 21 to 40) register them through
// RegisterIAnimationBinding. Since an owner's class may be set up before or after the module
// starts, the owner adds a registrar once (AddAnimationBindingRegistrar): it runs with the
// interface whenever the module publishes it, at once when it already has. The binding objects
// stay the owner's and must outlive the module's run.
//
// Main thread.

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class Animator;
class IAnimatedPropertyEvaluator;
class JobFence;
class Object;

class IAnimation
{
  public:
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
    // An evaluator of the clip's float curves that bind on the target's fields (none bind on a
    // null target); null when `clip` is no animation clip. Destroy it through the call below.
    virtual IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr target) = 0;
    // Destroys *slot (when set) and clears it.
    virtual void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** slot) = 0;

  protected:
    virtual ~IAnimation() = default;
};

typedef void (*AnimationBindingRegistrar)(IAnimation& animation);
// Idempotent per registrar.
void AddAnimationBindingRegistrar(AnimationBindingRegistrar registrar);

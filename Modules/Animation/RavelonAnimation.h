#pragma once
// The animation module's IAnimation (Public/AnimationInterface.h): created by the module's
// start (Publish), stored in the IAnimation slot, and withdrawn and destroyed by its stop
// (Withdraw). Publishing runs every binding registrar, so owners' custom bindings land in the
// binding cache whichever starts first.
//
// Main thread.

#include "Modules/Animation/Public/AnimationInterface.h"

class RavelonAnimation final : public IAnimation
{
  public:
    bool MapBoneHashesToSkeletonIndices(Animator& animator, const uint32_t* hashes, size_t count,
                                        int16_t* out) override;
    void RegisterIAnimationBinding(const Kolvi::Type* type, int32_t number, IAnimationBinding* binding) override;
    JobFence* GetAnimatorJobFence(Animator& animator) override;
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr target) override;
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** slot) override;

    // Idempotent: one instance while published.
    static void Publish();
    static void Withdraw();
};

#pragma once
// The animation module's IAnimation (Runtime/Core/Services/IAnimation.h): created and installed
// by the module's start (Publish), withdrawn (the null one goes back) and destroyed by its stop
// (Withdraw), with the skin-matrix hook and the script-cache flags beside it. Publishing runs every binding registrar,
// so owners' custom bindings land in the binding cache whichever starts first.
//
// Main thread.

#include "Modules/Animation/Public/AnimationInterface.h"

struct SkinMatricesJob;

class RavelonAnimation final : public IAnimation
{
  public:
    bool MapBoneHashesToSkeletonIndices(Animator& animator, const uint32_t* hashes, size_t count,
                                        int16_t* out) override;
    void RegisterIAnimationBinding(const Kolvi::Type* type, int32_t number, IAnimationBinding* binding) override;
    JobFence* GetAnimatorJobFence(Animator& animator) override;
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr target) override;
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** slot) override;
    // A skinned mesh under an animator without its transform hierarchy skins from the
    // animator's avatar skeleton: its bones map to skeleton nodes by their path hashes.
    const Kolvi::Type* AnimatorType() override;
    bool MapRootBone(Object& animator, uint32_t hash, uint16_t& index) override;
    bool MapBones(Object& animator, const uint32_t* hashes, size_t count, uint16_t* out) override;

    // The module's start and stop, each once: the start installs the skin-matrix calculation
    // in the skinned mesh renderers' hook, publishes the one instance and flags the script
    // caches made from then on (state-machine behaviours, shared between animators); the stop
    // undoes them in the opposite order.
    static void Publish();
    static void Withdraw();
};

// The skin-matrix hook's calculation (skin jobs, any thread).
void CalculateAnimatorSkinMatrices(const SkinMatricesJob& job);

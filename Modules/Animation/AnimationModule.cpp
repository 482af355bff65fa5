#include "Modules/Animation/AnimationModule.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/AnimatorScriptBindings.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/Bindings/CameraAnimationBinding.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Modules/Animation/Bindings/LightAnimationBinding.h"
#include "Modules/Animation/Bindings/MonoBehaviourAnimationBinding.h"
#include "Modules/Animation/Bindings/RectTransformAnimationBinding.h"
#include "Modules/Animation/Bindings/RendererAnimationBindings.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
    // Older files store the controller's records under earlier field names.
    // A skinned mesh under an animator without its transform hierarchy skins from the
    // animator's avatar skeleton: its bones map to skeleton nodes by their path hashes.
    Animator* SkinningAnimator(Object& animator)
    {
        return dynamic_kolvi_object_cast<Animator>(&animator);
    }
    bool MapSkinRootBone(Object& animator, uint32_t hash, uint16_t& index)
    {
        Animator* a = SkinningAnimator(animator);
        return a != nullptr && a->MapSkeletonHashes(&hash, 1, &index);
    }
    bool MapSkinBones(Object& animator, const uint32_t* hashes, size_t count, uint16_t* out)
    {
        Animator* a = SkinningAnimator(animator);
        return a != nullptr && a->MapSkeletonHashes(hashes, count, out);
    }
    void CalculateAnimatorSkinMatrices(const SkinMatricesJob& job)
    {
        Animator* a = job.animator != nullptr ? SkinningAnimator(*job.animator) : nullptr;
        Matrix4x4f animatorToWorld = Matrix4x4f::identity;
        if (job.animatorAccess.hierarchy != nullptr)
            job.animatorAccess.hierarchy->GetLocalToWorldMatrix(int32_t(job.animatorAccess.index), animatorToWorld);
        if (a == nullptr)
        {
            for (int32_t i = 0; i < job.matrixCount; ++i)
                job.outputMatrices[i] = Matrix4x4f::identity;
            return;
        }
        a->CalculateSkinMatrices(job.skeletonIndices, job.matrixCount, animatorToWorld, job.outputMatrices);
    }

    class AnimatorSkinning : public SkinnedMeshAnimationService
    {
      public:
        const Kolvi::Type* AnimatorType() override { return TypeOf<Animator>(); }
        bool MapRootBone(Object& animator, uint32_t hash, uint16_t& index) override
        {
            return MapSkinRootBone(animator, hash, index);
        }
        bool MapBones(Object& animator, const uint32_t* hashes, size_t count, uint16_t* out) override
        {
            return MapSkinBones(animator, hashes, count, out);
        }
        void CalculateSkinMatrices(const SkinMatricesJob& job) override { CalculateAnimatorSkinMatrices(job); }
    };
    AnimatorSkinning s_AnimatorSkinning;
    void RegisterControllerRecordRenames()
    {
        static bool s_Registered = false;
        if (s_Registered)
            return;
        s_Registered = true;
        RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
        RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
        RegisterFieldRename("LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex");
        RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
        RegisterFieldRename("StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
        RegisterFieldRename("StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
    }
} // namespace

namespace AnimationModule
{
    void RegisterClasses()
    {
        if (!TypeOf<Motion>()->IsRegistered())
            RegisterClass_Motion();
        if (!TypeOf<AnimationClip>()->IsRegistered())
            RegisterClass_AnimationClip();
        if (!TypeOf<RuntimeAnimatorController>()->IsRegistered())
            RegisterClass_RuntimeAnimatorController();
        if (!TypeOf<AnimatorOverrideController>()->IsRegistered())
            RegisterClass_AnimatorOverrideController();
        if (!TypeOf<AnimatorController>()->IsRegistered())
            RegisterClass_AnimatorController();
        if (!TypeOf<Avatar>()->IsRegistered())
            RegisterClass_Avatar();
        if (!TypeOf<Animator>()->IsRegistered())
            RegisterClass_Animator();
        ConstraintClasses::Register();
        RegisterAnimationClipFieldRenames();
        RegisterControllerRecordRenames();
    }

    void Register()
    {
        RegisterClasses();
        RegisterStateMachineBehaviourMessages();
        RegisterAnimatorScriptBindings();
    }

    // The custom bindings of the engine's own classes; each registrar runs whenever the
    // interface is published.
    void RegisterEngineBindings()
    {
        RegisterCameraAnimationBinding();
        RegisterLightAnimationBinding();
        RegisterMonoBehaviourAnimationBinding();
        UI::RegisterRectTransformAnimationBinding();
        RegisterRendererAnimationBinding();
        RegisterSpriteRendererAnimationBinding();
        RegisterLineRendererAnimationBinding();
        RegisterTrailRendererAnimationBinding();
    }

    void Initialize()
    {
        RegisterEngineBindings();
        RavelonAnimation::Publish();
        CreateConstraintManager();
        SkinnedMeshAnimationService::Set(&s_AnimatorSkinning);
    }

    void Cleanup()
    {
        SkinnedMeshAnimationService::Set(nullptr);
        DestroyConstraintManager();
        RavelonAnimation::Withdraw();
    }
} // namespace AnimationModule

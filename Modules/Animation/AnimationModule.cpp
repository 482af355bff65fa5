/*
 * Brings the animation module into the engine in two stages and takes the second one down again.
 * Register makes the classes, stored-field renames, behaviour messages and script bindings known;
 * Initialize then adds the property bindings, publishes the animation interface and creates the
 * constraint manager. RegisterClasses may run more than once: it tests each class type before
 * adding it, and the controller renames sit behind a flag of their own. Cleanup undoes the last
 * two steps of Initialize and leaves what Register did in place.
 */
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
#include "Runtime/Serialize/TransferNameConversions.h"

namespace ravelon
{
    // Has no guard against repeats. RegisterControllerRecordRenames calls it and its state-machine
    // counterpart behind one flag, so going through RegisterClasses enters these pairs once.
    void RegisterStateConstantRenames()
    {
        RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
        RegisterFieldRename("StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
    }

    void RegisterStateMachineConstantRenames()
    {
        RegisterFieldRename("StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
    }
} // namespace ravelon

namespace
{
    // Older files store the controller's records under earlier field names.
    void RegisterControllerRecordRenames()
    {
        static bool s_Registered = false;
        if (s_Registered)
            return;
        // Set before the work, so every later call returns at the test above. The flag is a plain
        // bool without a lock, which suits the main-thread rule.
        s_Registered = true;
        RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
        RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
        RegisterFieldRename("LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex");
        ravelon::RegisterStateConstantRenames();
        ravelon::RegisterStateMachineConstantRenames();
        RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
        RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    }
} // namespace

namespace AnimationModule
{
    void RegisterClasses()
    {
        // Each type is tested separately, so a call made when some classes are already registered
        // adds just the remaining ones.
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
        // From here on nothing is tested first: these calls run on every pass, so handling a
        // repeat is left to the callee, as RegisterControllerRecordRenames does with its flag.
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
    }

    void Cleanup()
    {
        // Reverse order of Initialize: the manager was created after the interface was published,
        // so it goes before the interface is withdrawn.
        DestroyConstraintManager();
        RavelonAnimation::Withdraw();
    }
} // namespace AnimationModule

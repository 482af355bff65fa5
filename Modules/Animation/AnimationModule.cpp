#include "Modules/Animation/AnimationModule.h"

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorScriptBindings.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
    // Older files store the controller's records under earlier field names.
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
        if (!TypeOf<Animator>()->IsRegistered())
            RegisterClass_Animator();
        RegisterAnimationClipFieldRenames();
        RegisterControllerRecordRenames();
    }

    void Register()
    {
        RegisterClasses();
        RegisterStateMachineBehaviourMessages();
        RegisterAnimatorScriptBindings();
    }

    void Initialize()
    {
        RavelonAnimation::Publish();
    }

    void Cleanup()
    {
        RavelonAnimation::Withdraw();
    }
} // namespace AnimationModule

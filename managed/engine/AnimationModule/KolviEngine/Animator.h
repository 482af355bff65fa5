#pragma once
// KolviEngine.Animator, RuntimeAnimatorController, AnimatorStateInfo, StateMachineBehaviour,
// AnimationEvent and SharedBetweenAnimatorsAttribute (image "KolviEngine.AnimationModule.dll"): the managed faces
// of the animator component. Parameters are set by name (the animator reports names that do not
// exist, once each); Play takes a state's name or hash, layer -1 searching the layers and a
// normalized time of negative infinity keeping a state that already plays. State-machine
// behaviours override the state callbacks they need; the animation system calls them while
// their animator runs its state machines. Main thread.

#include "KolviEngine/AnimationPlayables.h"
#include "KolviEngine/Component.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/ScriptableObject.h"
#include "KolviEngine/Transform.h"
#include "xk/attributes.h"
#include "xk/string.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;

    class RuntimeAnimatorController : public Object
    {
        XK_CLASS(RuntimeAnimatorController, Object)
    };

    struct AnimatorStateInfo
    {
        XK_STRUCT(AnimatorStateInfo)
        int32_t m_Name = 0;
        int32_t m_Path = 0;
        int32_t m_FullPath = 0;
        float m_NormalizedTime = 0.0f;
        float m_Length = 0.0f;
        float m_Speed = 0.0f;
        float m_SpeedMultiplier = 0.0f;
        int32_t m_Tag = 0;
        int32_t m_Loop = 0;

        // The state's name (or its layer-qualified "Layer.State" path) hashes to this state's.
        bool IsName(Ref<System::String> name);
        bool IsTag(Ref<System::String> tag);
        int32_t get_shortNameHash() { return m_Name; }
        int32_t get_fullPathHash() { return m_FullPath; }
        float get_normalizedTime() { return m_NormalizedTime; }
        float get_length() { return m_Length; }
        float get_speed() { return m_Speed; }
        bool get_loop() { return m_Loop != 0; }
    };
    static_assert(sizeof(AnimatorStateInfo) == 36, "AnimatorStateInfo is 36 bytes");

    // A clip an animator plays, with its weight in the blend.
    struct AnimatorClipInfo
    {
        XK_STRUCT(AnimatorClipInfo)
        int32_t m_ClipInstanceID = 0;
        float m_Weight = 0.0f;

        // Null when the clip is gone.
        Ref<Object> get_clip();
        float get_weight() { return m_Weight; }
    };
    static_assert(sizeof(AnimatorClipInfo) == 8, "AnimatorClipInfo is 8 bytes");

    // The four IK goals of a humanoid.
    enum class AvatarIKGoal : int32_t
    {
        LeftFoot = 0,
        RightFoot = 1,
        LeftHand = 2,
        RightHand = 3
    };

    enum class AvatarIKHint : int32_t
    {
        LeftKnee = 0,
        RightKnee = 1,
        LeftElbow = 2,
        RightElbow = 3
    };

    // The body bones of a humanoid avatar, in the human model's order.
    enum class HumanBodyBones : int32_t
    {
        Hips = 0,
        LeftUpperLeg,
        RightUpperLeg,
        LeftLowerLeg,
        RightLowerLeg,
        LeftFoot,
        RightFoot,
        Spine,
        Chest,
        UpperChest,
        Neck,
        Head,
        LeftShoulder,
        RightShoulder,
        LeftUpperArm,
        RightUpperArm,
        LeftLowerArm,
        RightLowerArm,
        LeftHand,
        RightHand,
        LeftToes,
        RightToes,
        LeftEye,
        RightEye,
        Jaw
    };

    class Animator : public Behaviour
    {
        XK_CLASS(Animator, Behaviour)
      public:
        void SetBool(Ref<System::String> name, bool value);
        void SetTrigger(Ref<System::String> name);
        void ResetTrigger(Ref<System::String> name);
        void SetFloat(Ref<System::String> name, float value);
        void SetInteger(Ref<System::String> name, int32_t value);
        void Play(Ref<System::String> stateName);
        void Play(Ref<System::String> stateName, int32_t layer, float normalizedTime);
        void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
        static int32_t StringToHash(Ref<System::String> name);
        Ref<RuntimeAnimatorController> get_runtimeAnimatorController();
        bool get_hasBoundPlayables();
        // The root's move of the last evaluation in world space (for OnAnimatorMove).
        Vector3 get_deltaPosition();
        Quaternion get_deltaRotation();
        bool get_applyRootMotion();
        void set_applyRootMotion(bool value);
        AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex);
        bool IsInTransition(int32_t layerIndex);
        // Humanoid avatars: the bones, and the IK goals a script sets in OnAnimatorIK (world
        // space, weights 0..1; they hold for that IK pass only).
        bool get_isHuman();
        float get_humanScale();
        Ref<Transform> GetBoneTransform(HumanBodyBones humanBoneId);
        void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition);
        void SetIKPositionWeight(AvatarIKGoal goal, float value);
        void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation);
        void SetIKRotationWeight(AvatarIKGoal goal, float value);
        Vector3 GetIKPosition(AvatarIKGoal goal);
        void SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition);
        void SetIKHintPositionWeight(AvatarIKHint hint, float value);
        Vector3 GetIKHintPosition(AvatarIKHint hint);
        void SetLookAtPosition(Vector3 lookAtPosition);
        void SetLookAtWeight(float weight);
        void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
        // The recorder: the following frames go into a ring of frameCount frames (1..10000;
        // another count is refused with an error); playback shows them again, a frame at a
        // time set by playbackTime (the first recorded frame at 0), and stopping it goes on
        // from the frame shown.
        void StartRecording(int32_t frameCount);
        void StopRecording();
        void StartPlayback();
        void StopPlayback();
        float get_playbackTime();
        void set_playbackTime(float value);
    };

    class StateMachineBehaviour : public ScriptableObject
    {
        XK_CLASS(StateMachineBehaviour, ScriptableObject)
      public:
        void ctor();
        virtual void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t) {}
        virtual void OnStateUpdate(Ref<Animator>, AnimatorStateInfo, int32_t) {}
        virtual void OnStateExit(Ref<Animator>, AnimatorStateInfo, int32_t) {}
        virtual void OnStateMove(Ref<Animator>, AnimatorStateInfo, int32_t) {}
        virtual void OnStateIK(Ref<Animator>, AnimatorStateInfo, int32_t) {}
        virtual void OnStateMachineEnter(Ref<Animator>, int32_t) {}
        virtual void OnStateMachineExit(Ref<Animator>, int32_t) {}
        // The same with the controller playable that runs the state machine.
        virtual void OnStateEnter(Ref<Animator>, AnimatorStateInfo, int32_t, Animations::AnimatorControllerPlayable) {}
        virtual void OnStateUpdate(Ref<Animator>, AnimatorStateInfo, int32_t, Animations::AnimatorControllerPlayable) {}
        virtual void OnStateExit(Ref<Animator>, AnimatorStateInfo, int32_t, Animations::AnimatorControllerPlayable) {}
        virtual void OnStateMove(Ref<Animator>, AnimatorStateInfo, int32_t, Animations::AnimatorControllerPlayable) {}
        virtual void OnStateIK(Ref<Animator>, AnimatorStateInfo, int32_t, Animations::AnimatorControllerPlayable) {}
        virtual void OnStateMachineEnter(Ref<Animator>, int32_t, Animations::AnimatorControllerPlayable) {}
        virtual void OnStateMachineExit(Ref<Animator>, int32_t, Animations::AnimatorControllerPlayable) {}
    };

    // What an animation event's receiver is handed when its method takes one: the event's
    // stored values, and how it was fired (0 not fired, 1 by a legacy animation state, 2 by an
    // animator).
    class AnimationEvent : public System::Object
    {
        XK_CLASS(AnimationEvent, System::Object)
      public:
        float m_Time = 0.0f;
        Ref<System::String> m_FunctionName;
        Ref<System::String> m_StringParameter;
        Ref<Object> m_ObjectReferenceParameter;
        float m_FloatParameter = 0.0f;
        int32_t m_IntParameter = 0;
        int32_t m_MessageOptions = 0;
        int32_t m_Source = 0;
        Ref<System::Object> m_StateSender;
        // The state and the clip that fired the event (an animator's firing only).
        AnimatorStateInfo m_AnimatorStateInfo;
        AnimatorClipInfo m_AnimatorClipInfo;

        void ctor();
        float get_time() { return m_Time; }
        Ref<System::String> get_functionName() { return m_FunctionName; }
        Ref<System::String> get_stringParameter() { return m_StringParameter; }
        Ref<Object> get_objectReferenceParameter() { return m_ObjectReferenceParameter; }
        float get_floatParameter() { return m_FloatParameter; }
        int32_t get_intParameter() { return m_IntParameter; }
        bool get_isFiredByAnimator() { return m_Source == 2; }
        AnimatorStateInfo get_animatorStateInfo() { return m_AnimatorStateInfo; }
        AnimatorClipInfo get_animatorClipInfo() { return m_AnimatorClipInfo; }
    };

    class SharedBetweenAnimatorsAttribute : public System::Attribute
    {
        XK_CLASS(SharedBetweenAnimatorsAttribute, System::Attribute)
    };
} // namespace KolviEngine

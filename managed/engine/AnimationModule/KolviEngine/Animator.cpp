/*
 * Gives scripts their animator interface by forwarding calls to the engine through registered
 * internal calls. Animator declares no fields of its own: parameters, playing states, IK goals and
 * recordings are reached through those calls, so a getter asks the engine again each time. The
 * registration rows pair each call's managed signature text with its C++ signature, and the two
 * must change together. State names become integer hashes before they are played or compared,
 * which ties Play, IsName and IsTag to the same StringToHash. The state, clip and event types hold
 * copied values that scripts read afterwards.
 */
#include "KolviEngine/Animator.h"

#include "xk/icall.h"
#include "xk/register.h"

#include <limits>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::RuntimeAnimatorController, "KolviEngine.AnimationModule.dll", "KolviEngine", "RuntimeAnimatorController", xk::TA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::AnimatorStateInfo, "KolviEngine.AnimationModule.dll", "KolviEngine", "AnimatorStateInfo", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Name, xk::FA_Private)
    XK_FIELD(m_Path, xk::FA_Private)
    XK_FIELD(m_FullPath, xk::FA_Private)
    XK_FIELD(m_NormalizedTime, xk::FA_Private)
    XK_FIELD(m_Length, xk::FA_Private)
    XK_FIELD(m_Speed, xk::FA_Private)
    XK_FIELD(m_SpeedMultiplier, xk::FA_Private)
    XK_FIELD(m_Tag, xk::FA_Private)
    XK_FIELD(m_Loop, xk::FA_Private)
    XK_METHOD(IsName, xk::MA_Public)
    XK_METHOD(IsTag, xk::MA_Public)
    XK_METHOD(get_shortNameHash, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fullPathHash, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normalizedTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_length, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_speed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_loop, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::AnimatorClipInfo, "KolviEngine.AnimationModule.dll", "KolviEngine", "AnimatorClipInfo", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_ClipInstanceID, xk::FA_Private)
    XK_FIELD(m_Weight, xk::FA_Private)
    XK_METHOD(get_clip, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_weight, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::AvatarIKGoal, "KolviEngine.AnimationModule.dll", "KolviEngine", "AvatarIKGoal", xk::TA_Public)
    XK_ENUM_VALUE(LeftFoot) XK_ENUM_VALUE(RightFoot) XK_ENUM_VALUE(LeftHand) XK_ENUM_VALUE(RightHand)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::AvatarIKHint, "KolviEngine.AnimationModule.dll", "KolviEngine", "AvatarIKHint", xk::TA_Public)
    XK_ENUM_VALUE(LeftKnee) XK_ENUM_VALUE(RightKnee) XK_ENUM_VALUE(LeftElbow) XK_ENUM_VALUE(RightElbow)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::HumanBodyBones, "KolviEngine.AnimationModule.dll", "KolviEngine", "HumanBodyBones", xk::TA_Public)
    XK_ENUM_VALUE(Hips) XK_ENUM_VALUE(LeftUpperLeg) XK_ENUM_VALUE(RightUpperLeg) XK_ENUM_VALUE(LeftLowerLeg)
    XK_ENUM_VALUE(RightLowerLeg) XK_ENUM_VALUE(LeftFoot) XK_ENUM_VALUE(RightFoot) XK_ENUM_VALUE(Spine)
    XK_ENUM_VALUE(Chest) XK_ENUM_VALUE(UpperChest) XK_ENUM_VALUE(Neck) XK_ENUM_VALUE(Head) XK_ENUM_VALUE(LeftShoulder)
    XK_ENUM_VALUE(RightShoulder) XK_ENUM_VALUE(LeftUpperArm) XK_ENUM_VALUE(RightUpperArm) XK_ENUM_VALUE(LeftLowerArm)
    XK_ENUM_VALUE(RightLowerArm) XK_ENUM_VALUE(LeftHand) XK_ENUM_VALUE(RightHand) XK_ENUM_VALUE(LeftToes)
    XK_ENUM_VALUE(RightToes) XK_ENUM_VALUE(LeftEye) XK_ENUM_VALUE(RightEye) XK_ENUM_VALUE(Jaw)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Animator, "KolviEngine.AnimationModule.dll", "KolviEngine", "Animator", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(SetBool, xk::MA_Public)
    XK_METHOD(SetTrigger, xk::MA_Public)
    XK_METHOD(ResetTrigger, xk::MA_Public)
    XK_METHOD(SetFloat, xk::MA_Public)
    XK_METHOD(SetInteger, xk::MA_Public)
    XK_METHOD_SIG(Play, void(Ref<System::String>), xk::MA_Public)
    XK_METHOD_SIG(Play, void(Ref<System::String>, int32_t, float), xk::MA_Public)
    XK_METHOD_SIG(Play, void(int32_t, int32_t, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(StringToHash, int32_t(Ref<System::String>), xk::MA_Public)
    XK_METHOD(get_runtimeAnimatorController, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hasBoundPlayables, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deltaPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deltaRotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_applyRootMotion, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_applyRootMotion, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetCurrentAnimatorStateInfo, xk::MA_Public)
    XK_METHOD(IsInTransition, xk::MA_Public)
    XK_METHOD(get_isHuman, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_humanScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetBoneTransform, xk::MA_Public)
    XK_METHOD(SetIKPosition, xk::MA_Public)
    XK_METHOD(SetIKPositionWeight, xk::MA_Public)
    XK_METHOD(SetIKRotation, xk::MA_Public)
    XK_METHOD(SetIKRotationWeight, xk::MA_Public)
    XK_METHOD(GetIKPosition, xk::MA_Public)
    XK_METHOD(SetIKHintPosition, xk::MA_Public)
    XK_METHOD(SetIKHintPositionWeight, xk::MA_Public)
    XK_METHOD(GetIKHintPosition, xk::MA_Public)
    XK_METHOD(SetLookAtPosition, xk::MA_Public)
    XK_METHOD_SIG(SetLookAtWeight, void(float), xk::MA_Public)
    XK_METHOD_SIG(SetLookAtWeight, void(float, float, float, float, float), xk::MA_Public)
    XK_METHOD(StartRecording, xk::MA_Public)
    XK_METHOD(StopRecording, xk::MA_Public)
    XK_METHOD(StartPlayback, xk::MA_Public)
    XK_METHOD(StopPlayback, xk::MA_Public)
    XK_METHOD(get_playbackTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_playbackTime, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(SetBoolString, "KolviEngine.Animator::SetBoolString(System.String,System.Boolean)", void(Ref<Self>, Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(SetTriggerString, "KolviEngine.Animator::SetTriggerString(System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(ResetTriggerString, "KolviEngine.Animator::ResetTriggerString(System.String)", void(Ref<Self>, Ref<System::String>))
    XK_INTERNAL_CALL(SetFloatString, "KolviEngine.Animator::SetFloatString(System.String,System.Single)", void(Ref<Self>, Ref<System::String>, float))
    XK_INTERNAL_CALL(SetIntegerString, "KolviEngine.Animator::SetIntegerString(System.String,System.Int32)", void(Ref<Self>, Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(Play, "KolviEngine.Animator::Play(System.Int32,System.Int32,System.Single)", void(Ref<Self>, int32_t, int32_t, float))
    XK_INTERNAL_CALL(StringToHash, "KolviEngine.Animator::StringToHash(System.String)", int32_t(Ref<System::String>))
    XK_INTERNAL_CALL(get_runtimeAnimatorController, "KolviEngine.Animator::get_runtimeAnimatorController()", Ref<KolviEngine::RuntimeAnimatorController>(Ref<Self>))
    XK_INTERNAL_CALL(get_hasBoundPlayables, "KolviEngine.Animator::get_hasBoundPlayables()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_deltaPosition_Injected, "KolviEngine.Animator::get_deltaPosition_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_deltaRotation_Injected, "KolviEngine.Animator::get_deltaRotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(get_applyRootMotion, "KolviEngine.Animator::get_applyRootMotion()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_applyRootMotion, "KolviEngine.Animator::set_applyRootMotion(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetCurrentAnimatorStateInfo_Injected, "KolviEngine.Animator::GetCurrentAnimatorStateInfo_Injected(System.Int32,KolviEngine.AnimatorStateInfo&)", void(Ref<Self>, int32_t, KolviEngine::AnimatorStateInfo*))
    XK_INTERNAL_CALL(IsInTransition, "KolviEngine.Animator::IsInTransition(System.Int32)", int32_t(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_isHuman, "KolviEngine.Animator::get_isHuman()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_humanScale, "KolviEngine.Animator::get_humanScale()", float(Ref<Self>))
    XK_INTERNAL_CALL(GetBoneTransformInternal, "KolviEngine.Animator::GetBoneTransformInternal(System.Int32)", Ref<KolviEngine::Transform>(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(SetGoalPosition_Injected, "KolviEngine.Animator::SetGoalPosition_Injected(KolviEngine.AvatarIKGoal,KolviEngine.Vector3&)", void(Ref<Self>, int32_t, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(SetGoalWeightPosition, "KolviEngine.Animator::SetGoalWeightPosition(KolviEngine.AvatarIKGoal,System.Single)", void(Ref<Self>, int32_t, float))
    XK_INTERNAL_CALL(SetGoalRotation_Injected, "KolviEngine.Animator::SetGoalRotation_Injected(KolviEngine.AvatarIKGoal,KolviEngine.Quaternion&)", void(Ref<Self>, int32_t, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(SetGoalWeightRotation, "KolviEngine.Animator::SetGoalWeightRotation(KolviEngine.AvatarIKGoal,System.Single)", void(Ref<Self>, int32_t, float))
    XK_INTERNAL_CALL(SetHintPosition_Injected, "KolviEngine.Animator::SetHintPosition_Injected(KolviEngine.AvatarIKHint,KolviEngine.Vector3&)", void(Ref<Self>, int32_t, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(SetHintWeightPosition, "KolviEngine.Animator::SetHintWeightPosition(KolviEngine.AvatarIKHint,System.Single)", void(Ref<Self>, int32_t, float))
    XK_INTERNAL_CALL(GetHintPosition_Injected, "KolviEngine.Animator::GetHintPosition_Injected(KolviEngine.AvatarIKHint,KolviEngine.Vector3&)", void(Ref<Self>, int32_t, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(GetGoalPosition_Injected, "KolviEngine.Animator::GetGoalPosition_Injected(KolviEngine.AvatarIKGoal,KolviEngine.Vector3&)", void(Ref<Self>, int32_t, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(SetLookAtPositionInternal_Injected, "KolviEngine.Animator::SetLookAtPositionInternal_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(SetLookAtWeightInternal, "KolviEngine.Animator::SetLookAtWeightInternal(System.Single,System.Single,System.Single,System.Single,System.Single)", void(Ref<Self>, float, float, float, float, float))
    XK_INTERNAL_CALL(StartRecording, "KolviEngine.Animator::StartRecording(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(StopRecording, "KolviEngine.Animator::StopRecording()", void(Ref<Self>))
    XK_INTERNAL_CALL(StartPlayback, "KolviEngine.Animator::StartPlayback()", void(Ref<Self>))
    XK_INTERNAL_CALL(StopPlayback, "KolviEngine.Animator::StopPlayback()", void(Ref<Self>))
    XK_INTERNAL_CALL(get_playbackTime, "KolviEngine.Animator::get_playbackTime()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_playbackTime, "KolviEngine.Animator::set_playbackTime(System.Single)", void(Ref<Self>, float))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::StateMachineBehaviour, "KolviEngine.AnimationModule.dll", "KolviEngine", "StateMachineBehaviour", xk::TA_Public | xk::TA_Abstract)
    XK_CTOR()
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateUpdate, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateExit, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateMove, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateIK, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateMachineEnter, void(Ref<KolviEngine::Animator>, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateMachineExit, void(Ref<KolviEngine::Animator>, int32_t), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateEnter, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateUpdate, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateExit, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateMove, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateIK, void(Ref<KolviEngine::Animator>, KolviEngine::AnimatorStateInfo, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateMachineEnter, void(Ref<KolviEngine::Animator>, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(OnStateMachineExit, void(Ref<KolviEngine::Animator>, int32_t, KolviEngine::Animations::AnimatorControllerPlayable), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AnimationEvent, "KolviEngine.AnimationModule.dll", "KolviEngine", "AnimationEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Time, xk::FA_Assembly)
    XK_FIELD(m_FunctionName, xk::FA_Assembly)
    XK_FIELD(m_StringParameter, xk::FA_Assembly)
    XK_FIELD(m_ObjectReferenceParameter, xk::FA_Assembly)
    XK_FIELD(m_FloatParameter, xk::FA_Assembly)
    XK_FIELD(m_IntParameter, xk::FA_Assembly)
    XK_FIELD(m_MessageOptions, xk::FA_Assembly)
    XK_FIELD(m_Source, xk::FA_Assembly)
    XK_FIELD(m_StateSender, xk::FA_Assembly)
    XK_FIELD(m_AnimatorStateInfo, xk::FA_Assembly)
    XK_FIELD(m_AnimatorClipInfo, xk::FA_Assembly)
    XK_CTOR()
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_functionName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stringParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_objectReferenceParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_floatParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_intParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isFiredByAnimator, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_animatorStateInfo, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_animatorClipInfo, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SharedBetweenAnimatorsAttribute, "KolviEngine.AnimationModule.dll", "KolviEngine", "SharedBetweenAnimatorsAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    // Compares hashes, not text, so two different names that share a hash cannot be told apart.
    // For a state Run on a layer Base, both "Run" and "Base.Run" are accepted, the first through
    // m_Name and the second through m_FullPath.
    bool AnimatorStateInfo::IsName(Ref<System::String> name)
    {
        // Hashing is a call into the engine, so it is done once and the result is tested against
        // all three fields. An info still at its defaults holds 0 in each of them and matches only
        // a name whose hash is 0.
        const int32_t hash = Animator::StringToHash(name);
        return hash == m_FullPath || hash == m_Name || hash == m_Path;
    }

    // A tag is compared with m_Tag alone, so a state's name never counts as its tag unless the two
    // hash alike.
    bool AnimatorStateInfo::IsTag(Ref<System::String> tag)
    {
        return Animator::StringToHash(tag) == m_Tag;
    }

    // The info stores an instance ID and not a reference, so the clip is looked up again on every
    // call. The result is typed as Object, and a caller that wants the clip's own type has to cast
    // it.
    Ref<Object> AnimatorClipInfo::get_clip()
    {
        // An ID of 0 is the field's default and stands for no clip; it gives null without a
        // lookup. Any other ID goes to FindObjectFromInstanceID.
        return m_ClipInstanceID != 0 ? Object::FindObjectFromInstanceID(m_ClipInstanceID) : Ref<Object>();
    }

    // The parameter setters pass the name itself to the engine, unlike Play, which sends a hash.
    void Animator::SetBool(Ref<System::String> name, bool value)
    {
        // The internal call is declared with int32_t where the managed signature says
        // System.Boolean, so the flag is sent as exactly 1 or 0.
        XK_CALL(SetBoolString)(this, name, value ? 1 : 0);
    }
    // Carries no value: raising a trigger and clearing it are two separate calls, this one and
    // ResetTrigger.
    void Animator::SetTrigger(Ref<System::String> name)
    {
        XK_CALL(SetTriggerString)(this, name);
    }
    // Takes back what SetTrigger raised under the same name.
    void Animator::ResetTrigger(Ref<System::String> name)
    {
        XK_CALL(ResetTriggerString)(this, name);
    }
    // The value is handed over as it is, with no clamping or test for NaN at this level.
    void Animator::SetFloat(Ref<System::String> name, float value)
    {
        XK_CALL(SetFloatString)(this, name, value);
    }
    // Separate from SetFloat with its own internal call, so the integer is never converted to
    // float and large values keep all their digits.
    void Animator::SetInteger(Ref<System::String> name, int32_t value)
    {
        XK_CALL(SetIntegerString)(this, name, value);
    }
    // Shortest form, for a caller that has only a name and wants neither a given layer nor a given
    // start time.
    void Animator::Play(Ref<System::String> stateName)
    {
        // Play("Run") becomes Play("Run", -1, -infinity), then Play(hash of "Run", -1, -infinity).
        // Negative infinity is a marker here; putting 0 in its place would ask for a real start
        // time and lose the rule that a state already playing is kept.
        Play(stateName, -1, -std::numeric_limits<float>::infinity());
    }
    // Middle step of the chain: it replaces the name by its hash and leaves the layer and the time
    // untouched.
    void Animator::Play(Ref<System::String> stateName, int32_t layer, float normalizedTime)
    {
        // StringToHash returns int32_t, which selects the overload taking a hash. Passing the
        // string again would select this same overload and recurse without end.
        Play(StringToHash(stateName), layer, normalizedTime);
    }
    // Both name overloads end here, so a change to how a state is started belongs in this method.
    // A caller that plays the same state often can keep the hash from StringToHash and call this
    // directly, which saves hashing the name each time.
    void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
    {
        XK_CALL(Play)(this, stateNameHash, layer, normalizedTime);
    }
    // The engine answers with an int32_t; any nonzero value counts as true.
    bool Animator::get_isHuman()
    {
        return XK_CALL(get_isHuman)(this) != 0;
    }
    // Read from the engine on each call. It is a plain float with no check that the avatar is
    // humanoid, which get_isHuman answers separately.
    float Animator::get_humanScale()
    {
        return XK_CALL(get_humanScale)(this);
    }
    // The enum's number is what identifies the bone to the engine, from Hips = 0 through Head = 11
    // to Jaw = 24. Inserting or reordering an enumerator would shift the numbers after it and
    // select other bones.
    Ref<Transform> Animator::GetBoneTransform(HumanBodyBones humanBoneId)
    {
        // The cast does no range check, so a number outside the enum would be passed on as it is.
        // The reference that comes back is returned untested, and callers should allow for null.
        return XK_CALL(GetBoneTransformInternal)(this, int32_t(humanBoneId));
    }
    // Sets only where the goal is; how strongly it pulls is set apart, through
    // SetIKPositionWeight.
    void Animator::SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition)
    {
        // The call takes vectors by pointer. goalPosition is a by-value parameter, so the address
        // is that of this method's own copy: the caller's vector cannot be altered, and the
        // pointer is good only until the method returns.
        XK_CALL(SetGoalPosition_Injected)(this, int32_t(goal), &goalPosition);
    }
    // The weight is not clamped here, so keeping it within 0..1 is up to the caller. It covers
    // position only, and rotation has a weight of its own.
    void Animator::SetIKPositionWeight(AvatarIKGoal goal, float value)
    {
        XK_CALL(SetGoalWeightPosition)(this, int32_t(goal), value);
    }
    // The quaternion is passed by the address of the local copy and is not normalized on the way.
    void Animator::SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation)
    {
        XK_CALL(SetGoalRotation_Injected)(this, int32_t(goal), &goalRotation);
    }
    // Independent of the position weight: a script that wants a hand both placed and turned has to
    // set the two weights.
    void Animator::SetIKRotationWeight(AvatarIKGoal goal, float value)
    {
        XK_CALL(SetGoalWeightRotation)(this, int32_t(goal), value);
    }
    // Reads back the goal's position for the same AvatarIKGoal numbering that SetIKPosition uses.
    Vector3 Animator::GetIKPosition(AvatarIKGoal goal)
    {
        // The internal call returns void and writes its result through the pointer, so a local has
        // to exist first and is then returned by value.
        Vector3 ret;
        XK_CALL(GetGoalPosition_Injected)(this, int32_t(goal), &ret);
        return ret;
    }
    // Hints have their own enum and their own internal calls. After the cast the numbers overlap:
    // 2 is LeftHand as a goal but LeftElbow as a hint, so the call chosen is what keeps them
    // apart.
    void Animator::SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition)
    {
        XK_CALL(SetHintPosition_Injected)(this, int32_t(hint), &hintPosition);
    }
    // Hints carry a position and a weight for it but no rotation, so this is their only weight.
    void Animator::SetIKHintPositionWeight(AvatarIKHint hint, float value)
    {
        XK_CALL(SetHintWeightPosition)(this, int32_t(hint), value);
    }
    // Same out-pointer pattern as GetIKPosition, with the number read as a hint.
    Vector3 Animator::GetIKHintPosition(AvatarIKHint hint)
    {
        Vector3 ret;
        XK_CALL(GetHintPosition_Injected)(this, int32_t(hint), &ret);
        return ret;
    }
    // Sets the target point alone; the weights come from SetLookAtWeight.
    void Animator::SetLookAtPosition(Vector3 lookAtPosition)
    {
        XK_CALL(SetLookAtPositionInternal_Injected)(this, &lookAtPosition);
    }
    // Shorthand that sets the overall weight and fills in the other four with fixed values.
    void Animator::SetLookAtWeight(float weight)
    {
        // SetLookAtWeight(0.8) sends 0.8 overall, body 0, head 1, eyes 0 and clamp 0.5. All five
        // values are sent every time, so this form replaces body, head, eyes and clamp weights
        // given earlier instead of keeping them.
        SetLookAtWeight(weight, 0.0f, 1.0f, 0.0f, 0.5f);
    }
    // All five parameters are floats, so the compiler cannot notice two that are swapped. The
    // order overall, body, head, eyes, clamp has to agree with the internal call and with the
    // shorthand above.
    void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight,
                                   float clampWeight)
    {
        XK_CALL(SetLookAtWeightInternal)(this, weight, bodyWeight, headWeight, eyesWeight, clampWeight);
    }
    // Static, and the one call here that passes no animator: a hash depends on the name and not on
    // an instance, so it can be computed once and used with several animators. IsName and IsTag
    // rely on it giving the same numbers the engine stores in AnimatorStateInfo.
    int32_t Animator::StringToHash(Ref<System::String> name)
    {
        return XK_CALL(StringToHash)(name);
    }
    // Returned under the base type RuntimeAnimatorController, so an AnimatorOverrideController can
    // come back as well; code that needs the derived type has to cast.
    Ref<RuntimeAnimatorController> Animator::get_runtimeAnimatorController()
    {
        return XK_CALL(get_runtimeAnimatorController)(this);
    }
    // Turns the engine's int32_t answer into a bool, as get_isHuman does.
    bool Animator::get_hasBoundPlayables()
    {
        return XK_CALL(get_hasBoundPlayables)(this) != 0;
    }
    // Gives the movement of one evaluation and not a running total. A script that moves the object
    // itself has to apply it once per evaluation.
    Vector3 Animator::get_deltaPosition()
    {
        // Filled in by the engine through the pointer; the caller gets a copy that does not follow
        // later evaluations.
        Vector3 ret;
        XK_CALL(get_deltaPosition_Injected)(this, &ret);
        return ret;
    }
    // Rotation part of the same root move, fetched by a separate call. Code that takes over root
    // motion usually needs both.
    Quaternion Animator::get_deltaRotation()
    {
        Quaternion ret;
        XK_CALL(get_deltaRotation_Injected)(this, &ret);
        return ret;
    }
    // The count is passed on unchecked, and no result comes back to tell the caller whether it was
    // accepted.
    void Animator::StartRecording(int32_t frameCount)
    {
        XK_CALL(StartRecording)(this, frameCount);
    }
    // Takes no argument and returns nothing; it ends what StartRecording began.
    void Animator::StopRecording()
    {
        XK_CALL(StopRecording)(this);
    }
    // Starts showing recorded frames, so a recording has to come first. The frame shown is then
    // chosen through set_playbackTime.
    void Animator::StartPlayback()
    {
        XK_CALL(StartPlayback)(this);
    }
    // Counterpart of StartPlayback, and separate from StopRecording: each mode is ended by its own
    // call.
    void Animator::StopPlayback()
    {
        XK_CALL(StopPlayback)(this);
    }
    // Asks the engine and does not return a value remembered from the last set_playbackTime.
    float Animator::get_playbackTime()
    {
        return XK_CALL(get_playbackTime)(this);
    }
    // The time is sent without being clamped to the recorded span.
    void Animator::set_playbackTime(float value)
    {
        XK_CALL(set_playbackTime)(this, value);
    }
    // Read as nonzero for true, the reverse of the 1 or 0 that the setter sends.
    bool Animator::get_applyRootMotion()
    {
        return XK_CALL(get_applyRootMotion)(this) != 0;
    }
    // Uses the same bool to int32_t conversion as SetBool, because the call's native side is
    // declared with an integer.
    void Animator::set_applyRootMotion(bool value)
    {
        XK_CALL(set_applyRootMotion)(this, value ? 1 : 0);
    }
    // Takes a snapshot of one layer's state. Its normalized time and hashes stay as they were at
    // the call, so code that waits for a state has to ask again each frame.
    AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layerIndex)
    {
        // The engine writes straight into this struct, so the order and size of its fields are
        // part of the contract; the header asserts 36 bytes, nine members of 4 bytes each. The
        // fields start at zero before the call.
        AnimatorStateInfo info;
        XK_CALL(GetCurrentAnimatorStateInfo_Injected)(this, layerIndex, &info);
        return info;
    }
    // Answers for one layer only, and the index is passed on without a range check.
    bool Animator::IsInTransition(int32_t layerIndex)
    {
        return XK_CALL(IsInTransition)(this, layerIndex) != 0;
    }

    // Managed constructors are ordinary methods named ctor and do not chain by themselves the way
    // C++ constructors do.
    void StateMachineBehaviour::ctor()
    {
        // Without this call the ScriptableObject part would skip its own managed construction. A
        // derived behaviour that defines a ctor has to call this one in turn.
        ScriptableObject::ctor();
    }

    // Sets only the two strings. The numbers keep their in-class zeros, so m_Source is 0 and
    // get_isFiredByAnimator answers false until a source of 2 is stored.
    void AnimationEvent::ctor()
    {
        // A Ref member starts as null, so without these two assignments get_functionName and
        // get_stringParameter would return null on a new event. The object reference and the state
        // sender are left null.
        m_FunctionName = u""_s;
        m_StringParameter = u""_s;
    }
} // namespace KolviEngine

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
    XK_CTOR()
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_functionName, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stringParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_objectReferenceParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_floatParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_intParameter, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isFiredByAnimator, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::SharedBetweenAnimatorsAttribute, "KolviEngine.AnimationModule.dll", "KolviEngine", "SharedBetweenAnimatorsAttribute", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    bool AnimatorStateInfo::IsName(Ref<System::String> name)
    {
        const int32_t hash = Animator::StringToHash(name);
        return hash == m_FullPath || hash == m_Name || hash == m_Path;
    }

    bool AnimatorStateInfo::IsTag(Ref<System::String> tag)
    {
        return Animator::StringToHash(tag) == m_Tag;
    }

    void Animator::SetBool(Ref<System::String> name, bool value)
    {
        XK_CALL(SetBoolString)(this, name, value ? 1 : 0);
    }
    void Animator::SetTrigger(Ref<System::String> name)
    {
        XK_CALL(SetTriggerString)(this, name);
    }
    void Animator::ResetTrigger(Ref<System::String> name)
    {
        XK_CALL(ResetTriggerString)(this, name);
    }
    void Animator::SetFloat(Ref<System::String> name, float value)
    {
        XK_CALL(SetFloatString)(this, name, value);
    }
    void Animator::SetInteger(Ref<System::String> name, int32_t value)
    {
        XK_CALL(SetIntegerString)(this, name, value);
    }
    void Animator::Play(Ref<System::String> stateName)
    {
        Play(stateName, -1, -std::numeric_limits<float>::infinity());
    }
    void Animator::Play(Ref<System::String> stateName, int32_t layer, float normalizedTime)
    {
        Play(StringToHash(stateName), layer, normalizedTime);
    }
    void Animator::Play(int32_t stateNameHash, int32_t layer, float normalizedTime)
    {
        XK_CALL(Play)(this, stateNameHash, layer, normalizedTime);
    }
    int32_t Animator::StringToHash(Ref<System::String> name)
    {
        return XK_CALL(StringToHash)(name);
    }
    Ref<RuntimeAnimatorController> Animator::get_runtimeAnimatorController()
    {
        return XK_CALL(get_runtimeAnimatorController)(this);
    }
    bool Animator::get_hasBoundPlayables()
    {
        return XK_CALL(get_hasBoundPlayables)(this) != 0;
    }
    Vector3 Animator::get_deltaPosition()
    {
        Vector3 ret;
        XK_CALL(get_deltaPosition_Injected)(this, &ret);
        return ret;
    }
    Quaternion Animator::get_deltaRotation()
    {
        Quaternion ret;
        XK_CALL(get_deltaRotation_Injected)(this, &ret);
        return ret;
    }
    bool Animator::get_applyRootMotion()
    {
        return XK_CALL(get_applyRootMotion)(this) != 0;
    }
    void Animator::set_applyRootMotion(bool value)
    {
        XK_CALL(set_applyRootMotion)(this, value ? 1 : 0);
    }
    AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layerIndex)
    {
        AnimatorStateInfo info;
        XK_CALL(GetCurrentAnimatorStateInfo_Injected)(this, layerIndex, &info);
        return info;
    }
    bool Animator::IsInTransition(int32_t layerIndex)
    {
        return XK_CALL(IsInTransition)(this, layerIndex) != 0;
    }

    void StateMachineBehaviour::ctor()
    {
        ScriptableObject::ctor();
    }

    void AnimationEvent::ctor()
    {
        m_FunctionName = u""_s;
        m_StringParameter = u""_s;
    }
} // namespace KolviEngine

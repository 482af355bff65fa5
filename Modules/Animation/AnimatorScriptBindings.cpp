/*
 * Bridges managed calls on KolviEngine.Animator to the native Animator. An instance call arrives
 * as a plain function taking the managed wrapper, turns it into an Animator reference through one
 * shared helper, and forwards its arguments with small conversions: integers to bool or enum,
 * structs through pointers, native objects back to wrappers. The setters that take a parameter
 * name share a template that hashes the name, runs the typed setter and hands a failing result to
 * the animator for reporting. None of these functions keeps state of its own; the single static is
 * the flag that stops the registrar from being added twice. Registration has two steps: the public
 * function queues the registrar, and the registrar binds the names to the functions when it is
 * run.
 */
#include "Modules/Animation/AnimatorScriptBindings.h"

#include "Modules/Animation/Animator.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // Turns a managed wrapper into the native animator. A null wrapper and an object that is not
    // an Animator both end as a null pointer, so one check covers them and callers can use the
    // reference without testing it.
    Animator& AnimatorSelf(ScriptingObjectPtr self)
    {
        Animator* animator = self != nullptr
                                 ? dynamic_kolvi_object_cast<Animator>(Scripting::GetEngineObjectFromWrapper(self))
                                 : nullptr;
        // The raise has to leave this function, because the next statement dereferences the
        // pointer.
        if (animator == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *animator;
    }

    uint32_t Hash(const core::string& name)
    {
        // The hash is used as a signed number on the managed side and as an unsigned id by the
        // setters; the cast keeps the bits, so -1 becomes 0xFFFFFFFF.
        return uint32_t(Animator::StringToHash(name.c_str()));
    }

    // The managed side only tells a result of 1 from the others; a failed call stays silent
    // (no exception, nothing logged).
    template <class Set> void SetByName(ScriptingObjectPtr self, ScriptingStringPtr name, Set set)
    {
        // Resolved before the name is converted, so a missing animator raises first and no string
        // has been built or hashed yet.
        Animator& animator = AnimatorSelf(self);
        // The text is kept in a local because the hash cannot be turned back into a name, and the
        // report below needs the name.
        const core::string text = ScriptingStringToCoreString(name);
        // The setter gets only the id. Its result says whether the parameter took the value, and
        // anything but kParameterOK goes to the report.
        const int32_t result = set(animator, Hash(text));
        if (result != kParameterOK)
            animator.ReportParameterError(result, text.c_str());
    }

    void Animator_SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
    {
        // Managed bools arrive as int32, and any nonzero value counts as true, so 2 sets the
        // parameter just as 1 does. Capturing by reference is fine here because SetByName runs the
        // lambda before it returns.
        SetByName(self, name, [&](Animator& a, uint32_t id) { return a.SetBool(id, value != 0); });
    }

    void Animator_SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        // A trigger carries no value, so this lambda and the one for resetting capture nothing.
        SetByName(self, name, [](Animator& a, uint32_t id) { return a.SetTrigger(id); });
    }

    void Animator_ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        SetByName(self, name, [](Animator& a, uint32_t id) { return a.ResetTrigger(id); });
    }

    void Animator_SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
    {
        SetByName(self, name, [&](Animator& a, uint32_t id) { return a.SetFloat(id, value); });
    }

    void Animator_SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
    {
        SetByName(self, name, [&](Animator& a, uint32_t id) { return a.SetInteger(id, value); });
    }

    void Animator_Play(ScriptingObjectPtr self, int32_t stateHash, int32_t layer, float normalizedTime)
    {
        // The cast undoes the signed form of a hash made by StringToHash: 0x80000001 reaches this
        // call as -2147483647 and becomes 2147483649 again, the same bits. Layer and time are
        // passed on unchanged.
        AnimatorSelf(self).Play(uint32_t(stateHash), layer, normalizedTime);
    }

    int32_t Animator_StringToHash(ScriptingStringPtr name)
    {
        // A null name gives 0 without being converted. This call is static on the managed side, so
        // it has no animator to resolve and raises nothing here.
        if (name == nullptr)
            return 0;
        return Animator::StringToHash(ScriptingStringToCoreString(name).c_str());
    }

    ScriptingObjectPtr Animator_get_runtimeAnimatorController(ScriptingObjectPtr self)
    {
        // Managed code can hold only wrappers, so the native controller is exchanged for its
        // wrapper before it is returned.
        return Scripting::GetManagedWrapperForObject(AnimatorSelf(self).GetRuntimeAnimatorController());
    }

    int32_t Animator_get_hasBoundPlayables(ScriptingObjectPtr self)
    {
        // Bools go back as an int32 of exactly 1 or 0, so the result does not depend on how wide a
        // bool is on either side. The other yes/no getters do the same.
        return AnimatorSelf(self).HasBoundPlayables() ? 1 : 0;
    }

    // The vector is written through the caller's pointer instead of being returned, which is why
    // the call is registered under a name ending in _Injected.
    void Animator_get_deltaPosition(ScriptingObjectPtr self, Vector3f* ret)
    {
        *ret = AnimatorSelf(self).GetDeltaPosition();
    }

    void Animator_get_deltaRotation(ScriptingObjectPtr self, Quaternionf* ret)
    {
        *ret = AnimatorSelf(self).GetDeltaRotation();
    }

    int32_t Animator_get_applyRootMotion(ScriptingObjectPtr self)
    {
        return AnimatorSelf(self).GetApplyRootMotion() ? 1 : 0;
    }

    void Animator_set_applyRootMotion(ScriptingObjectPtr self, int32_t value)
    {
        AnimatorSelf(self).SetApplyRootMotion(value != 0);
    }

    void Animator_GetCurrentAnimatorStateInfo_Injected(ScriptingObjectPtr self, int32_t layer,
                                                       ManagedAnimatorStateInfo* out)
    {
        // Comes before the test of the output pointer, so a missing animator raises even when
        // there is nowhere to write.
        Animator& animator = AnimatorSelf(self);
        AnimatorStateInfo info;
        if (out == nullptr)
            return;
        // When the query fails, info is reset to a default value, so whatever the query may have
        // left in it does not reach managed code. The caller's struct is written in both cases and
        // does not keep old contents.
        if (!animator.GetCurrentStateInfo(layer, info))
            info = AnimatorStateInfo();
        *out = ToManagedStateInfo(info);
    }

    int32_t Animator_IsInTransition(ScriptingObjectPtr self, int32_t layer)
    {
        return AnimatorSelf(self).IsInTransition(layer) ? 1 : 0;
    }

    int32_t Animator_get_isHuman(ScriptingObjectPtr self)
    {
        return AnimatorSelf(self).IsHuman() ? 1 : 0;
    }
    float Animator_get_humanScale(ScriptingObjectPtr self)
    {
        return AnimatorSelf(self).GetHumanScale();
    }
    ScriptingObjectPtr Animator_GetBoneTransformInternal(ScriptingObjectPtr self, int32_t bone)
    {
        return Scripting::GetManagedWrapperForObject(AnimatorSelf(self).GetBoneTransform(bone));
    }
    void Animator_SetGoalPosition(ScriptingObjectPtr self, int32_t goal, const Vector3f* position)
    {
        // The pointer is tested first, so a null position returns without resolving the animator
        // and raises nothing, even for a null self. The goal number becomes the enum value as it
        // stands, so the managed numbering has to match AvatarIKGoal.
        if (position != nullptr)
            AnimatorSelf(self).SetIKPosition(AvatarIKGoal(goal), *position);
    }
    void Animator_SetGoalWeightPosition(ScriptingObjectPtr self, int32_t goal, float weight)
    {
        AnimatorSelf(self).SetIKPositionWeight(AvatarIKGoal(goal), weight);
    }
    void Animator_SetGoalRotation(ScriptingObjectPtr self, int32_t goal, const Quaternionf* rotation)
    {
        if (rotation != nullptr)
            AnimatorSelf(self).SetIKRotation(AvatarIKGoal(goal), *rotation);
    }
    void Animator_SetGoalWeightRotation(ScriptingObjectPtr self, int32_t goal, float weight)
    {
        AnimatorSelf(self).SetIKRotationWeight(AvatarIKGoal(goal), weight);
    }
    void Animator_SetHintPosition(ScriptingObjectPtr self, int32_t hint, const Vector3f* position)
    {
        // Hints go through AvatarIKHint, a separate enum from the goals, so the two kinds of index
        // must not be mixed.
        if (position != nullptr)
            AnimatorSelf(self).SetIKHintPosition(AvatarIKHint(hint), *position);
    }
    void Animator_SetHintWeightPosition(ScriptingObjectPtr self, int32_t hint, float weight)
    {
        AnimatorSelf(self).SetIKHintPositionWeight(AvatarIKHint(hint), weight);
    }
    void Animator_GetHintPosition(ScriptingObjectPtr self, int32_t hint, Vector3f* ret)
    {
        // With a null destination the animator is not even looked up; otherwise the result is
        // copied into the caller's struct.
        if (ret != nullptr)
            *ret = AnimatorSelf(self).GetIKHintPosition(AvatarIKHint(hint));
    }
    void Animator_GetGoalPosition(ScriptingObjectPtr self, int32_t goal, Vector3f* ret)
    {
        if (ret != nullptr)
            *ret = AnimatorSelf(self).GetIKPosition(AvatarIKGoal(goal));
    }
    void Animator_SetLookAtPositionInternal(ScriptingObjectPtr self, const Vector3f* position)
    {
        if (position != nullptr)
            AnimatorSelf(self).SetLookAtPosition(*position);
    }
    void Animator_SetLookAtWeightInternal(ScriptingObjectPtr self, float weight, float body, float head, float eyes,
                                          float clamp)
    {
        // Five floats in a row: swapping two of them would still compile, so the order here must
        // stay in step with the managed declaration.
        AnimatorSelf(self).SetLookAtWeight(weight, body, head, eyes, clamp);
    }

    void Animator_StartRecording(ScriptingObjectPtr self, int32_t frameCount)
    {
        AnimatorSelf(self).StartRecording(frameCount);
    }
    void Animator_StopRecording(ScriptingObjectPtr self)
    {
        AnimatorSelf(self).StopRecording();
    }
    void Animator_StartPlayback(ScriptingObjectPtr self)
    {
        AnimatorSelf(self).StartPlayback();
    }
    void Animator_StopPlayback(ScriptingObjectPtr self)
    {
        AnimatorSelf(self).StopPlayback();
    }
    float Animator_get_playbackTime(ScriptingObjectPtr self)
    {
        return AnimatorSelf(self).GetPlaybackTime();
    }
    void Animator_set_playbackTime(ScriptingObjectPtr self, float time)
    {
        AnimatorSelf(self).SetPlaybackTime(time);
    }

    // Binds managed method names to the functions above. The compiler does not check the strings,
    // so renaming a method on the managed side means changing its string here as well. The names
    // ending in _Injected belong to the calls that pass a struct by pointer; the native functions
    // mostly drop that suffix.
    void RegisterAnimatorInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        RegisterInternalCall("KolviEngine.Animator::SetBoolString", &Animator_SetBoolString);
        RegisterInternalCall("KolviEngine.Animator::SetTriggerString", &Animator_SetTriggerString);
        RegisterInternalCall("KolviEngine.Animator::ResetTriggerString", &Animator_ResetTriggerString);
        RegisterInternalCall("KolviEngine.Animator::SetFloatString", &Animator_SetFloatString);
        RegisterInternalCall("KolviEngine.Animator::SetIntegerString", &Animator_SetIntegerString);
        RegisterInternalCall("KolviEngine.Animator::Play", &Animator_Play);
        RegisterInternalCall("KolviEngine.Animator::StringToHash", &Animator_StringToHash);
        RegisterInternalCall("KolviEngine.Animator::get_runtimeAnimatorController",
                             &Animator_get_runtimeAnimatorController);
        RegisterInternalCall("KolviEngine.Animator::get_hasBoundPlayables", &Animator_get_hasBoundPlayables);
        RegisterInternalCall("KolviEngine.Animator::get_deltaPosition_Injected", &Animator_get_deltaPosition);
        RegisterInternalCall("KolviEngine.Animator::get_deltaRotation_Injected", &Animator_get_deltaRotation);
        RegisterInternalCall("KolviEngine.Animator::get_applyRootMotion", &Animator_get_applyRootMotion);
        RegisterInternalCall("KolviEngine.Animator::set_applyRootMotion", &Animator_set_applyRootMotion);
        RegisterInternalCall("KolviEngine.Animator::GetCurrentAnimatorStateInfo_Injected",
                             &Animator_GetCurrentAnimatorStateInfo_Injected);
        RegisterInternalCall("KolviEngine.Animator::IsInTransition", &Animator_IsInTransition);
        RegisterInternalCall("KolviEngine.Animator::get_isHuman", &Animator_get_isHuman);
        RegisterInternalCall("KolviEngine.Animator::get_humanScale", &Animator_get_humanScale);
        RegisterInternalCall("KolviEngine.Animator::GetBoneTransformInternal", &Animator_GetBoneTransformInternal);
        RegisterInternalCall("KolviEngine.Animator::SetGoalPosition_Injected", &Animator_SetGoalPosition);
        RegisterInternalCall("KolviEngine.Animator::SetGoalWeightPosition", &Animator_SetGoalWeightPosition);
        RegisterInternalCall("KolviEngine.Animator::SetGoalRotation_Injected", &Animator_SetGoalRotation);
        RegisterInternalCall("KolviEngine.Animator::SetGoalWeightRotation", &Animator_SetGoalWeightRotation);
        RegisterInternalCall("KolviEngine.Animator::GetGoalPosition_Injected", &Animator_GetGoalPosition);
        RegisterInternalCall("KolviEngine.Animator::SetHintPosition_Injected", &Animator_SetHintPosition);
        RegisterInternalCall("KolviEngine.Animator::SetHintWeightPosition", &Animator_SetHintWeightPosition);
        RegisterInternalCall("KolviEngine.Animator::GetHintPosition_Injected", &Animator_GetHintPosition);
        RegisterInternalCall("KolviEngine.Animator::SetLookAtPositionInternal_Injected",
                             &Animator_SetLookAtPositionInternal);
        RegisterInternalCall("KolviEngine.Animator::SetLookAtWeightInternal", &Animator_SetLookAtWeightInternal);
        RegisterInternalCall("KolviEngine.Animator::StartRecording", &Animator_StartRecording);
        RegisterInternalCall("KolviEngine.Animator::StopRecording", &Animator_StopRecording);
        RegisterInternalCall("KolviEngine.Animator::StartPlayback", &Animator_StartPlayback);
        RegisterInternalCall("KolviEngine.Animator::StopPlayback", &Animator_StopPlayback);
        RegisterInternalCall("KolviEngine.Animator::get_playbackTime", &Animator_get_playbackTime);
        RegisterInternalCall("KolviEngine.Animator::set_playbackTime", &Animator_set_playbackTime);
    }
} // namespace

void RegisterAnimatorScriptBindings()
{
    // Lives as long as the process, so a second call returns before adding the registrar again. It
    // is a plain bool without a lock and relies on the main-thread rule.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // Only hands over the function's address; the names are bound when the registrar is run, not
    // here.
    AddInternalCallRegistrar(&RegisterAnimatorInternalCalls);
}

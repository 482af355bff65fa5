/*
 * Registers the module's small animation types with the xk runtime and carries the controller
 * invalidation notice from the engine to managed code. Each registration block gives a type its
 * image, namespace and managed name, then lists the fields and methods exposed under it, with
 * their access flags. Most blocks describe plain records whose declarations sit in the header, so
 * a member renamed there has to be renamed here as well. The notice takes a controller, reads the
 * delegate stored on it and invokes that delegate if there is one.
 */
#include "KolviEngine/AnimationTypes.h"

#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::AnimatorOverrideController::DirtyCallback, "KolviEngine.AnimationModule.dll", "", "DirtyCallback", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::AnimatorOverrideController)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AnimatorOverrideController, "KolviEngine.AnimationModule.dll", "KolviEngine", "AnimatorOverrideController", xk::TA_Public)
    XK_FIELD(OnOverrideControllerDirty, xk::FA_Assembly)
    XK_STATIC_METHOD_SIG(OnInvalidateOverrideController, void(Ref<KolviEngine::AnimatorOverrideController>), xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::AnimatorTransitionInfo, "KolviEngine.AnimationModule.dll", "KolviEngine", "AnimatorTransitionInfo", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_FullPath, xk::FA_Private)
    XK_FIELD(m_UserName, xk::FA_Private)
    XK_FIELD(m_Name, xk::FA_Private)
    XK_FIELD(m_HasFixedDuration, xk::FA_Private)
    XK_FIELD(m_Duration, xk::FA_Private)
    XK_FIELD(m_NormalizedTime, xk::FA_Private)
    XK_FIELD(m_AnyState, xk::FA_Private)
    XK_FIELD(m_TransitionType, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::HumanLimit, "KolviEngine.AnimationModule.dll", "KolviEngine", "HumanLimit", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Min, xk::FA_Private)
    XK_FIELD(m_Max, xk::FA_Private)
    XK_FIELD(m_Center, xk::FA_Private)
    XK_FIELD(m_AxisLength, xk::FA_Private)
    XK_FIELD(m_UseDefaultValues, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::HumanBone, "KolviEngine.AnimationModule.dll", "KolviEngine", "HumanBone", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_BoneName, xk::FA_Private)
    XK_FIELD(m_HumanName, xk::FA_Private)
    XK_FIELD(limit, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::SkeletonBone, "KolviEngine.AnimationModule.dll", "KolviEngine", "SkeletonBone", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(name, xk::FA_Public)
    XK_FIELD(parentName, xk::FA_Assembly)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(rotation, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Animations::AnimationPlayableOutput, "KolviEngine.AnimationModule.dll", "KolviEngine.Animations", "AnimationPlayableOutput", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(GetHandle, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Animations::NotKeyableAttribute, "KolviEngine.AnimationModule.dll", "KolviEngine.Animations", "NotKeyableAttribute", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::Animations::AnimationStream, "KolviEngine.AnimationModule.dll", "KolviEngine.Experimental.Animations", "AnimationStream", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_AnimatorBindingsVersion, xk::FA_Private)
    XK_FIELD(constant, xk::FA_Private)
    XK_FIELD(input, xk::FA_Private)
    XK_FIELD(output, xk::FA_Private)
    XK_FIELD(workspace, xk::FA_Private)
    XK_FIELD(inputStreamAccessor, xk::FA_Private)
    XK_FIELD(animationHandleBinder, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::Animations::AnimationHumanStream, "KolviEngine.AnimationModule.dll", "KolviEngine.Experimental.Animations", "AnimationHumanStream", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(stream, xk::FA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // Static, so the controller arrives as an ordinary argument and has to be checked before its
    // field is read. The callback takes no arguments and is not told which controller changed; a
    // handler that needs to know must hold that itself.
    void AnimatorOverrideController::OnInvalidateOverrideController(Ref<AnimatorOverrideController> controller)
    {
        // The explicit test turns a null controller into a managed exception, where the field read
        // below would otherwise go through a null reference.
        if (!controller)
            xk::Throw(xk::New<System::NullReferenceException>());
        // No callback is a normal case and ends the method quietly. Testing and invoking the same
        // local means the field is read once, so a handler that replaces or clears
        // OnOverrideControllerDirty while running does not change which delegate was called.
        if (Ref<DirtyCallback> callback = controller->OnOverrideControllerDirty)
            callback->Invoke();
    }
} // namespace KolviEngine

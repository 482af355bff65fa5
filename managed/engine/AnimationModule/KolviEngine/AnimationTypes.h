#pragma once
// The animation module's smaller managed types (image "KolviEngine.AnimationModule.dll"): the
// override controller's invalidation notice, the transition record, the animation output,
// the animation streams that script playables are handed, the rig records of human
// descriptions and the attribute that keeps a field out of animation. They carry data only:
// the native side fills and reads them. Main thread.

#include "KolviEngine/Animator.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    class AnimatorOverrideController : public RuntimeAnimatorController
    {
        XK_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
      public:
        class DirtyCallback : public xk::DelegateOf<void()>
        {
            XK_CLASS(DirtyCallback, xk::DelegateOf<void()>)
        };

        Ref<DirtyCallback> OnOverrideControllerDirty;

        // Called by the engine when the controller's clips or base controller change: runs
        // the invalidation callback when one is set (NullReferenceException without a
        // controller).
        static void OnInvalidateOverrideController(Ref<AnimatorOverrideController> controller);
    };

    struct AnimatorTransitionInfo
    {
        XK_STRUCT(AnimatorTransitionInfo)
        int32_t m_FullPath = 0;
        int32_t m_UserName = 0;
        int32_t m_Name = 0;
        bool m_HasFixedDuration = false;
        float m_Duration = 0.0f;
        float m_NormalizedTime = 0.0f;
        bool m_AnyState = false;
        int32_t m_TransitionType = 0;
    };

    struct HumanLimit
    {
        XK_STRUCT(HumanLimit)
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength = 0.0f;
        int32_t m_UseDefaultValues = 1;
    };

    struct HumanBone
    {
        XK_STRUCT(HumanBone)
        Ref<System::String> m_BoneName;
        Ref<System::String> m_HumanName;
        HumanLimit limit;
    };

    struct SkeletonBone
    {
        XK_STRUCT(SkeletonBone)
        Ref<System::String> name;
        Ref<System::String> parentName;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
    };
} // namespace KolviEngine

namespace KolviEngine::Animations
{
    struct AnimationPlayableOutput
    {
        XK_STRUCT(AnimationPlayableOutput)
        Playables::PlayableOutputHandle m_Handle;

        Playables::PlayableOutputHandle GetHandle() { return m_Handle; }
    };

    class NotKeyableAttribute : public System::Attribute
    {
        XK_CLASS(NotKeyableAttribute, System::Attribute)
    };
} // namespace KolviEngine::Animations

namespace KolviEngine::Experimental::Animations
{
    // The native stream an animation job reads and writes, passed by value.
    struct AnimationStream
    {
        XK_STRUCT(AnimationStream)
        uint32_t m_AnimatorBindingsVersion = 0;
        void* constant = nullptr;
        void* input = nullptr;
        void* output = nullptr;
        void* workspace = nullptr;
        void* inputStreamAccessor = nullptr;
        void* animationHandleBinder = nullptr;
    };

    struct AnimationHumanStream
    {
        XK_STRUCT(AnimationHumanStream)
        void* stream = nullptr;
    };
} // namespace KolviEngine::Experimental::Animations

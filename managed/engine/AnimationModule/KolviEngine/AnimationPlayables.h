#pragma once
// The animation playables' managed values (image "KolviEngine.AnimationModule.dll"): each
// holds one playable handle and is equal to another of its type when the handles are.
// Wrapping a valid handle checks that the playable is of the value's type (InvalidCastException
// otherwise); an invalid handle is kept unchecked. Each type's static "null" value holds the
// null handle. AnimatorControllerPlayable takes its handle through SetHandle, which refuses a
// second valid handle (InvalidOperationException). Main thread.

#include "KolviEngine/Playables/PlayableHandle.h"

namespace KolviEngine::AnimationPlayablesDetail
{
    // The handle when it may wrap a value of `type` (the type's own name for the message).
    Playables::PlayableHandle Checked(Playables::PlayableHandle handle, xk::ClassInfo* type, const char16_t* name);
} // namespace KolviEngine::AnimationPlayablesDetail

// One value type of the list: a handle, its check on construction, GetHandle, Equals and the
// null value.
#define KOLVI_ANIMATION_PLAYABLE(Type)                                                                                 \
    struct Type                                                                                                        \
    {                                                                                                                  \
        XK_STRUCT(Type)                                                                                                \
        Playables::PlayableHandle m_Handle;                                                                            \
        static Type m_NullPlayable;                                                                                    \
                                                                                                                       \
        void ctor(Playables::PlayableHandle handle)                                                                    \
        {                                                                                                              \
            m_Handle = AnimationPlayablesDetail::Checked(handle, xk::ClassOf<Type>(), u## #Type);                      \
        }                                                                                                              \
        static void cctor() { m_NullPlayable = Type(); }                                                               \
        static Type get_Null() { return m_NullPlayable; }                                                              \
        Playables::PlayableHandle GetHandle() { return m_Handle; }                                                     \
        bool Equals(Type other) { return m_Handle == other.m_Handle; }                                                 \
    };

namespace KolviEngine::Animations
{
    KOLVI_ANIMATION_PLAYABLE(AnimationClipPlayable)
    KOLVI_ANIMATION_PLAYABLE(AnimationLayerMixerPlayable)
    KOLVI_ANIMATION_PLAYABLE(AnimationMixerPlayable)
    KOLVI_ANIMATION_PLAYABLE(AnimationMotionXToDeltaPlayable)
    KOLVI_ANIMATION_PLAYABLE(AnimationOffsetPlayable)
    KOLVI_ANIMATION_PLAYABLE(AnimationPosePlayable)
    KOLVI_ANIMATION_PLAYABLE(AnimationRemoveScalePlayable)

    struct AnimatorControllerPlayable
    {
        XK_STRUCT(AnimatorControllerPlayable)
        Playables::PlayableHandle m_Handle;
        static AnimatorControllerPlayable m_NullPlayable;

        void ctor(Playables::PlayableHandle handle);
        static void cctor() { m_NullPlayable = AnimatorControllerPlayable(); }
        static AnimatorControllerPlayable get_Null() { return m_NullPlayable; }
        void SetHandle(Playables::PlayableHandle handle);
        Playables::PlayableHandle GetHandle() { return m_Handle; }
        bool Equals(AnimatorControllerPlayable other) { return m_Handle == other.m_Handle; }
    };
} // namespace KolviEngine::Animations

namespace KolviEngine::Experimental::Animations
{
    // Has no null value or constructor of its own: scripts make it through the graph.
    struct AnimationScriptPlayable
    {
        XK_STRUCT(AnimationScriptPlayable)
        Playables::PlayableHandle m_Handle;

        Playables::PlayableHandle GetHandle() { return m_Handle; }
        bool Equals(AnimationScriptPlayable other) { return m_Handle == other.m_Handle; }
    };
} // namespace KolviEngine::Experimental::Animations

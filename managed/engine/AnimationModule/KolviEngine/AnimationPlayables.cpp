/*
 * Registers the animation playable value types with the runtime, defines their static null values
 * and holds the type check that guards their handles. The constructors of the macro-made types
 * call Checked directly, while AnimatorControllerPlayable reaches it through SetHandle, which
 * first makes sure that no valid handle is held yet. A handle is stored only after Checked
 * returns, so a rejected one never ends up in a value.
 */
#include "KolviEngine/AnimationPlayables.h"

#include "xk/exception.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/type.h"

#include <string>

using namespace xk::literals;

// clang-format off
#define KOLVI_REGISTER_ANIMATION_PLAYABLE(Type)                                                                      \
    XK_BEGIN_STRUCT(KolviEngine::Animations::Type, "KolviEngine.AnimationModule.dll", "KolviEngine.Animations", #Type, \
                    xk::TA_Public | xk::TA_Sealed)                                                                   \
        XK_FIELD(m_Handle, xk::FA_Private)                                                                           \
        XK_STATIC_FIELD(m_NullPlayable, xk::FA_Private)                                                              \
        XK_CTOR_SIG(void(KolviEngine::Playables::PlayableHandle))                                                    \
        XK_CCTOR()                                                                                                   \
        XK_STATIC_METHOD_SIG(get_Null, KolviEngine::Animations::Type(), xk::MA_Public | xk::MA_SpecialName)          \
        XK_METHOD(GetHandle, xk::MA_Public)                                                                          \
        XK_METHOD(Equals, xk::MA_Public)                                                                             \
    XK_END_CLASS()

// The macro fits only types in KolviEngine::Animations with a handle constructor, a static
// constructor and a null value; #Type makes the registered name equal the C++ name. The two types
// after this list are written out because one also exposes SetHandle and the other lives in a
// different namespace without a null value. A new type needs its macro line in the header, a line
// here and a definition of its m_NullPlayable below.
KOLVI_REGISTER_ANIMATION_PLAYABLE(AnimationClipPlayable)
KOLVI_REGISTER_ANIMATION_PLAYABLE(AnimationLayerMixerPlayable)
KOLVI_REGISTER_ANIMATION_PLAYABLE(AnimationMixerPlayable)
KOLVI_REGISTER_ANIMATION_PLAYABLE(AnimationMotionXToDeltaPlayable)
KOLVI_REGISTER_ANIMATION_PLAYABLE(AnimationOffsetPlayable)
KOLVI_REGISTER_ANIMATION_PLAYABLE(AnimationPosePlayable)
KOLVI_REGISTER_ANIMATION_PLAYABLE(AnimationRemoveScalePlayable)
XK_BEGIN_STRUCT(KolviEngine::Animations::AnimatorControllerPlayable, "KolviEngine.AnimationModule.dll", "KolviEngine.Animations", "AnimatorControllerPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_STATIC_FIELD(m_NullPlayable, xk::FA_Private)
    XK_CTOR_SIG(void(KolviEngine::Playables::PlayableHandle))
    XK_CCTOR()
    XK_STATIC_METHOD_SIG(get_Null, KolviEngine::Animations::AnimatorControllerPlayable(), xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetHandle, xk::MA_Public)
    XK_METHOD(GetHandle, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::Animations::AnimationScriptPlayable, "KolviEngine.AnimationModule.dll", "KolviEngine.Experimental.Animations", "AnimationScriptPlayable", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Private)
    XK_METHOD(GetHandle, xk::MA_Public)
    XK_METHOD(Equals, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace Animations
    {
        // The header only declares these statics, so each needs its one definition here. Each
        // type's cctor assigns a default-constructed value, whose handle is the null one.
        AnimationClipPlayable AnimationClipPlayable::m_NullPlayable;
        AnimationLayerMixerPlayable AnimationLayerMixerPlayable::m_NullPlayable;
        AnimationMixerPlayable AnimationMixerPlayable::m_NullPlayable;
        AnimationMotionXToDeltaPlayable AnimationMotionXToDeltaPlayable::m_NullPlayable;
        AnimationOffsetPlayable AnimationOffsetPlayable::m_NullPlayable;
        AnimationPosePlayable AnimationPosePlayable::m_NullPlayable;
        AnimationRemoveScalePlayable AnimationRemoveScalePlayable::m_NullPlayable;
        AnimatorControllerPlayable AnimatorControllerPlayable::m_NullPlayable;

        void AnimatorControllerPlayable::ctor(Playables::PlayableHandle handle)
        {
            // SetHandle reads the current m_Handle before writing it, so the field has to hold the
            // null handle first; otherwise a valid handle left in the storage would make
            // construction raise.
            m_Handle = Playables::PlayableHandle();
            SetHandle(handle);
        }

        void AnimatorControllerPlayable::SetHandle(Playables::PlayableHandle handle)
        {
            // Tests the handle already held, not the new one. After null, a valid handle can be
            // set; from then on every call raises, even one that passes an invalid handle.
            if (m_Handle.IsValid())
                xk::Throw(xk::New<System::InvalidOperationException>(
                    u"Cannot call IPlayable.SetHandle on an instance that already contains a valid handle."_s));
            // Checked may raise, and the assignment then does not happen, so the value keeps the
            // invalid handle it had.
            m_Handle = AnimationPlayablesDetail::Checked(handle, xk::ClassOf<AnimatorControllerPlayable>(),
                                                         u"AnimatorControllerPlayable");
        }
    } // namespace Animations

    Playables::PlayableHandle AnimationPlayablesDetail::Checked(Playables::PlayableHandle handle, xk::ClassInfo* type,
                                                                const char16_t* name)
    {
        // An invalid handle has no playable whose type could be compared, so it passes through
        // unchanged; this lets a value be built around the null handle.
        if (!handle.IsValid())
            return handle;
        xk::Ref<System::Type> actual = handle.GetPlayableType();
        xk::Ref<System::Type> wanted = xk::TypeObjectOf(type);
        // A type that cannot be determined on either side counts as a mismatch. For example, a
        // handle whose playable type is AnimationClipPlayable, given to AnimationMixerPlayable,
        // raises "Can't set handle: the playable is not an AnimationMixerPlayable." The name must
        // be zero-terminated, since its length is measured here.
        if (!actual || !wanted || !wanted->IsAssignableFrom(actual))
            xk::Throw(xk::New<System::InvalidCastException>(System::String::Concat(
                u"Can't set handle: the playable is not an "_s,
                xk::NewString(name, int32_t(std::char_traits<char16_t>::length(name))), u"."_s)));
        return handle;
    }
} // namespace KolviEngine

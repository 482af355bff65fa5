/*
 * Registers the two handle types, binds the two internal calls that PlayableHandle makes into the
 * engine, and implements comparison with boxed values. Both handle types share one comparison
 * template, which ends in their own field-wise operator==.
 */
#include "KolviEngine/Playables/PlayableHandle.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableHandle, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableHandle", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
    XK_METHOD(IsValid, xk::MA_Assembly)
    XK_METHOD(GetPlayableType, xk::MA_Assembly)
    XK_METHOD(get_Null, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(CompareVersion, xk::MA_Assembly | xk::MA_Static)
    XK_METHOD(op_Equality, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(xk::Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Playables::PlayableHandle), xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(IsValid_Injected, "KolviEngine.Playables.PlayableHandle::IsValid_Injected(KolviEngine.Playables.PlayableHandle&)", int32_t(KolviEngine::Playables::PlayableHandle*))
    XK_INTERNAL_CALL(GetPlayableType_Injected, "KolviEngine.Playables.PlayableHandle::GetPlayableType_Injected(KolviEngine.Playables.PlayableHandle&)", xk::Ref<System::Type>(KolviEngine::Playables::PlayableHandle*))
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Playables::PlayableOutputHandle, "KolviEngine.CoreModule.dll", "KolviEngine.Playables", "PlayableOutputHandle", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Handle, xk::FA_Assembly)
    XK_FIELD(m_Version, xk::FA_Assembly)
    XK_METHOD(get_Null, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(CompareVersion, xk::MA_Assembly | xk::MA_Static)
    XK_METHOD(op_Equality, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(xk::Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Playables::PlayableOutputHandle), xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Playables
{
    // The internal call takes the handle by reference, hence the pointer to this, and answers with
    // an int32_t that is reduced to a bool here.
    bool PlayableHandle::IsValid()
    {
        return XK_CALL(IsValid_Injected)(this) != 0;
    }

    // Makes no validity check of its own before the call. IsPlayableOfType compares the returned
    // reference by identity, so it raises for an invalid handle just as this does.
    xk::Ref<System::Type> PlayableHandle::GetPlayableType()
    {
        return XK_CALL(GetPlayableType_Injected)(this);
    }

    namespace
    {
        template <class Handle> bool EqualsBoxed(const Handle& self, xk::Ref<System::Object> other)
        {
            // Both tests must precede the unboxing below. The type test also keeps the two handle
            // types apart: a boxed PlayableOutputHandle never equals a PlayableHandle, even with
            // the same pointer and version.
            if (!other || !xk::Is<Handle>(other))
                return false;
            // Pointer and version both count, so handles to one node with versions 1 and 2 are
            // unequal.
            return self == xk::Unbox<Handle>(other);
        }
    } // namespace

    bool PlayableHandle::Equals(xk::Ref<System::Object> other)
    {
        return EqualsBoxed(*this, other);
    }

    bool PlayableOutputHandle::Equals(xk::Ref<System::Object> other)
    {
        return EqualsBoxed(*this, other);
    }
} // namespace KolviEngine::Playables

#include "KolviEngine/AnimationCurve.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::AnimationCurve, "KolviEngine.CoreModule.dll", "KolviEngine", "AnimationCurve", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<xk::Array<KolviEngine::Keyframe>>))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_Create, "KolviEngine.AnimationCurve::Internal_Create(KolviEngine.Keyframe[])", void*(Ref<xk::Array<KolviEngine::Keyframe>>))
    XK_INTERNAL_CALL(Internal_Destroy, "KolviEngine.AnimationCurve::Internal_Destroy(System.IntPtr)", void(void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void AnimationCurve::ctor()
    {
        ctor(nullptr);
    }

    void AnimationCurve::ctor(Ref<xk::Array<Keyframe>> keys)
    {
        m_Ptr = XK_CALL(Internal_Create)(keys);
    }

    void AnimationCurve::Finalize()
    {
        if (m_Ptr)
            XK_CALL(Internal_Destroy)(m_Ptr);
        m_Ptr = nullptr;
    }
} // namespace KolviEngine

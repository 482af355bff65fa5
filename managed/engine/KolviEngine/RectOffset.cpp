#include "KolviEngine/RectOffset.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::RectOffset, "KolviEngine.CoreModule.dll", "KolviEngine", "RectOffset", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_SourceStyle, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(InternalCreate, "KolviEngine.RectOffset::InternalCreate()", void*())
    XK_INTERNAL_CALL(InternalDestroy, "KolviEngine.RectOffset::InternalDestroy(System.IntPtr)", void(void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void RectOffset::ctor()
    {
        m_Ptr = XK_CALL(InternalCreate)();
    }

    void RectOffset::Finalize()
    {
        if (m_SourceStyle.raw() == nullptr && m_Ptr != nullptr)
            XK_CALL(InternalDestroy)(m_Ptr);
        m_Ptr = nullptr;
    }
} // namespace KolviEngine

/*
 * Ties the lifetime of a native gradient to its managed wrapper and compares wrappers. The
 * constructor stores the pointer that the finalizer later frees, and equality tries the cheap
 * checks on references, class and pointer before it asks the engine.
 */
#include "KolviEngine/Gradient.h"

#include "xk/collections.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Gradient, "KolviEngine.CoreModule.dll", "KolviEngine", "Gradient", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(Ref<KolviEngine::Gradient>), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Init, "KolviEngine.Gradient::Init()", void*())
    XK_INTERNAL_CALL(Cleanup, "KolviEngine.Gradient::Cleanup()", void(Ref<Self>))
    XK_INTERNAL_CALL(Internal_Equals, "KolviEngine.Gradient::Internal_Equals(System.IntPtr)", int32_t(Ref<Self>, void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    void Gradient::ctor()
    {
        m_Ptr = XK_CALL(Init)();
    }

    void Gradient::Finalize()
    {
        // A gradient whose construction failed has nothing to free (Cleanup would raise on
        // the finalizer thread).
        if (m_Ptr)
            XK_CALL(Cleanup)(this);
        // Clearing the pointer means a second run finds null and does not free the gradient twice.
        m_Ptr = nullptr;
    }

    bool Gradient::Equals(Ref<System::Object> other)
    {
        if (!other.raw())
            return false;
        if (xk::ToObject(other.raw()) == this)
            return true;
        // This must come before the cast below, because FromRaw only relabels the reference and
        // checks nothing. A subclass instance fails here too.
        if (xk::ClassOfObject(other) != klass_)
            return false;
        return Equals(Ref<Gradient>::FromRaw(other.raw()));
    }

    bool Gradient::Equals(Ref<Gradient> other)
    {
        if (!other.raw())
            return false;
        // Equal pointers settle it without a call, and that includes two wrappers whose pointers
        // are both null.
        if (other.get() == this || other->m_Ptr == m_Ptr)
            return true;
        return XK_CALL(Internal_Equals)(this, other->m_Ptr) != 0;
    }

    int32_t Gradient::GetHashCode()
    {
        return xk::HashOf(reinterpret_cast<intptr_t>(m_Ptr));
    }
} // namespace KolviEngine

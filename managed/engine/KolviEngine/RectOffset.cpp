/*
 * Ties the managed class to native margin storage: the table registers its fields, constructors,
 * methods and internal calls, and the methods below are thin forwards through those calls. The two
 * creating constructors allocate the native block, while the third wraps a block that belongs to a
 * style. Both kinds share m_Ptr, and m_SourceStyle alone tells them apart when the finalizer
 * decides whether to destroy the block. No margin is cached on the managed side, so an accessor
 * goes to native code every time.
 */
#include "KolviEngine/RectOffset.h"

#include "KolviEngine/KolviString.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::RectOffset, "KolviEngine.CoreModule.dll", "KolviEngine", "RectOffset", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_SourceStyle, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::Object>, void*))
    XK_CTOR_SIG(void(int32_t, int32_t, int32_t, int32_t))
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_left, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_left, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_right, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_right, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_top, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_top, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_bottom, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_bottom, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_vertical, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Remove, xk::MA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(InternalCreate, "KolviEngine.RectOffset::InternalCreate()", void*())
    XK_INTERNAL_CALL(InternalDestroy, "KolviEngine.RectOffset::InternalDestroy(System.IntPtr)", void(void*))
    XK_INTERNAL_CALL(get_left, "KolviEngine.RectOffset::get_left()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_left, "KolviEngine.RectOffset::set_left(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_right, "KolviEngine.RectOffset::get_right()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_right, "KolviEngine.RectOffset::set_right(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_top, "KolviEngine.RectOffset::get_top()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_top, "KolviEngine.RectOffset::set_top(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_bottom, "KolviEngine.RectOffset::get_bottom()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_bottom, "KolviEngine.RectOffset::set_bottom(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_horizontal, "KolviEngine.RectOffset::get_horizontal()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_vertical, "KolviEngine.RectOffset::get_vertical()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(Remove_Injected, "KolviEngine.RectOffset::Remove_Injected(KolviEngine.Rect&,KolviEngine.Rect&)",
                     void(Ref<Self>, KolviEngine::Rect*, KolviEngine::Rect*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    void RectOffset::ctor()
    {
        m_Ptr = XK_CALL(InternalCreate)();
    }

    void RectOffset::ctor(Ref<System::Object> sourceStyle, void* source)
    {
        // This reference doubles as the ownership mark. A non-null style stops Finalize from
        // destroying source; with a null style, the object counts as the owner and the finalizer
        // destroys the block.
        m_SourceStyle = sourceStyle;
        m_Ptr = source;
    }

    void RectOffset::ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        // The block has to exist before the setters run, because they store into native memory
        // reached through this object.
        m_Ptr = XK_CALL(InternalCreate)();
        set_left(left);
        set_right(right);
        set_top(top);
        set_bottom(bottom);
    }

    void RectOffset::Finalize()
    {
        // Destroys only a block this object owns. A null m_Ptr, as when construction never got as
        // far as storing one, leaves nothing to do.
        if (m_SourceStyle.raw() == nullptr && m_Ptr != nullptr)
        {
            XK_CALL(InternalDestroy)(m_Ptr);
            // Clearing the pointer makes a second run of the finalizer harmless, since the test
            // above then fails.
            m_Ptr = nullptr;
        }
    }

    int32_t RectOffset::get_left()
    {
        return XK_CALL(get_left)(this);
    }
    void RectOffset::set_left(int32_t value)
    {
        XK_CALL(set_left)(this, value);
    }
    int32_t RectOffset::get_right()
    {
        return XK_CALL(get_right)(this);
    }
    void RectOffset::set_right(int32_t value)
    {
        XK_CALL(set_right)(this, value);
    }
    int32_t RectOffset::get_top()
    {
        return XK_CALL(get_top)(this);
    }
    void RectOffset::set_top(int32_t value)
    {
        XK_CALL(set_top)(this, value);
    }
    int32_t RectOffset::get_bottom()
    {
        return XK_CALL(get_bottom)(this);
    }
    void RectOffset::set_bottom(int32_t value)
    {
        XK_CALL(set_bottom)(this, value);
    }
    int32_t RectOffset::get_horizontal()
    {
        return XK_CALL(get_horizontal)(this);
    }
    int32_t RectOffset::get_vertical()
    {
        return XK_CALL(get_vertical)(this);
    }

    Rect RectOffset::Remove(Rect rect)
    {
        Rect result;
        // The internal call takes both rectangles by address. rect is this method's own copy, so
        // the caller's rectangle cannot change, and the answer comes back through result.
        XK_CALL(Remove_Injected)(this, &rect, &result);
        return result;
    }

    Ref<System::String> RectOffset::ToString()
    {
        // Reads the four margins with four separate calls, in the same order as the constructor's
        // parameters: an offset made with (1, 2, 3, 4) prints as "(left 1, right 2, top 3, bottom
        // 4)".
        return KolviString::Format(u"(left {0}, right {1}, top {2}, bottom {3})"_s, get_left(), get_right(), get_top(),
                                   get_bottom());
    }
} // namespace KolviEngine

/*
 * Forwards the trail's lifetime and its two end widths to the engine through internal calls. The
 * table binds each accessor to an engine function by name and signature, and each body passes this
 * object as the first argument. No value is kept on the managed side, so every read asks the
 * engine again.
 */
#include "KolviEngine/TrailRenderer.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::TrailRenderer, "KolviEngine.CoreModule.dll", "KolviEngine", "TrailRenderer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_startWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_startWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_endWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_endWidth, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_time, "KolviEngine.TrailRenderer::get_time()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_time, "KolviEngine.TrailRenderer::set_time(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_startWidth, "KolviEngine.TrailRenderer::get_startWidth()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_startWidth, "KolviEngine.TrailRenderer::set_startWidth(System.Single)", void(Ref<Self>, float))
    XK_INTERNAL_CALL(get_endWidth, "KolviEngine.TrailRenderer::get_endWidth()", float(Ref<Self>))
    XK_INTERNAL_CALL(set_endWidth, "KolviEngine.TrailRenderer::set_endWidth(System.Single)", void(Ref<Self>, float))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    float TrailRenderer::get_time()
    {
        return XK_CALL(get_time)(this);
    }
    // The value goes on without a clamp or a range check, as in the two width setters, so any
    // limit is the engine's to apply. A changed signature has to be changed in the table as well.
    void TrailRenderer::set_time(float value)
    {
        XK_CALL(set_time)(this, value);
    }
    float TrailRenderer::get_startWidth()
    {
        return XK_CALL(get_startWidth)(this);
    }
    void TrailRenderer::set_startWidth(float value)
    {
        XK_CALL(set_startWidth)(this, value);
    }
    float TrailRenderer::get_endWidth()
    {
        return XK_CALL(get_endWidth)(this);
    }
    void TrailRenderer::set_endWidth(float value)
    {
        XK_CALL(set_endWidth)(this, value);
    }
} // namespace KolviEngine

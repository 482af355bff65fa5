/*
 * Answers screen-point hit tests by passing them to the engine, and registers both classes with
 * the runtime. The public overload takes a Vector3 and narrows it to the private Vector2 one,
 * which makes the only engine call here.
 */
#include "KolviEngine/GUILayer.h"

#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::GUIElement;
using KolviEngine::Vector2;
using KolviEngine::Vector3;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GUIElement, "KolviEngine.CoreModule.dll", "KolviEngine", "GUIElement", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUILayer, "KolviEngine.CoreModule.dll", "KolviEngine", "GUILayer", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
    XK_METHOD_SIG(HitTest, Ref<GUIElement>(Vector3), xk::MA_Public)
    XK_METHOD_SIG(HitTest, Ref<GUIElement>(Vector2), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(HitTest_Injected, "KolviEngine.GUILayer::HitTest_Injected(KolviEngine.Vector2&)", Ref<GUIElement>(Ref<Self>, Vector2*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    Ref<GUIElement> GUILayer::HitTest(Vector3 screenPosition)
    {
        // Depth is dropped, so (120, 45, 7) and (120, 45, 0) hit the same element.
        return HitTest(Vector2(screenPosition.x, screenPosition.y));
    }
    Ref<GUIElement> GUILayer::HitTest(Vector2 screenPosition)
    {
        return XK_CALL(HitTest_Injected)(this, &screenPosition);
    }
} // namespace KolviEngine

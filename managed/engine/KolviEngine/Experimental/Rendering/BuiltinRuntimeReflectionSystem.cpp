/*
 * Lets the engine's own reflection-probe update stand behind the same interface as a scripted
 * system. The engine obtains an instance from the static factory, and each tick passes straight
 * through to one internal call, with no state kept between ticks.
 */
#include "KolviEngine/Experimental/Rendering/BuiltinRuntimeReflectionSystem.h"

#include "xk/icall.h"
#include "xk/register.h"

using KolviEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystem;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystem, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Rendering", "BuiltinRuntimeReflectionSystem", xk::TA_NotPublic)
    XK_IMPLEMENTS(KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem)
    XK_IMPLEMENTS(System::IDisposable)
    XK_CTOR()
    XK_METHOD(TickRealtimeProbes, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Dispose, void(), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Dispose, void(bool), xk::MA_Private)
    XK_STATIC_METHOD_SIG(Internal_BuiltinRuntimeReflectionSystem_New, Ref<BuiltinRuntimeReflectionSystem>(), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(BuiltinUpdate, "KolviEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate()", int32_t())
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Experimental::Rendering
{
    bool BuiltinRuntimeReflectionSystem::TickRealtimeProbes()
    {
        // The internal call answers with a 32-bit integer, so the comparison turns any non-zero
        // value into true.
        return XK_CALL(BuiltinUpdate)() != 0;
    }

    Ref<BuiltinRuntimeReflectionSystem> BuiltinRuntimeReflectionSystem::Internal_BuiltinRuntimeReflectionSystem_New()
    {
        // Each call makes a new object and keeps no reference to it here, so the caller must hold
        // the result.
        return xk::New<BuiltinRuntimeReflectionSystem>();
    }
} // namespace KolviEngine::Experimental::Rendering

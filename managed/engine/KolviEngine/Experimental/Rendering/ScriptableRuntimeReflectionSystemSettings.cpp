/*
 * Connects the engine's realtime probe tick to whichever reflection system is installed. One
 * wrapper, created on first use and kept in s_Instance, holds the current system; the engine
 * fetches that wrapper and ticks through it. Installing a system swaps the wrapper's content,
 * never the wrapper itself, and disposes the system it replaces.
 */
#include "KolviEngine/Experimental/Rendering/ScriptableRuntimeReflectionSystemSettings.h"

#include "xk/icall.h"
#include "xk/interfaces.h"
#include "xk/register.h"

using KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem;
using KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapper;

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Rendering", "IScriptableRuntimeReflectionSystem", xk::TA_Public)
    XK_METHOD(TickRealtimeProbes, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemWrapper, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemWrapper", xk::TA_NotPublic)
    XK_FIELD(implementation, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_implementation, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(set_implementation, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettings, "KolviEngine.CoreModule.dll", "KolviEngine.Experimental.Rendering", "ScriptableRuntimeReflectionSystemSettings", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(s_Instance, xk::FA_Private)
    XK_CCTOR()
    XK_STATIC_METHOD_SIG(set_Internal_ScriptableRuntimeReflectionSystemSettings_system, void(Ref<IScriptableRuntimeReflectionSystem>), xk::MA_Private | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_Internal_ScriptableRuntimeReflectionSystemSettings_instance, Ref<ScriptableRuntimeReflectionSystemWrapper>(), xk::MA_Private | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(ScriptingDirtyReflectionSystemInstance, void(), xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(ScriptingDirtyReflectionSystemInstance, "KolviEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance()", void())
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Experimental::Rendering
{
    void ScriptableRuntimeReflectionSystemWrapper::Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(
        xk::Out<bool> result)
    {
        // The result is written on both paths: with no system installed the tick reports false
        // rather than leaving the output unset.
        result = implementation ? implementation->TickRealtimeProbes() : false;
    }

    // Members reached from C++ run the class constructor's work themselves, and the runtime
    // runs it again on the engine's first call: the second run must keep the wrapper (and
    // the system a script may already have installed in it).
    void ScriptableRuntimeReflectionSystemSettings::cctor()
    {
        if (!s_Instance)
            s_Instance = xk::New<ScriptableRuntimeReflectionSystemWrapper>();
    }

    Ref<ScriptableRuntimeReflectionSystemWrapper> ScriptableRuntimeReflectionSystemSettings::Instance()
    {
        // Running the constructor's work here lets C++ callers use the settings before the runtime
        // has initialised the class; after the first call it is only a null check.
        cctor();
        return s_Instance;
    }

    void ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
        Ref<IScriptableRuntimeReflectionSystem> value)
    {
        // Fetched through Instance rather than s_Instance, since a script may install a system
        // before anything else has created the wrapper.
        Ref<ScriptableRuntimeReflectionSystemWrapper> wrapper = Instance();
        Ref<IScriptableRuntimeReflectionSystem> current = wrapper->implementation;
        // Compares object identity, so installing the same system again does not dispose the one
        // that stays in use. Going from A to B disposes A, and so does going from A to null, which
        // leaves the wrapper empty. A system that does not implement IDisposable is simply
        // replaced.
        if (current && current.raw() != value.raw())
            if (Ref<System::IDisposable> disposable = xk::As<System::IDisposable>(current))
                disposable->Dispose();
        // Comes after the disposal, so while Dispose runs the wrapper still holds the old system;
        // if Dispose throws, this line is not reached and the old system stays installed.
        wrapper->implementation = value;
    }

    Ref<ScriptableRuntimeReflectionSystemWrapper>
    ScriptableRuntimeReflectionSystemSettings::get_Internal_ScriptableRuntimeReflectionSystemSettings_instance()
    {
        // Hands out the wrapper rather than the system inside it, so a reference held by the
        // engine remains good when a script installs another system.
        return Instance();
    }

    void ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance()
    {
        // Only passes the notice to the engine; the wrapper and the installed system are not
        // touched by this method.
        XK_CALL(ScriptingDirtyReflectionSystemInstance)();
    }
} // namespace KolviEngine::Experimental::Rendering

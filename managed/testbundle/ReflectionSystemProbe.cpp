/*
 * Swaps the engine's runtime reflection system for one that counts its ticks. Start reports and
 * ticks the system it finds, then installs the counting one; the second Update checks that the
 * engine has ticked it and that it is still the current one. The counting field carries the system
 * from Start to Update.
 */
#include "ReflectionSystemProbe.h"

#include "KolviEngine/Experimental/Rendering/BuiltinRuntimeReflectionSystem.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::CountingReflectionSystem, "Assembly-CSharp.dll", "", "CountingReflectionSystem", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem)
    XK_FIELD(ticks, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(TickRealtimeProbes, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::ReflectionSystemProbe, "Assembly-CSharp.dll", "", "ReflectionSystemProbe", xk::TA_Public)
    XK_FIELD(counting, xk::FA_Private)
    XK_FIELD(frames, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::Experimental::Rendering::BuiltinRuntimeReflectionSystem;
    using KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem;
    using KolviEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettings;

    namespace
    {
        // Reads the settings instance afresh on each call, so Update sees the system installed at
        // that moment and not the one Start found.
        Ref<IScriptableRuntimeReflectionSystem> Current()
        {
            return ScriptableRuntimeReflectionSystemSettings::
                get_Internal_ScriptableRuntimeReflectionSystemSettings_instance()
                    ->implementation;
        }
    } // namespace

    void ReflectionSystemProbe::Start()
    {
        Ref<IScriptableRuntimeReflectionSystem> installed = Current();
        // The cast gives null both for a different system and for none, so the log line tests
        // installed as well to tell the two apart. Without the built-in system nothing is ticked
        // and builtinTick is logged as true.
        Ref<BuiltinRuntimeReflectionSystem> builtin = xk::As<BuiltinRuntimeReflectionSystem>(installed);
        LogLine line("[Reflection] installed=");
        line.Text(builtin ? "Builtin" : (installed ? "other" : "none"));
        // The built-in tick runs the engine's probe update, which has nothing to finish.
        line.Text(" builtinTick=").Bool(builtin ? builtin->TickRealtimeProbes() : true);
        line.Post();
        counting = xk::New<CountingReflectionSystem>();
        ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
            counting);
        // Follows the setter, so that by the time the handle is marked dirty the new system is
        // already in place.
        ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance();
    }

    void ReflectionSystemProbe::Update()
    {
        // The increment runs on every Update, so only the one that brings frames to exactly 2
        // reports; later ones return here.
        if (++frames != 2 || !counting)
            return;
        // Logs whether there was at least one tick, not the number. Counting is converted to the
        // interface type before comparing, because the interface part of an object can have a
        // different address from the object itself.
        LogLine("[Reflection] ticked=")
            .Bool(counting->ticks >= 1)
            .Text(" current=")
            .Bool(Current().raw() == Ref<IScriptableRuntimeReflectionSystem>(counting).raw())
            .Post();
    }
} // namespace TestBundle

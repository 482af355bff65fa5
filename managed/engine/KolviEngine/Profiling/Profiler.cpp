/*
 * Passes sample begin and end marks straight to the engine and keeps no record of open samples.
 * EndSample takes no argument, so nothing here ties it to a particular begin; callers have to pair
 * the two themselves, on early returns too.
 */
#include "KolviEngine/Profiling/Profiler.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Profiling::Profiler, "KolviEngine.CoreModule.dll", "KolviEngine.Profiling", "Profiler", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(BeginSample, xk::MA_Public)
    XK_METHOD(BeginSampleImpl, xk::MA_Assembly)
    XK_METHOD(EndSample, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(BeginSampleImpl, "KolviEngine.Profiling.Profiler::BeginSampleImpl(System.String,KolviEngine.Object)", void(Ref<System::String>, Ref<KolviEngine::Object>))
    XK_INTERNAL_CALL(EndSample, "KolviEngine.Profiling.Profiler::EndSample()", void())
XK_END_CLASS()
// clang-format on

namespace KolviEngine::Profiling
{
    // Uses the general form with a null target, so the sample is tied to no engine object.
    void Profiler::BeginSample(Ref<System::String> name)
    {
        BeginSampleImpl(name, nullptr);
    }

    void Profiler::BeginSampleImpl(Ref<System::String> name, Ref<KolviEngine::Object> target)
    {
        XK_CALL(BeginSampleImpl)(name, target);
    }

    void Profiler::EndSample()
    {
        XK_CALL(EndSample)();
    }
} // namespace KolviEngine::Profiling

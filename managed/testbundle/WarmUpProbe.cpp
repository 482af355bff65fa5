/*
 * Logs the state of one shader collection before warming it, then of a fresh collection before and
 * after, and finally warms every loaded shader, all within a single Start call. The lines come out
 * in that fixed order, so the log shows how far the run got.
 */
#include "WarmUpProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::WarmUpProbe, "Assembly-CSharp.dll", "", "WarmUpProbe", xk::TA_Public)
    XK_FIELD(collection, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void WarmUpProbe::Start()
    {
        // An unassigned collection ends the whole probe here, so neither the new collection nor
        // the warm-up of all shaders is reached.
        if (!collection)
        {
            LogLine("[WarmUp] no preloaded collection").Post();
            return;
        }
        LogLine("[WarmUp] preloaded warmed=")
            .Bool(collection->get_isWarmedUp())
            .Text(" shaders=")
            .Int(collection->get_shaderCount())
            .Text(" variants=")
            .Int(collection->get_variantCount())
            .Post();
        collection->WarmUp();

        xk::Ref<KolviEngine::ShaderVariantCollection> made = xk::New<KolviEngine::ShaderVariantCollection>();
        LogLine("[WarmUp] new warmed=")
            .Bool(made->get_isWarmedUp())
            .Text(" shaders=")
            .Int(made->get_shaderCount())
            .Post();
        made->WarmUp();
        LogLine("[WarmUp] new after warm-up warmed=").Bool(made->get_isWarmedUp()).Post();

        KolviEngine::Shader::WarmupAllShaders();
        LogLine("[WarmUp] all shaders warmed").Post();
    }
} // namespace TestBundle

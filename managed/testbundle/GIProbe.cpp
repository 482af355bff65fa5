/*
 * Waits for realtime GI to converge three times and changes the emission colour of a shared
 * material between the waits. Start makes the solve synchronous before it launches the coroutine,
 * and the second change also makes it asynchronous, so the last wait measures the other mode.
 */
#include "GIProbe.h"

#include "TestLogText.h"
#include "KolviEngine/DynamicGI.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Time.h"
#include "xk/register.h"

using namespace xk::literals;

namespace TestBundle
{
    using KolviEngine::DynamicGI;

    void GIProbe::Start()
    {
        DynamicGI::set_synchronousMode(true);
        StartCoroutine(Run());
    }

    xk::Iterator GIProbe::Run()
    {
        // Three waits for convergence.
        int32_t frames = 0;
        for (int32_t round = 0; round < 3; ++round)
        {
            // Starts at 1, so a round already converged at its first check reports 1 frame and one
            // that needed three yields reports 4.
            frames = 1;
            while (!DynamicGI::get_isConverged())
            {
                // The synchronous rounds converge once the albedo's read-back is in, within a
                // few frames; the asynchronous one waits for the worker thread, however many
                // frames that takes.
                if (++frames > 120 && round < 2)
                {
                    LogLine("[GIProbe] did not converge").Post();
                    co_return;
                }
                co_yield nullptr;
            }
            if (round == 0)
                LogLine("[GIProbe] converged frame=").Int(KolviEngine::Time::get_frameCount()).Post();
            else if (round == 1)
                LogLine("[GIProbe] converged again after ").Int(frames).Text(" frames").Post();
            else
            {
                LogLine("[GIProbe] converged asynchronously after ").Int(frames).Text(" frames").Post();
                co_return;
            }
            for (int32_t i = 0; i < framesBeforeChange; ++i)
                co_yield nullptr;
            if (round == 0)
            {
                emissive->get_sharedMaterial()->SetColor(u"_EmissionColor"_s, newEmission);
                LogLine("[GIProbe] emission changed frame=").Int(KolviEngine::Time::get_frameCount()).Post();
            }
            else
            {
                // The mode is switched before the colour is written, so the solve for the new
                // colour already runs asynchronously.
                DynamicGI::set_synchronousMode(false);
                emissive->get_sharedMaterial()->SetColor(u"_EmissionColor"_s, firstEmission);
            }
            // Lets a frame pass with the change in place; without it the next wait could still see
            // the old converged state and end at once.
            co_yield nullptr;
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::GIProbe, "Assembly-CSharp.dll", "", "GIProbe", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(emissive, xk::FA_Public)
    XK_FIELD(newEmission, xk::FA_Public)
    XK_FIELD(firstEmission, xk::FA_Public)
    XK_FIELD(framesBeforeChange, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Run, xk::MA_Private)
XK_END_CLASS()
// clang-format on

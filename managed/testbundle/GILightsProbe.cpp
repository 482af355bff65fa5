/*
 * Runs a coroutine that waits for realtime GI to converge three times and changes something
 * between the waits: first the light's rotation, then the function that converts lights for the
 * GI. Start switches the solve to synchronous before the coroutine begins. The conversion function
 * is a plain function, so its count lives in a file-level counter that the coroutine clears and
 * later logs. The delegate belongs to Lightmapping, not to this component, so it has to be put
 * back explicitly.
 */
#include "GILightsProbe.h"

#include "TestLogText.h"
#include "KolviEngine/DynamicGI.h"
#include "KolviEngine/Experimental/GlobalIllumination/Lightmapping.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "xk/register.h"

namespace TestBundle
{
    using KolviEngine::DynamicGI;
    namespace gi = KolviEngine::Experimental::GlobalIllumination;

    namespace
    {
        // Adds up over every call of the replacement, so one light converted in two passes counts
        // as two.
        int32_t s_Converted = 0;

        // Directional lights as the default conversion describes them, but marked baked;
        // anything else unbaked.
        void ConvertAsBaked(Ref<xk::Array<Ref<KolviEngine::Light>>> lights,
                            Kolvi::Collections::NativeArray<gi::LightDataGI> records)
        {
            for (int32_t i = 0; i < lights->get_Length(); ++i)
            {
                Ref<KolviEngine::Light> light = (*lights)[i];
                gi::LightDataGI record;
                if (light && light->get_type() == KolviEngine::LightType::Directional)
                {
                    gi::DirectionalLight directional;
                    gi::LightExtraction::Extract(light, directional);
                    directional.mode = 1;
                    record.Init(directional);
                }
                else
                    record.InitNoBake(light ? light->GetInstanceID() : 0);
                // Each input gets a record at its own index, a null light one with instance ID 0,
                // so no light's slot is left unwritten.
                records.set_Item(i, record);
                ++s_Converted;
            }
        }
    } // namespace

    void GILightsProbe::Start()
    {
        DynamicGI::set_synchronousMode(true);
        StartCoroutine(Run());
    }

    void GILightsProbe::OnDestroy()
    {
        // A timeout in the last round, or destruction during that wait, leaves ConvertAsBaked
        // installed; this reset covers both.
        gi::Lightmapping::ResetDelegate();
    }

    xk::Iterator GILightsProbe::Run()
    {
        for (int32_t round = 0; round < 3; ++round)
        {
            int32_t frames = 1;
            while (!DynamicGI::get_isConverged())
            {
                // The counter starts at 1 and is raised before the test, so 119 yields pass and
                // the 120th unconverged check gives up.
                if (++frames > 120)
                {
                    LogLine("[GILights] did not converge").Post();
                    co_return;
                }
                co_yield nullptr;
            }
            if (round == 0)
                LogLine("[GILights] converged frame=").Int(KolviEngine::Time::get_frameCount()).Post();
            else if (round == 1)
                LogLine("[GILights] converged after turning").Post();
            else
            {
                LogLine("[GILights] converged without the light conversions=").Int(s_Converted).Post();
                gi::Lightmapping::ResetDelegate();
                co_return;
            }
            for (int32_t i = 0; i < framesBeforeChange; ++i)
                co_yield nullptr;
            if (round == 0)
                light->get_transform()->set_rotation(KolviEngine::Quaternion::Euler(0.0f, turnDegrees, 0.0f));
            else
            {
                // Cleared before the delegate goes in, so the number logged in the last round
                // covers only conversions made from here on.
                s_Converted = 0;
                gi::Lightmapping::SetDelegate(
                    xk::MakeDelegate<gi::Lightmapping::RequestLightsDelegate>(&ConvertAsBaked));
                light->set_intensity(light->get_intensity());
            }
            // The runtime takes the change at the end of this frame.
            co_yield nullptr;
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::GILightsProbe, "Assembly-CSharp.dll", "", "GILightsProbe", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(light, xk::FA_Public)
    XK_FIELD(turnDegrees, xk::FA_Public)
    XK_FIELD(framesBeforeChange, xk::FA_Public)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Run, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
// clang-format on

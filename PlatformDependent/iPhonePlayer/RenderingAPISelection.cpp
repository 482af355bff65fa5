/*
 * Maps the engine's device types to shell API values, tries the candidates in order through probes
 * the caller supplies, and derives display-link timing from a frame rate. The Metal device factory
 * is the only state kept here; everything else depends on the arguments and the display's target
 * frame rate.
 */
#include "PlatformDependent/iPhonePlayer/RenderingAPISelection.h"

#include "PlatformDependent/iPhonePlayer/Notifications.h"

#include <algorithm>
#include <atomic>

namespace
{
    std::atomic<KolviMetalDeviceFactory> s_MetalFactory{nullptr};
}

std::vector<int> KolviPreferredRenderingAPIs(const int32_t* engineDeviceTypes, size_t count)
{
    std::vector<int> apis;
    // Skipped entries use up places too: the limit of three counts inputs, not results. A null
    // list skips the loop and gets the fallback below.
    for (size_t i = 0; engineDeviceTypes != nullptr && i < count && i < 3; ++i)
    {
        switch (engineDeviceTypes[i])
        {
        case kEngineDeviceOpenGLES2:
            apis.push_back(apiOpenGLES2);
            break;
        case kEngineDeviceOpenGLES3:
            apis.push_back(apiOpenGLES3);
            break;
        case kEngineDeviceMetal:
            apis.push_back(apiMetal);
            break;
        default:
            break;
        }
    }
    if (apis.empty())
        apis.push_back(apiOpenGLES2);
    return apis;
}

int KolviSelectRenderingAPIFrom(const std::vector<int>& candidates, const RenderingAPIProbes& probes)
{
    for (int api : candidates)
    {
        // Calling an empty std::function throws, so an unset probe counts as a refusal.
        if ((api == apiOpenGLES2 || api == apiOpenGLES3) && probes.createGLES && probes.createGLES(api))
            return api;
        if (api == apiMetal && probes.createMetal && probes.createMetal())
            return api;
    }
    return apiNone;
}

void KolviSetMetalDeviceFactory(KolviMetalDeviceFactory factory)
{
    s_MetalFactory.store(factory);
}

bool KolviCreateMetalSystemDefaultDevice()
{
    // Loaded once, so the null test and the call use the same pointer even if the factory is
    // replaced in between.
    KolviMetalDeviceFactory factory = s_MetalFactory.load();
    return factory != nullptr && factory();
}

KolviDisplayLinkTiming KolviDisplayLinkTimingFor(int rate, int maxFps, int cpuCount)
{
    if (rate <= 0)
        rate = iphone::GetDisplayTargetFrameRate();
    KolviDisplayLinkTiming timing;
    // Compares the uncapped rate: 120 on a 60 fps screen with two processors gives true here and
    // 60 below.
    timing.processTouchEvents = rate >= maxFps && cpuCount > 1;
    timing.preferredFramesPerSecond = std::min(rate, maxFps);
    return timing;
}

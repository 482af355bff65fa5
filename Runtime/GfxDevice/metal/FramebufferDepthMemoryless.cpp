/*
 * Decides whether a depth surface can do without stored memory, from the GPU's capability, the
 * player setting and one process-wide flag that starts out true. UseMemorylessDepth tests the
 * capability first, so even the forced mode cannot override it.
 */
#include "Runtime/GfxDevice/metal/FramebufferDepthMemoryless.h"

#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <atomic>

namespace
{
    std::atomic<bool> s_FramebufferDepthMemorylessAllowed{true};
}

bool IsFramebufferDepthMemorylessAllowed()
{
    // Relaxed order is enough, as no other data is published through the flag.
    return s_FramebufferDepthMemorylessAllowed.load(std::memory_order_relaxed);
}

void SetFramebufferDepthMemorylessAllowed(bool allowed)
{
    s_FramebufferDepthMemorylessAllowed.store(allowed, std::memory_order_relaxed);
}

bool IsFramebufferDepthMemorylessForced()
{
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    return settings != nullptr && settings->framebufferDepthMemorylessMode == 1;
}

bool UseMemorylessDepth(bool surfaceAsks)
{
    if (!GetGraphicsCapsMetal().memorylessRenderTargets)
        return false;
    const PlayerSettings* settings = GetPlayerSettingsOrNull();
    // Without player settings the mode is 0, which never gives memoryless depth.
    const int32_t mode = settings != nullptr ? settings->framebufferDepthMemorylessMode : 0;
    if (mode == 1)
        return true;
    return mode == 2 && surfaceAsks && IsFramebufferDepthMemorylessAllowed();
}

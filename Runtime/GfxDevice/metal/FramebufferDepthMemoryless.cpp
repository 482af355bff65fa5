#include "Runtime/GfxDevice/metal/FramebufferDepthMemoryless.h"

#include "Runtime/Misc/PlayerSettings.h"

#include <atomic>

namespace
{
    std::atomic<bool> s_FramebufferDepthMemorylessAllowed{true};
}

bool IsFramebufferDepthMemorylessAllowed()
{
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

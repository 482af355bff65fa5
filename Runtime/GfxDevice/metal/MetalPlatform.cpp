/*
 * Answers system-version questions through the installed platform service.
 */
#include "Runtime/GfxDevice/metal/MetalPlatform.h"

KOLVI_SERVICE(MetalPlatformService, NullMetalPlatformService, Subsystem::kGraphicsDevice)

int GetMetalOSVersionNumber()
{
    return MetalPlatformService::Get().OSVersionNumber();
}

bool MetalOSAtLeast(int major, int minor)
{
    // Asking for 10.3 compares against 100300.
    return GetMetalOSVersionNumber() >= major * 10000 + minor * 100;
}

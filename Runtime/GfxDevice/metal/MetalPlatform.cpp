#include "Runtime/GfxDevice/metal/MetalPlatform.h"

#include "Runtime/Core/Seams/Seams.h"

namespace
{
    GfxDeviceMetalPlatform s_Platform;
}

GfxDeviceMetalPlatform& GetGfxDeviceMetalPlatform()
{
    return s_Platform;
}

int GetMetalOSVersionNumber()
{
    return s_Platform.osVersionNumber != nullptr ? s_Platform.osVersionNumber() : 120000;
}

bool MetalOSAtLeast(int major, int minor)
{
    return GetMetalOSVersionNumber() >= major * 10000 + minor * 100;
}

KOLVI_SEAMS(GfxDeviceMetalPlatform, "GfxDeviceMetalPlatform", &s_Platform,
            KOLVI_SEAM(GfxDeviceMetalPlatform, getMetalBundle, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, getMetalDevice, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, initMainScreenRendering, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, patchDescriptorProperties, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, startFrameRendering, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, endFrameRendering, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayColorSurface, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayDepthSurface, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayCommandQueue, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayVRCommandQueue, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, present, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, currentDrawableTexture, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayReadbackHelper, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, estimateGraphicsMemoryMB, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, osVersionNumber, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, activeColorGamut, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, screenMaximumFramesPerSecond, Subsystem::kShell),
            KOLVI_SEAM(GfxDeviceMetalPlatform, vrActiveForRendering, Subsystem::kXR))

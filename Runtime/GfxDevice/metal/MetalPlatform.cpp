#include "Runtime/GfxDevice/metal/MetalPlatform.h"

#include "Runtime/Core/Seams/Seams.h"

namespace
{
    GfxDeviceMetalPlatform s_MetalPlatform;
}

GfxDeviceMetalPlatform& GetGfxDeviceMetalPlatform()
{
    return s_MetalPlatform;
}

int GetMetalOSVersionNumber()
{
    return s_MetalPlatform.osVersionNumber != nullptr ? s_MetalPlatform.osVersionNumber() : 120000;
}

bool MetalOSAtLeast(int major, int minor)
{
    return GetMetalOSVersionNumber() >= major * 10000 + minor * 100;
}

KOLVI_SEAMS(GfxDeviceMetalPlatform, "GfxDeviceMetalPlatform", &s_MetalPlatform,
            KOLVI_SEAM(GfxDeviceMetalPlatform, getMetalBundle, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, getMetalDevice, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, initMainScreenRendering, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, patchDescriptorProperties, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, startFrameRendering, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, endFrameRendering, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayColorSurface, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayDepthSurface, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayCommandQueue, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayVRCommandQueue, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, present, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, currentDrawableTexture, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, mainDisplayReadbackHelper, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, estimateGraphicsMemoryMB, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, osVersionNumber, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, activeColorGamut, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(GfxDeviceMetalPlatform, screenMaximumFramesPerSecond, Subsystem::kGraphicsDevice))

#pragma once
// What the Metal device needs of the iOS shell: the framework bundle and the system
// device the shell made at launch, the main display's surfaces, queues and drawables,
// the frame callbacks and the facts of the running system. The shell installs its
// implementation at start-up (PlatformDependent/iPhonePlayer/MetalHelper.h); the null one
// answers as a player without a shell: no bundle, no device, no surfaces, 256 MB of
// graphics memory, operating system 12.0.
//
// Threading: installed once on the main thread before the device exists; read on the
// thread that owns the device.
#include "Runtime/Core/Services/Service.h"

#include <cstdint>

namespace mtl
{
    class Bundle;
    class CommandQueue;
    class Device;
    class Texture;
} // namespace mtl
struct RenderSurfaceBase;

// The per-frame statistics handed to the shell's present callback (its layout is the
// shell's present record).
struct MetalFrameStats
{
    uint64_t timing[7]; // the seven 64-bit values of the frame-timing record
    uint64_t totals[2]; // two further 64-bit totals of the frame statistics
    int32_t timingTail; // the 32-bit value after the seven
    int32_t batches;
    uint64_t total3; // a further 64-bit total
    int32_t drawCalls;
    int32_t triangles;
    int32_t vertices;
    uint64_t dynamicBatchingTime;
    int32_t dynamicBatches, dynamicBatchedMeshes;
    int32_t dynamicBatchedPrimitives, dynamicBatchedVertices;
    int32_t counters[4];
};
static_assert(sizeof(MetalFrameStats) == 144, "the shell's present record");

class MetalPlatformService
{
  public:
    KOLVI_SERVICE_ACCESS(MetalPlatformService)
    virtual ~MetalPlatformService() = default;

    virtual mtl::Bundle* MetalBundle() = 0;
    virtual mtl::Device* MetalDevice() = 0;
    // The main display creates its rendering surface.
    virtual void InitMainScreenRendering() = 0;
    // Adds setters the heap-descriptor class lacks.
    virtual void PatchDescriptorProperties() = 0;
    virtual void StartFrameRendering() = 0;
    virtual void EndFrameRendering() = 0;
    // The main display surface's engine colour and depth surfaces and its two queues.
    virtual RenderSurfaceBase* MainDisplayColorSurface() = 0;
    virtual RenderSurfaceBase* MainDisplayDepthSurface() = 0;
    virtual mtl::CommandQueue* MainDisplayCommandQueue() = 0;
    virtual mtl::CommandQueue* MainDisplayVRCommandQueue() = 0;
    virtual void Present(const MetalFrameStats& stats) = 0;
    // The drawable's texture for a surface's drawable source (taken on first ask).
    virtual mtl::Texture* CurrentDrawableTexture(void* drawableSource) = 0;
    // Makes the main display's surfaces the active render target (screen capture).
    virtual void MainDisplayReadbackHelper() = 0;
    virtual float EstimateGraphicsMemoryMB() = 0;
    // The system version as major * 10000 + minor * 100 + patch.
    virtual int OSVersionNumber() = 0;
    virtual int ActiveColorGamut() = 0;
    // The main display's maximum frame rate (0 without a display).
    virtual int ScreenMaximumFramesPerSecond() = 0;
};

// The answers without a shell; tests derive from it to answer what they check.
class NullMetalPlatformService : public MetalPlatformService
{
  public:
    mtl::Bundle* MetalBundle() override { return nullptr; }
    mtl::Device* MetalDevice() override { return nullptr; }
    void InitMainScreenRendering() override {}
    void PatchDescriptorProperties() override {}
    void StartFrameRendering() override {}
    void EndFrameRendering() override {}
    RenderSurfaceBase* MainDisplayColorSurface() override { return nullptr; }
    RenderSurfaceBase* MainDisplayDepthSurface() override { return nullptr; }
    mtl::CommandQueue* MainDisplayCommandQueue() override { return nullptr; }
    mtl::CommandQueue* MainDisplayVRCommandQueue() override { return nullptr; }
    void Present(const MetalFrameStats&) override {}
    mtl::Texture* CurrentDrawableTexture(void*) override { return nullptr; }
    void MainDisplayReadbackHelper() override {}
    float EstimateGraphicsMemoryMB() override { return 256.0f; }
    int OSVersionNumber() override { return 120000; }
    int ActiveColorGamut() override { return 0; }
    int ScreenMaximumFramesPerSecond() override { return 0; }
};

int GetMetalOSVersionNumber();
// The running system is at least major.minor.
bool MetalOSAtLeast(int major, int minor = 0);

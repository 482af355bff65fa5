#pragma once
// What the Metal device needs of the iOS shell: the framework bundle and the system
// device the shell made at launch, the main display's surfaces, queues and drawables,
// the frame callbacks and the facts of the running system. The shell fills these seams
// at start-up; the device reads them through the helpers below, which answer neutrally
// when a seam is empty (no bundle, no device, no surfaces, operating system 12.0).
//
// Threading: filled once on the main thread before the device exists; read on the thread
// that owns the device.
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

struct GfxDeviceMetalPlatform
{
    mtl::Bundle* (*getMetalBundle)() = nullptr;
    mtl::Device* (*getMetalDevice)() = nullptr;
    // The main display creates its rendering surface.
    void (*initMainScreenRendering)() = nullptr;
    // Adds setters the heap-descriptor class lacks.
    void (*patchDescriptorProperties)() = nullptr;
    void (*startFrameRendering)() = nullptr;
    void (*endFrameRendering)() = nullptr;
    // The main display surface's engine colour and depth surfaces and its two queues.
    RenderSurfaceBase* (*mainDisplayColorSurface)() = nullptr;
    RenderSurfaceBase* (*mainDisplayDepthSurface)() = nullptr;
    mtl::CommandQueue* (*mainDisplayCommandQueue)() = nullptr;
    mtl::CommandQueue* (*mainDisplayVRCommandQueue)() = nullptr;
    void (*present)(const MetalFrameStats& stats) = nullptr;
    // The drawable's texture for a surface's drawable source (taken on first ask).
    mtl::Texture* (*currentDrawableTexture)(void* drawableSource) = nullptr;
    // Makes the main display's surfaces the active render target (screen capture).
    void (*mainDisplayReadbackHelper)() = nullptr;
    float (*estimateGraphicsMemoryMB)() = nullptr;
    // The system version as major * 10000 + minor * 100 + patch.
    int (*osVersionNumber)() = nullptr;
    int (*activeColorGamut)() = nullptr;
    // The main display's maximum frame rate (0 without a display).
    int (*screenMaximumFramesPerSecond)() = nullptr;
};
GfxDeviceMetalPlatform& GetGfxDeviceMetalPlatform();

int GetMetalOSVersionNumber();
// The running system is at least major.minor.
bool MetalOSAtLeast(int major, int minor = 0);

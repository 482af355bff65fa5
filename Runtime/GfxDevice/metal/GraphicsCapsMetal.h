#pragma once
// The capabilities of the Metal device: InitializeMetalCaps fills the engine-wide
// GraphicsCaps record with the Metal values and this record with the flags only the
// Metal device reads (memoryless targets, deferred store actions, heaps, fences, ...).
//
// Storage: one static record. Threading: written once while the device is created,
// read-only afterwards (tests may set flags before creating the device's objects).
struct GfxDeviceOptions;
namespace mtl
{
    class Device;
}

struct GraphicsCapsMetal
{
    bool memorylessStorage = false;       // memoryless textures exist (iOS 10)
    bool memorylessRenderTargets = false; // F3v2
    bool deferredStoreActions = false;    // F3v2
    bool discardOldAttachments = false;
    bool depthResolve = false; // F3v1
    bool indirectDraws = false;
    bool computePipelineDescriptors = true;
    bool tessellationSupport = false;
    bool functionLabels = false;
    bool metalFences = false;
    bool metalHeaps = false;
    bool vendorAMD = false, vendorApple = false, vendorIntel = false, vendorNVIDIA = false;
    bool gpuFamily2 = false;
    bool splitCommandBufferCommits = false;
    bool optimizeContentsForGPUAccess = false;
    bool depthClipMode = false;
    bool extendedRangeFormats = false;
    bool wideColorGamutDisplay = false;
    bool nativeRenderPasses = true;
    int captureFlags = 0xF1;
};
GraphicsCapsMetal& GetGraphicsCapsMetal();

// Fills GraphicsCaps and GraphicsCapsMetal for the device (prints the
// "Initializing Metal device caps" line).
void InitializeMetalCaps(mtl::Device& device, const GfxDeviceOptions& options);
bool MetalCapsExtendedRangeFormats();

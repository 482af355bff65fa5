/*
 * Turns a Metal device's feature sets and name, the OS version and the startup options into the
 * limits and flags the renderer reads. InitializeMetalCaps does this in one pass: it resets the
 * static record, derives both capability records, applies the options and settles the default
 * formats last. Several flags are built from flags set a few lines earlier, so the assignments
 * can't be reordered freely. The heap allocator, for example, reads the result through
 * GetGraphicsCapsMetal to decide whether heaps are used.
 */
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"

#include "Runtime/GfxDevice/GfxDeviceOptions.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/GfxDevice/metal/PixelFormatsMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "platform/metal/Device.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace
{
    GraphicsCapsMetal s_MetalCaps;

    // The word must be passed in lower case, because just the text is lowered before the search.
    bool ContainsIgnoringCase(const std::string& text, const char* word)
    {
        std::string lower = text;
        // Taking the character as unsigned matters: tolower is undefined for negative values,
        // which a plain char holds for non-ASCII bytes.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return lower.find(word) != std::string::npos;
    }
} // namespace

// Hands out the record itself, so a change to a flag takes effect for every reader. References
// stay valid across InitializeMetalCaps, which assigns into the same object.
GraphicsCapsMetal& GetGraphicsCapsMetal()
{
    return s_MetalCaps;
}

bool MetalCapsExtendedRangeFormats()
{
    // False until InitializeMetalCaps has run for a device with f3v2.
    return s_MetalCaps.extendedRangeFormats;
}

void InitializeMetalCaps(mtl::Device& device, const GfxDeviceOptions& options)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsCapsMetal& m = s_MetalCaps;
    // Back to the defaults first, so a second call inherits nothing from the first.
    // splitCommandBufferCommits depends on this, as it is written below only when the option is
    // set.
    m = GraphicsCapsMetal();
    MetalPlatformService& platform = MetalPlatformService::Get();

    LogPrintf("Initializing Metal device caps: %s\n", device.name().c_str());
    const bool f1v3 = device.supportsFeatureSet(mtl::FeatureSet_iOS_GPUFamily1_v3);
    const bool f2v1 = device.supportsFeatureSet(mtl::FeatureSet_iOS_GPUFamily2_v1);
    const bool f3v1 = device.supportsFeatureSet(mtl::FeatureSet_iOS_GPUFamily3_v1);
    const bool f3v2 = device.supportsFeatureSet(mtl::FeatureSet_iOS_GPUFamily3_v2);

    m.vendorAMD = ContainsIgnoringCase(device.name(), "amd");
    m.vendorApple = ContainsIgnoringCase(device.name(), "apple");
    m.vendorIntel = ContainsIgnoringCase(device.name(), "intel");
    m.vendorNVIDIA = ContainsIgnoringCase(device.name(), "nvidia");

    caps.rendererString = device.name().c_str();
    caps.vendorString = "Apple";
    caps.deviceIsMetal = true;
    caps.driverVersionString = "Metal";
    caps.fixedVersionString = "Metal";
    caps.driverBuildString = "Metal";

    caps.vendorID = 0;
    caps.deviceID = 0;
    // The two feature bits are added to a fixed base: with f2v1 alone the value is 0x10CEFB, with
    // f3v2 as well 0x13CEFB.
    caps.shaderCaps = 0x10CEEBu | (f2v1 ? 0x10u : 0u) | (f3v2 ? 0x30000u : 0u);
    caps.activeTier = 1;
    caps.videoMemoryMB = platform.EstimateGraphicsMemoryMB();
    caps.usesReverseZ = true;
    caps.clipDepthConvention = 1;
    caps.maxAnisotropy = 16.0f;
    caps.maxTextureUnits = 31;
    caps.maxConstantBufferSize = 65536;
    caps.hasIndirectDraw = true;
    // The smaller limit needs f1v3 without f3v1; a device that reports neither gets 16384.
    const int maxSize = f1v3 && !f3v1 ? 8192 : 16384;
    caps.maxTextureSize = caps.maxCubemapSize = caps.maxRenderTextureSize = maxSize;
    caps.maxTextureArraySlices = 2048;
    // The Metal device replaces texture regions: font atlases send each glyph on its own.
    caps.fontAtlasUploadsThroughCPU = false;
    caps.maxRenderTargets = f2v1 ? 8 : 4;
    caps.maxRandomWriteTargets = 8;
    caps.hasAnisotropicFiltering = caps.hasMipMaxLevel = caps.hasMSAA = true;
    caps.supportsSeparateRenderTargetBlend = true;
    // Reads vendorIntel, so the name checks have to come before this line. Version number 101303
    // itself still counts as lacking 32-bit indices.
    caps.hasIndex32 = !(m.vendorIntel && GetMetalOSVersionNumber() <= 101303);
    caps.isESLevel = true;
    caps.hasTimerQuery = false;
    m.memorylessStorage = GetMetalOSVersionNumber() > 99999;
    // Needs both the OS and the GPU: memoryless storage alone is not enough without f3v2.
    m.memorylessRenderTargets = m.memorylessStorage && f3v2;
    caps.hasMemorylessRenderTextures = m.memorylessRenderTargets;

    m.extendedRangeFormats = f3v2;
    const int gamut = platform.ActiveColorGamut();
    m.wideColorGamutDisplay = gamut == 3;
    // Narrower than wideColorGamutDisplay: the display must be wide and the GPU must have f3v2
    // before the LDR formats below change.
    const bool wide = f3v2 && gamut == 3;
    const int colorSpace = options.activeColorSpace;

    caps.hasMirrorClampToEdge = false;
    caps.supports3DTextures = caps.hasSRGBTextures = caps.hasDepthTextures = caps.hasDepthStencilTextures = true;
    caps.npotSupport = 2;
    caps.isTileBased = caps.hasHiddenSurfaceRemoval = true;
    caps.isDesktopGL = false;
    const uint8_t dimensions[12] = {15, 10, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::copy(dimensions, dimensions + 12, caps.vertexFormatDimensions);
    caps.builtinBufferFlags = 7;
    caps.supportsAsyncGPUReadback = true;
    caps.hasTextureStreaming = true;
    caps.hasGPUFences = true;
    caps.copyTextureSupport = 31;
    caps.hasNativeRenderPass = true;
    caps.singlePassStereoMode = 1;
    caps.isES2 = false;
    caps.supportsConstantBuffers = true;
    caps.minConstantBufferOffsetAlignment = 16;
    caps.supportsDynamicResolution = true;
    caps.supportsLinearRendering = true;

    m.deferredStoreActions = f3v2;
    m.depthResolve = f3v1;
    // Derived from two flags set above, and true only when both are off; f3v1 alone is enough to
    // clear it.
    m.discardOldAttachments = !m.memorylessRenderTargets && !m.depthResolve;
    m.indirectDraws = f3v1;
    m.computePipelineDescriptors = true;
    m.tessellationSupport = f3v2;
    // Asks whether the protocol declares the setter instead of inferring it from an OS version.
    m.functionLabels = mtl::ProtocolDeclaresMethod("MTLFunction", "setLabel:");
    m.metalFences = MetalOSAtLeast(10);
    // The switch for the whole heap allocator: when false, buffer requests there return null and
    // textures come straight from the device.
    m.metalHeaps = MetalOSAtLeast(10) && f1v3;
    m.gpuFamily2 = f2v1;
    m.optimizeContentsForGPUAccess =
        mtl::ProtocolDeclaresMethod("MTLBlitCommandEncoder", "optimizeContentsForGPUAccess:");
    m.depthClipMode = f2v1 && MetalOSAtLeast(11);

    // A negative option means unset and keeps the default of false; 0 turns splitting off and any
    // other value turns it on.
    if (options.splitCommandBufferCommits >= 0)
    {
        m.splitCommandBufferCommits = options.splitCommandBufferCommits != 0;
        LogPrintf("Metal command buffer splitting enabled: %d\n", m.splitCommandBufferCommits ? 1 : 0);
    }

    InitMetalFormatCaps(caps);
    // Must precede the assignments below, which replace individual default formats and would
    // otherwise risk being overwritten.
    caps.InitializeDefaultFormats(options.hdrMode, colorSpace);
    caps.ldrFormatByColorSpace[0] = wide ? 84 : 59;
    caps.ldrFormatByColorSpace[1] = wide ? 83 : 57;
    // Any colour space other than 1 takes entry 0. Without wide colour, colour space 1 therefore
    // gives 57 and colour space 0 gives 59.
    caps.defaultFormats[kDefaultFormatLDR] = caps.ldrFormatByColorSpace[colorSpace == 1 ? 1 : 0];
    caps.defaultFormats[kDefaultFormatDepthStencil] = 94; // 24-bit depth is not renderable here
}

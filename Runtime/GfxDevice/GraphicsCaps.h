#pragma once
// GraphicsCaps: the one process-wide record of what the graphics device can do (names,
// version, shader capability bits, limits, per-format usage bits, default formats and
// feature flags). The device back end fills it while the device is created; everything
// else only reads it.
//
// Storage: one static record, zero-filled and given its defaults at construction
// (ResetGraphicsCaps does the same again, for tests and device re-creation).
// Threading: written on the device-creating thread before rendering starts; read from
// any thread afterwards without locking.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include <cstdint>

// Format usage bits of `formatUsage` (bit n is usage n).
enum FormatUsage : int32_t
{
    kUsageSample = 0,
    kUsageLinear = 1,
    kUsageSparse = 2,
    kUsageRender = 4,
    kUsageBlend = 5,
    kUsageGetPixels = 6,
    kUsageSetPixels = 7,
    kUsageSetPixels32 = 8,
    kUsageReadPixels = 9,
    kUsageLoadStore = 10,
    kUsageMSAA2x = 11,
    kUsageMSAA4x = 12,
    kUsageMSAA8x = 13,
    kUsageMSAA16x = 14,
};

// Default-format kinds of GetDefaultFormat.
enum DefaultFormatKind : int32_t
{
    kDefaultFormatLDR = 0,
    kDefaultFormatHDR = 1,
    kDefaultFormatDepthStencil = 2,
    kDefaultFormatShadow = 3,
    kDefaultFormatVideo = 4,
};

struct GraphicsCaps
{
    GraphicsCaps();

    core::string rendererString;
    core::string vendorString;
    core::string driverVersionString;
    core::string fixedVersionString; // always starts with the API name
    core::string driverBuildString;  // fourth word of the version text, "n/a" without one
    int32_t deviceID = 0;
    int32_t vendorID = 0;
    uint32_t shaderCaps = 1;
    int32_t activeTier = 2;
    float videoMemoryMB = 16.0f;
    bool hasMinusOneToOneClipDepth = false;
    bool usesReverseZ = false;
    int32_t clipDepthConvention = 0; // the 32-bit value after the two depth flags
    int32_t maxTextureParameters = 8;
    int32_t maxTextureUnits = 0;
    int32_t maxTextureSize = 256;
    int32_t maxCubemapSize = 0;
    int32_t maxRenderTextureSize = 0;
    int32_t maxTextureArraySlices = 1;
    int32_t maxRenderTargets = 1;
    int32_t maxRandomWriteTargets = 0;
    int32_t maxConstantBufferSize = 0;
    // Draws of quad topology without an index buffer, and draws whose arguments come from a
    // buffer.
    bool hasNativeQuad = false;
    bool hasIndirectDraw = false;
    // Vertex streams that advance once per instance (SetInstanceVertexStreams).
    bool hasInstancedVertexStreams = false;
    // Vertex programs read structured (storage) buffers, so that a program can take each
    // instance's data from one buffer by its instance index.
    bool hasVertexStructuredBuffers = false;
    // Instances one instanced draw may carry; 0: no limit of the device's own.
    int32_t maxInstancesPerBatch = 0;
    float maxAnisotropy = 1.0f;
    bool hasAnisotropicFiltering = false;
    bool hasTextureLodBias = false;
    bool hasMipMaxLevel = false;
    bool hasStereo = false;
    bool hasMSAA = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasMultisampledTextureArrays = false;
    // The device resolves multisampled 2D surfaces (and 2D arrays) itself, so a render
    // texture needs no resolved surface of its own. No back end here does.
    bool hasMultisampleAutoResolve = false;
    bool hasMultisampleAutoResolveArray = false;
    bool hasOVRMultiviewMultisample = false;
    bool supportsSeparateRenderTargetBlend = false;
    bool supportsBlendMinMax = false;
    bool supportsLogicalBlendOps = false;
    bool supportsAdvancedBlendOps = false;
    bool supportsAdvancedBlendOpsCoherent = false;
    bool hasIndex32 = false;
    bool isESLevel = false;
    bool hasTimerQuery = false;
    uint32_t formatUsage[kGraphicsFormatCount];
    bool renderFormat29Allowed = false;
    bool renderToNonRenderTextureFormats = false;
    int32_t defaultFormats[5] = {};
    int32_t ldrFormatByColorSpace[2] = {};
    // Set by InitializeDefaultFormats: a back end that chose its defaults during creation
    // (and may have replaced some after) keeps them through the device layer's set-up.
    bool defaultFormatsInitialized = false;
    int32_t defaultR16Format = 0;
    // The format the device wants the light attenuation lookup in; kFormatNone leaves the
    // choice to the generated-texture code.
    GraphicsFormat attenuationFormat = kFormatNone;
    bool hasMirrorClampToEdge = false;
    bool isGLES = false;
    bool supports3DTextures = false;
    bool hasDepthCubemaps = false;
    int32_t npotSupport = 0; // 1 restricted, 2 full
    bool hasSRGBTextures = false;
    bool canClearPartialViewport = false;
    bool hasRenderTo3DTextures = false;
    bool hasShadows = false;
    // The device filters soft shadows; every device here does.
    bool hasSoftShadows = true;
    // The device keeps shadows hard whatever the quality level asks.
    bool disableSoftShadows = false;
    // Point and spot maps take twice the light's bias (a device whose depth is less precise).
    bool doublePointLightBias = false;
    bool hasShadowSamplers = false;
    bool hasNativeShadowMaps = false;
    bool hasLayerFromVertexShader = false;
    bool hasDepthTextures = false;
    bool hasDepthStencilTextures = false;
    bool isTileBased = false;
    bool hasHiddenSurfaceRemoval = false;
    bool allowsDynamicIndexing = false;
    bool isDesktopGL = false;
    uint8_t vertexFormatDimensions[12] = {}; // bit n: n + 1 components supported
    // Skinned meshes may keep non-float positions, normals and tangents (GPU skinning).
    bool skinnedMeshesKeepVertexFormats = false;
    uint32_t builtinBufferFlags = 0;
    bool hasGPUFences = false;
    bool hasTextureStreaming = false;
    int32_t stereoRenderingSupport = 0;
    int32_t hasSparseTextures = 0;
    uint32_t copyTextureSupport = 0;
    bool hasExplicitLocationsGeneral = false;
    bool isES2 = false;
    bool supportsLinearRendering = false;
    bool supportsAsyncGPUReadback = false;
    bool supportsDeferredLighting = false;
    bool supportsDeferredShading = false;
    bool deviceSupportsDeferred = false;
    bool metalSupportsDeferredShading = false;
    // Set by the Metal back end: deferred shading there also needs metalSupportsDeferredShading.
    bool deviceIsMetal = false;
    bool canReadPixelsFormat69 = false;
    bool supportsConstantBuffers = false;
    int32_t minConstantBufferOffsetAlignment = 0;
    bool clearUnderSkybox = false;
    bool supportsDynamicResolution = false;
    // A render surface asked to be memoryless gets no storage (tile memory only); elsewhere it
    // is allocated like any other and only its contents are discarded.
    bool hasMemorylessRenderTextures = false;
    bool supportsInstancedStereo = false;
    // The device takes render passes itself; without them the client emulates each pass with
    // target switches and clears, so the render thread sees only those.
    bool hasNativeRenderPass = false;
    int32_t singlePassStereoMode = 0;
    float skyboxProjectionEpsilon = 0.0f;
    bool hasDefaultVertexAttributes = false;   // missing vertex streams read the stored default stream
    bool needsFinishBeforeFirstUpload = false; // asks for one glFinish before the first texture upload
    bool needsClearBeforePresent = false;      // clear the back buffer before presenting
    // Dynamic font atlases write glyphs into the texture's CPU image and re-upload it once
    // per request, instead of uploading each glyph as a sub-image through the device (the
    // OpenGL ES device has no sub-image upload).
    bool fontAtlasUploadsThroughCPU = true;
    int32_t glesLevel = 0; // 1 ES 2.0, 2 ES 3.0, 3-4 ES 3.1, 5 ES 3.2, 6-13 desktop
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;

    // False for format 0; true when the usage bit is set; otherwise, in mode 1, whether
    // the fallback chain reaches a format that supports it.
    bool IsFormatSupported(GraphicsFormat format, int usage, int compatibilityMode = 0) const;
    // The format itself when supported, else the first supported format of its
    // fallback chain, else 0 (also for a chain that loops).
    GraphicsFormat GetCompatibleFormat(GraphicsFormat format, int usage) const;
    // The scripting query's search by properties.
    GraphicsFormat FindCompatibleFormat(GraphicsFormat format, int usage) const;
    GraphicsFormat GetDefaultFormat(int kind) const;
    // `hdrTierSetting` is the active tier's HDR-mode setting (2 asks for the packed
    // float format); `activeColorSpace` 0 gamma, 1 linear.
    void InitializeDefaultFormats(int hdrTierSetting, int activeColorSpace);
    // `physicalMemoryMB` 0 when unknown.
    void UpdateDeferredSupport(int physicalMemoryMB);
    void ReleaseStrings();
    // The scripting rule: the format's own usage bit, plus sampling support and a texture
    // format for the sampling usages, rendering support and a render-texture format (or
    // rendering to any format) for the rendering usages.
    bool IsFormatSupportedForScripting(GraphicsFormat format, int usage) const;
};

GraphicsCaps& GetGraphicsCaps();
// Back to a freshly constructed record.
void ResetGraphicsCaps();

// Renderer kinds: 4 none, 8 OpenGL ES 2, 11 OpenGL ES 3, 16 Metal, 17 desktop OpenGL core.
// Empty when the device meets the requirements. `linearColorSpace` is the project's colour space.
core::string GetGraphicsRequirementsError(const GraphicsCaps& caps, int renderer, bool linearColorSpace);

// The format tables the back ends use for the pixel-transfer usage bits.
bool IsFormatUsableForSetPixels32(GraphicsFormat format);
bool IsFormatUsableForSetPixels(GraphicsFormat format);
bool IsFormatUsableForGetPixels(GraphicsFormat format);
bool IsFormatUsableForReadPixels(const GraphicsCaps& caps, GraphicsFormat format);

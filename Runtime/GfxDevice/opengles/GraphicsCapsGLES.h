#pragma once
// The OpenGL ES part of the device capabilities: the context level after lowering, the GPU
// family, limits, and every feature flag and driver workaround of the device, decided once
// by InitGraphicsCapsGLES while ApiGLES initialises. Every other part of the device reads
// these flags instead of testing extensions itself.
//
// Storage: one process-wide record (GetGraphicsCapsGLES), filled by each device
// initialisation; the general fields go into GraphicsCaps (Runtime/Shaders).
// Threading: written on the device thread during initialisation, read from any thread
// afterwards.
#include <cstdint>
#include <string_view>
#include <vector>

class ApiGLES;
struct GraphicsCaps;

// The feature set the device runs at: 1-5 the OpenGL ES levels, 6-13 the desktop core
// profile levels.
enum GfxContextLevelGLES : int32_t
{
    kLevelNone = 0,
    kLevelES20 = 1,
    kLevelES30 = 2,
    kLevelES31 = 3,
    kLevelES31AEP = 4,
    kLevelES32 = 5,
    kLevelCore32 = 6,
    kLevelCore33 = 7,
    kLevelCore40 = 8,
    kLevelCore41 = 9,
    kLevelCore42 = 10,
    kLevelCore43 = 11,
    kLevelCore44 = 12,
    kLevelCore45 = 13,
};

inline bool IsESLevelGLES(int level)
{
    return level >= kLevelES20 && level <= kLevelES32;
}
inline bool IsES3LevelGLES(int level)
{
    return level >= kLevelES30 && level <= kLevelES32;
}
inline bool IsDesktopLevelGLES(int level)
{
    return level >= kLevelCore32 && level <= kLevelCore45;
}

// The process-wide context level (written by GfxDeviceGLES::Init and the detection).
GfxContextLevelGLES GetGfxContextLevelGLES();
void SetGfxContextLevelGLES(GfxContextLevelGLES level);

struct GraphicsCapsGLES
{
    int32_t level = 0;
    bool forceClamped = false;
    int32_t maxVertexAttributes = 0;
    int32_t maxSamples = 1;
    int32_t hasVertexTextures = 0;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxTransformFeedbackBuffers = 0;
    int32_t maxShaderStorageBufferBindings = 0;
    int32_t maxAtomicCounterBufferBindings = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    int32_t minBufferPoolSize = 0;
    int32_t instancingBatchLimit = 0;
    int32_t instancingArraySize = 0;
    int32_t uniformBufferOffsetAlignment = 0;
    int32_t versionStringMajor = 0;
    int32_t gpuProgramTypes[10] = {};
    int32_t gpuProgramTypeCount = 0;
    int32_t bufferStagingTarget = 0; // generic buffer target index: 2 copy write, 1 array
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false;
    bool isIntel = false, isNvidia = false, isAMD = false, isAMDVega = false, isVivante = false;
    // Mesa's threaded software rasteriser: a sync object must not be asked about (see
    // DataBufferPoolGLES::AdvanceFrame).
    bool isSoftwareRasterizer = false;
    bool isLegacyES2GPU = false;
    bool invalidateDontCareAttachments = false;
    bool clearAllDontCareAttachments = false;
    bool hasSRGBDecode = false;
    bool hasTextureView = false;
    bool hasUniformBuffers = false;
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasSeparateReadDrawFramebuffers = false;
    uint32_t drawFramebufferTarget = 0;
    bool hasMultisampleBlitScaled = false;
    bool hasInvalidateFramebuffer = false;
    bool hasMRT = false;
    bool needsDrawBufferNone = false;
    bool hasDepth24 = false;
    bool hasTextureSwizzle = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffer = false;
    bool hasTextureRG = false;
    bool isAboveES2 = false;
    bool hasDirectStateAccess = false;
    bool hasSeamlessCubemaps = false;
    bool hasSamplerObjects = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool hasProgramInterfaceQuery = false;
    bool hasDrawIndirect = false;
    bool hasDrawBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool hasSyncObjects = false;
    bool hasProgramPointSize = false;
    bool hasOVRMultiview = false;
    bool hasClipDistance = false;
    bool hasDepthClamp = false;
    bool hasExplicitLocations = false;
    bool hasHighPrecisionFragment = false;
    bool hasShaderTextureLod = false;
    bool vivanteS3TCWorkaround = false;
    bool hasTextureMaxLevel = false;
    bool isAdrenoLegacyES2 = false;
    bool bindBuffersToOwnTargets = false;
    bool hasPolygonMode = false;
    bool hasClearDepthf = false;
    bool hasDisjointTimerQuery = false;
    bool hasNonlinearDepth = false;
    bool hasCoverageSample = false;
    bool canRenderToMipLevels = false;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;

    // Derived from the level (core features every ES 3 / desktop context has); the
    // device's wrappers read these instead of repeating level tests.
    bool hasTransformFeedback = false;
    bool hasMultisampleTextures = false;
    bool hasImmutableFormatQuery = false;
    bool hasTextureBaseLevel = false;
    bool hasTexture3DWrap = false;
    bool hasGeometryShaders = false;
    bool hasTessellation = false;
    bool hasCompute = false;
    bool hasImageCopy = false;
    // A draw-buffer list is sent for every framebuffer with colour attachments when the
    // device has several render targets, so that attachments beyond the first are written.
    bool needsExplicitDrawBuffers = false;
};

GraphicsCapsGLES& GetGraphicsCapsGLES();

// Runs the detection: publishes the record, reads the driver, lowers `level` (written back),
// fills `gles` and the general fields of `caps`, prints the device description.
void InitGraphicsCapsGLES(ApiGLES& api, GraphicsCaps& caps, GraphicsCapsGLES& gles, int& level,
                          const std::vector<std::string_view>& extensions);
// The per-format multisample usage bits (after the translation tables exist).
void AddMultisampleUsage(ApiGLES& api, GraphicsCaps& caps);

bool HasInvalidateFramebufferGLES(int level, bool clamped);
bool HasTextureStorageGLES(const GraphicsCapsGLES& gles, int level, bool clamped);
bool HasMRTGLES(int level);
bool HasDisjointTimerQueryGLES(const GraphicsCapsGLES& gles, bool clamped);

// The shader capability bits of a level before adjustment.
uint32_t ShaderCapsForLevelGLES(int level);
// The level the driver's version allows for a requested level.
int LowerContextLevelGLES(int requested, int major, int minor);

#pragma once
// The small records and enumerations that travel through the graphics device's
// operations: renderer and threading-mode values, texture identifiers, the four render
// state descriptions, sampler settings, texture bindings, draw ranges, vertex channel
// layouts and the stage numbering of GPU programs.
//
// Storage: plain values. Descriptions that devices cache by their bytes (the state
// descriptions and VertexChannelsInfo) are compared and hashed as raw bytes, so whoever
// builds one zero-fills it first (every constructor here does).
// Threading: plain data, no behaviour.

#include <cstdint>
#include <cstring>

// The renderer a device reports (the engine-wide renderer number). Only Null, the
// OpenGL renderers and Metal are created in this program; the other values name back
// ends of other platforms and only appear in tables and messages.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererPS4 = 13,
    kGfxRendererXboxOne = 14,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererVulkan = 21,
    kGfxRendererSwitch = 22,
    kGfxRendererXboxOneD3D12 = 23,
    kGfxRendererCount = 24,
};

// "Direct3D 11", "Null", "Metal", ...; "Unknown device type" for 24 and above (and for
// negative values); empty for values that no longer name a back end.
const char* GetGfxDeviceTypeName(int renderer);

// Which device the engine talks to (one process-wide value, see GfxDeviceSetup.h).
enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirectDevice = 0,
    kGfxThreadingModeUnthreadedClient = 1,
    kGfxThreadingModeThreadedClient = 2,
    kGfxThreadingModeThreadedLegacyJobs = 3,
    kGfxThreadingModeThreadedNativeJobs = 4,
    kGfxThreadingModeDirectWithNativeJobs = 5,
};

// A texture identifier: handed out from 11 upwards by GfxDevice::CreateTextureID; 0 is
// "no texture". Back ends key their texture records on it (TextureIdMap).
struct TextureID
{
    uint32_t m_ID = 0;

    TextureID() = default;
    explicit TextureID(uint32_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const TextureID& other) const { return m_ID == other.m_ID; }
    bool operator!=(const TextureID& other) const { return m_ID != other.m_ID; }
    bool operator<(const TextureID& other) const { return m_ID < other.m_ID; }
};
static_assert(sizeof(TextureID) == 4, "texture IDs are 32-bit");

// Texture dimension values shared by textures, surfaces and program parameters.
enum TextureDimension : int32_t
{
    kTexDimUnknown = -1,
    kTexDimNone = 0,
    kTexDimAny = 1, // a program parameter that accepts any dimension
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
    kTexDimBuffer = 7,
};

// Shader stages of a GPU program. Arrays "per stage" have kShaderTypeCount entries
// indexed by this value; entry 0 is unused by the graphics stages.
enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

// Topology of a draw range.
enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Clear flags of GfxDevice::Clear.
enum GfxClearFlags : uint32_t
{
    kGfxClearNone = 0,
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearDepthStencil = kGfxClearDepth | kGfxClearStencil,
    kGfxClearAll = kGfxClearColor | kGfxClearDepthStencil,
};

// Compare functions (0 disabled .. 8 always), stencil operations, blend factors and
// blend operations use the engine values the shader passes store.
enum CompareFunction : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
};

enum BlendMode : uint8_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
};

// 0 add .. 4 max; 5-20 logical operations; 21-35 advanced equations.
enum BlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub = 1,
    kBlendOpRevSub = 2,
    kBlendOpMin = 3,
    kBlendOpMax = 4,
};

enum CullMode : int32_t
{
    kCullUnknown = -1,
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

// Blend description: per render target the write mask, the four factors and the two
// operations; then per-target blending and alpha-to-coverage. 17 32-bit words.
struct GfxBlendState
{
    struct RenderTarget
    {
        uint8_t writeMask;
        uint8_t srcBlend;
        uint8_t dstBlend;
        uint8_t srcBlendAlpha;
        uint8_t dstBlendAlpha;
        uint8_t blendOp;
        uint8_t blendOpAlpha;
        uint8_t padding;
    };
    RenderTarget renderTarget[8];
    uint8_t separateMRTBlend;
    uint8_t alphaToMask;
    uint8_t padding[2];

    // Every byte zero, then each target writes RGBA with (one, zero, one, zero, add, add).
    GfxBlendState();
};
static_assert(sizeof(GfxBlendState) == 68, "the blend description is 17 words");

// Depth description: write flag and compare function.
struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;

    GfxDepthState() : depthWrite(1), depthFunc(kFuncLEqual) {}
};
static_assert(sizeof(GfxDepthState) == 2, "the depth description is 2 bytes");

// Stencil description: enable, masks, then front and back {compare, pass, fail, depth fail}.
struct GfxStencilState
{
    uint8_t stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t stencilFuncFront;
    uint8_t stencilPassOpFront;
    uint8_t stencilFailOpFront;
    uint8_t stencilZFailOpFront;
    uint8_t stencilFuncBack;
    uint8_t stencilPassOpBack;
    uint8_t stencilFailOpBack;
    uint8_t stencilZFailOpBack;
    uint8_t padding;

    GfxStencilState();
};
static_assert(sizeof(GfxStencilState) == 12, "the stencil description is 3 words");

// Raster description: cull mode, depth bias, slope-scaled depth bias, depth clip.
struct GfxRasterState
{
    int32_t cullMode;
    float depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t padding[3];

    GfxRasterState();
};
static_assert(sizeof(GfxRasterState) == 16, "the raster description is 2 64-bit words");

// The device's state objects. Each back end derives its own record and keeps the
// description it was created from; callers only hold the pointer.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// Sampling of one texture: its dimension, filter (0 point, 1 bilinear, 2 trilinear), wraps
// (0 repeat, 1 clamp, 2 mirror, 3 mirror once), anisotropy, mip bias, whether the texture
// has mips and the depth compare mode.
struct GfxSamplerDesc
{
    TextureDimension dimension = kTexDim2D;
    int32_t filter = 1;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    int32_t anisoLevel = 1;
    float mipBias = 0.0f;
    uint8_t hasMipMaps = 0;
    uint8_t compareMode = 0;
    uint8_t padding[2] = {};
};

// One entry of SetTextures: 16 bytes.
struct TextureBinding
{
    int32_t textureUnit = 0;
    int32_t samplerUnit = -1;
    int32_t multisampled = 0;
    TextureID texture;
};
static_assert(sizeof(TextureBinding) == 16, "a texture binding is 16 bytes");

// One range of a DrawBuffers call: 32 bytes. An instance count of 0 draws one instance.
struct DrawBuffersRange
{
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    int32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;
    uint32_t firstInstance = 0;
};
static_assert(sizeof(DrawBuffersRange) == 32, "a draw range is 32 bytes");

// Shader channels of a vertex layout.
enum ShaderChannel : int32_t
{
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelTangent = 2,
    kShaderChannelColor = 3,
    kShaderChannelTexCoord0 = 4,
    kShaderChannelTexCoord7 = 11,
    kShaderChannelBlendWeights = 12,
    kShaderChannelBlendIndices = 13,
    kShaderChannelCount = 14,
};

// One vertex channel: stream, byte offset, component format (0 = 32-bit float) and the
// dimension byte (low 4 bits the component count, 0 = absent; high 4 bits layout flags).
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;

    bool IsValid() const { return (dimension & 0xF) != 0; }
    bool IsZero() const { return stream == 0 && offset == 0 && format == 0 && dimension == 0; }
};
static_assert(sizeof(ChannelInfo) == 4, "a vertex channel is 4 bytes");

// The key of a vertex declaration: one ChannelInfo per shader channel (56 bytes).
struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];

    VertexChannelsInfo() { std::memset(channels, 0, sizeof(channels)); }
    bool operator==(const VertexChannelsInfo& other) const
    {
        return std::memcmp(channels, other.channels, sizeof(channels)) == 0;
    }
    bool operator!=(const VertexChannelsInfo& other) const { return !(*this == other); }
};
static_assert(sizeof(VertexChannelsInfo) == 56, "a vertex layout key is 56 bytes");

// Single-pass stereo constants handed to SetStereoConstants: the two eyes' scissors.
struct GfxStereoScissors
{
    int32_t eye[2][4];
};

// Frame-timing scale record handed to UpdateFrameTimingScale.
struct FrameTimingScale
{
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    int32_t syncInterval = 0;
};

#pragma once
// Render surfaces, render-target setups and render-pass descriptions.
//
// RenderSurfaceBase is the common head of every device's surface record: a back end's
// record (RenderSurfaceGLES, the Metal record, the client's ClientRenderSurface) starts
// with it and the device reports the full size through GetRenderSurfaceRecordSize.
// Records are allocated zeroed by GfxDevice::AllocRenderSurface (label GfxDevice) and
// freed by GfxDevice::DeallocRenderSurface; the device's two back-buffer records belong
// to the back end and are never destroyed through DestroyRenderSurface.
// A RenderSurfaceHandle is a nullable pointer to such a record.
//
// Threading: a surface is created, used and destroyed on the thread of its device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// Creation flags of a surface (the base tests these; back ends test more).
enum SurfaceCreateFlags : uint32_t
{
    kSurfaceCreateMipmap = 0x2,
    kSurfaceCreateSRGB = 0x4,
    kSurfaceCreateShadowmap = 0x8,
    kSurfaceCreateRandomWrite = 0x10,
    kSurfaceCreateSampleOnly = 0x20,
    kSurfaceCreateNeverUsed = 0x40, // dummy: the platform creation failed, no textures
    kSurfaceCreateAutoGenMips = 0x80,
    kSurfaceCreateDynamicScale = 0x100,
    kSurfaceCreateVRUsage = 0x200,
    kSurfaceCreateAllocateWithVRDevice = 0x400,
    kSurfaceCreateNoDepthRescale = 0x1000, // depth surface not rescaled with its colour surface
    kSurfaceCreateMemoryless = 0x2000,
    kSurfaceCreateBindMS = 0x4000,
    kSurfaceCreateNoVerticalFlip = 0x8000,
};

enum RenderBufferLoadAction : uint8_t
{
    kLoadActionLoad = 0,
    kLoadActionClear = 1,
    kLoadActionDontCare = 2,
};

enum RenderBufferStoreAction : uint8_t
{
    kStoreActionStore = 0,
    kStoreActionResolve = 1,
    kStoreActionStoreAndResolve = 2,
    kStoreActionDontCare = 3,
};

struct RenderSurfaceBase
{
    TextureID textureID;
    uint16_t width;
    uint16_t height;
    uint16_t scaledWidth;
    uint16_t scaledHeight;
    uint16_t depth; // volume depth or array size
    uint8_t samples;
    uint8_t mipCount;
    uint32_t flags; // SurfaceCreateFlags
    int32_t dim;    // TextureDimension
    uint8_t loadAction;
    uint8_t storeAction;
    bool colorSurface;
    bool backBuffer;
    // Set on the threaded client's records (they stand for a real device's record).
    bool isClientProxy;
    uint8_t padding[3];
    RenderSurfaceBase* resolveSurface; // destination of a multisample resolve
};

// Sets `surface` to a fresh record: zero, samples 1, colour flag as given.
void RenderSurfaceBaseInit(RenderSurfaceBase& surface, bool isColor);

struct RenderSurfaceHandle
{
    RenderSurfaceBase* object = nullptr;

    RenderSurfaceHandle() = default;
    explicit RenderSurfaceHandle(RenderSurfaceBase* surface) : object(surface) {}
    bool IsValid() const { return object != nullptr; }
    void Reset() { object = nullptr; }
    bool operator==(const RenderSurfaceHandle& other) const { return object == other.object; }
    bool operator!=(const RenderSurfaceHandle& other) const { return object != other.object; }
};

enum
{
    kMaxSupportedRenderTargets = 8,
};

// Flags of a RenderTargetSetup.
enum RenderTargetFlags : uint32_t
{
    kRenderTargetFlagNone = 0,
    kRenderTargetFlagRenderPass = 0x20,    // set by the render-pass emulation
    kRenderTargetFlagReadOnlyDepth = 0x40, // a subpass that only reads depth
};

// What SetRenderTargets binds: up to eight colour surfaces, a depth surface, the mip
// level, cube face and depth slice, and the load and store action of each attachment.
struct RenderTargetSetup
{
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1; // -1: not a cube face
    int32_t depthSlice = 0;
    uint32_t flags = 0;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets] = {};
    uint8_t colorStoreAction[kMaxSupportedRenderTargets] = {};
    uint8_t depthLoadAction = kLoadActionLoad;
    uint8_t depthStoreAction = kStoreActionStore;
};

// A render pass: attachments (surfaces with load and store actions and clear values)
// and subpasses naming the attachments they write and read.
struct RenderPassSetup
{
    struct Attachment
    {
        RenderSurfaceBase* surface = nullptr;
        int32_t loadAction = kLoadActionDontCare;
        int32_t storeAction = kStoreActionStore;
        // Colour: RGBA floats. Depth: the depth float, then the stencil integer.
        uint32_t clearValue[4] = {};
        // Depth slice in bits 0-19, mip level in bits 20-27, cube face in bits 28-31,
        // each a signed field.
        uint32_t target = 0;
        uint32_t reserved = 0;

        void SetClearColor(float r, float g, float b, float a);
        void SetClearDepthStencil(float depth, int32_t stencil);
        float GetClearFloat(int index) const;
        int32_t GetDepthSlice() const;
        int32_t GetMipLevel() const;
        int32_t GetCubeFace() const;
        void SetTarget(int32_t depthSlice, int32_t mipLevel, int32_t cubeFace);
    };

    struct SubPass
    {
        dynamic_array<int32_t> inputs{kMemGfxDevice}; // attachments read as framebuffer-fetch inputs
        dynamic_array<int32_t> colors{kMemGfxDevice}; // attachments written, in colour-slot order
        bool readOnlyDepth = false;
    };

    dynamic_array<SubPass> subPasses{kMemGfxDevice};
    dynamic_array<Attachment> attachments{kMemGfxDevice};
    int32_t depthAttachment = -1;
};
static_assert(sizeof(RenderPassSetup::Attachment) == 40, "a pass's attachments travel as 40-byte records");

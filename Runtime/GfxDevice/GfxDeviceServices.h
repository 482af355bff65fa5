#pragma once
// What the graphics device asks of the subsystems built above it: the meshes' per-frame
// dynamic geometry buffer, the immediate-mode object, the shaders' capability set-up and
// global textures, and the render targets' part of the device's start, reset and shutdown.
// The command buffers' hand-over and the textures' reload, which the graphics area
// provides, are with its other small services (Runtime/Core/Services/GraphicsServices.h);
// the plug-ins' extension queries and the quality level's vertical sync and upload settings,
// which the player's start-up provides, with its own (PlayerStartupServices.h there).
//
// Each is a service (Runtime/Core/Services/Service.h): the subsystem that owns the work
// installs its implementation when it registers, and the null implementation, in place
// until then, answers as a device without that subsystem (no buffer, no immediate-mode
// object, nothing handed over, no plug-in answering). Tests derive from the null
// implementation to record the calls they check and install it with ScopedService.
//
// Threading: installed on the main thread before the device is created; called on the
// thread that drives the device (the start-up and shutdown steps on the main thread).

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Services/Service.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class DynamicVBO;
class GfxDevice;
class VertexDeclaration;
struct VertexChannelsInfo;
class Matrix4x4f;

// The meshes' per-frame dynamic geometry buffer (DynamicVBO) and the declarations their
// vertex formats keep.
class DynamicGeometryService
{
  public:
    KOLVI_SERVICE_ACCESS(DynamicGeometryService)
    virtual ~DynamicGeometryService() = default;

    virtual DynamicVBO* CreateDynamicVBO(GfxDevice& device, MemLabelId label) = 0;
    virtual void DestroyDynamicVBO(DynamicVBO* vbo, MemLabelId label) = 0;
    // Reserves `count` elements of `size` bytes of kind 1 (vertices) or 2 (indices).
    virtual GeometryBufferRef AllocateGeometrySpace(DynamicVBO& vbo, int kind, uint32_t count, uint32_t size) = 0;
    // A chunk of the buffer (quads drawn as triangles, 16-bit indices); false when none.
    virtual bool GetChunk(DynamicVBO& vbo, uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount,
                          int topology, void** outVertices, void** outIndices) = 0;
    virtual void ReleaseChunk(DynamicVBO& vbo, uint32_t vertexCount, uint32_t indexCount) = 0;
    virtual void DrawChunk(DynamicVBO& vbo, GfxDevice& device, VertexDeclaration* declaration) = 0;
    // The CPU transform and index copy of dynamic batching; the bytes written.
    virtual uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const uint8_t* vertexData,
                                            uint32_t firstVertex, uint32_t vertexCount,
                                            const VertexChannelsInfo& sourceChannels, uint32_t shaderChannels,
                                            uint32_t transformFlags) = 0;
    // The end-of-frame step for geometry buffers whose release is pending.
    virtual void ReleasePendingGeometryBuffers() = 0;
    // The meshes' vertex formats drop the declarations they keep: the device's declaration
    // cache is about to destroy them, and none may outlive its device.
    virtual void ForgetVertexDeclarations() = 0;
};

// The attribute an immediate-mode call sets.
enum class ImmediateAttributeKind : uint8_t
{
    kVertex,
    kNormal,
    kColor,
    // Every texture coordinate set at once.
    kTexCoordAll,
    // The one set named by the unit.
    kTexCoord,
};

// The device's immediate-mode object (one per device, opaque to the device).
class ImmediateModeService
{
  public:
    KOLVI_SERVICE_ACCESS(ImmediateModeService)
    virtual ~ImmediateModeService() = default;

    // Null: the device has no immediate mode, and its immediate calls do nothing.
    virtual void* CreateImmediateMode(GfxDevice& device) = 0;
    virtual void DestroyImmediateMode(void* immediate) = 0;
    virtual void ResetImmediateMode(void* immediate) = 0;
    virtual void SetAttribute(void* immediate, ImmediateAttributeKind kind, int unit, float x, float y, float z,
                              float w) = 0;
    virtual void Begin(void* immediate, int primitiveType, uint32_t channelMask) = 0;
    virtual void End(void* immediate, GfxDevice& device) = 0;
};

// The shaders' part of the device: the capability set-up's final step once the device
// exists (the engine-wide graphicsCapsInitialized callbacks are raised right after it), and
// the global property sheet that takes the framebuffer-fetch inputs of render passes.
class DeviceShadersService
{
  public:
    KOLVI_SERVICE_ACCESS(DeviceShadersService)
    virtual ~DeviceShadersService() = default;

    virtual void FinishGraphicsCaps() = 0;
    virtual void SetGlobalTexture(int nameID, TextureID texture) = 0;
};

// The render targets' part of the device's life: the render-texture map, render buffers
// and GPU fence pool made once the device exists and gone around its destruction, the
// back buffer made the active target, and the render textures dropped after a reset.
class RenderTargetsService
{
  public:
    KOLVI_SERVICE_ACCESS(RenderTargetsService)
    virtual ~RenderTargetsService() = default;

    virtual void AfterDeviceCreated(GfxDevice& device) = 0;
    // Textures the engine made for itself go while the device can still free their storage.
    virtual void BeforeDeviceDestroyed() = 0;
    virtual void AfterDeviceDestroyed() = 0;
    // After a lost context (ReloadGfxResources): render textures are made again on first use.
    virtual void ReloadRenderTextures() = 0;
    // Retires the GPU fences the device reports passed.
    virtual void UpdateGpuFences(GfxDevice& device) = 0;
};

// The answers without the subsystems.
class NullDynamicGeometryService : public DynamicGeometryService
{
  public:
    DynamicVBO* CreateDynamicVBO(GfxDevice&, MemLabelId) override { return nullptr; }
    void DestroyDynamicVBO(DynamicVBO*, MemLabelId) override {}
    GeometryBufferRef AllocateGeometrySpace(DynamicVBO&, int, uint32_t, uint32_t) override
    {
        return GeometryBufferRef();
    }
    bool GetChunk(DynamicVBO&, uint32_t, uint32_t, uint32_t, int, void**, void**) override { return false; }
    void ReleaseChunk(DynamicVBO&, uint32_t, uint32_t) override {}
    void DrawChunk(DynamicVBO&, GfxDevice&, VertexDeclaration*) override {}
    uint32_t TransformBatchVertices(uint8_t*, const Matrix4x4f&, const uint8_t*, uint32_t, uint32_t,
                                    const VertexChannelsInfo&, uint32_t, uint32_t) override
    {
        return 0;
    }
    void ReleasePendingGeometryBuffers() override {}
    void ForgetVertexDeclarations() override {}
};

class NullImmediateModeService : public ImmediateModeService
{
  public:
    void* CreateImmediateMode(GfxDevice&) override { return nullptr; }
    void DestroyImmediateMode(void*) override {}
    void ResetImmediateMode(void*) override {}
    void SetAttribute(void*, ImmediateAttributeKind, int, float, float, float, float) override {}
    void Begin(void*, int, uint32_t) override {}
    void End(void*, GfxDevice&) override {}
};

class NullDeviceShadersService : public DeviceShadersService
{
  public:
    void FinishGraphicsCaps() override {}
    void SetGlobalTexture(int, TextureID) override {}
};

class NullRenderTargetsService : public RenderTargetsService
{
  public:
    void AfterDeviceCreated(GfxDevice&) override {}
    void BeforeDeviceDestroyed() override {}
    void AfterDeviceDestroyed() override {}
    void ReloadRenderTextures() override {}
    void UpdateGpuFences(GfxDevice&) override {}
};

#pragma once
// GfxDeviceNull: the device of renderer 4. It accepts every operation and draws nothing:
// state objects, buffers (held in CPU memory, so geometry jobs can write them), render
// surfaces, targets, viewport and scissor are kept so that getters answer what was set,
// and draws count in the frame statistics exactly as a back end's draws do. It is the
// device of a run without usable graphics and the base of the recording test device.
//
// Ownership: created by CreateRealGfxDevice (renderer 4) under memory label GfxDevice;
// owns its state objects, buffers it created and vertex declarations.
// Threading: the thread that owns the real device.

#include "Runtime/GfxDevice/GfxDevice.h"

class GfxDeviceNull : public GfxThreadableDevice
{
  public:
    explicit GfxDeviceNull(MemLabelId label = kMemGfxDevice);
    ~GfxDeviceNull() override;

    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_BlendState = state; }
    void SetRasterState(const DeviceRasterState* state) override { m_RasterState = state; }
    void SetDepthState(const DeviceDepthState* state) override { m_DepthState = state; }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int cullMode) override { m_ForceCullMode = cullMode; }
    void SetWireframe(bool wire) override { m_Wireframe = wire; }
    bool GetWireframe() const override { return m_Wireframe; }
    void SetFrontFaceFlip(bool flip) override { m_FrontFaceFlip = flip; }

    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetTextures(ShaderType stage, int count, const TextureBinding* textures) override {}
    void SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override {}
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParamRecord* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroyGpuProgramParameters(GpuProgramParamRecord* parameters) override;

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                     const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* vertexDecl) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int baseVertex) override;

    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override {}
    void SetSurfaceFlags(RenderSurfaceHandle surface) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_Targets.depth; }
    int GetActiveRenderTargetCount() const override { return m_Targets.colorCount; }
    size_t GetRenderSurfaceRecordSize(bool isColor) const override { return sizeof(RenderSurfaceBase); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int mipCount, GraphicsFormat format) override
    {
        return true;
    }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat depthFormat) override
    {
        return true;
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override {}

    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* pixels, size_t size, int width,
                         int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags) override
    {
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* pixels, size_t size, int mip, int x, int y, int width,
                                int height, GraphicsFormat format) override
    {
    }
    void UploadTextureCube(TextureID texture, const uint8_t* pixels, size_t faceDataSize, int edge,
                           GraphicsFormat format, int mipCount, uint32_t uploadFlags) override
    {
    }
    void UploadTexture3D(TextureID texture, const uint8_t* pixels, size_t size, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override
    {
    }
    void DeleteTexture(TextureID texture) override {}

    bool IsValid() const override { return true; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override {}
    void FlushRendering() override {}

    bool ReadbackTexture(int x, int y, int width, int height, uint8_t* destination) override { return false; }
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                       int destinationY) override
    {
        return false;
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle surface, RenderSurfaceHandle resolveSurface, int x, int y, int width,
                               int height) override
    {
    }
    void BeforeDrawCall() override {}
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    bool GetFrontFaceFlip() const { return m_FrontFaceFlip; }
    const RenderTargetSetup& GetActiveTargets() const { return m_Targets; }

  protected:
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_FrontFaceFlip = false;
    bool m_ShaderActive[kShaderTypeCount] = {};
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    RenderTargetSetup m_Targets;

  private:
    struct StateObjects;
    StateObjects* m_States;
    VertexDeclarationCache* m_VertexDecls;
};

#pragma once
// The small services the graphics area provides (Runtime/Graphics installs them when its
// types register): the command buffers' hand-over to native plug-ins and the textures'
// upload after a lost context, which the graphics device asks for, and the frame's update of
// custom render textures and the engine splash screen, which the player loop asks for; and
// the texture streaming manager the textures, renderers and materials report to. Each null
// implementation is a player without that part: nothing handed over, uploaded, updated,
// streamed or drawn, no splash screen showing. The shaders and materials below the graphics
// area read its textures and settings through one more.
// Tests derive from the null implementations to record the calls they check.
//
// Threading: installed on the main thread; the device's two on the thread that drives the
// device, the frame's three on the main thread.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

class GfxBuffer;
class Material;
class Object;
class Renderer;
class Texture2D;
struct QualitySetting;
struct ShaderTextureSource;
struct ShaderTextureValue;

// The command buffers' hand-over of a buffer the device executes to the native plug-ins.
class CommandBufferPluginService
{
  public:
    KOLVI_SERVICE_ACCESS(CommandBufferPluginService)
    virtual ~CommandBufferPluginService() = default;

    virtual void ExecuteCommandBuffer(void* commandBuffer) = 0;
};

class NullCommandBufferPluginService : public CommandBufferPluginService
{
  public:
    void ExecuteCommandBuffer(void*) override {}
};

// The textures' upload again after a lost context (ReloadGfxResources).
class TextureReloadService
{
  public:
    KOLVI_SERVICE_ACCESS(TextureReloadService)
    virtual ~TextureReloadService() = default;

    virtual void ReloadTextures() = 0;
};

class NullTextureReloadService : public TextureReloadService
{
  public:
    void ReloadTextures() override {}
};

// The sprites' cached render data (UVs and GPU mesh), dropped once the textures have been
// uploaded again under a new master limit or after a device reload, so that every sprite
// rebuilds it from the images now on the device.
class SpriteRenderDataService
{
  public:
    KOLVI_SERVICE_ACCESS(SpriteRenderDataService)
    virtual ~SpriteRenderDataService() = default;

    virtual void DirtyAllSpriteRenderData() = 0;
};

class NullSpriteRenderDataService : public SpriteRenderDataService
{
  public:
    void DirtyAllSpriteRenderData() override {}
};

// The custom render textures' update of the frame.
class CustomRenderTextureService
{
  public:
    KOLVI_SERVICE_ACCESS(CustomRenderTextureService)
    virtual ~CustomRenderTextureService() = default;
    virtual void UpdateCustomRenderTextures() = 0;
};

class NullCustomRenderTextureService : public CustomRenderTextureService
{
  public:
    void UpdateCustomRenderTextures() override {}
};

// The texture streaming manager, which sits above the textures, renderers and materials
// that report to it: its update of the frame, its start and stop with the Texture2D class,
// and what the textures, renderers, materials and quality levels tell it. The streaming
// area installs it when the engine's runtime starts; the null implementation streams
// nothing (nothing registers, every texture loads whole).
class TextureStreamingService
{
  public:
    KOLVI_SERVICE_ACCESS(TextureStreamingService)
    virtual ~TextureStreamingService() = default;
    virtual void UpdateTextureStreaming() = 0;

    // The manager lives from the Texture2D class's initialisation to its cleanup.
    virtual void StartStreaming() = 0;
    virtual void StopStreaming() = 0;
    virtual void AddTexture(Texture2D& texture) = 0;
    virtual void RemoveTexture(Texture2D& texture) = 0;
    virtual void AddRenderer(Renderer& renderer) = 0;
    virtual void RemoveRenderer(Renderer& renderer) = 0;
    virtual void OnMaterialTextureChanged(Material& material) = 0;
    virtual void ApplyQualitySettings(const QualitySetting& level) = 0;
    // These two a texture may ask while it awakens on the loading thread.
    virtual bool IsStreamingActive() = 0;
    // The mip level a newly streamed texture starts at.
    virtual int GetInitialMipLevel() = 0;
};

class NullTextureStreamingService : public TextureStreamingService
{
  public:
    void UpdateTextureStreaming() override {}
    void StartStreaming() override {}
    void StopStreaming() override {}
    void AddTexture(Texture2D&) override {}
    void RemoveTexture(Texture2D&) override {}
    void AddRenderer(Renderer&) override {}
    void RemoveRenderer(Renderer&) override {}
    void OnMaterialTextureChanged(Material&) override {}
    void ApplyQualitySettings(const QualitySetting&) override {}
    bool IsStreamingActive() override { return false; }
    int GetInitialMipLevel() override { return 0; }
};

// The engine splash screen, drawn over the frame while it shows. The player's start-up
// provides it (Runtime/Player/EngineSplashScreen.h): it draws its logos as sprites, which
// sit above the graphics area.
class SplashScreenService
{
  public:
    KOLVI_SERVICE_ACCESS(SplashScreenService)
    virtual ~SplashScreenService() = default;
    virtual bool IsShowing() = 0;
    virtual void Draw() = 0;
};

class NullSplashScreenService : public SplashScreenService
{
  public:
    bool IsShowing() override { return false; }
    void Draw() override {}
};

// What the shaders and materials read of the graphics area above them: the textures they bind
// (what a texture tells a property sheet, the neutral default of each dimension), the quality
// level's and the project's graphics settings, and the pool a material's per-material constant
// buffer comes from. The graphics area installs it when the texture base class registers. The
// null implementation is a player without textures or settings: nothing is a texture, no
// default is bound, every pass draws, no render pipeline asset, no constant buffer pooled.
// Threading: the callers' own; the implementation keeps no state of its own.
class ShaderGraphicsService
{
  public:
    KOLVI_SERVICE_ACCESS(ShaderGraphicsService)
    virtual ~ShaderGraphicsService() = default;

    // ---- Textures ----
    // What the texture with this instance ID tells a sheet; false when it names no texture.
    virtual bool DescribeTexture(int32_t textureInstanceID, ShaderTextureSource& out) = 0;
    virtual bool IsTexture(const Object& object) = 0;
    // Whether the texture with this device ID has no storage behind it (nothing to bind).
    virtual bool IsMemorylessTexture(uint32_t textureID) = 0;
    // The device ID of the neutral texture of a dimension, looked up now; 0 when there is none.
    virtual uint32_t DefaultTextureID(int dimension) = 0;
    // The same default as a texture property value, as it was when the defaults were made (empty
    // for dimensions without one); the alternative set has one value for 2D arrays and one for
    // every other dimension.
    virtual const ShaderTextureValue& DefaultTextureValue(int dimension, bool alternative) = 0;

    // ---- Settings ----
    // Whether the current quality level draws the passes marked for soft vegetation.
    virtual bool SoftVegetation() = 0;
    // The instance ID of the render pipeline asset the graphics settings name; 0 for none.
    virtual int32_t RenderPipelineAssetID() = 0;
    // The HDR mode of the graphics settings' tier the device runs at; 0 without settings.
    virtual int ActiveTierHDRMode() = 0;

    // ---- Constant buffers ----
    // A pooled buffer of at least `size` bytes for constants, or null; handed back below.
    virtual GfxBuffer* GetTempConstantBuffer(uint64_t size) = 0;
    virtual void ReleaseTempConstantBuffer(GfxBuffer* buffer) = 0;
};

class NullShaderGraphicsService : public ShaderGraphicsService
{
  public:
    bool DescribeTexture(int32_t, ShaderTextureSource&) override { return false; }
    bool IsTexture(const Object&) override { return false; }
    bool IsMemorylessTexture(uint32_t) override { return false; }
    uint32_t DefaultTextureID(int) override { return 0; }
    // An empty value (defined with the service, Runtime/Shaders/MaterialTextures.cpp).
    const ShaderTextureValue& DefaultTextureValue(int, bool) override;
    bool SoftVegetation() override { return true; }
    int32_t RenderPipelineAssetID() override { return 0; }
    int ActiveTierHDRMode() override { return 0; }
    GfxBuffer* GetTempConstantBuffer(uint64_t) override { return nullptr; }
    void ReleaseTempConstantBuffer(GfxBuffer*) override {}
};

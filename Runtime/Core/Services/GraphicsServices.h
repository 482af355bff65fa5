#pragma once
// The small services the graphics area provides (Runtime/Graphics installs them when its
// types register): the command buffers' hand-over to native plug-ins and the textures'
// upload after a lost context, which the graphics device asks for, and the frame's update of
// custom render textures and of texture streaming and the engine splash screen, which the
// player loop asks for. Each null implementation is a player without that part: nothing
// handed over, uploaded, updated or drawn, no splash screen showing.
// Tests derive from the null implementations to record the calls they check.
//
// Threading: installed on the main thread; the device's two on the thread that drives the
// device, the frame's three on the main thread.

#include "Runtime/Core/Services/Service.h"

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

// The texture streaming manager's update of the frame.
class TextureStreamingService
{
  public:
    KOLVI_SERVICE_ACCESS(TextureStreamingService)
    virtual ~TextureStreamingService() = default;
    virtual void UpdateTextureStreaming() = 0;
};

class NullTextureStreamingService : public TextureStreamingService
{
  public:
    void UpdateTextureStreaming() override {}
};

// The engine splash screen, drawn over the frame while it shows.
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

#pragma once
// The services the render loop area provides (Runtime/RenderLoop; the player's start installs
// them). Each null implementation is a player without a render loop.

#include "Runtime/Core/Services/Service.h"

#include <vector>

class Camera;
class CullResults;
class Shader;
struct RenderLoop;
struct ShaderVariantCollectionEntry;

// The warm-up draws of shader variant collections (Runtime/RenderLoop/ShaderVariantWarmUp.h):
// they need the batcher's instancing buffers, which sit above the shaders. The null
// implementation draws nothing.
class ShaderWarmUpService
{
  public:
    KOLVI_SERVICE_ACCESS(ShaderWarmUpService)
    virtual ~ShaderWarmUpService() = default;
    // Draws every variant of the entries once in one device frame; the number of variant
    // passes drawn.
    virtual int WarmUp(const std::vector<ShaderVariantCollectionEntry>& entries) = 0;
};

class NullShaderWarmUpService : public ShaderWarmUpService
{
  public:
    int WarmUp(const std::vector<ShaderVariantCollectionEntry>&) override { return 0; }
};

// What a camera's render asks of the render loop (Runtime/RenderLoop/RenderLoop.h) that
// draws it: the holder of the render in progress each camera keeps, the record of one render
// made and released around it, the built-in loop by rendering path, the depth pass that fills
// a depth texture, the replacement pass, and whether the deferred shading path can draw both
// eyes of a stereo target in one instanced pass. Install it before the first camera is made:
// a holder is deleted by the implementation that made it. The null implementation is a
// player without a render loop: cameras keep no holder and draw nothing, and stereo cameras
// draw one eye at a time.
class CameraRenderLoopService
{
  public:
    KOLVI_SERVICE_ACCESS(CameraRenderLoopService)
    virtual ~CameraRenderLoopService() = default;
    // The camera's holder; null when no render loop draws cameras.
    virtual RenderLoop* CreateRenderLoop(Camera& camera) = 0;
    // Null is ignored; a record still held is released.
    virtual void DeleteRenderLoop(RenderLoop* renderLoop) = 0;
    // The record of the render starting now, kept in the holder until ReleaseContext.
    virtual void CreateContext(Camera& camera, CullResults& cullResults, RenderLoop& renderLoop) = 0;
    // Gives the frame's grab textures back and drops the holder's record.
    virtual void ReleaseContext(RenderLoop& renderLoop) = 0;
    // The same when the holder still holds a record (a camera cleaned up in the middle of a
    // render); nothing between renders.
    virtual void ReleaseHeldContext(RenderLoop& renderLoop) = 0;
    // renderingPath: 0 vertex lit, 1 forward, 2 legacy deferred lighting, 3 deferred shading.
    virtual void RenderCamera(Camera& camera, int renderingPath, CullResults& cullResults) = 0;
    // The shadow-caster passes of the visible opaque nodes into the active depth target.
    virtual void RenderDepthPass(Camera& camera, CullResults& cullResults) = 0;
    // The passes of the replacement shader matching each visible material's value of `tag`
    // (every material when the tag is null) into the active target.
    virtual void RenderReplacementPass(Camera& camera, CullResults& cullResults, Shader* replacement,
                                       const char* tag) = 0;
    virtual bool DeferredShadingCanDrawStereoInstanced() = 0;
};

class NullCameraRenderLoopService : public CameraRenderLoopService
{
  public:
    RenderLoop* CreateRenderLoop(Camera&) override { return nullptr; }
    void DeleteRenderLoop(RenderLoop*) override {}
    void CreateContext(Camera&, CullResults&, RenderLoop&) override {}
    void ReleaseContext(RenderLoop&) override {}
    void ReleaseHeldContext(RenderLoop&) override {}
    void RenderCamera(Camera&, int, CullResults&) override {}
    void RenderDepthPass(Camera&, CullResults&) override {}
    void RenderReplacementPass(Camera&, CullResults&, Shader*, const char*) override {}
    bool DeferredShadingCanDrawStereoInstanced() override { return false; }
};

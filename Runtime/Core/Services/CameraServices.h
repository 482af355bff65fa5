#pragma once
// The services the camera area provides (Runtime/Camera installs them when its module
// registers). Each null implementation is a player without cameras.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

class BaseRenderer;
class ColorRGBAf;
class GrabPassSet;
class PerThreadPageAllocator;
class ReflectionProbe;
class Rectf;
class RenderNodeQueue;
class RenderTexture;
class Transform;
struct ReflectionProbeRenderData;
struct RenderSurfaceBase;
struct ShaderPassContext;

// Grab passes (Runtime/Camera/GrabPasses.h) copy what a camera has rendered so far; a pass
// applied below the camera reaches them here. The null implementation has no camera to grab
// from: a grab pass then binds no texture.
class GrabPassService
{
  public:
    KOLVI_SERVICE_ACCESS(GrabPassService)
    virtual ~GrabPassService() = default;
    // Binds the grab of a pass (`passGrabName`: its grab name id, -1 for the default name) into
    // `context`: the copy `grabSet` prepared when a render prepared one, else a copy taken now
    // for the camera rendering now.
    virtual void ApplyGrab(int passGrabName, ShaderPassContext& context, GrabPassSet* grabSet) = 0;
    // The temporary texture pool was emptied: the grab textures went with it.
    virtual void ForgetGrabTextures() = 0;
};

class NullGrabPassService : public GrabPassService
{
  public:
    void ApplyGrab(int, ShaderPassContext&, GrabPassSet*) override {}
    void ForgetGrabTextures() override {}
};

// The lens flares lights put up (Runtime/Camera/Flare.h), drawn by the cameras that have a
// flare layer. The null implementation keeps none: a light then holds no flare handle.
class LightFlareService
{
  public:
    KOLVI_SERVICE_ACCESS(LightFlareService)
    virtual ~LightFlareService() = default;
    // Whether the instance ID names a live flare asset.
    virtual bool IsFlare(int32_t flareInstanceID) = 0;
    // A new flare entry; its handle, -1 when none is kept.
    virtual int32_t AddFlare() = 0;
    // The entry's flare, where it shines from and how (the flare manager's SetFlare).
    virtual void SetFlare(int32_t handle, int32_t flareInstanceID, Transform* transform, bool directional,
                          const ColorRGBAf& color, int32_t layerBit, int32_t ignoreLayers, float brightness,
                          float fadeSpeed) = 0;
    virtual void DeleteFlare(int32_t handle) = 0;
};

class NullLightFlareService : public LightFlareService
{
  public:
    bool IsFlare(int32_t) override { return false; }
    int32_t AddFlare() override { return -1; }
    void SetFlare(int32_t, int32_t, Transform*, bool, const ColorRGBAf&, int32_t, int32_t, float, float) override {}
    void DeleteFlare(int32_t) override {}
};

// The captures of realtime reflection probes (Runtime/Camera/ReflectionProbeCapture.h): a hidden
// camera renders the probe's faces into its record's capture cube, the cube filtering blurs the
// levels, and the result is blended into the probe's texture. The null implementation renders
// nothing.
class ReflectionProbeCaptureService
{
  public:
    KOLVI_SERVICE_ACCESS(ReflectionProbeCaptureService)
    virtual ~ReflectionProbeCaptureService() = default;
    // Renders the masked faces (no probe: only the sky); false when nothing was rendered.
    virtual bool RenderFaces(ReflectionProbeRenderData& record, const ReflectionProbe* probe, int faceMask,
                             bool occlusionCulling) = 0;
    // Filters the capture's first mip level; then the rest, which finishes it.
    virtual void FilterFirstLevel(ReflectionProbeRenderData& record) = 0;
    virtual void FilterRemainingLevels(ReflectionProbeRenderData& record) = 0;
    // Every level of the target becomes A and B mixed by the weight; false when nothing was drawn.
    virtual bool BlendCubemaps(RenderTexture* a, RenderTexture* b, RenderTexture* target, float weight) = 0;
};

class NullReflectionProbeCaptureService : public ReflectionProbeCaptureService
{
  public:
    bool RenderFaces(ReflectionProbeRenderData&, const ReflectionProbe*, int, bool) override { return false; }
    void FilterFirstLevel(ReflectionProbeRenderData&) override {}
    void FilterRemainingLevels(ReflectionProbeRenderData&) override {}
    bool BlendCubemaps(RenderTexture*, RenderTexture*, RenderTexture*, float) override { return false; }
};

// What the graphics area below the cameras asks of them: the camera rendering now (for the
// will-render callbacks a renderer calls as it is drawn, the size of a temporary texture or a
// blit that follows the camera, the camera's built-in targets a command buffer names), and the
// projectors the render manager lists, each of which may add a node to a queue being prepared.
// The graphics settings' class also makes the render manager when it initialises and destroys
// it when it cleans up. The null implementation has no camera and no projector: no callback
// runs, no camera size or target is known, no projector node is added, no manager is made
// (the cameras make theirs on first use, and install this service then).
class RendererCameraService
{
  public:
    KOLVI_SERVICE_ACCESS(RendererCameraService)
    virtual ~RendererCameraService() = default;
    virtual void CreateRenderManager() = 0;
    virtual void DestroyRenderManager() = 0;
    // Calls the will-render callbacks of the renderer's type with the culling view of the
    // camera rendering now; nothing when no camera renders.
    virtual void InvokeWillRenderCallbacks(const BaseRenderer& renderer) = 0;
    // The pixel rectangle of the camera rendering now; false, `out` untouched, when none renders.
    virtual bool GetCurrentCameraPixelRect(Rectf& out) = 0;
    // The pixel rectangle and the normalized viewport rectangle of the camera rendering now,
    // while it is in the middle of its render; false, outs untouched, otherwise.
    virtual bool GetRenderingCameraRects(Rectf& pixelRect, Rectf& normalizedViewport) = 0;
    // The built-in render texture of that kind of the camera rendering now (null when it has
    // none); false, `out` untouched, when no camera renders.
    virtual bool GetCurrentCameraBuiltinRenderTexture(int type, RenderTexture*& out) = 0;
    // How many projectors are listed now: the room a queue keeps for their nodes.
    virtual uint32_t GetProjectorCount() = 0;
    // Lets the projectors listed now add their nodes at `firstIndex` on, at most `room` of them;
    // the number added.
    virtual uint32_t AddProjectorNodes(RenderNodeQueue& queue, uint32_t firstIndex, uint32_t room,
                                       PerThreadPageAllocator& pages) = 0;
    // A surface of `texture` is about to be destroyed: cameras drawing into it, through their
    // target texture or the target buffers they were given, drop the buffers they kept.
    virtual void OnRenderSurfaceReleased(RenderSurfaceBase* surface, RenderTexture* texture) = 0;
    // `texture` is being destroyed: cameras whose target it is lose it, and so does the camera
    // stack rendering now.
    virtual void OnRenderTextureDestroyed(RenderTexture* texture) = 0;
};

class NullRendererCameraService : public RendererCameraService
{
  public:
    void CreateRenderManager() override {}
    void DestroyRenderManager() override {}
    void InvokeWillRenderCallbacks(const BaseRenderer&) override {}
    bool GetCurrentCameraPixelRect(Rectf&) override { return false; }
    bool GetRenderingCameraRects(Rectf&, Rectf&) override { return false; }
    bool GetCurrentCameraBuiltinRenderTexture(int, RenderTexture*&) override { return false; }
    uint32_t GetProjectorCount() override { return 0; }
    uint32_t AddProjectorNodes(RenderNodeQueue&, uint32_t, uint32_t, PerThreadPageAllocator&) override { return 0; }
    void OnRenderSurfaceReleased(RenderSurfaceBase*, RenderTexture*) override {}
    void OnRenderTextureDestroyed(RenderTexture*) override {}
};

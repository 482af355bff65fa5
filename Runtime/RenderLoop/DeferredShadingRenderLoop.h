#pragma once
// The deferred shading path of a camera render (rendering path 3): the opaque objects that
// can be lit deferred are drawn into a geometry buffer of four targets (albedo, specular,
// normals, light buffer) with stencil bits that say which pixels are covered and which
// light layers they belong to; the depth is copied for the lights to read; every visible
// light is drawn into the light buffer, restricted by the stencil to the pixels and layers
// it lights; a low dynamic range light buffer is decoded into the camera target by the
// final pass. Objects that cannot be lit deferred go to a list the caller draws forward.
// The legacy deferred lighting path shares its light list, stencil bits and light drawing.
//
// The helpers below are the pure decisions of the path (sort order, stencil bits, how a
// light is drawn), kept apart for tests.
//
// Threading: main thread, inside the camera render.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Camera;
class GfxDevice;
class Matrix4x4f;
class RenderTexture;
struct RenderNode;
struct ShaderPassContext;
struct VisibleLight;

// Stencil bits the geometry pass writes and the lights read.
enum DeferredStencilBits : uint32_t
{
    kDeferredStencilNonBackground = 0x80,
    kDeferredStencilLowAmbient = 0x40,
    kDeferredStencilVolumeMark = 0x10,
    kDeferredStencilLayerBits = 0x0F,
    kDeferredStencilWriteMask = 0xCF,
};

// Renderer layers mapped to the four light-layer stencil bits.
struct LightLayerStencilMapping
{
    uint32_t mask = 0;
    int bit[32];
    // Every layer of the mask, also those past the fourth that got no bit.
    int count = 0;
};

// The first four layers of the mask (lowest first) get stencil bits 3, 2, 1 and 0.
void BuildLightLayerStencilMapping(LightLayerStencilMapping& mapping, uint32_t layerMask);
// The layers some light does not light: the AND of the culling masks (0 counts as every
// layer), inverted; 0 without lights.
uint32_t GetLayersExcludedByLights(const VisibleLight* lights, size_t count);
// The stencil bits of the mapped layers a light's culling mask leaves out.
uint32_t GetLightStencilExcludeBits(uint32_t cullingMask, const LightLayerStencilMapping& mapping);
// The stencil reference an object writes in the geometry pass.
uint32_t GetGBufferStencilReference(int ambientMode, bool lightmapped, int layer,
                                    const LightLayerStencilMapping& mapping);

// Light modes of a visible light (realtime, mixed subtractive, baked).
enum DeferredLightMode : int
{
    kDeferredLightRealtime = 0,
    kDeferredLightMixedSubtractive = 1,
    kDeferredLightBaked = 2,
};

// How a light is drawn: a full-screen quad or its volume; with stencil marking of the
// pixels inside the volume; with front faces culled and depth test greater (the camera is
// inside the volume).
struct DeferredLightDraw
{
    bool asQuad = false;
    bool marking = false;
    bool cullFront = false;
    // Base stencil bits of the light's test.
    uint32_t baseBits = kDeferredStencilNonBackground;
};
DeferredLightDraw ChooseDeferredLightDraw(int lightType, int lightMode, bool intersectsNear, bool intersectsFar);

// The order the deferred reflections draw probes in: less important first; of equal
// importance the larger box (squared half-extents) first, so small probes draw on top.
bool CompareReflectionProbes(int importanceA, const Vector3f& extentsA, int importanceB, const Vector3f& extentsB);
// How a probe's box (grown by its blend distance; `radius` the length of its half-extents,
// `depth` its centre's distance along the view) is drawn between the near and far planes:
// a cube with its pixels marked when it lies between them, a cube seen from inside (front
// faces culled, depth test greater) when it reaches before the near plane, a full-screen
// quad when it crosses both.
DeferredLightDraw ChooseReflectionProbeDraw(float depth, float radius, float nearPlane, float farPlane);
// What the reflection stage sets before anything draws into its texture: no front-face flip
// (the probes' boxes are culled by the faces the camera sees) and the scene's ambient probe
// (`ambient`, its seven shader vectors) as the SH the probes' pass reads, flagged in the pass
// context as a probe-lit draw's is.
void BeginDeferredReflectionsState(GfxDevice& device, ShaderPassContext& passContext, const Vector4f ambient[7]);

// How the geometry pass goes to render jobs: slices of max(minimum batch, objects / device
// jobs + 1) objects, so never more slices than the device runs jobs.
struct GBufferJobSlices
{
    int jobCount = 0;
    int perJob = 0;
};
GBufferJobSlices SliceGBufferJobs(int objects, int deviceJobs, int minimumBatch);

// What an object writes into the geometry buffer's shadow-mask target (with shadow-mask
// lights): its lightmap's shadow mask when lightmapped (white without one), the baked
// occlusion interpolated from the light probes when probe-lit (ambient modes 2 to 4) and the
// probes carry it, else 1.
enum class GBufferShadowMaskSource
{
    kNone,
    kProbes,
    kLightmap,
};
GBufferShadowMaskSource ChooseGBufferShadowMaskSource(int ambientMode, bool lightmapped, bool probesHaveOcclusion);

// kolvi_WorldToLight of a deferred light: a point light's world-to-local matrix; a
// directional light's cookie coordinates (its local x and y over the cookie size, centred on
// 0.5); a spot light's projection onto its cookie (x and y over w give the cookie's 0..1 over
// the cone, w negative in front of the light). False for the other types (left as they are).
bool ComputeDeferredWorldToLight(int lightType, const Matrix4x4f& worldToLocal, float cookieSize, float spotCotangent,
                                 float range, Matrix4x4f& out);

// The stencil tests of a light's draw (comparison values and operations as the device's
// state records take them): the marking pass inverts bit 0x10 where the volume's surface
// fails the depth test, over the pixels of the layers the light lights; the light's own test
// asks for its base bits (and the marking bit, which it clears again), never for a layer
// it leaves out.
struct DeferredStencilTest
{
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint8_t compare = 0;
    uint8_t pass = 0;
    uint8_t fail = 0;
    uint8_t depthFail = 0;
    uint32_t reference = 0;
};
struct DeferredLightStencil
{
    DeferredStencilTest marking;
    DeferredStencilTest light;
};
DeferredLightStencil ChooseDeferredLightStencil(const DeferredLightDraw& draw, uint32_t lightLayerBits);

// The geometry-pass order: sorting key, render queue, the coarse distance bucket when
// sorting by distance, then the batching of the nodes.
bool CompareRenderObjectsForDeferred(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA,
                                     const RenderNode& nodeB, bool byDistance);
// The light pre-pass order: the geometry-pass order, except that objects at exactly the same
// distance go by their nodes' canvas batch order, larger first.
bool CompareRenderObjectsForPrePass(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA,
                                    const RenderNode& nodeB, bool byDistance);

// Whether an object widens the shadow receivers' bounds of both deferred paths: it receives
// shadows and its box is not wholly beyond the shadow distance along the view axis (its view
// depth less the box's extent projected on that axis).
bool CountsForDeferredReceiverBounds(const RenderObjectData& object, const RenderNode& node,
                                     const Matrix4x4f& worldToCamera, float shadowDistance);

// A quad over the normalized rectangle of the screen on the plane just past the near plane,
// each corner's world position in its normal; drawn with the full-screen orthographic matrix
// loaded and the pass applied (`channels` its vertex channels).
void DrawFullScreenLightQuad(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf& rect);
// The same with a rectangle per eye when both eyes draw in one pass (an empty one draws
// nothing in its eye); mono drawing takes the first.
void DrawLightQuadPerEye(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf rects[2]);

// The camera's depth-normals texture built from the deferred paths' depth and normals
// ("_CameraDepthTexture", "_CameraNormalsTexture") and published to shaders; null when the
// combine shader is missing.
RenderTexture* CombineDepthNormalsTexture(ShaderPassContext& passContext);

struct DeferredShadingOutputs
{
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthTextureIsSeparate = false;
};

// Whether a deferred-shading camera can draw both eyes into the slices of an array in one
// instanced pass (array geometry buffers, the unshadowed light forms): not when a light casts
// shadows (its map and a sun's screen-space mask are made for one view), mixes with a
// shadow mask, the scene has lightmaps, or reflections would be gathered.
bool DeferredShadingCanDrawStereoInstanced();

// Draws the opaque list by deferred shading; objects it cannot light are appended to
// `forwardList`. False when the path cannot run (no deferred-shading material, no target
// texture): nothing was drawn and the caller draws the list forward.
bool RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
                           dynamic_array<RenderObjectData>& forwardList, DeferredShadingOutputs& outputs);

// The legacy deferred lighting path (rendering path 2): the objects' normals, the lights
// gathered into a light buffer from them, then the objects again lit by that buffer. Same
// contract as RenderDeferredShading; without the lighting material no light is drawn.
bool RenderLegacyDeferredLighting(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& forwardList, DeferredShadingOutputs& outputs);

// The paths keep the materials they make from the graphics settings' shaders for the process
// (a setting without a shader leaves the made one in use). Lets them go, so that the next
// render makes them again from the settings then current: for tests that render one path
// with and without its shader in one process.
void ReleaseDeferredPathMaterials();

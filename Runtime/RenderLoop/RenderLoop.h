#pragma once
// The built-in render loop of one camera render: takes the context the camera made for
// the render (RenderLoopContext), builds its opaque and transparent lists from the cull
// results' render nodes, and draws them through the forward loop: the opaque list
// (clearing the camera target first), the skybox, then the transparent list. The
// deferred paths draw through RenderDeferredShading and RenderLegacyDeferredLighting. Also the depth pass that fills a
// camera's depth texture.
//
// Threading: main thread, inside Camera::Render.

#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class CameraRenderLoopService;
class CullResults;
class Shader;
struct DeferredShadingOutputs;

// renderingPath: 0 vertex lit, 1 forward, 2 legacy deferred lighting, 3 deferred shading.
// Uses the context of the camera's render-loop holder, or makes one for the call.
void RenderCameraLoop(Camera& camera, int renderingPath, CullResults& cullResults);
// Draws the opaque objects a deferred path (renderingPath 2 or 3) left over with the forward
// loop, over its result and without clearing it, then adds them to the camera's depth-normals
// texture. Deferred shading (3) draws them with the render settings' fog off and restores it.
void RenderForwardObjectsAfterDeferred(int renderingPath, RenderLoopContext& context,
                                       const DeferredShadingOutputs& outputs,
                                       const dynamic_array<RenderObjectData>& objects);
// Draws the shadow-caster passes of the visible opaque nodes into the active depth target.
void RenderSceneDepthPass(Camera& camera, CullResults& cullResults);
// The same over a list of the render's objects (the forward-drawn ones of a deferred path).
void RenderDepthPassForList(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects);
// Draws every pass of the replacement shader's sub-shader that matches each visible
// material's value of `tag` (every material when the tag is null), opaque then
// transparent, into the active target.
void RenderSceneReplacementPass(Camera& camera, CullResults& cullResults, Shader* replacement, const char* tag);

// The render loop's side of CameraRenderLoopService (the functions above and the holder's of
// RenderLoopContext.h): the player's start installs it before any camera is made.
CameraRenderLoopService& GetCameraRenderLoopService();

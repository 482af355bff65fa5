#pragma once
// The built-in render loop of one camera render: clears the camera's target, draws the
// visible render nodes of the cull results with their materials (opaque queues front to
// back, then the skybox, then transparent queues back to front), and the depth pass
// that fills a camera's depth texture.
//
// Threading: main thread, inside Camera::Render.

class Camera;
class CullResults;

// renderingPath: 0 vertex lit, 1 forward, 2 and 3 the deferred paths (drawn forward here).
void RenderCameraLoop(Camera& camera, int renderingPath, CullResults& cullResults);
// Draws the shadow-caster passes of the visible opaque nodes into the active depth target.
void RenderSceneDepthPass(Camera& camera, CullResults& cullResults);

#pragma once
// The culling pass of one camera: brings renderer bounds and reflection-probe anchors up to
// date, fills the cull results' renderer sources from the renderer scene (static and
// dynamic nodes, the global intermediate renderers and the camera's own), runs scene
// culling over them as jobs, then (overlapping) the jobs that find the renderers needing
// per-camera callbacks, the light culling and the culling of the reflection probes the
// probe manager publishes; it waits on the main thread for scene culling, hands the
// visible lists to the after-scene-culling callbacks (became-visible), sends
// "OnWillRenderObject" to the visible renderers that handle it and brings renderer bounds
// up to date again. Called by Camera::Cull once the culling parameters and the pass's camera
// description (cullResults.cameraInfo) are filled.
//
// Threading: main thread; the jobs run on the job workers and only read the sources, which
// do not change until the pass has waited for them.

class Camera;
class CullResults;

void CullScene(Camera& camera, CullResults& cullResults);

#pragma once
// Start-up of the renderer subsystem: the Renderer classes, the renderer scene, the renderer
// update manager and the per-camera one-frame renderer lists, and the frame services they
// give the player loop (renderer updates before culling, became-invisible notifications,
// clearing one-frame renderers).

// Registers the classes and the start-up/cleanup nodes and creates what start-up would
// when the runtime already runs (tools, tests). Idempotent.
void RegisterRendererModule();

// The player loop's renderer steps (main thread); nothing before the module is registered.
// "PreLateUpdate/UpdateAllRenderers": every renderer's update before culling.
void UpdateAllRenderers();
// Before a camera culls or draws: renderers whose transforms changed since the last pass
// take their new bounds (the frame's pass runs before the frame loop's cameras only).
void PrepareSceneForRendering();
// "PostLateUpdate/UpdateAllSkinnedMeshes": every skinned mesh renderer in the scene deforms its
// mesh for the frame.
void UpdateAllSkinnedMeshes();
// "EarlyUpdate/RendererNotifyInvisible": OnBecameInvisible of the renderers no camera saw.
void RendererNotifyInvisible();
// End of frame: the one-frame renderers drawn by every camera go.
void ClearImmediateRenderers();
// Batch mode renders nothing: every camera's one-frame renderers go as well.
void ClearIntermediateRenderers();

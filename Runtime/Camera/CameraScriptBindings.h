#pragma once
// The native side of the managed Camera's internal calls: projection and clearing
// settings, viewport, target texture, matrices, point conversions, the main camera, the
// list of enabled cameras and on-demand rendering. Every instance call raises the empty
// null-reference exception for a null or destroyed camera before touching the engine.
//
// Also the engine's side of the managed Camera's static callbacks (onPreCull, onPreRender,
// onPostRender), called around each camera's culling and rendering, and the culling
// group's finalizer report.
//
// Threading: main thread (the managed caller's).

class Camera;

// Hands every "KolviEngine.Camera::..." and "KolviEngine.CullingGroup::..." name and its
// function to the runtime.
void RegisterCameraInternalCalls();

enum CameraScriptCallback
{
    kCameraScriptOnPreCull,
    kCameraScriptOnPreRender,
    kCameraScriptOnPostRender,
};
// Camera.FireOnPreCull / FireOnPreRender / FireOnPostRender with the camera's managed
// wrapper; nothing when the core module is not loaded. An exception of a handler is logged.
void SendCameraScriptCallback(Camera& camera, CameraScriptCallback callback);

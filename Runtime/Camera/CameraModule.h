#pragma once
// The start-up registration of the camera subsystem: the camera class, the player's
// per-frame camera passes and motion-vector step, the image-filter hooks of behaviours,
// and the clean-up of the built-in blit materials and skybox geometry.
//
// Threading: main thread, at start-up.

// Fills the seams this subsystem serves. Idempotent.
void RegisterCameraModule();

// The shell's hooks: a display surface that goes away, and a new reported screen size.
struct RenderSurfaceBase;
void CameraOnDisplaySurfaceReleased(RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface);
void CameraOnScreenSizeChanged();

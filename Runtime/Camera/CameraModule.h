#pragma once
// The start-up registration of the camera subsystem: the camera class, the player's
// per-frame camera passes and motion-vector step, the image-filter hooks of behaviours,
// and the clean-up of the built-in blit materials and skybox geometry.
//
// Threading: main thread, at start-up.

// Registers the classes, internal calls and behaviour hooks. Idempotent.
void RegisterCameraModule();

// The player's camera passes (main thread); nothing before the module is registered.
// Every camera of the display, then the cameras that render into textures only.
void RenderCamerasOfDisplay(int displayIndex);
void RenderOffscreenCameras();
// "Initialization/PlayerUpdateTime": when a camera asks for motion vectors, bump the
// rendering frame counter and copy the previous matrices.
void UpdateCameraPreviousMatrices();

// The shell's hooks: a display surface that goes away, and a new reported screen size.
struct RenderSurfaceBase;
void CameraOnDisplaySurfaceReleased(RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface);
void CameraOnScreenSizeChanged();

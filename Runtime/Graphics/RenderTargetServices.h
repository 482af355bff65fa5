#pragma once
// The start-up registration of the render-target side of the graphics subsystem: what
// the device layer and the player loop call into once a device exists (GPU fence pool,
// and the render-texture services as they are registered here).
//
// Threading: main thread, at start-up, before the graphics device is created.

// Fills the device-layer seams this side serves. Idempotent.
void RegisterRenderTargetServices();

// The player's render-target calls (main thread). The back buffer becomes the active
// target (nothing without a device).
void SetBackBufferActive();
// Pooled render textures unused for `unusedFrames` frames go (nothing before the pool exists).
void ReleaseTemporaryRenderBuffers(int unusedFrames);

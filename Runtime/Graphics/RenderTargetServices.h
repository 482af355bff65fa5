#pragma once
// The start-up registration of the render-target side of the graphics subsystem: what
// the device layer and the player loop call into once a device exists (GPU fence pool,
// and the render-texture services as they are registered here).
//
// Threading: main thread, at start-up, before the graphics device is created.

// Fills the device-layer and player seams this side serves. Idempotent.
void RegisterRenderTargetServices();

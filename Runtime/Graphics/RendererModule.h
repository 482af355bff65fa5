#pragma once
// Start-up of the renderer subsystem: the Renderer classes, the renderer scene, the renderer
// update manager and the per-camera one-frame renderer lists, and the frame services they
// give the player loop (renderer updates before culling, became-invisible notifications,
// clearing one-frame renderers).

// Registers the classes and the start-up/cleanup nodes, installs the player seams and
// creates what start-up would when the runtime already runs (tools, tests). Idempotent.
void RegisterRendererModule();

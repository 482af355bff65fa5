#pragma once
// The internal calls of the managed renderer classes ("KolviEngine.Renderer::..."): the
// enabled switch, visibility, world bounds, shadow settings, sorting layer and order, and
// the material of the first slot, translated onto the native Renderer.

// Registers every renderer internal call with the runtime (called by the internal-call
// registration at start-up).
void RegisterRendererInternalCalls();

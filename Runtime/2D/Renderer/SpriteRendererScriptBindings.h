#pragma once
// Internal calls of the managed KolviEngine.SpriteRenderer.

// Registers them with the scripting bridge (added as an internal-call registrar).
void RegisterSpriteRendererInternalCalls();

#pragma once
// Start-up of the sprites: the Sprite and SpriteRenderer classes and the sprite renderer's
// internal calls. They sit above the renderers and textures they build on, so the start-up
// registers them after the renderer module.
//
// Threading: main thread, at start-up.

// Registers the classes and the internal calls, and initialises the classes registered by
// then. Idempotent.
void RegisterSpritesModule();

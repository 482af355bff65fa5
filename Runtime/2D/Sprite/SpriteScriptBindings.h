#pragma once
// The internal calls of the managed Sprite class ("KolviEngine.Sprite::..."): the sprite's
// rectangle, border, pivot, scale, bounds, textures, packing bits and texture coordinates,
// read from the native sprite; its geometry as managed arrays; creation from a texture.
// A destroyed sprite raises NullReferenceException.

// Registers them with the runtime (added to the start-up registration by RegisterSpriteClass).
void RegisterSpriteInternalCalls();

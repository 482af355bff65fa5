#pragma once
// The internal calls of the managed texture classes ("KolviEngine.Texture::...",
// "KolviEngine.Texture2D::...", Cubemap, Texture3D, Texture2DArray, CubemapArray): creation,
// sampling state, pixel arrays, raw data and read-back, translated onto the native textures.
// Failures are logged as the native operations log them; the readable check of the pixel
// calls throws the engine's managed exception.

// Registers every texture internal call with the runtime (called by the internal-call
// registration at start-up).
void RegisterTextureInternalCalls();

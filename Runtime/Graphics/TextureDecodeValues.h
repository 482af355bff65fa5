#pragma once
// HDR decode values scaled by an intensity (a reflection probe's multiplier, the default
// reflection's intensity). The unscaled values are GetTextureDecodeValues (Texture.h).

class Texture;

// In the linear colour space (1) the intensity is converted from gamma first, and a texture
// stored as sRGB gets the conversion applied to its scaled value. Callers pass storedAsSRGB
// only when the colour space is linear.
void GetTextureDecodeValuesWithIntensity(int usageMode, bool storedAsSRGB, int colorSpace, float intensity,
                                         float out[4]);
// For a texture in the project's active colour space.
void GetTextureDecodeValuesWithIntensity(const Texture* texture, float intensity, float out[4]);

#pragma once
// What a texture tells a property sheet when a material assigns it (its device ID,
// dimension, texel size and sizes, decode mode), looked up by the texture's instance ID.
// Threading: main thread.

#include <cstdint>

struct ShaderTextureSource;

// False when the ID names no texture (loading it when it is not in memory).
bool DescribeTextureForSheet(int32_t textureInstanceID, ShaderTextureSource& out);

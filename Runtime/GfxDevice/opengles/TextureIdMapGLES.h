#pragma once
// The OpenGL ES device's texture records, one per engine texture ID, kept in the device
// layer's process-wide texture-ID map (GetTextureIdMap): a two-level lock-free map of IDs
// 0 .. 0xFFFFF.
//
// A record the map makes is: GL name 0, write epoch 0, target GL_TEXTURE_2D, format 8
// (RGBA8), width, height, depth and mip count 1, internal format 0, no view. The map owns
// the records it made and frees them in Remove and ClearAll (the device calls ClearAll
// before it is destroyed). A lookup of an ID at or above 0x100000 logs "Resource ID out of
// range in GetResource" and answers null: no record and no GL name is ever made for it.
//
// Threading: lookups may come from any thread; records are created and freed on the
// device thread (creation is serialised so that one ID never gets two records).
#include <cstddef>
#include <cstdint>

class ApiGLES;

struct TextureGLES
{
    uint32_t name = 0;        // GL texture name; 0: none yet
    uint64_t writeEpoch = 0;  // barrier epoch of the last shader write (0: never)
    uint32_t target = 0x0DE1; // GL_TEXTURE_2D
    uint32_t format = 8;      // GraphicsFormat of the stored texels
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1; // layers of arrays, 6 for cubes
    uint32_t mipCount = 1;
    uint32_t internalFormat = 0; // set for render-surface and buffer textures
    uint32_t viewName = 0;       // non-sRGB view made for image binding
};

namespace TextureIdMapGLES
{
    // The record of `id`, or null (nothing is created).
    TextureGLES* Query(uint32_t id);
    // The record of `id`, made with the defaults when missing; null out of range (after the
    // look-up's and the store's errors).
    TextureGLES* GetOrCreate(uint32_t id);
    // The same, and a record without a GL name gets a new one with `target`.
    TextureGLES* GetOrCreateNamed(ApiGLES& api, uint32_t target, uint32_t id);
    // Stores a copy of `source` under `id` (replacing a record the map made there).
    TextureGLES* Alias(uint32_t id, const TextureGLES& source);
    // Clears the entry and frees the record when the map made it; GL objects stay.
    void Remove(uint32_t id);
    // Frees every record the map made (device shutdown, tests).
    void ClearAll();
    // Number of records the map owns.
    size_t OwnedCount();
} // namespace TextureIdMapGLES

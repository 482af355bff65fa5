#pragma once
// The OpenGL ES device's map from engine texture IDs (below 1048576) to its texture
// records. A record the map makes (GetOrCreateTexture) comes from the graphics-device
// memory label with GL name 0 and target GL_TEXTURE_2D; the map owns the records it
// made and frees them in RemoveTexture / ClearTextures.
//
// IDs out of range are logged and ignored. Thread: any thread (see GfxResourceIDMap.h);
// the device and the shell use it from the main or render thread.
#include <cstdint>

struct GLESTexture
{
    uint32_t texture = 0;     // GL name
    uint32_t target = 0x0DE1; // GL_TEXTURE_2D
    int width = 0;
    int height = 0;
    int mipCount = 1;
};

namespace TextureIdMapGLES
{
    // The record of `id`, or null.
    GLESTexture* QueryNativeTexture(uint32_t id);
    // The record of `id`, made on first use; null when `id` is out of range.
    GLESTexture* GetOrCreateTexture(uint32_t id);
    // Frees the record of `id` (when the map made it) and clears the entry.
    void RemoveTexture(uint32_t id);
    // Frees every record (device shutdown, tests).
    void ClearTextures();
} // namespace TextureIdMapGLES

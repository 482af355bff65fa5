#pragma once
// A camera's image effects: chains of effects, each rendering its source into its destination
// through temporaries. The blits they draw with sit below the cameras, with the textures
// (Runtime/Graphics/ImageBlit.h).
//
// Storage: image-effect lists belong to their camera.
// Threading: main thread, against the current graphics device.

#include "Runtime/Graphics/ImageBlit.h"

#include <cstdint>
#include <vector>

class Object;
class RenderTexture;
struct ImageFilterLists;
struct ShaderPassContext;

// One image effect of a camera: the callback renders source into destination.
struct ImageFilterEntry
{
    typedef void (*Callback)(Object* component, Object* source, Object* destination);
    Object* component = nullptr;
    Callback callback = nullptr;
    uint8_t transformsToLDR = 0;
    uint8_t counted = 0;
    // 0 after the opaque geometry; any other value at the end of the camera's render.
    int32_t stage = 1;
};

namespace ImageFilters
{
    // Image effects: at most one entry per (component, callback), ordered by stage and by
    // the component's position on its game object.
    void AddImageEffect(const ImageFilterLists& lists, const ImageFilterEntry& entry);
    void RemoveImageEffect(const ImageFilterLists& lists, const ImageFilterEntry& entry);
    // Runs a list as a chain from source to destination through temporaries.
    void RenderImageEffects(ShaderPassContext& passContext, RenderTexture* source, RenderTexture* destination,
                            const std::vector<ImageFilterEntry>& list);
} // namespace ImageFilters

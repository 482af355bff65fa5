#pragma once
// The line-drawing kit, the part the studio uses: a registry of end-cap styles (a named style of
// a cap kind with the two textures its caps are cut from) and the camera its lines are drawn
// for. Objects of the engine are named by their instance IDs: the kit knows nothing of the
// engine.
//
// A style needs a name, a known kind and both textures (IDs other than 0); registering a name
// again replaces its style. The camera is whichever was handed over last (0: none yet).
//
// Roles: end-cap styles, the line camera. Not here: drawing lines (the engine's line renderer
// draws the studio's strokes), joins, texture scrolling.
// Thread: main thread.

#include <cstdint>
#include <string>

namespace kits::lines
{
    enum class EndCapKind : int32_t
    {
        // A cap at the start only, from the first texture.
        Front = 0,
        // A cap at the end only, from the second texture.
        Back = 1,
        // Caps at both ends: the first texture at the start, the second at the end.
        Both = 2,
    };

    struct EndCapStyle
    {
        std::string name;
        EndCapKind kind = EndCapKind::Both;
        int32_t firstTexture = 0, secondTexture = 0;
    };

    // False (nothing changes) for an empty name, a kind outside the three or a missing texture.
    bool RegisterEndCap(const std::string& name, EndCapKind kind, int32_t firstTexture, int32_t secondTexture);
    // The style of that name, or null. Valid until the style is registered again or removed.
    const EndCapStyle* FindEndCap(const std::string& name);
    bool RemoveEndCap(const std::string& name);
    int32_t EndCapCount();

    // The camera the kit's lines are drawn for.
    void SetLineCamera(int32_t cameraInstanceId);
    int32_t LineCamera();
} // namespace kits::lines

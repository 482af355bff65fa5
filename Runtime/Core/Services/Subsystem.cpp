/*
 * Maps each subsystem value to the fixed text used in reports, by direct table lookup.
 */
#include "Runtime/Core/Services/Subsystem.h"

#include <cstddef>

namespace
{
    // Indexed by enumerator value, so the order must match the enum: kXR is 27 and entry 27 is
    // "xr".
    const char* const kSubsystemNames[] = {
        "core-runtime",
        "object-model",
        "asset-loading",
        "scenes",
        "scripting",
        "shell",
        "bindings",
        "managed-engine-api",
        "graphics-device",
        "textures-renderers",
        "texture-services",
        "meshes",
        "shaders-materials",
        "compute",
        "cameras",
        "render-loop",
        "command-buffers",
        "render-pipeline",
        "splash-screen",
        "canvas",
        "immediate-gui",
        "text",
        "audio",
        "video",
        "animation",
        "particles",
        "physics",
        "xr",
        "realtime-gi",
        "game-controllers",
        "on-screen-keyboard",
        "motion-sensors",
        "input-package",
    };
    // Compares only the counts; two swapped names would still compile.
    static_assert(sizeof(kSubsystemNames) / sizeof(kSubsystemNames[0]) == size_t(Subsystem::kCount),
                  "one name per subsystem");
} // namespace

const char* SubsystemName(Subsystem subsystem)
{
    // kCount itself (33) and anything above it yield "unknown" instead of reading past the table.
    return size_t(subsystem) < size_t(Subsystem::kCount) ? kSubsystemNames[size_t(subsystem)] : "unknown";
}

#pragma once
// What a graphics device is created with besides its renderer: the launch options and
// project settings its back ends follow. The player's start-up fills them
// (GfxDeviceOptionsFromSettings, Runtime/Player/GfxDeviceSettings.h) from the command line,
// the player and graphics settings and the environment, and passes them in; a back end keeps its copy for its life and
// reads no settings of its own. The defaults are a device without any of them.

// The OpenGL ES level a project asks for over the shell's context.
enum class GlesContextRequest
{
    kShell, // what the shell's rendering API gives
    kES31,
    kES32,
};

struct GfxDeviceOptions
{
    // "-force-clamped": the context's level grants what it grants by itself; no extension
    // adds to it.
    bool forceClampedContext = false;
    // "-no-extensions": no driver extension is looked at.
    bool noExtensions = false;
    // "-force-desktop-glcontext": a desktop context stands in for OpenGL ES.
    bool forceDesktopContext = false;
    // The project's active colour space (1 linear, 0 gamma) and the active tier's HDR mode.
    int activeColorSpace = 0;
    int hdrMode = 0;
    // Player settings: the final blit keeps the framebuffer's alpha; frame-timing statistics.
    bool preserveFramebufferAlpha = false;
    bool frameTimingStats = false;
    // boot.config "gles-context-level": a project that dispatches compute kernels asks for
    // OpenGL ES 3.1 ("3.1") over the shell's 3.0, one that renders both eyes instanced into
    // texture arrays for 3.2 ("3.2", geometry shaders and layered targets).
    GlesContextRequest glesContextLevel = GlesContextRequest::kShell;
    // Metal command buffers committed in parts ("KOLVI_METAL_SPLITTING_CB_COMMITS"): -1
    // when unset, else 0 or 1.
    int splitCommandBufferCommits = -1;
};

#pragma once
// The graphics device's options as the player's start-up builds them, before it makes the
// device (InitializeGfxDevice, GfxDeviceStartup.h): the command line's "-force-clamped",
// "-no-extensions" and "-force-desktop-glcontext", the project's colour space and active
// tier's HDR mode, the player settings' framebuffer alpha and frame-timing statistics,
// boot.config's "gles-context-level" and "KOLVI_METAL_SPLITTING_CB_COMMITS" from the
// environment. The device reads no settings itself.
//
// Threading: the main thread, once the settings are loaded.

#include "Runtime/GfxDevice/GfxDeviceOptions.h"

GfxDeviceOptions GfxDeviceOptionsFromSettings();

#pragma once
// platform/eagl: GL contexts and layer storage over EGL, in place of the platform's
// GL-context and GL-layer classes.
//
// Roles implemented:
//   - GL ES 2/3 contexts, optional share group, per-thread current context (Context.h)
//   - layer storage: a layer's pixels held by a renderbuffer the context allocates;
//     present = count, optional capture read back top-down (Layer.h)
//   - windowed present: blit to an X11 EGL window surface and swap (WindowSurface.h)
//   - the process's EGL displays: Mesa surfaceless by default, X11 when asked; never
//     terminated (EglDisplay.h)
//   - the GL symbol loader (GLLoader.h)
// Not implemented here:
//   - Metal-style layers and devices (platform/metal)
//   - retained backing (every frame is drawn whole), colour formats other than RGBA8
//   - the PNG encoding of captures (the caller's), multisampled layer storage
//
// Tests and tools should set LIBGL_ALWAYS_SOFTWARE=1 before the first context so that every
// machine renders the same pixels, and MESA_SHADER_CACHE_DISABLE=true so that no run reads or
// fills a shader cache outside its own folders (the cache changes no pixel, only what a run costs).
#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/GLLoader.h"
#include "platform/eagl/Layer.h"
#include "platform/eagl/WindowSurface.h"

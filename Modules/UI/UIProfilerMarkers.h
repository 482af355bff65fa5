#pragma once
// The UI module's profiler markers. Every one of them is registered when the module loads, so
// a profiler lists them before any canvas draws; the canvas code opens three: the overlay pass
// of a display, each overlay canvas (nested ones inside their parent's), and each sub-batch
// that a camera draws.

class ProfilerMarker;

namespace UI
{
    // "KGUI.Rendering.RenderOverlays"
    extern ProfilerMarker g_RenderOverlaysMarker;
    // "Canvas.RenderOverlays"
    extern ProfilerMarker g_CanvasRenderOverlaysMarker;
    // "Canvas.RenderSubBatch"
    extern ProfilerMarker g_CanvasRenderSubBatchMarker;
} // namespace UI

/*
 * Defines the UI profiler markers as namespace-scope objects, so that constructing them needs no
 * call from the canvas code. Three have external linkage and are reached through the header; the
 * others sit in an unnamed namespace, where no other source file can name them.
 */
#include "Modules/UI/UIProfilerMarkers.h"

#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

namespace UI
{
    // These three must keep the names and type of the header's extern declarations, or the code
    // that opens them no longer builds.
    ProfilerMarker g_RenderOverlaysMarker(kProfilerCategoryUI, "KGUI.Rendering.RenderOverlays");
    ProfilerMarker g_CanvasRenderOverlaysMarker(kProfilerCategoryUI, "Canvas.RenderOverlays");
    ProfilerMarker g_CanvasRenderSubBatchMarker(kProfilerCategoryUI, "Canvas.RenderSubBatch");

    namespace
    {
        // Registered for profilers that list them; nothing here opens them.
        ProfilerMarker g_EmitScreenSpaceCamerasMarker(kProfilerCategoryUI,
                                                      "KGUI.Rendering.EmitScreenSpaceCamerasGeometryForCamera");
        ProfilerMarker g_EmitGeometryForCameraMarker(kProfilerCategoryUI, "KGUI.Rendering.EmitGeometryForCamera");
        ProfilerMarker g_EmitWorldScreenspaceMarker(kProfilerCategoryUI,
                                                    "KGUI.Rendering.EmitWorldScreenspaceCameraGeometry");
        ProfilerMarker g_UpdateBatchesMarker(kProfilerCategoryUI, "KGUI.Rendering.UpdateBatches");
        // This name and the next carry no prefix, so the category argument is what ties them to
        // the UI.
        ProfilerMarker g_LayoutMarker(kProfilerCategoryUI, "Layout");
        ProfilerMarker g_RenderMarker(kProfilerCategoryUI, "Render");
        ProfilerMarker g_BuildBatchMarker(kProfilerCategoryUI, "Canvas.BuildBatch");
        ProfilerMarker g_SyncTransformMarker(kProfilerCategoryUI, "CanvasRenderer.SyncTransform");
        ProfilerMarker g_SyncWorldRectMarker(kProfilerCategoryUI, "CanvasRenderer.SyncWorldRect");
        ProfilerMarker g_SyncClipRectMarker(kProfilerCategoryUI, "CanvasRenderer.SyncClipRect");
    } // namespace
} // namespace UI

#pragma once
// UI::CanvasManager: ties the canvases to the frame. It keeps the ordered list of sorting
// roots (root canvases and nested canvases that override sorting) and runs the per-frame
// canvas steps the player loop calls through its hooks:
//   "EarlyUpdate/UpdateCanvasRectTransform", "PostLateUpdate/UpdateCanvasRectTransform":
//       UpdateCanvasRectTransforms;
//   canvas hook 1 and 2 ("PostLateUpdate/PlayerUpdateCanvases"): PlaceScreenSpaceCameraCanvases,
//       then UpdateCanvases (the managed will-render event, then every canvas's batch update);
//   emit hooks ("PostLateUpdate/PlayerEmitCanvasGeometry"): batches of world-space and
//       screen-space-camera canvases handed to the off-screen, then the on-screen cameras;
//   per-display hook (after a display's cameras rendered): RenderOverlays.
//
// List order is draw order: overlay canvases by sorting order, then camera canvases by
// plane distance (farther first), then world canvases, ties by instance ID.
//
// Lifetime: one process-wide instance from UI-module start (Create) to cleanup (Destroy);
// GetCanvasManager is null outside. Threading: main thread.

#include "Runtime/Core/Callbacks/CallbackArray.h"

#include <vector>

class Camera;

namespace UI
{
    class Canvas;

    // Display indices the frame steps pass.
    enum CanvasDisplay : int
    {
        kAnyDisplay = -1,
        kPrimaryDisplay = 0,
    };

    class CanvasManager
    {
      public:
        static void Create();
        static void Destroy();

        void AddCanvas(Canvas* canvas);
        void RemoveCanvas(Canvas* canvas);
        void SortCanvases();
        // Whether a goes before b.
        static bool CompareCanvases(Canvas* a, Canvas* b);
        int GetRenderOrder(Canvas* canvas) const;
        const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }
        // Every enabled canvas searches its parent canvas again (those nested in a disabled
        // canvas too, which no list reaches).
        void RefreshParents();
        // The enabled canvases, wherever they sit (the manager's list or a parent's children).
        void AddEnabled(Canvas* canvas);
        void RemoveEnabled(Canvas* canvas);

        void UpdateCanvasRectTransforms();
        void PlaceScreenSpaceCameraCanvases();
        void UpdateCanvases();
        // offScreen selects the cameras with a target texture; display -1 is any display.
        // Display kAnyDisplay takes the cameras of every display.
        void EmitGeometryForCameras(bool offScreen, int display);
        void EmitGeometryForCamera(Camera* camera);
        void RenderOverlays(int display);

        // Functions told (camera, camera) after canvas geometry was emitted for a camera.
        CallbackArrayT<Camera*, Camera*> cameraCallbacks;

        // The overlay-in-VR warning may be given again (the engine's reset notification).
        void ResetOverlayVRWarning() { m_OverlayVRWarned = false; }

      private:
        void BeginOverlayRendering(int display);
        void WarnOfOverlayInVR(Canvas& canvas);
        std::vector<Canvas*> m_Canvases;
        std::vector<Canvas*> m_Enabled;
        bool m_OverlayVRWarned = false;
        bool m_RefreshingParents = false;
    };

    CanvasManager* GetCanvasManager();
} // namespace UI

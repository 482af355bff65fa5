#pragma once
// The UI canvas module's part of the frame and of an on-demand camera render.

#include "Runtime/Core/Services/Service.h"

// The UI canvas module's part of the frame (the canvas manager installs it when it is
// made; the null one does nothing).
class CanvasLoopService
{
  public:
    KOLVI_SERVICE_ACCESS(CanvasLoopService)
    virtual ~CanvasLoopService() = default;
    // Places the screen-space camera canvases, then updates every canvas.
    virtual void PlaceCameraCanvases() = 0;
    virtual void UpdateCanvases() = 0;
    // The canvases' geometry for the cameras that render off screen, then on screen.
    virtual void EmitOffScreen(int argument) = 0;
    virtual void EmitOnScreen(int argument) = 0;
    // The overlay canvases of one display, after its cameras.
    virtual void RenderOverlays(int displayIndex) = 0;
};

class NullCanvasLoopService : public CanvasLoopService
{
  public:
    void PlaceCameraCanvases() override {}
    void UpdateCanvases() override {}
    void EmitOffScreen(int) override {}
    void EmitOnScreen(int) override {}
    void RenderOverlays(int) override {}
};

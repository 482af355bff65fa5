#pragma once
// The native player loop: it runs the cells of the steps (Runtime/Core/Callbacks/
// PlayerLoopSteps.h), fills those of the engine's own steps, and holds the services
// through which optional modules take part in the frame without the core depending on
// them.
//
// A pass (PlayerLoop::RunPass) captures the playing flag, then runs the phases in order,
// each step's cell in order. The FixedUpdate phase repeats while the time manager reports
// another fixed step due (TimeManagerFixedStepDue; never without a time manager).
//
// RegisterStepCallbacks fills the cells of the engine's own steps, which call the
// subsystems that exist directly; modules fill theirs with SetStepFunction
// ("PreUpdate/SendMouseEvents" by the legacy-input module,
// "PostLateUpdate/UpdateRectTransform" by the RectTransform type,
// "EarlyUpdate/DeliverIosPlatformEvents" by the shell) and subsystems not built yet
// are reached through the services below. ClearStepCallbacks empties every cell and
// puts the null services back (runtime shutdown).
//
// Thread safety: main thread only.

#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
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

// The text rendering module's release of the text meshes no one used lately
// ("PostLateUpdate/PlayerCleanupCachedData"; the null one releases nothing).
class CachedTextDataService
{
  public:
    KOLVI_SERVICE_ACCESS(CachedTextDataService)
    virtual ~CachedTextDataService() = default;
    virtual void CleanupUnused() = 0;
};

class NullCachedTextDataService : public CachedTextDataService
{
  public:
    void CleanupUnused() override {}
};

// The canvases placed, then updated (camera rendering and screen capture).
void InvokeCanvasHooks();
// The canvases' on-screen geometry, then their off-screen geometry.
void InvokeCanvasEmitHooks(int argument);

namespace PlayerLoop
{
    void RegisterStepCallbacks();
    void ClearStepCallbacks();

    // One pass of the loop (see above).
    void RunPass();
} // namespace PlayerLoop

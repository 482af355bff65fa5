#pragma once
// The native player loop: 110 named steps in seven phases, one function cell per
// step, and the services through which optional modules take part in the frame
// without the core depending on them.
//
// Steps are named "Phase/Step" (for example "Update/ScriptRunBehaviourUpdate") and
// kept in the default order. A pass (PlayerLoop::RunPass) captures the playing
// flag, then runs the phases in order, each step's cell in order; an empty cell
// does nothing. The FixedUpdate phase repeats while the time manager reports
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

#include "Runtime/Core/Services/Service.h"

enum PlayerLoopPhase : int
{
    kPlayerLoopInitialization = 0,
    kPlayerLoopEarlyUpdate,
    kPlayerLoopFixedUpdate,
    kPlayerLoopPreUpdate,
    kPlayerLoopUpdate,
    kPlayerLoopPreLateUpdate,
    kPlayerLoopPostLateUpdate,
    kPlayerLoopPhaseCount
};

typedef void (*PlayerLoopStepFunction)();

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

// The immediate-mode GUI module's drawing of a display's GUI, after its cameras and
// overlay canvases (the module installs it when it starts; the null one draws nothing).
class ImmediateGUIDisplayService
{
  public:
    KOLVI_SERVICE_ACCESS(ImmediateGUIDisplayService)
    virtual ~ImmediateGUIDisplayService() = default;
    virtual void DisplayGUI(int displayIndex) = 0;
};

class NullImmediateGUIDisplayService : public ImmediateGUIDisplayService
{
  public:
    void DisplayGUI(int) override {}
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
    enum
    {
        kStepCount = 110
    };

    int GetStepCount();
    // "Phase/Step"; null out of range.
    const char* GetStepName(int index);
    PlayerLoopPhase GetStepPhase(int index);
    const char* GetPhaseName(PlayerLoopPhase phase);
    // Index of the first step of that name, -1 when none. Steps that occur in two
    // phases are told apart by their phase prefix ("Update/ScriptRunDelayedDynamicFrameRate").
    int FindStep(const char* name);

    PlayerLoopStepFunction GetStepFunction(int index);
    void SetStepFunction(int index, PlayerLoopStepFunction function);
    // False (with an error) when no step has that name.
    bool SetStepFunction(const char* name, PlayerLoopStepFunction function);

    void RegisterStepCallbacks();
    void ClearStepCallbacks();

    // One pass of the loop (see above).
    void RunPass();
} // namespace PlayerLoop

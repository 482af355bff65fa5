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
#include "Runtime/Core/Services/CanvasLoopService.h"
#include "Runtime/Core/Services/Service.h"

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

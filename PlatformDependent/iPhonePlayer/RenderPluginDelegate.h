#pragma once
// An observer of the main display's rendering events, set on the application
// controller (renderDelegate). Every message is optional: the defaults do nothing.
// Thread: all messages arrive on the main thread.

struct KolviDisplaySurfaceBase;
struct RenderingSurfaceParams;

class RenderPluginDelegate
{
  public:
    virtual ~RenderPluginDelegate() = default;
    // The graphics device is ready; `surface` is the main display's (kept, not owned).
    virtual void mainDisplayInited(KolviDisplaySurfaceBase* surface) { mainDisplaySurface = surface; }
    // Around every recreation of the main display's surface; the delegate may change
    // the parameters about to be used.
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    // After each display's frame has been resolved from its multisampled or off-screen
    // target, before it is copied to the screen and presented.
    virtual void onFrameResolved() {}

    KolviDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

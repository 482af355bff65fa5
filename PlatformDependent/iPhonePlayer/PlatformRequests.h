#pragma once
// Requests the shell raises from platform callbacks, during which the engine must not be
// entered, and that the engine carries out at its next per-frame platform update. Each
// request is a flag: raising it again before it ran changes nothing, so each action runs
// at most once per frame and never inside a platform callback.
// Thread: main thread.

#include "Runtime/Core/Services/Service.h"

enum KolviPlatformRequest
{
    kKolviRequestDisplayListChanged = 1 << 0,
    kKolviRequestCameraAuthorizationFinished = 1 << 1,
    kKolviRequestShowKeyboard = 1 << 2,
};

void KolviRequestPlatformAction(int request);
int KolviPendingPlatformRequests();
// The engine's platform step: the display-list and camera-authorisation requests, in
// that order (the pause and resume messages follow, iphone::DeliverPlatformEvents).
void KolviRunEnginePlatformRequests();
// The shell's per-frame update: the keyboard request.
void KolviRunPendingPlatformRequests();

// What the display-list and camera-authorisation requests do, installed by the shell's
// start-up and by the capture authorisation; the keyboard request is the keyboard's
// OnScreenKeyboardService::ShowRequested. The null implementations consume the request
// without an action.
class DisplayListChangeService
{
  public:
    KOLVI_SERVICE_ACCESS(DisplayListChangeService)
    virtual ~DisplayListChangeService() = default;
    virtual void DisplayListChanged() = 0;
};

class NullDisplayListChangeService : public DisplayListChangeService
{
  public:
    void DisplayListChanged() override {}
};

class CameraAuthorizationService
{
  public:
    KOLVI_SERVICE_ACCESS(CameraAuthorizationService)
    virtual ~CameraAuthorizationService() = default;
    virtual void AuthorizationFinished() = 0;
};

class NullCameraAuthorizationService : public CameraAuthorizationService
{
  public:
    void AuthorizationFinished() override {}
};

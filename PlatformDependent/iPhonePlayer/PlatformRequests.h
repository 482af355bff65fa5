#pragma once
// Requests the shell raises from platform callbacks, during which the engine must not be
// entered, and that the engine carries out at its next per-frame platform update. Each
// request is a flag: raising it again before it ran changes nothing, so each action runs
// at most once per frame and never inside a platform callback.
// Thread: main thread.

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

// What the display-list and camera-authorisation requests do is installed by the shell's
// start-up and by the capture authorisation (ShellStartupServices.h); the keyboard request
// is the keyboard's OnScreenKeyboardService::ShowRequested.

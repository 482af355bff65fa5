#pragma once
// Engine-side entry points that the shell calls at fixed points of the application's
// life: runtime start, engine without graphics, graphics, first scene, one frame, pause
// and resume, focus, low memory and shutdown. Main thread only (the pause functions
// warn when called elsewhere and still run).
//
// Start-up failures print one line ("   %s\n") and return false; the caller unwinds and
// ends the application with exit code 1 (StartupFailure() keeps the first line).

namespace iphone
{
    void InitializeRuntime(int argc, const char* const* argv);
    bool InitializeManagedRuntime(const char* bundlePath);
    bool InitializeEngineNoGraphics(const char* bundlePath);
    bool InitializeEngineGraphics();
    // The first start-up failure of the process (null when there was none).
    const char* StartupFailure();
    void LoadFirstScene();
    void SendDisplayListToScripts();
    // The deferred display-list-changed request: the display list to scripts, then the
    // scripts' changed-displays announcement.
    void SendDisplaysChanged();
    void PlayerLoopFrameEntry(void* ignored, int b);
    void PlayerLoopFrame(int batchMode, int b);
    void SetFocus(int focused);
    void HandleMemoryWarning();
    bool IsPlayerPaused();
    void QueuePauseMessage();
    void QueueResumeMessage();
    // The deferred pause/resume message, sent by the platform step of the player loop.
    void DeliverPlatformEvents();
    void UpdateSensorsAndJoysticks();
    void ProcessPendingPlatformRequests();
    void Shutdown();
    void StoreManagedExceptionInfo(const char* a, const char* b, const char* c);
    bool IsFirstSceneLoaded();
} // namespace iphone

// paused: 1 pause, 0 resume.
void KolviPause(int paused);

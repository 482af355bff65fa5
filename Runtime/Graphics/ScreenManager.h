#pragma once
// The engine's single record of the screen the player renders to: resolution requests
// and their application once per frame, orientation and the orientations the screen may
// rotate to, brightness, sleep timeout, DPI, safe area and cutouts, and the cursor's
// state (visibility, lock mode and the blockers that keep it unlocked). Abstract: the one
// instance is the platform's subclass, created at start-up (SetScreenManager) and
// deleted at shutdown. While an instance is installed the player's per-frame screen
// steps (pending resolution, pointer in window, cursor reset and blockers, frame finish)
// reach it.
// Thread: main thread.

#include "Runtime/Graphics/ScreenOrientation.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <vector>

struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

class ScreenManager
{
  public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request; -1 for a value means "keep the current one".
    virtual void RequestResolution(int width, int height, int fullScreenMode, int refreshRate);
    // Applies a pending request through SetResolutionImmediate; true when one was applied.
    virtual bool UpdateResolution();
    virtual bool CanApplyResolution() { return true; }
    virtual bool SetResolutionImmediate(int width, int height, int fullScreenMode, int refreshRate) { return false; }
    virtual Resolution GetSystemResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution();
    virtual float GetBrightness() { return 1.0f; }
    virtual void SetBrightness(float) {}
    // Seconds; -1 never sleeps.
    virtual int GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual Rectf GetSafeArea();
    virtual void GetCutouts(std::vector<Rectf>& out) { out.clear(); }
    virtual void SetCutouts(const std::vector<Rectf>&) {}
    virtual float GetDPI() { return 0.0f; }
    virtual int GetFullScreenMode() const { return m_FullScreenMode; }
    // A ScreenOrientation: a fixed one, or kAutoRotation.
    virtual int RequestOrientation(int orientation);
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Orientation bit AutorotationBit(orientation).
    virtual void SetAllowedAutorotation(int orientationBit, bool allowed);

    bool IsOrientationAllowed(int orientation) const
    {
        return orientation >= kPortrait && orientation <= kLandscapeRight &&
               (m_AllowedAutorotation & AutorotationBit(ScreenOrientation(orientation))) != 0;
    }
    int GetAllowedAutorotationMask() const { return m_AllowedAutorotation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }

    // Cursor. Blocker bits (1 paused, 4 unfocused): while any is set the cursor stays
    // unlocked whatever lock mode was asked for.
    enum CursorLockMode
    {
        kCursorNone = 0,
        kCursorLocked = 1,
        kCursorConfined = 2,
    };
    void SetCursorLockBlocker(uint32_t bit, bool set);
    uint32_t GetCursorLockBlockers() const { return m_CursorLockBlockers; }
    void SetRequestedCursorLockMode(int mode) { m_RequestedCursorLockMode = mode; }
    int GetRequestedCursorLockMode() const { return m_RequestedCursorLockMode; }
    // The lock in effect: the requested mode unless a blocker is set.
    int GetCursorLockMode() const { return m_CursorLockBlockers != 0 ? kCursorNone : m_RequestedCursorLockMode; }
    void SetCursorVisible(bool visible) { m_CursorVisible = visible; }
    bool GetCursorVisible() const { return m_CursorVisible; }
    // Visible and unlocked (the quit and pause paths).
    virtual void ResetCursor();
    // Whether the pointer is over the player's window; a touch screen has no pointer
    // between touches and reports false.
    virtual void UpdatePointerInWindow() {}
    bool IsPointerInWindow() const { return m_PointerInWindow; }
    // End of a rendered frame (nothing to do where the platform presents on its own).
    virtual void FinishFrame() {}

    // From the player settings: the allowed set, then the default orientation (the setting's
    // own numbering: 0 portrait, 1 upside down, 2 landscape right, 3 landscape left, 4 auto).
    void SetAllowedOrientationsFromPlayerSettings();
    void SetDefaultOrientation(int defaultScreenOrientation);

  protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreenMode = -1;
    int m_RequestedRefreshRate = -1;
    int m_FullScreenMode = -1;
    int m_AllowedAutorotation = 0;
    int m_ScreenOrientation = kPortrait;
    int m_RequestedOrientation = kOrientationUnknown;
    uint32_t m_CursorLockBlockers = 0;
    int m_RequestedCursorLockMode = kCursorNone;
    bool m_CursorVisible = true;
    bool m_PointerInWindow = false;
};

// Null before the platform created it.
ScreenManager* GetScreenManagerPtr();
// Installs the instance (ownership stays with the platform, which clears it before
// deleting the manager) and points the player's screen seams at it; null empties them.
void SetScreenManager(ScreenManager* manager);

#pragma once
// The engine's single record of the screen the player renders to: resolution requests
// and their application once per frame, orientation and the orientations the screen may
// rotate to, brightness, sleep timeout, DPI, safe area and cutouts, the cursor's state
// (visibility, lock mode and the suppression bits that keep it unlocked, whether the
// pointer is over the screen) and the lower-resolution blit texture of the platform's
// final copy. Abstract: the one instance is the platform's subclass, created at start-up
// (SetScreenManager) and deleted at shutdown. While an instance is installed the player's
// per-frame screen steps (pending resolution, mouse in window, cursor reset and lock
// suppression, frame finish) reach it.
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

class LowerResBlitTexture;

class ScreenManager
{
  public:
    ScreenManager() = default;
    // Destroys the lower-resolution blit texture when it still exists.
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request; -1 for a value means "keep the current one".
    virtual void RequestResolution(int width, int height, int fullScreenMode, int refreshRate);
    // Applies a pending request through SetResolutionImmediate; true when one was applied.
    virtual bool UpdateResolution();
    virtual bool CanApplyResolution() { return true; }
    virtual bool SetResolutionImmediate(int width, int height, int fullScreenMode, int refreshRate) { return false; }
    // Called for each display the frame renders to, before its viewport is set.
    virtual void PrepareDisplay(int displayIndex) {}
    // The resolutions the display offers; none unless the platform lists them.
    virtual void GetResolutions(std::vector<Resolution>& out) { out.clear(); }
    virtual Resolution GetDisplayResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution();
    virtual float GetBrightness() { return 1.0f; }
    virtual void SetBrightness(float) {}
    // The cursor's visibility as the platform shows it; the managed setter lands in
    // SetShowCursor. A touch screen has no cursor to hide.
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    // A platform that can lock the cursor only on a user gesture defers the lock.
    virtual bool IsCursorLockDeferred() const { return false; }
    // Seconds; -1 never sleeps.
    virtual int GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    // Stores the flag and re-checks the cursor's visibility against the lock mode (a
    // locked cursor is hidden) without changing what was asked for.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual Rectf GetSafeArea();
    virtual void GetCutouts(std::vector<Rectf>& out) { out.clear(); }
    virtual void SetCutouts(const std::vector<Rectf>&) {}
    // Requests the pending values again, each unrequested one replaced by the current
    // size or mode, so that the next UpdateResolution re-applies them (a quality level
    // with another anti-aliasing or vsync setting needs a new surface).
    virtual void RefreshRequestedResolution();
    virtual float GetDPI() { return 0.0f; }
    // Every mode but windowed (3) counts, including the unset -1.
    virtual bool IsFullScreen() const;
    virtual int GetFullScreenMode() const { return m_FullScreenMode; }
    virtual bool IsStereoscopic() const { return false; }
    // A ScreenOrientation: a fixed one, or kAutoRotation.
    virtual int RequestOrientation(int orientation);
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Orientation bit AutorotationBit(orientation).
    virtual void SetAllowedAutorotation(int orientationBit, bool allowed);
    // Hands the effective lock mode to the platform; nothing to do without a pointer.
    virtual void ApplyCursorLock(int mode) {}
    // End of a rendered frame (nothing to do where the platform presents on its own).
    virtual void FinishFrame() {}

    bool IsOrientationAllowed(int orientation) const
    {
        return orientation >= kPortrait && orientation <= kLandscapeRight &&
               (m_AllowedAutorotation & AutorotationBit(ScreenOrientation(orientation))) != 0;
    }
    int GetAllowedAutorotationMask() const { return m_AllowedAutorotation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }

    // Cursor lock. Suppression bits (kCursorLockSuppressedPaused, ...Unfocused): while
    // any is set the platform gets mode 0 whatever mode was asked for.
    enum CursorLockMode
    {
        kCursorNone = 0,
        kCursorLocked = 1,
        kCursorConfined = 2,
    };
    enum : uint32_t
    {
        kCursorLockSuppressedPaused = 0x1,
        kCursorLockSuppressedUnfocused = 0x4,
    };
    // Stores the mode (0 in batch mode) and applies the lock.
    void SetLockCursor(int mode);
    int GetLockCursor() const { return m_CursorLockMode; }
    // Clears `bit` from the suppression bits when allowed, sets it otherwise; applies the lock.
    void SetAllowLockCursor(bool allowed, uint32_t bit);
    uint32_t GetCursorLockSuppression() const { return m_CursorLockSuppression; }
    // The mode last handed to ApplyCursorLock.
    int GetAppliedCursorLock() const { return m_AppliedCursorLockMode; }
    // The player-loop step: whether the input manager's mouse position is inside the screen.
    void ProcessMouseInWindow();

    // (0, 0, width, height) of a display: the screen for index 0, the platform's display
    // list for the others (empty for an index it does not know).
    RectInt GetDisplayViewport(int displayIndex);
    // The texture the platform's final copy to the screen samples from; made on first use
    // (a hidden engine object the manager owns), null when the object model cannot make it.
    LowerResBlitTexture* GetLowerResBlitTexture();

    // From the player settings: the allowed set, then the default orientation (the setting's
    // own numbering: 0 portrait, 1 upside down, 2 landscape right, 3 landscape left, 4 auto).
    void SetAllowedOrientationsFromPlayerSettings();
    void SetDefaultOrientation(int defaultScreenOrientation);

  protected:
    // The rendering size of a display other than the main one; false when there is none.
    virtual bool GetOtherDisplaySize(int displayIndex, int& width, int& height) { return false; }

    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreenMode = -1;
    int m_RequestedRefreshRate = -1;
    int m_CursorLockMode = kCursorNone;
    int m_AppliedCursorLockMode = kCursorNone;
    uint32_t m_CursorLockSuppression = 0;
    bool m_ShowCursor = true;
    bool m_CursorInsideWindow = false;
    int m_FullScreenMode = -1;
    int m_AllowedAutorotation = 0;
    int m_ScreenOrientation = kPortrait;
    int m_RequestedOrientation = kOrientationUnknown;

  private:
    void ApplyLock();

    // Instance ID of the blit texture (the object model may destroy objects before the
    // manager goes, so no pointer is kept).
    int32_t m_LowerResBlitTexture = 0;
};

// Null before the platform created it.
ScreenManager* GetScreenManagerPtr();
// Installs the instance (ownership stays with the platform, which clears it before
// deleting the manager); null removes it.
void SetScreenManager(ScreenManager* manager);

// The player's calls on the installed manager (main thread); nothing without one.
// "PostLateUpdate/UpdateResolution": UpdateResolution.
void ScreenManagerApplyPendingResolution();
// "EarlyUpdate/ProcessMouseInWindow".
void ScreenManagerProcessMouseInWindow();
// The full pause takes the cursor out of the window.
void ScreenManagerResetCursorForPause();
// The quit path leaves the cursor shown, unlocked and suppressed for the rest of the
// shutdown.
void ScreenManagerResetCursorForQuit();
// Sets or clears a cursor-lock suppression bit (ScreenManager::kCursorLockSuppressed...).
void ScreenManagerSetCursorLockBlocker(uint32_t bit, bool set);
// The end of PlayerRenderFrame.
void ScreenManagerFinishFrame();

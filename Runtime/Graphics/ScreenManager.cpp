/*
 * Keeps the platform-independent screen state: the pending resolution, cursor lock and visibility,
 * and allowed orientations. The free functions forward to the one registered manager and do
 * nothing while there is none. Resolution requests are only stored, with -1 for a value not asked
 * for, until UpdateResolution hands them to SetResolutionImmediate. Cursor lock requests and
 * suppression bits are also kept apart, and ApplyLock works out the mode that takes effect.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
    ScreenManager* s_ScreenManager = nullptr;
} // namespace

void ScreenManagerApplyPendingResolution()
{
    if (s_ScreenManager != nullptr)
        s_ScreenManager->UpdateResolution();
}

void ScreenManagerProcessMouseInWindow()
{
    if (s_ScreenManager != nullptr)
        s_ScreenManager->ProcessMouseInWindow();
}

void ScreenManagerResetCursorForPause()
{
    if (s_ScreenManager != nullptr)
        s_ScreenManager->SetCursorInsideWindow(false);
}

void ScreenManagerResetCursorForQuit()
{
    if (s_ScreenManager == nullptr)
        return;
    s_ScreenManager->SetShowCursor(true);
    s_ScreenManager->SetCursorInsideWindow(false);
    s_ScreenManager->SetLockCursor(ScreenManager::kCursorNone);
    // The suppression bit keeps a lock requested after this point from taking effect until the bit
    // is cleared.
    s_ScreenManager->SetAllowLockCursor(false, ScreenManager::kCursorLockSuppressedPaused);
}

void ScreenManagerSetCursorLockBlocker(uint32_t bit, bool set)
{
    // The meaning is inverted here: setting a blocker means locking is not allowed, which adds the
    // bit to the suppression mask.
    if (s_ScreenManager != nullptr)
        s_ScreenManager->SetAllowLockCursor(!set, bit);
}

void ScreenManagerFinishFrame()
{
    if (s_ScreenManager != nullptr)
        s_ScreenManager->FinishFrame();
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    s_ScreenManager = manager;
}

ScreenManager::~ScreenManager()
{
    if (m_LowerResBlitTexture != 0)
        Object::DestroyAndFree(Object::IDToPointer(m_LowerResBlitTexture));
}

void ScreenManager::SetLockCursor(int mode)
{
    // The requested mode is remembered even while suppressed, so it can take effect later. Batch
    // mode turns each request into no lock.
    m_CursorLockMode = IsBatchmode() ? kCursorNone : mode;
    ApplyLock();
}

void ScreenManager::SetAllowLockCursor(bool allowed, uint32_t bit)
{
    if (allowed)
        m_CursorLockSuppression &= ~bit;
    else
        m_CursorLockSuppression |= bit;
    ApplyLock();
}

// Any suppression bit forces the effective mode to none without losing the request. With a locked
// cursor and two bits set, clearing one changes nothing; clearing the second applies the lock
// again, unless locking is deferred. The platform is called only when the effective mode differs
// from the one last applied.
void ScreenManager::ApplyLock()
{
    // A deferred lock waits for the platform's own moment; an unlock never waits.
    if (IsCursorLockDeferred() && m_CursorLockSuppression == 0 && m_CursorLockMode != kCursorNone)
        return;
    const int effective = m_CursorLockSuppression != 0 ? int(kCursorNone) : m_CursorLockMode;
    if (effective == m_AppliedCursorLockMode)
        return;
    m_AppliedCursorLockMode = effective;
    ApplyCursorLock(effective);
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // SetShowCursor is used here only to push a temporary state, so the stored preference is saved
    // and put back. If the cursor is wanted but locked, it is hidden while m_ShowCursor stays true
    // for later.
    const bool shown = m_ShowCursor;
    SetShowCursor(GetShowCursor() && m_CursorLockMode != kCursorLocked);
    m_ShowCursor = shown;
}

void ScreenManager::ProcessMouseInWindow()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const float* mouse = input->GetMousePosition();
    // The upper edges are exclusive: at a width of 1920, x = 1919.5 is inside and x = 1920 is
    // outside.
    const bool inside =
        mouse[0] >= 0.0f && mouse[1] >= 0.0f && mouse[0] < float(GetWidth()) && mouse[1] < float(GetHeight());
    SetCursorInsideWindow(inside);
}

RectInt ScreenManager::GetDisplayViewport(int displayIndex)
{
    if (displayIndex == 0)
        return RectInt(0, 0, GetWidth(), GetHeight());
    int width = 0, height = 0;
    // A display whose size cannot be obtained gives an empty rectangle, so callers must expect
    // zero width and height.
    if (!GetOtherDisplaySize(displayIndex, width, height))
        return RectInt(0, 0, 0, 0);
    return RectInt(0, 0, width, height);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    // The texture is held by instance ID and looked up on each call. If the object is gone or has
    // another type, the cast gives null and a new one is made.
    if (LowerResBlitTexture* existing =
            dynamic_kolvi_object_cast<LowerResBlitTexture>(Object::IDToPointer(m_LowerResBlitTexture)))
        return existing;
    LowerResBlitTexture::RegisterClass();
    LowerResBlitTexture* texture = Object::Produce<LowerResBlitTexture>();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kHideAndDontSave);
    m_LowerResBlitTexture = texture->GetInstanceID();
    return texture;
}

// Fills the gaps of a pending request with current values, so the next UpdateResolution has
// something to apply even if nothing was pending. At 1920x1080 with only width 1280 pending, the
// request becomes 1280x1080 with the current mode and rate 0.
void ScreenManager::RefreshRequestedResolution()
{
    RequestResolution(m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth(),
                      m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight(),
                      m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode(),
                      m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : 0);
}

bool ScreenManager::IsFullScreen() const
{
    const int mode = GetFullScreenMode();
    // Modes -1 to 2 count as full screen; mode 3 does not.
    return mode >= -1 && mode <= 2;
}

// Replaces all four values together: passing -1 drops an earlier pending value instead of keeping
// it.
void ScreenManager::RequestResolution(int width, int height, int fullScreenMode, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenMode = fullScreenMode;
    m_RequestedRefreshRate = refreshRate;
}

// Returns true only when a resolution was handed to the platform. If it cannot be applied yet, the
// request stays pending for a later call.
bool ScreenManager::UpdateResolution()
{
    if (!CanApplyResolution())
        return false;
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreenMode == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    int mode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode();
    int rate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : 0;
    SetResolutionImmediate(width, height, mode, rate);
    // Clearing all four marks the request as done; otherwise each later call would set the
    // resolution again.
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreenMode = m_RequestedRefreshRate = -1;
    return true;
}

Resolution ScreenManager::GetCurrentResolution()
{
    Resolution r;
    r.width = GetWidth();
    r.height = GetHeight();
    r.refreshRate = 0;
    return r;
}

Rectf ScreenManager::GetSafeArea()
{
    return Rectf(0.0f, 0.0f, float(GetWidth()), float(GetHeight()));
}

int ScreenManager::RequestOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
    return orientation;
}

void ScreenManager::SetAllowedAutorotation(int orientationBit, bool allowed)
{
    if (allowed)
        m_AllowedAutorotation |= orientationBit;
    else
        m_AllowedAutorotation &= ~orientationBit;
}

void ScreenManager::SetAllowedOrientationsFromPlayerSettings()
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (settings == nullptr)
        return;
    // Each call sets or clears its bit, so the settings override earlier choices for these four
    // orientations. Without settings the mask stays unchanged.
    SetAllowedAutorotation(AutorotationBit(kPortrait), settings->allowedAutorotateToPortrait);
    SetAllowedAutorotation(AutorotationBit(kPortraitUpsideDown), settings->allowedAutorotateToPortraitUpsideDown);
    SetAllowedAutorotation(AutorotationBit(kLandscapeRight), settings->allowedAutorotateToLandscapeRight);
    SetAllowedAutorotation(AutorotationBit(kLandscapeLeft), settings->allowedAutorotateToLandscapeLeft);
}

void ScreenManager::SetDefaultOrientation(int defaultScreenOrientation)
{
    static const ScreenOrientation kOrientation[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    // The setting is an index into the table: 2 requests kLandscapeRight, while 4 or a negative
    // value leaves the requested orientation as it is.
    if (defaultScreenOrientation >= 0 && defaultScreenOrientation < 4)
        RequestOrientation(kOrientation[defaultScreenOrientation]);
}

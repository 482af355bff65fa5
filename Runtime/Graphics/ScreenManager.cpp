#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/Misc/PlayerServiceSeams.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerStartup.h"

namespace
{
    ScreenManager* s_ScreenManager = nullptr;

    void ApplyPendingResolution()
    {
        if (s_ScreenManager != nullptr)
            s_ScreenManager->UpdateResolution();
    }
    void UpdatePointerInWindow()
    {
        if (s_ScreenManager != nullptr)
            s_ScreenManager->UpdatePointerInWindow();
    }
    void ResetCursor()
    {
        if (s_ScreenManager != nullptr)
            s_ScreenManager->ResetCursor();
    }
    // The quit path also keeps the cursor free for the rest of the shutdown.
    void ResetCursorForQuit()
    {
        if (s_ScreenManager == nullptr)
            return;
        s_ScreenManager->ResetCursor();
        s_ScreenManager->SetCursorLockBlocker(1, true);
    }
    void SetCursorLockBlocker(uint32_t bit, bool set)
    {
        if (s_ScreenManager != nullptr)
            s_ScreenManager->SetCursorLockBlocker(bit, set);
    }
    void FinishFrame()
    {
        if (s_ScreenManager != nullptr)
            s_ScreenManager->FinishFrame();
    }
} // namespace

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    s_ScreenManager = manager;
    const bool installed = manager != nullptr;
    PlayerServiceSeams& seams = GetPlayerServiceSeams();
    seams.screenApplyPendingResolution = installed ? &ApplyPendingResolution : nullptr;
    seams.screenUpdatePointerInWindow = installed ? &UpdatePointerInWindow : nullptr;
    seams.screenResetCursor = installed ? &ResetCursor : nullptr;
    seams.screenSetCursorLockBlocker = installed ? &SetCursorLockBlocker : nullptr;
    seams.screenFinishFrame = installed ? &FinishFrame : nullptr;
    GetPlayerStartupSeams().resetCursor = installed ? &ResetCursorForQuit : nullptr;
}

void ScreenManager::SetCursorLockBlocker(uint32_t bit, bool set)
{
    if (set)
        m_CursorLockBlockers |= bit;
    else
        m_CursorLockBlockers &= ~bit;
}

void ScreenManager::ResetCursor()
{
    m_CursorVisible = true;
    m_RequestedCursorLockMode = kCursorNone;
}

void ScreenManager::RequestResolution(int width, int height, int fullScreenMode, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenMode = fullScreenMode;
    m_RequestedRefreshRate = refreshRate;
}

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
    SetAllowedAutorotation(AutorotationBit(kPortrait), settings->allowedAutorotateToPortrait);
    SetAllowedAutorotation(AutorotationBit(kPortraitUpsideDown), settings->allowedAutorotateToPortraitUpsideDown);
    SetAllowedAutorotation(AutorotationBit(kLandscapeRight), settings->allowedAutorotateToLandscapeRight);
    SetAllowedAutorotation(AutorotationBit(kLandscapeLeft), settings->allowedAutorotateToLandscapeLeft);
}

void ScreenManager::SetDefaultOrientation(int defaultScreenOrientation)
{
    static const ScreenOrientation kOrientation[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (defaultScreenOrientation >= 0 && defaultScreenOrientation < 4)
        RequestOrientation(kOrientation[defaultScreenOrientation]);
}

/*
 * Holds the player's screen state: the drawable size the shell reports, the size the engine
 * renders at, and pending resolution and orientation requests. Create installs one instance as the
 * engine's screen manager and, through an adapter, as the ScreenStateService behind the entry
 * points. Engine requests are stored and flagged here, the shell reads them through the service,
 * and OrientationRequestApplied clears them. Safe area and cutouts are stored in drawable pixels
 * and scaled to the engine's size when read, so a drawable report has to come before they can be
 * scaled.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"

#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <cmath>
#include <cstdio>

namespace
{
    // Null outside Create and Destroy. The adapter below uses it unchecked, so the adapter may be
    // installed only while this is set.
    ScreenManagerIPhone* s_ScreenManager = nullptr;

    // The screen state of the one screen manager.
    class ScreenManagerScreenState : public iphone::ScreenStateService
    {
      public:
        int UpdateScreenSizeAndOrientation(unsigned w, unsigned h, int o) override
        {
            return s_ScreenManager->UpdateScreenSizeAndOrientation(w, h, o);
        }
        void SetSafeArea(float x, float y, float w, float h) override { s_ScreenManager->SetSafeArea(x, y, w, h); }
        void SetCutoutsFromShell(const float* x, const float* y, const float* w, const float* h, int n) override
        {
            s_ScreenManager->SetCutoutsFromShell(x, y, w, h, n);
        }
        void SetReportedSize(int w, int h) override { s_ScreenManager->SetReportedSize(w, h); }
        void GetReportedSize(int* w, int* h) override
        {
            *w = s_ScreenManager->GetWidth();
            *h = s_ScreenManager->GetHeight();
        }
        void GetRequestedSize(int* w, int* h) override
        {
            *w = s_ScreenManager->GetRequestedWidthState();
            *h = s_ScreenManager->GetRequestedHeightState();
        }
        void GetSystemSize(unsigned* w, unsigned* h) override
        {
            *w = s_ScreenManager->GetSystemWidth();
            *h = s_ScreenManager->GetSystemHeight();
        }
        int ReportedOrientation() override { return s_ScreenManager->ReportedOrientation(); }
        bool IsOrientationAllowed(int o) override { return s_ScreenManager->IsOrientationAllowed(o); }
        bool OrientationRequestPending() override { return s_ScreenManager->IsOrientationRequestPending(); }
        bool AutorotationRequested() override { return s_ScreenManager->IsAutorotationRequested(); }
        bool AllowedOrientationsChanged() override { return s_ScreenManager->HaveAllowedOrientationsChanged(); }
        void OrientationRequestApplied() override { s_ScreenManager->OrientationRequestApplied(); }
        float ScreenDPI() override { return s_ScreenManager->GetDPI(); }
        // The one answer that does not come from the screen manager.
        int DeviceGeneration() override { return KolviDeviceGeneration(); }
    };
    ScreenManagerScreenState s_ScreenManagerScreenState;

    // Orientations 0 and 5 are neither portrait nor landscape, so AlignRequestedSize leaves the
    // request alone for them.
    bool IsPortrait(int o)
    {
        return o == 1 || o == 2;
    }

    bool IsLandscape(int o)
    {
        return o == 3 || o == 4;
    }
} // namespace

ScreenManagerIPhone::ScreenManagerIPhone() = default;

ScreenManagerIPhone::~ScreenManagerIPhone() = default;

void ScreenManagerIPhone::AlignRequestedSize(int orientation)
{
    // References, so the swap below writes straight to the members. A request with only one
    // positive dimension has no aspect to align and is left as it is.
    int& w = m_RequestedWidthState;
    int& h = m_RequestedHeightState;
    if (w <= 0 || h <= 0)
        return;
    // A request of 1920 by 1080 under orientation 1 becomes 1080 by 1920. Square sizes never swap.
    if ((IsPortrait(orientation) && h < w) || (IsLandscape(orientation) && w < h))
    {
        int t = w;
        w = h;
        h = t;
    }
}

void ScreenManagerIPhone::RequestResolution(int width, int height, int fullScreenMode, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreenMode, refreshRate);
    // Zero or less means no request for that dimension. The stored size reaches m_Width and
    // m_Height in UpdateScreenSizeAndOrientation, not here.
    m_RequestedWidthState = width;
    m_RequestedHeightState = height;
    AlignRequestedSize(ReportedOrientation());
}

Resolution ScreenManagerIPhone::GetDisplayResolution()
{
    Resolution r;
    // The drawable's size as last reported, whereas GetCurrentResolution gives the size the engine
    // renders at.
    r.width = int(m_SystemWidth);
    r.height = int(m_SystemHeight);
    r.refreshRate = KolviScreenMaximumFramesPerSecond();
    return r;
}

Resolution ScreenManagerIPhone::GetCurrentResolution()
{
    Resolution r;
    r.width = m_Width;
    r.height = m_Height;
    r.refreshRate = KolviScreenMaximumFramesPerSecond();
    return r;
}

float ScreenManagerIPhone::GetBrightness()
{
    return KolviGetScreenBrightness();
}

void ScreenManagerIPhone::SetBrightness(float value)
{
    KolviSetScreenBrightness(value);
}

int ScreenManagerIPhone::GetSleepTimeout()
{
    // Only on and off exist: the duration passed to SetSleepTimeout is not kept, so after setting
    // 60 an enabled timer still reads as 15. -1 means the screen never sleeps.
    return iphone::IsIdleTimerEnabled() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int value)
{
    iphone::SetIdleTimerEnabled(value != -1);
}

Rectf ScreenManagerIPhone::GetSafeArea()
{
    // Before the first report there is no drawable to scale from.
    if (m_SystemWidth == 0 || m_SystemHeight == 0)
        return Rectf(0.0f, 0.0f, float(m_Width), float(m_Height));
    // Turns drawable pixels into engine pixels. With a drawable height of 2000 and an engine
    // height of 1000, a y of 101 becomes 50.5 and rounds to 51.
    float sx = float(m_Width) / float(m_SystemWidth);
    float sy = float(m_Height) / float(m_SystemHeight);
    return Rectf(std::round(m_SafeArea.x * sx), std::round(m_SafeArea.y * sy), std::round(m_SafeArea.width * sx),
                 std::round(m_SafeArea.height * sy));
}

void ScreenManagerIPhone::GetCutouts(std::vector<Rectf>& out)
{
    // Cleared first, so a caller reusing its vector gets an empty list, not old cutouts, when no
    // drawable size is known.
    out.clear();
    if (m_SystemWidth == 0 || m_SystemHeight == 0)
        return;
    // Same scaling as the safe area, but fractions are cut off: 50.5 becomes 50 here.
    float sx = float(m_Width) / float(m_SystemWidth);
    float sy = float(m_Height) / float(m_SystemHeight);
    for (const Rectf& r : m_Cutouts)
        out.push_back(
            Rectf(std::trunc(r.x * sx), std::trunc(r.y * sy), std::trunc(r.width * sx), std::trunc(r.height * sy)));
}

void ScreenManagerIPhone::SetCutouts(const std::vector<Rectf>& cutouts)
{
    m_Cutouts.assign(cutouts.begin(), cutouts.end());
}

float ScreenManagerIPhone::GetDPI()
{
    return KolviDeviceDPI();
}

// Records the request for the shell to pick up and returns the orientation now in effect. An
// orientation the device does not support changes none of the request fields here, so an earlier
// pending request stays.
int ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    if (orientation == 5)
    {
        m_RequestedOrientationState = 5;
        m_AutorotationRequested = true;
        m_OrientationRequestPending = true;
    }
    else
    {
        // Replaced before the mask test, so the request goes on as portrait instead of being
        // dropped.
        if (orientation == 2 && !KolviDeviceSupportsUpsideDown())
        {
            printf("This device does not support UpsideDown orientation, so we use Portrait instead.\n");
            orientation = 1;
        }
        // The range test comes first to keep the shift valid. Bit number equals orientation, so 4
        // tests the value 16.
        if (orientation >= 1 && orientation <= 4 && (KolviDeviceSupportedOrientationMask() & (1 << orientation)) != 0)
        {
            m_RequestedOrientationState = orientation;
            m_AutorotationRequested = false;
            m_OrientationRequestPending = true;
        }
    }
    // Read after the fields are updated, so that the requested size is aligned to the outcome of
    // this request.
    int inEffect = ReportedOrientation();
    AlignRequestedSize(inEffect);
    return inEffect;
}

bool ScreenManagerIPhone::GetOtherDisplaySize(int displayIndex, int& width, int& height)
{
    const iphone::DisplayRecord* record = iphone::GetDisplayRecord(displayIndex);
    // On failure the caller's width and height are left unwritten.
    if (record == nullptr)
        return false;
    width = record->renderingWidth;
    height = record->renderingHeight;
    return true;
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    printf("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedAutorotation(int orientationBit, bool allowed)
{
    ScreenManager::SetAllowedAutorotation(orientationBit, allowed);
    // Set on every call, even if the same value is given again; it stays set until
    // OrientationRequestApplied.
    m_AllowedOrientationsChanged = true;
}

int ScreenManagerIPhone::UpdateScreenSizeAndOrientation(unsigned w, unsigned h, int o)
{
    m_SystemWidth = w;
    m_SystemHeight = h;
    m_Orientation = o;
    // With orientation 0 the drawable size is stored, but the engine's size and the requested size
    // are left as they were.
    if (o == 0)
        return 0;
    // The drawable's shape wins over the given orientation. Each correction is one step in the
    // cycle 1, 3, 2, 4, 1: a 1334 by 750 drawable reported as 1 becomes 3. A square drawable needs
    // none.
    if (h < w)
    {
        if (o == 1)
            o = 3;
        else if (o == 2)
            o = 4;
    }
    else if (w < h)
    {
        if (o == 3)
            o = 2;
        else if (o == 4)
            o = 1;
    }
    // The corrected value is stored because SetCutoutsFromShell rotates by it.
    m_Orientation = o;
    // Must run before the sizes are taken, or a landscape request would be applied to a portrait
    // drawable.
    AlignRequestedSize(o);
    m_Width = m_RequestedWidthState > 0 ? m_RequestedWidthState : int(w);
    m_Height = m_RequestedHeightState > 0 ? m_RequestedHeightState : int(h);
    return o;
}

void ScreenManagerIPhone::SetSafeArea(float x, float y, float width, float height)
{
    m_SafeArea = Rectf(x, y, width, height);
}

// Rotates portrait cutouts into the current orientation. It relies on the drawable size and
// orientation already stored, so the shell has to report those first.
void ScreenManagerIPhone::SetCutoutsFromShell(const float* x, const float* y, const float* width, const float* height,
                                              int count)
{
    std::vector<Rectf> cutouts;
    // If any array is null the list stays empty, and SetCutouts then drops the previous cutouts.
    if (x != nullptr && y != nullptr && width != nullptr && height != nullptr)
    {
        float W = float(m_SystemWidth), H = float(m_SystemHeight);
        for (int i = 0; i < count; ++i)
        {
            float cx = x[i], cy = y[i], cw = width[i], ch = height[i];
            // Take a portrait cutout at 400, 1900 sized 200 by 100. On a 2000 by 1000 drawable,
            // orientation 3 moves it to 0, 400 at the left edge and 4 to 1900, 400 at the right,
            // both sized 100 by 200. On a 1000 by 2000 drawable, orientation 2 puts it at 400, 0
            // with its size kept.
            switch (m_Orientation)
            {
            case 2:
                cutouts.push_back(Rectf(W - cx - cw, H - cy - ch, cw, ch));
                break;
            case 3:
                cutouts.push_back(Rectf(W - cy - ch, cx, ch, cw));
                break;
            case 4:
                cutouts.push_back(Rectf(cy, H - cx - cw, ch, cw));
                break;
            default:
                cutouts.push_back(Rectf(cx, cy, cw, ch));
                break;
            }
        }
    }
    SetCutouts(cutouts);
}

void ScreenManagerIPhone::SetReportedSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    // Always: the shell's size report (UpdateScreenSizeAndOrientation) has usually set the
    // new size already, so comparing with it would miss every rotation.
    ReportedScreenSizeService::Get().ReportedSizeChanged();
}

void ScreenManagerIPhone::OrientationRequestApplied()
{
    // m_AutorotationRequested is not cleared: automatic rotation goes on after the request was
    // applied, until a fixed orientation is requested.
    m_AllowedOrientationsChanged = false;
    m_OrientationRequestPending = false;
    m_RequestedOrientationState = 0;
}

int ScreenManagerIPhone::GetDeferSystemGesturesEdges() const
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    // Only the low four bits are passed on; without player settings no edge is deferred.
    return settings != nullptr ? (settings->deferSystemGesturesMode & 15) : 0;
}

bool ScreenManagerIPhone::GetHideHomeIndicator() const
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    return settings != nullptr && settings->hideHomeButton;
}

ScreenManagerIPhone* ScreenManagerIPhone::Create()
{
    // Repeated calls return the existing instance and do not apply the settings again.
    if (s_ScreenManager != nullptr)
        return s_ScreenManager;
    s_ScreenManager = KOLVI_NEW(ScreenManagerIPhone, kMemDefault)();
    SetScreenManager(s_ScreenManager);
    // Installed after s_ScreenManager is set, since the adapter goes through that pointer.
    iphone::ScreenStateService::Set(&s_ScreenManagerScreenState);
    if (PlayerSettings* settings = GetPlayerSettingsOrNull())
    {
        s_ScreenManager->SetAllowedOrientationsFromPlayerSettings();
        // The settings write automatic rotation as 4, while requests use 5 for it and 4 for a
        // landscape orientation, so the value has to be translated.
        if (settings->defaultScreenOrientation == 4)
            s_ScreenManager->RequestOrientation(5);
        else
            s_ScreenManager->SetDefaultOrientation(settings->defaultScreenOrientation);
    }
    return s_ScreenManager;
}

void ScreenManagerIPhone::Destroy()
{
    if (s_ScreenManager == nullptr)
        return;
    // The service and the engine's pointer are withdrawn before the delete, so neither can lead to
    // a destroyed manager. Clearing s_ScreenManager first also lets a later Create build a new
    // one.
    iphone::ScreenStateService::Set(nullptr);
    SetScreenManager(nullptr);
    ScreenManagerIPhone* instance = s_ScreenManager;
    s_ScreenManager = nullptr;
    KOLVI_DELETE(instance, kMemDefault);
}

ScreenManagerIPhone* ScreenManagerIPhone::Get()
{
    // Null before Create and after Destroy, so callers have to check.
    return s_ScreenManager;
}

KOLVI_SERVICE(ReportedScreenSizeService, NullReportedScreenSizeService, Subsystem::kCameras)

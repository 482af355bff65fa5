#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "Runtime/Core/Seams/Seams.h"

#include "Runtime/Misc/PlayerSettings.h"

#include "platform/eagl/Context.h"
#include "platform/hostkit/Screen.h"

#include <GLES3/gl3.h>

namespace
{
    iphone::ScreenStateSeams s_Seams;

    // The plain state used while no screen manager is installed.
    struct PlainScreenState
    {
        unsigned systemWidth = 0, systemHeight = 0;
        int reportedWidth = 0, reportedHeight = 0;
    };
    PlainScreenState s_Plain;
} // namespace

namespace iphone
{
    ScreenStateSeams& GetScreenStateSeams()
    {
        return s_Seams;
    }

    void ResetPlainScreenState()
    {
        s_Plain = PlainScreenState();
    }
} // namespace iphone

int KolviReportScreenSize(unsigned width, unsigned height, int orientation)
{
    if (s_Seams.updateScreenSizeAndOrientation != nullptr)
        return s_Seams.updateScreenSizeAndOrientation(width, height, orientation);
    s_Plain.systemWidth = width;
    s_Plain.systemHeight = height;
    s_Plain.reportedWidth = int(width);
    s_Plain.reportedHeight = int(height);
    return orientation;
}

void KolviReportSafeArea(float x, float y, float width, float height)
{
    if (s_Seams.setSafeArea != nullptr)
        s_Seams.setSafeArea(x, y, width, height);
}

void KolviReportCutouts(const float* x, const float* y, const float* width, const float* height, int count)
{
    if (s_Seams.setCutoutsFromShell != nullptr)
        s_Seams.setCutoutsFromShell(x, y, width, height, count < 0 ? 0 : count);
}

void KolviSystemScreenSize(int* width, int* height)
{
    unsigned w = s_Plain.systemWidth, h = s_Plain.systemHeight;
    if (s_Seams.getSystemSize != nullptr)
        s_Seams.getSystemSize(&w, &h);
    if (width != nullptr)
        *width = int(w);
    if (height != nullptr)
        *height = int(h);
}

void KolviRequestedRenderingSize(int* width, int* height)
{
    int rw = 0, rh = 0;
    if (s_Seams.getRequestedSize != nullptr)
        s_Seams.getRequestedSize(&rw, &rh);
    int w = s_Plain.reportedWidth, h = s_Plain.reportedHeight;
    if (s_Seams.getReportedSize != nullptr)
        s_Seams.getReportedSize(&w, &h);
    if (width != nullptr)
        *width = rw > 0 ? rw : w;
    if (height != nullptr)
        *height = rh > 0 ? rh : h;
}

int KolviReportedOrientation()
{
    if (s_Seams.reportedOrientation != nullptr)
        return s_Seams.reportedOrientation();
    return KolviRequestedOrientation();
}

bool KolviIsOrientationAllowed(int orientation)
{
    if (orientation < 1 || orientation > 4)
        return false;
    if (s_Seams.isOrientationAllowed != nullptr)
        return s_Seams.isOrientationAllowed(orientation);
    return (KolviAllowedOrientationMask() & (1 << orientation)) != 0;
}

bool KolviOrientationRequestPending()
{
    return s_Seams.orientationRequestPending != nullptr && s_Seams.orientationRequestPending();
}

bool KolviAutorotationRequested()
{
    if (s_Seams.autorotationRequested != nullptr)
        return s_Seams.autorotationRequested();
    return KolviReportedOrientation() == 5;
}

bool KolviAllowedOrientationsChanged()
{
    return s_Seams.allowedOrientationsChanged != nullptr && s_Seams.allowedOrientationsChanged();
}

void KolviOrientationRequestApplied()
{
    if (s_Seams.orientationRequestApplied != nullptr)
        s_Seams.orientationRequestApplied();
}

float KolviScreenScaleForTargetDPI(hk::Screen* screen)
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (screen == nullptr || settings == nullptr || settings->resolutionScalingMode != 1 ||
        settings->targetPixelDensity <= 0)
        return -1.0f;
    const float factor = s_Seams.fixedDPIFactor != nullptr ? s_Seams.fixedDPIFactor() : 1.0f;
    const float target = factor * float(settings->targetPixelDensity);
    const float dpi = s_Seams.screenDPI != nullptr ? s_Seams.screenDPI() : 0.0f;
    if (!(dpi > target))
        return -1.0f;
    return float(screen->nativeScale()) * (target / dpi);
}

void KolviUpdateBackBuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    // The device's default framebuffer is whatever the pair is drawn through: the pair
    // becomes its back buffer (its framebuffer cache already holds the pair's framebuffer).
    if (color != nullptr && depth != nullptr && GetRealGfxDeviceGLES() != nullptr && HasGfxDevice())
    {
        // Surfaces built before the device existed are handed to its framebuffer cache now.
        if (GLESFramebufferRecord* record = gles::FindRegisteredFramebuffer(color, depth))
            if (record->context == eagl::Context::Current())
                KolviGLESRegisterFramebuffer(color, depth, record->framebuffer);
        GetGfxDevice().SetBackBufferColorDepthSurface(color, depth);
    }
    SetRenderTargetToDisplaySurfaces(color, depth);
    if (color == nullptr)
        return;
    if (s_Seams.setReportedSize != nullptr)
        s_Seams.setReportedSize(color->width, color->height);
    else
    {
        s_Plain.reportedWidth = color->width;
        s_Plain.reportedHeight = color->height;
    }
}

void KolviFlushGraphics()
{
    if (eagl::Context::Current() != nullptr)
        glFlush();
}

int KolviCurrentDeviceGeneration()
{
    return s_Seams.deviceGeneration != nullptr ? s_Seams.deviceGeneration() : 0;
}

KOLVI_SEAMS(iphone::ScreenStateSeams, "ScreenStateSeams", &iphone::GetScreenStateSeams(),
            KOLVI_SEAM(iphone::ScreenStateSeams, updateScreenSizeAndOrientation, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, setSafeArea, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, setCutoutsFromShell, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, setReportedSize, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, getReportedSize, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, getRequestedSize, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, getSystemSize, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, reportedOrientation, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, isOrientationAllowed, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, orientationRequestPending, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, autorotationRequested, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, allowedOrientationsChanged, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, orientationRequestApplied, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, screenDPI, Subsystem::kShell),
            KOLVI_SEAM(iphone::ScreenStateSeams, fixedDPIFactor, Subsystem::kGraphicsDevice),
            KOLVI_SEAM(iphone::ScreenStateSeams, deviceGeneration, Subsystem::kShell))

/*
 * Passes the shell's size, safe-area, cutout and orientation reports to the installed
 * ScreenStateService and reads the engine's requests back from it. The service is looked up on
 * every call, so a newly installed state answers from the next call on. The plain state defined
 * here keeps its values in one file-level struct. The remaining functions work out the content
 * scale and hand rebuilt surfaces to the graphics device.
 */
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/QualitySettings.h"

#include "platform/eagl/Context.h"
#include "platform/hostkit/Screen.h"

#include <cmath>

namespace
{
    // What the plain state keeps of the last reports.
    struct PlainScreenSizes
    {
        // The system size changes only with a drawable report. The reported size is set by that
        // report too, but SetReportedSize can then replace it alone, so the two may differ.
        unsigned systemWidth = 0, systemHeight = 0;
        int reportedWidth = 0, reportedHeight = 0;
    };
    // Shared by all PlainScreenState objects, including those of derived classes, so values carry
    // over between tests until ResetPlainScreenState runs.
    PlainScreenSizes s_Plain;
} // namespace

namespace iphone
{
    KOLVI_SERVICE(ScreenStateService, PlainScreenState, Subsystem::kShell)

    void ResetPlainScreenState()
    {
        s_Plain = PlainScreenSizes();
    }

    // The orientation is returned uncorrected and not stored; ReportedOrientation answers from the
    // player settings instead.
    int PlainScreenState::UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation)
    {
        s_Plain.systemWidth = width;
        s_Plain.systemHeight = height;
        s_Plain.reportedWidth = int(width);
        s_Plain.reportedHeight = int(height);
        return orientation;
    }

    void PlainScreenState::SetReportedSize(int width, int height)
    {
        s_Plain.reportedWidth = width;
        s_Plain.reportedHeight = height;
    }

    void PlainScreenState::GetReportedSize(int* width, int* height)
    {
        *width = s_Plain.reportedWidth;
        *height = s_Plain.reportedHeight;
    }

    void PlainScreenState::GetRequestedSize(int* width, int* height)
    {
        *width = 0;
        *height = 0;
    }

    void PlainScreenState::GetSystemSize(unsigned* width, unsigned* height)
    {
        *width = s_Plain.systemWidth;
        *height = s_Plain.systemHeight;
    }

    int PlainScreenState::ReportedOrientation()
    {
        return KolviRequestedOrientation();
    }

    bool PlainScreenState::IsOrientationAllowed(int orientation)
    {
        // The mask uses bit number = orientation, so orientation 3 tests the value 8 and bit 0
        // stays unused.
        return (KolviAllowedOrientationMask() & (1 << orientation)) != 0;
    }

    bool PlainScreenState::AutorotationRequested()
    {
        // Asks through the entry point, and so through the installed service: a derived state that
        // overrides ReportedOrientation also decides this answer.
        return KolviReportedOrientation() == 5;
    }
} // namespace iphone

namespace
{
    iphone::ScreenStateService& ScreenState()
    {
        return iphone::ScreenStateService::Get();
    }
} // namespace

int KolviReportScreenSize(unsigned width, unsigned height, int orientation)
{
    return ScreenState().UpdateScreenSizeAndOrientation(width, height, orientation);
}

void KolviReportSafeArea(float x, float y, float width, float height)
{
    ScreenState().SetSafeArea(x, y, width, height);
}

void KolviReportCutouts(const float* x, const float* y, const float* width, const float* height, int count)
{
    // A negative count is passed on as 0, so implementations never get one from here.
    ScreenState().SetCutoutsFromShell(x, y, width, height, count < 0 ? 0 : count);
}

void KolviSystemScreenSize(int* width, int* height)
{
    // The state's getters write through both pointers unchecked, so locals take the values and
    // callers may pass null for a dimension they don't need.
    unsigned w = 0, h = 0;
    ScreenState().GetSystemSize(&w, &h);
    if (width != nullptr)
        *width = int(w);
    if (height != nullptr)
        *height = int(h);
}

void KolviRequestedRenderingSize(int* width, int* height)
{
    int rw = 0, rh = 0;
    ScreenState().GetRequestedSize(&rw, &rh);
    int w = 0, h = 0;
    ScreenState().GetReportedSize(&w, &h);
    // Each dimension is chosen alone: a request of 1280 by 0 with a reported size of 1920 by 1080
    // gives 1280 by 1080.
    if (width != nullptr)
        *width = rw > 0 ? rw : w;
    if (height != nullptr)
        *height = rh > 0 ? rh : h;
}

int KolviReportedOrientation()
{
    return ScreenState().ReportedOrientation();
}

bool KolviIsOrientationAllowed(int orientation)
{
    // Must come before the query, because implementations shift by this number. The
    // automatic-rotation value 5 is also answered false here.
    if (orientation < 1 || orientation > 4)
        return false;
    return ScreenState().IsOrientationAllowed(orientation);
}

bool KolviOrientationRequestPending()
{
    return ScreenState().OrientationRequestPending();
}

bool KolviAutorotationRequested()
{
    return ScreenState().AutorotationRequested();
}

bool KolviAllowedOrientationsChanged()
{
    return ScreenState().AllowedOrientationsChanged();
}

void KolviOrientationRequestApplied()
{
    ScreenState().OrientationRequestApplied();
}

float KolviScreenScaleForTargetDPI(hk::Screen* screen)
{
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (screen == nullptr || settings == nullptr || settings->resolutionScalingMode != 1 ||
        settings->targetPixelDensity <= 0)
        return -1.0f;
    const float factor = GetActiveQualityFixedDPIFactor();
    const float target = factor * float(settings->targetPixelDensity);
    const float dpi = ScreenState().ScreenDPI();
    // Written as a negation so that a NaN density also means no reduction. The plain state's
    // density of 0 ends here too.
    if (!(dpi > target))
        return -1.0f;
    // With a native scale of 3, a density of 460 and a target of 230, the result is 1.5. The ratio
    // is below 1 at this point, so the scale can only shrink.
    return float(screen->nativeScale()) * (target / dpi);
}

double KolviScreenContentScale(hk::Screen* screen)
{
    const float reduced = KolviScreenScaleForTargetDPI(screen);
    if (reduced > 0)
        return reduced;
    const double scale = screen != nullptr ? screen->nativeScale() : 1.0;
    // A scale of 0 or NaN would spoil every pixel size computed from it, so 1 is used, as it is
    // for a null screen.
    return scale == 0 || std::isnan(scale) ? 1.0 : scale;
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
        // Comes after the registration above, so the framebuffer cache knows the pair by the time
        // it becomes the back buffer. Registration is limited to the current context because
        // framebuffer names belong to the context that made them.
        GetGfxDevice().SetBackBufferColorDepthSurface(color, depth);
    }
    // Runs without a device and with null surfaces too; only the size report below needs a color
    // surface.
    SetRenderTargetToDisplaySurfaces(color, depth);
    if (color == nullptr)
        return;
    ScreenState().SetReportedSize(color->width, color->height);
}

void KolviUpdateBackBufferMTL(const KolviDisplaySurfaceMTL* surface)
{
    // A null surface leaves the last reported size in place.
    if (surface != nullptr)
        ScreenState().SetReportedSize(int(surface->targetWidth), int(surface->targetHeight));
}

void KolviFlushGraphics()
{
    // Through the device: a threaded device flushes on its render thread, and a Metal
    // device has no GL context to flush on this one.
    if (HasGfxDevice())
        GetGfxDevice().FlushRendering();
}

int KolviCurrentDeviceGeneration()
{
    return ScreenState().DeviceGeneration();
}

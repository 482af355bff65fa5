#pragma once
// Engine-side entry points through which the engine view and its controllers report
// the drawable size, safe area and cutouts to the engine's screen state, read the
// engine's orientation and resolution requests, and hand a rebuilt main surface to the
// graphics device.
//
// Orientations 1..4 as in OrientationSupport.h; 5 requests automatic rotation.
// Thread: main thread.

#include "Runtime/Core/Services/Service.h"

namespace hk
{
    class Screen;
}
struct RenderSurfaceGLES;
struct KolviDisplaySurfaceMTL;

// Stores the drawable size and orientation; returns the orientation in effect (the
// screen state may correct it to the drawable's aspect).
int KolviReportScreenSize(unsigned width, unsigned height, int orientation);
// Drawable pixels, origin at the bottom left.
void KolviReportSafeArea(float x, float y, float width, float height);
// Portrait drawable pixels, origin at the bottom left; `count` may be 0 (arrays unused).
void KolviReportCutouts(const float* x, const float* y, const float* width, const float* height, int count);
// Per dimension: the requested resolution where it is above 0, else the reported size.
void KolviRequestedRenderingSize(int* width, int* height);
void KolviSystemScreenSize(int* width, int* height);
// The orientation the engine asks for (5: automatic rotation). Without a screen state
// installed, the player settings' default orientation (KolviRequestedOrientation).
int KolviReportedOrientation();
// Orientation 1..4: whether the engine allows it (false outside 1..4).
bool KolviIsOrientationAllowed(int orientation);
bool KolviOrientationRequestPending();
bool KolviAutorotationRequested();
bool KolviAllowedOrientationsChanged();
// Clears the allowed-orientations-changed flag, the pending flag and the request.
void KolviOrientationRequestApplied();
// The reduced content scale for the player's target DPI, or -1 for no reduction.
float KolviScreenScaleForTargetDPI(hk::Screen* screen);
// The scale the engine's views draw a screen at: its native scale (1 when that is 0 or not a
// number), or the target-DPI reduction when one applies. Every report of the screen's pixel size
// uses it, so the splash and the engine view agree.
double KolviScreenContentScale(hk::Screen* screen);
// Makes the main display's engine surfaces the device's back buffer and reports their
// size as the screen size.
void KolviUpdateBackBuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
// The same for a Metal main display: the Metal device takes the surface's engine records
// from the shell at every frame start, so only their size is reported here.
void KolviUpdateBackBufferMTL(const KolviDisplaySurfaceMTL* surface);
void KolviFlushGraphics();
// The device generation as the screen state knows it (0 when unknown).
int KolviCurrentDeviceGeneration();

namespace iphone
{
    // The engine's screen state behind the entry points above. The screen manager
    // installs it at start-up; until then the plain state (the null implementation)
    // stands in: sizes are stored as reported, the orientation is kept, the allowed set
    // and the requested orientation come from the player settings (PlatformInfo.h), no
    // request is ever pending, no DPI and no device generation (no cutouts) are known.
    class ScreenStateService
    {
      public:
        KOLVI_SERVICE_ACCESS(ScreenStateService)
        virtual ~ScreenStateService() = default;
        virtual int UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation) = 0;
        virtual void SetSafeArea(float x, float y, float width, float height) = 0;
        virtual void SetCutoutsFromShell(const float* x, const float* y, const float* width, const float* height,
                                         int count) = 0;
        virtual void SetReportedSize(int width, int height) = 0;
        // Reported (engine) width and height, and the last resolution request (<= 0: none).
        virtual void GetReportedSize(int* width, int* height) = 0;
        virtual void GetRequestedSize(int* width, int* height) = 0;
        virtual void GetSystemSize(unsigned* width, unsigned* height) = 0;
        // The requested orientation while a request is pending, else the current one.
        virtual int ReportedOrientation() = 0;
        // Bit (orientation - 1) of the engine's allowed set.
        virtual bool IsOrientationAllowed(int orientation) = 0;
        virtual bool OrientationRequestPending() = 0;
        virtual bool AutorotationRequested() = 0;
        virtual bool AllowedOrientationsChanged() = 0;
        virtual void OrientationRequestApplied() = 0;
        virtual float ScreenDPI() = 0;
        // The device generation (KolviDeviceGeneration).
        virtual int DeviceGeneration() = 0;
    };

    // The plain state; tests derive from it to answer what they check.
    class PlainScreenState : public ScreenStateService
    {
      public:
        int UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation) override;
        void SetSafeArea(float, float, float, float) override {}
        void SetCutoutsFromShell(const float*, const float*, const float*, const float*, int) override {}
        void SetReportedSize(int width, int height) override;
        void GetReportedSize(int* width, int* height) override;
        void GetRequestedSize(int* width, int* height) override;
        void GetSystemSize(unsigned* width, unsigned* height) override;
        int ReportedOrientation() override;
        bool IsOrientationAllowed(int orientation) override;
        bool OrientationRequestPending() override { return false; }
        bool AutorotationRequested() override;
        bool AllowedOrientationsChanged() override { return false; }
        void OrientationRequestApplied() override {}
        float ScreenDPI() override { return 0.0f; }
        int DeviceGeneration() override { return 0; }
    };
    // The plain state's values (for tests): what was last reported.
    void ResetPlainScreenState();
} // namespace iphone

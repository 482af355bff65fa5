#pragma once
// Engine-side entry points through which the engine view and its controllers report
// the drawable size, safe area and cutouts to the engine's screen state, read the
// engine's orientation and resolution requests, and hand a rebuilt main surface to the
// graphics device.
//
// Orientations 1..4 as in OrientationSupport.h; 5 requests automatic rotation.
// Thread: main thread.

namespace hk
{
    class Screen;
}
struct RenderSurfaceGLES;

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
// Makes the main display's engine surfaces the device's back buffer and reports their
// size as the screen size.
void KolviUpdateBackBuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
void KolviFlushGraphics();
// The device generation as the screen state knows it (0 when unknown).
int KolviCurrentDeviceGeneration();

namespace iphone
{
    // The engine's screen state behind the entry points above. The screen manager
    // installs it at start-up; until then (and for null entries) a plain state stands in:
    // sizes are stored as reported, the orientation is kept, the allowed set and the
    // requested orientation come from the player settings (PlatformInfo.h), and no
    // request is ever pending.
    struct ScreenStateSeams
    {
        int (*updateScreenSizeAndOrientation)(unsigned width, unsigned height, int orientation) = nullptr;
        void (*setSafeArea)(float x, float y, float width, float height) = nullptr;
        void (*setCutoutsFromShell)(const float* x, const float* y, const float* width, const float* height,
                                    int count) = nullptr;
        void (*setReportedSize)(int width, int height) = nullptr;
        // Reported (engine) width and height, and the last resolution request (<= 0: none).
        void (*getReportedSize)(int* width, int* height) = nullptr;
        void (*getRequestedSize)(int* width, int* height) = nullptr;
        void (*getSystemSize)(unsigned* width, unsigned* height) = nullptr;
        // The requested orientation while a request is pending, else the current one.
        int (*reportedOrientation)() = nullptr;
        // Bit (orientation - 1) of the engine's allowed set.
        bool (*isOrientationAllowed)(int orientation) = nullptr;
        bool (*orientationRequestPending)() = nullptr;
        bool (*autorotationRequested)() = nullptr;
        bool (*allowedOrientationsChanged)() = nullptr;
        void (*orientationRequestApplied)() = nullptr;
        float (*screenDPI)() = nullptr;
        // The current quality level's fixed-DPI factor (1 without quality levels).
        float (*fixedDPIFactor)() = nullptr;
        // The device generation (KolviDeviceGeneration); 0 (no cutouts) when absent.
        int (*deviceGeneration)() = nullptr;
    };
    ScreenStateSeams& GetScreenStateSeams();
    // The plain state's values (for tests): what was last reported.
    void ResetPlainScreenState();

} // namespace iphone

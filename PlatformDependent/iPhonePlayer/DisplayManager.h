#pragma once
// The display manager: one display connection per connected screen. The main screen's
// connection shows the application's window and engine view; any other screen gets a
// window and a rendering view when the engine first activates it. Each connection owns
// a display surface (the colour and depth buffers the engine renders into and that its
// screen shows), built for the rendering API chosen at launch.
//
// Ownership: the manager owns the connections; a connection owns its surface and, for
// non-main screens, its window and view. The main connection's window and view belong
// to the application controller.
// Thread: main thread (notifications, per-frame calls and the C entry points).
// Misuse (a second Initialize, a main-screen connection asked to make its own view, the
// wrong surface form) is an assertion failure through the kit's assertion handler.
#include "platform/hostkit/Geometry.h"
#include "PlatformDependent/iPhonePlayer/RenderingAPISelection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hk
{
    class Screen;
    class View;
    class Window;
} // namespace hk
struct RenderSurfaceGLES;
struct KolviDisplaySurfaceGLES;
struct KolviDisplaySurfaceMTL;

// The API-independent head of every display surface (zero-filled at creation).
struct KolviDisplaySurfaceBase
{
    RenderSurfaceGLES* renderColorBuffer;
    RenderSurfaceGLES* renderDepthBuffer;
    RenderSurfaceGLES* systemColorBuffer;
    RenderSurfaceGLES* systemDepthBuffer;
    void* coreVideoTextureCache;
    void* coreVideoTexture;
    void* coreVideoPixelBuffer;
    uint32_t targetWidth, targetHeight;
    uint32_t systemWidth, systemHeight;
    int32_t sampleCount;
    int32_t useCoreVideoCache;
    int32_t srgb;
    int32_t wideColor;
    int32_t noDepthStencil;
    int32_t captureEnabled;
    int32_t memorylessDepth;
    int32_t api;
};

// The nine values of a surface recreation. Width/height -1 or 0: the system size.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount;
    int32_t renderW;
    int32_t renderH;
    int32_t srgb;
    int32_t wideColor;
    int32_t metalFramebufferOnly;
    int32_t metalMemorylessDepth;
    int32_t disableDepthAndStencil;
    int32_t useCVTextureCache;
};

// The buffer sets of a surface that a recreation makes stale: its system buffers, its
// render-target colour and its depth.
struct SurfaceRebuilds
{
    bool system;
    bool color;
    bool depth;
};

// Takes a recreation's sizes and settings into the surface's head and says which of its buffer
// sets no longer fit; `systemMissing` when the API has not made its system buffers yet.
SurfaceRebuilds TakeSurfaceParams(KolviDisplaySurfaceBase& s, const RenderingSurfaceParams& p, uint32_t systemWidth,
                                  uint32_t systemHeight, bool msaaSupported, bool systemMissing);

class DisplayConnection
{
  public:
    explicit DisplayConnection(hk::Screen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Binds the connection to a window and view made elsewhere (the main screen's).
    void createWithWindow(hk::Window* window, hk::View* view);
    // Non-main screens only: makes a window and a view (a rendering view when
    // `renderingView`), shown at once or not.
    void createView(bool renderingView, bool showRightAway = true);
    void shouldShowWindow(bool show);
    // Creates the surface once.
    void initRendering();
    // Brings the surface's buffers in line with `params`.
    void recreateSurface(const RenderingSurfaceParams& params);
    // Presents this display's frame, then carries out a pending resolution request.
    void present();
    // Takes effect after the next present.
    void requestRenderingResolution(hk::Size size);

    KolviDisplaySurfaceBase* surface() const { return m_Surface; }
    KolviDisplaySurfaceGLES* surfaceGLES() const;
    KolviDisplaySurfaceMTL* surfaceMTL() const;
    hk::Screen* screen() const { return m_Screen; }
    hk::Window* window() const { return m_Window; }
    hk::View* view() const { return m_View; }
    hk::Size screenSize() const { return m_ScreenSize; }
    hk::Size requestedRenderingSize() const { return m_RequestedRenderingSize; }

    // How often each buffer set was rebuilt (for tests and diagnostics).
    struct RebuildCounts
    {
        int system = 0, color = 0, depth = 0, engine = 0;
    };
    const RebuildCounts& rebuildCounts() const { return m_Rebuilds; }

  private:
    void destroySurface();

    hk::Screen* m_Screen = nullptr;
    hk::Window* m_Window = nullptr;
    hk::View* m_View = nullptr;
    std::unique_ptr<hk::Window> m_OwnedWindow;
    std::unique_ptr<hk::View> m_OwnedView;
    hk::Size m_ScreenSize;
    KolviDisplaySurfaceBase* m_Surface = nullptr;
    hk::Size m_RequestedRenderingSize{-1, -1};
    bool m_NeedRecreateSurface = false;
    RebuildCounts m_Rebuilds;
};

class DisplayManager
{
  public:
    // Creates the instance; a second call is an assertion failure and keeps the first.
    static void Initialize();
    // The instance, created on first use.
    static DisplayManager& Instance();
    static bool Exists();
    // Drops the instance (tests and shutdown).
    static void Destroy();
    ~DisplayManager();

    void registerScreen(hk::Screen* screen);
    // The connection of `screen`, or null.
    DisplayConnection* display(hk::Screen* screen) const;
    bool displayAvailable(hk::Screen* screen) const { return display(screen) != nullptr; }
    int displayCount() const { return int(m_Displays.size()); }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }

    // Connections with a surface, in registration order.
    void enumerateDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const;
    void enumerateNonMainDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const;
    // Nothing to do on OpenGL ES; kept for the frame protocol.
    void startFrameRendering();
    void endFrameRendering();
    void present();
    // Hands the screens (main first) to the engine's display table.
    void updateDisplayListCacheInKolvi();
    void screenDidConnect(hk::Screen* screen);
    void screenDidDisconnect(hk::Screen* screen);

  private:
    DisplayManager();
    struct Entry
    {
        hk::Screen* screen;
        std::unique_ptr<DisplayConnection> connection;
    };
    std::vector<Entry> m_Displays;
    DisplayConnection* m_MainDisplay = nullptr;
    uint64_t m_ConnectToken = 0;
    uint64_t m_DisconnectToken = 0;
};

// Rendering-surface parameters from the engine's settings (sample count 1 when there are
// no quality settings), with the given size.
RenderingSurfaceParams KolviDefaultRenderingSurfaceParams(int width, int height);
// The screen's sample count for a quality level's anti-aliasing: at most 4, 1 below 2.
int KolviScreenSampleCount(int antiAliasing);
// Whether multisampling is supported for surfaces of `api`.
bool KolviMultisamplingSupported(int api);

// C entry points used by the engine.
int KolviDisplayCount();
int KolviMainDisplayIndex();
void KolviGetDisplaySystemResolution(hk::Screen* screen, int* width, int* height);
void KolviActivateScreenForRendering(hk::Screen* screen, int* width, int* height);
void* KolviGetMainDisplayContextGLES();
void* KolviGetMainDisplayContextGLES2();
int KolviScreenMaximumFramesPerSecond();
void KolviStartFrameRenderingCallback();
void KolviDestroyDisplaySurfaces();
void KolviSetScreenBrightness(float brightness);
float KolviGetScreenBrightness();

// Engine-side operations of the display code.
// Makes the pair the graphics device's render target (binds its framebuffer).
void SetRenderTargetToDisplaySurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
// The same, and the device clears the pair (black, depth 1, stencil 0) at its first use, or
// leaves that to a first use that clears all of it. False, and nothing owed, where calls do
// not reach the device at once on this thread (a render thread's client, a recording) or the
// pair is not its.
bool SetClearedRenderTargetToDisplaySurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth);
// Gamut 0 (sRGB) always; 3 (Display P3) when the main screen is a P3 display.
bool IsColorGamutSupported(int gamut);

#pragma once
// The application controller: the delegate the program entry names. It owns the window,
// the engine view and its root controller, the GL context and main display surface, and
// the display link; it turns every life-cycle event into the engine's start, pause,
// focus, resume and shutdown calls, and each display-link callback into one frame.
//
// One controller per process (KolviAppControllerInstance). Main thread only.
// Misuse (startKolvi twice) is an assertion failure and ends the process.

#include "platform/hostkit/Application.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace eagl
{
    class Context;
}
namespace hk
{
    class DisplayLink;
    class View;
    class ViewController;
    class Window;
} // namespace hk
class DisplayConnection;
class GfxDevice;
struct RenderSurfaceGLES;
class KolviView;
class KolviViewControllerBase;
class RenderPluginDelegate;
struct KolviFrameStats;

// Names of the notifications the controller posts for plug-ins on the default centre, with
// itself as the object. Each value is its own name, so an observer may use either.
extern const char* const kKolviWillFinishLaunchingWithOptions;
extern const char* const kKolviDidReceiveLocalNotification;
extern const char* const kKolviOnOpenURL;
extern const char* const kKolviHandleEventsForBackgroundURLSession;

class KolviAppController : public hk::ApplicationDelegate
{
  public:
    KolviAppController();
    ~KolviAppController() override;

    bool willFinishLaunching(hk::Application&, const hk::Value& options) override;
    bool didFinishLaunching(hk::Application&, const hk::Value& options) override;
    void didBecomeActive(hk::Application&) override;
    void willResignActive(hk::Application&) override;
    void didEnterBackground(hk::Application&) override;
    void willEnterForeground(hk::Application&) override;
    void didReceiveMemoryWarning(hk::Application&) override;
    void willTerminate(hk::Application&) override;
    bool openURL(hk::Application&, const std::string& url, const hk::Value& options) override;
    bool continueUserActivity(hk::Application&, const std::string& webpageURL) override;
    // Posted for plug-ins as kKolviDidReceiveLocalNotification, then recorded for managed
    // code (iphone::AddReceivedLocalNotification).
    void didReceiveLocalNotification(hk::Application&, const hk::Value& notification) override;
    // Posted for plug-ins as kKolviHandleEventsForBackgroundURLSession with a one-entry
    // dictionary {identifier: the handler as a Callable}; the controller never calls the
    // handler itself: an observer that takes the session's events calls it.
    void handleEventsForBackgroundURLSession(hk::Application&, const std::string& identifier,
                                             std::function<void()> completionHandler) override;
    int supportedInterfaceOrientationsForWindow(hk::Application&, hk::Window* window) override;
    void willChangeStatusBarOrientation(hk::Application&, int orientation, double duration) override;

    // The engine's graphics, first scene, game UI and display link. A start-up failure
    // (here or in didFinishLaunching) ends the application with exit code 1 through the
    // end sequence instead of ending the process where it happened.
    void startKolvi();
    bool startupFailed() const { return m_StartupFailed; }
    // The view shown over the game while the application is inactive (none by default).
    virtual std::unique_ptr<hk::View> createSnapshotView();
    hk::View* snapshotView() const { return m_SnapshotView.get(); }
    // Puts the snapshot view over the game, once, when createSnapshotView makes one.
    void showSnapshotView();
    // Queued for the next run-loop turn: takes the snapshot view away and gives the
    // keyboard's input view back its first-responder place.
    void removeSnapshotView(hk::Application& app);
    // The launch step after the API choice: layer kind, window, engine view, display
    // manager and main display, then createUI and preStartKolvi.
    void createViews();
    // Subclass hooks (empty here): after the UI is made at launch; when the graphics
    // device is ready, just before the render delegate hears mainDisplayInited.
    virtual void preStartKolvi() {}
    virtual void shouldAttachRenderDelegate() {}
    // Rendering: API choice (4 Metal, 3 GLES 3, 2 GLES 2; 0 none) from the build
    // settings' device list, once (a second call is an assertion failure, then chooses
    // again). renderingAPI() asserts while nothing is selected; selectedRenderingAPI()
    // does not.
    void selectRenderingAPI();
    int renderingAPI() const;
    int selectedRenderingAPI() const { return m_RenderingAPI; }
    // Display-link rate for a target frame rate (≤ 0: the display's target rate), and
    // whether each frame ends with an extra input pass of the run loop.
    void callbackFramerateChange(int rate);
    bool hasDisplayLink() const { return m_DisplayLink != nullptr; }
    bool processesTouchEvents() const { return m_ProcessTouchEvents; }
    // The extra input pass: delivers input already pending, without waiting.
    void processTouchEvents();
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    // One frame; fromDisplayLink: a display-link frame (the host hooks run around its present).
    void repaint(bool fromDisplayLink);
    // Graphics device callbacks: initialised, and a frame to present (ignored while the
    // shell renders frames of its own or rendering is halted).
    void callbackGfxInited();
    void callbackPresent(const KolviFrameStats* stats);
    bool gfxInited() const { return m_GfxInited; }
    // Set around frames the shell renders itself (they are not presented). Read as the frame
    // starts: its present, on whichever thread it runs, follows what it was then.
    bool suppressPresent = false;

    // View handling (KolviAppController+ViewHandling.cpp). Orientations 1..4 as in
    // OrientationSupport.h; wrong values are assertion failures.
    std::unique_ptr<KolviView> createKolviView();
    std::unique_ptr<KolviViewControllerBase> createKolviViewControllerDefault();
    std::unique_ptr<KolviViewControllerBase> createKolviViewControllerForOrientation(int orientation);
    // Slot `orientation` (1..4), created on first need.
    KolviViewControllerBase* createRootViewControllerForOrientation(int orientation);
    // Slot 0 when the engine asks for automatic rotation, else the requested orientation's.
    KolviViewControllerBase* createRootViewController();
    void willStartWithViewController(hk::ViewController* controller);
    virtual void willTransitionToViewController(hk::ViewController* controller, hk::ViewController* previous) {}
    void didTransitionToViewController(hk::ViewController* controller, hk::ViewController* previous);
    void transitionToViewController(hk::ViewController* controller);
    void createUI();
    void showGameUI();
    // Applies a pending orientation request or allowed-set change (once per frame).
    void checkOrientationRequest();
    void orientInterface(int orientation);
    void orientKolvi(int orientation) { orientInterface(orientation); }
    void updateAppOrientation(int orientation);
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);
    hk::ViewController* topMostController() const;
    // Each non-empty slot, slot 0 first.
    void executeForEveryViewController(const std::function<void(hk::ViewController*)>& block) const;
    void notifyHideHomeButtonChange();
    void notifyDeferSystemGesturesChange();
    KolviViewControllerBase* viewControllerForOrientation(int slot) const;
    int interfaceOrientation() const { return m_CurOrientation; }

    hk::View* kolviView() const;
    KolviView* engineView() const { return m_View.get(); }
    hk::View* rootView() const { return m_RootView; }
    hk::DisplayLink* kolviDisplayLink() const { return m_DisplayLink.get(); }
    hk::ViewController* rootViewController() const { return m_RootController; }
    hk::Window* window() const { return m_Window.get(); }
    // The window is the one made at launch; a window handed in is ignored.
    void setWindow(hk::Window*) {}
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    // Whether the engine is paused; setting it pauses or resumes the engine as KolviPause does
    // (the scripts hear OnApplicationPause).
    bool paused() const;
    void setPaused(bool paused);
    eagl::Context* mainGLESContext() const { return m_Context.get(); }
    bool engineReady() const { return m_EngineReady; }
    bool renderingHalted() const { return m_RenderingHalted.load(std::memory_order_relaxed); }
    void haltRendering() { m_RenderingHalted = true; }
    uint64_t framesRendered() const { return m_Frames; }
    uint64_t displayLinkTicks() const { return m_Ticks; }

    // Replaces the process exit on a quit request.
    std::function<void()> quitHandler;
    // Optional observer of rendering events (shared: plug-ins may keep it too).
    std::shared_ptr<RenderPluginDelegate> renderDelegate;
    // Host hooks, with the display-link tick number (from 1). wantsCapture: as a frame
    // starts (main thread), whether the host takes its picture; such a frame is presented
    // before its tick ends. beforePresent and afterPresent: around the present of a
    // display-link frame (a capture may be requested before), with wantsCapture's answer
    // for that frame, on the thread that presents: the render thread when one owns the
    // device, which presents a frame while the main thread runs the next one. afterTick:
    // after every tick (main thread), also those in which rendering is halted.
    std::function<bool(uint64_t tick)> wantsCapture;
    std::function<void(uint64_t tick, bool capture)> beforePresent;
    std::function<void(uint64_t tick, bool capture)> afterPresent;
    std::function<void(uint64_t tick)> afterTick;

    // The engine frame of KolviRepaint (counts it).
    void runEngineFrame();

  private:
    void failStartup();
    // What the present of a frame needs to know of it, read as the frame starts.
    struct PresentTicket
    {
        uint64_t tick = 0;
        bool displayLinkFrame = false;
        bool suppressed = false;
        bool capture = false;
    };
    // The frame's ticket travels in order with its device calls: the thread that replays
    // them takes it (takePresentTicket, a device callback) just before the frame's own calls.
    void handOverPresentTicket(const PresentTicket& ticket);
    // The main thread's ticket of the moment: of the frame it runs, else of no frame.
    PresentTicket mainThreadTicket() const;
    static void takePresentTicket(GfxDevice& device, bool onDeviceThread);
    void takePresentTicket();

    hk::Application* m_App = nullptr;
    std::unique_ptr<eagl::Context> m_Context;
    // Controllers go before the view, the view before the window.
    std::unique_ptr<hk::Window> m_Window;
    std::unique_ptr<KolviView> m_View;
    std::unique_ptr<KolviViewControllerBase> m_ViewControllerForOrientation[5];
    std::unique_ptr<hk::View> m_SnapshotView;
    hk::View* m_RootView = nullptr;
    hk::ViewController* m_RootController = nullptr;
    DisplayConnection* m_MainDisplay = nullptr;
    std::unique_ptr<hk::DisplayLink> m_DisplayLink;
    int m_RenderingAPI = 0; // apiNone until selectRenderingAPI
    bool m_RenderingAPISelected = false;
    bool m_ProcessTouchEvents = false;
    int m_CurOrientation = 0;
    bool m_GfxInited = false;
    bool m_InDisplayLinkFrame = false;
    uint64_t m_Frames = 0;
    // Calls of the present callback (whether or not the frame was shown).
    std::atomic<uint64_t> m_PresentCallbacks{0};
    uint64_t m_Ticks = 0;
    // Tickets handed over and not yet taken, and the one of the frame being presented (the
    // presenting thread's).
    std::mutex m_TicketMutex;
    std::deque<PresentTicket> m_Tickets;
    PresentTicket m_Presenting;
    // Whether the host takes the picture of the frame the main thread runs (main thread only).
    bool m_FrameCapture = false;
    bool m_EngineReady = false;
    bool m_PausedBeforeResign = false;
    // A resign came and no activation since: a second resign keeps what the first found.
    bool m_ResignedSinceActive = false;
    std::atomic<bool> m_RenderingHalted{false};
    bool m_StartScheduled = false;
    bool m_StartupFailed = false;
    int m_StatusBarOrientationMask = 0;
};

extern KolviAppController* KolviAppControllerInstance;

// C entry points of the controller.
hk::ViewController* KolviGetRootViewController();
hk::View* KolviGetMainView();
void KolviDestroyDisplayLink();
void KolviQuit();
int KolviSelectedRenderingAPI();
// The main display surface's engine colour and depth surfaces (null before it exists).
RenderSurfaceGLES* KolviMainDisplayColorSurface();
RenderSurfaceGLES* KolviMainDisplayDepthSurface();
// The end of a frame's rendering on every display (display manager).
void KolviEndFrameRenderingCallback();
// The Metal framework bundle (null here) and the system device: the device exists only
// when the player was started with -force-metal and Metal was chosen.
void* KolviGetMetalBundle();
void* KolviGetMetalDevice();
// Called by the engine whenever scripts set the target frame rate.
void KolviFramerateChangeCallback(int32_t rate);
void KolviGfxInitedCallback();
void KolviDestroyDisplaySurfaces();
void KolviPresentCallback(const KolviFrameStats* stats);
void KolviInitMainScreenRenderingCallback();
eagl::Context* KolviGetMainGLESContext();
// One engine frame with the main display's context current (the frame loop, and frames
// the shell renders after rebuilding a surface).
void KolviRepaint();
// The engine view's content orientation.
int KolviCurrentOrientation();
// Named notifications with the controller / the root view controller as object.
void KolviPostAppNotification(const char* name, const hk::Value& userInfo);
void KolviPostViewNotification(const char* name);
// Ask every orientation controller to re-read its home-indicator / deferred-edge answer.
void KolviNotifyHideHomeButtonChange();
void KolviNotifyDeferSystemGesturesChange();

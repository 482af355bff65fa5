#pragma once
// The application controller: the delegate the program entry names. It owns the window,
// the engine view and its root controller, the GL context and main display surface, and
// the display link; it turns every life-cycle event into the engine's start, pause,
// focus, resume and shutdown calls, and each display-link callback into one frame.
//
// One controller per process (KolviAppControllerInstance). Main thread only.
// Misuse (startKolvi twice) is an assertion failure and ends the process.

#include "platform/hostkit/Application.h"

#include <cstdint>
#include <functional>
#include <memory>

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
    int supportedInterfaceOrientationsForWindow(hk::Application&, hk::Window* window) override;
    void willChangeStatusBarOrientation(hk::Application&, int orientation, double duration) override;

    void startKolvi();
    // Rendering: API choice (4 Metal, 3 GLES 3, 2 GLES 2; 0 none), display link, frames.
    void selectRenderingAPI();
    int renderingAPI() const { return m_RenderingAPI; }
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    // One frame; fromDisplayLink: a display-link frame (the host hooks run around its present).
    void repaint(bool fromDisplayLink);
    void showGameUI();

    hk::View* kolviView() const { return m_View.get(); }
    hk::DisplayLink* kolviDisplayLink() const { return m_DisplayLink.get(); }
    hk::ViewController* rootViewController() const { return m_RootController.get(); }
    hk::Window* window() const { return m_Window.get(); }
    bool engineReady() const { return m_EngineReady; }
    bool renderingHalted() const { return m_RenderingHalted; }
    void haltRendering() { m_RenderingHalted = true; }
    uint64_t framesRendered() const { return m_Frames; }
    uint64_t displayLinkTicks() const { return m_Ticks; }

    // Replaces the process exit on a quit request.
    std::function<void()> quitHandler;
    // Host hooks, with the display-link tick number (from 1): around the present of a
    // display-link frame (a capture may be requested before), and after every tick,
    // also those in which rendering is halted.
    std::function<void(uint64_t tick)> beforePresent;
    std::function<void(uint64_t tick)> afterPresent;
    std::function<void(uint64_t tick)> afterTick;

    // Display surface of the main display.
    void createSurface();
    void destroySurface();
    void presentSurface();

private:
    hk::Application* m_App = nullptr;
    std::unique_ptr<eagl::Context> m_Context;
    std::unique_ptr<hk::Window> m_Window;
    std::unique_ptr<hk::View> m_View;
    std::unique_ptr<hk::ViewController> m_RootController;
    std::unique_ptr<hk::DisplayLink> m_DisplayLink;
    int m_RenderingAPI = 0;
    unsigned m_Renderbuffer = 0;
    unsigned m_Framebuffer = 0;
    int m_SurfaceWidth = 0;
    int m_SurfaceHeight = 0;
    uint64_t m_Frames = 0;
    uint64_t m_Ticks = 0;
    bool m_EngineReady = false;
    bool m_PausedBeforeResign = false;
    bool m_RenderingHalted = false;
    bool m_StartScheduled = false;
    int m_StatusBarOrientationMask = 0;
};

extern KolviAppController* KolviAppControllerInstance;

// C entry points of the controller.
hk::ViewController* KolviGetRootViewController();
hk::View* KolviGetMainView();
void KolviDestroyDisplayLink();
void KolviQuit();
int KolviSelectedRenderingAPI();
void KolviGfxInitedCallback();
void KolviDestroyDisplaySurfaces();

#include "PlatformDependent/iPhonePlayer/KolviAppController.h"

#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/FullScreenMovie.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Threads/Thread.h"
#include "PlatformDependent/iPhonePlayer/GlesHelper.h"
#include "PlatformDependent/iPhonePlayer/Keyboard.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "PlatformDependent/iPhonePlayer/KolviViewControllerBase.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/Notifications.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"
#include "PlatformDependent/iPhonePlayer/RenderingAPISelection.h"
#include "PlatformDependent/iPhonePlayer/SplashScreen.h"
#include "PlatformDependent/iPhonePlayer/SensorsAndJoysticks.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "PlatformDependent/iPhonePlayer/KolviMain.h"
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "Runtime/Misc/BootConfigData.h"
#include "platform/metal/Device.h"

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Player/PlayerStartup.h"

#include "platform/eagl/Context.h"
#include "platform/eagl/Layer.h"
#include "platform/hostkit/Bundle.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/DisplayLink.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include <optional>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>

KolviAppController* KolviAppControllerInstance = nullptr;

const char* const kKolviWillFinishLaunchingWithOptions = "kKolviWillFinishLaunchingWithOptions";
const char* const kKolviDidReceiveLocalNotification = "kKolviDidReceiveLocalNotification";
const char* const kKolviOnOpenURL = "kKolviOnOpenURL";
const char* const kKolviHandleEventsForBackgroundURLSession = "kKolviHandleEventsForBackgroundURLSession";

namespace
{
    // The Metal device the shell made when the Metal device was asked for (else nil).
    mtl::Ref<mtl::Device> s_ShellMetalDevice;

    // Bundles baked without a device list get the host's order (OpenGL ES 3, then 2)
    // rather than OpenGL ES 2 alone.
    const int32_t kHostDeviceTypes[] = {kEngineDeviceOpenGLES3, kEngineDeviceOpenGLES2};

    // The touch back end's questions, answered by the shell: positions are measured in
    // the engine view and scaled to the screen manager's pixels.
    class ShellTouchInput : public TouchInputShellService
    {
      public:
        hk::View* MainView() override { return KolviGetMainView(); }
        bool ScreenSize(float& width, float& height) override
        {
            ScreenManager* sm = GetScreenManagerPtr();
            hk::View* v = KolviGetMainView();
            width = sm != nullptr ? float(sm->GetWidth()) : v != nullptr ? float(v->bounds().size.width) : 0.0f;
            height = sm != nullptr ? float(sm->GetHeight()) : v != nullptr ? float(v->bounds().size.height) : 0.0f;
            return true;
        }
        bool ForceTouchAvailable() override
        {
            const hk::Screen* screen = hk::Screen::Main();
            return screen != nullptr && screen->forceTouchCapability == hk::ForceTouchCapability::Available;
        }
        bool StylusSupported() override { return KolviIOSVersionFlag() != 0 && KolviDeviceGenerationFlag(); }
        bool MultipleTouchEnabled() override
        {
            hk::View* v = KolviGetMainView();
            return v != nullptr && v->multipleTouchEnabled;
        }
        bool LegacyInputDisabled() override
        {
            PlayerSettings* settings = GetPlayerSettingsOrNull();
            return settings != nullptr && settings->disableOldInputManagerSupport;
        }
    };

    void InstallShellInputHooks()
    {
        static ShellTouchInput s_TouchInput;
        TouchInputShellService::Set(&s_TouchInput);
    }

    void Puts(const char* line)
    {
        puts(line);
        fflush(stdout);
    }
} // namespace

KolviAppController::KolviAppController()
{
    KolviAppControllerInstance = this;
}

KolviAppController::~KolviAppController()
{
    destroyDisplayLink();
    // A start-up that failed before the game UI still shows the splash; its controller
    // names the window, which goes with this controller.
    HideSplashScreen();
    if (m_SnapshotView != nullptr)
        m_SnapshotView->removeFromSuperview();
    m_SnapshotView.reset();
    // The display surfaces hold GL objects of contexts in the main context's group.
    DisplayManager::Destroy();
    eagl::Context::SetCurrent(nullptr);
    for (auto& slot : m_ViewControllerForOrientation)
        slot.reset();
    m_RootController = nullptr;
    m_View.reset();
    if (KolviAppControllerInstance == this)
    {
        KolviAppControllerInstance = nullptr;
        // The Metal device the shell made for this controller's displays goes with them, so a
        // later controller starts from the device its own choice of API makes.
        s_ShellMetalDevice = mtl::Ref<mtl::Device>();
    }
}

hk::View* KolviAppController::kolviView() const
{
    return m_View.get();
}

bool KolviAppController::paused() const
{
    return iphone::IsPlayerPaused();
}

void KolviAppController::setPaused(bool paused)
{
    KolviPause(paused ? 1 : 0);
}

bool KolviAppController::willFinishLaunching(hk::Application&, const hk::Value& options)
{
    hk::NotificationCenter::Default().post(kKolviWillFinishLaunchingWithOptions, this, options);
    return true;
}

bool KolviAppController::didFinishLaunching(hk::Application& app, const hk::Value& options)
{
    m_App = &app;
    Puts("-> applicationDidFinishLaunching()");
    // A launch from a local notification records it before the engine starts.
    if (const hk::Value* notification = options.find("UIApplicationLaunchOptionsLocalNotificationKey"))
        iphone::AddReceivedLocalNotification(*notification);
    hk::Device& device = hk::Device::Current();
    if (!device.isGeneratingDeviceOrientationNotifications())
        device.beginGeneratingDeviceOrientationNotifications();
    if (!iphone::InitializeEngineNoGraphics(hk::Bundle::Main().path().c_str()))
    {
        // The application then runs its end sequence, which shuts down what started.
        failStartup();
        return false;
    }
    InstallShellInputHooks();
    selectRenderingAPI();
    createViews();
    // The keyboard delegate is made last, once the views and the user interface exist.
    KeyboardDelegate::Initialize();
    return true;
}

void KolviAppController::createViews()
{
    KolviRenderingView::InitializeForAPI(m_RenderingAPI);
    m_Window = std::make_unique<hk::Window>(hk::Screen::Main()->bounds());
    m_View = createKolviView();
    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance().mainDisplay();
    if (m_MainDisplay != nullptr)
        m_MainDisplay->createWithWindow(m_Window.get(), m_View.get());
    createUI();
    preStartKolvi();
}

void KolviAppController::didBecomeActive(hk::Application& app)
{
    Puts("-> applicationDidBecomeActive()");
    removeSnapshotView(app);
    m_ResignedSinceActive = false;
    if (m_EngineReady)
    {
        if (iphone::IsPlayerPaused() && !m_PausedBeforeResign)
        {
            iphone::QueueResumeMessage();
            KolviPause(0);
        }
        if (m_PausedBeforeResign && KolviIsFullScreenMoviePlaying())
            KolviTryResumeFullScreenMovie();
        iphone::SetFocus(1);
    }
    else if (!m_StartScheduled)
    {
        m_StartScheduled = true;
        app.runLoop().post([this] { startKolvi(); });
    }
    m_RenderingHalted = false;
}

void KolviAppController::startKolvi()
{
    if (m_EngineReady)
        hk::HandleAssertionFailure("-[KolviAppController startKolvi:]", "KolviAppController", 122,
                                   "[KolviAppController startKolvi:] called after Kolvi has been initialized");
    if (m_StartupFailed)
        return;
    if (!iphone::InitializeEngineGraphics())
    {
        failStartup();
        return;
    }
    DisplayManager::Instance().updateDisplayListCacheInKolvi();
    iphone::LoadFirstScene();
    showGameUI();
    createDisplayLink();
    iphone::SetFocus(1);
}

void KolviAppController::failStartup()
{
    m_StartupFailed = true;
    hk::Application* app = m_App != nullptr ? m_App : hk::Application::Shared();
    if (app != nullptr)
        app->requestTerminate(1);
}

void KolviAppController::willResignActive(hk::Application& app)
{
    Puts("-> applicationWillResignActive()");
    if (m_EngineReady)
    {
        iphone::SetFocus(0);
        // A second resign finds the game paused by the first; taking that for a pause of the
        // game's own would keep it paused after the next activation.
        if (!m_ResignedSinceActive)
            m_PausedBeforeResign = iphone::IsPlayerPaused();
        m_ResignedSinceActive = true;
        iphone::PauseFullScreenMovie();
        if (!iphone::IsPlayerPaused() && !iphone::UseCustomAppBackgroundBehavior())
        {
            iphone::QueuePauseMessage();
            repaint(false);
            KolviPause(1);
            // An activation that comes first clears the halt, and no snapshot is shown.
            app.runLoop().post(
                [this]
                {
                    if (m_RenderingHalted)
                        showSnapshotView();
                });
        }
    }
    m_RenderingHalted = true;
}

std::unique_ptr<hk::View> KolviAppController::createSnapshotView()
{
    return nullptr;
}

void KolviAppController::showSnapshotView()
{
    if (m_SnapshotView != nullptr)
        return;
    m_SnapshotView = createSnapshotView();
    if (m_SnapshotView != nullptr && m_RootView != nullptr)
        m_RootView->addSubview(m_SnapshotView.get());
}

void KolviAppController::removeSnapshotView(hk::Application& app)
{
    app.runLoop().post(
        [this]
        {
            if (m_SnapshotView == nullptr)
                return;
            m_SnapshotView->removeFromSuperview();
            m_SnapshotView.reset();
            // The snapshot took the keyboard's input view off the screen: an open keyboard
            // gets its typing back.
            if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
                keyboard->becomeFirstResponder();
        });
}

void KolviAppController::didEnterBackground(hk::Application&)
{
    Puts("-> applicationDidEnterBackground()");
}

void KolviAppController::willEnterForeground(hk::Application&)
{
    Puts("-> applicationWillEnterForeground()");
    if (m_EngineReady && m_View != nullptr)
        m_View->recreateRenderingSurfaceIfNeeded();
}

void KolviAppController::didReceiveMemoryWarning(hk::Application&)
{
    Puts("WARNING -> applicationDidReceiveMemoryWarning()");
    iphone::HandleMemoryWarning();
}

void KolviAppController::willTerminate(hk::Application&)
{
    Puts("-> applicationWillTerminate()");
    iphone::Shutdown();
    KolviCoreMotionStop();
}

bool KolviAppController::openURL(hk::Application&, const std::string& url, const hk::Value& options)
{
    hk::Value::DictionaryType entries;
    if (!url.empty())
    {
        entries["url"] = hk::Value::String(url);
        iphone::HandleDeepLink(url.c_str());
    }
    if (const hk::Value* source = options.find("sourceApplication"); source != nullptr && !source->isNull())
        entries["sourceApplication"] = *source;
    if (const hk::Value* annotation = options.find("annotation"); annotation != nullptr && !annotation->isNull())
        entries["annotation"] = *annotation;
    hk::Value info = hk::Value::Dictionary(std::move(entries));
    hk::NotificationCenter::Default().post(kKolviOnOpenURL, this, info);
    return true;
}

void KolviAppController::didReceiveLocalNotification(hk::Application&, const hk::Value& notification)
{
    hk::NotificationCenter::Default().post(kKolviDidReceiveLocalNotification, this, notification);
    iphone::AddReceivedLocalNotification(notification);
}

void KolviAppController::handleEventsForBackgroundURLSession(hk::Application&, const std::string& identifier,
                                                             std::function<void()> completionHandler)
{
    hk::Value::DictionaryType entries;
    entries[identifier] = hk::Value::Callable(std::move(completionHandler));
    hk::NotificationCenter::Default().post(kKolviHandleEventsForBackgroundURLSession, this,
                                           hk::Value::Dictionary(std::move(entries)));
}

bool KolviAppController::continueUserActivity(hk::Application&, const std::string& webpageURL)
{
    if (!webpageURL.empty())
        iphone::HandleDeepLink(webpageURL.c_str());
    return true;
}

int KolviAppController::supportedInterfaceOrientationsForWindow(hk::Application&, hk::Window* window)
{
    if (window == nullptr || window->rootViewController() == nullptr)
        return hk::kAllOrientationsMask;
    return window->rootViewController()->supportedInterfaceOrientations() | m_StatusBarOrientationMask;
}

void KolviAppController::willChangeStatusBarOrientation(hk::Application&, int orientation, double)
{
    m_StatusBarOrientationMask = 1 << orientation;
}

void KolviAppController::selectRenderingAPI()
{
    if (m_RenderingAPISelected)
        hk::HandleAssertionFailure("-[KolviAppController selectRenderingAPI]", "KolviAppController+Rendering", 142,
                                   "[KolviAppController selectRenderingApi] called twice");
    m_RenderingAPISelected = true;
    const BuildSettings* settings = GetBuildSettingsOrNull();
    std::vector<int> candidates =
        settings != nullptr && !settings->m_GraphicsAPIs.empty()
            ? KolviPreferredRenderingAPIs(settings->m_GraphicsAPIs.data(), settings->m_GraphicsAPIs.size())
            : KolviPreferredRenderingAPIs(kHostDeviceTypes, 2);
    // The Metal device is chosen only when asked for: the GPU layer has no system device
    // otherwise.
    if (GetBootConfigBool(GetBootConfig(), "force-metal", false))
    {
        candidates.insert(candidates.begin(), apiMetal);
        KolviSetMetalDeviceFactory(
            []
            {
                const mtl::DeviceConfig config;
                mtl::SetSystemDefaultDevice(&config);
                s_ShellMetalDevice = mtl::CreateSystemDefaultDevice();
                return bool(s_ShellMetalDevice);
            });
    }
    RenderingAPIProbes probes;
    probes.createGLES = [this](int api)
    {
        m_Context = eagl::Context::Create(api == apiOpenGLES3 ? eagl::API::GLES3 : eagl::API::GLES2);
        return m_Context != nullptr;
    };
    probes.createMetal = [] { return KolviCreateMetalSystemDefaultDevice(); };
    m_RenderingAPI = KolviSelectRenderingAPIFrom(candidates, probes);
}

int KolviAppController::renderingAPI() const
{
    if (m_RenderingAPI == apiNone)
        hk::HandleAssertionFailure("-[KolviAppController renderingAPI]", "KolviAppController+Rendering", 148,
                                   "[KolviAppController renderingAPI] called before [KolviAppController "
                                   "selectRenderingApi]");
    return m_RenderingAPI;
}

void KolviAppController::callbackFramerateChange(int rate)
{
    const hk::Screen* screen = hk::Screen::Main();
    int maxFps = screen != nullptr && screen->maximumFramesPerSecond() > 0 ? screen->maximumFramesPerSecond() : 60;
    KolviDisplayLinkTiming timing = KolviDisplayLinkTimingFor(rate, maxFps, KolviGetCPUCount());
    m_ProcessTouchEvents = timing.processTouchEvents;
    if (m_DisplayLink)
        m_DisplayLink->setPreferredFramesPerSecond(timing.preferredFramesPerSecond);
}

void KolviAppController::processTouchEvents()
{
    hk::Application* app = m_App != nullptr ? m_App : hk::Application::Shared();
    if (!m_ProcessTouchEvents || app == nullptr || app->ignoringInteractionEvents)
        return;
    app->runLoop().acceptInput();
}

void KolviAppController::createDisplayLink()
{
    if (m_DisplayLink)
        return;
    m_DisplayLink = std::make_unique<hk::DisplayLink>([this](hk::DisplayLink&) { repaintDisplayLink(); });
    // Scripts setting a target frame rate retime the link (ShellServices).
    callbackFramerateChange(-1);
    m_DisplayLink->addToRunLoop(m_App != nullptr ? m_App->runLoop() : hk::Application::Shared()->runLoop());
}

void KolviAppController::destroyDisplayLink()
{
    if (!m_DisplayLink)
        return;
    m_DisplayLink->invalidate();
    m_DisplayLink.reset();
}

void KolviAppController::repaintDisplayLink()
{
    ++m_Ticks;
    if (m_DisplayLink)
        m_DisplayLink->setPaused(true);
    if (!m_RenderingHalted && m_EngineReady)
    {
        repaint(true);
        processTouchEvents();
    }
    if (m_DisplayLink)
        m_DisplayLink->setPaused(false);
    if (afterTick)
        afterTick(m_Ticks);
}

void KolviAppController::repaint(bool fromDisplayLink)
{
    m_InDisplayLinkFrame = fromDisplayLink;
    checkOrientationRequest();
    if (m_View != nullptr)
    {
        m_View->recreateRenderingSurfaceIfNeeded();
        m_View->processKeyboard();
    }
    iphone::ProcessPendingPlatformRequests();
    // A full-screen movie shows while the engine is paused: its frames take the engine's.
    if (!iphone::IsPlayerPaused() || KolviIsFullScreenMoviePlaying())
        KolviRepaint();
    m_InDisplayLinkFrame = false;
}

namespace
{
    // The device client in front of a render thread that owns the device, else null.
    GfxDeviceClient* RenderThreadClient()
    {
        if (!HasGfxDevice() || !GetGfxDevice().IsDeviceClient() || IsRealGfxDeviceThread())
            return nullptr;
        return static_cast<GfxDeviceClient*>(&GetGfxDevice());
    }
} // namespace

void KolviAppController::takePresentTicket(GfxDevice&, bool onDeviceThread)
{
    if (onDeviceThread && KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->takePresentTicket();
}

void KolviAppController::takePresentTicket()
{
    std::lock_guard<std::mutex> lock(m_TicketMutex);
    if (m_Tickets.empty())
        return;
    m_Presenting = m_Tickets.front();
    m_Tickets.pop_front();
}

void KolviAppController::handOverPresentTicket(const PresentTicket& ticket)
{
    {
        std::lock_guard<std::mutex> lock(m_TicketMutex);
        m_Tickets.push_back(ticket);
    }
    if (HasGfxDevice())
        GetGfxDevice().InvokeWithDevice(&KolviAppController::takePresentTicket);
    else
        takePresentTicket();
}

void KolviAppController::runEngineFrame()
{
    iphone::UpdateSensorsAndJoysticks();
    const bool glesDevice = GetRealGfxDeviceGLES() != nullptr && HasGfxDevice();
    // A render thread presents the frame (and calls the present callback) when it replays
    // the frame's calls, while this thread goes on with the next frame: the present learns
    // of its frame from the ticket that travels with the calls.
    GfxDeviceClient* renderThreadClient = RenderThreadClient();
    m_FrameCapture = m_InDisplayLinkFrame && wantsCapture && wantsCapture(m_Ticks);
    const PresentTicket ticket = mainThreadTicket();
    handOverPresentTicket(ticket);
    if (m_MainDisplay != nullptr && m_MainDisplay->surface() != nullptr)
    {
        // The frame starts from the cleared render target (what is drawn goes over it). The
        // device called directly clears it when it is first used, so that a first camera
        // clearing all of it is the frame's only clear.
        KolviDisplaySurfaceBase* s = m_MainDisplay->surface();
        const bool clearOwed = glesDevice && s->renderColorBuffer != nullptr &&
                               SetClearedRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer);
        if (!clearOwed)
        {
            SetRenderTargetToDisplaySurfaces(s->renderColorBuffer, s->renderDepthBuffer);
            if (glesDevice && s->renderColorBuffer != nullptr)
                GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            else if (eagl::Context::Current() != nullptr && s->renderColorBuffer != nullptr)
            {
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        }
    }
    const uint64_t presentedBefore = m_PresentCallbacks.load();
    const uint32_t presentsWrittenBefore = renderThreadClient != nullptr ? renderThreadClient->GetPresentCount() : 0;
    if (KolviIsFullScreenMoviePlaying())
        iphone::DrawFullScreenMovieFrame();
    else
        iphone::PlayerLoopFrameEntry(nullptr, 0);
    // The frame may have shut the engine down (quit request).
    if (!IsEngineRuntimeStarted())
        return;
    ++m_Frames;
    // The frame may have handed the device back to this thread (engine shutdown).
    if (renderThreadClient != RenderThreadClient())
        renderThreadClient = nullptr;
    // The host reads a captured frame's picture when the tick ends: it is presented first.
    if (renderThreadClient != nullptr && ticket.capture)
        renderThreadClient->FlushRendering();
    // Every frame is presented once: by the engine's own present (the OpenGL ES and Metal
    // devices call the present callback; through a render thread, once it has replayed the
    // present the frame wrote), else here. The null device has no present of its own.
    if (renderThreadClient != nullptr ? renderThreadClient->GetPresentCount() != presentsWrittenBefore
                                      : m_PresentCallbacks.load() != presentedBefore)
        return;
    if (glesDevice && HasGfxDevice())
        PlayerPresentFrame();
    else
    {
        // The shell's present touches the device: borrowed from a render thread.
        GfxRealDeviceScope borrow;
        PresentFrameHookGLES();
    }
}

void KolviAppController::callbackGfxInited()
{
    if (m_RenderingAPI == apiOpenGLES2 || m_RenderingAPI == apiOpenGLES3)
        InitRenderingGLES();
    KolviInitMainScreenRenderingCallback();
    m_GfxInited = true;
    shouldAttachRenderDelegate();
    if (renderDelegate != nullptr)
        renderDelegate->mainDisplayInited(m_MainDisplay != nullptr ? m_MainDisplay->surface() : nullptr);
    if (m_View != nullptr)
        m_View->recreateRenderingSurface();
    if (m_MainDisplay != nullptr && m_MainDisplay->surface() != nullptr)
        m_MainDisplay->surface()->captureEnabled = 1;
}

KolviAppController::PresentTicket KolviAppController::mainThreadTicket() const
{
    PresentTicket ticket;
    ticket.tick = m_Ticks;
    ticket.displayLinkFrame = m_InDisplayLinkFrame;
    ticket.suppressed = suppressPresent;
    ticket.capture = m_InDisplayLinkFrame && m_FrameCapture;
    return ticket;
}

void KolviAppController::callbackPresent(const KolviFrameStats*)
{
    // On the thread that presents: the main thread, or the render thread while the main
    // thread runs the next frame. The render thread reads of the frame what its ticket
    // says; the main thread presents now, also outside a frame, as things stand.
    ++m_PresentCallbacks;
    const PresentTicket ticket = Thread::CurrentThreadIsMainThread() ? mainThreadTicket() : m_Presenting;
    if (ticket.suppressed || m_RenderingHalted)
        return;
    if (ticket.displayLinkFrame && beforePresent)
        beforePresent(ticket.tick, ticket.capture);
    DisplayManager::Instance().present();
    if (ticket.displayLinkFrame && afterPresent)
        afterPresent(ticket.tick, ticket.capture);
}

hk::ViewController* KolviGetRootViewController()
{
    return KolviAppControllerInstance != nullptr ? KolviAppControllerInstance->rootViewController() : nullptr;
}

hk::View* KolviGetMainView()
{
    return KolviAppControllerInstance != nullptr ? KolviAppControllerInstance->kolviView() : nullptr;
}

void KolviDestroyDisplayLink()
{
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->destroyDisplayLink();
}

void KolviQuit()
{
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->haltRendering();
    if (KolviAppControllerInstance != nullptr && KolviAppControllerInstance->quitHandler)
    {
        KolviAppControllerInstance->quitHandler();
        return;
    }
    exit(0);
}

int KolviSelectedRenderingAPI()
{
    return KolviAppControllerInstance != nullptr ? KolviAppControllerInstance->selectedRenderingAPI() : apiNone;
}

RenderSurfaceGLES* KolviMainDisplayColorSurface()
{
    KolviAppController* app = KolviAppControllerInstance;
    DisplayConnection* main = app != nullptr ? app->mainDisplay() : nullptr;
    return main != nullptr && main->surface() != nullptr ? main->surface()->renderColorBuffer : nullptr;
}

RenderSurfaceGLES* KolviMainDisplayDepthSurface()
{
    KolviAppController* app = KolviAppControllerInstance;
    DisplayConnection* main = app != nullptr ? app->mainDisplay() : nullptr;
    return main != nullptr && main->surface() != nullptr ? main->surface()->renderDepthBuffer : nullptr;
}

void KolviEndFrameRenderingCallback()
{
    DisplayManager::Instance().endFrameRendering();
}

void* KolviGetMetalBundle()
{
    return nullptr;
}

void* KolviGetMetalDevice()
{
    return s_ShellMetalDevice.get();
}

void KolviFramerateChangeCallback(int32_t rate)
{
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->callbackFramerateChange(rate);
}

void KolviGfxInitedCallback()
{
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->callbackGfxInited();
}

void KolviPresentCallback(const KolviFrameStats* stats)
{
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->callbackPresent(stats);
}

void KolviInitMainScreenRenderingCallback()
{
    if (KolviAppControllerInstance != nullptr && KolviAppControllerInstance->mainDisplay() != nullptr)
        KolviAppControllerInstance->mainDisplay()->initRendering();
}

eagl::Context* KolviGetMainGLESContext()
{
    return KolviAppControllerInstance != nullptr ? KolviAppControllerInstance->mainGLESContext() : nullptr;
}

void KolviRepaint()
{
    KolviAppController* app = KolviAppControllerInstance;
    if (app == nullptr)
        return;
    DisplayConnection* main = app->mainDisplay();
    // The frame's commands go to the render thread when one owns the device: its context
    // stays there.
    const bool renderThread = HasGfxDevice() && GetGfxDevice().IsDeviceClient() && !IsRealGfxDeviceThread();
    std::optional<GLESContextScope> scope;
    if (!renderThread)
        scope.emplace(main != nullptr ? main->surface() : nullptr);
    app->runEngineFrame();
}

int KolviCurrentOrientation()
{
    KolviAppController* app = KolviAppControllerInstance;
    return app != nullptr && app->engineView() != nullptr ? app->engineView()->contentOrientation() : 0;
}

void KolviPostAppNotification(const char* name, const hk::Value& userInfo)
{
    hk::NotificationCenter::Default().post(name, KolviAppControllerInstance, userInfo);
}

void KolviPostViewNotification(const char* name)
{
    hk::NotificationCenter::Default().post(name, KolviGetRootViewController());
}

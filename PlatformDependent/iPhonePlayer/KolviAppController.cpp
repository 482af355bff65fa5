#include "PlatformDependent/iPhonePlayer/KolviAppController.h"

#include "PlatformDependent/iPhonePlayer/GfxDeviceNull.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"

#include "Runtime/Misc/PlayerStartup.h"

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

#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>

KolviAppController* KolviAppControllerInstance = nullptr;

namespace
{
    // The engine's frame rate until scripts set a target.
    const int kDefaultFramesPerSecond = 30;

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
    destroySurface();
    if (KolviAppControllerInstance == this)
        KolviAppControllerInstance = nullptr;
}

bool KolviAppController::willFinishLaunching(hk::Application&, const hk::Value& options)
{
    hk::NotificationCenter::Default().post("kKolviWillFinishLaunchingWithOptions", this, options);
    return true;
}

bool KolviAppController::didFinishLaunching(hk::Application& app, const hk::Value&)
{
    m_App = &app;
    Puts("-> applicationDidFinishLaunching()");
    hk::Device& device = hk::Device::Current();
    if (!device.isGeneratingDeviceOrientationNotifications())
        device.beginGeneratingDeviceOrientationNotifications();
    iphone::InitializeEngineNoGraphics(hk::Bundle::Main().path().c_str());
    selectRenderingAPI();

    m_Window = std::make_unique<hk::Window>(hk::Screen::Main()->bounds());
    m_View = std::make_unique<hk::View>(m_Window->bounds());
    m_View->setContentScaleFactor(hk::Screen::Main()->scale());
    m_View->setLayerKind(m_RenderingAPI == 2 || m_RenderingAPI == 3 ? hk::LayerKind::GLES : hk::LayerKind::None);
    m_RootController = std::make_unique<hk::ViewController>();
    m_RootController->setView(m_View.get());
    return true;
}

void KolviAppController::didBecomeActive(hk::Application& app)
{
    Puts("-> applicationDidBecomeActive()");
    if (m_EngineReady)
    {
        if (iphone::IsPlayerPaused() && !m_PausedBeforeResign)
        {
            iphone::QueueResumeMessage();
            KolviPause(0);
        }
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
    iphone::InitializeEngineGraphics();
    iphone::LoadFirstScene();
    showGameUI();
    createDisplayLink();
    iphone::SetFocus(1);
}

void KolviAppController::showGameUI()
{
    m_Window->setRootViewController(m_RootController.get());
    m_Window->makeKeyAndVisible();
    createSurface();
    m_EngineReady = true;
}

void KolviAppController::willResignActive(hk::Application& app)
{
    Puts("-> applicationWillResignActive()");
    if (m_EngineReady)
    {
        iphone::SetFocus(0);
        m_PausedBeforeResign = iphone::IsPlayerPaused();
        if (!m_PausedBeforeResign)
        {
            iphone::QueuePauseMessage();
            repaint(false);
            KolviPause(1);
        }
    }
    m_RenderingHalted = true;
}

void KolviAppController::didEnterBackground(hk::Application&)
{
    Puts("-> applicationDidEnterBackground()");
}

void KolviAppController::willEnterForeground(hk::Application&)
{
    Puts("-> applicationWillEnterForeground()");
    if (m_EngineReady && m_View != nullptr && m_View->glLayer() != nullptr &&
        (m_View->glLayer()->pixelWidth() != m_SurfaceWidth || m_View->glLayer()->pixelHeight() != m_SurfaceHeight))
        createSurface();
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
}

bool KolviAppController::openURL(hk::Application&, const std::string& url, const hk::Value& options)
{
    hk::Value::DictionaryType entries;
    entries["url"] = hk::Value::String(url);
    hk::Value info = hk::Value::Dictionary(std::move(entries));
    hk::NotificationCenter::Default().post("kKolviOnOpenURL", this, info);
    return true;
}

bool KolviAppController::continueUserActivity(hk::Application&, const std::string&)
{
    return true;
}

int KolviAppController::supportedInterfaceOrientationsForWindow(hk::Application&, hk::Window* window)
{
    if (window == nullptr || window->rootViewController() == nullptr)
        return 30;
    return window->rootViewController()->supportedInterfaceOrientations() | m_StatusBarOrientationMask;
}

void KolviAppController::willChangeStatusBarOrientation(hk::Application&, int orientation, double)
{
    m_StatusBarOrientationMask = 1 << orientation;
}

void KolviAppController::selectRenderingAPI()
{
    // The engine's preferred list: Metal, then OpenGL ES 3, then 2. The Metal layer is
    // not present on this host, so the first GL context that can be made decides.
    m_Context = eagl::Context::Create(eagl::API::GLES3);
    if (m_Context)
    {
        m_RenderingAPI = 3;
        return;
    }
    m_Context = eagl::Context::Create(eagl::API::GLES2);
    m_RenderingAPI = m_Context ? 2 : 0;
}

void KolviAppController::createSurface()
{
    if (m_Context == nullptr || m_View == nullptr || m_View->glLayer() == nullptr)
        return;
    eagl::Context::SetCurrent(m_Context.get());
    if (m_Renderbuffer == 0)
        glGenRenderbuffers(1, &m_Renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
    m_Context->renderbufferStorage(GL_RENDERBUFFER, m_View->glLayer());
    if (m_Framebuffer == 0)
        glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
    m_SurfaceWidth = m_View->glLayer()->storageWidth();
    m_SurfaceHeight = m_View->glLayer()->storageHeight();
}

void KolviAppController::destroySurface()
{
    if (m_Context == nullptr)
        return;
    eagl::Context::SetCurrent(m_Context.get());
    if (m_Framebuffer != 0)
        glDeleteFramebuffers(1, &m_Framebuffer);
    if (m_Renderbuffer != 0)
        glDeleteRenderbuffers(1, &m_Renderbuffer);
    m_Framebuffer = m_Renderbuffer = 0;
    eagl::Context::SetCurrent(nullptr);
}

void KolviAppController::presentSurface()
{
    if (m_Context == nullptr || m_Renderbuffer == 0)
        return;
    eagl::Context::SetCurrent(m_Context.get());
    glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffer);
    m_Context->presentRenderbuffer(GL_RENDERBUFFER);
}

void KolviAppController::createDisplayLink()
{
    if (m_DisplayLink)
        return;
    m_DisplayLink = std::make_unique<hk::DisplayLink>([this](hk::DisplayLink&) { repaintDisplayLink(); });
    m_DisplayLink->setPreferredFramesPerSecond(kDefaultFramesPerSecond);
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
    if (!m_RenderingHalted && m_EngineReady)
        repaint(true);
    if (afterTick)
        afterTick(m_Ticks);
}

void KolviAppController::repaint(bool fromDisplayLink)
{
    if (m_View != nullptr && m_View->glLayer() != nullptr &&
        (m_View->glLayer()->pixelWidth() != m_SurfaceWidth || m_View->glLayer()->pixelHeight() != m_SurfaceHeight))
        createSurface();
    iphone::ProcessPendingPlatformRequests();
    iphone::UpdateSensorsAndJoysticks();
    if (m_Framebuffer != 0)
    {
        // The null device draws nothing: the frame is the cleared surface.
        eagl::Context::SetCurrent(m_Context.get());
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, m_SurfaceWidth, m_SurfaceHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    iphone::PlayerLoopFrameEntry(nullptr, 0);
    // The frame may have shut the engine down (quit request).
    if (!IsEngineRuntimeStarted())
        return;
    ++m_Frames;
    if (fromDisplayLink && beforePresent)
        beforePresent(m_Ticks);
    presentSurface();
    if (fromDisplayLink && afterPresent)
        afterPresent(m_Ticks);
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
    return KolviAppControllerInstance != nullptr ? KolviAppControllerInstance->renderingAPI() : 0;
}

void KolviGfxInitedCallback()
{
}

void KolviDestroyDisplaySurfaces()
{
    if (KolviAppControllerInstance != nullptr)
        KolviAppControllerInstance->destroySurface();
}

/*
 * Owns one DisplayConnection per connected screen and takes each from screen to window, view,
 * rendering surface and presented frame. The DisplayManager singleton follows connect and
 * disconnect notifications and passes the ordered screen list to the display table, which calls
 * back into KolviActivateScreenForRendering when it needs a size. A surface is either Metal or
 * OpenGL ES; its api field decides which cast is valid, and nearly every step here branches on it.
 * Resolution requests are only noted, then carried out at the end of present. The free functions
 * at the end are the engine's way in, and several of them create the manager or build a surface on
 * demand.
 */
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/ShellStartupServices.h"

#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "Runtime/GfxDevice/metal/FramebufferDepthMemoryless.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "PlatformDependent/iPhonePlayer/GlesHelper.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/KolviView.h"
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"

#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/QualitySettings.h"

#include "platform/eagl/Context.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/Window.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
    DisplayManager* s_Instance = nullptr;

    // Null gives false, so a false result alone does not prove an OpenGL ES surface. Callers that
    // go on to cast to the GLES type need their own null check.
    bool IsMetal(const KolviDisplaySurfaceBase* s)
    {
        return s != nullptr && s->api == apiMetal;
    }

    void DisplayAssert(const char* method, int line, const char* text)
    {
        hk::HandleAssertionFailure(method, "DisplayManager", line, text);
    }

    // Whether the surface is built: a Metal surface has its layer, an OpenGL ES one its
    // system buffers. A built surface keeps the resolution it was given.
    bool SurfaceBuilt(const KolviDisplaySurfaceBase* s)
    {
        if (s == nullptr)
            return false;
        if (IsMetal(s))
            return bool(static_cast<const KolviDisplaySurfaceMTL*>(s)->layer);
        return static_cast<const KolviDisplaySurfaceGLES*>(s)->systemFramebuffer != 0;
    }

    void PrepareDisplayForRendering(DisplayConnection* display)
    {
        // A secondary display gets its window and view here on first use. The main display must
        // already have been given its own through createWithWindow, because createView refuses the
        // main screen.
        if (display->view() == nullptr)
            display->createView(true);
        if (SurfaceBuilt(display->surface()))
            return;
        // Sizes of -1 make the render target follow the system size, so a display nobody has set a
        // resolution for renders at its native size.
        display->recreateSurface(KolviDefaultRenderingSurfaceParams(-1, -1));
        DisplayConnection* main = DisplayManager::Instance().mainDisplay();
        if (main != nullptr && main->surface() != nullptr && !IsMetal(main->surface()))
        {
            // Building another display's surface can leave that display's context current. The
            // main display's context is made current again, both in EAGL and in the engine's own
            // record, so that later GL calls do not land in the wrong one.
            eagl::Context* ctx = static_cast<KolviDisplaySurfaceGLES*>(main->surface())->context;
            eagl::Context::SetCurrent(ctx);
            KolviGLESSetCurrentContext(ctx);
        }
    }

    // The screen's surface, built for rendering first; null for an unknown screen.
    const KolviDisplaySurfaceBase* PreparedSurfaceOf(hk::Screen* screen)
    {
        DisplayConnection* d = screen != nullptr ? DisplayManager::Instance().display(screen) : nullptr;
        if (d == nullptr)
            return nullptr;
        PrepareDisplayForRendering(d);
        // Can still be null after preparation, for instance when Metal is selected but there is no
        // Metal device, so callers test the result.
        return d->surface();
    }

    void WriteSize(unsigned w, unsigned h, int* width, int* height)
    {
        // Either output may be null when the caller wants only one dimension.
        if (width != nullptr)
            *width = int(w);
        if (height != nullptr)
            *height = int(h);
    }
} // namespace

// ---------------------------------------------------------------------------------
// DisplayConnection

SurfaceRebuilds TakeSurfaceParams(KolviDisplaySurfaceBase& s, const RenderingSurfaceParams& p, uint32_t systemWidth,
                                  uint32_t systemHeight, bool msaaSupported, bool systemMissing)
{
    // All comparisons read the old values in s, so they must stay ahead of the assignments below;
    // moved after them, they would find no change and no buffer would be rebuilt.
    const bool systemChanged = systemWidth != s.systemWidth || systemHeight != s.systemHeight;
    const bool msaaChanged = msaaSupported && p.msaaSampleCount != s.sampleCount;
    // A size of 0 or less means the target follows the system size. With system 1280x720 and
    // target 640x360, a request of -1, -1 finds 640 != 1280 and rebuilds colour and depth but not
    // the system buffers; a request of 640x360 changes nothing.
    const bool targetChanged = (p.renderW > 0 && uint32_t(p.renderW) != s.targetWidth) ||
                               (p.renderH > 0 && uint32_t(p.renderH) != s.targetHeight) ||
                               (p.renderW <= 0 && s.targetWidth != s.systemWidth) ||
                               (p.renderH <= 0 && s.targetHeight != s.systemHeight);
    const bool cvChanged = p.useCVTextureCache != s.useCoreVideoCache;
    const bool depthSettingsChanged =
        p.disableDepthAndStencil != s.noDepthStencil || p.metalMemorylessDepth != s.memorylessDepth;
    s.systemWidth = systemWidth;
    s.systemHeight = systemHeight;
    s.targetWidth = p.renderW > 0 ? uint32_t(p.renderW) : systemWidth;
    s.targetHeight = p.renderH > 0 ? uint32_t(p.renderH) : systemHeight;
    // Without multisampling support the count is stored as 0 and msaaChanged stays false, so
    // asking for 4 samples again and again does not rebuild the buffers each time.
    s.sampleCount = msaaSupported ? p.msaaSampleCount : 0;
    s.srgb = p.srgb;
    s.wideColor = p.wideColor;
    s.noDepthStencil = p.disableDepthAndStencil;
    s.useCoreVideoCache = p.useCVTextureCache;
    s.memorylessDepth = p.metalMemorylessDepth;
    // Buffers that still fit are kept: a rebuilt buffer would lose what was drawn into it, and
    // a same-size request costs nothing.
    return SurfaceRebuilds{systemChanged || systemMissing, targetChanged || systemChanged || msaaChanged || cvChanged,
                           targetChanged || systemChanged || msaaChanged || depthSettingsChanged};
}

DisplayConnection::DisplayConnection(hk::Screen* screen) : m_Screen(screen)
{
    if (screen != nullptr)
    {
        screen->overscanCompensation = 2;
        // A first value only: once there is a view, createWithWindow and recreateSurface replace
        // it with the view's size in pixels.
        m_ScreenSize = screen->currentModeSize();
    }
}

DisplayConnection::~DisplayConnection()
{
    // The surface goes before the view and window it was built on, and the view before the window
    // that may hold it as a subview.
    destroySurface();
    m_OwnedView.reset();
    m_OwnedWindow.reset();
}

void DisplayConnection::destroySurface()
{
    if (m_Surface == nullptr)
        return;
    if (IsMetal(m_Surface))
    {
        // The Metal destroy function takes the whole surface, so this path must not reach the free
        // below, which pairs with the calloc in initRendering.
        KolviDestroyDisplaySurfaceMTL(static_cast<KolviDisplaySurfaceMTL*>(m_Surface));
        m_Surface = nullptr;
        return;
    }
    {
        KolviDisplaySurfaceGLES* s = static_cast<KolviDisplaySurfaceGLES*>(m_Surface);
        if (s->context != nullptr)
        {
            {
                // GL objects can be deleted only while their context is current. The inner block
                // ends the scope before the context itself is deleted.
                GLESContextScope scope(s);
                ReleaseDrawableBuffersGLES(s);
                ReleaseTargetBuffersGLES(s);
                ReleaseDepthBuffersGLES(s);
                ReleaseEngineSurfacesGLES(s);
            }
            // The engine's records of this context are dropped while the pointer is still valid,
            // so no later lookup can match a context that is gone.
            gles::ForgetContext(s->context);
            ForgetDeviceContextGLES(s->context);
            delete s->context;
        }
        else
            ReleaseEngineSurfacesGLES(s);
    }
    free(m_Surface);
    m_Surface = nullptr;
}

// Stores the window and view without owning them. For the main display they belong to the caller;
// createView passes in the pair it keeps in m_OwnedWindow and m_OwnedView.
void DisplayConnection::createWithWindow(hk::Window* window, hk::View* view)
{
    m_Window = window;
    m_View = view;
    if (view != nullptr)
    {
        const hk::Size b = view->layerBounds().size;
        const double scale = view->contentScaleFactor();
        // Points are rounded before scaling, so a width of 375.4 at scale 2 gives 750 pixels, not
        // 750.8.
        m_ScreenSize = hk::Size{std::round(b.width) * scale, std::round(b.height) * scale};
    }
}

void DisplayConnection::createView(bool renderingView, bool showRightAway)
{
    if (m_Screen == hk::Screen::Main())
    {
        DisplayAssert("-[DisplayConnection createView:showRightAway:]", 86,
                      "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
        return;
    }
    // A display that already has a view keeps it, so repeated calls are harmless and the first
    // call's renderingView choice stands.
    if (m_View != nullptr)
        return;
    const hk::Rect frame = m_Screen != nullptr ? m_Screen->bounds() : hk::Rect{};
    m_OwnedWindow = std::make_unique<hk::Window>(frame);
    m_OwnedWindow->setScreen(m_Screen);
    if (renderingView)
        m_OwnedView = std::make_unique<KolviRenderingView>(frame);
    else
        m_OwnedView = std::make_unique<hk::View>(frame);
    m_OwnedView->setContentScaleFactor(KolviScreenContentScale(m_Screen));
    createWithWindow(m_OwnedWindow.get(), m_OwnedView.get());
    if (showRightAway)
    {
        m_OwnedWindow->addSubview(m_OwnedView.get());
        m_OwnedWindow->setVisible(true);
    }
}

// Hiding also detaches the window from its screen, and showing attaches it again. Does nothing
// until the display has a window.
void DisplayConnection::shouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->setVisible(show);
    m_Window->setScreen(show ? m_Screen : nullptr);
}

// Creates the surface object but not its buffers, and does nothing if there is one, so
// recreateSurface can call it every time. If Metal is selected and no device exists, m_Surface
// stays null.
void DisplayConnection::initRendering()
{
    if (m_Surface != nullptr)
        return;
    const int api = KolviSelectedRenderingAPI();
    if (api == apiMetal)
    {
        mtl::Device* device = static_cast<mtl::Device*>(KolviGetMetalDevice());
        if (device == nullptr)
            return;
        KolviDisplaySurfaceMTL* s = KolviCreateDisplaySurfaceMTL(mtl::Make<qc::MetalLayer>().get(), device);
        s->mainDisplay = m_Screen == hk::Screen::Main();
        // Only the main display gets the hooks; present later tests the same mainDisplay flag to
        // choose how the drawable is shown.
        if (s->mainDisplay)
            InstallMetalDisplayHooks(s);
        m_Surface = s;
        return;
    }
    // Zeroed memory matters: systemFramebuffer == 0 marks the surface as not built, and the zero
    // sizes make the first recreateSurface see every real size as a change.
    auto* s = static_cast<KolviDisplaySurfaceGLES*>(calloc(1, sizeof(KolviDisplaySurfaceGLES)));
    s->layer = m_View != nullptr ? m_View->glLayer() : nullptr;
    s->context = CreateSharedGLESContext(KolviGetMainGLESContext(), api);
    // Records the API the context really has, which may differ from the one asked for; later
    // capability checks use this value.
    s->api = s->context != nullptr ? int(s->context->api()) : api;
    m_Surface = s;
}

// Asserts and returns null both when there is no surface and when it is a Metal one, so callers
// must be ready for null.
KolviDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    if (m_Surface == nullptr || m_Surface->api == apiMetal)
    {
        DisplayAssert("-[DisplayConnection surfaceGLES]", 0, "_surface->api != apiMetal");
        return nullptr;
    }
    return static_cast<KolviDisplaySurfaceGLES*>(m_Surface);
}

KolviDisplaySurfaceMTL* DisplayConnection::surfaceMTL() const
{
    if (m_Surface == nullptr || m_Surface->api != apiMetal)
    {
        DisplayAssert("-[DisplayConnection surfaceMTL]", 0, "_surface->api == apiMetal");
        return nullptr;
    }
    return reinterpret_cast<KolviDisplaySurfaceMTL*>(m_Surface);
}

// Brings the surface in line with p, creating it first if needed and rebuilding only what no
// longer fits. Both branches measure the view afresh, so a changed view size or scale is picked up
// here, and both end by invalidating the display's slot so that the table reads the new size.
void DisplayConnection::recreateSurface(const RenderingSurfaceParams& p)
{
    initRendering();
    if (m_Surface == nullptr)
        return;
    if (IsMetal(m_Surface))
    {
        const double scale = m_View != nullptr ? float(m_View->contentScaleFactor()) : 1.0;
        const hk::Size bounds = m_View != nullptr ? m_View->layerBounds().size : hk::Size{};
        m_ScreenSize = hk::Size{bounds.width * scale, bounds.height * scale};
        if (RecreateSurfaceMTL(static_cast<KolviDisplaySurfaceMTL*>(m_Surface), p, uint32_t(m_ScreenSize.width),
                               uint32_t(m_ScreenSize.height)))
            ++m_Rebuilds.engine;
        iphone::InvalidateDisplay(m_Screen);
        return;
    }
    KolviDisplaySurfaceGLES* s = static_cast<KolviDisplaySurfaceGLES*>(m_Surface);

    const double scale = m_View != nullptr ? float(m_View->contentScaleFactor()) : 1.0;
    const hk::Size bounds = m_View != nullptr ? m_View->layerBounds().size : hk::Size{};
    m_ScreenSize = hk::Size{bounds.width * scale, bounds.height * scale};
    // The conversion drops fractions: a view 33.3 points wide at scale 3 measures 99.9 and gives a
    // 99 pixel system width.
    const uint32_t systemW = uint32_t(m_ScreenSize.width), systemH = uint32_t(m_ScreenSize.height);

    // A missing system framebuffer forces the system rebuild even when no size changed, which
    // covers drawable buffers that were released since the last call.
    const SurfaceRebuilds rebuilds =
        TakeSurfaceParams(*s, p, systemW, systemH, KolviMultisamplingSupported(s->api), s->systemFramebuffer == 0);
    const bool rebuildSystem = rebuilds.system, rebuildColor = rebuilds.color, rebuildDepth = rebuilds.depth;
    if (rebuildSystem || rebuildColor || rebuildDepth)
    {
        // Drawable, then target, then depth, then the engine's surfaces, which are built last so
        // that they describe the finished buffers.
        if (rebuildSystem)
            BuildDrawableBuffersGLES(s);
        if (rebuildColor)
            BuildTargetBuffersGLES(s);
        // With neither a target nor an MSAA framebuffer, depth has no framebuffer of its own to
        // stay with, so new system buffers bring a depth rebuild as well.
        if (rebuildDepth || (rebuildSystem && s->targetFramebuffer == 0 && s->msaaFramebuffer == 0))
            BuildDepthBuffersGLES(s);
        BuildEngineSurfacesGLES(s);
        ++m_Rebuilds.engine;
        // Each bool adds 0 or 1, so these count the parts asked for one by one, while engine
        // counts every call that rebuilt something.
        m_Rebuilds.system += rebuildSystem;
        m_Rebuilds.color += rebuildColor;
        m_Rebuilds.depth += rebuildDepth;
    }
    iphone::InvalidateDisplay(m_Screen);
}

void DisplayConnection::present()
{
    // A Metal main display resolves onto its drawable and presents it with the frame's
    // command buffer; other displays queue their drawable on their own queue.
    if (m_Surface != nullptr && IsMetal(m_Surface))
    {
        KolviDisplaySurfaceMTL* s = static_cast<KolviDisplaySurfaceMTL*>(m_Surface);
        if (s->mainDisplay)
        {
            ResolveForPresentMTL(s);
            PresentMTL(s);
        }
        else
            QueueDrawablePresentMTL(s);
    }
    if (m_Surface != nullptr && !IsMetal(m_Surface))
    {
        KolviDisplaySurfaceGLES* s = static_cast<KolviDisplaySurfaceGLES*>(m_Surface);
        PreparePresentGLES(s);
        PresentRenderbufferGLES(s);
    }
    // Runs after the present, so the frame already drawn at the old size is shown before its
    // buffers are replaced. A request made before there is a surface waits here until one exists.
    if (m_NeedRecreateSurface && m_Surface != nullptr)
    {
        RenderingSurfaceParams p;
        p.msaaSampleCount = m_Surface->sampleCount;
        p.renderW = int32_t(m_RequestedRenderingSize.width);
        p.renderH = int32_t(m_RequestedRenderingSize.height);
        p.srgb = m_Surface->srgb;
        p.wideColor = m_Surface->wideColor;
        p.metalFramebufferOnly = 0;
        p.metalMemorylessDepth = 0;
        p.disableDepthAndStencil = m_Surface->noDepthStencil;
        p.useCVTextureCache = m_Surface->coreVideoTextureCache != nullptr ? 1 : 0;
        recreateSurface(p);
        m_NeedRecreateSurface = false;
        // Stores the size really in use: a request of 0x0 falls back to the system size, and that
        // size is what is kept.
        m_RequestedRenderingSize = hk::Size{double(m_Surface->targetWidth), double(m_Surface->targetHeight)};
    }
}

// Only notes the wish; the surface changes at the end of the next present. Of several requests in
// one frame the last one wins.
void DisplayConnection::requestRenderingResolution(hk::Size size)
{
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

// ---------------------------------------------------------------------------------
// DisplayManager

DisplayManager::DisplayManager()
{
    hk::NotificationCenter& center = hk::NotificationCenter::Default();
    // The callbacks capture this, so the destructor has to remove both observers before the
    // manager is gone.
    m_ConnectToken = center.addObserver(hk::notifications::kScreenDidConnect, nullptr,
                                        [this](const hk::Notification& n)
                                        { screenDidConnect(static_cast<hk::Screen*>(const_cast<void*>(n.object))); });
    m_DisconnectToken =
        center.addObserver(hk::notifications::kScreenDidDisconnect, nullptr,
                           [this](const hk::Notification& n)
                           { screenDidDisconnect(static_cast<hk::Screen*>(const_cast<void*>(n.object))); });
    for (hk::Screen* screen : hk::Screen::Screens())
        registerScreen(screen);
    // Looked up after the loop, since display() finds only registered screens. It stays null if
    // there is no main screen.
    m_MainDisplay = display(hk::Screen::Main());
}

DisplayManager::~DisplayManager()
{
    hk::NotificationCenter::Default().removeObserver(m_ConnectToken);
    hk::NotificationCenter::Default().removeObserver(m_DisconnectToken);
}

void DisplayManager::Initialize()
{
    if (s_Instance != nullptr)
    {
        DisplayAssert("+[DisplayManager Initialize]", 0, "[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_Instance = new DisplayManager();
}

// Creates the manager on first use, so a call after Destroy builds a new one. Code that must not
// do that asks Exists first.
DisplayManager& DisplayManager::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = new DisplayManager();
    return *s_Instance;
}

bool DisplayManager::Exists()
{
    return s_Instance != nullptr;
}

void DisplayManager::Destroy()
{
    delete s_Instance;
    s_Instance = nullptr;
}

void DisplayManager::registerScreen(hk::Screen* screen)
{
    if (screen == nullptr || display(screen) != nullptr)
        return;
    // The connection sits behind a unique_ptr, so DisplayConnection pointers such as m_MainDisplay
    // stay valid when the vector grows and moves its entries.
    m_Displays.push_back(Entry{screen, std::make_unique<DisplayConnection>(screen)});
}

DisplayConnection* DisplayManager::display(hk::Screen* screen) const
{
    for (const Entry& e : m_Displays)
        if (e.screen == screen)
            return e.connection.get();
    return nullptr;
}

void DisplayManager::enumerateDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const
{
    // The displays are taken first (a block may connect or drop one); the usual few sit on
    // the stack, so a present allocates nothing.
    DisplayConnection* few[8];
    std::vector<DisplayConnection*> many;
    size_t count = 0;
    for (const Entry& e : m_Displays)
    {
        if (e.connection->surface() == nullptr)
            continue;
        if (count < std::size(few))
            few[count] = e.connection.get();
        else
        {
            // On the ninth display the eight pointers gathered so far are copied over first, so
            // many then holds the whole list in order; an empty many means that few was enough.
            if (many.empty())
                many.assign(few, few + count);
            many.push_back(e.connection.get());
        }
        ++count;
    }
    DisplayConnection* const* list = many.empty() ? few : many.data();
    for (size_t i = 0; i < count; ++i)
        block(list[i]);
}

void DisplayManager::enumerateNonMainDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const
{
    enumerateDisplaysWithBlock(
        [&](DisplayConnection* d)
        {
            if (d != m_MainDisplay)
                block(d);
        });
}

void DisplayManager::startFrameRendering()
{
    // Nothing starts an OpenGL ES frame.
    enumerateDisplaysWithBlock(
        [](DisplayConnection* d)
        {
            if (IsMetal(d->surface()))
                BeginFrameOnSurfaceMTL(static_cast<KolviDisplaySurfaceMTL*>(d->surface()));
        });
}

void DisplayManager::endFrameRendering()
{
    // The main display's Metal frame ends with the device's own end-of-frame step.
    enumerateNonMainDisplaysWithBlock(
        [](DisplayConnection* d)
        {
            if (d->surface() != nullptr && d->surface()->api == apiMetal)
                EndFrameRenderingMTL(static_cast<KolviDisplaySurfaceMTL*>(d->surface()));
        });
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection* d) { d->present(); });
}

// The main screen goes first because the table fills its slots in list order and index 0 is
// treated as the main display. With nine screens registered, the list holds the main one and the
// first seven others.
void DisplayManager::updateDisplayListCacheInKolvi()
{
    hk::Screen* list[iphone::kMaxDisplays] = {};
    int count = 0;
    hk::Screen* main = hk::Screen::Main();
    if (main != nullptr && display(main) != nullptr)
        list[count++] = main;
    for (const Entry& e : m_Displays)
    {
        if (count >= iphone::kMaxDisplays)
            break;
        if (e.screen != main)
            list[count++] = e.screen;
    }
    iphone::UpdateDisplayList(list, count);
}

void DisplayManager::screenDidConnect(hk::Screen* screen)
{
    registerScreen(screen);
    updateDisplayListCacheInKolvi();
}

void DisplayManager::screenDidDisconnect(hk::Screen* screen)
{
    for (auto it = m_Displays.begin(); it != m_Displays.end(); ++it)
    {
        if (it->screen != screen)
            continue;
        KolviDisplaySurfaceBase* s = it->connection->surface();
        if (s != nullptr)
        {
            if (!IsMetal(s))
            {
                // Pending GL work is finished in the surface's own context before its buffers are
                // announced as released.
                GLESContextScope scope(s);
                if (eagl::Context::Current() != nullptr)
                    glFinish();
            }
            DisplaySurfaceReleaseService::Get().SurfaceReleased(s->renderColorBuffer, s->renderDepthBuffer);
        }
        // The connection is moved out and its entry erased before it is destroyed, so while its
        // surface is torn down display() no longer finds the screen. The iterator is invalid after
        // the erase, hence the break.
        std::unique_ptr<DisplayConnection> gone = std::move(it->connection);
        m_Displays.erase(it);
        if (m_MainDisplay == gone.get())
            m_MainDisplay = nullptr;
        gone.reset();
        break;
    }
    // Runs after the entry is gone, so the new list no longer names the screen and the table frees
    // its slot.
    updateDisplayListCacheInKolvi();
}

// ---------------------------------------------------------------------------------
// Settings and entry points

int KolviScreenSampleCount(int antiAliasing)
{
    // Anything below 2 means one sample, and 4 is the ceiling: 0 gives 1, 2 gives 2, 8 gives 4.
    return antiAliasing < 2 ? 1 : std::min(antiAliasing, 4);
}

RenderingSurfaceParams KolviDefaultRenderingSurfaceParams(int width, int height)
{
    RenderingSurfaceParams p;
    std::memset(&p, 0, sizeof(p));
    // The settings may not exist yet; each option read from them then falls back to 0.
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    p.msaaSampleCount = KolviScreenSampleCount(GetActiveQualityAntiAliasing());
    p.renderW = width;
    p.renderH = height;
    p.srgb = settings != nullptr && settings->GetActiveColorSpace() == 1 ? 1 : 0;
    p.wideColor = 0;
    p.metalFramebufferOnly = settings != nullptr && settings->metalFramebufferOnly ? 1 : 0;
    // Memoryless textures exist only on Metal; the main surface asks for memoryless depth
    // and the player setting decides.
    p.metalMemorylessDepth = KolviSelectedRenderingAPI() == apiMetal && UseMemorylessDepth(true) ? 1 : 0;
    p.disableDepthAndStencil = settings != nullptr && settings->disableDepthAndStencilBuffers ? 1 : 0;
    p.useCVTextureCache = 0;
    return p;
}

bool KolviMultisamplingSupported(int api)
{
    if (api == apiMetal)
        return true;
    return GetGLESRenderingCaps().multisamplingSupported;
}

int KolviDisplayCount()
{
    return DisplayManager::Instance().displayCount();
}

int KolviMainDisplayIndex()
{
    return 0;
}

// Reports the drawable's size, whereas KolviActivateScreenForRendering reports the render
// target's, which differs after a resolution request. Both build the surface if needed and leave
// the outputs untouched for an unknown screen.
void KolviGetDisplaySystemResolution(hk::Screen* screen, int* width, int* height)
{
    if (const KolviDisplaySurfaceBase* surface = PreparedSurfaceOf(screen))
        WriteSize(surface->systemWidth, surface->systemHeight, width, height);
}

void KolviActivateScreenForRendering(hk::Screen* screen, int* width, int* height)
{
    if (const KolviDisplaySurfaceBase* surface = PreparedSurfaceOf(screen))
        WriteSize(surface->targetWidth, surface->targetHeight, width, height);
}

void* KolviGetMainDisplayContextGLES()
{
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    KolviDisplaySurfaceBase* s = main != nullptr ? main->surface() : nullptr;
    // Null when there is no main display, when it has no surface yet, or when it renders with
    // Metal.
    return s != nullptr && !IsMetal(s) ? static_cast<KolviDisplaySurfaceGLES*>(s)->context : nullptr;
}

void* KolviGetMainDisplayContextGLES2()
{
    return KolviGetMainDisplayContextGLES();
}

int KolviScreenMaximumFramesPerSecond()
{
    int major = 0, minor = 0;
    // Reads only the first two numbers: "10.3.1" gives 10 and 3. Text that does not parse leaves
    // both at 0 and ends in the 30 below.
    std::sscanf(hk::Device::Current().systemVersion().c_str(), "%d.%d", &major, &minor);
    hk::Screen* main = hk::Screen::Main();
    // UIScreen reports its maximum frame rate only from iOS 10.3 on, so 10.2 gets 30 while 10.3
    // and 11.0 ask the screen.
    if (main == nullptr || major < 10 || (major == 10 && minor < 3))
        return 30;
    return main->maximumFramesPerSecond();
}

void KolviStartFrameRenderingCallback()
{
    DisplayManager::Instance().startFrameRendering();
}

void KolviDestroyDisplaySurfaces()
{
    // Without this check Instance() would create a manager, and register every screen, just to
    // tear surfaces down.
    if (!DisplayManager::Exists())
        return;
    DisplayManager::Instance().enumerateDisplaysWithBlock(
        [](DisplayConnection* d)
        {
            KolviDisplaySurfaceBase* s = d->surface();
            // Only the engine's surfaces are released; the connection keeps its surface object
            // and, on OpenGL ES, its context.
            if (IsMetal(s))
                ReleaseEngineSurfacesMTL(static_cast<KolviDisplaySurfaceMTL*>(s));
            else if (s != nullptr)
                ReleaseEngineSurfacesGLES(static_cast<KolviDisplaySurfaceGLES*>(s));
        });
    DestroyPresentBlitterGLES();
}

void KolviSetScreenBrightness(float brightness)
{
    if (hk::Screen* main = hk::Screen::Main())
        main->setBrightness(brightness < 0 ? 0.0f : brightness > 1 ? 1.0f : brightness);
}

float KolviGetScreenBrightness()
{
    hk::Screen* main = hk::Screen::Main();
    return main != nullptr ? main->brightness() : 0.0f;
}

void SetRenderTargetToDisplaySurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    GLESFramebufferRecord* record = gles::FindRegisteredFramebuffer(color, depth);
    if (record == nullptr)
        return;
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    // Going through the device keeps its cached state in step with GL. That works only if the
    // framebuffer belongs to the current context, as framebuffer objects are not shared between
    // contexts; otherwise it is bound directly below.
    if (device != nullptr && HasGfxDevice() && record->context == eagl::Context::Current())
    {
        // The device binds the pair (its cache holds their framebuffer) and keeps its
        // viewport.
        RenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(color);
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = RenderSurfaceHandle(depth);
        ApplyRenderTargetSetup(GetGfxDevice(), setup);
        if (color != nullptr)
            GetGfxDevice().SetViewport(RectInt(0, 0, color->width, color->height));
        return;
    }
    KolviGLESBindFramebuffer(kGLESFramebuffer, record->framebuffer);
    // Without a colour surface there is no size to take, so the viewport stays as it was.
    if (color != nullptr)
        glViewport(0, 0, color->width, color->height);
}

namespace
{
    // Whether calls on this thread reach `real` at once: it is the device, or the device is a
    // client without a render thread that is not recording them for later.
    bool CallsReachDeviceAtOnce(const GfxDeviceGLES& real)
    {
        GfxDevice& device = GetGfxDevice();
        if (&device == &real)
            return true;
        // Must come before the cast below, which is valid only for a device client.
        if (!device.IsDeviceClient())
            return false;
        const GfxDeviceClient& client = static_cast<const GfxDeviceClient&>(device);
        return client.GetRealDevice() == &real && !client.IsThreaded() && !client.IsSerializing();
    }
} // namespace

bool SetClearedRenderTargetToDisplaySurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    GLESFramebufferRecord* record = gles::FindRegisteredFramebuffer(color, depth);
    GfxDeviceGLES* device = GetRealGfxDeviceGLES();
    // Each test makes sure the bind below has reached the real device by the time its current
    // framebuffer is read. A recording or threaded client would still show the previous target,
    // and another context would take the direct bind that goes around the device.
    if (record == nullptr || device == nullptr || !HasGfxDevice() || !CallsReachDeviceAtOnce(*device) ||
        record->context != eagl::Context::Current())
        return false;
    SetRenderTargetToDisplaySurfaces(color, depth);
    // True means the pair is bound and will be cleared at first use. False does not tell whether
    // it was bound, since the early return above gives false too.
    return device->GetCurrentFrameBuffer().ClearAtFirstUse();
}

bool IsColorGamutSupported(int gamut)
{
    if (gamut == 0)
        return true;
    // Wide colour needs graphics capabilities this host's device does not report.
    return false;
}

KOLVI_SERVICE(DisplaySurfaceReleaseService, NullDisplaySurfaceReleaseService, Subsystem::kCameras)

/*
 * Turns layout, safe-area, rotation and touch callbacks from the kit into reports to the engine,
 * and rebuilds the main display's surface when it no longer fits. A layout pass compares the new
 * size with the last one, marks the surface stale if they differ and reports the size in pixels;
 * the rebuild comes later, from a surface check or at the end of a rotation. m_CurOrientation is
 * written both by the engine's answer to a size report and by a rotation. The layer kind is shared
 * by the whole process and has to be chosen before the first view is made.
 */
#include "PlatformDependent/iPhonePlayer/KolviView.h"

#include "PlatformDependent/iPhonePlayer/FullScreenMovie.h"
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "PlatformDependent/iPhonePlayer/KolviAppController.h"
#include "PlatformDependent/iPhonePlayer/MetalHelper.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/OrientationSupport.h"
#include "PlatformDependent/iPhonePlayer/PlatformInfo.h"
#include "PlatformDependent/iPhonePlayer/RenderPluginDelegate.h"
#include "PlatformDependent/iPhonePlayer/ScreenEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include "Runtime/Misc/PlayerSettings.h"

#include "platform/hostkit/Screen.h"
#include "platform/quartzcore/MetalLayer.h"

#include <cmath>

namespace
{
    // Read by each constructor below, so a view keeps the kind in force when it was made; a later
    // InitializeForAPI does not reach back to it.
    hk::LayerKind s_LayerKind = hk::LayerKind::None;

    const int kMaxCutouts = 4;

    // Whole pixels, rounded down: 102.9 becomes 102. Negative, NaN and infinite inputs give 0,
    // since such values have no usable conversion to unsigned.
    float TruncatedPixels(double v)
    {
        return v > 0 && std::isfinite(v) ? float(unsigned(v)) : 0.0f;
    }
} // namespace

// ---------------------------------------------------------------------------------
// KolviRenderingView

KolviRenderingView::KolviRenderingView()
{
    setLayerKind(s_LayerKind);
}

KolviRenderingView::KolviRenderingView(hk::Rect frame) : hk::View(frame)
{
    setLayerKind(s_LayerKind);
}

void KolviRenderingView::InitializeForAPI(int api)
{
    s_LayerKind = api == 2 || api == 3 ? hk::LayerKind::GLES : api == 4 ? hk::LayerKind::Metal : hk::LayerKind::None;
}

hk::LayerKind KolviRenderingView::LayerClass()
{
    return s_LayerKind;
}

// ---------------------------------------------------------------------------------
// KolviView

double KolviMainScreenDisplayScale()
{
    return KolviScreenContentScale(hk::Screen::Main());
}

int KolviCutoutsForDeviceGeneration(int generation, float (*rects)[4], int capacity)
{
    float r[4];
    switch (generation)
    {
    case 39:
    case 40:
        // Centred along the top edge of a 1125 x 2436 drawable: 250 + 625 + 250 = 1125 and 2346 +
        // 90 = 2436. The rows below follow the same pattern, for example 184 + 460 + 184 = 828.
        r[0] = 250, r[1] = 2346, r[2] = 625, r[3] = 90;
        break;
    case 41:
        r[0] = 308, r[1] = 2598, r[2] = 626, r[3] = 90;
        break;
    case 42:
        r[0] = 184, r[1] = 1726, r[2] = 460, r[3] = 66;
        break;
    default:
        return 0;
    }
    // Checked only once a generation has matched, so an unknown one returns 0 whatever the buffer
    // is. Nothing is written when there is no room.
    if (capacity < 1 || rects == nullptr)
        return 0;
    for (int i = 0; i < 4; ++i)
        rects[0][i] = r[i];
    return 1;
}

std::unique_ptr<KolviView> KolviView::initFromMainScreen()
{
    hk::Screen* main = hk::Screen::Main();
    const hk::Rect frame = main != nullptr ? main->bounds() : hk::Rect{};
    return std::make_unique<KolviView>(frame, KolviMainScreenDisplayScale());
}

KolviView::KolviView(hk::Rect frame, double scale) : KolviRenderingView(frame)
{
    initImpl(frame, scale);
}

void KolviView::initImpl(hk::Rect frame, double scale)
{
    multipleTouchEnabled = true;
    exclusiveTouch = true;
    // The scale must be in place before the size report, which multiplies points by
    // contentScaleFactor().
    setContentScaleFactor(scale);
    onUpdateSurfaceSize(frame.size);
}

void KolviView::onUpdateSurfaceSize(hk::Size size)
{
    m_SurfaceSize = size;
    const double scale = contentScaleFactor();
    // A 375-point width at scale 3 gives 1125 pixels. The comparison also fails for NaN, so a
    // degenerate size is reported as 0 rather than converted.
    const unsigned width = unsigned(size.width * scale > 0 ? size.width * scale : 0);
    const unsigned height = unsigned(size.height * scale > 0 ? size.height * scale : 0);
    // The engine is told the orientation held so far and its answer replaces it, so the value can
    // change here without a rotation.
    m_CurOrientation = KolviReportScreenSize(width, height, m_CurOrientation);
    reportSafeAreaAndCutouts();
    // The Metal drawables follow the view at once; the surface's own buffers follow at the
    // next surface check.
    if (qc::MetalLayer* layer = KolviMainDisplayMetalLayer())
        layer->setDrawableSize(width, height);
}

void KolviView::reportSafeAreaAndCutouts()
{
    const hk::Rect b = bounds();
    // Safe-area insets exist from system version 11 on; before it the whole view is safe.
    const hk::EdgeInsets in = iphone::SystemMajorVersion() >= 11 ? safeAreaInsets() : hk::EdgeInsets{};
    const float s = float(contentScaleFactor());
    // The left and bottom insets give the origin; the opposite ones only shrink the extent. For
    // 375 x 812 points at scale 3 with 44 on top and 34 below, y = 34 * 3 = 102 and height = (812
    // - 78) * 3 = 2202.
    KolviReportSafeArea(TruncatedPixels(in.left * s), TruncatedPixels(in.bottom * s),
                        TruncatedPixels((b.size.width - (in.right + in.left)) * s),
                        TruncatedPixels((b.size.height - (in.bottom + in.top)) * s));
    float rects[kMaxCutouts][4];
    const int count = KolviCutoutsForDeviceGeneration(KolviCurrentDeviceGeneration(), rects, kMaxCutouts);
    float x[kMaxCutouts], y[kMaxCutouts], w[kMaxCutouts], h[kMaxCutouts];
    for (int i = 0; i < count; ++i)
    {
        x[i] = rects[i][0];
        y[i] = rects[i][1];
        w[i] = rects[i][2];
        h[i] = rects[i][3];
    }
    KolviReportCutouts(x, y, w, h, count);
}

void KolviView::layoutSubviews()
{
    const hk::Size size = bounds().size;
    // Compared before onUpdateSurfaceSize, which overwrites m_SurfaceSize; afterwards the two
    // would match and no resize would mark the surface stale.
    if (!(m_SurfaceSize == size))
        m_ShouldRecreateView = true;
    onUpdateSurfaceSize(size);
    // Direct subviews only. They are told after the size report, so a listener that asks for
    // surfaceSize() gets the new one.
    for (hk::View* sub : subviews())
        if (auto* listener = dynamic_cast<KolviViewLayoutListener*>(sub))
            listener->onKolviUpdateViewLayout();
    KolviRenderingView::layoutSubviews();
}

void KolviView::safeAreaInsetsDidChange()
{
    reportSafeAreaAndCutouts();
}

bool KolviView::renderingSurfaceNeedsRecreation() const
{
    if (m_ShouldRecreateView)
        return true;
    KolviAppController* app = KolviAppControllerInstance;
    DisplayConnection* main = app != nullptr ? app->mainDisplay() : nullptr;
    const KolviDisplaySurfaceBase* s = main != nullptr ? main->surface() : nullptr;
    if (s == nullptr)
        return true;
    int w = 0, h = 0;
    KolviRequestedRenderingSize(&w, &h);
    const RenderingSurfaceParams p = KolviDefaultRenderingSurfaceParams(w, h);
    if (s->targetWidth != uint32_t(w) || s->targetHeight != uint32_t(h))
        return true;
    if (s->noDepthStencil != p.disableDepthAndStencil)
        return true;
    // A surface whose API cannot multisample is not judged by its sample count; otherwise a
    // requested count it cannot have would call for a rebuild at every check.
    if (KolviMultisamplingSupported(s->api) && s->sampleCount != p.msaaSampleCount)
        return true;
    return s->srgb != p.srgb || s->wideColor != p.wideColor || s->memorylessDepth != p.metalMemorylessDepth;
}

void KolviView::recreateRenderingSurfaceIfNeeded()
{
    if (renderingSurfaceNeedsRecreation())
        recreateRenderingSurface();
}

void KolviView::recreateRenderingSurface()
{
    KolviAppController* app = KolviAppControllerInstance;
    if (app == nullptr || !app->gfxInited())
    {
        // The request is dropped here, not postponed: the mark is cleared although nothing was
        // rebuilt.
        m_ShouldRecreateView = false;
        return;
    }
    int w = 0, h = 0;
    KolviRequestedRenderingSize(&w, &h);
    RenderingSurfaceParams params = KolviDefaultRenderingSurfaceParams(w, h);
    // Held for the whole recreation: the delegate may be replaced from its own messages.
    const std::shared_ptr<RenderPluginDelegate> delegate = app->renderDelegate;
    // The delegate gets the parameters by pointer and may change them, which is why this runs
    // before recreateSurface reads them.
    if (delegate != nullptr)
        delegate->onBeforeMainDisplaySurfaceRecreate(&params);
    DisplayConnection* main = app->mainDisplay();
    if (main != nullptr)
    {
        main->recreateSurface(params);
        if (KolviDisplaySurfaceBase* s = main->surface())
        {
            // The api tag decides the cast: only a Metal surface may be treated as
            // KolviDisplaySurfaceMTL. Either way the engine's back buffer has to follow the
            // recreated surface.
            if (s->api == apiMetal)
                KolviUpdateBackBufferMTL(static_cast<KolviDisplaySurfaceMTL*>(s));
            else
                KolviUpdateBackBuffer(s->renderColorBuffer, s->renderDepthBuffer);
        }
    }
    if (delegate != nullptr)
        delegate->onAfterMainDisplaySurfaceRecreate();
    if (app->engineReady())
    {
        // The new surface gets a rendered frame before the next presented one.
        app->suppressPresent = true;
        // A paused player is not repainted. During a rotation a second frame is drawn while
        // presenting is still held back.
        if (!iphone::IsPlayerPaused())
        {
            KolviRepaint();
            if (m_ViewIsRotating)
                KolviRepaint();
        }
        app->suppressPresent = false;
    }
    m_ShouldRecreateView = false;
}

void KolviView::willRotateToOrientation(int to, int from)
{
    if (from == 0)
        m_CurOrientation = ConvertToKolviScreenOrientation(to);
    else
        m_CurOrientation = ConvertToKolviScreenOrientation(OrientationAfterTransform(
            ConvertToIosScreenOrientation(m_CurOrientation), KolviTransformBetweenOrientations(from, to)));
    m_ViewIsRotating = true;
}

void KolviView::didRotate()
{
    // The rebuild comes first because it reads m_ViewIsRotating to decide on the second repaint;
    // clearing the flag earlier would lose that frame.
    if (m_ShouldRecreateView)
        recreateRenderingSurface();
    m_ViewIsRotating = false;
}

void KolviView::touchesBegan(const hk::TouchSet& touches, const hk::TouchEvent& event)
{
    // The size check guards the divisions. A touch at x = 100 in a view 400 points wide is passed
    // on as 0.25, and only the first touch of the set counts for the movie.
    if (!touches.empty() && bounds().size.width > 0 && bounds().size.height > 0)
    {
        const hk::Point p = touches.front()->locationInView(this);
        iphone::FullScreenMovieTouched(float(p.x / bounds().size.width), float(p.y / bounds().size.height));
    }
    iphone::HandleTouches(touches, event.allTouches());
}

void KolviView::touchesMoved(const hk::TouchSet& touches, const hk::TouchEvent& event)
{
    iphone::HandleTouches(touches, event.allTouches());
}

void KolviView::touchesEnded(const hk::TouchSet& touches, const hk::TouchEvent& event)
{
    iphone::HandleTouches(touches, event.allTouches());
}

void KolviView::touchesCancelled(const hk::TouchSet& touches, const hk::TouchEvent& event)
{
    iphone::HandleTouches(touches, event.allTouches());
}

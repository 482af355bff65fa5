/*
 * Maintains the view tree, its geometry and the state of an optional GL layer. Only bounds, center
 * and transform are stored; the frame is computed from them. A size change runs from setFrame()
 * through setBounds() into each subview's autoresizing, which calls setFrame() again one level
 * down. Tree changes must update m_Superview and the parent's m_Subviews together, then call
 * windowChanged() so that the layers below pick up the new window. Points are converted between
 * views by going up to the root and down again.
 */
#include "platform/hostkit/View.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/HostWindow.h"
#include "platform/hostkit/PointerSnapshot.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/TouchDispatcher.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"

#include "platform/eagl/Layer.h"

#include <algorithm>
#include <cmath>

namespace hk
{
    namespace
    {
        bool g_AnimationsEnabled = true;
    }

    void View::setAnimationsEnabled(bool enabled)
    {
        g_AnimationsEnabled = enabled;
    }

    bool View::areAnimationsEnabled()
    {
        return g_AnimationsEnabled;
    }

    View::View() = default;

    View::View(Rect frame)
    {
        setFrame(frame);
    }

    // The steps run from the outside in: touches, superview, subviews, controller. Virtual calls
    // made on this object here reach View's own versions, since any derived part is already gone.
    View::~View()
    {
        // Done while the view is still linked into its tree. There may be no Application, hence
        // the test.
        if (Application* app = Application::Shared())
            app->touches().forgetView(this);
        removeFromSuperview();
        for (View* v : m_Subviews)
        {
            // Cleared before windowChanged(), so that the subview's window() no longer climbs into
            // this view.
            v->m_Superview = nullptr;
            v->windowChanged();
        }
        m_Subviews.clear();
        // Not reached when the controller itself releases the view: setView() and the controller's
        // destructor clear m_Controller first, which prevents a call back into them.
        if (m_Controller)
            m_Controller->setView(nullptr);
    }

    // Returns the box around the four transformed corners, measured from the center. For a 100 by
    // 50 view centered at (100, 100) and turned 90 degrees, the corners lie 25 across and 50 down
    // from the center, giving origin (75, 50) and size 50 by 100.
    Rect View::frame() const
    {
        const double hw = m_Bounds.size.width * 0.5, hh = m_Bounds.size.height * 0.5;
        AffineTransform t = m_Transform;
        // The translation is added once in the result below; leaving it in the corners would count
        // it twice.
        t.tx = t.ty = 0;
        const Point corners[4] = {t.apply({-hw, -hh}), t.apply({hw, -hh}), t.apply({-hw, hh}), t.apply({hw, hh})};
        double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
        for (const Point& c : corners)
        {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
        return MakeRect(m_Center.x + m_Transform.tx + minX, m_Center.y + m_Transform.ty + minY, maxX - minX,
                        maxY - minY);
    }

    // Keeps the bounds origin and the transform. With an identity transform, frame() then gives
    // back the same rectangle.
    void View::setFrame(Rect f)
    {
        m_Center = f.center();
        Rect b = m_Bounds;
        b.size = f.size;
        setBounds(b);
    }

    void View::setBounds(Rect b)
    {
        Size old = m_Bounds.size;
        m_Bounds = b;
        // Moving only the bounds origin neither requests a layout nor resizes subviews.
        if (!(old == b.size))
        {
            m_NeedsLayout = true;
            for (View* v : m_Subviews)
                v->applyAutoresizing(old, b.size);
        }
        syncLayer();
    }

    // Shares out the superview's change in size equally among the flexible parts of each axis. If
    // the width goes from 100 to 160 with a flexible left margin and width, each part gets 30: x
    // and width both grow by 30 and the right margin stays.
    void View::applyAutoresizing(Size oldSize, Size newSize)
    {
        if (autoresizingMask == kAutoresizeNone)
            return;
        Rect f = frame();
        auto resize = [](double& origin, double& length, double delta, bool flexStart, bool flexLen, bool flexEnd)
        {
            // The masked bits arrive as bool, so a bit such as 32 counts as one part. A flexible
            // end margin only takes its share: nothing is stored for it. Zero parts must return
            // before the division.
            int parts = int(flexStart) + int(flexLen) + int(flexEnd);
            if (parts == 0)
                return;
            double share = delta / parts;
            if (flexStart)
                origin += share;
            if (flexLen)
                length += share;
        };
        unsigned m = autoresizingMask;
        resize(f.origin.x, f.size.width, newSize.width - oldSize.width, m & kAutoresizeFlexibleLeftMargin,
               m & kAutoresizeFlexibleWidth, m & kAutoresizeFlexibleRightMargin);
        resize(f.origin.y, f.size.height, newSize.height - oldSize.height, m & kAutoresizeFlexibleTopMargin,
               m & kAutoresizeFlexibleHeight, m & kAutoresizeFlexibleBottomMargin);
        setFrame(f);
    }

    void View::setContentScaleFactor(double scale)
    {
        // Zero, negative, infinite and NaN scales all become 1.
        m_Scale = (scale > 0 && std::isfinite(scale)) ? scale : 1.0;
        syncLayer();
    }

    void View::setLayerKind(LayerKind kind)
    {
        m_LayerKind = kind;
        if (kind == LayerKind::GLES)
        {
            // Choosing GLES again keeps the existing layer, so pointers obtained from glLayer()
            // stay valid.
            if (!m_GLLayer)
                m_GLLayer = std::make_unique<eagl::Layer>();
        }
        else
            m_GLLayer.reset();
        syncLayer();
    }

    // Must run after anything the layer mirrors has changed: bounds, scale, layer kind or window.
    // Without a GL layer it does nothing.
    void View::syncLayer()
    {
        if (!m_GLLayer)
            return;
        m_GLLayer->setBoundsSize(m_Bounds.size.width, m_Bounds.size.height);
        m_GLLayer->setContentsScale(m_Scale);
        Window* w = window();
        // The screen is tested for null on its own, because a window without a screen would
        // otherwise match a null Screen::Main(). Views off the main screen get no surface.
        bool onMain = w && w->screen() && w->screen() == Screen::Main();
        m_GLLayer->setWindowSurface(onMain ? HostWindowSurface() : nullptr);
    }

    // Climbs to the root of the tree. The result is null when that root is not a Window, and a
    // Window returns itself.
    Window* View::window() const
    {
        const View* v = this;
        while (v->m_Superview)
            v = v->m_Superview;
        return dynamic_cast<Window*>(const_cast<View*>(v));
    }

    // Call it once m_Superview has its new value. The layer is updated first, so a
    // didMoveToWindow() override already finds the new surface set; subviews follow their parent.
    void View::windowChanged()
    {
        syncLayer();
        didMoveToWindow();
        for (View* v : m_Subviews)
            v->windowChanged();
    }

    void View::addSubview(View* view)
    {
        if (!view || view == this)
            return;
        // Loops such as the one in window() climb until m_Superview is null and would never end in
        // a cycle.
        for (View* a = this; a; a = a->m_Superview)
            if (a == view)
                return; // would make a cycle
        if (view->m_Superview == this)
        {
            bringSubviewToFront(view);
            return;
        }
        // Unlinked by hand rather than with removeFromSuperview(), so the view gets one
        // windowChanged() call, after it has its new parent, and not an extra one in between.
        if (view->m_Superview)
        {
            auto& s = view->m_Superview->m_Subviews;
            s.erase(std::remove(s.begin(), s.end(), view), s.end());
        }
        view->m_Superview = this;
        m_Subviews.push_back(view);
        view->windowChanged();
        // A view's safe area is its superview's: one added after the insets were set still
        // hears of them.
        view->setSafeAreaInsets(m_SafeArea);
    }

    // The safe area insets are left as they were; the next addSubview() replaces them.
    void View::removeFromSuperview()
    {
        if (!m_Superview)
            return;
        auto& s = m_Superview->m_Subviews;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
        m_Superview = nullptr;
        windowChanged();
    }

    // The end of the list is the front, which is why hitTest() walks it backwards. A view that is
    // not a subview is ignored.
    void View::bringSubviewToFront(View* view)
    {
        auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
        if (it == m_Subviews.end())
            return;
        m_Subviews.erase(it);
        m_Subviews.push_back(view);
    }

    // Subviews are visited even when this view is not marked, since a marked view may sit below an
    // unmarked one.
    void View::layoutIfNeeded()
    {
        if (m_NeedsLayout)
        {
            // Cleared before the hooks run, so a setNeedsLayout() made during layout is kept for
            // the next call.
            m_NeedsLayout = false;
            ViewController* vc = m_Controller;
            if (vc)
                vc->viewWillLayoutSubviews();
            layoutSubviews();
            // layoutSubviews() may replace or destroy the controller; the did hook then does not
            // run on the old pointer.
            if (vc && vc == m_Controller)
                vc->viewDidLayoutSubviews();
        }
        // A layout may add or remove subviews: the ones there now are visited if they are still
        // there. This runs for every view each turn, so a short list is copied on the stack.
        for (View* v : PointerSnapshot<View, 16>(m_Subviews))
            if (std::find(m_Subviews.begin(), m_Subviews.end(), v) != m_Subviews.end())
                v->layoutIfNeeded();
    }

    void View::setSafeAreaInsets(const EdgeInsets& insets)
    {
        // Stopping here relies on the subviews already having these insets, which addSubview()
        // ensures for newcomers. Insets are passed down unchanged, whatever the subview's
        // position.
        if (m_SafeArea == insets)
            return;
        m_SafeArea = insets;
        safeAreaInsetsDidChange();
        for (View* v : m_Subviews)
            v->setSafeAreaInsets(insets);
    }

    // The middle of the bounds lands on the center, and the transform acts around it. With bounds
    // (0, 0, 100, 50), center (200, 100) and no transform, (0, 0) becomes (-50, -25) and then
    // (150, 75).
    Point View::toSuperview(Point p) const
    {
        Point q{p.x - m_Bounds.midX(), p.y - m_Bounds.midY()};
        q = m_Transform.apply(q);
        return {q.x + m_Center.x, q.y + m_Center.y};
    }

    // Undoes toSuperview() step by step in reverse order.
    Point View::fromSuperview(Point p) const
    {
        Point q{p.x - m_Center.x, p.y - m_Center.y};
        q = m_Transform.inverted().apply(q);
        return {q.x + m_Bounds.midX(), q.y + m_Bounds.midY()};
    }

    Point View::toWindow(Point p) const
    {
        const View* v = this;
        while (v->m_Superview)
        {
            p = v->toSuperview(p);
            v = v->m_Superview;
        }
        return p; // the root's own coordinates are the window's
    }

    // The recursion converts from the root downwards, so each view receives the point in its
    // superview's coordinates.
    Point View::fromWindow(Point p) const
    {
        if (!m_Superview)
            return p;
        return fromSuperview(m_Superview->fromWindow(p));
    }

    Point View::convertPointToView(Point p, const View* view) const
    {
        Point w = toWindow(p);
        return view ? view->fromWindow(w) : w;
    }

    Point View::convertPointFromView(Point p, const View* view) const
    {
        Point w = view ? view->toWindow(p) : p;
        return fromWindow(w);
    }

    View* View::hitTest(Point p)
    {
        // A view that fails this test hides its whole subtree from touches, including subviews
        // that reach outside its bounds.
        if (hidden || !userInteractionEnabled || !m_Bounds.contains(p))
            return nullptr;
        for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
        {
            if (View* hit = (*it)->hitTest((*it)->fromSuperview(p)))
                return hit;
        }
        return this;
    }
} // namespace hk

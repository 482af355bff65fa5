#pragma once
// Views: a tree of rectangles with a frame/bounds/center/transform geometry, a content
// scale, an optional GL layer, layout requests and touch handlers. Nothing is drawn:
// only a GL layer's pixels are ever visible.
//
// Ownership: a superview does not own its subviews; whoever creates a view destroys it.
// Destroying a view removes it from its superview and detaches its subviews.
// Thread: main thread.
#include "platform/hostkit/Geometry.h"
#include "platform/hostkit/KeyCommand.h"
#include "platform/hostkit/Touch.h"

#include <memory>
#include <vector>

namespace eagl
{
    class Layer;
}

namespace hk
{
    class ViewController;
    class Window;

    enum class LayerKind
    {
        None,  // a plain view
        GLES,  // backed by an eagl::Layer
        Metal, // kind recorded only; the Metal layer lives in platform/metal
    };

    // Autoresizing bits.
    enum AutoresizingMask : unsigned
    {
        kAutoresizeNone = 0,
        kAutoresizeFlexibleLeftMargin = 1,
        kAutoresizeFlexibleWidth = 2,
        kAutoresizeFlexibleRightMargin = 4,
        kAutoresizeFlexibleTopMargin = 8,
        kAutoresizeFlexibleHeight = 16,
        kAutoresizeFlexibleBottomMargin = 32,
    };

    class View
    {
      public:
        View();
        explicit View(Rect frame);
        virtual ~View();
        View(const View&) = delete;
        View& operator=(const View&) = delete;

        // Geometry (points). frame is in the superview's coordinates, derived from
        // center, bounds size and transform.
        Rect frame() const;
        void setFrame(Rect frame);
        Rect bounds() const { return m_Bounds; }
        void setBounds(Rect bounds);
        Point center() const { return m_Center; }
        void setCenter(Point center) { m_Center = center; }
        AffineTransform transform() const { return m_Transform; }
        void setTransform(const AffineTransform& t) { m_Transform = t; }

        double contentScaleFactor() const { return m_Scale; }
        void setContentScaleFactor(double scale);

        // The layer. Choosing GLES creates the eagl::Layer (bounds and scale follow the
        // view); None or Metal drops it.
        void setLayerKind(LayerKind kind);
        LayerKind layerKind() const { return m_LayerKind; }
        eagl::Layer* glLayer() const { return m_GLLayer.get(); }
        // The layer's bounds: the view's bounds.
        Rect layerBounds() const { return m_Bounds; }

        bool hidden = false;
        bool userInteractionEnabled = true;
        bool multipleTouchEnabled = false;
        bool exclusiveTouch = false;
        unsigned autoresizingMask = kAutoresizeNone;
        int tag = 0;

        // Tree.
        View* superview() const { return m_Superview; }
        const std::vector<View*>& subviews() const { return m_Subviews; }
        Window* window() const;
        // Moves `view` here (from any other superview) on top of the others.
        void addSubview(View* view);
        void removeFromSuperview();
        void bringSubviewToFront(View* view);
        ViewController* viewController() const { return m_Controller; }

        // Layout: setNeedsLayout marks the view; layoutIfNeeded lays out marked views of
        // this subtree (top-down): for a controller's view the controller's will/did
        // layout hooks run around layoutSubviews.
        void setNeedsLayout() { m_NeedsLayout = true; }
        bool needsLayout() const { return m_NeedsLayout; }
        void layoutIfNeeded();
        virtual void layoutSubviews() {}

        // Safe area (set by the host for a window; views report what they were given).
        EdgeInsets safeAreaInsets() const { return m_SafeArea; }
        void setSafeAreaInsets(const EdgeInsets& insets);
        virtual void safeAreaInsetsDidChange() {}

        // Touch handlers: `touches` are the touches of this view that changed to the
        // handler's phase; `event.allTouches()` also holds the others.
        virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event) {}
        virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event) {}
        virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event) {}
        virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event) {}

        // Key commands (platform/hostkit/KeyCommand.h): the table this view offers now
        // (null: none) and the action the kit calls with the offered command a press matched.
        virtual const std::vector<KeyCommand>* keyCommands() { return nullptr; }
        virtual void handleKeyCommand(const KeyCommand& command) {}

        // The deepest visible, interaction-enabled view containing `p` (this view's
        // coordinates), or null.
        View* hitTest(Point p);
        // The process-wide "animate view changes" switch. Nothing animates here; the flag
        // is kept so that code which turns it off and on again reads back what it set.
        static void setAnimationsEnabled(bool enabled);
        static bool areAnimationsEnabled();

        // Point conversion between views of one tree (null: window coordinates).
        Point convertPointToView(Point p, const View* view) const;
        Point convertPointFromView(Point p, const View* view) const;

      protected:
        virtual void didMoveToWindow() {}

      private:
        friend class ViewController;
        friend class Window;
        Point toSuperview(Point p) const;
        Point fromSuperview(Point p) const;
        Point toWindow(Point p) const;
        Point fromWindow(Point p) const;
        void syncLayer();
        void windowChanged();
        void applyAutoresizing(Size oldSize, Size newSize);

        Rect m_Bounds;
        Point m_Center;
        AffineTransform m_Transform;
        double m_Scale = 1.0;
        LayerKind m_LayerKind = LayerKind::None;
        std::unique_ptr<eagl::Layer> m_GLLayer;
        View* m_Superview = nullptr;
        std::vector<View*> m_Subviews;
        ViewController* m_Controller = nullptr;
        EdgeInsets m_SafeArea;
        bool m_NeedsLayout = true;
    };
} // namespace hk

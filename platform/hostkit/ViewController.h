#pragma once
// View controllers: own the policy of a view (supported orientations, status bar,
// home indicator, deferred edges) and get appearance, layout and size-transition
// callbacks. Subclasses override the virtual answers and hooks.
// Ownership: a view made by loadView is owned by the controller; one given to setView
// is not. Presented controllers are not owned.
// Thread: main thread.
#include "platform/hostkit/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

namespace hk
{
    class View;

    // Handed to viewWillTransitionToSize: the rotation about to happen; completions run
    // once the new size is in place.
    class TransitionCoordinator
    {
      public:
        explicit TransitionCoordinator(const AffineTransform& target) : m_Target(target) {}
        AffineTransform targetTransform() const { return m_Target; }
        // Either may be empty. Always accepted (true).
        bool animateAlongsideTransition(std::function<void()> alongside, std::function<void()> completion);
        // Kit side: runs the alongside blocks, then the completions, once.
        void finish();

      private:
        AffineTransform m_Target;
        std::vector<std::function<void()>> m_Alongside, m_Completions;
        bool m_Finished = false;
    };

    class ViewController
    {
      public:
        ViewController();
        virtual ~ViewController();
        ViewController(const ViewController&) = delete;
        ViewController& operator=(const ViewController&) = delete;

        // Loads the view on first access.
        View* view();
        bool isViewLoaded() const { return m_View != nullptr; }
        // Not owned; null detaches the current view from this controller.
        void setView(View* view);
        // Default: an owned plain view with the main screen's bounds.
        virtual void loadView();

        virtual int supportedInterfaceOrientations() const { return 30; }
        virtual bool shouldAutorotate() const { return true; }
        virtual bool prefersStatusBarHidden() const { return false; }
        virtual int preferredStatusBarStyle() const { return 0; }
        virtual unsigned preferredScreenEdgesDeferringSystemGestures() const { return 0; }
        virtual bool prefersHomeIndicatorAutoHidden() const { return false; }

        virtual void viewWillAppear(bool animated) {}
        virtual void viewDidAppear(bool animated) {}
        virtual void viewWillDisappear(bool animated) {}
        virtual void viewDidDisappear(bool animated) {}
        virtual void viewWillLayoutSubviews() {}
        virtual void viewDidLayoutSubviews() {}
        virtual void viewWillTransitionToSize(Size size, TransitionCoordinator* coordinator) {}

        // Presentation: the presented controller's view covers the presenting window.
        ViewController* presentedViewController() const { return m_Presented; }
        ViewController* presentingViewController() const { return m_Presenting; }
        void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
        void dismissViewController(bool animated, std::function<void()> completion = {});

        // Requests to re-read the answers above; counted (the kit has no system UI).
        void setNeedsUpdateOfHomeIndicatorAutoHidden() { ++m_HomeIndicatorUpdates; }
        void setNeedsUpdateOfScreenEdgesDeferringSystemGestures() { ++m_DeferredEdgesUpdates; }
        void setNeedsStatusBarAppearanceUpdate() { ++m_StatusBarUpdates; }
        int homeIndicatorUpdateCount() const { return m_HomeIndicatorUpdates; }
        int deferredEdgesUpdateCount() const { return m_DeferredEdgesUpdates; }
        int statusBarUpdateCount() const { return m_StatusBarUpdates; }

      private:
        View* m_View = nullptr;
        std::unique_ptr<View> m_OwnedView;
        ViewController* m_Presented = nullptr;
        ViewController* m_Presenting = nullptr;
        int m_HomeIndicatorUpdates = 0, m_DeferredEdgesUpdates = 0, m_StatusBarUpdates = 0;
    };
} // namespace hk

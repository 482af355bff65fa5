/*
 * Ties controllers to their views and to each other for presentation. A view is made on first use
 * and linked both ways, through the controller's m_View and the view's m_Controller; m_OwnedView
 * is set only for a default view made here. Presenting and dismissing finish before they return,
 * with the animated flag merely handed to the appearance hooks. Presenter and presented controller
 * also point at each other, so whichever goes first must clear the other's pointer.
 */
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/View.h"
#include "platform/hostkit/Window.h"

namespace hk
{
    bool TransitionCoordinator::animateAlongsideTransition(std::function<void()> alongside,
                                                           std::function<void()> completion)
    {
        // Empty functions are dropped because finish() calls every stored one without a test.
        if (alongside)
            m_Alongside.push_back(std::move(alongside));
        if (completion)
            m_Completions.push_back(std::move(completion));
        return true;
    }

    void TransitionCoordinator::finish()
    {
        if (m_Finished)
            return;
        // Set before the callbacks, so a finish() call from inside one of them returns at once.
        // All alongside functions run before the first completion.
        m_Finished = true;
        for (auto& f : m_Alongside)
            f();
        for (auto& f : m_Completions)
            f();
    }

    ViewController::ViewController() = default;

    ViewController::~ViewController()
    {
        if (m_Presenting && m_Presenting->m_Presented == this)
            m_Presenting->m_Presented = nullptr;
        if (m_Presented && m_Presented->m_Presenting == this)
            m_Presented->m_Presenting = nullptr;
        // An owned view is destroyed after this body, and its destructor would otherwise call
        // setView() on a controller being torn down.
        if (m_View)
            m_View->m_Controller = nullptr;
        m_View = nullptr;
        for (Window* w : Window::AllWindows())
            if (w->rootViewController() == this)
                w->setRootViewController(nullptr);
    }

    // Creates the view if there is none, so code that only wants to look should test
    // isViewLoaded() first.
    View* ViewController::view()
    {
        if (!m_View)
            loadView();
        if (!m_View)
        {
            // A loadView override that made no view: fall back to the default one.
            ViewController::loadView();
        }
        return m_View;
    }

    void ViewController::loadView()
    {
        Screen* s = Screen::Main();
        auto v = std::make_unique<View>(s ? s->bounds() : Rect{});
        View* raw = v.get();
        // Comes before taking ownership: setView() releases a previously owned view after
        // unlinking it from this controller.
        setView(raw);
        m_OwnedView = std::move(v);
    }

    void ViewController::setView(View* view)
    {
        View* old = m_View;
        if (old == view)
            return;
        // Read before the old view is detached, which clears its superview. The replacement goes
        // into the same parent with the same frame, but on top of the other subviews.
        View* parent = old ? old->superview() : nullptr;
        Rect oldFrame = old ? old->frame() : Rect{};
        if (old)
        {
            old->m_Controller = nullptr;
            if (parent)
                old->removeFromSuperview();
        }
        if (view && view->m_Controller && view->m_Controller != this)
            view->m_Controller->setView(nullptr);
        m_View = view;
        if (view)
        {
            view->m_Controller = this;
            if (parent)
            {
                parent->addSubview(view);
                view->setFrame(oldFrame);
            }
        }
        // By now the old view no longer names this controller, so its destructor does not come
        // back here. A view that is not owned is only unlinked.
        if (m_OwnedView && m_OwnedView.get() != view)
            m_OwnedView.reset();
    }

    void ViewController::presentViewController(ViewController* controller, bool animated,
                                               std::function<void()> completion)
    {
        // A request made while another controller is presented is dropped, and its completion does
        // not run.
        if (!controller || controller == this || m_Presented)
            return;
        m_Presented = controller;
        controller->m_Presenting = this;
        // This controller's view is not loaded just to find a window. Without one, the new view is
        // not shown, yet the hooks and the completion still run.
        Window* w = isViewLoaded() ? m_View->window() : nullptr;
        controller->viewWillAppear(animated);
        if (w)
        {
            w->addSubview(controller->view());
            controller->view()->setFrame(w->bounds());
        }
        controller->viewDidAppear(animated);
        if (completion)
            completion();
    }

    void ViewController::dismissViewController(bool animated, std::function<void()> completion)
    {
        // Works from either side: if A presents B, calling this on A or on B dismisses B. Once B
        // presents C, calling it on B dismisses C.
        ViewController* presented = m_Presented ? m_Presented : this;
        ViewController* presenter = presented->m_Presenting;
        if (!presenter)
        {
            if (completion)
                completion();
            return;
        }
        presented->viewWillDisappear(animated);
        if (presented->isViewLoaded())
            presented->m_View->removeFromSuperview();
        presented->viewDidDisappear(animated);
        // Unlinked after the hooks, which can still see the relationship, and before the
        // completion, which can therefore present another controller.
        presenter->m_Presented = nullptr;
        presented->m_Presenting = nullptr;
        if (completion)
            completion();
    }
} // namespace hk

/*
 * Keeps the list of existing windows and the key window, and installs a root controller's view
 * with its appearance callbacks in order. Windows join the list when constructed and leave it when
 * destroyed, so the host's layout pass needs no separate registration. Both the list and the key
 * pointer are plain shared state without a lock.
 */
#include "platform/hostkit/Window.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/PointerSnapshot.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/ViewController.h"

#include <algorithm>

namespace hk
{
    namespace
    {
        std::vector<Window*>& All()
        {
            static std::vector<Window*> all;
            return all;
        }
        Window* g_Key = nullptr;
    } // namespace

    Window::Window(Rect frame) : View(frame)
    {
        hidden = true;
        m_Screen = Screen::Main();
        All().push_back(this);
    }

    Window::~Window()
    {
        // No other window becomes key in its place; KeyWindow() is null until the next
        // makeKeyAndVisible.
        if (g_Key == this)
            g_Key = nullptr;
        auto& all = All();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }

    void Window::setScreen(Screen* screen)
    {
        m_Screen = screen;
        windowChanged();
    }

    void Window::setRootViewController(ViewController* controller)
    {
        ViewController* old = m_Root;
        if (old == controller)
            return;
        const bool visible = isVisible();
        if (old)
        {
            if (visible)
                old->viewWillDisappear(false);
            // isViewLoaded comes first because view() would load a view just to remove it. A view
            // that has since moved to another parent is left there.
            if (old->isViewLoaded() && old->view()->superview() == this)
                old->view()->removeFromSuperview();
            if (visible)
                old->viewDidDisappear(false);
        }
        // Set before the orientation is adjusted, so that code asking this window for its root
        // controller finds the new one.
        m_Root = controller;
        if (controller)
        {
            if (Application* app = Application::Shared())
                app->adjustInterfaceOrientation(this);
            View* v = controller->view();
            if (visible)
                controller->viewWillAppear(false);
            addSubview(v);
            // bounds() is read after the orientation step, so the view gets the size the window
            // has by then.
            v->setFrame(bounds());
            v->setNeedsLayout();
            if (visible)
                controller->viewDidAppear(false);
        }
        setNeedsLayout();
    }

    void Window::makeKeyAndVisible()
    {
        g_Key = this;
        // A window already showing only becomes key; its controller gets no second round of
        // appearance callbacks.
        if (!hidden)
            return;
        hidden = false;
        if (m_Root)
        {
            m_Root->viewWillAppear(false);
            m_Root->viewDidAppear(false);
        }
    }

    bool Window::isKeyWindow() const
    {
        return g_Key == this;
    }

    void Window::setVisible(bool visible)
    {
        // Unlike makeKeyAndVisible, this tells the root controller nothing and leaves the key
        // window as it was.
        hidden = !visible;
    }

    void Window::layoutSubviews()
    {
        if (m_Root && m_Root->isViewLoaded() && m_Root->view()->superview() == this)
            m_Root->view()->setFrame(bounds());
    }

    Window* Window::KeyWindow()
    {
        return g_Key;
    }

    std::vector<Window*> Window::AllWindows()
    {
        return All();
    }

    void Window::LayoutAllIfNeeded()
    {
        // The windows as they were when the turn's layout began, copied on the stack when
        // there are few (nearly always one), as AllWindows() would give them.
        for (Window* window : PointerSnapshot<Window, 8>(All()))
            window->layoutIfNeeded();
    }
} // namespace hk

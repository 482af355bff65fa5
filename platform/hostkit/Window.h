#pragma once
// Windows: the roots of view trees, each on a screen. One window is the key window
// (it receives touches). Setting the root view controller installs the controller's
// view to fill the window and, when the application's interface orientation is not
// one the controller supports, turns the interface to one it does (see Application).
// A window starts hidden; makeKeyAndVisible shows it (and lets the root controller's
// view appear).
// Ownership: the window does not own its root view controller or views.
// Thread: main thread.
#include "platform/hostkit/View.h"

#include <vector>

namespace hk
{
    class Screen;

    class Window : public View
    {
      public:
        // Frame in screen points; on the main screen.
        explicit Window(Rect frame);
        ~Window() override;

        Screen* screen() const { return m_Screen; }
        // Null detaches the window from every screen.
        void setScreen(Screen* screen);

        ViewController* rootViewController() const { return m_Root; }
        void setRootViewController(ViewController* controller);

        void makeKeyAndVisible();
        bool isKeyWindow() const;
        bool isVisible() const { return !hidden; }
        void setVisible(bool visible);

        // Keeps the root controller's view filling the window.
        void layoutSubviews() override;

        static Window* KeyWindow();
        static std::vector<Window*> AllWindows();
        // layoutIfNeeded on every window there is now (the host's once-a-turn layout).
        static void LayoutAllIfNeeded();

      private:
        Screen* m_Screen = nullptr;
        ViewController* m_Root = nullptr;
    };
} // namespace hk

/*
 * Steps a program through its life cycle, run loop, input and orientation changes on the main
 * thread. The state-changing methods each check m_State first and return without effect when the
 * step does not fit, so finish() can chain them from whatever state the run reached. An end
 * request only sets flags; the run methods look at them between turns, and finish() then uses them
 * to decide whether the delegate hears of the end. Touches wait in the dispatcher until the run
 * loop calls pumpInput(), while keys, text, scrolling and pointer moves are passed on inside the
 * inject call.
 */
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Device.h"
#include "platform/hostkit/HostWindow.h"
#include "platform/hostkit/NotificationCenter.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/TextInput.h"
#include "platform/hostkit/TouchDispatcher.h"
#include "platform/hostkit/ViewController.h"
#include "platform/hostkit/Window.h"
#include "platform/hostkit/X11Host.h"

#include "platform/eagl/EglDisplay.h"

#include <algorithm>
#include <cmath>

namespace hk
{
    namespace
    {
        // Not an owner: the constructor sets it to the newest instance, and the destructor clears
        // it only if it still points to the one being destroyed.
        Application* g_Shared = nullptr;
        // Used when the constructor is given no delegate, so m_Delegate can be called without a
        // null check. It holds no data of its own.
        ApplicationDelegate g_NoDelegate;

        // Radians for an interface orientation from 1 to 4; 1 and values out of range give 0.
        // rotateTo() needs only the difference between two of these.
        double RotationAngle(int orientation)
        {
            switch (orientation)
            {
            case 2:
                return M_PI;
            case 3:
                return M_PI / 2;
            case 4:
                return -M_PI / 2;
            default:
                return 0;
            }
        }
    } // namespace

    // m_Clock has to be declared before m_RunLoop in the class, because the run loop is
    // constructed with its address. The callbacks set here capture this, which holds because the
    // class cannot be copied.
    Application::Application(const ApplicationConfig& config, ApplicationDelegate* delegate)
        : m_Config(config), m_Delegate(delegate ? delegate : &g_NoDelegate), m_Clock(config.clock),
          m_RunLoop(&m_Clock, config.device.maximumFramesPerSecond)
    {
        g_Shared = this;
        SetMainClock(&m_Clock);
        m_Touches = std::make_unique<TouchDispatcher>([this] { return m_Clock.now(); },
                                                      [this] { return m_RunLoop.turnCount(); });
        Screen::ResetMain(m_Config.device);
        Device::Current().setProfile(m_Config.device);
        Device::Current().setOrientation(1);
        m_RunLoop.setInputHandler([this] { return pumpInput(); });
        m_RunLoop.setLayoutHook([this] { layoutWindows(); });
    }

    Application::~Application()
    {
        // launch() registered the X11 host's surface here, so it is withdrawn before the host is
        // destroyed.
        SetHostWindowSurface(nullptr);
        if (m_X11)
        {
            // Reset by hand rather than left to member destruction, so that the window is gone
            // before EGL is switched to the surfaceless display.
            m_X11.reset();
            eagl::UseSurfacelessDisplay();
        }
        if (g_Shared == this)
            g_Shared = nullptr;
        SetMainClock(nullptr);
    }

    Application* Application::Shared()
    {
        return g_Shared;
    }

    namespace
    {
        ScreenShape ShapeOf(int interfaceOrientation)
        {
            return interfaceOrientation == kInterfaceOrientationLandscapeRight ||
                           interfaceOrientation == kInterfaceOrientationLandscapeLeft
                       ? ScreenShape::Landscape
                       : ScreenShape::Portrait;
        }

        // The host window's pixels for the screen shown with its sides the way `shape` says.
        void WindowPixels(const Screen& s, ScreenShape shape, int& width, int& height)
        {
            // The sides are sorted by length, so the result does not depend on which way round the
            // fixed size is stored. With a fixed size of 320 x 480 and scale 2, Landscape gives
            // 960 x 640 and Portrait 640 x 960.
            const Size fixed = s.fixedSize();
            const bool landscape = shape == ScreenShape::Landscape;
            const double across = landscape ? std::max(fixed.width, fixed.height) : std::min(fixed.width, fixed.height);
            const double down = landscape ? std::min(fixed.width, fixed.height) : std::max(fixed.width, fixed.height);
            width = int(std::lround(across * s.scale()));
            height = int(std::lround(down * s.scale()));
        }
    } // namespace

    // The steps run only from NotLaunched; a later call returns true and does nothing.
    bool Application::launch()
    {
        if (m_State != ApplicationState::NotLaunched)
            return true;
        if (m_Config.window)
        {
            Screen* s = Screen::Main();
            int width = 0, height = 0;
            WindowPixels(*s, m_Config.windowShape.value_or(ShapeOf(s->interfaceOrientation())), width, height);
            m_X11 = X11Host::Open(*this, m_Config.windowTitle, width, height, s->scale());
            // The state is still NotLaunched here, so a following finish() makes no delegate
            // calls.
            if (!m_X11)
                return false;
            SetHostWindowSurface(m_X11->surface());
        }
        // Set before the delegate is asked: becomeActive() works only from Inactive, and after a
        // refusal finish() finds a state from which it can still enter the background and call
        // willTerminate.
        m_State = ApplicationState::Inactive;
        if (!m_Delegate->willFinishLaunching(*this, m_Config.launchOptions))
            return false;
        if (!m_Delegate->didFinishLaunching(*this, m_Config.launchOptions))
            return false;
        NotificationCenter::Default().post(notifications::kApplicationDidFinishLaunching, this);
        becomeActive();
        return true;
    }

    bool Application::runFrames(uint64_t frames, uint64_t maxTurns)
    {
        // The limit counts from here, not from the start of the process: with 10 frames already
        // fired, a limit of 3 stops once the counter reaches 13.
        const uint64_t start = m_RunLoop.framesFired();
        uint64_t turns = 0;
        while (!m_EndRequested)
        {
            if (frames && m_RunLoop.framesFired() - start >= frames)
                break;
            // Turns in which no frame fires count here too, so this bounds the loop even when no
            // display link exists.
            if (maxTurns && turns >= maxTurns)
                break;
            m_RunLoop.runTurn();
            ++turns;
        }
        // Reaching either limit still returns true; only an end request gives false.
        return !m_EndRequested;
    }

    bool Application::runTurns(uint64_t turns)
    {
        // Zero turns runs nothing, unlike runFrames(), where zero means no limit.
        for (uint64_t i = 0; i < turns && !m_EndRequested; ++i)
            m_RunLoop.runTurn();
        return !m_EndRequested;
    }

    int Application::finish()
    {
        // A second call neither repeats the callbacks nor changes the exit code.
        if (m_State == ApplicationState::Terminated)
            return m_ExitCode;
        // Running out of frames with no request made counts as an end by the system; only
        // requestExit() makes this false.
        const bool bySystem = !m_EndRequested || m_EndBySystem;
        if (bySystem && m_State != ApplicationState::NotLaunched)
        {
            // An active application passes through Inactive and Background. One already in the
            // background skips both steps and gets only willTerminate.
            if (m_State == ApplicationState::Active)
                resignActive();
            if (m_State == ApplicationState::Inactive)
                enterBackground();
            m_Delegate->willTerminate(*this);
            NotificationCenter::Default().post(notifications::kApplicationWillTerminate, this);
        }
        m_State = ApplicationState::Terminated;
        return m_ExitCode;
    }

    int Application::run()
    {
        if (!launch())
        {
            // A delegate that refused to finish launching may have started things of its
            // own: the end sequence lets it release them before the process ends.
            if (!m_EndRequested || m_ExitCode == 0)
                m_ExitCode = 1;
            // Both flags are forced, so the end callbacks run even if the delegate called
            // requestExit() while launching. The exit code is then never 0: a refusal after
            // requestExit(3) ends with 3, after requestExit(0) with 1.
            m_EndRequested = true;
            m_EndBySystem = true;
            return finish();
        }
        runFrames(m_Config.maxFrames);
        return finish();
    }

    void Application::requestTerminate(int exitCode)
    {
        // The first request wins: after requestExit(2), a requestTerminate(0) changes neither the
        // code nor the kind of end.
        if (m_EndRequested)
            return;
        m_EndRequested = true;
        m_EndBySystem = true;
        m_ExitCode = exitCode;
    }

    void Application::requestExit(int exitCode)
    {
        if (m_EndRequested)
            return;
        m_EndRequested = true;
        // This is what makes finish() skip the delegate and the notifications.
        m_EndBySystem = false;
        m_ExitCode = exitCode;
    }

    void Application::resignActive()
    {
        if (m_State != ApplicationState::Active)
            return;
        // The delegate and observers still see Active here; the state changes only after them, and
        // touches in progress are cancelled last.
        m_Delegate->willResignActive(*this);
        NotificationCenter::Default().post(notifications::kApplicationWillResignActive, this);
        m_State = ApplicationState::Inactive;
        m_Touches->cancelAll();
    }

    void Application::becomeActive()
    {
        if (m_State != ApplicationState::Inactive)
            return;
        // Set first, so the delegate and observers already see Active, the reverse of
        // resignActive().
        m_State = ApplicationState::Active;
        m_Delegate->didBecomeActive(*this);
        NotificationCenter::Default().post(notifications::kApplicationDidBecomeActive, this);
    }

    void Application::enterBackground()
    {
        if (m_State == ApplicationState::Active)
            resignActive();
        // Also stops the call when the application is not launched, already in the background or
        // terminated.
        if (m_State != ApplicationState::Inactive)
            return;
        m_State = ApplicationState::Background;
        m_Delegate->didEnterBackground(*this);
        NotificationCenter::Default().post(notifications::kApplicationDidEnterBackground, this);
    }

    void Application::enterForeground()
    {
        if (m_State != ApplicationState::Background)
            return;
        m_Delegate->willEnterForeground(*this);
        NotificationCenter::Default().post(notifications::kApplicationWillEnterForeground, this);
        // becomeActive() accepts only Inactive, so the return from Background has to pass through
        // it.
        m_State = ApplicationState::Inactive;
        becomeActive();
    }

    void Application::receiveMemoryWarning()
    {
        m_Delegate->didReceiveMemoryWarning(*this);
        NotificationCenter::Default().post(notifications::kApplicationDidReceiveMemoryWarning, this);
    }

    bool Application::openURL(const std::string& url)
    {
        // Goes to the handler set by the host, not to the delegate's openURL; without a handler
        // the answer is false.
        return m_OpenURL ? m_OpenURL(url) : false;
    }

    void Application::handleEventsForBackgroundURLSession(const std::string& identifier,
                                                          std::function<void()> completionHandler)
    {
        m_Delegate->handleEventsForBackgroundURLSession(*this, identifier, std::move(completionHandler));
    }

    int Application::statusBarOrientation() const
    {
        Screen* s = Screen::Main();
        return s ? s->interfaceOrientation() : 1;
    }

    void Application::setStatusBarOrientation(int orientation)
    {
        Screen* s = Screen::Main();
        if (!s || orientation < 1 || orientation > 4 || orientation == s->interfaceOrientation())
            return;
        // Told before the switch, so statusBarOrientation() still gives the old value inside this
        // callback. The window frames are set after the switch because they take the screen's new
        // bounds.
        m_Delegate->willChangeStatusBarOrientation(*this, orientation, 0.0);
        s->setInterfaceOrientation(orientation);
        // Full-screen windows follow the screen's bounds, as they do on the device.
        for (Window* w : Window::AllWindows())
            if (w->screen() == s)
                w->setFrame(s->bounds());
        // So does the host's window, unless the run fixed its shape.
        if (m_X11 && s == Screen::Main() && !m_Config.windowShape)
        {
            int width = 0, height = 0;
            WindowPixels(*s, ShapeOf(orientation), width, height);
            m_X11->resize(width, height);
        }
    }

    int Application::allowedOrientations(Window* window) const
    {
        // Bit n stands for orientation n, so 30 (2 + 4 + 8 + 16) allows 1 to 4. A controller mask
        // of 24 with a delegate mask of 30 leaves 24, orientations 3 and 4. The result can be 0
        // when the two share none.
        int mask = 30;
        if (window && window->rootViewController())
            mask &= window->rootViewController()->supportedInterfaceOrientations();
        mask &= m_Delegate->supportedInterfaceOrientationsForWindow(const_cast<Application&>(*this), window);
        return mask;
    }

    void Application::adjustInterfaceOrientation(Window* window)
    {
        if (!window || window->screen() != Screen::Main())
            return;
        const int mask = allowedOrientations(window);
        const int cur = statusBarOrientation();
        // An empty mask leaves the orientation alone instead of forcing one.
        if (mask == 0 || (mask & (1 << cur)))
            return;
        int pick = Device::Current().orientation();
        // The range is tested before the shift, since the device may report a value outside 1 to
        // 4. With mask 24 and the device at 1, the search below picks 3; with the device at 4, 4
        // is kept.
        if (pick < 1 || pick > 4 || !(mask & (1 << pick)))
        {
            pick = 0;
            for (int o = 1; o <= 4 && !pick; ++o)
                if (mask & (1 << o))
                    pick = o;
        }
        // Turns at once, without the viewWillTransitionToSize call that rotateTo() makes.
        setStatusBarOrientation(pick);
    }

    void Application::attemptRotationToDeviceOrientation()
    {
        Window* w = Window::KeyWindow();
        if (!w || w->screen() != Screen::Main() || !w->rootViewController())
            return;
        ViewController* root = w->rootViewController();
        const int d = Device::Current().orientation();
        if (d < 1 || d > 4 || d == statusBarOrientation() || !root->shouldAutorotate())
            return;
        if (!(allowedOrientations(w) & (1 << d)))
            return;
        rotateTo(d);
    }

    void Application::rotateTo(int orientation)
    {
        Window* w = Window::KeyWindow();
        ViewController* root = w ? w->rootViewController() : nullptr;
        Screen* s = Screen::Main();
        const int old = statusBarOrientation();
        // Undoes the old rotation, then applies the new one: from 1 to 3 this is a turn by pi/2,
        // from 3 to 4 a turn by -pi.
        AffineTransform t = AffineTransform::Rotation(RotationAngle(old))
                                .inverted()
                                .concat(AffineTransform::Rotation(RotationAngle(orientation)));
        Size fixed = s->fixedSize();
        Size target = (orientation == 3 || orientation == 4) ? Size{fixed.height, fixed.width} : fixed;
        // Lives on this stack frame, so the pointer given to the controller is good only until
        // this method returns. finish() comes after the new orientation and layout, so that
        // completions see the final sizes.
        TransitionCoordinator coordinator(t);
        if (root)
            root->viewWillTransitionToSize(target, &coordinator);
        setStatusBarOrientation(orientation);
        layoutWindows();
        coordinator.finish();
    }

    void Application::injectTouch(const TouchSample& sample)
    {
        m_Touches->enqueue(sample);
    }

    bool Application::pumpInput()
    {
        // Pumped before delivery, so touches the window injects can go out in the same turn.
        if (m_X11)
            m_X11->pump();
        if (ignoringInteractionEvents)
        {
            // Touches are dropped while interaction is ignored.
            m_Touches->discardPending();
            return false;
        }
        return m_Touches->deliver();
    }

    void Application::layoutWindows()
    {
        Window::LayoutAllIfNeeded();
    }
    void Application::injectScroll(float dx, float dy)
    {
        if (m_ScrollSink)
            m_ScrollSink(dx, dy);
    }
    void Application::injectKey(int32_t code, bool down)
    {
        if (code == 0)
            return;
        if (m_Config.keyboard == KeyboardDelivery::KeyCommands)
        {
            // Updated on releases too, or a modifier let go would still count for later presses.
            // It comes before the send, so a command is matched against the current modifiers.
            m_CommandModifiers.update(code, down);
            if (down)
                sendKeyCommand(code);
        }
        else if (m_KeySink)
            m_KeySink(code, down);
        // Reached in both delivery modes, whether or not a key sink is set.
        SystemKeyboard::Shared().handleKey(code, down);
    }

    void Application::injectKeyRepeat(int32_t code)
    {
        // Leaves the held modifiers and the system keyboard untouched; in Presses mode a repeat
        // does nothing.
        if (code != 0 && m_Config.keyboard == KeyboardDelivery::KeyCommands)
            sendKeyCommand(code);
    }

    void Application::sendKeyCommand(int32_t code)
    {
        KeyCommand press(u"", 0);
        Window* window = Window::KeyWindow();
        if (window == nullptr || !KeyCommandForPress(code, m_CommandModifiers.flags(), press))
            return;
        // Front to back: the last subview is on top.
        std::vector<View*> pending{window};
        // Depth first with a stack: a parent is asked before its children, and the child pushed
        // last comes out first. For a window with subviews A and B, where B holds C, the order is
        // window, B, C, A.
        while (!pending.empty())
        {
            View* view = pending.back();
            pending.pop_back();
            if (const std::vector<KeyCommand>* commands = view->keyCommands())
                for (const KeyCommand& command : *commands)
                    if (command.matches(press))
                    {
                        // The action gets the offered command itself.
                        const KeyCommand offered = command;
                        // The copy stays valid if the handler changes the view's command list, and
                        // returning at once means the loops never touch that list again.
                        view->handleKeyCommand(offered);
                        return;
                    }
            for (View* child : view->subviews())
                pending.push_back(child);
        }
    }

    void Application::injectText(const std::string& utf8)
    {
        // The keyboard and the sink both get the text; neither replaces the other.
        SystemKeyboard::Shared().insertText(utf8);
        if (m_TextSink)
            m_TextSink(utf8);
    }

    void Application::injectPointer(float x, float y)
    {
        if (m_PointerSink)
            m_PointerSink(x, y);
    }
} // namespace hk

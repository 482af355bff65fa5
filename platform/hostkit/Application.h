#pragma once
// The application: life cycle, the main run loop on the host clock, the key window's
// touch input, interface orientation, and the end of the process.
//
// Launch (launch()): screens and device from the profile, then the delegate's
// willFinishLaunching, didFinishLaunching, and becoming active (didBecomeActive).
// Running: turns of the run loop (RunLoop.h). End (finish()): unless the application
// asked to exit by itself, as the system ends an app: willResignActive (if active),
// didEnterBackground, willTerminate. Each step also posts its notification.
//
// Interface orientation: the main screen's. Setting a window's root controller turns
// it to one the controller supports (the device's orientation when allowed, else the
// lowest allowed). attemptRotationToDeviceOrientation turns it to the device's
// orientation when the root controller allows it, telling the controller first
// (viewWillTransitionToSize with the rotation as target transform; the completions
// run after the new size is in place).
//
// One Application exists at a time (Shared()). Thread: main thread.
#include "platform/hostkit/DeviceProfile.h"
#include "platform/hostkit/HostClock.h"
#include "platform/hostkit/KeyCommand.h"
#include "platform/hostkit/RunLoop.h"
#include "platform/hostkit/Touch.h"
#include "platform/hostkit/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hk
{
    class Application;
    class TouchDispatcher;
    class Window;
    class X11Host;

    enum class ApplicationState
    {
        NotLaunched,
        Active,
        Inactive,
        Background,
        Terminated,
    };

    // The delegate: every callback is optional.
    class ApplicationDelegate
    {
      public:
        virtual ~ApplicationDelegate() = default;
        virtual bool willFinishLaunching(Application&, const Value& options) { return true; }
        virtual bool didFinishLaunching(Application&, const Value& options) { return true; }
        virtual void didBecomeActive(Application&) {}
        virtual void willResignActive(Application&) {}
        virtual void didEnterBackground(Application&) {}
        virtual void willEnterForeground(Application&) {}
        virtual void didReceiveMemoryWarning(Application&) {}
        virtual void willTerminate(Application&) {}
        // options: a dictionary ("sourceApplication", "annotation" when known).
        virtual bool openURL(Application&, const std::string& url, const Value& options) { return false; }
        virtual bool continueUserActivity(Application&, const std::string& webpageURL) { return false; }
        virtual void didReceiveLocalNotification(Application&, const Value& notification) {}
        // Transfers of the background URL session `identifier` have events waiting. The
        // delegate keeps `completionHandler` and calls it once, on the main thread, when it
        // has handled them (the system may then suspend the process again).
        virtual void handleEventsForBackgroundURLSession(Application&, const std::string& identifier,
                                                         std::function<void()> completionHandler)
        {
        }
        // Orientations the application allows in `window` (mask); 30 = no restriction.
        virtual int supportedInterfaceOrientationsForWindow(Application&, Window* window) { return 30; }
        virtual void willChangeStatusBarOrientation(Application&, int orientation, double duration) {}
    };

    // How the keyboard's keys reach the program: as presses and releases (the key sink) or,
    // as a device's hardware keyboard does, only as key commands of the key window's views
    // (platform/hostkit/KeyCommand.h: one per press and auto-repeat, no releases).
    enum class KeyboardDelivery
    {
        Presses,
        KeyCommands,
    };

    struct ApplicationConfig
    {
        KeyboardDelivery keyboard = KeyboardDelivery::Presses;
        ClockMode clock = ClockMode::Virtual;
        DeviceProfile device = DefaultDeviceProfile();
        // Display-link frames to run in run(); 0 runs until quit.
        uint64_t maxFrames = 0;
        // Passed to willFinishLaunching/didFinishLaunching (Null: none).
        Value launchOptions;
        // Windowed mode: an X11 window shows the main screen, the mouse is finger 0. The
        // window has the screen's sides the way `windowShape` says (a spec's W x H as given),
        // whatever orientation the interface takes; without one it takes the interface's
        // orientation, at launch and whenever the interface turns (a landscape bundle's window
        // is landscape before its first frame). The picture keeps its aspect in it.
        bool window = false;
        std::optional<ScreenShape> windowShape;
        std::string windowTitle = "kolvi";
    };

    class Application
    {
      public:
        Application(const ApplicationConfig& config, ApplicationDelegate* delegate);
        ~Application();
        Application(const Application&) = delete;
        Application& operator=(const Application&) = delete;

        static Application* Shared();

        // The launch sequence. False when windowed mode was asked for and no window could
        // be opened, or the delegate refused to finish launching.
        bool launch();
        // Runs turns until `frames` more display-link frames fired (0: no limit), or an
        // end was requested, or `maxTurns` turns ran (0: no limit). False once an end is
        // requested.
        bool runFrames(uint64_t frames, uint64_t maxTurns = 0);
        bool runTurns(uint64_t turns);
        // The end sequence (see top); returns the exit code.
        int finish();
        // launch, runFrames(config.maxFrames), finish. Exit code 1 when launch failed (or
        // the code of an end the delegate requested while launching); a launch that failed
        // after the delegate took part still runs the end sequence (from didEnterBackground).
        // Frames are display-link frames: an application that never adds a display link
        // runs until it ends itself (requestExit / requestTerminate).
        int run();

        // Ends the run as the system would (the end sequence calls the delegate).
        void requestTerminate(int exitCode = 0);
        // Ends the run at the application's own request (no end callbacks).
        void requestExit(int exitCode = 0);
        // The user closes the application (the window's close box, a script's `close`): the
        // program's close handler decides, as the engine's quit request; without one the run
        // ends as the system would end it.
        using CloseHandler = std::function<void()>;
        void setCloseHandler(CloseHandler handler) { m_Close = std::move(handler); }
        void requestClose()
        {
            if (m_Close)
                m_Close();
            else
                requestTerminate(0);
        }
        bool endRequested() const { return m_EndRequested; }
        int exitCode() const { return m_ExitCode; }

        // Life-cycle changes the host or a script makes (each a no-op when it does not
        // apply to the current state).
        void resignActive();
        void becomeActive();
        void enterBackground(); // resigns first when active
        void enterForeground(); // then becomes active
        void receiveMemoryWarning();
        ApplicationState state() const { return m_State; }

        bool openURL(const std::string& url);
        // Host side: the system hands waiting background-session events to the delegate.
        void handleEventsForBackgroundURLSession(const std::string& identifier,
                                                 std::function<void()> completionHandler);
        // Host side: what openURL does (default: refuse).
        void setOpenURLHandler(std::function<bool(const std::string&)> handler) { m_OpenURL = std::move(handler); }

        int statusBarOrientation() const;
        void setStatusBarOrientation(int orientation);
        bool ignoringInteractionEvents = false;
        bool idleTimerDisabled = false;
        void attemptRotationToDeviceOrientation();
        // Allowed orientations of `window`: its root controller's mask and the delegate's.
        int allowedOrientations(Window* window) const;
        // Called when a window's root controller changes (see top).
        void adjustInterfaceOrientation(Window* window);

        // Input: queued, delivered in the next turn's input step (or acceptInput()).
        void injectTouch(const TouchSample& sample);
        // Keys (platform/hostkit/Keys.h codes) go straight to the sink the program set, on
        // the main thread between frames (without a sink they are dropped), and to the
        // system keyboard, which edits with them while a text input is first responder.
        // With key commands the sink gets nothing: a press (and an auto-repeat of a held key,
        // injectKeyRepeat) goes to the first view of the key window, front to back, that
        // offers a command it matches.
        using KeySink = std::function<void(int32_t code, bool down)>;
        void setKeySink(KeySink sink) { m_KeySink = std::move(sink); }
        void injectKey(int32_t code, bool down);
        void injectKeyRepeat(int32_t code);
        // Wheel turns (x to the right, y away from the person, in notches) go straight to the
        // sink the program set, on the main thread between frames; without a sink they are
        // dropped.
        using ScrollSink = std::function<void(float dx, float dy)>;
        void setScrollSink(ScrollSink sink) { m_ScrollSink = std::move(sink); }
        void injectScroll(float dx, float dy);
        // Typed text (UTF-8): the system keyboard's first responder takes it (nothing happens
        // there while no text input is), and the text sink the program set.
        using TextSink = std::function<void(const std::string& utf8)>;
        void setTextSink(TextSink sink) { m_TextSink = std::move(sink); }
        void injectText(const std::string& utf8);
        // The pointer over the key window without a press (view points), straight to the sink
        // the program set, on the main thread between frames; dropped without a sink.
        using PointerSink = std::function<void(float x, float y)>;
        void setPointerSink(PointerSink sink) { m_PointerSink = std::move(sink); }
        void injectPointer(float x, float y);
        TouchDispatcher& touches() { return *m_Touches; }

        HostClock& clock() { return m_Clock; }
        RunLoop& runLoop() { return m_RunLoop; }
        const ApplicationConfig& config() const { return m_Config; }
        ApplicationDelegate* delegate() const { return m_Delegate; }
        // Windowed mode only (null headless).
        X11Host* x11Host() const { return m_X11.get(); }

      private:
        void layoutWindows();
        bool pumpInput();
        void rotateTo(int orientation);
        void sendKeyCommand(int32_t code);

        ApplicationConfig m_Config;
        ApplicationDelegate* m_Delegate;
        HostClock m_Clock;
        RunLoop m_RunLoop;
        std::unique_ptr<TouchDispatcher> m_Touches;
        std::unique_ptr<X11Host> m_X11;
        std::function<bool(const std::string&)> m_OpenURL;
        KeySink m_KeySink;
        ScrollSink m_ScrollSink;
        TextSink m_TextSink;
        PointerSink m_PointerSink;
        HeldModifierKeys m_CommandModifiers;
        CloseHandler m_Close;
        ApplicationState m_State = ApplicationState::NotLaunched;
        bool m_EndRequested = false;
        bool m_EndBySystem = false;
        int m_ExitCode = 0;
    };
} // namespace hk

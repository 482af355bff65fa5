#include "platform/hostkit/X11Host.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Keys.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/Window.h"

#include "platform/eagl/WindowSurface.h"

#include <algorithm>

#ifdef HK_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace hk
{
#ifdef HK_HAVE_X11
    std::unique_ptr<X11Host> X11Host::Open(Application& app, const std::string& title, int w, int h, double scale)
    {
        if (w <= 0 || h <= 0)
            return nullptr;
        ::Display* dpy = XOpenDisplay(nullptr);
        if (!dpy)
        {
            LogLine("hostkit: cannot open the X display (is DISPLAY set?)");
            return nullptr;
        }
        ::Window root = DefaultRootWindow(dpy);
        ::Window win =
            XCreateSimpleWindow(dpy, root, 0, 0, unsigned(w), unsigned(h), 0, BlackPixel(dpy, 0), BlackPixel(dpy, 0));
        XStoreName(dpy, win, title.c_str());
        Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy, win, &del, 1);
        XSelectInput(dpy, win,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                         StructureNotifyMask | FocusChangeMask | ExposureMask);
        XMapWindow(dpy, win);
        XFlush(dpy);
        auto surface = eagl::WindowSurface::Create(dpy, win);
        if (!surface)
        {
            XDestroyWindow(dpy, win);
            XCloseDisplay(dpy);
            return nullptr;
        }
        std::unique_ptr<X11Host> host(new X11Host());
        host->m_App = &app;
        host->m_Display = dpy;
        host->m_Window = win;
        host->m_DeleteAtom = del;
        host->m_Surface = std::move(surface);
        host->m_Width = w;
        host->m_Height = h;
        host->m_Scale = scale > 0 ? scale : 1;
        return host;
    }

    X11Host::~X11Host()
    {
        // The EGL display on this connection is never terminated, so the connection
        // stays open too; only the window goes.
        m_Surface.reset();
        if (m_Display)
        {
            XDestroyWindow(static_cast<::Display*>(m_Display), m_Window);
            XFlush(static_cast<::Display*>(m_Display));
        }
    }

    bool X11Host::pump()
    {
        ::Display* dpy = static_cast<::Display*>(m_Display);
        bool queued = false;
        auto touch = [&](TouchPhase phase, int x, int y)
        {
            TouchSample s;
            s.finger = 0;
            s.phase = phase;
            s.location = {double(x) / m_Scale, double(y) / m_Scale};
            m_App->injectTouch(s);
            queued = true;
        };
        while (XPending(dpy) > 0)
        {
            XEvent e;
            XNextEvent(dpy, &e);
            switch (e.type)
            {
            case ButtonPress:
                if (e.xbutton.button == Button1 && !m_Pressed)
                {
                    m_Pressed = true;
                    touch(TouchPhase::Began, e.xbutton.x, e.xbutton.y);
                }
                break;
            case MotionNotify:
                if (m_Pressed)
                    touch(TouchPhase::Moved, e.xmotion.x, e.xmotion.y);
                break;
            case ButtonRelease:
                if (e.xbutton.button == Button1 && m_Pressed)
                {
                    m_Pressed = false;
                    touch(TouchPhase::Ended, e.xbutton.x, e.xbutton.y);
                }
                break;
            case KeyPress:
            case KeyRelease:
            {
                const int32_t code = KeyCodeFromKeysym(XLookupKeysym(&e.xkey, 0));
                if (code == 0)
                    break;
                if (e.type == KeyRelease && XPending(dpy) > 0)
                {
                    // A held key repeats as a release and a press at the same time: it stays held.
                    XEvent next;
                    XPeekEvent(dpy, &next);
                    if (next.type == KeyPress && next.xkey.time == e.xkey.time && next.xkey.keycode == e.xkey.keycode)
                    {
                        XNextEvent(dpy, &next);
                        break;
                    }
                }
                const bool down = e.type == KeyPress;
                auto held = std::find(m_HeldKeys.begin(), m_HeldKeys.end(), code);
                if (down && held == m_HeldKeys.end())
                    m_HeldKeys.push_back(code);
                else if (!down && held != m_HeldKeys.end())
                    m_HeldKeys.erase(held);
                m_App->injectKey(code, down);
                queued = true;
                break;
            }
            case FocusOut:
                for (int32_t code : m_HeldKeys)
                    m_App->injectKey(code, false);
                m_HeldKeys.clear();
                if (m_Pressed)
                {
                    m_Pressed = false;
                    touch(TouchPhase::Cancelled, 0, 0);
                }
                break;
            case ConfigureNotify:
                if (e.xconfigure.width != m_Width || e.xconfigure.height != m_Height)
                {
                    m_Width = e.xconfigure.width;
                    m_Height = e.xconfigure.height;
                    if (Screen* s = Screen::Main())
                    {
                        double pw = m_Width / m_Scale, ph = m_Height / m_Scale;
                        int o = s->interfaceOrientation();
                        s->setFixedSize((o == 3 || o == 4) ? Size{ph, pw} : Size{pw, ph});
                        for (Window* w : Window::AllWindows())
                            if (w->screen() == s)
                                w->setFrame(s->bounds());
                    }
                }
                break;
            case UnmapNotify:
                m_Mapped = false;
                m_App->enterBackground();
                break;
            case MapNotify:
                if (!m_Mapped)
                    m_App->enterForeground();
                m_Mapped = true;
                break;
            case ClientMessage:
                if (static_cast<unsigned long>(e.xclient.data.l[0]) == m_DeleteAtom)
                    m_App->requestClose();
                break;
            default:
                break;
            }
        }
        return queued;
    }
#else
    std::unique_ptr<X11Host> X11Host::Open(Application&, const std::string&, int, int, double)
    {
        LogLine("hostkit: built without X11; no window");
        return nullptr;
    }

    X11Host::~X11Host() = default;

    bool X11Host::pump()
    {
        return false;
    }
#endif
} // namespace hk

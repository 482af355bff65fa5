/*
 * Shows the application in an X window and turns X events into touches, pointer moves, scrolls,
 * keys and text for it, while serving the pasteboard through the CLIPBOARD selection. Open sets up
 * the library, connection, window and surface in that order and gives null if one fails; a missing
 * input method is tolerated. After that pump has to be called regularly, since it also answers
 * other clients' clipboard requests and learns when ownership is lost. Window pixels become view
 * points through the letterboxed picture, which need not fill the window. Without HK_HAVE_X11,
 * Open gives null and the rest does nothing.
 */
#include "platform/hostkit/X11Host.h"
#include "platform/hostkit/Application.h"
#include "platform/hostkit/Keys.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/Screen.h"
#include "platform/hostkit/SystemServices.h"

#include "platform/eagl/WindowSurface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#ifdef HK_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/hostkit/X11Calls.h"
#endif

namespace hk
{
    // Maps a window pixel to view points and tells whether it lay on the picture; a pixel outside
    // is moved to the nearest edge first. With a picture 800x600 at (100, 0) and a view of
    // 400x300, pixel (500, 300) gives (200, 150) and true, while (50, 300) gives (0, 150) and
    // false.
    bool WindowPixelToViewPoint(const eagl::WindowRect& picture, Size view, int x, int y, Point& p)
    {
        p = {};
        // An empty picture would give std::clamp an upper bound below the lower one, and a
        // division by zero further down.
        if (picture.width <= 0 || picture.height <= 0)
            return false;
        // The last pixel is x + width - 1, so the result stays below the view's width: in the
        // example pixel 899 gives 399.5, not 400.
        const int px = std::clamp(x, picture.x, picture.x + picture.width - 1);
        const int py = std::clamp(y, picture.y, picture.y + picture.height - 1);
        p.x = double(px - picture.x) * view.width / double(picture.width);
        p.y = double(py - picture.y) * view.height / double(picture.height);
        return px == x && py == y;
    }

#ifdef HK_HAVE_X11
    // The host keeps a pointer to app, which therefore has to outlive it.
    std::unique_ptr<X11Host> X11Host::Open(Application& app, const std::string& title, int w, int h, double scale)
    {
        if (w <= 0 || h <= 0)
            return nullptr;
        std::string why;
        if (!x11::Load(why))
        {
            LogLine("hostkit: cannot open a window without the X library: %s", why.c_str());
            return nullptr;
        }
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
        // Asks the window manager to send a message when the user closes the window, which pump
        // passes on, instead of having the connection cut.
        Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy, win, &del, 1);
        XSelectInput(dpy, win,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                         StructureNotifyMask | FocusChangeMask | ExposureMask);
        XMapWindow(dpy, win);
        XFlush(dpy);
        auto surface = eagl::WindowSurface::Create(dpy, win);
        // No host exists yet whose destructor could clean up, so the window and the connection are
        // released here.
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
        // pump divides by the scale when there is no screen, so zero and negative values become 1.
        host->m_Scale = scale > 0 ? scale : 1;
        LogLine("hostkit: window opened at %dx%d", w, h);
        // Typed text comes through an input context where the server offers an input
        // method; without one, key presses are looked up as Latin-1.
        XSetLocaleModifiers("");
        if (XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr))
        {
            XIC ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, win,
                               XNFocusWindow, win, nullptr);
            if (ic != nullptr)
            {
                // The input method and its context are stored together or not at all; lookupText
                // looks only at the context to choose its way.
                host->m_InputMethod = im;
                host->m_InputContext = ic;
                XSetICFocus(ic);
            }
            else
                XCloseIM(im);
        }
        host->m_ClipboardAtom = XInternAtom(dpy, "CLIPBOARD", False);
        host->m_Utf8Atom = XInternAtom(dpy, "UTF8_STRING", False);
        host->m_TargetsAtom = XInternAtom(dpy, "TARGETS", False);
        // The property on our own window in which another client leaves the clipboard text we
        // asked for.
        host->m_PropertyAtom = XInternAtom(dpy, "KOLVI_CLIPBOARD", False);
        // The callbacks hold a bare pointer to the host. It stays good when the unique_ptr is
        // handed to the caller, and the destructor takes the callbacks out again.
        X11Host* raw = host.get();
        SystemServices::Current().setPasteboardBackend({[raw](std::string& text) { return raw->readClipboard(text); },
                                                        [raw](const std::string& text) { raw->writeClipboard(text); }});
        return host;
    }

    void X11Host::resize(int w, int h)
    {
        if (w <= 0 || h <= 0 || (w == m_Width && h == m_Height))
            return;
        XResizeWindow(static_cast<::Display*>(m_Display), m_Window, unsigned(w), unsigned(h));
        XFlush(static_cast<::Display*>(m_Display));
        // The next present fits the picture to the size asked for; a window manager that
        // gives another answers with its own configure event.
        m_Width = w;
        // With the new size already stored, a configure event that confirms it changes nothing in
        // pump.
        m_Height = h;
        LogLine("hostkit: window resized to %dx%d", m_Width, m_Height);
    }

    // The X server stores no clipboard text, only who owns it. The text stays here and is handed
    // out each time another client asks.
    void X11Host::writeClipboard(const std::string& text)
    {
        ::Display* dpy = static_cast<::Display*>(m_Display);
        m_Clipboard = text;
        XSetSelectionOwner(dpy, m_ClipboardAtom, m_Window, CurrentTime);
        // XSetSelectionOwner does not report a refusal, so the owner is read back.
        m_OwnsClipboard = XGetSelectionOwner(dpy, m_ClipboardAtom) == m_Window;
        XFlush(dpy);
    }

    // Fetches the clipboard text, waiting about 200 ms at most for the owner to answer. On false,
    // text is left as it was.
    bool X11Host::readClipboard(std::string& text)
    {
        ::Display* dpy = static_cast<::Display*>(m_Display);
        // Our own text needs no round trip through the server.
        if (m_OwnsClipboard)
        {
            text = m_Clipboard;
            return true;
        }
        if (XGetSelectionOwner(dpy, m_ClipboardAtom) == 0)
            return false;
        // Removes what an earlier transfer may have left, so that old data cannot pass for the new
        // answer.
        XDeleteProperty(dpy, m_Window, m_PropertyAtom);
        XConvertSelection(dpy, m_ClipboardAtom, m_Utf8Atom, m_PropertyAtom, m_Window, CurrentTime);
        XFlush(dpy);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        XEvent e;
        for (;;)
        {
            // Takes just the event type asked for and does not block; keys, pointer moves and the
            // rest stay queued for pump.
            if (XCheckTypedWindowEvent(dpy, m_Window, SelectionNotify, &e))
                break;
            // Requests for our own selections keep being answered while we wait.
            if (XCheckTypedWindowEvent(dpy, m_Window, SelectionRequest, &e))
            {
                answerSelectionRequest(&e);
                continue;
            }
            // Checked after both look-ups, so an answer already queued at the deadline is still
            // taken.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The owner answers with no property when it cannot supply the text as UTF-8.
        if (e.xselection.property == 0)
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // At most 1 MB of text: a larger clipboard is not taken.
        const int status = XGetWindowProperty(dpy, m_Window, m_PropertyAtom, 0, (1 << 20) / 4, True, AnyPropertyType,
                                              &type, &format, &count, &after, &data);
        // The type check also turns down an incremental transfer, whose property has the type INCR
        // and holds no text.
        const bool ok = status == Success && data != nullptr && format == 8 && after == 0 && type == m_Utf8Atom;
        if (ok)
            text.assign(reinterpret_cast<const char*>(data), count);
        // Xlib allocates the buffer even when the content is then refused, so it is freed on both
        // outcomes.
        if (data != nullptr)
            XFree(data);
        return ok;
    }

    // The argument must point to an XEvent holding a SelectionRequest. A reply goes out in every
    // case, so the client asking is not left waiting.
    void X11Host::answerSelectionRequest(void* event)
    {
        ::Display* dpy = static_cast<::Display*>(m_Display);
        const XSelectionRequestEvent& r = static_cast<XEvent*>(event)->xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = dpy;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // Zero means refused, and it stays so unless one of the branches below has stored the
        // data.
        reply.xselection.property = 0;
        // Older clients may name no property; by convention the target's name then serves as the
        // property.
        const Atom property = r.property != 0 ? r.property : r.target;
        if (m_OwnsClipboard && r.selection == m_ClipboardAtom)
        {
            if (r.target == m_TargetsAtom)
            {
                // Xlib expects format 32 data as an array of long, even where long has 64 bits.
                // Atom is an unsigned long, so the array can be passed as it is.
                const Atom targets[2] = {static_cast<Atom>(m_TargetsAtom), static_cast<Atom>(m_Utf8Atom)};
                XChangeProperty(dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(targets), 2);
                reply.xselection.property = property;
            }
            else if (r.target == m_Utf8Atom)
            {
                XChangeProperty(dpy, r.requestor, property, m_Utf8Atom, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_Clipboard.data()), int(m_Clipboard.size()));
                reply.xselection.property = property;
            }
        }
        // An empty event mask sends the reply to the client that created the requesting window.
        XSendEvent(dpy, r.requestor, False, 0, &reply);
        XFlush(dpy);
    }

    // Gives the text a key press types as UTF-8, or an empty string if it types none. It tries the
    // input context or the Latin-1 lookup first, then the key symbol.
    std::string X11Host::lookupText(void* keyEvent)
    {
        XKeyEvent* key = static_cast<XKeyEvent*>(keyEvent);
        char buffer[64];
        KeySym keysym = 0;
        std::string text;
        if (m_InputContext != nullptr)
        {
            Status status = 0;
            const int n =
                Xutf8LookupString(static_cast<XIC>(m_InputContext), key, buffer, int(sizeof(buffer)), &keysym, &status);
            // Only these two statuses mean that the buffer holds text; with the others its content
            // must not be read.
            if ((status == XLookupChars || status == XLookupBoth) && n > 0)
                text.assign(buffer, size_t(n));
        }
        else
        {
            const int n = XLookupString(key, buffer, int(sizeof(buffer)), &keysym, nullptr);
            for (int i = 0; i < n; ++i)
            {
                const unsigned char c = static_cast<unsigned char>(buffer[i]);
                if (c < 0x80)
                    text.push_back(char(c));
                else
                {
                    // A Latin-1 byte from 0x80 up is its own code point and takes two bytes in
                    // UTF-8: 0xE9 becomes 0xC3 0xA9.
                    text.push_back(char(0xC0 | (c >> 6)));
                    text.push_back(char(0x80 | (c & 0x3F)));
                }
            }
        }
        // No text from the lookup (an input method of the C locale knows only ASCII): the key
        // symbol itself, for Latin-1 symbols and the ones that carry a Unicode code point.
        if (text.empty() && (key->state & ControlMask) == 0)
        {
            // Column 0 of the keyboard mapping is the plain symbol, column 1 the shifted one.
            if (keysym == 0)
                keysym = XLookupKeysym(key, (key->state & ShiftMask) != 0 ? 1 : 0);
            // Stays 0 for symbols that stand for no character, which the range check below then
            // drops. A symbol 0x010020AC carries the code point 0x20AC.
            uint32_t cp = 0;
            if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
                cp = uint32_t(keysym);
            else if ((keysym & 0xff000000u) == 0x01000000u)
                cp = uint32_t(keysym & 0x00ffffffu);
            // Leaves out control characters, surrogates and values beyond Unicode's last code
            // point, none of which may become text here.
            if (cp >= 0x20 && cp != 0x7f && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff))
            {
                if (cp < 0x80)
                    text.push_back(char(cp));
                else if (cp < 0x800)
                {
                    text.push_back(char(0xC0 | (cp >> 6)));
                    text.push_back(char(0x80 | (cp & 0x3F)));
                }
                else if (cp < 0x10000)
                {
                    // Three bytes: 0x20AC becomes 0xE2 0x82 0xAC.
                    text.push_back(char(0xE0 | (cp >> 12)));
                    text.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                    text.push_back(char(0x80 | (cp & 0x3F)));
                }
                else
                {
                    // Four bytes: 0x1F600 becomes 0xF0 0x9F 0x98 0x80.
                    text.push_back(char(0xF0 | (cp >> 18)));
                    text.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
                    text.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                    text.push_back(char(0x80 | (cp & 0x3F)));
                }
            }
        }
        // Control characters are the edit keys' business, not text.
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return std::string();
        // One control character drops the whole string, so Return, looked up as a carriage return,
        // types nothing. The bytes of longer UTF-8 sequences pass, as they are compared unsigned.
        return text;
    }

    X11Host::~X11Host()
    {
        // The EGL display on this connection is never terminated, so the connection
        // stays open too; only the window goes.
        m_Surface.reset();
        // The callbacks point at this host, so the pasteboard must let go of them before it is
        // gone.
        SystemServices::Current().setPasteboardBackend({});
        // The context belongs to the input method and so goes before it.
        if (m_InputContext != nullptr)
            XDestroyIC(static_cast<XIC>(m_InputContext));
        if (m_InputMethod != nullptr)
            XCloseIM(static_cast<XIM>(m_InputMethod));
        if (m_Display)
        {
            XDestroyWindow(static_cast<::Display*>(m_Display), m_Window);
            XFlush(static_cast<::Display*>(m_Display));
        }
    }

    // Handles the events waiting now without blocking for more. The result is true if input was
    // injected; resizing, mapping and clipboard traffic alone give false.
    bool X11Host::pump()
    {
        ::Display* dpy = static_cast<::Display*>(m_Display);
        bool queued = false;
        // The pointer's place on the main screen, through the letterbox of the last present
        // (before the first, the one the screen's picture will get).
        auto toView = [&](int x, int y, Point& p)
        {
            const Screen* screen = Screen::Main();
            // Without a screen the view is taken to be the window in points: 800 pixels at scale 2
            // make 400.
            const Size view = screen ? screen->bounds().size : Size{m_Width / m_Scale, m_Height / m_Scale};
            eagl::WindowRect picture;
            int ww = 0, wh = 0;
            // The surface's picture counts only if it was made for the current window size.
            // Between a resize and the next present, the letterbox is worked out afresh.
            if (!m_Surface || !m_Surface->picture(picture, ww, wh) || ww != m_Width || wh != m_Height)
                picture = eagl::LetterboxRect(int(std::lround(view.width * m_Scale)),
                                              int(std::lround(view.height * m_Scale)), m_Width, m_Height);
            return WindowPixelToViewPoint(picture, view, x, y, p);
        };
        auto touch = [&](TouchPhase phase, Point location)
        {
            TouchSample s;
            // The mouse acts as a single finger, so every sample carries the same number.
            s.finger = 0;
            s.phase = phase;
            s.location = location;
            m_App->injectTouch(s);
            queued = true;
        };
        Point at;
        while (XPending(dpy) > 0)
        {
            XEvent e;
            XNextEvent(dpy, &e);
            // The input method takes the events it needs, such as the parts of a composed
            // character; passing those on would type them as well.
            if (XFilterEvent(&e, 0))
                continue;
            switch (e.type)
            {
            case ButtonPress:
                if (e.xbutton.button >= Button4 && e.xbutton.button <= 7)
                {
                    // X reports wheel turns as presses of buttons 4 to 7: up, down, left, right.
                    // Button 5 thus picks {0, -1}.
                    static constexpr float kTurns[4][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
                    const float* turn = kTurns[e.xbutton.button - Button4];
                    m_App->injectScroll(turn[0], turn[1]);
                    queued = true;
                    break;
                }
                // A press on a bar touches nothing: the screen ends at the picture's edge.
                if (e.xbutton.button == Button1 && !m_Pressed && toView(e.xbutton.x, e.xbutton.y, at))
                {
                    m_Pressed = true;
                    touch(TouchPhase::Began, at);
                }
                break;
            case MotionNotify:
                if (m_Pressed)
                {
                    // The result is ignored on purpose: a drag that leaves the picture goes on
                    // along its edge instead of breaking off.
                    toView(e.xmotion.x, e.xmotion.y, at);
                    touch(TouchPhase::Moved, at);
                }
                else if (toView(e.xmotion.x, e.xmotion.y, at))
                {
                    // With no button held, the pointer is reported only while it is over the
                    // picture.
                    m_App->injectPointer(float(at.x), float(at.y));
                    queued = true;
                }
                break;
            case ButtonRelease:
                // A press on a bar never set m_Pressed, so its release ends no touch.
                if (e.xbutton.button == Button1 && m_Pressed)
                {
                    m_Pressed = false;
                    toView(e.xbutton.x, e.xbutton.y, at);
                    touch(TouchPhase::Ended, at);
                }
                break;
            case KeyPress:
            case KeyRelease:
            {
                // Reads the unshifted symbol, so a key has the same code on press and release even
                // if Shift changed in between.
                const int32_t code = KeyCodeFromKeysym(XLookupKeysym(&e.xkey, 0));
                if (code == 0)
                {
                    // A key without a code of its own may still type (an accented letter).
                    if (e.type == KeyPress)
                    {
                        const std::string text = lookupText(&e.xkey);
                        if (!text.empty())
                        {
                            m_App->injectText(text);
                            queued = true;
                        }
                    }
                    break;
                }
                // XPeekEvent blocks on an empty queue, hence the XPending test before it.
                if (e.type == KeyRelease && XPending(dpy) > 0)
                {
                    // A held key repeats as a release and a press at the same time: it stays held
                    // (key commands come again for each repeat).
                    XEvent next;
                    XPeekEvent(dpy, &next);
                    if (next.type == KeyPress && next.xkey.time == e.xkey.time && next.xkey.keycode == e.xkey.keycode)
                    {
                        // Takes the press off the queue as well, so the key is reported neither up
                        // nor down again.
                        XNextEvent(dpy, &next);
                        m_App->injectKeyRepeat(code);
                        queued = true;
                        break;
                    }
                }
                const bool down = e.type == KeyPress;
                // The list holds each code once and names the keys to release when the focus goes.
                auto held = std::find(m_HeldKeys.begin(), m_HeldKeys.end(), code);
                if (down && held == m_HeldKeys.end())
                    m_HeldKeys.push_back(code);
                else if (!down && held != m_HeldKeys.end())
                    m_HeldKeys.erase(held);
                // The key is injected before the text it types, so the application meets them in
                // that order.
                m_App->injectKey(code, down);
                if (down)
                {
                    const std::string text = lookupText(&e.xkey);
                    if (!text.empty())
                        m_App->injectText(text);
                }
                queued = true;
                break;
            }
            case MappingNotify:
                // Key symbols are looked up in the client's copy of the keyboard mapping.
                XRefreshKeyboardMapping(&e.xmapping);
                break;
            case SelectionRequest:
                answerSelectionRequest(&e);
                break;
            case SelectionClear:
                if (e.xselectionclear.selection == m_ClipboardAtom)
                    m_OwnsClipboard = false;
                break;
            case FocusOut:
                // Once the focus is gone, releases go to another window; without these the
                // application would take the keys as still held.
                for (int32_t code : m_HeldKeys)
                    m_App->injectKey(code, false);
                m_HeldKeys.clear();
                if (m_Pressed)
                {
                    // Cleared so that a later release of the button does not end a touch already
                    // cancelled.
                    m_Pressed = false;
                    touch(TouchPhase::Cancelled, Point{});
                }
                break;
            case ConfigureNotify:
                // The screen is the device's and keeps its size; the next present fits
                // its picture into the new window.
                if (e.xconfigure.width != m_Width || e.xconfigure.height != m_Height)
                {
                    // Moving the window sends this event too; only a change of size gets here.
                    m_Width = e.xconfigure.width;
                    m_Height = e.xconfigure.height;
                    LogLine("hostkit: window resized to %dx%d", m_Width, m_Height);
                }
                break;
            case UnmapNotify:
                m_Mapped = false;
                m_App->enterBackground();
                break;
            case MapNotify:
                // A window already marked as mapped does not bring the application to the
                // foreground a second time.
                if (!m_Mapped)
                    m_App->enterForeground();
                m_Mapped = true;
                break;
            case ClientMessage:
                // The window stays open here; the application is merely told that closing was
                // asked for.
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

    // With no window there are no events, so no input is ever reported.
    bool X11Host::pump()
    {
        return false;
    }

    void X11Host::resize(int, int) {}
#endif
} // namespace hk

#include "platform/hostkit/PathDialog.h"

#include "platform/hostkit/Log.h"

#include <algorithm>

#ifdef HK_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/hostkit/X11Calls.h"
#endif

namespace hk
{
    namespace
    {
        bool IsContinuationByte(char c)
        {
            return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        }

        size_t CharactersIn(const std::string& text, size_t from, size_t to)
        {
            size_t n = 0;
            for (size_t i = from; i < to && i < text.size(); ++i)
                if (!IsContinuationByte(text[i]))
                    ++n;
            return n;
        }
    } // namespace

    PathEntry::PathEntry(std::string text) : m_Text(std::move(text)), m_Caret(m_Text.size()) {}

    void PathEntry::insert(const std::string& utf8)
    {
        std::string kept;
        for (char c : utf8)
        {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b >= 0x20 && b != 0x7F)
                kept.push_back(c);
        }
        m_Text.insert(m_Caret, kept);
        m_Caret += kept.size();
    }

    void PathEntry::backspace()
    {
        if (m_Caret == 0)
            return;
        const size_t end = m_Caret;
        left();
        m_Text.erase(m_Caret, end - m_Caret);
    }

    void PathEntry::deleteForward()
    {
        if (m_Caret >= m_Text.size())
            return;
        size_t end = m_Caret + 1;
        while (end < m_Text.size() && IsContinuationByte(m_Text[end]))
            ++end;
        m_Text.erase(m_Caret, end - m_Caret);
    }

    void PathEntry::left()
    {
        if (m_Caret == 0)
            return;
        --m_Caret;
        while (m_Caret > 0 && IsContinuationByte(m_Text[m_Caret]))
            --m_Caret;
    }

    void PathEntry::right()
    {
        if (m_Caret >= m_Text.size())
            return;
        ++m_Caret;
        while (m_Caret < m_Text.size() && IsContinuationByte(m_Text[m_Caret]))
            ++m_Caret;
    }

    void PathEntry::home()
    {
        m_Caret = 0;
    }

    void PathEntry::end()
    {
        m_Caret = m_Text.size();
    }

    void PathEntry::clearToStart()
    {
        m_Text.erase(0, m_Caret);
        m_Caret = 0;
    }

    size_t PathEntry::caretColumn() const
    {
        return CharactersIn(m_Text, 0, m_Caret);
    }

    size_t PathEntry::firstShown(size_t columns) const
    {
        // As much of the text's end as fits (the caret needs a column of its own after the
        // last character), unless the caret is further left: then it stands in the first column.
        const size_t caret = caretColumn();
        const size_t length = CharactersIn(m_Text, 0, m_Text.size());
        const size_t endShown = length + 1 > columns ? length + 1 - columns : 0;
        return std::min(caret, endShown);
    }

#ifdef HK_HAVE_X11
    namespace
    {
        constexpr int kDialogWidth = 600, kDialogHeight = 170;
        constexpr int kMargin = 16, kEntryTop = 62, kEntryHeight = 28;
        constexpr int kButtonWidth = 110, kButtonHeight = 32, kButtonTop = 120;

        struct DialogButton
        {
            int x, y, w, h;
            bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
        };

        unsigned long PixelOf(::Display* dpy, unsigned rgb)
        {
            XColor c{};
            c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
            c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
            c.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
            c.flags = DoRed | DoGreen | DoBlue;
            if (XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c) == 0)
                return (rgb & 0x808080) != 0 ? WhitePixel(dpy, DefaultScreen(dpy))
                                             : BlackPixel(dpy, DefaultScreen(dpy));
            return c.pixel;
        }

        // Latin-1 bytes of a key's text as UTF-8.
        std::string Latin1ToUtf8(const char* bytes, int n)
        {
            std::string out;
            for (int i = 0; i < n; ++i)
            {
                const unsigned char c = static_cast<unsigned char>(bytes[i]);
                if (c < 0x80)
                    out.push_back(char(c));
                else
                {
                    out.push_back(char(0xC0 | (c >> 6)));
                    out.push_back(char(0x80 | (c & 0x3F)));
                }
            }
            return out;
        }

        class X11PathDialog
        {
          public:
            X11PathDialog(::Display* dpy, const PathDialogRequest& request) : m_Dpy(dpy), m_Request(request)
            {
                m_Entry = PathEntry(request.path);
            }

            ~X11PathDialog()
            {
                if (m_Font)
                    XFreeFont(m_Dpy, m_Font);
                if (m_Gc)
                    XFreeGC(m_Dpy, m_Gc);
                if (m_Window)
                    XDestroyWindow(m_Dpy, m_Window);
                XFlush(m_Dpy);
            }

            std::optional<std::string> run()
            {
                const int screen = DefaultScreen(m_Dpy);
                const int x = std::max(0, (DisplayWidth(m_Dpy, screen) - kDialogWidth) / 2);
                const int y = std::max(0, (DisplayHeight(m_Dpy, screen) - kDialogHeight) / 2);
                m_Colours.background = PixelOf(m_Dpy, 0xE6E6E6);
                m_Colours.text = PixelOf(m_Dpy, 0x1A1A1A);
                m_Colours.quiet = PixelOf(m_Dpy, 0x5A5A5A);
                m_Colours.field = PixelOf(m_Dpy, 0xFFFFFF);
                m_Colours.border = PixelOf(m_Dpy, 0x8C8C8C);
                m_Colours.accent = PixelOf(m_Dpy, 0x2F6FD0);
                m_Window = XCreateSimpleWindow(m_Dpy, DefaultRootWindow(m_Dpy), x, y, kDialogWidth, kDialogHeight, 1,
                                               m_Colours.border, m_Colours.background);
                XStoreName(m_Dpy, m_Window, m_Request.title.c_str());
                if (m_Request.parentWindow != 0)
                    XSetTransientForHint(m_Dpy, m_Window, m_Request.parentWindow);
                const Atom type = XInternAtom(m_Dpy, "_NET_WM_WINDOW_TYPE", False);
                const Atom dialog = XInternAtom(m_Dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
                XChangeProperty(m_Dpy, m_Window, type, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&dialog), 1);
                // A fixed size: the layout is drawn for it.
                XSizeHints hints{};
                hints.flags = PMinSize | PMaxSize;
                hints.min_width = hints.max_width = kDialogWidth;
                hints.min_height = hints.max_height = kDialogHeight;
                XSetWMNormalHints(m_Dpy, m_Window, &hints);
                Atom deleteAtom = XInternAtom(m_Dpy, "WM_DELETE_WINDOW", False);
                XSetWMProtocols(m_Dpy, m_Window, &deleteAtom, 1);
                XSelectInput(m_Dpy, m_Window,
                             ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
                m_Gc = XCreateGC(m_Dpy, m_Window, 0, nullptr);
                // The server's own fixed font is always there; without it the dialog still
                // works, only unlabelled.
                m_Font = XLoadQueryFont(m_Dpy, "fixed");
                if (m_Font)
                    XSetFont(m_Dpy, m_Gc, m_Font->fid);
                m_Confirm = {kDialogWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight};
                m_Cancel = {m_Confirm.x - 12 - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight};
                XMapRaised(m_Dpy, m_Window);
                XFlush(m_Dpy);

                for (;;)
                {
                    XEvent e;
                    XNextEvent(m_Dpy, &e);
                    switch (e.type)
                    {
                    case MapNotify:
                        // Keys go to the dialog while it is up.
                        XSetInputFocus(m_Dpy, m_Window, RevertToParent, CurrentTime);
                        break;
                    case Expose:
                        if (e.xexpose.count == 0)
                            draw();
                        break;
                    case ClientMessage:
                        if (static_cast<Atom>(e.xclient.data.l[0]) == deleteAtom)
                            return std::nullopt;
                        break;
                    case ButtonPress:
                        if (e.xbutton.button == Button1)
                            m_Pressed = m_Confirm.contains(e.xbutton.x, e.xbutton.y)  ? 1
                                        : m_Cancel.contains(e.xbutton.x, e.xbutton.y) ? 2
                                                                                      : 0;
                        break;
                    case ButtonRelease:
                        if (e.xbutton.button == Button1)
                        {
                            const int pressed = m_Pressed;
                            m_Pressed = 0;
                            if (pressed == 1 && m_Confirm.contains(e.xbutton.x, e.xbutton.y))
                                return confirmed();
                            if (pressed == 2 && m_Cancel.contains(e.xbutton.x, e.xbutton.y))
                                return std::nullopt;
                        }
                        break;
                    case KeyPress:
                    {
                        char buffer[32];
                        KeySym keysym = 0;
                        const int n = XLookupString(&e.xkey, buffer, int(sizeof buffer), &keysym, nullptr);
                        const bool ctrl = (e.xkey.state & ControlMask) != 0;
                        if (keysym == XK_Return || keysym == XK_KP_Enter)
                            return confirmed();
                        if (keysym == XK_Escape)
                            return std::nullopt;
                        if (keysym == XK_BackSpace)
                            m_Entry.backspace();
                        else if (keysym == XK_Delete || keysym == XK_KP_Delete)
                            m_Entry.deleteForward();
                        else if (keysym == XK_Left || keysym == XK_KP_Left)
                            m_Entry.left();
                        else if (keysym == XK_Right || keysym == XK_KP_Right)
                            m_Entry.right();
                        else if (keysym == XK_Home || keysym == XK_KP_Home || (ctrl && keysym == XK_a))
                            m_Entry.home();
                        else if (keysym == XK_End || keysym == XK_KP_End || (ctrl && keysym == XK_e))
                            m_Entry.end();
                        else if (ctrl && keysym == XK_u)
                            m_Entry.clearToStart();
                        else if (!ctrl && n > 0)
                            m_Entry.insert(Latin1ToUtf8(buffer, n));
                        draw();
                        break;
                    }
                    default:
                        break;
                    }
                }
            }

          private:
            std::optional<std::string> confirmed() const
            {
                if (!m_Entry.text().empty())
                    return m_Entry.text();
                if (m_Request.emptyConfirms)
                    return m_Request.confirmLabel;
                return std::nullopt;
            }

            void text(int x, int y, const std::string& s, unsigned long colour)
            {
                if (!m_Font || s.empty())
                    return;
                XSetForeground(m_Dpy, m_Gc, colour);
                XDrawString(m_Dpy, m_Window, m_Gc, x, y, s.c_str(), int(s.size()));
            }

            // The bytes of `characters` characters of `s` from character `first` (the fixed
            // font draws bytes; characters beyond ASCII show as the font has them).
            static std::string Slice(const std::string& s, size_t first, size_t characters)
            {
                size_t begin = 0, seen = 0;
                while (begin < s.size() && seen < first)
                {
                    ++begin;
                    while (begin < s.size() && IsContinuationByte(s[begin]))
                        ++begin;
                    ++seen;
                }
                size_t end = begin;
                seen = 0;
                while (end < s.size() && seen < characters)
                {
                    ++end;
                    while (end < s.size() && IsContinuationByte(s[end]))
                        ++end;
                    ++seen;
                }
                return s.substr(begin, end - begin);
            }

            void button(const DialogButton& b, const std::string& label, bool primary)
            {
                XSetForeground(m_Dpy, m_Gc, primary ? m_Colours.accent : m_Colours.field);
                XFillRectangle(m_Dpy, m_Window, m_Gc, b.x, b.y, unsigned(b.w), unsigned(b.h));
                XSetForeground(m_Dpy, m_Gc, m_Colours.border);
                XDrawRectangle(m_Dpy, m_Window, m_Gc, b.x, b.y, unsigned(b.w - 1), unsigned(b.h - 1));
                const int width = m_Font ? XTextWidth(m_Font, label.c_str(), int(label.size())) : 0;
                text(b.x + (b.w - width) / 2, b.y + b.h / 2 + 4, label, primary ? m_Colours.field : m_Colours.text);
            }

            void draw()
            {
                XSetForeground(m_Dpy, m_Gc, m_Colours.background);
                XFillRectangle(m_Dpy, m_Window, m_Gc, 0, 0, kDialogWidth, kDialogHeight);
                text(kMargin, 24, m_Request.title, m_Colours.text);
                text(kMargin, 46, m_Request.message, m_Colours.quiet);
                const int entryWidth = kDialogWidth - 2 * kMargin;
                XSetForeground(m_Dpy, m_Gc, m_Colours.field);
                XFillRectangle(m_Dpy, m_Window, m_Gc, kMargin, kEntryTop, unsigned(entryWidth), kEntryHeight);
                XSetForeground(m_Dpy, m_Gc, m_Colours.accent);
                XDrawRectangle(m_Dpy, m_Window, m_Gc, kMargin, kEntryTop, unsigned(entryWidth - 1), kEntryHeight - 1);
                const int charWidth = m_Font ? std::max(1, int(m_Font->max_bounds.width)) : 6;
                const size_t columns = size_t(std::max(1, (entryWidth - 12) / charWidth));
                const size_t first = m_Entry.firstShown(columns);
                text(kMargin + 6, kEntryTop + kEntryHeight / 2 + 4, Slice(m_Entry.text(), first, columns),
                     m_Colours.text);
                const int caretX = kMargin + 6 + int(m_Entry.caretColumn() - first) * charWidth;
                XSetForeground(m_Dpy, m_Gc, m_Colours.text);
                XDrawLine(m_Dpy, m_Window, m_Gc, caretX, kEntryTop + 5, caretX, kEntryTop + kEntryHeight - 6);
                button(m_Cancel, m_Request.cancelLabel, false);
                button(m_Confirm, m_Request.confirmLabel, true);
                XFlush(m_Dpy);
            }

            struct Colours
            {
                unsigned long background = 0, text = 0, quiet = 0, field = 0, border = 0, accent = 0;
            };

            ::Display* m_Dpy;
            PathDialogRequest m_Request;
            PathEntry m_Entry;
            ::Window m_Window = 0;
            GC m_Gc = nullptr;
            XFontStruct* m_Font = nullptr;
            Colours m_Colours;
            DialogButton m_Confirm{}, m_Cancel{};
            int m_Pressed = 0; // 1 confirm, 2 cancel
        };
    } // namespace

    std::optional<std::string> RunPathDialog(const PathDialogRequest& request)
    {
        std::string why;
        if (!x11::Load(why))
        {
            LogLine("hostkit: no X library for the dialog \"%s\" (%s); cancelled", request.title.c_str(), why.c_str());
            return std::nullopt;
        }
        // A connection of its own: the main window's events wait in the host's queue.
        ::Display* dpy = XOpenDisplay(nullptr);
        if (!dpy)
        {
            LogLine("hostkit: no X display for the dialog \"%s\"; cancelled", request.title.c_str());
            return std::nullopt;
        }
        std::optional<std::string> answer;
        {
            X11PathDialog dialog(dpy, request);
            answer = dialog.run();
        }
        XCloseDisplay(dpy);
        return answer;
    }
#else
    std::optional<std::string> RunPathDialog(const PathDialogRequest& request)
    {
        LogLine("hostkit: no X display for the dialog \"%s\"; cancelled", request.title.c_str());
        return std::nullopt;
    }
#endif
} // namespace hk

#pragma once
// Windowed mode: one X11 window showing the main screen (GL layers of views on the
// main screen present into it, letterboxed: the picture keeps its aspect at any window size),
// with the mouse standing in for finger 0: left button press/motion/release ->
// began/moved/ended at the main screen's point under the pointer (through the letterbox; a
// press on a bar is not a touch, a touch dragged onto a bar stays at the picture's edge);
// focus lost while pressed -> cancelled; key presses and releases -> the application's key
// sink (Keys.h codes; a held key's repeats are not new presses; focus lost releases them), and
// the text a press types (through an input context, Latin-1 without one) -> the application's
// typed text; the pasteboard -> the CLIPBOARD selection (UTF8_STRING; owned when set, asked
// of its owner when read, at most 200 ms); closing the window ->
// terminate; unmap/map -> background/foreground; a new window size -> a line in the log
// ("hostkit: window resized to WxH"); the main screen keeps its size and the picture is scaled
// into the window. Thread: main thread; events are read in the run loop's input step.
#include "platform/hostkit/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eagl
{
    class WindowSurface;
    struct WindowRect;
} // namespace eagl

namespace hk
{
    class Application;

    // The point of a view of `view` points, shown as `picture` in the window, under window
    // pixel (x, y). False when the pixel lies outside the picture; `p` is then the nearest
    // point of the picture's edge. An empty picture gives false and the origin.
    bool WindowPixelToViewPoint(const eagl::WindowRect& picture, Size view, int x, int y, Point& p);

    class X11Host
    {
      public:
        // Null (and a log line) without an X server ($DISPLAY) or an EGL window surface.
        static std::unique_ptr<X11Host> Open(Application& app, const std::string& title, int pixelWidth,
                                             int pixelHeight, double scale);
        ~X11Host();

        // Reads every pending X event; true when any input was queued.
        bool pump();
        // Asks for a new window size (the interface turned); logged as a resize.
        void resize(int pixelWidth, int pixelHeight);

        void* display() const { return m_Display; }
        unsigned long window() const { return m_Window; }
        eagl::WindowSurface* surface() const { return m_Surface.get(); }
        int pixelWidth() const { return m_Width; }
        int pixelHeight() const { return m_Height; }

      private:
        X11Host() = default;
        bool readClipboard(std::string& text);
        void writeClipboard(const std::string& text);
        void answerSelectionRequest(void* event);
        std::string lookupText(void* keyEvent);

        Application* m_App = nullptr;
        void* m_Display = nullptr;
        unsigned long m_Window = 0;
        unsigned long m_DeleteAtom = 0;
        std::unique_ptr<eagl::WindowSurface> m_Surface;
        int m_Width = 0, m_Height = 0;
        double m_Scale = 1;
        bool m_Pressed = false;
        bool m_Mapped = true;
        std::vector<int32_t> m_HeldKeys;
        void* m_InputMethod = nullptr;
        void* m_InputContext = nullptr;
        unsigned long m_ClipboardAtom = 0, m_Utf8Atom = 0, m_TargetsAtom = 0, m_PropertyAtom = 0;
        std::string m_Clipboard;
        bool m_OwnsClipboard = false;
    };
} // namespace hk

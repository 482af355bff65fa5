#pragma once
// An EGL window surface on an X11 window, the target of windowed presents. Needs the
// X11 EGL display (UseX11Display) on the same X connection. Presenting makes the
// surface current with the presenting context, copies the layer's renderbuffer to the
// window's framebuffer (scaled to fit the window with its aspect kept, black bars on the
// sides it does not fill), swaps, and goes back to no surface.
// Thread: presents on the thread that owns the presenting context; picture() may be read on
// any thread.
#include <cstdint>
#include <memory>
#include <mutex>

namespace eagl
{
    // A rectangle of window pixels, from the window's top-left corner.
    struct WindowRect
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const WindowRect&) const = default;
    };

    // Where a picture of pictureWidth x pictureHeight pixels shows in a window of
    // windowWidth x windowHeight: as large as fits with the picture's aspect, centred (a
    // bar's odd pixel goes below or to the right), at least a pixel across. Empty when any size is
    // not positive.
    WindowRect LetterboxRect(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

    class WindowSurface
    {
      public:
        // `xDisplay` an Xlib Display*, `window` an X Window id. Null on failure (logged).
        static std::unique_ptr<WindowSurface> Create(void* xDisplay, unsigned long window);
        ~WindowSurface();

        // Copies `renderbuffer` (width x height) into the window's letterbox and swaps; the
        // current context stays current (with no surface) afterwards. A present that shows the
        // picture at another place than the one before logs the window's size and the place.
        bool present(unsigned renderbuffer, int width, int height);
        uint64_t swapCount() const { return m_Swaps; }
        // Where the last present put the picture, and the window's size then; false before
        // the first present.
        bool picture(WindowRect& rect, int& windowWidth, int& windowHeight) const;

      private:
        WindowSurface() = default;
        void* m_Display = nullptr;
        void* m_Surface = nullptr;
        uint64_t m_Swaps = 0;
        mutable std::mutex m_PictureMutex;
        bool m_HasPicture = false;
        WindowRect m_Picture;
        int m_WindowWidth = 0, m_WindowHeight = 0;
    };
} // namespace eagl

#pragma once
// An EGL window surface on an X11 window, the target of windowed presents. Needs the
// X11 EGL display (UseX11Display) on the same X connection. Presenting makes the
// surface current with the presenting context, copies the layer's renderbuffer to the
// window's framebuffer (scaled to the window size), swaps, and goes back to no surface.
// Thread: main thread.
#include <cstdint>
#include <memory>

namespace eagl
{
    class WindowSurface
    {
      public:
        // `xDisplay` an Xlib Display*, `window` an X Window id. Null on failure (logged).
        static std::unique_ptr<WindowSurface> Create(void* xDisplay, unsigned long window);
        ~WindowSurface();

        // Copies `renderbuffer` (width x height) to the window and swaps; the current
        // context stays current (with no surface) afterwards.
        bool present(unsigned renderbuffer, int width, int height);
        uint64_t swapCount() const { return m_Swaps; }

      private:
        WindowSurface() = default;
        void* m_Display = nullptr;
        void* m_Surface = nullptr;
        uint64_t m_Swaps = 0;
    };
} // namespace eagl

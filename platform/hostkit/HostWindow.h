#pragma once
// Internal link between the application's X11 window (windowed mode) and the GL layers
// of views on the main screen: their presents also go to that window.
// Thread: main thread.

namespace eagl
{
    class WindowSurface;
}

namespace hk
{
    // Null in headless mode.
    eagl::WindowSurface* HostWindowSurface();
    void SetHostWindowSurface(eagl::WindowSurface* surface);
} // namespace hk

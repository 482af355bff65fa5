/*
 * Keeps one process-wide pointer, null until set, which is handed back exactly as last stored.
 */
#include "platform/hostkit/HostWindow.h"

namespace hk
{
    namespace
    {
        eagl::WindowSurface* g_Surface = nullptr;
    }

    eagl::WindowSurface* HostWindowSurface()
    {
        return g_Surface;
    }

    void SetHostWindowSurface(eagl::WindowSurface* surface)
    {
        g_Surface = surface;
    }
} // namespace hk

#pragma once
// The process's EGL displays. Headless (the default) uses Mesa's surfaceless platform;
// windowed mode uses the X11 platform on the host's X connection. A display is
// initialised on first use and never terminated (terminating unloads the driver under
// live contexts and upsets leak checkers); each kind exists at most once.
//
// Thread: selection happens at start-up on the main thread; Display() may be called
// from any thread afterwards.

namespace eagl
{
    enum class DisplayKind
    {
        Surfaceless,
        X11,
    };

    // Makes new contexts use an X11 display on `xDisplay` (an Xlib Display*). False (and
    // a log line) when EGL cannot initialise on it; the selection is then unchanged.
    bool UseX11Display(void* xDisplay);
    // Makes new contexts use the surfaceless display (the default).
    void UseSurfacelessDisplay();
    DisplayKind SelectedDisplayKind();

    // The selected EGLDisplay, initialised on first call; null when EGL cannot
    // initialise (no driver): then no context can be created.
    void* Display();
    bool IsAvailable();

    // EGL_KHR_no_config_context, EGL_KHR_surfaceless_context present on the display.
    bool HasDisplayExtension(const char* name);
} // namespace eagl

/*
 * Keeps at most one EGL display of each kind, and the current selection, behind a single mutex.
 * The X11 display is initialised by the call that selects it, the surfaceless one by the first
 * Display() that finds it selected. Both go through InitPlatformDisplay. The availability and
 * extension queries go through Display(), so merely asking can start the driver.
 */
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace eagl
{
    namespace
    {
        struct DisplayState
        {
            std::mutex mutex;
            DisplayKind selected = DisplayKind::Surfaceless;
            EGLDisplay surfaceless = EGL_NO_DISPLAY;
            // Records the attempt, not its outcome: after a failure Display() keeps returning
            // EGL_NO_DISPLAY instead of initialising again on each call.
            bool surfacelessTried = false;
            EGLDisplay x11 = EGL_NO_DISPLAY;
            // The connection x11 was made from; it has a meaning only while x11 is not
            // EGL_NO_DISPLAY.
            void* x11Native = nullptr;
        };

        DisplayState& State()
        {
            static DisplayState s;
            return s;
        }

        EGLDisplay InitPlatformDisplay(EGLenum platform, void* native)
        {
            auto getPlatformDisplay =
                reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (!getPlatformDisplay)
            {
                LogLine("eagl: eglGetPlatformDisplayEXT is not available");
                return EGL_NO_DISPLAY;
            }
            EGLDisplay d = getPlatformDisplay(platform, native, nullptr);
            if (d == EGL_NO_DISPLAY)
            {
                LogLine("eagl: no EGL display for platform 0x%x (error 0x%x)", platform, eglGetError());
                return EGL_NO_DISPLAY;
            }
            EGLint major = 0, minor = 0;
            if (!eglInitialize(d, &major, &minor))
            {
                LogLine("eagl: eglInitialize failed (error 0x%x)", eglGetError());
                return EGL_NO_DISPLAY;
            }
            eglBindAPI(EGL_OPENGL_ES_API);
            return d;
        }
    } // namespace

    bool UseX11Display(void* xDisplay)
    {
        DisplayState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The same connection again changes only the selection, for example when returning from
        // the surfaceless display.
        if (s.x11 != EGL_NO_DISPLAY && s.x11Native == xDisplay)
        {
            s.selected = DisplayKind::X11;
            return true;
        }
        if (s.x11 != EGL_NO_DISPLAY)
        {
            LogLine("eagl: a different X11 display is already in use");
            return false;
        }
        EGLDisplay d = InitPlatformDisplay(EGL_PLATFORM_X11_KHR, xDisplay);
        if (d == EGL_NO_DISPLAY)
            return false;
        // Stored only after success, so X11 is never selected without a display behind it, which
        // Display() relies on. After a failure x11 is still empty and a later call may try again.
        s.x11 = d;
        s.x11Native = xDisplay;
        s.selected = DisplayKind::X11;
        return true;
    }

    void UseSurfacelessDisplay()
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().selected = DisplayKind::Surfaceless;
    }

    DisplayKind SelectedDisplayKind()
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        return State().selected;
    }

    void* Display()
    {
        DisplayState& s = State();
        // Held through the initialisation, so a second thread arriving meanwhile waits and gets
        // the finished display.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.selected == DisplayKind::X11)
            return s.x11;
        if (!s.surfacelessTried)
        {
            s.surfacelessTried = true;
            s.surfaceless = InitPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
        }
        return s.surfaceless;
    }

    bool IsAvailable()
    {
        return Display() != EGL_NO_DISPLAY;
    }

    bool HasDisplayExtension(const char* name)
    {
        EGLDisplay d = Display();
        if (d == EGL_NO_DISPLAY)
            return false;
        const char* exts = eglQueryString(d, EGL_EXTENSIONS);
        if (!exts)
            return false;
        size_t len = std::strlen(name);
        for (const char* p = exts; (p = std::strstr(p, name)) != nullptr; p += len)
        {
            // A hit counts only as a whole word. Looking for EGL_KHR_image in "EGL_KHR_image_base
            // EGL_KHR_image", the first hit is followed by '_' and is passed over; the second ends
            // the string and matches.
            bool startOk = p == exts || p[-1] == ' ';
            bool endOk = p[len] == '\0' || p[len] == ' ';
            if (startOk && endOk)
                return true;
        }
        return false;
    }
} // namespace eagl

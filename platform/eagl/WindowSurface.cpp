/*
 * Shows a renderbuffer in an X11 window through EGL. Create picks a config and makes the surface;
 * present then binds that surface to the caller's current context, blits into the rectangle
 * LetterboxRect computes, swaps and unbinds again. GL state that present changes is saved first
 * and put back before the surface is released, so the caller's rendering carries on undisturbed.
 * The last placement is kept under a mutex, because picture() may read it while another thread
 * presents.
 */
#include "platform/eagl/WindowSurface.h"
#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>

namespace eagl
{
    WindowRect LetterboxRect(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight)
    {
        if (pictureWidth <= 0 || pictureHeight <= 0 || windowWidth <= 0 || windowHeight <= 0)
            return {};
        // The products below can exceed 32 bits, so the arithmetic is done in 64.
        const int64_t pw = pictureWidth, ph = pictureHeight, ww = windowWidth, wh = windowHeight;
        WindowRect r;
        // Aspects are compared by cross-multiplying, without division. A 1920x1080 picture in a
        // 1000x1000 window gives 1080000 <= 1920000, so the width fills: 1000 wide, and 562.5
        // rounds to 563 high. Equal aspects also come here and fill both sides.
        if (ww * ph <= wh * pw)
        {
            // The window is narrower than the picture: bars above and below.
            r.width = windowWidth;
            r.height = int(std::clamp<int64_t>((ww * ph * 2 + pw) / (pw * 2), 1, wh));
        }
        else
        {
            // The window is wider than the picture, so the height fills: 400x300 in 1000x600
            // becomes 800x600 with x at 100. Adding half the divisor rounds to nearest, and the
            // clamp keeps a very thin picture at least one pixel wide.
            r.height = windowHeight;
            r.width = int(std::clamp<int64_t>((wh * pw * 2 + ph) / (ph * 2), 1, ww));
        }
        r.x = (windowWidth - r.width) / 2;
        // Integer division puts the odd pixel last: 563 rows in 1000 leave 218 above and 219
        // below.
        r.y = (windowHeight - r.height) / 2;
        return r;
    }

    std::unique_ptr<WindowSurface> WindowSurface::Create(void* xDisplay, unsigned long window)
    {
        if (!UseX11Display(xDisplay))
            return nullptr;
        EGLDisplay display = Display();
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                        EGL_WINDOW_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES2_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig can succeed with no match at all, so the count is tested as well as the
        // result.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1)
        {
            LogLine("eagl: no EGL config for a window (error 0x%x)", eglGetError());
            return nullptr;
        }
        EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window);
        EGLSurface surface = eglCreateWindowSurface(display, config, native, nullptr);
        if (surface == EGL_NO_SURFACE)
        {
            LogLine("eagl: cannot create a window surface (error 0x%x)", eglGetError());
            return nullptr;
        }
        // The constructor is private, which rules out make_unique. The object is built only once
        // the surface exists, so the failure paths above have nothing to destroy.
        std::unique_ptr<WindowSurface> s(new WindowSurface());
        s->m_Display = display;
        s->m_Surface = surface;
        return s;
    }

    WindowSurface::~WindowSurface()
    {
        // EGL puts off the destruction of a surface that is still current until it is released;
        // present leaves it unbound when it finishes.
        if (m_Surface)
            eglDestroySurface(static_cast<EGLDisplay>(m_Display), static_cast<EGLSurface>(m_Surface));
    }

    bool WindowSurface::present(unsigned renderbuffer, int width, int height)
    {
        Context* ctx = Context::Current();
        // The surface belongs to one EGL display, and a context of another display cannot be made
        // current with it.
        if (!ctx || renderbuffer == 0 || ctx->eglDisplay() != m_Display)
            return false;
        EGLDisplay display = static_cast<EGLDisplay>(m_Display);
        EGLSurface surface = static_cast<EGLSurface>(m_Surface);
        EGLContext context = static_cast<EGLContext>(ctx->eglContext());
        if (!eglMakeCurrent(display, surface, surface, context))
        {
            LogLine("eagl: cannot make the window surface current (error 0x%x)", eglGetError());
            return false;
        }
        // The size is asked on each present, so a resized window gets a new letterbox without any
        // notification.
        EGLint ww = 0, wh = 0;
        eglQuerySurface(display, surface, EGL_WIDTH, &ww);
        eglQuerySurface(display, surface, EGL_HEIGHT, &wh);

        const WindowRect shown = LetterboxRect(width, height, ww, wh);

        GLint oldRead = 0, oldDraw = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
        // The scissor test would clip both the clear and the blit, and the colour mask would limit
        // the clear, so both are neutralised until the swap is done.
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        GLfloat oldClear[4] = {0, 0, 0, 0};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClear);
        GLboolean oldMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleanv(GL_COLOR_WRITEMASK, oldMask);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        // With the window surface current, framebuffer 0 is the window's back buffer.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The bars: everything outside the picture is black.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // GL counts window rows from the bottom.
        const int bottom = wh - (shown.y + shown.height);
        bool sameSize = shown.width == width && shown.height == height;
        // With y 218 and height 563 in a 1000-pixel window, bottom is 219. Source and destination
        // both count rows from the bottom, so nothing is flipped. Filtering is linear only when
        // the picture is scaled; at equal size nearest copies the pixels exactly.
        glBlitFramebuffer(0, 0, width, height, shown.x, bottom, shown.x + shown.width, bottom + shown.height,
                          GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        bool ok = eglSwapBuffers(display, surface) == EGL_TRUE;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
        glDeleteFramebuffers(1, &fbo);
        glClearColor(oldClear[0], oldClear[1], oldClear[2], oldClear[3]);
        glColorMask(oldMask[0], oldMask[1], oldMask[2], oldMask[3]);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        // Releasing the surface comes last, since the swap needs it bound; the context itself
        // stays current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
        bool moved = false;
        {
            std::lock_guard<std::mutex> lock(m_PictureMutex);
            // The first present counts as a move, and so does a window resize that leaves the
            // rectangle alone. The placement is recorded whether or not the swap succeeded, while
            // m_Swaps counts successful swaps.
            moved = !m_HasPicture || !(m_Picture == shown) || m_WindowWidth != ww || m_WindowHeight != wh;
            m_HasPicture = true;
            m_Picture = shown;
            m_WindowWidth = ww;
            m_WindowHeight = wh;
        }
        // Logged after the lock is released, so a slow log hook does not hold up picture().
        if (moved)
            LogLine("eagl: window %dx%d shows the %dx%d picture at %d,%d as %dx%d", ww, wh, width, height, shown.x,
                    shown.y, shown.width, shown.height);
        if (ok)
            ++m_Swaps;
        return ok;
    }

    bool WindowSurface::picture(WindowRect& rect, int& windowWidth, int& windowHeight) const
    {
        // One lock covers the rectangle and the window size, so the caller gets values from the
        // same present. On false the outputs are left untouched.
        std::lock_guard<std::mutex> lock(m_PictureMutex);
        if (!m_HasPicture)
            return false;
        rect = m_Picture;
        windowWidth = m_WindowWidth;
        windowHeight = m_WindowHeight;
        return true;
    }
} // namespace eagl

#include "platform/eagl/WindowSurface.h"
#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

namespace eagl
{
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
        std::unique_ptr<WindowSurface> s(new WindowSurface());
        s->m_Display = display;
        s->m_Surface = surface;
        return s;
    }

    WindowSurface::~WindowSurface()
    {
        if (m_Surface)
            eglDestroySurface(static_cast<EGLDisplay>(m_Display), static_cast<EGLSurface>(m_Surface));
    }

    bool WindowSurface::present(unsigned renderbuffer, int width, int height)
    {
        Context* ctx = Context::Current();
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
        EGLint ww = 0, wh = 0;
        eglQuerySurface(display, surface, EGL_WIDTH, &ww);
        eglQuerySurface(display, surface, EGL_HEIGHT, &wh);

        GLint oldRead = 0, oldDraw = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        bool sameSize = ww == width && wh == height;
        glBlitFramebuffer(0, 0, width, height, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        bool ok = eglSwapBuffers(display, surface) == EGL_TRUE;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
        glDeleteFramebuffers(1, &fbo);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
        if (ok)
            ++m_Swaps;
        return ok;
    }
} // namespace eagl

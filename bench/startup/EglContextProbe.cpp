// The reference process of startup_bench: the bare minimum kolvi-player also does before
// its first frame can be drawn headless: an EGL surfaceless display, a GLES 3 context made
// current without a surface, one query that makes the driver load. Exits 0 when all of it
// worked, 1 (with the failing step) otherwise.
//   egl_context_probe --frames N --size WxH: then also what a headless frame of the player
//   is at its least: a W x H colour and depth framebuffer, N frames each cleared and
//   flushed (as a present), the last one read back whole.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    int Fail(const char* step)
    {
        std::fprintf(stderr, "egl_context_probe: %s failed (error 0x%x)\n", step, eglGetError());
        return 1;
    }
} // namespace

namespace
{
    bool DrawFrames(int frames, int width, int height)
    {
        GLuint renderbuffers[2] = {0, 0}, framebuffer = 0;
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        glViewport(0, 0, width, height);
        for (int frame = 0; frame < frames; ++frame)
        {
            glClearColor(0.19f, 0.3f, 0.47f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glFlush();
        }
        std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
        return glGetError() == GL_NO_ERROR;
    }
} // namespace

int main(int argc, char** argv)
{
    int frames = 0, width = 0, height = 0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--size") != 0 || std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2)
        {
            std::fprintf(stderr, "usage: egl_context_probe [--frames N --size WxH]\n");
            return 2;
        }
    }
    if (frames > 0 && (width <= 0 || height <= 0))
    {
        std::fprintf(stderr, "egl_context_probe: --frames needs --size WxH\n");
        return 2;
    }
    // As the headless player runs: in software, with no shader cache.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return Fail("eglGetPlatformDisplayEXT lookup");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return Fail("eglInitialize");
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return Fail("eglChooseConfig");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return Fail("eglCreateContext");
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return Fail("eglMakeCurrent");
    if (glGetString(GL_RENDERER) == nullptr)
        return Fail("glGetString");
    if (frames > 0 && !DrawFrames(frames, width, height))
        return Fail("drawing the frames");
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    // The display stays initialised until the process ends, as the player's does:
    // terminating it unloads the driver, which leaves a block the leak checker reports.
    return 0;
}

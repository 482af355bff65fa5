#include "platform/eagl/Context.h"
#include "platform/eagl/EglDisplay.h"
#include "platform/eagl/GLLoader.h"
#include "platform/eagl/Layer.h"
#include "platform/eagl/Log.h"
#include "platform/eagl/ShareGroup.h"
#include "platform/eagl/WindowSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace eagl
{
    namespace
    {
        thread_local Context* t_Current = nullptr;

        Layer* LayerOfBoundRenderbuffer(const std::shared_ptr<ShareGroup>& group, unsigned target, GLuint& name)
        {
            name = 0;
            if (target != GL_RENDERBUFFER)
                return nullptr;
            GLint bound = 0;
            glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
            name = GLuint(bound);
            if (name == 0)
                return nullptr;
            std::lock_guard<std::mutex> lock(group->mutex);
            auto it = group->layers.find(name);
            return it == group->layers.end() ? nullptr : it->second;
        }
    } // namespace

    namespace
    {
        const EGLint* ContextAttributes(API api)
        {
            static const EGLint kGLES2[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
            static const EGLint kGLES3[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
            return api == API::GLES2 ? kGLES2 : kGLES3;
        }

        // An EGL context of the group's to share with, or none. The group's mutex is held.
        EGLContext AnyEglContextOf(const ShareGroup& group, const Context* except)
        {
            for (const Context* member : group.contexts)
                if (member != except && member->eglContext() != nullptr)
                    return static_cast<EGLContext>(member->eglContext());
            return EGL_NO_CONTEXT;
        }
    } // namespace

    std::unique_ptr<Context> Context::Create(API api, const Context* shareWith)
    {
        EGLDisplay display = Display();
        if (display == EGL_NO_DISPLAY)
            return nullptr;
        LoadGLLibrary();
        if (shareWith && shareWith->m_Display != display)
        {
            LogLine("eagl: cannot share with a context of another display");
            return nullptr;
        }
        std::unique_ptr<Context> c(new Context());
        c->m_API = api;
        c->m_Display = display;
        c->m_ShareGroup = shareWith ? shareWith->m_ShareGroup : std::make_shared<ShareGroup>();
        std::lock_guard<std::mutex> lock(c->m_ShareGroup->mutex);
        // Contexts are only ever created non-const; the partner is changed through this one
        // door, under its group's lock.
        Context* partner = const_cast<Context*>(shareWith);
        if (partner != nullptr && partner->m_API == api && partner->m_Context != nullptr &&
            !partner->m_BeenCurrent.load())
        {
            c->m_Context = partner->m_Context;
            partner->m_Context = nullptr;
        }
        else if (!c->makeOwnEglContextLocked())
            return nullptr;
        c->m_ShareGroup->contexts.push_back(c.get());
        return c;
    }

    bool Context::makeOwnEglContextLocked()
    {
        if (m_Context != nullptr)
            return true;
        eglBindAPI(EGL_OPENGL_ES_API);
        EGLContext ctx = eglCreateContext(static_cast<EGLDisplay>(m_Display), EGL_NO_CONFIG_KHR,
                                          AnyEglContextOf(*m_ShareGroup, this), ContextAttributes(m_API));
        if (ctx == EGL_NO_CONTEXT)
        {
            LogLine("eagl: cannot create a GL ES %d context (error 0x%x)", int(m_API), eglGetError());
            return false;
        }
        m_Context = ctx;
        return true;
    }

    Context::~Context()
    {
        releaseFences();
        if (t_Current == this)
            SetCurrent(nullptr);
        std::lock_guard<std::mutex> lock(m_ShareGroup->mutex);
        auto& members = m_ShareGroup->contexts;
        members.erase(std::remove(members.begin(), members.end(), this), members.end());
        if (m_Context == nullptr)
            return;
        // The group's textures and buffers live as long as one of its EGL contexts. When this
        // is the last, a member still waiting for its first current takes this one over (it
        // is current nowhere now), or, of another version, makes its own while this one can
        // still be shared with.
        if (AnyEglContextOf(*m_ShareGroup, this) == EGL_NO_CONTEXT && !m_CurrentSomewhere.load())
        {
            for (Context* member : members)
                if (member->m_API == m_API)
                {
                    member->m_Context = m_Context;
                    m_Context = nullptr;
                    return;
                }
            for (Context* member : members)
                if (member->makeOwnEglContextLocked())
                    break;
        }
        eglDestroyContext(static_cast<EGLDisplay>(m_Display), static_cast<EGLContext>(m_Context));
    }

    bool Context::SetCurrent(Context* context)
    {
        if (!context)
        {
            if (t_Current)
            {
                eglMakeCurrent(static_cast<EGLDisplay>(t_Current->m_Display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                               EGL_NO_CONTEXT);
                t_Current->m_CurrentSomewhere.store(false);
            }
            t_Current = nullptr;
            return true;
        }
        if (!context->m_BeenCurrent.load())
        {
            std::lock_guard<std::mutex> lock(context->m_ShareGroup->mutex);
            if (!context->makeOwnEglContextLocked())
                return false;
            context->m_BeenCurrent.store(true);
        }
        if (!eglMakeCurrent(static_cast<EGLDisplay>(context->m_Display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                            static_cast<EGLContext>(context->m_Context)))
        {
            LogLine("eagl: eglMakeCurrent failed (error 0x%x)", eglGetError());
            return false;
        }
        if (t_Current != nullptr && t_Current != context)
            t_Current->m_CurrentSomewhere.store(false);
        context->m_CurrentSomewhere.store(true);
        t_Current = context;
        return true;
    }

    Context* Context::Current()
    {
        return t_Current;
    }

    bool Context::renderbufferStorage(unsigned target, Layer* layer)
    {
        if (t_Current != this || target != GL_RENDERBUFFER)
            return false;
        GLint bound = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
        if (bound == 0)
            return false;
        GLuint name = GLuint(bound);
        // Whatever layer held this renderbuffer before lets go of it.
        Layer* previous = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_ShareGroup->mutex);
            auto it = m_ShareGroup->layers.find(name);
            if (it != m_ShareGroup->layers.end())
                previous = it->second;
        }
        if (previous)
            previous->detachStorage();
        if (!layer)
        {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
            return glGetError() == GL_NO_ERROR;
        }
        layer->detachStorage();
        int w = layer->pixelWidth(), h = layer->pixelHeight();
        while (glGetError() != GL_NO_ERROR)
        {
        }
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        if (GLenum err = glGetError(); err != GL_NO_ERROR)
        {
            LogLine("eagl: renderbuffer storage of %dx%d failed (GL error 0x%x)", w, h, err);
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_ShareGroup->mutex);
            m_ShareGroup->layers[name] = layer;
        }
        layer->m_StorageGroup = m_ShareGroup;
        layer->m_Renderbuffer = name;
        layer->m_StorageWidth = w;
        layer->m_StorageHeight = h;
        return true;
    }

    bool Context::presentRenderbuffer(unsigned target)
    {
        if (t_Current != this)
            return false;
        GLuint name = 0;
        Layer* layer = LayerOfBoundRenderbuffer(m_ShareGroup, target, name);
        if (!layer)
            return false;
        ++layer->m_PresentCount;
        if (layer->m_CaptureRequested)
        {
            layer->m_CaptureRequested = false;
            layer->m_HasCapture =
                ReadRenderbufferPixels(name, layer->m_StorageWidth, layer->m_StorageHeight, layer->m_Capture);
        }
        const bool presented =
            !layer->m_Window || layer->m_Window->present(name, layer->m_StorageWidth, layer->m_StorageHeight);
        throttleFrames();
        return presented;
    }

    void Context::throttleFrames()
    {
        if (m_FrameWait == FrameWait::kUnknown)
        {
            const GLubyte* renderer = glGetString(GL_RENDERER);
            m_FrameWait = renderer != nullptr && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe")
                              ? FrameWait::kFinish
                              : FrameWait::kAskFences;
        }
        if (m_FrameWait == FrameWait::kFinish)
        {
            // Once more frames are in flight than allowed, the finish waits for all of them, so
            // no frame needs a fence of its own: each one cost the main thread a heap block, a
            // second flush and the driver's locks a frame, and a third of the present. The
            // flush hands the frame to the rasteriser's workers, which draw it while the next
            // one is made.
            glFlush();
            if (++m_UnfinishedFrames <= kMaxFramesInFlight)
                return;
            glFinish();
            ++m_ThrottleFinishes;
            m_UnfinishedFrames = 0;
            return;
        }
        // GL ES 3 fences rather than EGL's: a GL call goes straight to the driver, while each
        // EGL call passes the dispatch library's display look-up and fork check (a system
        // call), and a present makes three. Making the fence hands the frame to the GPU; the
        // flush after it makes sure of that on any driver.
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (fence == nullptr)
        {
            // Without fences the frame itself is waited for.
            glFinish();
            return;
        }
        glFlush();
        m_FramesInFlight[m_FrameCount++] = fence;
        if (m_FrameCount <= kMaxFramesInFlight)
            return;
        GLsync oldest = static_cast<GLsync>(m_FramesInFlight[0]);
        // Looked at without blocking (FenceWaitPacer.h says why); the frame was flushed above.
        const auto look = [this, oldest]
        {
            ++m_FenceQueries;
            switch (glClientWaitSync(oldest, 0, 0))
            {
            case GL_TIMEOUT_EXPIRED:
                return FenceLook::kPending;
            case GL_WAIT_FAILED:
                return FenceLook::kFailed;
            default:
                return FenceLook::kDone;
            }
        };
        const auto sleep = [](uint64_t ns)
        {
            const timespec step = {time_t(ns / 1000000000u), long(ns % 1000000000u)};
            // Woken early by a signal, the next look comes early: nothing is lost.
            clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
        };
        const auto now = []
        {
            timespec t = {};
            clock_gettime(CLOCK_MONOTONIC, &t);
            return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
        };
        if (m_FenceWaits.wait(look, sleep, now) == FenceLook::kFailed)
            glFinish();
        // A fence is freed one present after its wait returned: the software rasteriser's
        // worker that signalled it may still be inside the fence's own unlock when the wait
        // returns, and freeing it then lets that worker write into freed heap memory.
        if (m_RetiredFence != nullptr)
            glDeleteSync(static_cast<GLsync>(m_RetiredFence));
        m_RetiredFence = oldest;
        for (int i = 1; i < m_FrameCount; ++i)
            m_FramesInFlight[i - 1] = m_FramesInFlight[i];
        --m_FrameCount;
    }

    void Context::releaseFences()
    {
        if (m_FrameCount == 0 && m_RetiredFence == nullptr)
            return;
        EGLDisplay display = static_cast<EGLDisplay>(m_Display);
        Context* const previous = t_Current;
        const bool borrowed = previous != this;
        // GL fences are objects of the share group, deleted with one of its contexts current:
        // this one, made current for it on the destroying thread when no thread has it.
        // Current on another thread, its fences stay with the group's objects and go with
        // them.
        const bool usable =
            !borrowed || (!m_CurrentSomewhere.load() && m_Context != nullptr &&
                          eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_Context)));
        if (usable)
        {
            for (int i = 0; i < m_FrameCount; ++i)
                glDeleteSync(static_cast<GLsync>(m_FramesInFlight[i]));
            if (m_RetiredFence != nullptr)
                glDeleteSync(static_cast<GLsync>(m_RetiredFence));
        }
        m_FrameCount = 0;
        m_RetiredFence = nullptr;
        if (usable && borrowed)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                           previous != nullptr ? static_cast<EGLContext>(previous->m_Context) : EGL_NO_CONTEXT);
    }
} // namespace eagl

#pragma once
// A GL ES rendering context (the EAGL context role) over EGL. Contexts are created with
// no config and made current with no surface; all drawing goes to framebuffer objects.
// A context created with another as share partner joins its share group (textures,
// buffers, renderbuffers are visible to both).
//
// Thread: a context is current on at most one thread at a time (EGL's rule); Current()
// is per thread. Create/destroy from any thread. Destroying a context that is current
// on the calling thread makes no context current first.
// Failure: Create returns null (and logs) when EGL or the requested version is missing.
#include <memory>

namespace eagl
{
    class Layer;
    class ShareGroup;

    enum class API
    {
        GLES2 = 2,
        GLES3 = 3,
    };

    class Context
    {
      public:
        static std::unique_ptr<Context> Create(API api, const Context* shareWith = nullptr);
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        API api() const { return m_API; }
        const std::shared_ptr<ShareGroup>& sharegroup() const { return m_ShareGroup; }
        // The EGLContext and EGLDisplay handles.
        void* eglContext() const { return m_Context; }
        void* eglDisplay() const { return m_Display; }

        // Makes `context` current on this thread (null: none). False when EGL refuses.
        static bool SetCurrent(Context* context);
        static Context* Current();

        // Gives the renderbuffer bound to `target` (GL_RENDERBUFFER) of this context
        // RGBA8 storage of `layer`'s pixel size and ties it to the layer; a null layer
        // detaches the bound renderbuffer (0 x 0 storage). Must be current. False when no
        // renderbuffer is bound or GL reports an error.
        bool renderbufferStorage(unsigned target, Layer* layer);
        // Presents the layer whose storage the renderbuffer bound to `target` holds: counts
        // the frame, fills a requested capture, and in windowed mode copies it to the
        // window and swaps. Must be current. False when the renderbuffer has no layer.
        // A present hands the frame to the GPU and waits until at most two presented
        // frames are unfinished, as a display's swap chain does: headless, nothing else
        // would hold the CPU back, and the driver would queue frames without limit.
        bool presentRenderbuffer(unsigned target);
        static constexpr int kMaxFramesInFlight = 2;
        // The fence the last throttling wait returned from, freed at the next one.
        bool holdsRetiredFence() const { return m_RetiredFence != nullptr; }

      private:
        Context() = default;
        void throttleFrames();
        API m_API = API::GLES3;
        void* m_Display = nullptr;
        void* m_Context = nullptr;
        std::shared_ptr<ShareGroup> m_ShareGroup;
        // EGL fences of presented frames the GPU may still work on, oldest first.
        void* m_FramesInFlight[kMaxFramesInFlight + 1] = {};
        int m_FrameCount = 0;
        void* m_RetiredFence = nullptr;
    };
} // namespace eagl

#pragma once
// A GL ES rendering context (the EAGL context role) over EGL. Contexts are created with
// no config and made current with no surface; all drawing goes to framebuffer objects.
// A context created with another as share partner joins its share group (textures,
// buffers, renderbuffers are visible to both).
//
// EGL contexts are costly to make (tens of megabytes zeroed by a software rasteriser), and
// a context is often made only to learn that the version exists and to be the share
// partner of the one that draws. So a context created with a partner that has never been
// current takes over the partner's EGL context, and the partner makes a new one, in the
// same share group, only when it is first made current. A group whose last EGL context
// goes away hands it to a member still waiting for its first current, so that what the
// group holds outlives it.
//
// Thread: a context is current on at most one thread at a time (EGL's rule); Current()
// is per thread. Create/destroy from any thread. Destroying a context that is current
// on the calling thread makes no context current first.
// Failure: Create returns null (and logs) when EGL or the requested version is missing.
#include "platform/eagl/FenceWaitPacer.h"

#include <atomic>
#include <cstdint>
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
        // The EGLContext and EGLDisplay handles; the EGLContext is null while a context that
        // gave its own away waits to be made current.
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

        // How a present learns that the oldest frame in flight is done. The software
        // rasteriser frees a fence that any query finds signalled without the lock its
        // workers signal under, and a worker still inside its signal then writes into freed
        // memory: there a present makes no fence and finishes instead, once more frames are in
        // flight than allowed (every frame is then done).
        enum class FrameWait
        {
            // Not known yet: read from the renderer at the first present.
            kUnknown,
            kAskFences,
            kFinish,
        };
        FrameWait frameWait() const { return m_FrameWait; }
        // For tests: the way a driver other than the one at hand would be waited for.
        void setFrameWait(FrameWait wait) { m_FrameWait = wait; }
        // Fence queries and finishes the throttling made (for tests).
        uint64_t fenceQueries() const { return m_FenceQueries; }
        uint64_t throttleFinishes() const { return m_ThrottleFinishes; }

      private:
        Context() = default;
        void throttleFrames();
        // Deletes the fences of presented frames (at the context's end).
        void releaseFences();
        // Gives this context an EGL context of its group's, shared with a member holding one.
        // The group's mutex is held.
        bool makeOwnEglContextLocked();
        API m_API = API::GLES3;
        void* m_Display = nullptr;
        void* m_Context = nullptr;
        std::shared_ptr<ShareGroup> m_ShareGroup;
        // Set under the group's mutex the first time the context is made current: from then
        // on its EGL context is its own and no later partner may take it over.
        std::atomic<bool> m_BeenCurrent{false};
        // Whether some thread has it current now.
        std::atomic<bool> m_CurrentSomewhere{false};
        // GL fences (GLsync) of presented frames the GPU may still work on, oldest first.
        void* m_FramesInFlight[kMaxFramesInFlight + 1] = {};
        int m_FrameCount = 0;
        // Presented frames since the last finish, where frames are waited for by finishing.
        int m_UnfinishedFrames = 0;
        void* m_RetiredFence = nullptr;
        FenceWaitPacer m_FenceWaits;
        FrameWait m_FrameWait = FrameWait::kUnknown;
        uint64_t m_FenceQueries = 0;
        uint64_t m_ThrottleFinishes = 0;
    };
} // namespace eagl

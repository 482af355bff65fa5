#pragma once
// Command queues and command buffers, drawables, and the GPU timeline.
//
// A command buffer collects encoders (one open at a time) and, when committed, goes to
// the one GPU-timeline thread of the process, which takes committed buffers in the order
// they were enqueued on their queue (a buffer enqueued but not committed holds back the
// later ones of its queue), carries out their CPU work (clears, resolves, blits), presents
// their drawables, sets their status and GPU times and then runs their completed
// handlers, on that thread.
//
// Test controls: PauseGpu stops the timeline after the buffer in hand (committed buffers
// wait, so code that waits for completion waits too), ResumeGpu lets it go on, WaitGpuIdle
// returns once every committed buffer has completed.
//
// Outside tests: with the environment variable KOLVI_METAL_COMMAND_LOG naming a file, commit
// appends one line per dispatch of the buffer's compute encoders to it (selector, group
// counts, group size, whether the counts come from a buffer, and its offset).
//
// Ownership: the queue keeps an enqueued buffer until it has run; callers hold Refs.
// Threading: encode on one thread at a time; commit, waits and handlers as described.
#include "platform/metal/Encoders.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace mtl
{
    class CommandQueue;

    // What `presentDrawable:` presents (the drawable of a layer).
    class Drawable : public Object
    {
      public:
        virtual Texture* texture() const = 0;
        // Runs on the GPU timeline after the presenting command buffer's work.
        virtual void present() = 0;
        virtual void presentAfterMinimumDuration(double seconds) { present(); }
    };

    class CommandBuffer : public Object
    {
      public:
        explicit CommandBuffer(CommandQueue* queue);
        ~CommandBuffer() override;
        const char* className() const override { return "MTLCommandBuffer"; }

        CommandQueue* commandQueue() const { return m_Queue.get(); }
        const std::string& label() const { return m_Label; }
        void setLabel(std::string label) { m_Label = std::move(label); }

        // Nil (with a validation error) while another encoder is open or after commit.
        Ref<RenderCommandEncoder> renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor);
        Ref<ComputeCommandEncoder> computeCommandEncoder();
        Ref<BlitCommandEncoder> blitCommandEncoder();

        using Handler = std::function<void(CommandBuffer*)>;
        void addScheduledHandler(Handler handler);
        void addCompletedHandler(Handler handler);
        void presentDrawable(Drawable* drawable);
        void presentDrawable(Drawable* drawable, double minimumDuration);

        void enqueue();
        void commit();
        void waitUntilScheduled();
        void waitUntilCompleted();
        CommandBufferStatus status() const;
        // Seconds on the host's monotonic clock; 0 until the buffer ran.
        double GPUStartTime() const;
        double GPUEndTime() const;

        const std::vector<Ref<CommandEncoder>>& encoders() const { return m_Encoders; }
        const std::vector<Ref<Drawable>>& presentedDrawables() const { return m_Drawables; }

        // ---- The layer's own use ----
        void QueueWork(std::function<void()> work) { m_Work.push_back(std::move(work)); }
        void EncoderEnded(CommandEncoder* encoder);
        void Execute(); // on the timeline thread

      private:
        friend class GpuTimeline;
        bool BeginEncoder(const char* what);

        Ref<CommandQueue> m_Queue;
        std::string m_Label;
        std::vector<Ref<CommandEncoder>> m_Encoders;
        CommandEncoder* m_OpenEncoder = nullptr;
        std::vector<std::function<void()>> m_Work;
        std::vector<Handler> m_ScheduledHandlers;
        std::vector<Handler> m_CompletedHandlers;
        std::vector<Ref<Drawable>> m_Drawables;
        std::vector<double> m_DrawableDurations;
        bool m_Enqueued = false;
        bool m_Committed = false;
        // Guarded by the timeline's lock; waits end once the completed handlers have run.
        CommandBufferStatus m_Status = CommandBufferStatusNotEnqueued;
        bool m_HandlersDone = false;
        double m_StartTime = 0;
        double m_EndTime = 0;
    };

    class CommandQueue : public Object
    {
      public:
        CommandQueue() = default;
        const char* className() const override { return "MTLCommandQueue"; }
        Ref<CommandBuffer> commandBuffer();
        const std::string& label() const { return m_Label; }
        void setLabel(std::string label) { m_Label = std::move(label); }
        // Command buffers made by this queue so far.
        uint64_t commandBufferCount() const { return m_Made; }

      private:
        friend class CommandBuffer;
        friend class GpuTimeline;
        std::string m_Label;
        uint64_t m_Made = 0;
        std::vector<Ref<CommandBuffer>> m_Pending; // enqueued, not yet run (timeline lock)
    };

    // GPU timeline controls (process-wide).
    void PauseGpu();
    void ResumeGpu();
    void WaitGpuIdle();
    bool IsGpuPaused();
    // Command buffers completed since start.
    uint64_t CompletedCommandBufferCount();
} // namespace mtl

/*
 * Runs command buffers on one worker thread that plays the part of the GPU. A buffer collects
 * encoders, work, drawables and handlers; commit puts it in its queue's pending list and wakes the
 * thread, which takes committed buffers from the fronts of the queues and calls Execute on one at
 * a time. The lock of GpuTimeline guards the pending lists, the counters and the status and times
 * of the buffers, and its condition variable announces progress to waiting threads. Handlers and
 * recorded work run without that lock, so they may use calls that take it.
 */
#include "platform/metal/CommandBuffer.h"

#include "platform/metal/Validation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <chrono>
#include <thread>

namespace mtl
{
    // The process's one GPU-timeline thread and the queues it serves.
    class GpuTimeline
    {
      public:
        static GpuTimeline& Get()
        {
            // Never destroyed: the thread may still be parked in its wait when the
            // process exits, and nothing it holds needs an orderly end.
            static GpuTimeline* timeline = new GpuTimeline();
            return *timeline;
        }

        // Taken directly by CommandBuffer as well. It is not recursive: Enqueue and Committed
        // expect it to be held, while Pause, Resume, Paused, WaitIdle and Completed take it
        // themselves and would deadlock if called with it held.
        std::mutex lock;
        // Shared by waiters with different conditions: the thread, WaitIdle and the two waits of
        // CommandBuffer. Waking has to be notify_all, since notify_one could pick a waiter whose
        // condition is still false and leave the right one asleep.
        std::condition_variable changed;

        void Enqueue(CommandBuffer* buffer, CommandQueue* queue)
        {
            // lock held by the caller
            if (std::find(m_Queues.begin(), m_Queues.end(), queue) == m_Queues.end())
                m_Queues.push_back(Ref<CommandQueue>(queue));
            // This reference keeps the buffer alive until it has run, even if the caller drops its
            // own right after the commit.
            queue->m_Pending.push_back(Ref<CommandBuffer>(buffer));
        }

        void Committed()
        {
            // lock held by the caller
            ++m_Outstanding;
            // The thread starts with the first commit. The caller still holds the lock, so Run
            // blocks until the commit is finished.
            if (!m_Thread.joinable())
                m_Thread = std::thread([this] { Run(); });
            changed.notify_all();
        }

        // Stops only the taking of further buffers: one that is already executing runs to its end,
        // and commits are still accepted. Nobody has to be woken, because this can only turn the
        // thread's condition false.
        void Pause()
        {
            std::lock_guard<std::mutex> guard(lock);
            m_Paused = true;
        }

        void Resume()
        {
            std::lock_guard<std::mutex> guard(lock);
            m_Paused = false;
            changed.notify_all();
        }

        bool Paused()
        {
            std::lock_guard<std::mutex> guard(lock);
            return m_Paused;
        }

        // Counts committed buffers, not ones that are only enqueued. It blocks for as long as the
        // GPU is paused with work outstanding, or a committed buffer stands behind an uncommitted
        // one. A handler must not call it: its own buffer is still outstanding, so the wait would
        // never end.
        void WaitIdle()
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return m_Outstanding == 0; });
        }

        uint64_t Completed()
        {
            std::lock_guard<std::mutex> guard(lock);
            return m_Completed;
        }

      private:
        GpuTimeline() = default;

        // A committed buffer at the front of some queue (lock held).
        Ref<CommandBuffer> TakeNext()
        {
            // Only the front of each queue counts. If A is enqueued and B behind it is committed,
            // B waits until A is committed and taken; other queues carry on meanwhile.
            for (Ref<CommandQueue>& queue : m_Queues)
            {
                if (!queue->m_Pending.empty() && queue->m_Pending.front()->m_Committed)
                {
                    Ref<CommandBuffer> next = queue->m_Pending.front();
                    queue->m_Pending.erase(queue->m_Pending.begin());
                    return next;
                }
            }
            return nullptr;
        }

        void Run()
        {
            std::unique_lock<std::mutex> guard(lock);
            for (;;)
            {
                Ref<CommandBuffer> next;
                // The condition has a side effect: when it succeeds it has already removed the
                // buffer from its queue. That works because wait returns at once on true and does
                // not ask again.
                changed.wait(guard,
                             [&]
                             {
                                 // Asked before TakeNext, so that a pause leaves the pending lists
                                 // as they are.
                                 if (m_Paused)
                                     return false;
                                 next = TakeNext();
                                 return bool(next);
                             });
                // Execute takes this lock itself, and its handlers may commit further buffers.
                guard.unlock();
                next->Execute();
                // Dropped before the lock is taken again: this may be the last reference, and
                // destroying the buffer releases everything it holds.
                next = nullptr;
                guard.lock();
                // Counted after Execute, so WaitIdle returns only when the completed handlers have
                // run. A thread back from waitUntilCompleted can get here first and still read the
                // old count from Completed.
                --m_Outstanding;
                ++m_Completed;
                changed.notify_all();
            }
        }

        std::vector<Ref<CommandQueue>> m_Queues;
        std::thread m_Thread;
        bool m_Paused = false;
        uint64_t m_Outstanding = 0;
        uint64_t m_Completed = 0;
    };

    namespace
    {
        // Seconds on a clock that never goes back. Its zero point is arbitrary, so only
        // differences between two values mean something.
        double HostSeconds()
        {
            using namespace std::chrono;
            return duration<double>(steady_clock::now().time_since_epoch()).count();
        }
    } // namespace

    // ---------------------------------------------------------------------------------
    // CommandBuffer

    CommandBuffer::CommandBuffer(CommandQueue* queue) : m_Queue(queue) {}

    CommandBuffer::~CommandBuffer() = default;

    // Enforces that encoders come one after another and only before the commit. On false the
    // caller makes no encoder and returns null.
    bool CommandBuffer::BeginEncoder(const char* what)
    {
        if (m_Committed)
        {
            ReportValidationError(std::string(what) + " on a committed command buffer");
            return false;
        }
        if (m_OpenEncoder != nullptr)
        {
            ReportValidationError(std::string(what) + " while another encoder is open");
            return false;
        }
        return true;
    }

    Ref<RenderCommandEncoder> CommandBuffer::renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor)
    {
        if (!BeginEncoder("renderCommandEncoderWithDescriptor:"))
            return nullptr;
        Ref<RenderCommandEncoder> encoder(new RenderCommandEncoder(this, descriptor));
        m_Encoders.push_back(encoder);
        // A plain pointer; the reference in m_Encoders keeps the encoder alive while it is open.
        m_OpenEncoder = encoder.get();
        return encoder;
    }

    Ref<ComputeCommandEncoder> CommandBuffer::computeCommandEncoder()
    {
        if (!BeginEncoder("computeCommandEncoder"))
            return nullptr;
        Ref<ComputeCommandEncoder> encoder(new ComputeCommandEncoder(this));
        m_Encoders.push_back(encoder);
        m_OpenEncoder = encoder.get();
        return encoder;
    }

    Ref<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
    {
        if (!BeginEncoder("blitCommandEncoder"))
            return nullptr;
        Ref<BlitCommandEncoder> encoder(new BlitCommandEncoder(this));
        m_Encoders.push_back(encoder);
        m_OpenEncoder = encoder.get();
        return encoder;
    }

    void CommandBuffer::EncoderEnded(CommandEncoder* encoder)
    {
        // An encoder that is not the open one changes nothing, so ending an earlier encoder again
        // cannot close the current one.
        if (m_OpenEncoder == encoder)
            m_OpenEncoder = nullptr;
    }

    void CommandBuffer::addScheduledHandler(Handler handler)
    {
        if (m_Committed)
        {
            ReportValidationError("addScheduledHandler: after commit");
            return;
        }
        m_ScheduledHandlers.push_back(std::move(handler));
    }

    void CommandBuffer::addCompletedHandler(Handler handler)
    {
        if (m_Committed)
        {
            ReportValidationError("addCompletedHandler: after commit");
            return;
        }
        m_CompletedHandlers.push_back(std::move(handler));
    }

    void CommandBuffer::presentDrawable(Drawable* drawable)
    {
        presentDrawable(drawable, 0.0);
    }

    void CommandBuffer::presentDrawable(Drawable* drawable, double minimumDuration)
    {
        if (drawable == nullptr || m_Committed)
        {
            ReportValidationError("presentDrawable: without a drawable or after commit");
            return;
        }
        m_Drawables.push_back(Ref<Drawable>(drawable));
        // Runs parallel to m_Drawables: Execute pairs the two by index, so both must grow
        // together. A duration of 0 means a plain present.
        m_DrawableDurations.push_back(minimumDuration);
    }

    // Reserves the buffer's place in its queue before it is committed. If A is enqueued, then B
    // committed, then A committed, A still runs first. A second call, or one after the commit,
    // does nothing and so cannot set the status back.
    void CommandBuffer::enqueue()
    {
        GpuTimeline& timeline = GpuTimeline::Get();
        std::lock_guard<std::mutex> guard(timeline.lock);
        if (m_Enqueued)
            return;
        m_Enqueued = true;
        m_Status = CommandBufferStatusEnqueued;
        timeline.Enqueue(this, m_Queue.get());
    }

    namespace
    {
        // With KOLVI_METAL_COMMAND_LOG naming a file, every committed buffer's compute work is
        // appended to it, one line per dispatch: how programs outside a test see what ran.
        void AppendComputeLog(const std::vector<Ref<CommandEncoder>>& encoders)
        {
            // Read once, at the first commit; later changes to the environment have no effect in
            // this process.
            static const char* const s_Path = std::getenv("KOLVI_METAL_COMMAND_LOG");
            if (s_Path == nullptr || s_Path[0] == '\0')
                return;
            // Keeps the lines of one buffer together when several threads commit at once.
            static std::mutex s_Lock;
            std::lock_guard<std::mutex> guard(s_Lock);
            FILE* file = std::fopen(s_Path, "a");
            if (file == nullptr)
                return;
            for (const Ref<CommandEncoder>& encoder : encoders)
            {
                if (!encoder || encoder->kind() != CommandEncoder::Compute)
                    continue;
                const auto& compute = static_cast<const ComputeCommandEncoder&>(*encoder);
                for (const Command& command : compute.commands())
                {
                    // record is the command's index into dispatches(); a command without a valid
                    // one gets no line.
                    if (command.record < 0 || size_t(command.record) >= compute.dispatches().size())
                        continue;
                    const DispatchRecord& r = compute.dispatches()[size_t(command.record)];
                    std::fprintf(file, "%s groups=%llu,%llu,%llu threads=%llu,%llu,%llu indirect=%d offset=%llu\n",
                                 command.name.c_str(), (unsigned long long)r.threadgroups.width,
                                 (unsigned long long)r.threadgroups.height, (unsigned long long)r.threadgroups.depth,
                                 (unsigned long long)r.threadsPerThreadgroup.width,
                                 (unsigned long long)r.threadsPerThreadgroup.height,
                                 (unsigned long long)r.threadsPerThreadgroup.depth, r.indirectBuffer ? 1 : 0,
                                 (unsigned long long)r.indirectBufferOffset);
                }
            }
            std::fclose(file);
        }
    } // namespace

    void CommandBuffer::commit()
    {
        if (m_OpenEncoder != nullptr)
            ReportValidationError("commit with an encoder still open");
        AppendComputeLog(m_Encoders);
        GpuTimeline& timeline = GpuTimeline::Get();
        std::lock_guard<std::mutex> guard(timeline.lock);
        if (m_Committed)
        {
            ReportValidationError("commit of a command buffer that was committed");
            return;
        }
        // A buffer that was enqueued earlier keeps the place it has; any other joins the end of
        // its queue now.
        if (!m_Enqueued)
        {
            m_Enqueued = true;
            timeline.Enqueue(this, m_Queue.get());
        }
        // The queue entry, this flag and the status change under one hold of the lock, so the
        // thread cannot see one without the others.
        m_Committed = true;
        m_Status = CommandBufferStatusCommitted;
        timeline.Committed();
    }

    void CommandBuffer::waitUntilScheduled()
    {
        GpuTimeline& timeline = GpuTimeline::Get();
        std::unique_lock<std::mutex> guard(timeline.lock);
        if (!m_Committed)
        {
            ReportValidationError("waitUntilScheduled on a command buffer that was not committed");
            return;
        }
        // Relies on the status values growing in the order of the stages: a buffer that has
        // already completed also satisfies it.
        timeline.changed.wait(guard, [this] { return m_Status >= CommandBufferStatusScheduled; });
    }

    void CommandBuffer::waitUntilCompleted()
    {
        GpuTimeline& timeline = GpuTimeline::Get();
        std::unique_lock<std::mutex> guard(timeline.lock);
        if (!m_Committed)
        {
            ReportValidationError("waitUntilCompleted on a command buffer that was not committed");
            return;
        }
        // Waits for the flag and not for the completed status, which is set before the completed
        // handlers run. A handler of this buffer must not wait here, since the flag is set only
        // after it returns.
        timeline.changed.wait(guard, [this] { return m_HandlersDone; });
    }

    CommandBufferStatus CommandBuffer::status() const
    {
        std::lock_guard<std::mutex> guard(GpuTimeline::Get().lock);
        return m_Status;
    }

    double CommandBuffer::GPUStartTime() const
    {
        std::lock_guard<std::mutex> guard(GpuTimeline::Get().lock);
        return m_StartTime;
    }

    double CommandBuffer::GPUEndTime() const
    {
        std::lock_guard<std::mutex> guard(GpuTimeline::Get().lock);
        return m_EndTime;
    }

    void CommandBuffer::Execute()
    {
        GpuTimeline& timeline = GpuTimeline::Get();
        {
            std::lock_guard<std::mutex> guard(timeline.lock);
            m_Status = CommandBufferStatusScheduled;
            m_StartTime = HostSeconds();
            timeline.changed.notify_all();
        }
        for (Handler& handler : m_ScheduledHandlers)
            handler(this);
        for (std::function<void()>& work : m_Work)
            work();
        m_Work.clear();
        // Presented after all the work, so a drawable is shown with its finished contents.
        for (size_t i = 0; i < m_Drawables.size(); ++i)
        {
            if (m_DrawableDurations[i] > 0)
                m_Drawables[i]->presentAfterMinimumDuration(m_DrawableDurations[i]);
            else
                m_Drawables[i]->present();
        }
        {
            // Set before the completed handlers, so that they read the final status and end time.
            // No wake-up is needed here, because no wait depends on these two values.
            std::lock_guard<std::mutex> guard(timeline.lock);
            m_EndTime = HostSeconds();
            m_Status = CommandBufferStatusCompleted;
        }
        for (Handler& handler : m_CompletedHandlers)
            handler(this);
        // Frees whatever the handlers captured, which may include a reference to this very buffer
        // that would otherwise keep it alive for good.
        m_CompletedHandlers.clear();
        m_ScheduledHandlers.clear();
        std::lock_guard<std::mutex> guard(timeline.lock);
        // Comes last, as it releases waitUntilCompleted. The reference held by Run keeps the
        // buffer valid until this function has returned.
        m_HandlersDone = true;
        timeline.changed.notify_all();
    }

    // ---------------------------------------------------------------------------------
    // CommandQueue

    Ref<CommandBuffer> CommandQueue::commandBuffer()
    {
        // Counts buffers made, whether or not they are ever committed. Making one gives it no
        // place in the queue; enqueue or commit does.
        ++m_Made;
        return Ref<CommandBuffer>(new CommandBuffer(this));
    }

    void PauseGpu()
    {
        GpuTimeline::Get().Pause();
    }

    void ResumeGpu()
    {
        GpuTimeline::Get().Resume();
    }

    void WaitGpuIdle()
    {
        GpuTimeline::Get().WaitIdle();
    }

    bool IsGpuPaused()
    {
        return GpuTimeline::Get().Paused();
    }

    // Covers the buffers of all queues since the process started; nothing resets it.
    uint64_t CompletedCommandBufferCount()
    {
        return GpuTimeline::Get().Completed();
    }
} // namespace mtl

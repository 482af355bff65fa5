/*
 * Moves a fixed set of images between decoding and presentation, and works out how far decoding
 * should run ahead. TakeFreeFrame claims an image, and MarkReady or ReleaseFrame ends that claim.
 * FindFrame only selects, so RecycleUpTo has to follow it to move the queue on. Outside the lock
 * every image is in either m_Queue or m_Held, while m_Frames alone owns it. The functions at the
 * end are plain arithmetic and touch no pool state.
 */
#include "Modules/Video/Public/Base/VideoMediaOutput.h"

#include <algorithm>
#include <cmath>

namespace Video
{
    VideoFramePool::VideoFramePool(uint32_t frameCount)
    {
        const uint32_t count = std::max<uint32_t>(1, frameCount);
        m_Frames.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Frames.push_back(std::make_unique<VideoClipImage>());
            m_Queue.push_back(m_Frames.back().get());
        }
    }

    VideoClipImage* VideoFramePool::TakeFreeFrame()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        uint32_t ready = 0;
        VideoClipImage* free = nullptr;
        for (VideoClipImage* frame : m_Queue)
        {
            if (frame->ready)
                ++ready;
            else if (!frame->inUse && free == nullptr)
                free = frame;
        }
        if (free == nullptr || ready >= GetSize())
            return nullptr;
        // Set under the same lock as the search, so two decode jobs cannot claim one frame.
        free->inUse = true;
        free->ready = false;
        return free;
    }

    void VideoFramePool::MarkReady(VideoClipImage* frame, double time, uint64_t frameIndex)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        frame->time = time;
        // Stamped when decoding ends, so frames of the previous pass keep their smaller offset.
        // With an offset of 10 s, a picture at 0.04 s presents at 10.04 s and sorts after the old
        // pass.
        frame->timeOffset = m_LoopOffset.load(std::memory_order_acquire);
        frame->frameIndex = frameIndex;
        frame->ready = true;
    }

    void VideoFramePool::ReleaseFrame(VideoClipImage* frame)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        frame->ready = false;
        frame->inUse = false;
    }

    void VideoFramePool::AddLoopOffset(double seconds)
    {
        double expected = m_LoopOffset.load(std::memory_order_acquire);
        // A failed exchange reloads `expected`, so the sum is recomputed from the current value
        // and no concurrent addition is lost.
        while (!m_LoopOffset.compare_exchange_weak(expected, expected + seconds, std::memory_order_acq_rel))
        {
        }
    }

    void VideoFramePool::ShiftTimeOffsets(double seconds)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Walks m_Frames rather than m_Queue so that held frames shift too. Free frames shift
        // harmlessly, since MarkReady overwrites their offset.
        for (const std::unique_ptr<VideoClipImage>& frame : m_Frames)
            frame->timeOffset += seconds;
        AddLoopOffset(seconds);
    }

    void VideoFramePool::DropAll()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (VideoClipImage* frame : m_Queue)
        {
            frame->ready = false;
            frame->inUse = false;
        }
        m_LoopOffset.store(0.0, std::memory_order_release);
    }

    uint32_t VideoFramePool::GetReadyFrameCount() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        uint32_t ready = 0;
        for (const VideoClipImage* frame : m_Queue)
            ready += frame->ready ? 1 : 0;
        return ready;
    }

    bool VideoFramePool::IsBuffered() const
    {
        return GetReadyFrameCount() >= GetSize() / 2;
    }

    int VideoFramePool::GetFreeFrameCount() const
    {
        // Signed arithmetic lets the difference fall below zero before it is cut off: 8 frames
        // with 6 ready and 3 in flight give 0, not a huge unsigned count. GetReadyFrameCount takes
        // the mutex itself, so this must not be called with it held.
        return std::max(0, int(GetSize()) - int(GetReadyFrameCount()) - GetInFlight());
    }

    bool VideoFramePool::GetEarliestFrameTime(double& seconds) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only the front counts: while it is still being decoded the answer is false, even if
        // later frames are ready, and `seconds` stays untouched.
        if (m_Queue.empty() || !m_Queue.front()->ready)
            return false;
        seconds = m_Queue.front()->PresentationTime();
        return true;
    }

    // The caller must already hold m_Mutex, which is not recursive. After an erase the next
    // element slides into slot i, so the index advances only when a frame stays.
    void VideoFramePool::ReturnReleasedHeldLocked()
    {
        for (size_t i = 0; i < m_Held.size();)
        {
            VideoClipImage* frame = m_Held[i];
            if (!frame->ready && !frame->inUse)
            {
                m_Queue.push_back(frame);
                m_Held.erase(m_Held.begin() + ptrdiff_t(i));
            }
            else
                ++i;
        }
    }

    VideoFramePool::Selection VideoFramePool::FindFrame(double seconds, double frameDuration)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ReturnReleasedHeldLocked();
        Selection found;
        // The margin lets a frame stamped exactly at the clock's time pass the strict comparison.
        // At 1.0 s with 0.04 s frames the target is 1.0004, so of 0.96, 1.0 and 1.04 the frame at
        // 1.0 wins.
        const double target = seconds + 0.01 * frameDuration;
        for (VideoClipImage* frame : m_Queue)
        {
            // Stopping at the first unfinished frame keeps a later picture from overtaking one
            // still being decoded.
            if (!frame->ready)
                break;
            const double t = frame->PresentationTime();
            if (!found.anyReady)
                found.first = t;
            found.anyReady = true;
            found.last = t;
            if (t < target && (found.frame == nullptr || t > found.frame->PresentationTime()))
                found.frame = frame;
        }
        return found;
    }

    int VideoFramePool::RecycleUpTo(VideoClipImage* frame, bool presented)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The loop below puts popped frames back at the end, so it would never finish for a frame
        // that is not queued. This also covers null and a frame already held.
        if (std::find(m_Queue.begin(), m_Queue.end(), frame) == m_Queue.end())
            return 0;
        int skipped = 0;
        while (!m_Queue.empty())
        {
            VideoClipImage* front = m_Queue.front();
            m_Queue.pop_front();
            if (front == frame)
            {
                // A held frame keeps both flags set, which is what stops ReturnReleasedHeldLocked
                // from requeuing it. With A, B and C ready and C presented, A and B go to the back
                // and the result is 2.
                if (presented)
                    m_Held.push_back(front);
                else
                {
                    front->ready = front->inUse = false;
                    m_Queue.push_back(front);
                }
                break;
            }
            skipped += front->ready ? 1 : 0;
            front->ready = front->inUse = false;
            m_Queue.push_back(front);
        }
        return skipped;
    }

    void VideoFramePool::ReleaseHeld(VideoClipImage* frame)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (std::find(m_Held.begin(), m_Held.end(), frame) != m_Held.end())
            frame->ready = frame->inUse = false;
    }

    std::vector<const VideoClipImage*> VideoFramePool::QueueForTests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return std::vector<const VideoClipImage*>(m_Queue.begin(), m_Queue.end());
    }

    size_t VideoFramePool::GetHeldCountForTests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Held.size();
    }

    double VideoLeadFrames(double leadScale, uint32_t poolSize, double decodeSeconds, double frameRate)
    {
        const double frames = leadScale * double(poolSize) * decodeSeconds * frameRate;
        // The finite test comes first because clamp would let a NaN through; such input gives 50.
        return std::clamp(std::isfinite(frames) ? frames : 50.0, 5.0, 50.0);
    }

    double VideoMovingAverage(double average, double sample)
    {
        constexpr double kWeight = 0.9;
        // An average of exactly 0 means no sample yet. Later, 0.010 followed by 0.020 gives 0.001
        // + 0.018 = 0.019.
        const double start = average == 0.0 ? sample : average;
        return (1.0 - kWeight) * start + kWeight * sample;
    }

    double VideoLeadSeconds(double frames, double frameRate, double playbackRate)
    {
        const double duration = frameRate > 0.0 ? 1.0 / frameRate : 0.0;
        // Slow playback counts as normal speed, and reverse gives a negative lead: 15 frames at 30
        // fps and rate -2 yield -1 s.
        const double s = (playbackRate < 0.0 ? -1.0 : 1.0) * std::max(std::fabs(playbackRate), 1.0);
        return s * frames * duration * frameRate / 30.0;
    }
} // namespace Video

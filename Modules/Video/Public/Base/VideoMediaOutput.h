#pragma once
// The frame pool between a playback's decoder and the texture the player shows. A fixed
// number of CPU frames (VideoClipImage) cycle free -> taken by a decode job -> ready ->
// presented and held -> free, or ready -> recycled -> free. Decode jobs take the first free
// frame of the queue and fill it; the main thread picks the ready frame that belongs to the
// clock's time, presents it and recycles the frames before it.
//
// The queue keeps decode order: ready frames at its front, free ones behind them (recycled
// frames go to its end). A presented frame leaves the queue and is held until whoever
// consumes its planes lets it go (ReleaseHeld); it re-enters at the next FindFrame.
//
// Thread safety: every member may be called from any thread; one mutex guards the queue,
// the held list and the frame flags. The in-flight count and the loop offset are atomic.
// A frame's planes belong to whoever holds it in use: the decode job that took it, or the
// main thread once it is ready.
#include "platform/media/MovieReader.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Video
{
    struct VideoClipImage
    {
        media::Picture picture;
        uint64_t frameIndex = 0;
        double time = 0.0;       // presentation seconds from the media's time stamp
        double timeOffset = 0.0; // whole durations already played when it was decoded
        bool ready = false;      // decoded and not yet recycled
        bool inUse = false;      // taken by a decode job, ready, or held for presentation

        double PresentationTime() const { return time + timeOffset; }
    };

    class VideoFramePool
    {
      public:
        // `frameCount` frames (at least one).
        explicit VideoFramePool(uint32_t frameCount);
        VideoFramePool(const VideoFramePool&) = delete;
        VideoFramePool& operator=(const VideoFramePool&) = delete;

        uint32_t GetSize() const { return uint32_t(m_Frames.size()); }

        // --- Decode side ---
        // The first free frame of the queue, now in use and not ready; null when every frame
        // is taken or as many frames are ready as the pool holds.
        VideoClipImage* TakeFreeFrame();
        // The frame is decoded: ready, with the pool's loop offset as its time offset.
        void MarkReady(VideoClipImage* frame, double time, uint64_t frameIndex);
        // A read failed: the frame is free again.
        void ReleaseFrame(VideoClipImage* frame);
        void AddLoopOffset(double seconds);
        double GetLoopOffset() const { return m_LoopOffset.load(std::memory_order_acquire); }
        // Adds `seconds` to the loop offset and to the offset of every frame decoded (the
        // clock wrapped back by that much).
        void ShiftTimeOffsets(double seconds);
        // Every queued frame becomes free (held frames come back as usual); the loop offset
        // goes back to 0.
        void DropAll();

        // Decode jobs scheduled and not yet finished.
        void AddInFlight(int count) { m_InFlight.fetch_add(count, std::memory_order_acq_rel); }
        int GetInFlight() const { return m_InFlight.load(std::memory_order_acquire); }

        // --- Counts ---
        uint32_t GetReadyFrameCount() const;
        // At least half the pool (integer half) is ready.
        bool IsBuffered() const;
        // Pool size - ready - in flight, at least 0.
        int GetFreeFrameCount() const;
        // The first ready frame's presentation time.
        bool GetEarliestFrameTime(double& seconds) const;

        // --- Present side ---
        struct Selection
        {
            VideoClipImage* frame = nullptr; // ready frame closest below the target, if any
            bool anyReady = false;
            double first = 0.0; // presentation time of the first ready frame
            double last = 0.0;  // and of the last one of the ready run
        };
        // Held frames that were let go re-enter the queue; then the ready run at the queue's
        // front is searched for the frame whose presentation time lies closest below
        // t + 1% of a frame duration (strictly below).
        Selection FindFrame(double seconds, double frameDuration);
        // Recycles the queue up to `frame`: the frames before it become free and go to the
        // queue's end. `frame` itself is held when `presented` (it leaves the queue until
        // ReleaseHeld), else recycled with the others. Answers how many recycled frames were
        // never presented.
        int RecycleUpTo(VideoClipImage* frame, bool presented);
        // Lets a held frame go: it is free and re-enters the queue at the next FindFrame.
        void ReleaseHeld(VideoClipImage* frame);

        // Tests: the queue's frames in order and the held ones.
        std::vector<const VideoClipImage*> QueueForTests() const;
        size_t GetHeldCountForTests() const;

      private:
        void ReturnReleasedHeldLocked();

        std::vector<std::unique_ptr<VideoClipImage>> m_Frames;
        std::deque<VideoClipImage*> m_Queue;
        std::vector<VideoClipImage*> m_Held;
        mutable std::mutex m_Mutex;
        std::atomic<int> m_InFlight{0};
        std::atomic<double> m_LoopOffset{0.0};
    };

    // Frames a memory output keeps its decoder ahead by: lead scale x pool size x decode
    // seconds per frame x frame rate, within [5, 50].
    double VideoLeadFrames(double leadScale, uint32_t poolSize, double decodeSeconds, double frameRate);
    // The decode-time and seek-time averages after one more sample: the first taken whole,
    // each later one weighing 0.9 against the average's 0.1, so the lead follows a decoder
    // that slows down within a frame or two.
    double VideoMovingAverage(double average, double sample);
    // Seconds that `frames` frames stand for at the playback's rate: s x frames x frame
    // duration x frame rate / 30, s = the rate's sign times max(|rate|, 1).
    double VideoLeadSeconds(double frames, double frameRate, double playbackRate);
} // namespace Video

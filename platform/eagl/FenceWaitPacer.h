#pragma once
// How a present waits for the oldest frame a GPU is still drawing, where its fences may be
// asked about (the software rasteriser's may not: its presents finish instead, Context.h says
// why). The costs below were measured on that rasteriser, before its fences proved unsafe to ask.
//
// Blocking on the driver's fence costs the waiter more than the wait itself: each of the
// rasteriser's workers wakes the waiter as its share of the frame ends, and each wake-up
// passes the fence's lock between the waiter and a worker still signalling. On a frame that
// only clears, that was a quarter of the presenting thread's processor time, and the frame
// itself took longer, since the workers queued for that lock. So a present looks at the
// fence without blocking and sleeps between looks: first for about as long as recent waits
// took, then in quarter steps of that. The estimate follows the waits (an average weighted
// three to one toward the past): a frame found finished at the first look pulls it down, a
// longer wait pushes it up. With two frames in flight a sleep that runs a little long costs
// nothing: the rasteriser is still drawing the next frame.
//
// Bounds: no sleep is shorter than kMinSleepNs or longer than kMaxSleepNs, so a frame that
// takes seconds is looked at every eight milliseconds. A look that fails ends the wait (the
// caller then waits for everything).
// Thread: a pacer belongs to one context and is used by the thread presenting it.
#include <algorithm>
#include <cstdint>

namespace eagl
{
    enum class FenceLook
    {
        kPending,
        kDone,
        kFailed,
    };

    class FenceWaitPacer
    {
      public:
        static constexpr uint64_t kMinSleepNs = 20'000;
        static constexpr uint64_t kMaxSleepNs = 8'000'000;

        // Waits until `look()` stops answering kPending, sleeping with `sleep(ns)` between
        // looks and reading the time with `now()` (monotonic nanoseconds); returns the last
        // answer. A frame already finished costs one look and no clock read.
        template <class Look, class Sleep, class Now> FenceLook wait(Look&& look, Sleep&& sleep, Now&& now)
        {
            FenceLook seen = look();
            if (seen != FenceLook::kPending)
            {
                finished(0);
                return seen;
            }
            const uint64_t start = now();
            uint64_t step = firstSleepNs();
            for (;;)
            {
                sleep(step);
                seen = look();
                if (seen != FenceLook::kPending)
                    break;
                step = nextSleepNs();
            }
            finished(now() - start);
            return seen;
        }

        uint64_t estimateNs() const { return m_EstimateNs; }
        uint64_t firstSleepNs() const { return std::clamp(m_EstimateNs, kMinSleepNs, kMaxSleepNs); }
        uint64_t nextSleepNs() const { return std::clamp(m_EstimateNs / 4, kMinSleepNs, kMaxSleepNs); }

      private:
        // One stalled frame must not make the next ones sleep long after it: a wait counts for
        // at most four of the longest sleeps.
        void finished(uint64_t waitedNs)
        {
            m_EstimateNs = (3 * m_EstimateNs + std::min(waitedNs, 4 * kMaxSleepNs)) / 4;
        }

        uint64_t m_EstimateNs = 0;
    };
} // namespace eagl

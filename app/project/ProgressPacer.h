#pragma once
// When a long open's or save's progress is told (the log's "progress N/M" lines): at its first
// figure, then whenever `interval` of wall time has passed since the last one told, and at its
// end. Wall time decides, never a count of frames: pictures decode unevenly, and under load a
// tenth of a project's frames took over two seconds, so lines told per tenth came seconds
// apart. A figure that has not moved is told again once the interval has passed: a read still
// working is seen to work. The caller passes the time (the tests their own clock). One thread.

#include <chrono>
#include <cstdint>
#include <optional>

namespace studio
{
    class ProgressPacer
    {
      public:
        using Clock = std::chrono::steady_clock;

        explicit ProgressPacer(Clock::duration interval = std::chrono::milliseconds(500)) : m_Interval(interval) {}

        // Whether `done` of `total`, seen at `now`, is to be told. Nothing is while the total is
        // unknown (0); the end (done reaching total) is told once, at once, and nothing after it.
        bool Due(Clock::time_point now, int64_t done, int64_t total);

      private:
        Clock::duration m_Interval;
        std::optional<Clock::time_point> m_Last;
        bool m_EndTold = false;
    };
} // namespace studio

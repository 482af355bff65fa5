#pragma once
// A long piece of main-thread work done in slices, one an engine frame: a slice goes on while
// less than its budget of wall time has passed since it began, and the frame is drawn between
// slices, so the screen and the log's progress go on whatever the load (a 1,000-frame open's
// strip took a second of one frame under load, with no line and no frame drawn meanwhile).
// A slice takes at least one step, so the work always moves. The caller passes the time (the
// tests their own clock). One thread.

#include <chrono>
#include <cstdint>

namespace studio
{
    class TimeSlice
    {
      public:
        using Clock = std::chrono::steady_clock;

        explicit TimeSlice(Clock::duration budget) : m_Budget(budget) {}

        // A slice begins at `now`.
        void Begin(Clock::time_point now)
        {
            m_Start = now;
            m_Steps = 0;
        }
        // Whether one more step goes into this slice at `now`: the first always does.
        bool More(Clock::time_point now)
        {
            if (m_Steps > 0 && now - m_Start >= m_Budget)
                return false;
            ++m_Steps;
            return true;
        }

      private:
        Clock::duration m_Budget;
        Clock::time_point m_Start{};
        int64_t m_Steps = 0;
    };
} // namespace studio

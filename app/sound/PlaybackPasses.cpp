/*
 * Turns the clock's current sample into the pass and frame to show, plus the passes to schedule
 * now. The start, pass number and next pass to schedule carry over between steps.
 */
#include "app/sound/PlaybackPasses.h"

#include "app/sound/PlaybackClock.h"

#include <algorithm>

namespace studio
{
    PassStep PlaybackPasses::Step(int64_t now, int32_t frameCount)
    {
        PassStep step;
        const int32_t frames = std::max(frameCount, 1);
        // At least 1, since a zero length would keep the loop below from ending.
        const int64_t length = std::max<int64_t>(PassLengthSamples(frames, m_Rate), 1);
        if (!m_Started)
        {
            m_Started = true;
            m_Start = now;
            m_Pass = 0;
            m_NextToSchedule = 0;
        }
        while (now >= m_Start + length)
        {
            m_Start += length;
            ++m_Pass;
        }
        // A pass whose start went by unscheduled (the caller was held up) starts at once.
        if (m_NextToSchedule <= m_Pass)
        {
            step.schedule.push_back({m_Pass, std::max(now, m_Start), now > m_Start});
            m_NextToSchedule = m_Pass + 1;
        }
        // Asks for the next pass just once: with length 3705 and lookahead 1000, from 2705 samples
        // into the pass.
        if (m_NextToSchedule == m_Pass + 1 && now + m_Lookahead >= m_Start + length)
        {
            step.schedule.push_back({m_Pass + 1, m_Start + length, false});
            m_NextToSchedule = m_Pass + 2;
        }
        step.pass = m_Pass;
        step.frame = std::min(FrameAtSample(now - m_Start, m_Rate, frames), frames);
        return step;
    }
} // namespace studio

/*
 * Keeps the last told time and an end flag; the end skips the interval check, then shuts out later
 * calls.
 */
#include "app/project/ProgressPacer.h"

namespace studio
{
    bool ProgressPacer::Due(Clock::time_point now, int64_t done, int64_t total)
    {
        if (total <= 0 || m_EndTold)
            return false;
        const bool end = done >= total;
        if (!end && m_Last && now - *m_Last < m_Interval)
            return false;
        m_Last = now;
        m_EndTold = end;
        return true;
    }
} // namespace studio

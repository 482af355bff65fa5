/*
 * Evaluates easing curves and plays a timeline of steps against accumulated time. The building
 * methods store each step's absolute start as it is added, so the order of those calls lays out
 * the timeline, and a step's index is its id. Advance adds the time and walks the steps: a
 * single-pass sequence marks steps ended and skips them afterwards, while any other loop count
 * goes through AdvanceLooping, which derives the pass and the point within it from the total time.
 * Both walks check m_Killed before each step, so a callback may kill the sequence midway.
 */
#include "platform/kits/Tween.h"

#include <algorithm>
#include <cmath>

namespace kits::tween
{
    namespace
    {
        constexpr float kPi = 3.14159265358979f;
        constexpr float kBack = 1.70158f;
    } // namespace

    float Evaluate(Ease ease, float t)
    {
        // Written as a negation so that NaN, which fails every comparison, lands on 0 too.
        if (!(t > 0))
            return 0;
        // The ends are returned exactly because some formulas miss them: OutExpo at 1 would give 1
        // - 2^-10, about 0.999.
        if (t >= 1)
            return 1;
        switch (ease)
        {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InExpo:
            return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo:
            return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            // Each half is an exponential scaled to meet at 0.5: t = 0.25 gives 2^-5 / 2 =
            // 0.015625.
            return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
        case Ease::InBack:
            return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::OutBack:
        {
            const float u = t - 1;
            return 1 + (kBack + 1) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack:
        {
            const float c = kBack * 1.525f;
            return t < 0.5f ? (2 * t) * (2 * t) * ((c + 1) * 2 * t - c) / 2
                            : ((2 * t - 2) * (2 * t - 2) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
        }
        }
        // Reached only by a value outside the enumerators, which then runs linearly.
        return t;
    }

    Sequence::Id Sequence::Append(float duration, Ease ease)
    {
        duration = std::max(0.0f, duration);
        // Taken before m_End moves on, since this is where a following Join starts.
        m_LastStart = m_End;
        m_Steps.push_back(Step{Kind::Tween, m_End, duration, ease, false});
        m_End += duration;
        return Id(m_Steps.size() - 1);
    }

    Sequence::Id Sequence::Join(float duration, Ease ease)
    {
        duration = std::max(0.0f, duration);
        // m_LastStart stays put, so several joins share one start. Append(0.2) then Join(0.6) puts
        // both at 0 and moves m_End to 0.6, where the next append begins.
        m_Steps.push_back(Step{Kind::Tween, m_LastStart, duration, ease, false});
        m_End = std::max(m_End, m_LastStart + duration);
        return Id(m_Steps.size() - 1);
    }

    Sequence::Id Sequence::AppendInterval(float duration)
    {
        duration = std::max(0.0f, duration);
        // An interval leaves m_LastStart alone: a Join after it still starts with the last
        // appended tween, before the gap.
        m_Steps.push_back(Step{Kind::Interval, m_End, duration, Ease::Linear, false});
        m_End += duration;
        return Id(m_Steps.size() - 1);
    }

    Sequence::Id Sequence::AppendCallback()
    {
        m_Steps.push_back(Step{Kind::Callback, m_End, 0, Ease::Linear, false});
        return Id(m_Steps.size() - 1);
    }

    Sequence::Id Sequence::Insert(float at, float duration, Ease ease)
    {
        at = std::max(0.0f, at);
        duration = std::max(0.0f, duration);
        // m_LastStart is not touched, so a later Join pairs with the last appended tween and not
        // with this one.
        m_Steps.push_back(Step{Kind::Tween, at, duration, ease, false});
        m_End = std::max(m_End, at + duration);
        return Id(m_Steps.size() - 1);
    }

    void Sequence::SetLoops(int32_t loops, LoopType type)
    {
        m_Loops = loops < 0 ? -1 : std::max(1, loops);
        m_LoopType = type;
    }

    bool Sequence::AdvanceLooping(const Apply& apply, const Fire& fire)
    {
        // A timeline of no length ends every pass at once.
        const float length = m_End;
        // Passes count from 0: at 2.5 s on a 1 s timeline this is pass 2, with local at 0.5.
        int32_t pass = length > 0 ? int32_t(std::floor(m_Time / length)) : m_PassesDone + 1;
        bool last = false;
        if (m_Loops > 0 && pass >= m_Loops)
        {
            // Time past the final pass is pinned to that pass's end: two loops of 1 s at time 2
            // give pass 2, which becomes pass 1 with local at 1.
            pass = m_Loops - 1;
            last = true;
        }
        float local = last ? length : m_Time - float(pass) * length;
        if (length > 0 && !last)
            local = std::min(std::max(local, 0.0f), length);
        // Passes that ended since the last advance: their callbacks that had not fired fire now,
        // then each of a new pass waits for its time again.
        for (; m_PassesDone < pass && !m_Killed; ++m_PassesDone)
        {
            // A step over several passes fires a callback once for each pass left behind. Going
            // from 0.5 s to 2.5 s on an endless 1 s timeline, a callback at its end fires twice,
            // before this advance's progress reports.
            for (size_t i = 0; i < m_Steps.size() && !m_Killed; ++i)
                if (m_Steps[i].kind == Kind::Callback && !m_Steps[i].ended && fire)
                    fire(Id(i));
            for (Step& s : m_Steps)
                s.ended = false;
        }
        // Odd passes are a yoyo's return: 1.25 s on a 1 s timeline is pass 1 with local 0.25, so
        // the tweens are read at 0.75.
        const bool backwards = m_LoopType == LoopType::Yoyo && pass % 2 == 1;
        const float at = backwards ? length - local : local;
        for (size_t i = 0; i < m_Steps.size() && !m_Killed; ++i)
        {
            Step& s = m_Steps[i];
            if (s.kind == Kind::Tween)
            {
                const float into = at - s.start;
                // The division is reached only with into strictly between 0 and the duration, so a
                // zero duration never divides.
                const float progress = into <= 0            ? 0.0f
                                       : into >= s.duration ? 1.0f
                                                            : Evaluate(s.ease, into / s.duration);
                if (apply)
                    apply(Id(i), progress);
            }
            else if (s.kind == Kind::Callback && !s.ended && (local >= s.start || last))
            {
                s.ended = true;
                if (fire)
                    fire(Id(i));
            }
        }
        if (last && !m_Killed)
        {
            // The loop above stops at m_Loops - 1, so the final pass is counted here.
            m_PassesDone = m_Loops;
            m_Done = true;
        }
        return Finished();
    }

    bool Sequence::Advance(float dt, const Apply& apply, const Fire& fire)
    {
        if (Finished())
            return true;
        // The first call ignores dt, so the starting values are reported at time 0 however long
        // that frame was.
        if (m_Started)
            m_Time += std::max(0.0f, dt);
        m_Started = true;
        if (m_Loops != 1)
            return AdvanceLooping(apply, fire);
        for (size_t i = 0; i < m_Steps.size() && !m_Killed; ++i)
        {
            Step& s = m_Steps[i];
            // Skipping ended steps is what keeps a tween's final 1 and a callback to a single
            // report.
            if (s.ended || m_Time < s.start)
                continue;
            const float into = m_Time - s.start;
            switch (s.kind)
            {
            case Kind::Tween:
            {
                // Tested before the division, so a zero duration ends at once on 1.
                const bool ends = into >= s.duration;
                const float progress = ends ? 1.0f : Evaluate(s.ease, into / s.duration);
                s.ended = ends;
                if (apply)
                    apply(Id(i), progress);
                break;
            }
            case Kind::Interval:
                s.ended = into >= s.duration;
                break;
            case Kind::Callback:
                s.ended = true;
                if (fire)
                    fire(Id(i));
                break;
            }
        }
        // An empty sequence satisfies all_of and so finishes on its first Advance.
        m_Done = std::all_of(m_Steps.begin(), m_Steps.end(), [](const Step& s) { return s.ended; });
        if (m_Done)
            m_PassesDone = 1;
        return Finished();
    }
} // namespace kits::tween

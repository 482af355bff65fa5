#pragma once
// The tweening kit: timed sequences of tweens and callbacks, and the named eases.
//
// A sequence is a timeline. `Append` puts a tween after everything so far, `Join` starts one
// together with the tween appended last, `AppendInterval` leaves a gap and `AppendCallback`
// marks a point in time. The first `Advance` starts the timeline at time 0 (the tweens that
// start there report their start); each later one moves it on by the caller's time step
// (engine time: the caller hands in its frame's delta). Each advance reports every running
// tween's eased progress (0 at its start, 1 at its end) to the caller's apply function and
// every callback whose time has come to its fire function, in timeline order. A tween is
// reported in every advance while it runs and once more, with exactly 1, in the advance that
// ends it; so whatever the step, every tween ends on its end value and every callback fires
// once. What a tween moves (a scale, a position, a colour, a camera's size) is the caller's:
// the kit hands out ids and progress.
//
// A sequence may loop: `SetLoops(n, type)` plays the timeline n times (-1: without end); a
// restart loop plays every pass forwards, a yoyo loop every second pass backwards. While it
// loops, each advance reports every tween's eased progress at the pass's point in the timeline
// (0 before its start, 1 after its end, backwards on a yoyo's return), so whatever the step
// the targets stand where the timeline says; each callback fires once a pass, when the pass
// reaches it. The last pass ends on the timeline's end (a yoyo with an even count on its start).
//
// Roles: sequences, appends, joins, inserts, intervals, callbacks, loops, eases. Not here: recycling of
// tweens (never done), targets, logging (errors are the caller's to report).
// Plain values; thread: any, one sequence per thread.

#include <cstdint>
#include <functional>
#include <vector>

namespace kits::tween
{
    enum class Ease : int32_t
    {
        Linear,
        InSine,
        OutSine,
        InOutSine,
        InQuad,
        OutQuad,
        InOutQuad,
        InCubic,
        OutCubic,
        InOutCubic,
        InExpo,
        OutExpo,
        InOutExpo,
        InBack,
        OutBack,
        InOutBack,
    };

    // The ease a tween gets when its caller names none.
    inline constexpr Ease kDefaultEase = Ease::OutQuad;

    // The eased value of `t`, clamped to 0..1 first; every ease gives 0 at 0 and 1 at 1.
    float Evaluate(Ease ease, float t);

    enum class LoopType : int32_t
    {
        Restart,
        Yoyo,
    };

    class Sequence
    {
      public:
        using Id = int32_t;
        using Apply = std::function<void(Id tween, float progress)>;
        using Fire = std::function<void(Id callback)>;

        // Each returns the new step's id (0, 1, 2, ... in the order of the calls). A duration
        // below 0 counts as 0 (the tween jumps to its end when its time comes).
        Id Append(float duration, Ease ease = kDefaultEase);
        Id Join(float duration, Ease ease = kDefaultEase);
        Id AppendInterval(float duration);
        Id AppendCallback();
        // A tween starting `at` seconds into the timeline, whatever came before (the timeline
        // lasts at least until it ends).
        Id Insert(float at, float duration, Ease ease = kDefaultEase);
        // Plays the timeline `loops` times, -1 for no end (0 counts as 1). Set before the first
        // Advance.
        void SetLoops(int32_t loops, LoopType type);

        // Moves the sequence on by `dt` seconds (below 0 counts as 0). True once the whole
        // timeline has run, its last callback fired; later advances report nothing.
        bool Advance(float dt, const Apply& apply, const Fire& fire);
        // Ends the sequence where it stands: nothing more is reported.
        void Kill() { m_Killed = true; }

        float Duration() const { return m_End; }
        float Elapsed() const { return m_Time; }
        bool Finished() const { return m_Killed || m_Done; }
        // The passes completed so far.
        int32_t PassesDone() const { return m_PassesDone; }

      private:
        enum class Kind : uint8_t
        {
            Tween,
            Interval,
            Callback,
        };
        struct Step
        {
            Kind kind;
            float start;
            float duration;
            Ease ease;
            bool ended;
        };
        std::vector<Step> m_Steps;
        float m_End = 0;
        // Where a joined tween starts: the start of the tween appended last.
        float m_LastStart = 0;
        float m_Time = 0;
        bool m_Started = false, m_Done = false, m_Killed = false;
        int32_t m_Loops = 1, m_PassesDone = 0;
        LoopType m_LoopType = LoopType::Restart;

        bool AdvanceLooping(const Apply& apply, const Fire& fire);
    };
} // namespace kits::tween

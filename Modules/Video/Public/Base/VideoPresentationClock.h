#pragma once
// The clock that says which media time belongs on screen now. It runs from a time source
// (by default the time manager's real time since start-up, which headless runs drive in
// fixed steps), can be started, paused, stopped, set to a time and given a rate, and keeps
// the presented time continuous across all of these.
//
// Thread: main thread.
namespace Video
{
    class VideoSourceClock
    {
      public:
        virtual ~VideoSourceClock() = default;
        virtual double GetTime() const = 0;
    };

    // The time manager's real time since start-up; 0 without a time manager.
    class VideoRealtimeSourceClock final : public VideoSourceClock
    {
      public:
        double GetTime() const override;
        static VideoRealtimeSourceClock& Shared();
    };

    enum class ClockState : int
    {
        kStopped = 0,
        kPaused = 1,
        kPlaying = 2,
    };

    class VideoClipPresentationClock
    {
      public:
        explicit VideoClipPresentationClock(const VideoSourceClock* source = nullptr);

        void Start();
        void Pause();
        void Stop();
        ClockState GetState() const { return m_State; }
        bool IsPlaying() const { return m_State == ClockState::kPlaying; }
        bool IsPlayingOrPaused() const { return m_State != ClockState::kStopped; }

        // Presentation seconds now.
        double GetTime() const;
        void SetTime(double seconds);
        double GetRate() const { return m_Rate; }
        // Rates below 0 count as 0 (the clock holds its time).
        void SetRate(double rate);

      private:
        double SourceNow() const;

        const VideoSourceClock* m_Source;
        ClockState m_State = ClockState::kStopped;
        // Presentation time m_BaseTime at source time m_BaseSource; moves at m_Rate while playing.
        double m_BaseTime = 0.0;
        double m_BaseSource = 0.0;
        double m_Rate = 1.0;
    };
} // namespace Video

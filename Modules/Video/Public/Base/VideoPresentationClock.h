#pragma once
// The clock that says which media time belongs on screen now. It runs from a time source
// (by default the time manager's real time since start-up, which headless runs drive in
// fixed steps), can be started, paused, stopped, set to a time and given a rate, and keeps
// the presented time continuous across all of these.
//
// A clock may also follow a master time record (the video manager's engine clock, or a
// player's own reference clock): it then also knows where the master says playback should
// be, and the playback corrects its drift against that (ComputeDrift).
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

    // A master timeline, owned by whoever advances it (the video manager, a player).
    struct VideoMasterTime
    {
        enum State : int
        {
            kHeld = 1,
            kRunning = 2,
        };
        int state = kRunning;
        double seconds = 0.0;
    };

    enum class ClockState : int
    {
        kStopped = 0,
        kPaused = 1,
        kPlaying = 2,
    };

    class VideoPresentationClock
    {
      public:
        virtual ~VideoPresentationClock() = default;

        virtual bool IsSourceDriven() const { return false; }
        virtual void SetSourceClock(const VideoSourceClock*) {}
        // Presentation seconds now (not wrapped into the duration).
        virtual double GetTime() const = 0;
        virtual double GetRate() const = 0;

        void Start();
        void Pause();
        void Stop();
        void SetTime(double seconds);
        // After the rate went from `oldRate` to `newRate`: a rate of 0 freezes the time,
        // leaving 0 resumes from it, and the master timeline is re-anchored in every case, so
        // that the time it expects goes on without a jump.
        void OnPlaybackRateChanged(double oldRate, double newRate);
        void SetMaster(const VideoMasterTime* master);
        const VideoMasterTime* GetMaster() const { return m_Master; }

        // Where the master says playback should be now.
        double ExpectedTime() const;
        // drift = expected - actual, the shorter way across the loop point when looping;
        // false (no correction) without a master, while a correction or a resync seek runs,
        // or while the time is held at rate 0.
        bool ComputeDrift(bool looping, double& drift, double duration) const;

        ClockState GetState() const { return m_State; }
        bool IsPlaying() const { return m_State == ClockState::kPlaying; }
        bool IsPaused() const { return m_State == ClockState::kPaused; }
        bool IsPlayingOrPaused() const { return m_State != ClockState::kStopped; }

        void SetCorrectionInProgress(bool running) { m_CorrectionInProgress = running; }
        bool IsCorrectionInProgress() const { return m_CorrectionInProgress; }
        void SetSeekInFlight(bool running) { m_SeekInFlight = running; }
        bool IsSeekInFlight() const { return m_SeekInFlight; }

      protected:
        virtual void OnStart(ClockState) {}
        virtual void OnPause(ClockState) {}
        virtual void OnStop(ClockState) {}
        virtual void OnSetTime(double) {}
        virtual void OnRateChange(double, double) {}

      private:
        double MasterSeconds() const { return m_Master->seconds; }

        ClockState m_State = ClockState::kStopped;
        const VideoMasterTime* m_Master = nullptr;
        double m_MasterStart = 0.0;
        double m_MasterPauseTime = 0.0;
        double m_HeldTime = -1.0;
        bool m_CorrectionInProgress = false;
        bool m_SeekInFlight = false;
    };

    // The clock of the engine's own playbacks: a second timeline from a time source.
    class VideoClipPresentationClock final : public VideoPresentationClock
    {
      public:
        // Null: the shared real-time source.
        explicit VideoClipPresentationClock(const VideoSourceClock* source = nullptr);

        bool IsSourceDriven() const override { return true; }
        // The start offset stays, so the time now reads from the new source.
        void SetSourceClock(const VideoSourceClock* source) override;
        double GetTime() const override { return TimeAtRate(m_Rate); }
        double GetRate() const override { return m_Rate; }
        // The playback's raw rate setter: re-applies the current time and stores the rate,
        // then runs the rate-change handling, so the presented time continues without a
        // jump. Rates below 0 are stored but leave SetTime without effect.
        void SetRate(double rate);

        // The time the clock would read at another rate.
        double TimeAtRate(double rate) const;

      protected:
        void OnStart(ClockState previous) override;
        void OnPause(ClockState previous) override;
        void OnSetTime(double seconds) override;
        void OnRateChange(double oldRate, double newRate) override;

      private:
        const VideoSourceClock* m_Source;
        double m_Start = 0.0;
        double m_PauseTime = 0.0;
        double m_HeldTime = 0.0;
        double m_Rate = 1.0;
    };
} // namespace Video

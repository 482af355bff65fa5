#pragma once
// A display link: calls its target once per display frame while it is added to a run
// loop, valid and not paused. Its rate is preferredFramesPerSecond capped at the
// screen's maximum (0 = the maximum); frameInterval is the older way to say the same
// (rate = 60 / interval). A paused link keeps its place; the run loop still turns.
// Thread: main thread (the run loop's).
#include <cstdint>
#include <functional>

namespace hk
{
    class RunLoop;

    class DisplayLink
    {
      public:
        using Callback = std::function<void(DisplayLink&)>;

        explicit DisplayLink(Callback callback);
        ~DisplayLink();
        DisplayLink(const DisplayLink&) = delete;
        DisplayLink& operator=(const DisplayLink&) = delete;

        // `commonModes` is accepted for fidelity; the kit's run loop has one mode.
        void addToRunLoop(RunLoop& loop, bool commonModes = true);
        void removeFromRunLoop();
        // Removes the link for good; it never fires again.
        void invalidate();
        bool isValid() const { return m_Valid; }

        bool paused() const { return m_Paused; }
        void setPaused(bool paused) { m_Paused = paused; }

        int preferredFramesPerSecond() const { return m_PreferredFps; }
        // Negative values count as 0 (the screen's maximum).
        void setPreferredFramesPerSecond(int fps) { m_PreferredFps = fps < 0 ? 0 : fps; }
        // 60 / preferredFramesPerSecond (1 when that is 0).
        int frameInterval() const;
        // Values below 1 count as 1.
        void setFrameInterval(int interval);

        // The rate the link runs at on a screen of `maximumFps`.
        int effectiveFramesPerSecond(int maximumFps) const;
        int64_t intervalNanoseconds(int maximumFps) const;

        // Host clock seconds: the last frame, the next one, and one frame's length.
        double timestamp() const { return m_Timestamp; }
        double targetTimestamp() const { return m_TargetTimestamp; }
        double duration() const { return m_Duration; }
        uint64_t frameCount() const { return m_Frames; }

      private:
        friend class RunLoop;
        void fire(int64_t nowNs, int64_t intervalNs, int maximumFps);

        Callback m_Callback;
        RunLoop* m_Loop = nullptr;
        bool m_Valid = true;
        bool m_Paused = false;
        int m_PreferredFps = 0;
        double m_Timestamp = 0, m_TargetTimestamp = 0, m_Duration = 0;
        int64_t m_LastFireNs = -1;
        uint64_t m_Frames = 0;
    };
} // namespace hk

#pragma once
// The passes of looping playback on the DSP clock. Pass p starts at sample start + p x L (L =
// PassLengthSamples of the frame count at the output rate), computed, never measured, so
// nothing drifts however long the loop runs; each pass's sound is scheduled at its start
// sample before the mixer gets there (`lookahead` samples ahead), and the frame shown is the
// one the same clock is in.
//
// The caller steps once an engine frame with the DSP clock's sample; a step may schedule a
// pass late only when the caller was held up longer than the lookahead (it then starts at
// once, and later passes keep their computed starts).
//
// Thread: the caller's; no shared state.
#include <cstdint>
#include <vector>

namespace studio
{
    struct ScheduledPass
    {
        int32_t pass = 0;
        int64_t sample = 0; // where its sound starts on the DSP clock
        bool late = false;  // asked for after its start (the sound starts at once)
    };

    struct PassStep
    {
        int32_t pass = 0;
        int32_t frame = 1; // the frame (1..frameCount) the clock is in
        std::vector<ScheduledPass> schedule;
    };

    class PlaybackPasses
    {
      public:
        PlaybackPasses(int rate, int64_t lookahead) : m_Rate(rate), m_Lookahead(lookahead) {}

        // The first step starts pass 0 at `now`.
        PassStep Step(int64_t now, int32_t frameCount);
        int64_t passStart() const { return m_Start; }

      private:
        int m_Rate;
        int64_t m_Lookahead;
        bool m_Started = false;
        int64_t m_Start = 0;
        int32_t m_Pass = 0;
        int32_t m_NextToSchedule = 0;
    };
} // namespace studio

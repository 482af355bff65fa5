#pragma once
// ak::ReverbEngine: the kit's room reverberation, one per reverb object and per reverb unit
// made by type. Signal processing only: no kit state and no locks (the mixer calls it with
// the system's lock held).
//
// The room: the input (the mean of its channels) is shaped by two shelves (roomLF below
// lfReference, roomHF above hfReference) and feeds
//   - early reflections: six taps of one delay line, the first at reflectionsDelay, the
//     others spread over the next 25 ms × the size, alternating between left and right, at
//     the reflections level;
//   - the late tail, reflectionsDelay + reverbDelay after the input: two all-pass diffusers
//     (gain 0.7 × diffusion ÷ 100) into a feedback network of four delay lines mixed by a
//     Householder matrix. Each line loses 60 dB in decayTime and, through a one-pole
//     low-pass in its loop, 60 dB in decayTime × decayHFRatio at hfReference (a ratio of 1
//     or more damps nothing). The tail's level is the reverb level with the network's own
//     gain taken out (× sqrt(1 − g²), g the lines' mean loop gain), so a steady input gives
//     a tail of about the input's power at that level. What enters the lines is heard at
//     once, so the tail begins exactly at the late delay.
// The size (the lines' lengths and the reflections' spread) is 0.5 + 0.5 × density ÷ 100.
// Both parts are scaled by the room level. Only the wet signal is made; it is added to the
// output (left from the even taps and lines 0 and 2, right from the odd ones and 1 and 3).
//
// Values outside what a room can be are clamped: levels -10000..0 mB for room, roomHF and
// roomLF, ..1000 for reflections, ..2000 for reverb; decayTime 0.1..20 s; decayHFRatio
// 0.1..2; reflectionsDelay 0..0.3 s; reverbDelay 0..0.1 s; hfReference 1000..20000 Hz;
// lfReference 20..1000 Hz; diffusion and density 0..100. A value that is not a number takes
// the silent reverb's (Common.h).
#include "platform/audiokit/Common.h"

#include <vector>

namespace ak
{
    // Millibels to a linear gain (10^(mB ÷ 2000)); -10000 and below is 0.
    float MillibelsToGain(float millibels);

    class ReverbEngine
    {
      public:
        // Takes the room's settings; the tail so far is kept unless the rate or the size
        // changed (then the engine starts empty).
        void Configure(const ReverbProperties& properties, int sampleRate);
        // Forgets every earlier input: the next block starts from silence.
        void Reset();
        // Adds the reverberation of `frames` frames of `in` (interleaved) to `out`, its gain
        // ramping from `gainFrom` to `gainTo` across the block.
        void Process(const float* in, int inChannels, float* out, int outChannels, unsigned frames, float gainFrom,
                     float gainTo);
        // Whether the room makes any sound at all (room level above -10000 mB).
        bool Audible() const { return m_Room > 0.0f; }
        const ReverbProperties& Properties() const { return m_Properties; }

      private:
        struct Delay
        {
            std::vector<float> buffer;
            size_t position = 0;
            void Resize(size_t length);
            // The sample written `delay` samples ago (0: the last one written).
            float Read(size_t delay) const
            {
                const size_t n = buffer.size();
                return buffer[(position + n - 1 - (delay % n)) % n];
            }
            void Write(float value)
            {
                buffer[position] = value;
                position = position + 1 == buffer.size() ? 0 : position + 1;
            }
        };

        static constexpr int kTaps = 6;
        static constexpr int kLines = 4;

        ReverbProperties m_Properties;
        int m_Rate = 0;
        float m_Size = 0.0f;
        bool m_Configured = false;
        // Gains and coefficients of the current settings.
        float m_Room = 0.0f;
        float m_LowShelf = 1.0f, m_HighShelf = 1.0f;
        float m_LowCoefficient = 0.0f, m_HighCoefficient = 0.0f;
        float m_TapGain[kTaps] = {};
        size_t m_TapDelay[kTaps] = {};
        size_t m_LateDelay = 0;
        float m_Diffusion = 0.0f;
        size_t m_DiffuserLength[2] = {};
        float m_LoopGain[kLines] = {};
        float m_Damping[kLines] = {};
        float m_LateGain = 0.0f;
        // State.
        float m_LowState = 0.0f, m_HighState = 0.0f;
        Delay m_Input;
        Delay m_Diffuser[2];
        Delay m_Line[kLines];
        size_t m_LineLength[kLines] = {};
        float m_LineLowpass[kLines] = {};
    };
} // namespace ak

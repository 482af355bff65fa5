/*
 * Computes a room's echo and tail one frame at a time. Configure turns millibels, seconds and
 * hertz into gains, delays in frames and filter coefficients, and Process uses only those results.
 * It must run before Process, which does nothing until then. Within a frame, the shaped input is
 * written to one long delay line, from which both the early taps and the late tail are read; the
 * tail then passes two diffusers and the four feedback lines. The delay lines and filter states
 * carry over from block to block, so blocks must be given in order.
 */
#include "platform/audiokit/ReverbEngine.h"

#include <algorithm>
#include <cmath>

namespace ak
{
    namespace
    {
        constexpr double kRoomTwoPi = 6.283185307179586;
        // Where the taps after the first fall (seconds at size 1) and their levels.
        constexpr double kRoomTapOffsets[6] = {0.0, 0.0043, 0.0089, 0.0131, 0.0187, 0.0241};
        // Later taps are quieter, as later echoes are; Configure scales them all by the
        // reflections level.
        constexpr float kRoomTapLevels[6] = {1.0f, 0.81f, 0.68f, 0.57f, 0.47f, 0.39f};
        // The feedback lines' lengths and the diffusers' (frames at 48 kHz and size 1):
        // no two share a factor, so their echoes do not pile up on one period.
        constexpr double kRoomLineFrames[4] = {1557, 1877, 2129, 2381};
        constexpr double kRoomDiffuserFrames[2] = {142, 107};
        // The longest delays Configure allows plus the last tap's offset, in seconds. Raising a
        // delay limit there means raising this too: Delay::Read wraps around, so a delay beyond
        // the buffer would return a much newer sample.
        constexpr double kRoomLongestInput = 0.3 + 0.1 + 0.0241;

        // std::clamp would let NaN through, and infinity would become a limit; both take the
        // fallback instead.
        float RoomClampOr(float value, float low, float high, float otherwise)
        {
            return std::isfinite(value) ? std::clamp(value, low, high) : otherwise;
        }

        // The share of the gap to the input that a one-pole low-pass closes per frame: 250 Hz at
        // 48000 Hz gives about 0.032, 5000 Hz about 0.48.
        float RoomOnePoleCoefficient(double frequency, int rate)
        {
            return float(1.0 - std::exp(-kRoomTwoPi * frequency / double(rate)));
        }

        // A low-pass y = (1 − b) x + b y' whose gain at w radians per frame is r (0 < r < 1).
        float RoomDampingFor(double r, double w)
        {
            // Equal or slower decay of the highs needs no damping, and r = 1 would make a zero and
            // divide by it below.
            if (r >= 1.0)
                return 0.0f;
            r = std::max(r, 1e-6);
            // Setting the filter's squared gain at w to r² gives the quadratic a·b² - 2·B·b + a =
            // 0, with B the value on the next line. Its roots multiply to 1, so the smaller one is
            // the stable filter. For r = 0.5 and w = π/2, a is 0.75, B is 1 and the result about
            // 0.451.
            const double a = 1.0 - r * r;
            const double b = 1.0 - r * r * std::cos(w);
            return float(std::clamp((b - std::sqrt(std::max(b * b - a * a, 0.0))) / a, 0.0, 0.9999));
        }

        // A fading tail would otherwise sink into subnormal floats, which many processors handle
        // slowly.
        inline float RoomFlushed(float v)
        {
            return std::fabs(v) < 1e-25f ? 0.0f : v;
        }
    } // namespace

    // 0 gives 1, -2000 gives 0.1 and -1200 about 0.25. The floor gives exactly 0, which Audible
    // relies on.
    float MillibelsToGain(float millibels)
    {
        if (!std::isfinite(millibels) || millibels <= -10000.0f)
            return 0.0f;
        return std::pow(10.0f, millibels / 2000.0f);
    }

    void ReverbEngine::Delay::Resize(size_t length)
    {
        // Never empty, because Read takes a remainder by the buffer's size.
        buffer.assign(std::max<size_t>(length, 1), 0.0f);
        position = 0;
    }

    // May be called while sound is running: gains and delays are replaced, but the buffers are
    // cleared only when their lengths have to change.
    void ReverbEngine::Configure(const ReverbProperties& given, int sampleRate)
    {
        const ReverbProperties silent;
        ReverbProperties p = given;
        p.room = int(RoomClampOr(float(given.room), -10000.0f, 0.0f, float(silent.room)));
        p.roomHF = int(RoomClampOr(float(given.roomHF), -10000.0f, 0.0f, float(silent.roomHF)));
        p.roomLF = int(RoomClampOr(float(given.roomLF), -10000.0f, 0.0f, float(silent.roomLF)));
        p.reflections = int(RoomClampOr(float(given.reflections), -10000.0f, 1000.0f, float(silent.reflections)));
        p.reverb = int(RoomClampOr(float(given.reverb), -10000.0f, 2000.0f, float(silent.reverb)));
        p.decayTime = RoomClampOr(given.decayTime, 0.1f, 20.0f, silent.decayTime);
        p.decayHFRatio = RoomClampOr(given.decayHFRatio, 0.1f, 2.0f, silent.decayHFRatio);
        p.reflectionsDelay = RoomClampOr(given.reflectionsDelay, 0.0f, 0.3f, silent.reflectionsDelay);
        p.reverbDelay = RoomClampOr(given.reverbDelay, 0.0f, 0.1f, silent.reverbDelay);
        p.hfReference = RoomClampOr(given.hfReference, 1000.0f, 20000.0f, silent.hfReference);
        p.lfReference = RoomClampOr(given.lfReference, 20.0f, 1000.0f, silent.lfReference);
        p.diffusion = RoomClampOr(given.diffusion, 0.0f, 100.0f, silent.diffusion);
        p.density = RoomClampOr(given.density, 0.0f, 100.0f, silent.density);
        const int rate = std::clamp(sampleRate, 8000, 192000);
        // A density of 60 gives size 0.8, so at 48000 Hz the first line is 1557 × 0.8, rounded to
        // 1246 frames.
        const float size = 0.5f + 0.5f * p.density / 100.0f;
        const double scale = double(rate) / 48000.0 * double(size);
        if (!m_Configured || rate != m_Rate || size != m_Size)
        {
            m_Rate = rate;
            m_Size = size;
            m_Input.Resize(size_t(std::ceil(kRoomLongestInput * rate)) + 2);
            for (int d = 0; d < 2; ++d)
            {
                m_DiffuserLength[d] = std::max<size_t>(1, size_t(std::lround(kRoomDiffuserFrames[d] * scale)));
                m_Diffuser[d].Resize(m_DiffuserLength[d]);
            }
            for (int i = 0; i < kLines; ++i)
            {
                m_LineLength[i] = std::max<size_t>(1, size_t(std::lround(kRoomLineFrames[i] * scale)));
                m_Line[i].Resize(m_LineLength[i]);
            }
            m_Configured = true;
            Reset();
        }
        m_Properties = p;
        m_Room = MillibelsToGain(float(p.room));
        m_LowShelf = MillibelsToGain(float(p.roomLF));
        m_HighShelf = MillibelsToGain(float(p.roomHF));
        m_LowCoefficient = RoomOnePoleCoefficient(p.lfReference, rate);
        // Kept below half the sample rate: at 8000 Hz, a reference of 5000 becomes 3600.
        m_HighCoefficient = RoomOnePoleCoefficient(std::min(double(p.hfReference), rate * 0.45), rate);
        const float reflections = MillibelsToGain(float(p.reflections));
        for (int t = 0; t < kTaps; ++t)
        {
            // With a reflections delay of 0.010 s, size 1 and 48000 Hz, the second tap reads
            // 0.0143 s back, 686 frames.
            m_TapDelay[t] = size_t(std::lround((double(p.reflectionsDelay) + kRoomTapOffsets[t] * size) * rate));
            m_TapGain[t] = reflections * kRoomTapLevels[t] * 0.5f;
        }
        m_LateDelay = size_t(std::lround(double(p.reflectionsDelay + p.reverbDelay) * rate));
        m_Diffusion = 0.7f * p.diffusion / 100.0f;
        const double w = kRoomTwoPi * std::min(double(p.hfReference), rate * 0.45) / double(rate);
        double meanSquare = 0.0;
        for (int i = 0; i < kLines; ++i)
        {
            const double frames = double(m_LineLength[i]);
            // The loss for one trip round the line, chosen so that all trips within decayTime add
            // up to 10^-3, or -60 dB. A line of 2129 frames at 48000 Hz with 1.6 s gets about
            // 0.826.
            const double g = std::pow(10.0, -3.0 * frames / (double(p.decayTime) * rate));
            const double gHigh = std::pow(10.0, -3.0 * frames / (double(p.decayTime * p.decayHFRatio) * rate));
            m_LoopGain[i] = float(g);
            // The line already loses g at every frequency, so the filter only has to supply the
            // rest, gHigh ÷ g.
            m_Damping[i] = RoomDampingFor(gHigh / g, w);
            meanSquare += g * g / kLines;
        }
        m_LateGain = MillibelsToGain(float(p.reverb)) * float(std::sqrt(std::max(1.0 - meanSquare, 0.0)));
    }

    // The write positions are left where they are; with every stored sample zero they make no
    // difference. The settings also stay.
    void ReverbEngine::Reset()
    {
        m_LowState = m_HighState = 0.0f;
        std::fill(m_Input.buffer.begin(), m_Input.buffer.end(), 0.0f);
        for (Delay& d : m_Diffuser)
            std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
        for (Delay& d : m_Line)
            std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
        std::fill(std::begin(m_LineLowpass), std::end(m_LineLowpass), 0.0f);
    }

    // Adds to out, so the caller provides a buffer that already holds valid samples.
    void ReverbEngine::Process(const float* in, int inChannels, float* out, int outChannels, unsigned frames,
                               float gainFrom, float gainTo)
    {
        if (!m_Configured || frames == 0 || inChannels <= 0 || outChannels <= 0)
            return;
        const float inverseChannels = 1.0f / float(inChannels);
        // The ramp reaches gainTo just after the last frame: from 0 to 1 over four frames it gives
        // 0, 0.25, 0.5, 0.75. A next block starting at 1 continues without a repeated step.
        const float step = (gainTo - gainFrom) / float(frames);
        for (unsigned f = 0; f < frames; ++f)
        {
            float x = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                x += in[size_t(f) * size_t(inChannels) + size_t(c)];
            x *= inverseChannels;
            m_LowState += m_LowCoefficient * (x - m_LowState);
            m_HighState += m_HighCoefficient * (x - m_HighState);
            // Each shelf adds or removes only its own band, and a shelf gain of 1 cancels its
            // term. x minus the high state is the part above hfReference.
            const float shaped = x + (m_LowShelf - 1.0f) * m_LowState + (m_HighShelf - 1.0f) * (x - m_HighState);
            // Written before the taps are read, so a delay of 0 means the current frame.
            m_Input.Write(RoomFlushed(shaped));

            float left = 0.0f, right = 0.0f;
            for (int t = 0; t < kTaps; ++t)
                (t % 2 == 0 ? left : right) += m_TapGain[t] * m_Input.Read(m_TapDelay[t]);

            float late = m_Input.Read(m_LateDelay);
            for (int d = 0; d < 2; ++d)
            {
                // Read before this frame's write, the oldest slot is the sample from exactly
                // m_DiffuserLength[d] frames ago. Reading after the write would shorten the delay
                // by a frame. The lines below keep the same order.
                const float old = m_Diffuser[d].Read(m_DiffuserLength[d] - 1);
                const float v = late + m_Diffusion * old;
                m_Diffuser[d].Write(RoomFlushed(v));
                // Feeding back and subtracting with the same gain makes an all-pass: it smears
                // echoes in time and leaves the level of each frequency unchanged.
                late = old - m_Diffusion * v;
            }
            float lines[kLines];
            float sum = 0.0f;
            for (int i = 0; i < kLines; ++i)
            {
                const float y = m_Line[i].Read(m_LineLength[i] - 1);
                m_LineLowpass[i] = RoomFlushed((1.0f - m_Damping[i]) * y + m_Damping[i] * m_LineLowpass[i]);
                lines[i] = m_LoopGain[i] * m_LineLowpass[i];
                sum += lines[i];
            }
            // What enters the lines is heard at once: the tail starts at the late delay.
            const float householder = 0.5f * sum;
            static constexpr float kSigns[kLines] = {1.0f, -1.0f, 1.0f, -1.0f};
            float entering[kLines];
            for (int i = 0; i < kLines; ++i)
            {
                // Taking half the sum from each line is a reflection that keeps the energy: 1, 0,
                // 0, 0 becomes 0.5, -0.5, -0.5, -0.5. The loop's losses therefore come only from
                // m_LoopGain and the damping.
                entering[i] = RoomFlushed(lines[i] - householder + kSigns[i] * late);
                m_Line[i].Write(entering[i]);
            }
            left += m_LateGain * 0.5f * (entering[0] + entering[2]);
            right += m_LateGain * 0.5f * (entering[1] - entering[3]);

            const float gain = m_Room * (gainFrom + step * float(f));
            left *= gain;
            right *= gain;
            float* o = out + size_t(f) * size_t(outChannels);
            // Mono gets the mean of both sides; with more channels, even ones take the left and
            // odd ones the right.
            if (outChannels == 1)
                o[0] += 0.5f * (left + right);
            else
                for (int c = 0; c < outChannels; ++c)
                    o[c] += c % 2 == 0 ? left : right;
        }
    }
} // namespace ak

// The room reverberation as a pure function of its settings: impulse and burst responses
// measured against what each setting promises (decay time, delays, levels, HF damping).
#include "platform/audiokit/Reverb.h"
#include "platform/audiokit/ReverbEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using namespace ak;

    // Times in seconds turn into frames through this rate: 0.01 s is frame 480.
    constexpr int kRoomTestRate = 48000;

    // A room of given decay and delays, no shelves, early and late at 0 dB.
    ReverbProperties RoomTestProperties(float decay, float hfRatio = 1.0f)
    {
        ReverbProperties p;
        p.room = 0;
        p.roomHF = 0;
        p.roomLF = 0;
        p.decayTime = decay;
        p.decayHFRatio = hfRatio;
        p.reflections = 0;
        // An impulse gives its first echo at 0.01 s and its tail at 0.01 + 0.02 = 0.03 s, because
        // the reverb delay counts on from the reflections delay.
        p.reflectionsDelay = 0.01f;
        p.reverb = 0;
        p.reverbDelay = 0.02f;
        return p;
    }

    // The stereo wet output of `input` (mono), run in blocks of 1024 frames.
    std::vector<float> RoomTestRun(ReverbEngine& room, const std::vector<float>& input)
    {
        std::vector<float> out(input.size() * 2, 0.0f);
        for (size_t at = 0; at < input.size(); at += 1024)
        {
            // The last block takes what is left: 0.5 s is 24000 frames, run as 23 full blocks and
            // one of 448.
            const unsigned frames = unsigned(std::min<size_t>(1024, input.size() - at));
            room.Process(input.data() + at, 1, out.data() + at * 2, 2, frames, 1.0f, 1.0f);
        }
        return out;
    }

    // One full-scale sample followed by silence, so the output is the room's own response.
    // `seconds` must give at least one frame, as v[0] is written without a check.
    std::vector<float> RoomTestImpulse(double seconds)
    {
        std::vector<float> v(size_t(seconds * kRoomTestRate), 0.0f);
        v[0] = 1.0f;
        return v;
    }

    // Energy of the left channel from `from` to `to` seconds.
    double RoomTestEnergy(const std::vector<float>& stereo, double from, double to)
    {
        double e = 0.0;
        // The squares of both channels are added for each frame, and a window reaching past the
        // end of the output counts just the frames that exist.
        for (size_t f = size_t(from * kRoomTestRate); f < size_t(to * kRoomTestRate) && 2 * f < stereo.size(); ++f)
            e += double(stereo[2 * f]) * stereo[2 * f] + double(stereo[2 * f + 1]) * stereo[2 * f + 1];
        return e;
    }

    // Index of the first frame in which either channel rises above 1e-9, a floor that keeps tiny
    // residue from counting as sound. Silence gives the largest size_t, which no expected frame
    // equals.
    size_t RoomTestFirstSound(const std::vector<float>& stereo)
    {
        for (size_t f = 0; 2 * f < stereo.size(); ++f)
            if (std::fabs(stereo[2 * f]) > 1e-9f || std::fabs(stereo[2 * f + 1]) > 1e-9f)
                return f;
        return ~size_t(0);
    }

    TEST(ReverbEngine, TheTailFallsBySixtyDecibelsInTheDecayTime)
    {
        struct Case
        {
            float decay;
        };
        for (Case c : {Case{0.5f}, Case{1.5f}, Case{4.0f}})
        {
            ReverbEngine room;
            room.Configure(RoomTestProperties(c.decay), kRoomTestRate);
            // The input outlasts the later window: at a decay of 4 s it runs for 2.7 s, while that
            // window ends at 0.25 + 2 = 2.25 s.
            const std::vector<float> out = RoomTestRun(room, RoomTestImpulse(0.3 + c.decay * 0.6));
            // Between two windows half a decay time apart the tail loses 30 dB.
            const double early = RoomTestEnergy(out, 0.15, 0.25);
            const double later = RoomTestEnergy(out, 0.15 + c.decay * 0.5, 0.25 + c.decay * 0.5);
            // Both energies must be above zero before their ratio and its logarithm mean anything,
            // so a silent room stops the test here.
            ASSERT_GT(early, 0.0) << c.decay;
            ASSERT_GT(later, 0.0) << c.decay;
            const double drop = 10.0 * std::log10(early / later);
            EXPECT_NEAR(drop, 30.0, 4.0) << "decay " << c.decay;
        }
    }

    TEST(ReverbEngine, EchoesBeginAtTheReflectionsDelayAndTheTailAfterTheReverbDelay)
    {
        struct Case
        {
            int reflections;
            float reflectionsDelay, reverbDelay;
            size_t firstFrame;
        };
        // The first two cases hear the reflections: 0.01 s is frame 480 and 0.1 s is frame 4800.
        // The other two mute them with -10000 and hear the tail, which waits for both delays
        // together: 0.01 + 0.02 s is frame 1440, 0 + 0.05 s is frame 2400.
        for (Case c : {Case{0, 0.01f, 0.02f, 480}, Case{0, 0.1f, 0.0f, 4800}, Case{-10000, 0.01f, 0.02f, 1440},
                       Case{-10000, 0.0f, 0.05f, 2400}})
        {
            ReverbProperties p = RoomTestProperties(1.0f);
            p.reflections = c.reflections;
            p.reflectionsDelay = c.reflectionsDelay;
            p.reverbDelay = c.reverbDelay;
            ReverbEngine room;
            room.Configure(p, kRoomTestRate);
            EXPECT_EQ(RoomTestFirstSound(RoomTestRun(room, RoomTestImpulse(0.2))), c.firstFrame)
                << c.reflections << " " << c.reflectionsDelay << " " << c.reverbDelay;
        }
    }

    TEST(ReverbEngine, LevelsScaleTheOutputAndTheOffRoomIsSilent)
    {
        ReverbEngine full;
        full.Configure(RoomTestProperties(1.0f), kRoomTestRate);
        const double reference = RoomTestEnergy(RoomTestRun(full, RoomTestImpulse(0.5)), 0.0, 0.5);
        struct Case
        {
            int room;
            // Amplitude factor that `room`, in hundredths of a decibel, stands for: 10^(-600/2000)
            // is 0.5012 and -2000 gives 0.1. It is squared below because energies are compared.
            double gain;
        };
        // -600 mB is half the amplitude: a quarter of the energy.
        for (Case c : {Case{-600, 0.5012}, Case{-2000, 0.1}, Case{-10000, 0.0}})
        {
            ReverbProperties p = RoomTestProperties(1.0f);
            p.room = c.room;
            ReverbEngine room;
            room.Configure(p, kRoomTestRate);
            EXPECT_EQ(room.Audible(), c.room > -10000);
            const double energy = RoomTestEnergy(RoomTestRun(room, RoomTestImpulse(0.5)), 0.0, 0.5);
            EXPECT_NEAR(energy, reference * c.gain * c.gain, reference * 0.01) << c.room;
        }
        ReverbEngine off;
        off.Configure(ReverbPresetProperties(ReverbPreset::Off), kRoomTestRate);
        EXPECT_FALSE(off.Audible());
        // The Off preset must give exact zeros and not just a faint tail, so this comparison has
        // no tolerance.
        EXPECT_EQ(RoomTestEnergy(RoomTestRun(off, RoomTestImpulse(0.5)), 0.0, 0.5), 0.0);
    }

    TEST(ReverbEngine, HighFrequenciesDieFasterBelowAnHFRatioOfOne)
    {
        // 50 ms bursts of 200 Hz and 8 kHz: with the ratio at 0.2 the high one has lost far
        // more than the low one half a second later; at 1 both keep about the same (within
        // the room's own colouring of a single tone).
        auto burst = [](double hertz)
        {
            std::vector<float> v(size_t(0.8 * kRoomTestRate), 0.0f);
            for (size_t i = 0; i < size_t(0.05 * kRoomTestRate); ++i)
                v[i] = float(std::sin(6.283185307179586 * hertz * double(i) / kRoomTestRate));
            return v;
        };
        // Share of the energy at 0.1 to 0.2 s that is left half a second later. The burst ends at
        // 0.05 s, before either window. With a decay of 2 s, a tone that follows it should lose
        // about 60 * 0.5 / 2 = 15 dB.
        auto keeps = [&](float ratio, double hertz)
        {
            ReverbEngine room;
            room.Configure(RoomTestProperties(2.0f, ratio), kRoomTestRate);
            const std::vector<float> out = RoomTestRun(room, burst(hertz));
            return RoomTestEnergy(out, 0.6, 0.7) / RoomTestEnergy(out, 0.1, 0.2);
        };
        // A factor of 20 in energy asks for at least 13 dB more loss at 8 kHz than at 200 Hz.
        EXPECT_LT(keeps(0.2f, 8000.0) * 20.0, keeps(0.2f, 200.0));
        EXPECT_NEAR(10.0 * std::log10(keeps(1.0f, 8000.0) / keeps(1.0f, 200.0)), 0.0, 5.0);
    }

    TEST(ReverbEngine, EveryPresetRingsFinitelyAndResetForgetsTheTail)
    {
        for (int i = 0; i < int(ReverbPreset::Count); ++i)
        {
            const ReverbProperties p = ReverbPresetProperties(ReverbPreset(i));
            ReverbEngine room;
            room.Configure(p, kRoomTestRate);
            const std::vector<float> out = RoomTestRun(room, RoomTestImpulse(0.4));
            // One flag for the whole response, so a bad preset fails once and not once per sample.
            // The bound of 4 catches a response that grows instead of dying away.
            bool finite = true;
            for (float v : out)
                finite = finite && std::isfinite(v) && std::fabs(v) < 4.0f;
            EXPECT_TRUE(finite) << "preset " << i;
            EXPECT_EQ(RoomTestEnergy(out, 0.0, 0.4) > 0.0, i != int(ReverbPreset::Off)) << "preset " << i;
            room.Reset();
            // Silence is fed to a room that was just ringing: exact zeros for a tenth of a second
            // show that no stored signal survived the reset.
            EXPECT_EQ(RoomTestEnergy(RoomTestRun(room, std::vector<float>(4800, 0.0f)), 0.0, 0.1), 0.0)
                << "preset " << i;
        }
        EXPECT_EQ(ReverbPresetProperties(ReverbPreset::Count).room, -10000) << "outside the table: off";
    }

    TEST(ReverbEngine, SettingsOutsideARoomAreClamped)
    {
        ReverbProperties p = RoomTestProperties(1.0f);
        // NaN cannot be ordered against a limit, so it must fall back to the default decay. The
        // too large delay, density and level drop to their maximum, and the negative delay rises
        // to 0.
        p.decayTime = std::nanf("");
        p.reflectionsDelay = 5.0f;
        p.reverbDelay = -1.0f;
        p.density = 1e9f;
        p.room = 5000;
        ReverbEngine room;
        room.Configure(p, kRoomTestRate);
        EXPECT_EQ(room.Properties().decayTime, ReverbProperties().decayTime);
        EXPECT_EQ(room.Properties().reflectionsDelay, 0.3f);
        EXPECT_EQ(room.Properties().reverbDelay, 0.0f);
        EXPECT_EQ(room.Properties().density, 100.0f);
        EXPECT_EQ(room.Properties().room, 0);
        const std::vector<float> out = RoomTestRun(room, RoomTestImpulse(0.5));
        // The clamped values must also be the ones heard: the first echo lands at frame 14400, not
        // at the 240000 that 5 s would give.
        EXPECT_EQ(RoomTestFirstSound(out), size_t(0.3 * kRoomTestRate));
    }
} // namespace

/*
 * Runs a decoded mixer on the audio system: it builds channel groups and DSP units from the
 * constant and then keeps their settings in step with the active snapshot. Build creates
 * everything once; after that each Update computes the current parameter values, compares them
 * with those last applied and pushes only the differences. The DSP callbacks find their state
 * through a user-data pointer and take levels from atomics that Update stores. Sends add their
 * signal into side-chain buffers shared with their target effect, which clears the buffer after
 * reading. The same Update also switches the master group off when nothing plays and its level has
 * faded.
 */
#include "Modules/Audio/AudioMixerRuntime.h"

#include "Modules/Audio/AudioEffectPlugins.h"
#include "Runtime/Logging/LogAssert.h"

#include "platform/audiokit/Channel.h"
#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float kMixerNegativeInfinity = -std::numeric_limits<float>::infinity();

    // Logs a failed call and hands the result back, so it can wrap a call inside a condition. It
    // never stops the caller, which has to cope with whatever the failed call left behind.
    ak::Result MixerCheck(ak::Result result, int line)
    {
        if (result != ak::kOK)
            LogPrintf("FMOD error in %s line %d: code=%s (%d)\n", KOLVI_LOG_FILE, line, ak::ResultText(result),
                      int(result));
        return result;
    }
#define MIXER_CALL(call) MixerCheck((call), __LINE__)

    // Names the types that work through side-chain buffers. Build gives them no wet and dry
    // connections; for a send, wetLevel is the amount it adds to its target.
    bool IsRoutingEffect(int32_t type)
    {
        return type == int32_t(MixerEffectType::kDuckVolume) || type == int32_t(MixerEffectType::kReceive) ||
               type == int32_t(MixerEffectType::kSend);
    }
} // namespace

namespace MixerDSP
{
    float FastExp2(float x)
    {
        // The negated comparison also catches NaN, which then counts as -127.
        if (!(x > -127.0f))
            x = -127.0f;
        const float whole = std::floor(x);
        const float f = x - whole;
        // Splits x into a whole power of two and a fraction that a polynomial approximates. For
        // 1.5 that is 2 * 1.4206 = 2.841, against an exact 2.828. The two coefficients add up to
        // about 1, so the result does not jump where the fraction wraps to the next whole number.
        return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(whole));
    }

    float FastLog2(float x)
    {
        // Zero, negative and NaN input give -127, the lower limit of FastExp2, so passing the
        // result on yields a tiny number instead of an error.
        if (!(x > 0.0f))
            return -127.0f;
        int exponent = 0;
        // frexp returns a mantissa from 0.5 up to 1, which is rescaled here; the exponent drops by
        // one to match. For 8 it gives 0.5 and 4, so the mantissa becomes 0 and the result is
        // exactly 3.
        const float mantissa = std::frexp(x, &exponent) * 2.0f - 1.0f; // [0, 1)
        return float(exponent - 1) +
               (mantissa * 1.4379071f + mantissa * mantissa * (0.19438113f * mantissa - 0.6322882f));
    }

    float DecibelsToLinear(float decibels)
    {
        // The cut-off makes -80 dB and below true silence. Code that compares a wet level with
        // exactly 0 to bypass an effect relies on this.
        if (decibels <= -80.0f)
            return 0.0f;
        // The factors turn a power of ten into a power of two: 0 dB gives exactly 1, 20 dB about
        // 10.03 and -6 dB about 0.501.
        return FastExp2(decibels * 0.05f * 3.322996f);
    }

    float CurveValue(int32_t curve, float start, float target, float e)
    {
        const float d = target - start;
        // Halfway through, at e = 0.5, smooth has covered half the distance and squared a quarter;
        // square root covers half already at 0.25. The two steps differ in when they jump: just
        // after the start, or only once e reaches 1. A number outside the enum leaves the switch
        // and gives 0.
        switch (MixerCurve(curve))
        {
        case MixerCurve::kLinear:
            return start + e * d;
        case MixerCurve::kSmooth:
        {
            // Keeps a negative progress from running the curve backwards, as the square root case
            // does too.
            const float c = std::max(e, 0.0f);
            return start + (3.0f * c * c - 2.0f * c * c * c) * d;
        }
        case MixerCurve::kSquared:
            return start + e * e * d;
        case MixerCurve::kSquareRoot:
            return start + std::sqrt(std::max(e, 0.0f)) * d;
        case MixerCurve::kStepAtStart:
            return e > 1e-9f ? target : start;
        case MixerCurve::kStepAtEnd:
            return e >= 1.0f ? target : start;
        }
        return 0.0f;
    }

    void Fader::SetUp(int sampleRate)
    {
        const float r = float(std::max(sampleRate, 1));
        // 0.01^(1 / 0.3r) and 0.1^(1 / 1.7r) through the fast pair.
        powerCoefficient = 1.0f - FastExp2(FastLog2(0.01f) / (0.3f * r));
        // Multiplied in once per sample, this lets a peak fall to a tenth, or by 20 dB, in 1.7
        // seconds.
        peakDecay = FastExp2(FastLog2(0.1f) / (1.7f * r));
        holdDecay = std::exp2(-0.5f * 3.322996f / r);
        // Held maxima stay put for two seconds of samples before they decay, which is 96000
        // samples at 48 kHz.
        holdSamples = int32_t(2.0f * r);
    }

    // Applies the gain, then meters the result, then feeds the suspend monitor; the flags choose
    // which of these steps run. The later steps read `out`, so they see the signal after the gain.
    // `in` and `out` may be the same buffer.
    void Fader::Process(const float* in, float* out, unsigned int length, int channels)
    {
        const size_t samples = size_t(length) * size_t(std::max(channels, 0));
        const uint32_t f = flags.load(std::memory_order_relaxed);
        const float target = targetGain.load(std::memory_order_relaxed);
        // A target within 0.001 of 1 takes the plain copy below. The length test keeps the step
        // from dividing by zero.
        if ((f & kApplyGain) != 0 && std::fabs(target - 1.0f) > 0.001f && length > 0)
        {
            // Ramps over the block to avoid a sudden change. From 1 to 0.5 over 4 frames the gains
            // are 1, 0.875, 0.75 and 0.625, and the next block then begins at 0.5.
            const float step = (target - currentGain) / float(length);
            for (unsigned int i = 0; i < length; ++i)
            {
                const float g = currentGain + step * float(i);
                for (int c = 0; c < channels; ++c)
                    out[size_t(i) * size_t(channels) + size_t(c)] = in[size_t(i) * size_t(channels) + size_t(c)] * g;
            }
        }
        else if (out != in)
            std::memcpy(out, in, samples * sizeof(float));
        // Stored even when no gain was applied, so a later ramp starts from the last known target.
        currentGain = target;
        if ((f & kMeter) != 0)
        {
            // Only the first 8 channels are metered; any beyond that still pass through with the
            // gain applied.
            const int metered = std::min(channels, 8);
            for (unsigned int i = 0; i < length; ++i)
                for (int c = 0; c < metered; ++c)
                {
                    ChannelMeter& m = this->channels[c];
                    const float x = out[size_t(i) * size_t(channels) + size_t(c)];
                    // Moves part of the way towards the squared sample. The tiny constant puts a
                    // floor under the value, so silence does not let it decay into denormal
                    // numbers, which can be slow to compute.
                    m.power += (x * x - m.power) * powerCoefficient + 1e-16f;
                    if (m.power > m.powerHold)
                    {
                        m.powerHold = m.power;
                        m.powerHoldCount = holdSamples;
                    }
                    else if (m.powerHoldCount > 0)
                        --m.powerHoldCount;
                    else
                        m.powerHold = m.powerHold * holdDecay + 1e-16f;
                    const float a = std::fabs(x);
                    // A peak rises at once but falls slowly, in contrast to the power above, which
                    // is smoothed in both directions.
                    m.peak = a >= m.peak ? a : m.peak * peakDecay + 1e-16f;
                    if (m.peak > m.peakHold)
                    {
                        m.peakHold = m.peak;
                        m.peakHoldCount = holdSamples;
                    }
                    else if (m.peakHoldCount > 0)
                        --m.peakHoldCount;
                    else
                        m.peakHold = m.peakHold * peakDecay + 1e-16f;
                }
            float peak = 0, power = 0;
            for (int c = 0; c < metered; ++c)
            {
                // Publishes the loudest of the live and held values over the metered channels, so
                // a reader still sees a short peak that fell between two of its polls.
                peak = std::max({peak, this->channels[c].peak, this->channels[c].peakHold});
                power = std::max({power, this->channels[c].power, this->channels[c].powerHold});
            }
            meterPeak.store(peak, std::memory_order_relaxed);
            meterPower.store(power, std::memory_order_relaxed);
        }
        if ((f & kSuspendMonitor) != 0)
        {
            // Works on a local copy and stores it once per block, which saves an atomic write for
            // every frame.
            float smoothed = smoothedPower.load(std::memory_order_relaxed);
            for (unsigned int i = 0; i < length; ++i)
            {
                float loudest = 0.0f;
                for (int c = 0; c < channels; ++c)
                {
                    const float x = out[size_t(i) * size_t(channels) + size_t(c)];
                    loudest = std::max(loudest, x * x);
                }
                smoothed += (loudest - smoothed) * powerCoefficient;
            }
            smoothedPower.store(smoothed, std::memory_order_relaxed);
            const int64_t countdown = suspendCountdown.load(std::memory_order_relaxed);
            // Only a positive countdown moves, and it stops at 0. The -1 that Update stores on
            // suspending is therefore left alone, which keeps the same silence from triggering a
            // second suspend.
            if (countdown > 0)
                suspendCountdown.store(std::max<int64_t>(0, countdown - int64_t(length)), std::memory_order_relaxed);
        }
    }

    // Lowers the gain of `in` according to the level of a mix of `in` and the side chain. Without
    // a side chain that half of the mix counts as silence. When one is given it must hold length *
    // channels samples, because it is indexed without a check.
    void Duck::Process(const float* in, const float* sideChain, float* out, unsigned int length, int channels,
                       int sampleRate)
    {
        const float r = float(sampleRate);
        const float c = float(std::max(channels, 1));
        const auto coefficient = [&](float seconds)
        {
            const float product = seconds * r * c;
            // A time of zero gives a coefficient of 1, so the envelope jumps straight to the new
            // power instead of dividing by zero.
            return product > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / product) : 1.0f;
        };
        const float attack = coefficient(parameters[2]);
        const float release = coefficient(parameters[3]);
        const float makeUp = std::pow(10.0f, parameters[4] / 20.0f);
        // Scales the envelope so that 1 means exactly at the threshold. For -10 dB the factor is
        // 10, and an envelope of 0.1 becomes 1.
        const float thresholdFactor = std::pow(10.0f, -parameters[0] / 10.0f);
        const float kneeFactor = std::pow(10.0f, -parameters[5] / 10.0f);
        const float knee = parameters[5] > 0.0f ? parameters[5] : 1.0f;
        // The exponent for levels above the knee; the half converts from power to amplitude. A
        // ratio of 2 gives -0.25, so a signal 10 dB over the threshold gets 10^-0.25, about 0.56
        // or -5 dB, and 5 dB of the excess remain.
        const float p = (1.0f / parameters[1] - 1.0f) * 0.5f;
        const float mix = parameters[6];
        for (unsigned int i = 0; i < length; ++i)
        {
            float power = 1e-11f;
            for (int ch = 0; ch < channels; ++ch)
            {
                const size_t at = size_t(i) * size_t(channels) + size_t(ch);
                const float x = in[at];
                const float s = sideChain != nullptr ? sideChain[at] : 0.0f;
                const float v = x + (s - x) * mix;
                power = std::max(power, v * v);
            }
            // Rising power uses the attack coefficient and falling power the release one. One
            // envelope serves all channels, driven by the loudest in each frame, so they share the
            // same gain.
            envelope += (power - envelope) * (power > envelope ? attack : release) + 1e-16f;
            // The costly logarithms and powers run once every 8 frames. The counter is kept
            // between calls, so block lengths that are not multiples of 8 do not disturb the
            // rhythm.
            if (--frameCounter <= 0)
            {
                frameCounter = 8;
                const float t = envelope * thresholdFactor;
                float w = makeUp;
                if (t >= kneeFactor && t < 1.0f / kneeFactor)
                {
                    // The bend starts at zero effect on the lower edge and meets the straight line
                    // on the upper one. With a 10 dB knee and t = 10, u is 20 and the exponent is
                    // p * 0.025 * 400 / 10 = p, the same gain as pow(t, p). A knee of 0 makes this
                    // range empty.
                    const float u = 10.0f * std::log10(t) + parameters[5];
                    w = makeUp * std::pow(10.0f, p * 0.025f * u * u / knee);
                }
                else if (t >= kneeFactor)
                    w = makeUp * std::pow(t, p);
                // Spreads the way to the new gain over the 8 frames until the next calculation,
                // which avoids audible steps.
                gainStep = (w - gain) / 8.0f;
            }
            gain += gainStep;
            for (int ch = 0; ch < channels; ++ch)
            {
                const size_t at = size_t(i) * size_t(channels) + size_t(ch);
                out[at] = in[at] * gain;
            }
        }
    }

    void Duck::Levels(float& envelopeDecibels, float& gainDecibels) const
    {
        // The envelope is a power and takes a factor of 10; the gain is an amplitude and takes 20.
        // The lower limit keeps the logarithm finite at silence, where the results are -300 and
        // -600 dB.
        envelopeDecibels = 10.0f * std::log10(std::max(envelope, 1e-30f));
        gainDecibels = 20.0f * std::log10(std::max(gain, 1e-30f));
    }
} // namespace MixerDSP

// The state of one effect while the mixer runs. Each is allocated on its own because the DSP unit
// keeps its address as user data, so it must neither move nor be freed before the unit is
// released.
struct AudioMixerRuntime::EffectUnit
{
    AudioMixerRuntime* owner = nullptr;
    int32_t index = 0;
    int32_t type = 0;
    ak::DSP* dsp = nullptr;
    ak::DSPConnection* wet = nullptr;
    ak::DSPConnection* dry = nullptr;
    // Atomic because Update stores it while the send callback reads it. It starts at 0, so a send
    // stays silent until a level arrives.
    std::atomic<float> wetLevel{0.0f};
    // The level at the end of the last block, from which the send callback ramps to the new one.
    float previousSendLevel = 0.0f;
    // Borrowed from the runtime's shared block and not owned here. A send holds the same pointer
    // as its target, which is how the signal passes between them.
    float* sideChain = nullptr;
    size_t sideChainLength = 0;
    MixerDSP::Duck duck;
    MixerDSP::Fader* fader = nullptr;
    int sampleRate = 48000;
    // Bit 2: the effect's group is muted.
    uint32_t stateFlags = 0;
    // Set for a send without a usable target. It gets no unit, and this tells Build not to report
    // that as a failed creation.
    bool skipped = false;
};

namespace
{
    AudioMixerRuntime::EffectUnit* MixerEffectOf(ak::DSPState* state);

    // The bodies of the runtime's own units. Each finds its effect through the unit's user
    // data; the side-chain targets clear their buffer once they have read it.
    ak::Result MixerDuckRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                             int outChannels);
    ak::Result MixerReceiveRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                                int outChannels);
    ak::Result MixerSendRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                             int outChannels);
    ak::Result MixerFaderRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                              int outChannels);
    ak::Result MixerDuckSetParameter(ak::DSPState* state, int index, float value);
    ak::Result MixerDuckGetParameter(ak::DSPState* state, int index, float* value, char* text);
} // namespace

// The effect (or, for faders, the fader) a unit's user data names.
template <class T> static T* MixerUserData(ak::DSPState* state)
{
    void* data = nullptr;
    // The cast below is not checked. T has to match what was stored when the unit was described: a
    // Fader for the fader callbacks and an EffectUnit for the others.
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&data) != ak::kOK)
        return nullptr;
    return static_cast<T*>(data);
}

namespace
{
    AudioMixerRuntime::EffectUnit* MixerEffectOf(ak::DSPState* state)
    {
        return MixerUserData<AudioMixerRuntime::EffectUnit>(state);
    }

    size_t MixerSamples(unsigned int length, int channels)
    {
        return size_t(length) * size_t(std::max(channels, 0));
    }

    ak::Result MixerDuckRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                             int outChannels)
    {
        AudioMixerRuntime::EffectUnit* effect = MixerEffectOf(state);
        if (effect == nullptr)
            return ak::kErrInvalidHandle;
        const size_t samples = MixerSamples(length, inChannels);
        // Duck indexes the side chain for every sample, so a block larger than the buffer must run
        // without it.
        const bool whole = effect->sideChain != nullptr && samples <= effect->sideChainLength;
        effect->duck.Process(in, whole ? effect->sideChain : nullptr, out, length, inChannels, effect->sampleRate);
        // Clears what this block used, as sends add to the buffer and old signal would otherwise
        // pile up.
        if (effect->sideChain != nullptr)
            std::fill(effect->sideChain, effect->sideChain + std::min(samples, effect->sideChainLength), 0.0f);
        return ak::kOK;
    }

    ak::Result MixerReceiveRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                                int outChannels)
    {
        AudioMixerRuntime::EffectUnit* effect = MixerEffectOf(state);
        if (effect == nullptr)
            return ak::kErrInvalidHandle;
        const size_t samples = MixerSamples(length, inChannels);
        // Unlike the duck, a receive can use a buffer shorter than the block: the samples beyond
        // it pass through unchanged.
        const size_t shared = effect->sideChain != nullptr ? std::min(samples, effect->sideChainLength) : 0;
        for (size_t i = 0; i < samples; ++i)
            out[i] = in[i] + (i < shared ? effect->sideChain[i] : 0.0f);
        if (shared > 0)
            std::fill(effect->sideChain, effect->sideChain + shared, 0.0f);
        return ak::kOK;
    }

    ak::Result MixerSendRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                             int outChannels)
    {
        AudioMixerRuntime::EffectUnit* effect = MixerEffectOf(state);
        if (effect == nullptr)
            return ak::kErrInvalidHandle;
        const size_t samples = MixerSamples(length, inChannels);
        // A send does not alter its own group's signal; it passes the input on and adds a copy to
        // the target's buffer.
        if (out != in)
            std::memcpy(out, in, samples * sizeof(float));
        const float from = effect->previousSendLevel;
        const float to = effect->wetLevel.load(std::memory_order_relaxed);
        // Updated before the early return, so the next ramp starts from this level even if nothing
        // was sent now.
        effect->previousSendLevel = to;
        if (effect->sideChain == nullptr || length == 0)
            return ak::kOK;
        const float step = (to - from) / float(length);
        for (unsigned int i = 0; i < length; ++i)
        {
            const float level = from + step * float(i);
            for (int c = 0; c < inChannels; ++c)
            {
                const size_t at = size_t(i) * size_t(inChannels) + size_t(c);
                // Adds instead of assigning, so several sends can feed one target. If the target
                // has already run in this block, it picks the signal up in the next one.
                if (at < effect->sideChainLength)
                    effect->sideChain[at] += in[at] * level;
            }
        }
        return ak::kOK;
    }

    ak::Result MixerFaderRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                              int outChannels)
    {
        MixerDSP::Fader* fader = MixerUserData<MixerDSP::Fader>(state);
        if (fader == nullptr)
            return ak::kErrInvalidHandle;
        fader->Process(in, out, length, inChannels);
        return ak::kOK;
    }

    // The duck's parameters as its definition shows them (the mix sees the range and default;
    // display scale and exponent are for whoever shows them).
    const AudioPluginParameterDefinition kMixerDuckParameters[MixerDSP::kDuckParameterCount] = {
        {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f, {}},
        {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, {}},
        {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, {}},
        {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f, {}},
        {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, {}},
        {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, {}},
        {"Sidechain Mix",
         "%",
         "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.",
         0.0f,
         1.0f,
         1.0f,
         100.0f,
         1.0f,
         {}},
    };

    ak::Result MixerDuckSetParameter(ak::DSPState* state, int index, float value)
    {
        AudioMixerRuntime::EffectUnit* effect = MixerEffectOf(state);
        if (effect == nullptr)
            return ak::kErrInvalidHandle;
        if (index < 0 || index >= MixerDSP::kDuckParameterCount)
            return ak::kOK;
        // The limits also protect the calculation in Duck::Process, which divides by the ratio:
        // clamping keeps it at 0.2 or more. The order of the definitions has to match the indices
        // used there.
        effect->duck.parameters[index] =
            std::clamp(value, kMixerDuckParameters[index].minimum, kMixerDuckParameters[index].maximum);
        return ak::kOK;
    }

    ak::Result MixerDuckGetParameter(ak::DSPState* state, int index, float* value, char* text)
    {
        AudioMixerRuntime::EffectUnit* effect = MixerEffectOf(state);
        if (effect == nullptr)
            return ak::kErrInvalidHandle;
        if (index < 0 || index >= MixerDSP::kDuckParameterCount)
            return ak::kErrInvalidParam;
        if (value != nullptr)
            *value = effect->duck.parameters[index];
        return ak::kOK;
    }

    ak::DSPDescription MixerUnitDescription(const char* name, ak::DSPReadCallback read, void* userData)
    {
        ak::DSPDescription d;
        // Copies at most one byte less than the field holds, so a long name is cut and never
        // overwrites the last byte.
        std::strncpy(d.name, name, sizeof(d.name) - 1);
        d.read = read;
        d.userData = userData;
        return d;
    }
} // namespace

AudioMixerRuntime::AudioMixerRuntime(const MixerConstant& constant, ak::System* system)
    : m_Constant(constant), m_System(system)
{
}

std::unique_ptr<AudioMixerRuntime> AudioMixerRuntime::Create(const MixerConstant& constant, ak::System* system,
                                                             int32_t startSnapshot, bool suspendEnabled)
{
    // Build reads group 0 without a check, so a constant without groups has to be refused here.
    if (system == nullptr || constant.Empty())
        return nullptr;
    std::unique_ptr<AudioMixerRuntime> runtime(new AudioMixerRuntime(constant, system));
    runtime->Build(startSnapshot, suspendEnabled);
    // A missing mute group is the one failure that makes Build give up. Other failures leave
    // single units null, and the runtime still works around them.
    if (runtime->m_MuteGroup == nullptr)
        return nullptr;
    return runtime;
}

// Order matters here: groups come first, then side-chain buffers, then the effect units that point
// into them, then the group faders, and finally the starting values. Call it once, on a fresh
// object.
void AudioMixerRuntime::Build(int32_t startSnapshot, bool suspendEnabled)
{
    const MixerConstant& c = m_Constant;
    if (MIXER_CALL(m_System->createChannelGroup("MuteGroup", &m_MuteGroup)) != ak::kOK || m_MuteGroup == nullptr)
    {
        m_MuteGroup = nullptr;
        return;
    }
    MIXER_CALL(m_MuteGroup->setMute(true));

    int rate = 0, outputChannels = 0, inputChannels = 0, resampler = 0, bits = 0;
    ak::SoundFormat format = ak::SoundFormat::None;
    if (MIXER_CALL(m_System->getSoftwareFormat(&rate, &format, &outputChannels, &inputChannels, &resampler, &bits)) ==
        ak::kOK)
    {
        // Sizes the system reports as zero or less are replaced, because the fader coefficients
        // and the side-chain buffers are derived from them.
        m_SampleRate = rate > 0 ? rate : 48000;
        m_OutputChannels = outputChannels > 0 ? outputChannels : 8;
    }
    unsigned int blockLength = 0;
    int blockCount = 0;
    if (MIXER_CALL(m_System->getDSPBufferSize(&blockLength, &blockCount)) == ak::kOK && blockLength > 0)
        m_BlockLength = blockLength;

    m_Groups.resize(c.groups.size());
    m_Muted.assign(c.groups.size(), false);
    for (size_t g = 0; g < c.groups.size(); ++g)
    {
        GroupUnit& unit = m_Groups[g];
        MIXER_CALL(m_System->createChannelGroup(c.groups[g].name.c_str(), &unit.group));
        unit.meter->SetUp(m_SampleRate);
        // Every group starts with its gain on the meter fader, and only the master also measures
        // levels. An embedded fader effect takes the gain over further down.
        unit.meter->flags.store(MixerDSP::Fader::kApplyGain | (g == 0 ? MixerDSP::Fader::kMeter : 0u));
    }
    // The master begins under the muted group, so nothing is heard through it until Attach gives
    // it another parent.
    if (m_Groups[0].group != nullptr)
        MIXER_CALL(m_MuteGroup->addGroup(m_Groups[0].group));
    // All groups exist by now, so the parent index can be used directly. A group whose own
    // creation or whose parent's failed is left out of the tree.
    for (size_t g = 1; g < c.groups.size(); ++g)
        if (m_Groups[g].group != nullptr && m_Groups[size_t(c.groups[g].parent)].group != nullptr)
            MIXER_CALL(m_Groups[size_t(c.groups[g].parent)].group->addGroup(m_Groups[g].group));

    // Plug-in effects by the names the constant gives them.
    std::vector<const AudioPlugins::Effect*> plugins(c.effects.size(), nullptr);
    for (size_t e = 0; e < c.effects.size(); ++e)
        if (c.effects[e].type >= int32_t(MixerEffectType::kFirstPlugin))
            plugins[e] = AudioPlugins::FindEffect(
                c.effects[size_t(c.effects[e].type - int32_t(MixerEffectType::kFirstPlugin))].name.c_str());
    const auto sideChainTarget = [&](size_t e)
    {
        const int32_t type = c.effects[e].type;
        return type == int32_t(MixerEffectType::kDuckVolume) || type == int32_t(MixerEffectType::kReceive) ||
               (plugins[e] != nullptr && plugins[e]->holder &&
                (plugins[e]->holder->definition.flags & kAudioPluginSideChainTarget) != 0);
    };
    // Side-chain buffers, one block of every output channel each, for the effects sends feed.
    const size_t bufferLength = size_t(m_BlockLength) * size_t(m_OutputChannels);
    size_t buffers = 0;
    // Counts first so that the block is allocated once at its final size. The effects keep raw
    // pointers into it, which a later resize would invalidate.
    for (size_t e = 0; e < c.effects.size(); ++e)
        buffers += sideChainTarget(e) ? 1 : 0;
    m_SideChainBlock.assign(buffers * bufferLength, 0.0f);
    m_Effects.resize(c.effects.size());
    size_t nextBuffer = 0;
    // Creates all effect states before any DSP unit, because a send may name a target that comes
    // later in the list.
    for (size_t e = 0; e < c.effects.size(); ++e)
    {
        m_Effects[e] = std::make_unique<EffectUnit>();
        EffectUnit& unit = *m_Effects[e];
        unit.owner = this;
        unit.sampleRate = m_SampleRate;
        unit.index = int32_t(e);
        unit.type = c.effects[e].type;
        if (sideChainTarget(e))
        {
            unit.sideChain = m_SideChainBlock.data() + nextBuffer * bufferLength;
            unit.sideChainLength = bufferLength;
            ++nextBuffer;
        }
    }

    for (size_t e = 0; e < c.effects.size(); ++e)
    {
        const MixerConstant::Effect& effect = c.effects[e];
        EffectUnit& unit = *m_Effects[e];
        GroupUnit& group = m_Groups[size_t(effect.group)];
        int reportedType = 1;
        switch (effect.type)
        {
        case int32_t(MixerEffectType::kDuckVolume):
        {
            ak::DSPDescription d = MixerUnitDescription("Duck Volume", &MixerDuckRead, &unit);
            d.numParameters = MixerDSP::kDuckParameterCount;
            d.parameterDescriptions = const_cast<AudioPluginParameterDefinition*>(kMixerDuckParameters);
            d.setParameter = &MixerDuckSetParameter;
            d.getParameter = &MixerDuckGetParameter;
            MIXER_CALL(m_System->createDSP(&d, &unit.dsp));
            break;
        }
        case int32_t(MixerEffectType::kReceive):
        {
            ak::DSPDescription d = MixerUnitDescription("Receive", &MixerReceiveRead, &unit);
            MIXER_CALL(m_System->createDSP(&d, &unit.dsp));
            break;
        }
        case int32_t(MixerEffectType::kSend):
        {
            EffectUnit* target = effect.sendTarget >= 0 && size_t(effect.sendTarget) < m_Effects.size()
                                     ? m_Effects[effect.sendTarget].get()
                                     : nullptr;
            if (target == nullptr || target->sideChain == nullptr)
            {
                unit.skipped = true;
                break;
            }
            unit.sideChain = target->sideChain;
            unit.sideChainLength = target->sideChainLength;
            ak::DSPDescription d = MixerUnitDescription("Send", &MixerSendRead, &unit);
            MIXER_CALL(m_System->createDSP(&d, &unit.dsp));
            break;
        }
        case int32_t(MixerEffectType::kEmbeddedFader):
        {
            group.embedded->SetUp(m_SampleRate);
            group.embedded->flags.store(MixerDSP::Fader::kApplyGain);
            // Moves the gain from the group's own fader to the embedded one, so the volume is not
            // applied twice. Effects placed around the embedded fader then see the signal on
            // either side of the volume change.
            group.meter->flags.fetch_and(~uint32_t(MixerDSP::Fader::kApplyGain));
            unit.fader = group.embedded.get();
            ak::DSPDescription d = MixerUnitDescription("EmbeddedFader", &MixerFaderRead, group.embedded.get());
            MIXER_CALL(m_System->createDSP(&d, &unit.dsp));
            break;
        }
        default:
            if (effect.type >= int32_t(MixerEffectType::kFirstPlugin))
            {
                // reportedType only serves the general error message below, which follows the more
                // specific one when a plug-in cannot be created.
                reportedType = 0;
                if (plugins[e] != nullptr)
                    unit.dsp =
                        AudioPlugins::Instantiate(*plugins[e], m_System, unit.sideChain, unit.sideChainLength, this);
                if (unit.dsp == nullptr)
                    ErrorStringFormat(
                        "Audio effect %s could not be found. Check that the project contains the correct "
                        "native audio plugin libraries and that the importer settings are set up correctly.",
                        c.effects[size_t(effect.type - int32_t(MixerEffectType::kFirstPlugin))].name.c_str());
            }
            else if (effect.type >= int32_t(MixerEffectType::kFirstBuiltIn))
            {
                reportedType = effect.type;
                if (m_System->createDSPByType(ak::DSPType(effect.type), &unit.dsp) != ak::kOK)
                {
                    unit.dsp = nullptr;
                    ErrorString("Could not initialise internal audio effect");
                }
            }
            else
                MIXER_CALL(m_System->createDSPByType(ak::DSPType::Mixer, &unit.dsp));
            break;
        }
        if (unit.dsp != nullptr)
        {
            // These units stay bypassed while the chain is being assembled; the end of Build
            // switches them on once the starting values exist.
            if (IsRoutingEffect(effect.type) || effect.type == int32_t(MixerEffectType::kEmbeddedFader))
                MIXER_CALL(unit.dsp->setBypass(true));
            if (group.group != nullptr)
                MIXER_CALL(group.group->addDSP(unit.dsp, nullptr));
        }
        else if (!unit.skipped)
            ErrorStringFormat("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not "
                              "seem to support it.\n",
                              reportedType);
    }

    for (GroupUnit& group : m_Groups)
    {
        const uint32_t f = group.meter->flags.load();
        // Must run after the effects, since an embedded fader may have cleared the gain flag. A
        // group other than the master then needs no fader unit here, while the master keeps its
        // own for metering.
        if ((f & (MixerDSP::Fader::kApplyGain | MixerDSP::Fader::kMeter)) == 0 || group.group == nullptr)
            continue;
        ak::DSPDescription d = MixerUnitDescription("VUFader", &MixerFaderRead, group.meter.get());
        if (MIXER_CALL(m_System->createDSP(&d, &group.meterDSP)) != ak::kOK)
        {
            group.meterDSP = nullptr;
            continue;
        }
        MIXER_CALL(group.meterDSP->setBypass(true));
        MIXER_CALL(group.group->addDSP(group.meterDSP, nullptr));
    }

    for (size_t e = 0; e < c.effects.size(); ++e)
    {
        EffectUnit& unit = *m_Effects[e];
        if (IsRoutingEffect(unit.type))
            continue;
        // An effect without a wet parameter counts as fully wet, and one whose unit could not be
        // created as 0. Update replaces this where a wet parameter exists.
        unit.wetLevel.store(unit.dsp != nullptr ? 1.0f : 0.0f);
        if (unit.dsp == nullptr || c.effects[e].wetParameter < 0)
            continue;
        ak::DSP* input = nullptr;
        ak::DSP* output = nullptr;
        MIXER_CALL(unit.dsp->getInput(0, &input, nullptr));
        MIXER_CALL(unit.dsp->getOutput(0, &output, &unit.wet));
        // Connects the effect's input straight to its output as a second path beside the effect.
        // The mixes of the two connections then blend the processed and the untouched signal.
        if (input != nullptr && output != nullptr)
            MIXER_CALL(output->addInput(input, &unit.dry));
    }

    const int32_t last = int32_t(c.snapshots.size()) - 1;
    // An out-of-range start is moved to the nearest valid snapshot. The line after next needs at
    // least one snapshot, which ReadMixerConstant guarantees.
    m_Snapshot = std::clamp(startSnapshot, 0, std::max(last, 0));
    const size_t parameters = c.ParameterCount();
    m_Start = c.snapshots[size_t(m_Snapshot)].values;
    m_Current = m_Start;
    // No finite value equals negative infinity, so the first Update treats every parameter as
    // changed and applies all of them.
    m_LastApplied.assign(parameters, kMixerNegativeInfinity);
    m_BlendTargets.assign(parameters, 0.0f);
    m_Changed.assign(parameters, 0);
    // Here negative infinity means that no value is set, and the snapshot decides.
    m_Exposed.assign(c.exposedParameters.size(), kMixerNegativeInfinity);
    m_Progress = 1.0f;
    m_Duration = 0.0f;
    m_Blend = false;

    for (std::unique_ptr<EffectUnit>& unit : m_Effects)
        if (unit->dsp != nullptr)
            MIXER_CALL(unit->dsp->setBypass(false));
    for (GroupUnit& group : m_Groups)
        if (group.meterDSP != nullptr)
            MIXER_CALL(group.meterDSP->setBypass(false));
    if (suspendEnabled)
        m_Groups[0].meter->flags.fetch_or(MixerDSP::Fader::kSuspendMonitor);
    // Applies the starting values without advancing time. The high threshold means that the
    // measured level hardly stands in the way of suspending an idle mixer at once.
    Update(0.0f, 10000.0f);
}

AudioMixerRuntime::~AudioMixerRuntime()
{
    // The units are released while the effect states, faders and side-chain buffers still exist,
    // because their callbacks read from those through plain pointers.
    for (std::unique_ptr<EffectUnit>& unit : m_Effects)
        if (unit->dsp != nullptr)
        {
            MIXER_CALL(unit->dsp->release());
            unit->dsp = nullptr;
        }
    for (GroupUnit& group : m_Groups)
        if (group.meterDSP != nullptr)
        {
            MIXER_CALL(group.meterDSP->release());
            group.meterDSP = nullptr;
        }
    // Children before parents: a released group hands what it still holds to its parent.
    for (size_t g = m_Groups.size(); g-- > 0;)
        if (m_Groups[g].group != nullptr)
            MIXER_CALL(m_Groups[g].group->release());
    if (m_MuteGroup != nullptr)
        MIXER_CALL(m_MuteGroup->release());
}

void AudioMixerRuntime::Update(float deltaTime, float suspendThreshold)
{
    const MixerConstant& c = m_Constant;
    // With a duration of 2 seconds and steps of 0.5 the progress grows by 0.25, so four updates
    // finish it. Without a duration the transition is complete at once.
    if (m_Duration > 0.0f)
        m_Progress += deltaTime / m_Duration;
    else
        m_Progress = 1.0f;
    m_Progress = std::min(m_Progress, 1.0f);
    const float e = m_Progress;
    const size_t parameters = m_Current.size();
    if (m_Blend)
    {
        // Equal start and target values are taken over as they are, so rounding cannot mark an
        // unchanged parameter as changed.
        for (size_t p = 0; p < parameters; ++p)
            m_Current[p] =
                m_Start[p] == m_BlendTargets[p] ? m_BlendTargets[p] : m_Start[p] + (m_BlendTargets[p] - m_Start[p]) * e;
    }
    else
    {
        const MixerConstant::Snapshot& snapshot = c.snapshots[size_t(m_Snapshot)];
        for (size_t p = 0; p < parameters; ++p)
            m_Current[p] = m_Start[p] == snapshot.values[p]
                               ? snapshot.values[p]
                               : MixerDSP::CurveValue(snapshot.curve, m_Start[p], snapshot.values[p], e);
        // Runs after the general curve and replaces its result for the listed parameters, each
        // with a curve of its own.
        for (size_t o = 0; o < snapshot.overrideParameters.size(); ++o)
        {
            const size_t p = size_t(snapshot.overrideParameters[o]);
            m_Current[p] = MixerDSP::CurveValue(snapshot.overrideCurves[o], m_Start[p], snapshot.values[p], e);
        }
    }
    // Exposed values are written last and win over the snapshot. As they land in m_Current, a
    // transition begun later also starts from them.
    for (size_t x = 0; x < m_Exposed.size(); ++x)
        if (m_Exposed[x] != kMixerNegativeInfinity)
            m_Current[size_t(c.exposedParameters[x])] = m_Exposed[x];
    // Exact comparison is enough, because both sides come from the same calculation and only real
    // differences should reach the audio system.
    for (size_t p = 0; p < parameters; ++p)
        m_Changed[p] = m_Current[p] != m_LastApplied[p];
    const auto changed = [&](int32_t p) { return p >= 0 && size_t(p) < parameters && m_Changed[size_t(p)] != 0; };

    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        GroupUnit& unit = m_Groups[g];
        const MixerConstant::Group& group = c.groups[g];
        if (changed(group.volumeParameter))
        {
            const float gain = MixerDSP::DecibelsToLinear(m_Current[size_t(group.volumeParameter)]);
            // The flag tells which of the two faders carries the gain for this group, so the other
            // is left untouched.
            if ((unit.meter->flags.load() & MixerDSP::Fader::kApplyGain) != 0)
                unit.meter->targetGain.store(gain);
            if ((unit.embedded->flags.load() & MixerDSP::Fader::kApplyGain) != 0)
                unit.embedded->targetGain.store(gain);
            if (unit.group != nullptr)
                MIXER_CALL(unit.group->setAudibilityFactor(gain));
        }
        if (changed(group.pitchParameter) && unit.group != nullptr)
            MIXER_CALL(unit.group->setPitch(m_Current[size_t(group.pitchParameter)]));
    }

    for (size_t x = 0; x < m_Effects.size(); ++x)
    {
        EffectUnit& unit = *m_Effects[x];
        const MixerConstant::Effect& effect = c.effects[x];
        if (unit.dsp == nullptr)
            continue;
        if (changed(effect.wetParameter))
        {
            const float wet = MixerDSP::DecibelsToLinear(m_Current[size_t(effect.wetParameter)]);
            unit.wetLevel.store(wet);
            // A linked effect's wet level scales the dry path with it.
            float factor = 1.0f;
            // With a wet level of 0.25 and a linked effect at 0.5, the dry mix becomes 0.75 * 0.5
            // = 0.375.
            if (effect.linkedEffect >= 0)
                factor = m_Effects[size_t(effect.linkedEffect)]->wetLevel.load();
            if (unit.wet != nullptr)
                MIXER_CALL(unit.wet->setMix(wet));
            if (unit.dry != nullptr)
                MIXER_CALL(unit.dry->setMix((1.0f - wet) * factor));
            ApplyBypass(x);
        }
        for (size_t j = 0; j < effect.parameters.size(); ++j)
            if (changed(effect.parameters[j]))
            {
                const ak::Result result = unit.dsp->setParameter(int(j), m_Current[size_t(effect.parameters[j])]);
                // Result 35 is passed over without a log line; any other failure is logged, and
                // the loop goes on with the next parameter.
                if (result != ak::kOK && result != 35)
                    MixerCheck(result, __LINE__);
            }
    }
    m_LastApplied = m_Current;

    // Suspension: a silent mixer with nothing playing stops pulling its tree.
    MixerDSP::Fader& master = *m_Groups[0].meter;
    // Suspending needs four things at once: nothing playing, monitoring switched on, a smoothed
    // level below the threshold and a countdown that has run out. Any playing channel keeps the
    // mixer awake and rearms the countdown.
    const bool playing = AnythingPlaying(m_Groups[0].group);
    if (playing)
        SetSuspended(false);
    else if ((master.flags.load() & MixerDSP::Fader::kSuspendMonitor) != 0 &&
             suspendThreshold > master.smoothedPower.load() && master.suspendCountdown.load() == 0)
    {
        // Marks the countdown as spent. Until it is armed again, the test for 0 above cannot
        // succeed.
        master.suspendCountdown.store(-1);
        SetSuspended(true);
    }
}

void AudioMixerRuntime::SetSuspended(bool suspend)
{
    ak::ChannelGroup* group = m_Groups[0].group;
    ak::DSP* head = nullptr;
    if (group == nullptr || MIXER_CALL(group->getDSPHead(&head)) != ak::kOK || head == nullptr)
        return;
    if (!suspend)
    {
        // Only a head that is already active arms the countdown, with one second of samples. At 48
        // kHz and blocks of 1024 frames, that runs out after 47 blocks.
        bool active = false;
        MIXER_CALL(head->getActive(&active));
        if (active)
            m_Groups[0].meter->suspendCountdown.store(m_SampleRate);
    }
    MIXER_CALL(head->setActive(!suspend));
    m_Suspended = suspend;
}

void AudioMixerRuntime::ClearSuspended()
{
    if (!m_Suspended)
        return;
    SetSuspended(false);
    // SetSuspended finds the head inactive in this case and leaves the countdown alone, so it is
    // armed here. Otherwise it would stay at -1 and the mixer could not suspend again.
    m_Groups[0].meter->suspendCountdown.store(m_SampleRate);
}

bool AudioMixerRuntime::AnythingPlaying(ak::ChannelGroup* group) const
{
    if (group == nullptr)
        return false;
    // Looks at the group's own channels first and then descends into child groups, stopping at the
    // first hit. A query that fails counts as nothing playing.
    int channels = 0;
    if (group->getNumChannels(&channels) == ak::kOK)
        for (int i = 0; i < channels; ++i)
        {
            ak::Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == ak::kOK && channel != nullptr &&
                channel->isPlaying(&playing) == ak::kOK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) == ak::kOK)
        for (int i = 0; i < groups; ++i)
        {
            ak::ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == ak::kOK && AnythingPlaying(child))
                return true;
        }
    return false;
}

void AudioMixerRuntime::ApplyBypass(size_t index)
{
    EffectUnit& unit = *m_Effects[index];
    const MixerConstant::Effect& effect = m_Constant.effects[index];
    if (unit.dsp == nullptr)
        return;
    const float wet = unit.wetLevel.load();
    // Decides which types may be bypassed at all. Duck, receive and embedded fader keep running
    // whatever their flags say; the first two also have to empty their side-chain buffer. A send
    // is bypassed only at a level of exactly 0, regardless of the group's or its own bypass
    // setting.
    const bool kind = effect.type >= 0 || (effect.type == int32_t(MixerEffectType::kSend) && wet == 0.0f);
    const bool bypass = kind && (wet == 0.0f || m_Constant.groups[size_t(effect.group)].bypassEffects || effect.bypass);
    bool current = false;
    // Asks for the present state first, so the unit is only touched when something changes.
    if (MIXER_CALL(unit.dsp->getBypass(&current)) == ak::kOK && current != bypass)
        MIXER_CALL(unit.dsp->setBypass(bypass));
}

void AudioMixerRuntime::RefreshBypass()
{
    for (size_t e = 0; e < m_Effects.size(); ++e)
        ApplyBypass(e);
}

ak::ChannelGroup* AudioMixerRuntime::FindGroup(const MixerGroupGUID& guid) const
{
    const int32_t index = FindGroupIndex(guid);
    if (index < 0)
        return nullptr;
    // A muted group is answered with the mute group, so a sound routed by this result is silent.
    // Groups below a muted one are not affected.
    return m_Muted[size_t(index)] ? m_MuteGroup : m_Groups[size_t(index)].group;
}

int32_t AudioMixerRuntime::FindGroupIndex(const MixerGroupGUID& guid) const
{
    // If two groups share a GUID, the first one is found.
    for (size_t g = 0; g < m_Constant.groups.size(); ++g)
        if (m_Constant.groups[g].guid == guid)
            return int32_t(g);
    return -1;
}

void AudioMixerRuntime::SetGroupMuted(int32_t group, bool muted)
{
    if (group < 0 || size_t(group) >= m_Muted.size())
        return;
    m_Muted[size_t(group)] = muted;
    // Passes the state on to built-in and plug-in effects on this group; the runtime's own
    // negative types are left out. The groups below it keep their state.
    for (size_t e = 0; e < m_Effects.size(); ++e)
        if (m_Constant.effects[e].group == group && m_Constant.effects[e].type >= 0)
        {
            if (muted)
                m_Effects[e]->stateFlags |= 4u;
            else
                m_Effects[e]->stateFlags &= ~4u;
            AudioPlugins::SetMutedFlag(m_Effects[e]->dsp, muted);
        }
}

void AudioMixerRuntime::Attach(ak::ChannelGroup* parent)
{
    if (parent != nullptr && m_Groups[0].group != nullptr)
        MIXER_CALL(parent->addGroup(m_Groups[0].group));
}

const AudioPluginParameterDefinition* AudioMixerRuntime::GetDuckParameters()
{
    return kMixerDuckParameters;
}

ak::ChannelGroup* AudioMixerRuntime::GetGroup(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Groups.size() ? m_Groups[size_t(index)].group : nullptr;
}

ak::DSP* AudioMixerRuntime::GetEffectDSP(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Effects.size() ? m_Effects[size_t(index)]->dsp : nullptr;
}

void AudioMixerRuntime::TransitionToSnapshot(int32_t snapshot, float seconds)
{
    if (snapshot < 0 || size_t(snapshot) >= m_Constant.snapshots.size())
        return;
    // Starts from the present values, not from the old snapshot, so a transition can interrupt
    // another without a jump. Nothing is applied until the next Update.
    m_Start = m_Current;
    m_Snapshot = snapshot;
    m_Duration = std::max(seconds, 0.0f);
    m_Progress = 0.0f;
    m_Blend = false;
}

void AudioMixerRuntime::TransitionToSnapshots(const std::vector<int32_t>& snapshots, const std::vector<float>& weights,
                                              float seconds)
{
    // Sums in double to limit rounding over many snapshots. Values are averaged as stored: -20
    // with weight 1 and 0 with weight 3 give -20 / 4 = -5.
    std::vector<double> sum(m_Current.size(), 0.0);
    double total = 0.0;
    for (size_t i = 0; i < snapshots.size() && i < weights.size(); ++i)
    {
        // Skips unknown snapshots and weights that are zero, negative or NaN. Entries beyond the
        // shorter of the two lists are ignored.
        if (snapshots[i] < 0 || size_t(snapshots[i]) >= m_Constant.snapshots.size() || !(weights[i] > 0.0f))
            continue;
        total += weights[i];
        const std::vector<float>& values = m_Constant.snapshots[size_t(snapshots[i])].values;
        for (size_t p = 0; p < sum.size(); ++p)
            sum[p] += double(values[p]) * double(weights[i]);
    }
    // With no usable entry, the transition in progress carries on unchanged.
    if (total <= 0.0)
        return;
    m_Start = m_Current;
    for (size_t p = 0; p < sum.size(); ++p)
        m_BlendTargets[p] = float(sum[p] / total);
    m_Duration = std::max(seconds, 0.0f);
    m_Progress = 0.0f;
    // Makes Update blend linearly towards the computed targets, ignoring snapshot curves, until
    // TransitionToSnapshot clears it.
    m_Blend = true;
}

void AudioMixerRuntime::SetExposed(size_t exposedIndex, float value)
{
    // Infinite and NaN values are refused; negative infinity in particular would read as not set.
    if (exposedIndex < m_Exposed.size() && std::isfinite(value))
        m_Exposed[exposedIndex] = value;
}

void AudioMixerRuntime::ClearExposed(size_t exposedIndex)
{
    // The next Update returns to the value of the snapshot or blend without easing, unless a
    // transition is still running.
    if (exposedIndex < m_Exposed.size())
        m_Exposed[exposedIndex] = kMixerNegativeInfinity;
}

float AudioMixerRuntime::GetCurrentValue(int32_t parameter) const
{
    return parameter >= 0 && size_t(parameter) < m_Current.size() ? m_Current[size_t(parameter)] : 0.0f;
}

float AudioMixerRuntime::GetEffectWetLevel(int32_t effect) const
{
    return effect >= 0 && size_t(effect) < m_Effects.size() ? m_Effects[size_t(effect)]->wetLevel.load() : 0.0f;
}

const MixerDSP::Fader* AudioMixerRuntime::GetMeterFader(int32_t group) const
{
    return group >= 0 && size_t(group) < m_Groups.size() ? m_Groups[size_t(group)].meter.get() : nullptr;
}

const MixerDSP::Duck* AudioMixerRuntime::GetDuck(int32_t effect) const
{
    // Duck state exists in every effect but is only in use for this type, so the others get null.
    return effect >= 0 && size_t(effect) < m_Effects.size() &&
                   m_Effects[size_t(effect)]->type == int32_t(MixerEffectType::kDuckVolume)
               ? &m_Effects[size_t(effect)]->duck
               : nullptr;
}

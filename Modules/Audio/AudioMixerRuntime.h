#pragma once
// The live form of a mixer constant: one audio-kit channel group per mixer group (in the
// constant's tree, below a muted "MuteGroup" until the owner attaches the master group
// elsewhere), each group's effects in its unit chain followed by its "VUFader", and the
// per-frame evaluation of snapshot transitions into group gains and pitches, effect
// parameters, send levels and bypass states. A mixer that has been silent for a second,
// with nothing playing in its tree, suspends its master group's head until something plays.
//
// Built-in effect bodies (custom units of the kit, run on its mixer thread):
//   "Duck Volume": a compressor keyed on the side-chain buffer that sends fill;
//   "Receive": adds its side-chain buffer to its input; "Send": passes its input on and adds
//   it, at the send level, into the target effect's side-chain buffer;
//   "EmbeddedFader" / "VUFader": the group gain (ramped across a block), meters, and the
//   master group's suspend monitor.
//
// Threads: every operation runs on the main thread; the effect bodies read what the main
// thread writes (target gains, send levels) through atomics, and the kit serialises
// parameter changes with its mix.
#include "Modules/Audio/AudioMixerConstant.h"
#include "Modules/Audio/Public/AudioPluginInterface.h"

#include "platform/audiokit/Common.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace MixerDSP
{
    // 10^(dB / 20) through the fast base-2 pair; at or below -80 dB exactly 0.
    float DecibelsToLinear(float decibels);
    // 2^x: exponent floored at -127, the fraction through 1 + 0.6822701 f + 0.31772992 f².
    float FastExp2(float x);
    // log2(x) from the exponent bits and a polynomial of the mantissa.
    float FastLog2(float x);
    // Interpolation of a snapshot value by curve at progress e (0..1).
    float CurveValue(int32_t curve, float start, float target, float e);

    // The state of a fader unit (a group's embedded fader or its meter fader).
    struct Fader
    {
        enum : uint32_t
        {
            kApplyGain = 1,
            kMeter = 2,
            kSuspendMonitor = 4,
        };
        std::atomic<float> targetGain{0.0f};
        float currentGain = 0.0f;
        float powerCoefficient = 0.0f;
        float peakDecay = 0.0f;
        float holdDecay = 0.0f;
        std::atomic<float> smoothedPower{0.0f};
        int32_t holdSamples = 0;
        std::atomic<uint32_t> flags{0};
        // Samples left before a silent mixer may suspend; -1 while suspended.
        std::atomic<int64_t> suspendCountdown{0};
        struct ChannelMeter
        {
            float power = 0, powerHold = 0, peak = 0, peakHold = 0;
            int32_t powerHoldCount = 0, peakHoldCount = 0;
        } channels[8];
        std::atomic<float> meterPeak{0}, meterPower{0};

        void SetUp(int sampleRate);
        // One block of `length` frames of `channels` interleaved samples.
        void Process(const float* in, float* out, unsigned int length, int channels);
    };

    // The ducking compressor's parameters and detector.
    struct Duck
    {
        float parameters[7] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
        float envelope = 0.0f;
        float gain = 0.0f;
        float gainStep = 0.0f;
        int32_t frameCounter = 0;

        void Process(const float* in, const float* sideChain, float* out, unsigned int length, int channels,
                     int sampleRate);
        // 10·log10(envelope) and 20·log10(gain).
        void Levels(float& envelopeDecibels, float& gainDecibels) const;
    };
    constexpr int kDuckParameterCount = 7;
} // namespace MixerDSP

class AudioMixerRuntime
{
  public:
    // Null (with the kit's failures printed) when the kit cannot give the mute group.
    static std::unique_ptr<AudioMixerRuntime> Create(const MixerConstant& constant, ak::System* system,
                                                     int32_t startSnapshot, bool suspendEnabled);
    ~AudioMixerRuntime();
    AudioMixerRuntime(const AudioMixerRuntime&) = delete;
    AudioMixerRuntime& operator=(const AudioMixerRuntime&) = delete;

    // Advances the transition by `deltaTime` seconds and applies what changed.
    // `suspendThreshold` is a power; 0 never suspends.
    void Update(float deltaTime, float suspendThreshold);
    // The channel group sources and child mixers route into: the group's own, the mute group
    // when the group is muted, null for an unknown GUID.
    ak::ChannelGroup* FindGroup(const MixerGroupGUID& guid) const;
    int32_t FindGroupIndex(const MixerGroupGUID& guid) const;
    void SetGroupMuted(int32_t group, bool muted);
    bool IsGroupMuted(int32_t group) const { return group >= 0 && size_t(group) < m_Muted.size() && m_Muted[group]; }
    void RefreshBypass();
    // Makes the master group a child of `parent`.
    void Attach(ak::ChannelGroup* parent);
    ak::ChannelGroup* GetMasterGroup() const { return m_Groups.empty() ? nullptr : m_Groups[0].group; }
    ak::ChannelGroup* GetGroup(int32_t index) const;
    ak::DSP* GetEffectDSP(int32_t index) const;
    // The duck's seven parameter definitions (name, unit, range, default, display).
    static const AudioPluginParameterDefinition* GetDuckParameters();
    ak::ChannelGroup* GetMuteGroup() const { return m_MuteGroup; }

    // Transitions (the mixer component starts them).
    void TransitionToSnapshot(int32_t snapshot, float seconds);
    // Blends the snapshots by weight (weights of 0 or less are left out).
    void TransitionToSnapshots(const std::vector<int32_t>& snapshots, const std::vector<float>& weights, float seconds);
    int32_t GetCurrentSnapshot() const { return m_Snapshot; }
    float GetProgress() const { return m_Progress; }
    // Exposed parameters: the value replaces its parameter's until cleared.
    void SetExposed(size_t exposedIndex, float value);
    void ClearExposed(size_t exposedIndex);
    float GetCurrentValue(int32_t parameter) const;
    float GetEffectWetLevel(int32_t effect) const;

    bool IsSuspended() const { return m_Suspended; }
    void ClearSuspended();
    const MixerDSP::Fader* GetMeterFader(int32_t group) const;
    const MixerDSP::Duck* GetDuck(int32_t effect) const;

    // One effect's unit and the state its body keeps (defined with the bodies).
    struct EffectUnit;

  private:
    struct GroupUnit
    {
        ak::ChannelGroup* group = nullptr;
        ak::DSP* meterDSP = nullptr;
        std::unique_ptr<MixerDSP::Fader> embedded = std::make_unique<MixerDSP::Fader>();
        std::unique_ptr<MixerDSP::Fader> meter = std::make_unique<MixerDSP::Fader>();
    };

    AudioMixerRuntime(const MixerConstant& constant, ak::System* system);
    void Build(int32_t startSnapshot, bool suspendEnabled);
    void ApplyBypass(size_t effect);
    bool AnythingPlaying(ak::ChannelGroup* group) const;
    void SetSuspended(bool suspend);

    MixerConstant m_Constant;
    ak::System* m_System;
    int m_SampleRate = 48000;
    int m_OutputChannels = 8;
    unsigned int m_BlockLength = 1024;
    ak::ChannelGroup* m_MuteGroup = nullptr;
    std::vector<GroupUnit> m_Groups;
    std::vector<std::unique_ptr<EffectUnit>> m_Effects;
    std::vector<float> m_SideChainBlock;
    std::vector<float> m_Start, m_Current, m_LastApplied, m_BlendTargets, m_Exposed;
    std::vector<uint8_t> m_Changed;
    std::vector<bool> m_Muted;
    float m_Progress = 1.0f;
    float m_Duration = 0.0f;
    bool m_Blend = false;
    int32_t m_Snapshot = 0;
    bool m_Suspended = false;
};

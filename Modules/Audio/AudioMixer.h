#pragma once
// AudioMixer: the mixer asset (its compiled constant, its groups and snapshots, where its
// master output goes, its suspend settings) and the glue between its runtime
// (AudioMixerRuntime) and the rest of the audio module. The runtime is made on first need (a
// source routed into one of its groups, the manager's update, a wake-up), its master group
// is routed into its output group's channel group or the manager's "FX_UseVol", and the
// sources and mixers that output into it are routed again. It goes at the kit's close and
// is made anew on the next need.
//
// AudioMixerGroup names one group of a mixer by its GUID; AudioMixerSnapshot one snapshot by
// its index. Sources and mixers output into groups.
//
// A constant that does not read back whole (counts, indices, pointers, strings checked
// against the blob) leaves the mixer empty, with one error naming it; its groups then route
// nowhere and sources fall back to the manager's groups.
//
// Threads: main thread.
#include "Modules/Audio/AudioMixerConstant.h"
#include "Modules/Audio/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ak
{
    class ChannelGroup;
    class DSP;
} // namespace ak

class AudioMixer;
class AudioMixerSnapshot;

struct MixerGroupID
{
    uint32_t data[4] = {};

    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
    MixerGroupGUID AsGUID() const
    {
        MixerGroupGUID g;
        for (int i = 0; i < 4; ++i)
            g.words[i] = data[i];
        return g;
    }
};

class AudioMixerGroup : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AudioMixerGroup(MemLabelId label, ObjectCreationMode mode);
    AudioMixer* GetAudioMixer() const;
    MixerGroupGUID GetGUID() const { return m_GroupID.AsGUID(); }

    PPtr<AudioMixer> m_AudioMixer;
    MixerGroupID m_GroupID;

  protected:
    ~AudioMixerGroup() override;
};

class AudioMixerSnapshot : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode);
    AudioMixer* GetAudioMixer() const;
    // Starts a transition of its mixer to this snapshot over `seconds`.
    void TransitionTo(float seconds);

    PPtr<AudioMixer> m_AudioMixer;
    int32_t m_SnapshotIndex = 0;

  protected:
    ~AudioMixerSnapshot() override;
};

// What a tap on a mixer group heard: the group's interleaved samples, appended on the kit's
// mixer thread while there is room (what does not fit is not kept). A muted tap still
// captures, but the group's sound past it is silence. The capture must outlive its tap
// (AudioMixer::RemoveSink, or the mixer's end).
class MixerSinkCapture
{
  public:
    explicit MixerSinkCapture(size_t capacitySamples) : m_Capacity(capacitySamples) {}
    MixerSinkCapture(const MixerSinkCapture&) = delete;
    MixerSinkCapture& operator=(const MixerSinkCapture&) = delete;
    // Appends min(count, free room) samples; answers how many.
    size_t Append(const float* samples, size_t count);
    std::vector<float> Samples() const;
    void SetMuted(bool muted) { m_Muted.store(muted, std::memory_order_release); }
    bool IsMuted() const { return m_Muted.load(std::memory_order_acquire); }

  private:
    mutable std::mutex m_Lock;
    std::vector<float> m_Samples;
    size_t m_Capacity;
    std::atomic<bool> m_Muted{false};
};

// One tap of a mixer: the group it listens to, where it writes (null: the tap is removed at
// the next refresh) and its unit in the kit, owned (released with the record).
struct MixerSink
{
    MixerSink() = default;
    MixerSink(const MixerSink&) = delete;
    MixerSink& operator=(const MixerSink&) = delete;
    ~MixerSink();
    void ReleaseDSP();
    PPtr<AudioMixerGroup> m_Group;
    std::atomic<MixerSinkCapture*> m_Capture{nullptr};
    ak::DSP* m_DSP = nullptr;
};

class AudioMixer : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    AudioMixer(MemLabelId label, ObjectCreationMode mode);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // False while audio is disabled or the runtime cannot be made (then "Mixer is not
    // initialized" is logged).
    bool EnsureRuntime();
    AudioMixerRuntime* GetRuntime() const { return m_Runtime.get(); }
    const MixerConstant& GetConstant() const { return m_Constant; }
    // The group's channel group, or null (no runtime, unknown GUID).
    ak::ChannelGroup* GetGroupChannelGroup(const MixerGroupGUID& guid);
    // Routes this mixer's output, then everything that outputs into it.
    void RouteMixer();
    void UpdateMixer(float deltaTime);
    // Un-suspends this mixer and every mixer its output leads through.
    void WakeMixer();
    // Forgets the runtime (the kit closes); the next need makes it anew.
    void ReleaseMixer();

    void TransitionToSnapshot(const AudioMixerSnapshot& snapshot, float seconds);
    void TransitionToSnapshots(const std::vector<const AudioMixerSnapshot*>& snapshots,
                               const std::vector<float>& weights, float seconds);
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    // Exposed parameters by name: false for a name the mixer does not expose.
    bool SetFloat(const char* name, float value);
    bool GetFloat(const char* name, float& value);
    bool ClearFloat(const char* name);
    bool GetUpdateInUnscaledTime() const { return m_UpdateMode == 1; }
    // Taps: `capture` receives what `group` (one of this mixer's) outputs, from the next mixed
    // block on once the mixer has a runtime. Removing stops the tap at once; the capture may
    // then go.
    void AddSink(AudioMixerGroup* group, MixerSinkCapture* capture);
    void RemoveSink(const MixerSinkCapture* capture);
    size_t GetSinkCount() const { return m_Sinks.size(); }

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    std::vector<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;
    std::vector<core::string> m_ExposedParameterNames;
    std::vector<uint8_t> m_MixerConstant;

  protected:
    ~AudioMixer() override;

  private:
    void ApplyGroupMuteAndSolo();
    // Drops the removed taps and gives the others their units on their groups.
    void RefreshSinks();
    void ReleaseSinks();
    int32_t ExposedIndex(const char* name) const;

    MixerConstant m_Constant;
    bool m_ConstantRead = false;
    bool m_Registered = false;
    bool m_Routing = false;
    // Records on the heap: each unit's user data points at its own.
    std::vector<std::unique_ptr<MixerSink>> m_Sinks;
    std::unique_ptr<AudioMixerRuntime> m_Runtime;
};

// Routes again every active source and registered mixer whose output group belongs to
// `mixer` (all of them for null).
void RouteUsers(AudioMixer* mixer);

DECLARE_REGISTER_CLASS(AudioMixer)
DECLARE_REGISTER_CLASS(AudioMixerGroup)
DECLARE_REGISTER_CLASS(AudioMixerSnapshot)

/*
 * Runs a mixer asset from load to kit shutdown. Loading parses the compiled constant and registers
 * the mixer with the manager; later calls that need a running mixer go through EnsureRuntime,
 * which builds the runtime, gives the taps their units, applies mute and solo and then routes.
 * Routing walks both ways: up to find the channel group this mixer feeds, and down through
 * RouteUsers to whatever feeds it, so the functions here re-enter one another across mixers. That
 * recursion ends because m_Runtime is set before routing starts and m_Routing turns nested calls
 * away.
 */
#include "Modules/Audio/AudioMixer.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/AudioTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include "platform/audiokit/ChannelGroup.h"
#include "platform/audiokit/DSP.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioMixer, "AudioMixer", "Audio", 240, nullptr, nullptr, nullptr)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioMixerSnapshot, "AudioMixerSnapshot", "Audio", 272, nullptr, nullptr,
                                        nullptr)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioMixerGroup, "AudioMixerGroup", "Audio", 273, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

namespace
{
    // A tap's unit: keeps what the group outputs, then passes it on, or silence when muted.
    ak::Result SinkRead(ak::DSPState* state, float* in, float* out, unsigned int length, int inChannels,
                        int outChannels)
    {
        // The unit's user data is the tap record, set in RefreshSinks. The capture pointer is
        // loaded once per block, so a tap removed meanwhile cannot switch to null between the
        // append and the mute test.
        void* user = nullptr;
        state->instance->getUserData(&user);
        const MixerSink* sink = static_cast<const MixerSink*>(user);
        MixerSinkCapture* capture = sink != nullptr ? sink->m_Capture.load(std::memory_order_acquire) : nullptr;
        const size_t frames = size_t(length);
        if (capture != nullptr)
            capture->Append(in, frames * size_t(inChannels));
        // Only channels present on both sides are copied. The append above took the input in its
        // own channel count, whatever the output has.
        const size_t channels = size_t(std::min(inChannels, outChannels));
        if (capture != nullptr && capture->IsMuted())
            std::memset(out, 0, sizeof(float) * frames * size_t(outChannels));
        else if (channels == size_t(inChannels) && channels == size_t(outChannels))
            std::memcpy(out, in, sizeof(float) * frames * channels);
        else
        {
            // Channel counts differ, so samples move frame by frame and the extra outputs stay
            // silent. With 1 channel in and 2 out, in[5] lands in out[10] and out[11] keeps its
            // zero.
            std::memset(out, 0, sizeof(float) * frames * size_t(outChannels));
            for (size_t f = 0; f < frames; ++f)
                for (size_t c = 0; c < channels; ++c)
                    out[f * size_t(outChannels) + c] = in[f * size_t(inChannels) + c];
        }
        return ak::kOK;
    }

    AudioManager* MixerAudioManager()
    {
        AudioManager* manager = GetAudioManagerPtr();
        // Null stands for audio being off as a whole: no manager yet, audio disabled in the
        // settings, or the kit closed. Callers need just this one test before they use the kit
        // system.
        if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
            return nullptr;
        return manager;
    }

    // Whether following output groups from `from` reaches `to` (a mixer routed into its own
    // tree would feed itself).
    bool MixerOutputLeadsTo(AudioMixer* from, const AudioMixer* to)
    {
        // The step limit is for a loop that does not contain `to`, which would otherwise never
        // end.
        for (int steps = 0; from != nullptr && steps < 256; ++steps)
        {
            if (from == to)
                return true;
            AudioMixerGroup* output = from->m_OutputGroup;
            from = output != nullptr ? output->GetAudioMixer() : nullptr;
        }
        // A null here means the chain ended without meeting `to`. Running out of steps with a
        // mixer still in hand counts as reaching it, so an endless chain is refused like a direct
        // loop.
        return from != nullptr;
    }
} // namespace

// --- AudioMixerGroup ---

AudioMixerGroup::AudioMixerGroup(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
AudioMixerGroup::~AudioMixerGroup() = default;

template <class TransferFunction> void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return m_AudioMixer;
}

// --- AudioMixerSnapshot ---

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
AudioMixerSnapshot::~AudioMixerSnapshot() = default;

template <class TransferFunction> void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotIndex, "m_SnapshotIndex");
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const
{
    return m_AudioMixer;
}

void AudioMixerSnapshot::TransitionTo(float seconds)
{
    if (AudioMixer* mixer = GetAudioMixer())
        mixer->TransitionToSnapshot(*this, seconds);
}

// --- AudioMixer ---

AudioMixer::AudioMixer(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

size_t MixerSinkCapture::Append(const float* samples, size_t count)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // The min keeps the unsigned subtraction from wrapping. With a capacity of 1000 and 900
    // samples held, a block of 256 stores its first 100 and answers 100; the next block stores
    // nothing.
    const size_t room = m_Capacity - std::min(m_Capacity, m_Samples.size());
    const size_t n = std::min(count, room);
    m_Samples.insert(m_Samples.end(), samples, samples + n);
    return n;
}

std::vector<float> MixerSinkCapture::Samples() const
{
    // Returns a copy made under the lock, since the mixer thread may be appending at the same
    // moment and could move the vector's storage.
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Samples;
}

MixerSink::~MixerSink()
{
    ReleaseDSP();
}

void MixerSink::ReleaseDSP()
{
    MixerSink* sink = this;
    if (sink->m_DSP == nullptr)
        return;
    // The kit's release waits for the block in progress: no callback reads this record after.
    AUDIO_CALL(sink->m_DSP->release());
    // Cleared so that a second call does nothing: ReleaseSinks may already have run when the
    // record's destructor calls this again.
    sink->m_DSP = nullptr;
}

AudioMixer::~AudioMixer()
{
    // Still set only if MainThreadCleanup did not run, so the mixer is not taken off the manager's
    // list twice.
    if (m_Registered)
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveMixer(this);
    ReleaseSinks();
    m_Sinks.clear();
    m_Runtime.reset();
}

void AudioMixer::MainThreadCleanup()
{
    if (m_Registered)
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveMixer(this);
    m_Registered = false;
    // Destroying the records releases their units, which sit in the runtime's groups, so this
    // comes before the runtime goes.
    m_Sinks.clear();
    m_Runtime.reset();
    Super::MainThreadCleanup();
}

template <class TransferFunction> void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    // m_EnableSuspend is a single bool, so the stream is aligned again before the integer that
    // follows.
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ExposedParameterNames, "m_ExposedParameterNames");
    transfer.Align();
    transfer.Transfer(m_MixerConstant, "m_MixerConstant");
    transfer.Align();
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Runtime.reset();
    std::string error;
    m_ConstantRead = true;
    if (!ReadMixerConstant(m_MixerConstant.data(), m_MixerConstant.size(), m_Constant, error))
        ErrorStringFormat("The AudioMixer '%s' has a damaged mixer constant (%s); it mixes nothing.", GetName(),
                          error.c_str());
    else if (!m_Constant.Empty() && m_ExposedParameterNames.size() != m_Constant.exposedParameters.size())
    {
        // Names and constant entries are matched by index, so differing counts would tie a name to
        // the wrong parameter or to none. Emptying the constant makes EnsureRuntime fail and
        // ExposedIndex answer -1.
        ErrorStringFormat("The AudioMixer '%s' names %zu exposed parameters for %zu; it mixes nothing.", GetName(),
                          m_ExposedParameterNames.size(), m_Constant.exposedParameters.size());
        m_Constant = MixerConstant();
    }
    // Loading can happen more than once for the same object; the flag keeps it on the manager's
    // list a single time.
    if (!m_Registered)
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            manager->AddMixer(this);
            m_Registered = true;
        }
}

bool AudioMixer::EnsureRuntime()
{
    // The manager is tested before the runtime, so the answer is false while audio is off even if
    // a runtime still exists.
    AudioManager* manager = MixerAudioManager();
    if (manager == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant.Empty())
    {
        ErrorString("Mixer is not initialized");
        return false;
    }
    // Without a start snapshot the mixer begins at snapshot index 0.
    int32_t start = 0;
    if (AudioMixerSnapshot* snapshot = m_StartSnapshot)
        start = snapshot->m_SnapshotIndex;
    m_Runtime = AudioMixerRuntime::Create(m_Constant, manager->GetFMODSystem(), start, m_EnableSuspend);
    if (m_Runtime == nullptr)
    {
        ErrorString("Mixer is not initialized");
        return false;
    }
    // m_Runtime must already be set here. Routing can come back through GetGroupChannelGroup into
    // this method, and the early return above is what stops it from building a second runtime.
    RefreshSinks();
    ApplyGroupMuteAndSolo();
    m_Runtime->RefreshBypass();
    return true;
}

void AudioMixer::AddSink(AudioMixerGroup* group, MixerSinkCapture* capture)
{
    // A group of another mixer is refused, because its GUID is looked up in this mixer's runtime.
    // Without a runtime the tap just waits in the list until EnsureRuntime refreshes it.
    if (group == nullptr || capture == nullptr || group->GetAudioMixer() != this)
        return;
    std::unique_ptr<MixerSink> sink = std::make_unique<MixerSink>();
    sink->m_Group = group;
    sink->m_Capture.store(capture, std::memory_order_release);
    m_Sinks.push_back(std::move(sink));
    if (m_Runtime != nullptr)
        RefreshSinks();
}

void AudioMixer::RemoveSink(const MixerSinkCapture* capture)
{
    // Clearing the pointer both marks the record for removal and keeps later blocks away from the
    // capture. Every tap that writes to this capture is dropped.
    for (const std::unique_ptr<MixerSink>& sink : m_Sinks)
        if (sink->m_Capture.load(std::memory_order_acquire) == capture)
            sink->m_Capture.store(nullptr, std::memory_order_release);
    // Called even without a runtime, since dropping marked records needs none. It releases their
    // units before returning, which is what lets the caller destroy the capture afterwards.
    RefreshSinks();
}

void AudioMixer::RefreshSinks()
{
    AudioManager* manager = MixerAudioManager();
    for (size_t i = 0; i < m_Sinks.size();)
    {
        MixerSink* sink = m_Sinks[i].get();
        if (sink->m_Capture.load(std::memory_order_acquire) == nullptr)
        {
            // The last record takes the removed one's place.
            sink->ReleaseDSP();
            m_Sinks[i] = std::move(m_Sinks.back());
            m_Sinks.pop_back();
            // The index stays put because the record moved into this slot has not been looked at
            // yet. With taps 0, 1, 2 and tap 0 removed, slot 0 now holds tap 2 and is examined
            // next.
            continue;
        }
        ++i;
        // Taps that already have a unit are left alone, so repeated refreshes do not stack units
        // on a group.
        if (sink->m_DSP != nullptr || manager == nullptr || m_Runtime == nullptr)
            continue;
        AudioMixerGroup* group = sink->m_Group;
        ak::ChannelGroup* outputGroup = group != nullptr ? m_Runtime->FindGroup(group->GetGUID()) : nullptr;
        if (outputGroup == nullptr)
            continue;
        ak::DSPDescription description;
        std::snprintf(description.name, sizeof(description.name), "Mixer");
        description.read = &SinkRead;
        description.userData = sink;
        if (AUDIO_CALL(manager->GetFMODSystem()->createDSP(&description, &sink->m_DSP)) != ak::kOK)
        {
            // A tap that gets no unit stays listed with a null m_DSP, so the next refresh tries
            // again. The same holds for an unknown group or a failed addDSP.
            sink->m_DSP = nullptr;
            continue;
        }
        if (AUDIO_CALL(outputGroup->addDSP(sink->m_DSP, NULL)) != ak::kOK)
            sink->ReleaseDSP();
    }
}

void AudioMixer::ReleaseSinks()
{
    for (const std::unique_ptr<MixerSink>& sink : m_Sinks)
        sink->ReleaseDSP();
}

void AudioMixer::ApplyGroupMuteAndSolo()
{
    const std::vector<MixerConstant::Group>& groups = m_Constant.groups;
    bool anySolo = false;
    for (const MixerConstant::Group& g : groups)
        anySolo = anySolo || g.solo;
    // Parents come before children: one pass carries each group's inherited state down.
    std::vector<bool> muted(groups.size(), false);
    // Solo and mute both pass down the tree: if group 1 is soloed and group 2 has parent 1,
    // soloed[2] becomes true. A negative parent means there is nothing to inherit.
    std::vector<bool> soloed(groups.size(), false);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const int32_t parent = groups[g].parent;
        soloed[g] = groups[g].solo || (parent >= 0 && soloed[size_t(parent)]);
        muted[g] = groups[g].mute || (parent >= 0 && muted[size_t(parent)]);
    }
    // As soon as one group is soloed, the mute flags stop counting: a group is passed as muted
    // exactly when it is not soloed. Without any solo, the inherited mute decides.
    for (size_t g = 0; g < groups.size(); ++g)
        m_Runtime->SetGroupMuted(int32_t(g), anySolo ? !soloed[g] : bool(muted[g]));
    // The parent's routing does nothing if it has no runtime yet; in that case the RouteMixer call
    // below creates it while looking up the output group.
    if (AudioMixerGroup* output = m_OutputGroup)
        if (AudioMixer* parent = output->GetAudioMixer())
            if (parent != this)
                parent->RouteMixer();
    RouteMixer();
}

ak::ChannelGroup* AudioMixer::GetGroupChannelGroup(const MixerGroupGUID& guid)
{
    if (!EnsureRuntime())
        return nullptr;
    return m_Runtime->FindGroup(guid);
}

void AudioMixer::RouteMixer()
{
    AudioManager* manager = MixerAudioManager();
    if (manager == nullptr || m_Runtime == nullptr || m_Routing)
        return;
    // Looking up the parent's group may build the parent's runtime, whose own routing calls
    // RouteUsers and comes back to this mixer. The flag makes that nested call return at once.
    m_Routing = true;
    ak::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    AudioMixerGroup* output = m_OutputGroup;
    if (output != nullptr)
    {
        // If A outputs into B and B into A, the walk from B reaches A, so A is not attached to B.
        // It logs the error and keeps the manager's group as its target.
        AudioMixer* parent = output->GetAudioMixer();
        ak::ChannelGroup* group = parent != nullptr && !MixerOutputLeadsTo(parent, this)
                                      ? parent->GetGroupChannelGroup(output->GetGUID())
                                      : nullptr;
        if (group != nullptr)
            target = group;
        else
            ErrorStringFormat("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                              GetName());
    }
    // Tested again because the parent lookup above ran code of other mixers.
    if (m_Runtime != nullptr)
        m_Runtime->Attach(target);
    // Users follow after the attach, while m_Routing is still set, so a mixer further down cannot
    // start this routing over.
    RouteUsers(this);
    m_Routing = false;
}

void AudioMixer::UpdateMixer(float deltaTime)
{
    if (MixerAudioManager() == nullptr || !EnsureRuntime())
        return;
    // 10^(threshold / 10) through the fast base-2 exponential.
    const float threshold = m_EnableSuspend ? MixerDSP::FastExp2(3.322996f * m_SuspendThreshold * 0.1f) : 0.0f;
    m_Runtime->Update(deltaTime, threshold);
}

void AudioMixer::WakeMixer()
{
    // Up the output chain; a chain that loops (refused by routing) still ends.
    AudioMixer* mixer = this;
    for (int steps = 0; mixer != nullptr && steps < 256; ++steps)
    {
        if (mixer->m_Runtime != nullptr)
            mixer->m_Runtime->ClearSuspended();
        AudioMixerGroup* output = mixer->m_OutputGroup;
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
        // Back at the start, so each mixer on the loop has been woken. The step limit covers a
        // loop further up that does not include this mixer.
        if (mixer == this)
            break;
    }
}

void AudioMixer::ReleaseMixer()
{
    // The taps stay listed: the next runtime gives them new units, so a reload of the audio
    // system does not silently end them.
    ReleaseSinks();
    m_Runtime.reset();
}

void AudioMixer::TransitionToSnapshot(const AudioMixerSnapshot& snapshot, float seconds)
{
    if (!EnsureRuntime())
        return;
    m_Runtime->TransitionToSnapshot(snapshot.m_SnapshotIndex, seconds);
}

void AudioMixer::TransitionToSnapshots(const std::vector<const AudioMixerSnapshot*>& snapshots,
                                       const std::vector<float>& weights, float seconds)
{
    if (!EnsureRuntime())
        return;
    std::vector<int32_t> indices;
    // A null snapshot or one of another mixer becomes -1 instead of being left out, so each index
    // keeps the same position as its weight.
    for (const AudioMixerSnapshot* s : snapshots)
        indices.push_back(s != nullptr && s->GetAudioMixer() == this ? s->m_SnapshotIndex : -1);
    m_Runtime->TransitionToSnapshots(indices, weights, seconds);
}

AudioMixerSnapshot* AudioMixer::FindSnapshot(const char* name) const
{
    for (const PPtr<AudioMixerSnapshot>& p : m_Snapshots)
        if (AudioMixerSnapshot* s = p)
            if (std::strcmp(s->GetName(), name) == 0)
                return s;
    return nullptr;
}

int32_t AudioMixer::ExposedIndex(const char* name) const
{
    // The names stay loaded even when the constant was dropped. Without this test a known name
    // would give an index into an empty parameter list.
    if (m_Constant.Empty())
        return -1;
    for (size_t i = 0; i < m_ExposedParameterNames.size(); ++i)
        if (m_ExposedParameterNames[i] == name)
            return int32_t(i);
    return -1;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    // The name is looked up first, so an unknown one answers false without building a runtime.
    const int32_t index = ExposedIndex(name);
    if (index < 0 || !EnsureRuntime())
        return false;
    m_Runtime->SetExposed(size_t(index), value);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float& value)
{
    const int32_t index = ExposedIndex(name);
    if (index < 0 || !EnsureRuntime())
        return false;
    // The index is within range because loading only keeps a constant whose parameter count equals
    // the number of names.
    value = m_Runtime->GetCurrentValue(m_Constant.exposedParameters[size_t(index)]);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    const int32_t index = ExposedIndex(name);
    if (index < 0 || !EnsureRuntime())
        return false;
    m_Runtime->ClearExposed(size_t(index));
    return true;
}

void RouteUsers(AudioMixer* mixer)
{
    AudioManager* manager = MixerAudioManager();
    if (manager == nullptr)
        return;
    const auto outputsInto = [mixer](AudioMixerGroup* group)
    { return group != nullptr && (mixer == nullptr || group->GetAudioMixer() == mixer); };
    // Works on a copy, so a change to the manager's list while a source is being routed cannot
    // invalidate the loop.
    std::vector<AudioSource*> sources = manager->GetActiveSources();
    for (AudioSource* source : sources)
        if (outputsInto(source->GetOutputAudioMixerGroup()))
            source->RouteToOutput();
    std::vector<AudioMixer*> mixers = manager->GetMixers();
    // Mixers without a runtime are skipped rather than started; they route themselves when
    // EnsureRuntime first builds one. A routed mixer calls RouteUsers in turn, which carries the
    // change down the whole tree.
    for (AudioMixer* other : mixers)
        if (other != mixer && other->GetRuntime() != nullptr && outputsInto(other->m_OutputGroup))
            other->RouteMixer();
}

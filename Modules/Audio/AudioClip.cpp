/*
 * Keeps a clip's stored settings and ties them to the kit sound that plays them, including sounds
 * whose samples come from script code. A sound is loaded from the clip's resource through the
 * sound manager, created with PCM callbacks for a user sound, or taken over from an existing
 * instance. The script record in m_LegacyData steers this: without one the getters answer from
 * stored settings, with one they ask the live sound. Preloading takes two steps, a pending
 * instance made in AwakeFromLoadThreaded and its integration into m_Sound in AwakeFromLoad. The
 * PCM callbacks run the other way, from the kit sound back to the clip through the sound's user
 * data.
 */
#include "Modules/Audio/AudioClip.h"

#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/SoundManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include "platform/audiokit/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

IMPLEMENT_REGISTER_CLASS_FULL(SampleClip, "SampleClip", "", "Audio", 271, nullptr, nullptr, nullptr, nullptr, nullptr,
                              0)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AudioClip, "AudioClip", "Audio", 83, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{
    // A missing manager, disabled audio and a missing kit system count as the same state. Callers
    // test this before they touch the kit, and each picks its own neutral answer.
    bool AudioOff()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
    }

    // The live clip of the kit sound's user data (an instance record), or null.
    AudioClip* ClipOfSound(ak::Sound* sound)
    {
        if (sound == nullptr)
            return nullptr;
        void* userData = nullptr;
        if (sound->getUserData(&userData) != ak::kOK || userData == nullptr)
            return nullptr;
        // The user data is an untyped pointer, so the tag check has to come before the cast result
        // is used; anything without the instance tag ends up as null.
        auto* instance = static_cast<SoundHandle::Instance*>(
            Audio::SoundUserDataGeneric::OwnerIfTagged(userData, Audio::kSoundInstanceUserDataText));
        if (instance == nullptr)
            return nullptr;
        // The cast also gives null when the instance's clip is of another type, so the callbacks
        // need just one null test.
        return dynamic_kolvi_object_cast<AudioClip>(instance->GetClip());
    }
} // namespace

// Limits a clip to 3600 seconds, the bound included: at 48000 Hz that is 172,800,000 frames. The
// product is formed in 64 bits because a large 32-bit frequency times 3600 would overflow an
// int32_t. Zero or negative lengths and frequencies are refused.
bool IsUserClipLengthAllowed(int64_t lengthSamples, int32_t frequency)
{
    return lengthSamples > 0 && frequency > 0 && lengthSamples <= int64_t(frequency) * 3600;
}

// --- SampleClip ---

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_WeakRecord = Audio::WeakRecord<SampleClip>::Create(this);
}

// Also covers objects that never went through MainThreadCleanup. That method nulls m_WeakRecord
// after releasing it, so the reference is given up once, whichever of the two runs first.
SampleClip::~SampleClip()
{
    m_Sound.Release();
    if (m_WeakRecord != nullptr)
    {
        // The target is cleared before this reference is dropped, so another holder of the record
        // finds null instead of a dead clip.
        m_WeakRecord->target = nullptr;
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
}

void SampleClip::MainThreadCleanup()
{
    if (SoundManager* manager = GetSoundManager())
        manager->UnregisterModifiedClip(this);
    if (m_WeakRecord != nullptr)
    {
        m_WeakRecord->target = nullptr;
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    Super::MainThreadCleanup();
}

// Returns 0 both when audio is off and when no sound is held, so 0 alone doesn't tell the two
// apart.
int32_t SampleClip::GetSoundLoadState() const
{
    if (AudioOff() || m_Sound.GetInstance() == nullptr)
        return 0;
    return m_Sound->GetLoadState();
}

// --- AudioClip ---

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    if (m_LegacyData != nullptr)
        KOLVI_DELETE(m_LegacyData, kMemAudio);
    // An instance is still pending here if AwakeFromLoad never took it over. Until that hand-over
    // the clip owns it and must have the manager destroy it.
    if (m_PendingInstance != nullptr)
        if (SoundManager* manager = GetSoundManager())
            manager->DestroyInstance(m_PendingInstance);
}

// The order of the calls and the places of Align() form the stored layout. Moving, adding or
// dropping a field shifts everything after it for data that is read by position, so such a change
// needs existing data to be taken into account.
template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

// Leaves m_Length finite and not negative, which GetSampleCount relies on when it converts a
// product of it to an integer. An unknown load type becomes kDecompressOnLoad.
void AudioClip::CheckConsistency()
{
    Super::CheckConsistency();
    // Stored settings are outside input: a damaged clip plays nothing rather than asking
    // the kit for impossible shapes.
    if (!std::isfinite(m_Length) || m_Length < 0.0f)
        m_Length = 0.0f;
    if (m_LoadType < kDecompressOnLoad || m_LoadType > kStreaming)
        m_LoadType = kDecompressOnLoad;
    // Size and offset are later passed to the kit as uint32_t in AwakeFromLoadThreaded. Resetting
    // the whole resource, not just the bad number, leaves no source to load from, so a cut-off
    // range is never read.
    if (m_Resource.m_Size > 0xFFFFFFFFull || m_Resource.m_Offset > 0xFFFFFFFFull)
    {
        char text[512];
        std::snprintf(text, sizeof(text), "The audio clip '%s' names a resource range beyond 4 GiB; it loads empty.",
                      GetName());
        ErrorStringObject(text, GetInstanceID());
        m_Resource = StreamedResource();
    }
}

// Creates the record on first use. Its mere existence changes the clip's behaviour: the length,
// channel and sample count getters stop using the stored settings while audio is on, so don't call
// this just to look at a clip.
AudioClip::ScriptRecord& AudioClip::EnsureScriptRecord()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = KOLVI_NEW(ScriptRecord, kMemAudio)();
    return *m_LegacyData;
}

// Derives the kit mode from the settings without changing them; the load type is adjusted in a
// local copy. It isn't a silent query, since a tracker clip set to load in the background logs an
// error on each call and gets no non-blocking flag.
uint32_t AudioClip::ComputeFMODMode()
{
    uint32_t mode = 82;
    switch (m_CompressionFormat)
    {
    case 4:
    case 5:
    case 8:
        mode = 50;
        break;
    default:
        mode = 82;
        break;
    }
    if (m_IsTrackerFormat)
    {
        mode |= ak::kModeAccurateTime;
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will "
                              "therefore block the system. Consider changing the load type of the AudioClip such that "
                              "it is loaded when the scene is initialized.",
                              GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= ak::kModeNonBlocking;
    int loadType = m_LoadType;
    // Mono and stereo clips under half a second aren't worth a stream: a 0.3 s stereo clip set to
    // streaming is kept compressed in memory. With three or more channels the shift goes the other
    // way, so a six-channel compressed-in-memory clip streams unless its compression format is 0.
    if (m_Channels < 3)
    {
        if (loadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;
    if (loadType == kStreaming)
        mode |= ak::kModeCreateStream;
    else if (loadType == kCompressedInMemory)
        mode |= ak::kModeCreateCompressedSample;
    else if (loadType == kDecompressOnLoad)
        mode |= ak::kModeCreateSample;
    return mode;
}

// Judges streaming by the computed mode, not by m_LoadType: a 0.3 s stereo clip stored as
// streaming isn't exclusive, while a six-channel one moved to streaming is. Tracker clips are also
// exclusive when stored as compressed in memory.
bool AudioClip::IsExclusivePlayback()
{
    const bool streams = (ComputeFMODMode() & ak::kModeCreateStream) != 0;
    if (m_IsTrackerFormat)
        return streams || m_LoadType == kCompressedInMemory;
    return streams;
}

// Does nothing for a clip without a source, such as a user sound. A null instance from the manager
// sets m_LoadFailed, and later calls return early until ReloadClipSound clears it.
void AudioClip::LoadSound()
{
    if (AudioOff() || m_Resource.m_Source.empty())
        return;
    // Bytes that did not decode once will not the next time: every play would repeat the error.
    if (m_LoadFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
    {
        m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, ComputeFMODMode(), IsExclusivePlayback() ? 1 : 0,
                                     this, false);
        m_LoadFailed = m_Sound.GetInstance() == nullptr;
    }
}

// The result is true even if audio is off or the load failed; the load state tells the real
// outcome. The clip is registered as modified when the request departs from its preload setting,
// and UnloadClipData mirrors this for clips that do preload.
bool AudioClip::LoadClipData()
{
    if (AudioOff())
        return true;
    LoadSound();
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadClipData()
{
    if (AudioOff())
        return true;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return true;
    if (SoundHandle::Instance* instance = m_Sound.GetInstance())
    {
        const int32_t state = instance->m_LoadState.load(std::memory_order_acquire);
        // Failed counts as finished, since nothing is in progress any more. The check only warns;
        // the unload below goes ahead either way.
        if (state != SoundHandleAPI::kLoadStateLoaded && state != SoundHandleAPI::kLoadStateFailed)
            WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this "
                                "message a lot, some scripts may be doing too many dynamic load/unload operations "
                                "which will negatively affect performance.",
                                GetInstanceID());
    }
    manager->UnloadClip(this);
    if (m_PreloadAudioData)
        manager->RegisterModifiedClip(this);
    return true;
}

// Loads the sound on demand, so a clip that wasn't preloaded can still be played. A startTime of 0
// means no scheduled start and sets no delay.
SoundChannel AudioClip::CreateClipChannel(bool paused, uint64_t startTime)
{
    if (AudioOff())
        return SoundChannel();
    if (m_Sound.GetInstance() == nullptr)
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // The kit takes the 64-bit clock value as two 32-bit halves, high one first: 0x100000005 is
    // passed as 1 and 5.
    if (channel.IsValid() && startTime != 0)
        AUDIO_CALL(channel->setDelay(ak::DelayType::DSPClockStart, uint32_t(startTime >> 32), uint32_t(startTime)));
    return channel;
}

// Chooses the source of the sound. No script record, or a record that is neither external nor a
// user sound, leads to the resource load; an external sound is returned as it is; a user sound is
// created anew with the PCM callbacks.
SoundHandle AudioClip::CreateClipSound()
{
    if (AudioOff())
        return SoundHandle();
    if (m_LegacyData == nullptr)
    {
        LoadSound();
        return m_Sound;
    }
    if (m_LegacyData->m_IsExternal)
        return m_Sound;
    if (m_LegacyData->m_IsUserSound)
    {
        // The kit names a sound's size in 32 bits: a larger one would come out cut to its
        // low bits, another length than the one asked for.
        const uint64_t bytes = uint64_t(std::max(m_Channels, 0)) *
                               uint64_t(std::max(m_LegacyData->m_LengthSamples, int32_t(0))) * sizeof(float);
        // For example, 600,000,000 stereo frames need 4,800,000,000 bytes, which would be cut to
        // 505,032,704. The product itself can't overflow: negative counts are raised to 0, and two
        // int32_t maxima times 4 still fit in 64 bits.
        if (bytes > 0xFFFFFFFFull)
        {
            char text[512];
            std::snprintf(text, sizeof(text),
                          "AudioClip '%s': %d frames of %d channels are %llu bytes, more than one sound holds; the "
                          "clip has no samples",
                          GetName(), int(m_LegacyData->m_LengthSamples), int(m_Channels),
                          static_cast<unsigned long long>(bytes));
            ErrorStringObject(text, GetInstanceID());
            return m_Sound;
        }
        ak::CreateSoundExInfo exinfo;
        exinfo.cbSize = sizeof(exinfo);
        exinfo.length = unsigned(bytes);
        exinfo.numChannels = m_Channels;
        exinfo.defaultFrequency = m_Frequency;
        exinfo.format = ak::SoundFormat(m_LegacyData->m_Format);
        exinfo.suggestedSoundType = ak::SoundType(m_LegacyData->m_Type);
        exinfo.pcmReadCallback = &ScriptPCMReadCallback;
        exinfo.pcmSetPosCallback = &ScriptPCMSetPositionCallback;
        const uint32_t mode = m_LegacyData->m_Stream ? 0x4D2 : 0x552;
        if (GetSoundManager() != nullptr)
            AUDIO_CALL(GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this));
        return m_Sound;
    }
    LoadSound();
    return m_Sound;
}

// Drops the clip's own handle first, then has the manager unload the clip if it has a resource. It
// also clears the script domain, so a caller that goes on using the callbacks must run
// SetupScriptCallbacks afterwards, not before.
void AudioClip::ReleaseClipSound()
{
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
    if (m_LegacyData != nullptr)
        m_LegacyData->m_ScriptDomain = nullptr;
}

bool AudioClip::ReloadClipSound()
{
    if (AudioOff())
        return false;
    ReleaseClipSound();
    // Without this reset LoadSound would return early after an earlier failure, and a reload could
    // never recover the clip.
    m_LoadFailed = false;
    if (m_LegacyData != nullptr)
        SetupScriptCallbacks();
    m_Sound = CreateClipSound();
    return m_Sound.GetInstance() != nullptr;
}

// Binds the clip to the current script domain. The methods are set only if a script wrapper
// exists; with no reader method the read callback delivers silence. This creates the script record
// if needed, which is why ReloadClipSound calls it just for clips that already have one.
void AudioClip::SetupScriptCallbacks()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        if (manager->GetFMODSystem() != nullptr)
            manager->EnsureScriptBuffers();
    ScriptRecord& record = EnsureScriptRecord();
    record.m_ScriptDomain = ScriptingGetDomain();
    if (GetCachedScriptingObject() != nullptr)
    {
        const AudioScriptingClasses& classes = GetAudioScriptingClasses();
        record.m_ReaderMethod = classes.audioClip_InvokePCMReaderCallback_Internal;
        record.m_SetPositionMethod = classes.audioClip_InvokePCMSetPositionCallback_Internal;
    }
}

// Turns the clip into one whose samples come from script code. m_Length isn't written, because
// with a script record GetLength asks the sound itself. A requested rate of 500 Hz is raised to
// 1000 Hz with an error, not refused.
void AudioClip::CreateUserSound(const char* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                                bool stream)
{
    if (uint32_t(frequency) <= 999)
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Cannot create an AudioClip with a sample frequency less than 1000 Hz (input: %d); frequency "
                      "capped to 1000 Hz",
                      frequency);
        ErrorStringObject(text, GetInstanceID());
        frequency = 1000;
    }
    ScriptRecord& record = EnsureScriptRecord();
    Reset();
    ReleaseClipSound();
    m_Frequency = frequency;
    m_Channels = channels;
    // Must agree with PCMFloat below and with the sizeof(float) that CreateClipSound uses to work
    // out the byte length.
    m_BitsPerSample = 32;
    record.m_IsUserSound = true;
    record.m_LengthSamples = lengthSamples;
    record.m_Stream = stream;
    record.m_Format = int32_t(ak::SoundFormat::PCMFloat);
    SetName(name != nullptr ? name : "");
    // Has to come after ReleaseClipSound, which clears the domain, and before CreateClipSound, so
    // that a read request arriving as soon as the sound exists finds its method.
    SetupScriptCallbacks();
    m_Sound = CreateClipSound();
}

bool AudioClip::SetSoundFromInstance(SoundHandle::Instance* instance)
{
    if (AudioOff())
        return false;
    // The record makes the getters describe the adopted sound instead of the clip's stored
    // settings.
    EnsureScriptRecord();
    ReleaseClipSound();
    SetupScriptCallbacks();
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
    return true;
}

void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    if (AudioOff() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    // The instance is parked in m_PendingInstance and m_Sound stays untouched until AwakeFromLoad
    // integrates it. A failure is remembered here too, so a later LoadSound doesn't repeat it. The
    // casts lose nothing as long as CheckConsistency has already dropped ranges beyond 32 bits.
    if (SoundManager* manager = GetSoundManager())
        m_LoadFailed = manager->CreateSoundInstance(&m_PendingInstance, m_Resource.m_Source.c_str(), ComputeFMODMode(),
                                                    this, uint32_t(m_Resource.m_Size), uint32_t(m_Resource.m_Offset),
                                                    nullptr) != ak::kOK;
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioOff())
        return;
    // With this bit set, the sound started by AwakeFromLoadThreaded is picked up. Otherwise a
    // preloading, non-streaming clip is reloaded in full, so changed settings take effect.
    if ((mode & 2) != 0)
    {
        if (m_PendingInstance != nullptr)
        {
            if (SoundManager* manager = GetSoundManager())
                m_Sound = manager->IntegrateFMODSound(m_PendingInstance, m_Resource, IsExclusivePlayback() ? 1 : 0,
                                                      m_SubsoundIndex, SoundHandleAPI::kLoadStateLoadingContainer);
            // Ownership has moved on to the handle; a pointer left here would make the destructor
            // destroy the instance a second time.
            m_PendingInstance = nullptr;
        }
        return;
    }
    if (m_PreloadAudioData && m_LoadType != kStreaming)
        ReloadClipSound();
}

void AudioClip::MainThreadCleanup()
{
    // Goes before the base cleanup, while the weak record still leads to this clip.
    ReleaseClipSound();
    Super::MainThreadCleanup();
}

int32_t AudioClip::GetSoundLoadState() const
{
    return Super::GetSoundLoadState();
}

// Clips loaded from a resource outlive the script domain and only forget it. User sounds depend on
// script code for their samples, so they are destroyed along with it.
void AudioClip::OnBeforeDomainUnload()
{
    if (m_LegacyData == nullptr)
        return;
    m_LegacyData->m_ScriptDomain = nullptr;
    if (m_LegacyData->m_IsUserSound)
    {
        ReleaseClipSound();
        // Frees this object, so nothing after this call may touch a member, and callers must not
        // use the clip again.
        Object::DestroyAndFree(this);
    }
}

// Works from stored settings when there is no script record, so the count is known before anything
// is loaded. With a record it is 0 until a sound exists.
uint32_t AudioClip::GetSampleCount() const
{
    if (m_LegacyData == nullptr || AudioOff())
        return uint32_t(double(m_Length) * double(m_Frequency) + 0.5);
    return m_Sound.GetInstance() != nullptr ? m_Sound->GetLengthPCM() : 0;
}

float AudioClip::GetLength() const
{
    if (m_LegacyData == nullptr || AudioOff())
        return m_Length;
    return m_Sound.GetInstance() != nullptr ? m_Sound->GetLengthMS() / 1000.0f : 0.0f;
}

int32_t AudioClip::GetChannelCount() const
{
    if (m_LegacyData == nullptr || AudioOff())
        return m_Channels;
    return m_Sound.GetInstance() != nullptr ? m_Sound->GetNumChannels() : 0;
}

// Unlike the other getters, this falls back to the stored value, not 0, when a clip with a script
// record has no sound.
int32_t AudioClip::GetFrequency() const
{
    if (m_LegacyData == nullptr || AudioOff() || m_Sound.GetInstance() == nullptr)
        return m_Frequency;
    return int32_t(m_Sound->GetFrequency());
}

bool AudioClip::GetData(float* destination, uint32_t frames, uint32_t offset)
{
    if (AudioOff() || m_Sound.GetInstance() == nullptr)
        return false;
    return m_Sound->GetData(destination, frames, offset);
}

bool AudioClip::SetData(const float* source, uint32_t frames, uint32_t offset)
{
    if (AudioOff() || m_Sound.GetInstance() == nullptr)
        return false;
    if (!m_Sound->SetData(source, frames, offset))
        return false;
    // Reached only after a successful write, so a refused one doesn't mark the clip as modified.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

// Fills the kit's buffer by calling the clip's script reader. If the clip can't be found or has no
// record, it reports end of file; if just the script side is missing, it delivers silence and
// success, so playback carries on.
ak::Result AudioClip::ScriptPCMReadCallback(ak::Sound* sound, void* data, unsigned int dataBytes)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return ak::kErrFileEOF;
    ScriptRecord* record = clip->m_LegacyData;
    if (record == nullptr)
    {
        ErrorStringFormat("Trying to call %s on non-legacy AudioClip!",
                          "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
        return ak::kErrFileEOF;
    }
    AudioManager* manager = GetAudioManagerPtr();
    ScriptingObjectPtr wrapper = clip->GetCachedScriptingObject();
    if (manager == nullptr || record->m_ReaderMethod == nullptr || wrapper == nullptr)
    {
        std::memset(data, 0, dataBytes);
        return ak::kOK;
    }
    ScriptCallbackBuffers* shared = manager->GetScriptBuffers();
    if (shared == nullptr)
    {
        std::memset(data, 0, dataBytes);
        return ak::kOK;
    }
    ScriptCallbackBuffers& buffers = *shared;
    // The calling thread may be unknown to the script runtime, so it is attached before any script
    // array or method is used. After ReleaseClipSound the record holds no domain, and the current
    // one is taken instead.
    ScriptingThreadAttachScope attach(record->m_ScriptDomain != nullptr ? record->m_ScriptDomain
                                                                        : ScriptingGetDomain());
    // The array belongs to the manager's buffers, not to this clip. The lock spans the script call
    // and the copy, otherwise another reader could overwrite the samples in between.
    Mutex::AutoLock lock(buffers.ReaderMutex());
    // The shared array holds 4096 floats; a longer request is served in chunks of that size,
    // so the element count never exceeds the storage.
    const size_t total = dataBytes / 4;
    size_t done = 0;
    uint8_t* out = static_cast<uint8_t*>(data);
    while (done < total)
    {
        // A request of 40,000 bytes is 10,000 floats and takes three script calls, of 4096, 4096
        // and 1808 floats.
        const int32_t count = int32_t(std::min<size_t>(total - done, size_t(buffers.ReaderCapacity())));
        ScriptingArrayPtr array = buffers.TakeReaderArray(count);
        // A count of 0 would add nothing to done, so leaving here also keeps the loop from running
        // forever.
        if (array == nullptr || count <= 0)
            break;
        ScriptingInvocation invocation(wrapper, record->m_ReaderMethod);
        invocation.objectInstanceIDContextForException = clip->GetInstanceID();
        invocation.Arguments().AddArray(array);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            return ak::kOK;
        std::memcpy(out + done * 4, ScriptingArrayElementPtr(array, 0, 4), size_t(count) * 4);
        done += size_t(count);
    }
    // Silences what the loop didn't fill: the rest after an early break, and the odd bytes of a
    // request that isn't a multiple of 4. For 4002 bytes, 1000 floats are copied and 2 bytes are
    // cleared.
    std::memset(out + done * 4, 0, dataBytes - done * 4);
    return ak::kOK;
}

// Passes a seek on to the script. No lock is needed, because the position travels as a plain
// integer and not through the shared array. A clip without a bound method or wrapper still reports
// success, so the seek itself isn't refused.
ak::Result AudioClip::ScriptPCMSetPositionCallback(ak::Sound* sound, int, unsigned int position, ak::TimeUnit)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return ak::kErrFileCouldNotSeek;
    ScriptRecord* record = clip->m_LegacyData;
    if (record == nullptr)
    {
        ErrorStringFormat("Trying to call %s on non-legacy AudioClip!",
                          "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, "
                          "FMOD_TIMEUNIT)");
        return ak::kErrFileCouldNotSeek;
    }
    ScriptingObjectPtr wrapper = clip->GetCachedScriptingObject();
    if (record->m_SetPositionMethod == nullptr || wrapper == nullptr)
        return ak::kOK;
    ScriptingThreadAttachScope attach(record->m_ScriptDomain != nullptr ? record->m_ScriptDomain
                                                                        : ScriptingGetDomain());
    ScriptingInvocation invocation(wrapper, record->m_SetPositionMethod);
    invocation.objectInstanceIDContextForException = clip->GetInstanceID();
    invocation.Arguments().AddInt(int32_t(position));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return ak::kOK;
}

/*
 * Gives a playing or waiting sound one object that takes settings before and after it has a mixer
 * voice. Setters store their value in a parameter buffer and either mark it pending or pass it
 * straight to the voice; when SetFMODChannel attaches a voice, the pending values are replayed and
 * volume, pitch, pause and pan are pushed from the members. Handles reach the instance through a
 * counted record whose target goes null when the instance dies, so a handle can outlive it. The
 * instance deletes itself, in Stop when it has no voice, otherwise in the voice's End callback.
 * Everything that touches the voice belongs to the main thread.
 */
#include "Modules/Audio/SoundChannel.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioEffectPlugins.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/SoundManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include "platform/audiokit/Channel.h"
#include "platform/audiokit/DSP.h"

#include <algorithm>

namespace
{
    // What the voice takes of a spread and a distance range, set live or applied from the
    // buffer alike: the spread within [0, 360], the minimum at least 0 and the maximum at
    // least the minimum.
    float VoiceSpread(float degrees)
    {
        // For example 400 becomes 360 and -10 becomes 0.
        return std::clamp(degrees, 0.0f, 360.0f);
    }
    ak::Result SetVoiceDistances(ak::Channel* channel, float minDistance, float maxDistance)
    {
        // The maximum is bounded by the corrected minimum, not the raw one: (-1, 0.5) gives 0 and
        // 0.5, while (5, 2) gives 5 and 5.
        const float lo = std::max(minDistance, 0.0f);
        const float hi = std::max(lo, maxDistance);
        return AUDIO_CALL(channel->set3DMinMaxDistance(lo, hi));
    }
} // namespace

// --- SoundChannel ---

SoundChannel::SoundChannel(const SoundChannel& other) : m_Record(other.m_Record)
{
    if (m_Record != nullptr)
        m_Record->Retain();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    if (other.m_Record != nullptr)
        other.m_Record->Retain();
    Release();
    m_Record = other.m_Record;
    return *this;
}

SoundChannel::~SoundChannel()
{
    Release();
}

// Drops a reference to the record, not to the instance: letting go of the last handle does not
// stop the sound.
void SoundChannel::Release()
{
    if (m_Record != nullptr)
        m_Record->Release();
    m_Record = nullptr;
}

// The instance is not owned by the returned handle. It lives until Stop or the end of its voice
// deletes it.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    AUDIO_MAIN_THREAD_ONLY();
    SoundChannelInstance* instance = KOLVI_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    SoundChannel channel;
    channel.m_Record = instance->GetRecord();
    // The reference made with the record belongs to the instance, which gives it back in its
    // destructor, so the handle needs one of its own.
    channel.m_Record->Retain();
    return channel;
}

// Gives null for an empty handle or one whose instance is gone, so a caller must test Get() before
// using the arrow.
SoundChannelInstance* SoundChannel::operator->() const
{
    AUDIO_MAIN_THREAD_ONLY();
    return Get();
}

SoundChannelInstance* SoundChannel::Get() const
{
    return m_Record != nullptr ? m_Record->target : nullptr;
}

// --- SoundChannelInstance ---

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_Paused(paused), m_SoundHandle(sound)
{
    // The tag text lets the voice callback tell this user data from other kinds before it treats
    // the owner as a channel instance.
    m_UserData = Audio::SoundUserDataGeneric::Make(this, Audio::kChannelInstanceUserDataText);
    m_Record = SoundChannel::Record::Create(this);
    if (SoundManager* manager = GetSoundManager())
        manager->AddChannelInstance(this);
}

SoundChannelInstance::~SoundChannelInstance()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_EffectDSP != nullptr)
        m_EffectDSP->release();
    m_EffectDSP = nullptr;
    // The sound's lists hold plain pointers to this instance, so they must forget it before its
    // memory goes.
    if (SoundHandle::Instance* sound = m_SoundHandle.GetInstance())
    {
        auto unlink = [this](std::vector<SoundChannelInstance*>& list)
        { list.erase(std::remove(list.begin(), list.end(), this), list.end()); };
        unlink(sound->m_ChannelList);
        unlink(sound->m_PendingChannels);
        // A finished stream lets its clip open a new stream for the next play.
        if ((sound->m_Mode & ak::kModeCreateStream) != 0 && sound->m_Resource.m_Size != 0)
            if (SampleClip* clip = sound->GetClip())
                if (clip->GetSoundHandle().GetInstance() == sound)
                    clip->GetSoundHandle().Release();
    }
    if (SoundManager* manager = GetSoundManager())
        manager->RemoveChannelInstance(this);
    // Surviving handles read null from here on; the record itself stays until the last of them
    // releases it.
    m_Record->target = nullptr;
    m_Record->Release();
    m_Record = nullptr;
    // Released last because the steps above still use the sound it refers to.
    m_SoundHandle.Release();
}

// Common path of the setters, which store their value in m_Buffer first. Without a voice it marks
// the given bits pending and reports success; with one it runs the call at once and returns its
// result. bits0 and bits1 go to the two pending words.
template <class F> ak::Result SoundChannelInstance::Buffered(uint16_t bits0, uint16_t bits1, F call)
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.pending0 |= bits0;
        // The dirty bit lives in the second word but covers both, so it is set even when only
        // bits0 has something to send.
        m_Buffer.pending1 |= bits1 | ParameterBuffer::kDirty;
        return ak::kOK;
    }
    // Cleared before the call, not after, so that the call can set a bit again to ask for a retry,
    // as SetPositionPCM does.
    m_Buffer.pending0 &= uint16_t(~bits0);
    m_Buffer.pending1 &= uint16_t(~bits1);
    return call(m_FMODChannel);
}

// Sends each pending value to the voice and clears its bit, so a second Apply does not repeat it.
// Values that were not set are skipped and the voice keeps its own.
void SoundChannelInstance::ParameterBuffer::Apply(ak::Channel* channel)
{
    if (!IsDirty())
        return;
    pending1 &= uint16_t(~kDirty);
    if (pending1 & kMute)
    {
        AUDIO_CALL(channel->setMute(mute));
        pending1 &= uint16_t(~kMute);
    }
    if (pending1 & kLoop)
    {
        channel->setMode(loop ? ak::kModeLoopNormal : ak::kModeLoopOff);
        pending1 &= uint16_t(~kLoop);
    }
    if (pending1 & kPositionPCM)
    {
        AUDIO_CALL(channel->setPosition(position_pcm, ak::TimeUnit::PCM));
        pending1 &= uint16_t(~kPositionPCM);
    }
    if (pending0 & kGroup)
    {
        AUDIO_CALL(channel->setChannelGroup(group));
        pending0 &= uint16_t(~kGroup);
    }
    if (pending1 & kPriority)
    {
        AUDIO_CALL(channel->setPriority(priority));
        pending1 &= uint16_t(~kPriority);
    }
    if (pending1 & kReverb)
    {
        AUDIO_CALL(channel->setReverbProperties(&reverbproperties));
        pending1 &= uint16_t(~kReverb);
    }
    // Start, end and pause delays; the millisecond end (type 0) stays in the buffer.
    if ((pending0 & (kDelayHi0 << 1)) || (pending1 & (kDelayLo0 << 1)))
    {
        AUDIO_CALL(channel->setDelay(ak::DelayType::DSPClockStart, delayhi[1], delaylo[1]));
        pending0 &= uint16_t(~(kDelayHi0 << 1));
        pending1 &= uint16_t(~(kDelayLo0 << 1));
    }
    if ((pending0 & (kDelayHi0 << 2)) || (pending1 & (kDelayLo0 << 2)))
    {
        AUDIO_CALL(channel->setDelay(ak::DelayType::DSPClockEnd, delayhi[2], delaylo[2]));
        pending0 &= uint16_t(~(kDelayHi0 << 2));
        pending1 &= uint16_t(~(kDelayLo0 << 2));
    }
    if ((pending0 & (kDelayHi0 << 3)) || (pending1 & (kDelayLo0 << 3)))
    {
        AUDIO_CALL(channel->setDelay(ak::DelayType::DSPClockPause, delayhi[3], delaylo[3]));
        pending0 &= uint16_t(~(kDelayHi0 << 3));
        pending1 &= uint16_t(~(kDelayLo0 << 3));
    }
    if (pending0 & kPos)
    {
        // Position and velocity go out together, so a position set alone is sent with whatever
        // velocity the buffer holds.
        AUDIO_CALL(channel->set3DAttributes(&pos, &vel));
        pending0 &= uint16_t(~(kPos | kVel));
    }
    if (pending0 & (kMinDist | kMaxDist))
    {
        // The buffer keeps the range as the caller gave it; the limits are applied only here, on
        // the way to the voice.
        SetVoiceDistances(channel, minDist, maxDist);
        pending0 &= uint16_t(~(kMinDist | kMaxDist));
    }
    if (pending0 & kSpread)
    {
        AUDIO_CALL(channel->set3DSpread(VoiceSpread(spread)));
        pending0 &= uint16_t(~kSpread);
    }
}

// Attaches the voice, or with null just forgets it. Settings made from then on are buffered again.
void SoundChannelInstance::SetFMODChannel(ak::Channel* channel)
{
    AUDIO_MAIN_THREAD_ONLY();
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    // A decoder made before there was a voice has been waiting in m_EffectDSP and joins the voice
    // here.
    if (m_EffectDSP != nullptr)
        channel->addDSP(m_EffectDSP, nullptr);
    ak::Channel* fmodchannel = channel;
    // The voice gets the address of a member, so the instance must stay at the same place in
    // memory while the voice can call back.
    AUDIO_CALL(fmodchannel->setUserData(&m_UserData));
    AUDIO_CALL(fmodchannel->setCallback(FMODChannelCallback));
    // Must be read before the parameters are applied, because UpdatePitch multiplies by this rate.
    AUDIO_CALL(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// The values pushed after the buffer have no pending bits: they are sent from their members each
// time, whether or not the buffer is dirty.
void SoundChannelInstance::ApplyBufferedParameters()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    // Comes after the buffer, volume and pitch, so a voice that was started paused has them, its
    // start delay and position included, before it is let run.
    UpdatePauseState();
    UpdateStereoPan();
    Update3DPanLevel();
}

// Either pointer may be null; that half then keeps its buffered value and gets no pending bit.
ak::Result SoundChannelInstance::set3DAttributes(const ak::Vector* pos, const ak::Vector* vel)
{
    uint16_t bits = 0;
    if (pos != nullptr)
    {
        m_Buffer.pos = *pos;
        bits |= ParameterBuffer::kPos;
    }
    if (vel != nullptr)
    {
        m_Buffer.vel = *vel;
        bits |= ParameterBuffer::kVel;
    }
    return Buffered(bits, 0, [&](ak::Channel* c) { return AUDIO_CALL(c->set3DAttributes(pos, vel)); });
}

ak::Result SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    m_Buffer.minDist = minDistance;
    m_Buffer.maxDist = maxDistance;
    return Buffered(ParameterBuffer::kMinDist | ParameterBuffer::kMaxDist, 0,
                    [&](ak::Channel* c) { return SetVoiceDistances(c, minDistance, maxDistance); });
}

ak::Result SoundChannelInstance::set3DSpread(float degrees)
{
    m_Buffer.spread = degrees;
    return Buffered(ParameterBuffer::kSpread, 0,
                    [&](ak::Channel* c) { return AUDIO_CALL(c->set3DSpread(VoiceSpread(degrees))); });
}

ak::Result SoundChannelInstance::setChannelGroup(ak::ChannelGroup* group)
{
    m_Buffer.group = group;
    return Buffered(ParameterBuffer::kGroup, 0, [&](ak::Channel* c) { return AUDIO_CALL(c->setChannelGroup(group)); });
}

// Stores both halves even when the voice is live, because getDelay answers from the buffer alone.
// A type outside 0 to 3 is refused before it can index the arrays.
ak::Result SoundChannelInstance::setDelay(ak::DelayType type, uint32_t hi, uint32_t lo)
{
    const int index = int(type);
    if (index < 0 || index > 3)
        return ak::kErrInvalidParam;
    m_Buffer.delayhi[index] = hi;
    m_Buffer.delaylo[index] = lo;
    return Buffered(uint16_t(ParameterBuffer::kDelayHi0 << index), uint16_t(ParameterBuffer::kDelayLo0 << index),
                    [&](ak::Channel* c) { return AUDIO_CALL(c->setDelay(type, hi, lo)); });
}

ak::Result SoundChannelInstance::setMute(bool mute)
{
    m_Buffer.mute = mute;
    return Buffered(0, ParameterBuffer::kMute, [&](ak::Channel* c) { return AUDIO_CALL(c->setMute(mute)); });
}

ak::Result SoundChannelInstance::setPriority(int priority)
{
    m_Buffer.priority = priority;
    return Buffered(0, ParameterBuffer::kPriority,
                    [&](ak::Channel* c) { return AUDIO_CALL(c->setPriority(priority)); });
}

// Null stores nothing and marks no reverb bit, so without a voice an earlier buffered set stays
// pending.
ak::Result SoundChannelInstance::setReverbProperties(const ak::ReverbChannelProperties* properties)
{
    if (properties != nullptr)
        m_Buffer.reverbproperties = *properties;
    return Buffered(properties != nullptr ? 0 : 0, properties != nullptr ? ParameterBuffer::kReverb : 0,
                    [&](ak::Channel* c) { return AUDIO_CALL(c->setReverbProperties(properties)); });
}

ak::Result SoundChannelInstance::SetLoop(bool loop)
{
    m_Buffer.loop = loop;
    // The lambda's parameter hides the member of the same name; both are the same voice, as
    // Buffered passes the member in.
    return Buffered(0, ParameterBuffer::kLoop,
                    [&](ak::Channel* m_FMODChannel)
                    { return AUDIO_CALL(m_FMODChannel->setMode(loop ? ak::kModeLoopNormal : ak::kModeLoopOff)); });
}

// Answers kOK whatever the voice says. A seek the voice is not ready for is kept and tried again
// by Update.
ak::Result SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    m_Buffer.position_pcm = position;
    Buffered(0, ParameterBuffer::kPositionPCM,
             [&](ak::Channel* c)
             {
                 const ak::Result result = c->setPosition(position, ak::TimeUnit::PCM);
                 if (result == ak::kErrNotReady)
                 {
                     // Buffered has already cleared the position bit, so setting it here is what
                     // leaves the seek for Update to find.
                     m_Buffer.pending1 |= ParameterBuffer::kPositionPCM | ParameterBuffer::kDirty;
                     return ak::kOK;
                 }
                 return AUDIO_CALL(result);
             });
    return ak::kOK;
}

ak::Result SoundChannelInstance::getDelay(ak::DelayType type, uint32_t* hi, uint32_t* lo) const
{
    AUDIO_MAIN_THREAD_ONLY();
    const int index = int(type);
    if (index < 0 || index > 3 || hi == nullptr || lo == nullptr)
        return ak::kErrInvalidParam;
    *hi = m_Buffer.delayhi[index];
    *lo = m_Buffer.delaylo[index];
    return ak::kOK;
}

ak::Result SoundChannelInstance::getReverbProperties(ak::ReverbChannelProperties* properties) const
{
    AUDIO_MAIN_THREAD_ONLY();
    if (properties == nullptr)
        return ak::kErrInvalidParam;
    *properties = m_Buffer.reverbproperties;
    if (m_FMODChannel != nullptr)
        return AUDIO_CALL(m_FMODChannel->getReverbProperties(properties));
    return ak::kOK;
}

// Without a voice this is the position asked for. With one it is the voice's own, even while a
// seek is still waiting to be retried.
ak::Result SoundChannelInstance::GetPositionPCM(uint32_t* position) const
{
    AUDIO_MAIN_THREAD_ONLY();
    if (position == nullptr)
        return ak::kErrInvalidParam;
    if (m_FMODChannel == nullptr)
    {
        *position = m_Buffer.position_pcm;
        return ak::kOK;
    }
    // Read into a local so that a failed call leaves the caller's value untouched.
    unsigned int pcm = 0;
    const ak::Result r = AUDIO_CALL(m_FMODChannel->getPosition(&pcm, ak::TimeUnit::PCM));
    if (r == ak::kOK)
        *position = pcm;
    return r;
}

// A sound still waiting for its voice answers kOK with false, so false does not by itself mean
// that the sound has ended.
ak::Result SoundChannelInstance::isPlaying(bool* playing) const
{
    AUDIO_MAIN_THREAD_ONLY();
    if (playing == nullptr)
        return ak::kErrInvalidParam;
    *playing = false;
    if (m_FMODChannel == nullptr)
        return ak::kOK;
    return AUDIO_CALL(m_FMODChannel->isPlaying(playing));
}

// Without a voice nothing is heard, so the answer is true.
ak::Result SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    AUDIO_MAIN_THREAD_ONLY();
    if (isVirtual == nullptr)
        return ak::kErrInvalidParam;
    *isVirtual = true;
    if (m_FMODChannel == nullptr)
        return ak::kOK;
    return AUDIO_CALL(m_FMODChannel->isVirtual(isVirtual));
}

void SoundChannelInstance::UpdateVolume()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    // With a distance gain of 0.5 and a source volume of 0.8 the voice gets 0.4; a one-shot scaled
    // by 0.5 gets 0.2.
    float mixVolume = m_DistanceGain * m_SourceVolume;
    if (m_Flags & kOneShot)
        mixVolume *= m_OneShotScale;
    AUDIO_CALL(m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    // The factors scale the rate read when the voice was attached, not the current one, so
    // repeated calls do not build up: 44100 at pitch 1.5 and Doppler 1 gives 66150 every time.
    AUDIO_CALL(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    AUDIO_CALL(m_FMODChannel->setPaused(m_Paused));
}

void SoundChannelInstance::UpdateStereoPan()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    AUDIO_CALL(m_FMODChannel->setPan(std::clamp(m_StereoPan, -1.0f, 1.0f)));
}

void SoundChannelInstance::Update3DPanLevel()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr)
        return;
    ak::Mode mode = 0;
    // The pan level means something only for a 3D voice, so a 2D one, or one whose mode can't be
    // read, is left alone.
    if (m_FMODChannel->getMode(&mode) != ak::kOK || (mode & ak::kMode2D) != 0)
        return;
    AUDIO_CALL(m_FMODChannel->set3DPanLevel(std::clamp(m_SpatialLevel, 0.0f, 1.0f)));
}

// Retries a seek the voice was not ready for. It has to be called repeatedly while the sound
// plays; any result but kOK leaves the bit set for the next call.
void SoundChannelInstance::Update()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_FMODChannel == nullptr || (m_Buffer.pending1 & ParameterBuffer::kPositionPCM) == 0)
        return;
    const ak::Result result = m_FMODChannel->setPosition(m_Buffer.position_pcm, ak::TimeUnit::PCM);
    if (result == ak::kOK)
        m_Buffer.pending1 &= uint16_t(~ParameterBuffer::kPositionPCM);
}

// Makes at most one decoder per instance. A further call returns the existing one and does not
// take the new block; null comes back when there is no manager, decoder plug-in or mixer system,
// or when creation fails.
ak::DSP* SoundChannelInstance::CreateAmbisonicDSP(AudioPluginAmbisonicData* block)
{
    AUDIO_MAIN_THREAD_ONLY();
    AudioManager* manager = GetAudioManagerPtr();
    const AudioPlugins::Effect* decoder = manager != nullptr ? manager->FindAmbisonicDecoderPlugin() : nullptr;
    if (decoder != nullptr && m_EffectDSP == nullptr && manager->GetFMODSystem() != nullptr)
    {
        m_EffectDSP = AudioPlugins::Instantiate(*decoder, manager->GetFMODSystem(), nullptr, 0, this);
        if (m_EffectDSP != nullptr)
        {
            AudioPlugins::SetSpatializerData(m_EffectDSP, block);
            // Without a voice yet, SetFMODChannel adds the decoder later.
            if (m_FMODChannel != nullptr)
                AUDIO_CALL(m_FMODChannel->addDSP(m_EffectDSP, nullptr));
        }
    }
    return m_EffectDSP;
}

// The instance may be deleted by the time this returns, directly or through the End callback, so
// no member may be touched after the call.
void SoundChannelInstance::Stop()
{
    AUDIO_MAIN_THREAD_ONLY();
    if (m_EffectDSP != nullptr)
    {
        m_EffectDSP->release();
        // Cleared so that the destructor does not release the effect a second time.
        m_EffectDSP = nullptr;
    }
    if (m_FMODChannel == nullptr)
    {
        // With no voice there will be no End callback to delete the instance, so it is done here.
        KolviDeleteImpl(this, kMemAudio);
        return;
    }
    AUDIO_CALL(m_FMODChannel->stop());
}

ak::Result SoundChannelInstance::FMODChannelCallback(ak::Channel* fmodchannel, ak::ChannelCallbackType type, void*,
                                                     void*)
{
    AUDIO_MAIN_THREAD_ONLY();
    void* userData = nullptr;
    AUDIO_CALL(fmodchannel->getUserData((void**)&userData));
    // Only the end of a voice matters here; other events leave the instance as it is.
    if (type != ak::ChannelCallbackType::End)
        return ak::kOK;
    SoundChannelInstance* owner = static_cast<SoundChannelInstance*>(
        Audio::SoundUserDataGeneric::OwnerIfTagged(userData, Audio::kChannelInstanceUserDataText));
    if (owner == nullptr)
        return ak::kOK;
    // The user data points into the owner, so the voice must drop it before the owner is deleted.
    AUDIO_CALL(fmodchannel->setUserData(NULL));
    owner->m_FMODChannel = nullptr;
    KOLVI_DELETE(owner, kMemAudio);
    return ak::kOK;
}

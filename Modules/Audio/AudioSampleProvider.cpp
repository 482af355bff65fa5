/*
 * Moves audio through a ring of samples from a producer to a consumer and finds the providers by
 * id. Queued samples are copied in and published by the write counter; the consumer copies them
 * out, at speed if asked, and frees their room by the read counter. Clearing and skipping only
 * record a number of frames, which the next consume call drops, so the read counter has a single
 * writer. Wherever sound starts, stops or is cut, the consumer applies a fade and remembers in
 * m_FadeInPending that the next sound must start softly.
 */
#include "Modules/Audio/AudioSampleProvider.h"

#include "Modules/Audio/AudioScriptingClasses.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

using namespace SampleProviderFades;

namespace
{
    // The lock guards the map alone; ids are drawn from the atomic without it.
    struct Registry
    {
        ReadWriteSpinLock lock;
        std::map<uint32_t, AudioSampleProvider*> providers;
        std::atomic<uint32_t> nextId{0};
    };

    Registry& GetRegistry()
    {
        // Allocated once and never freed, so it outlives static destruction and a provider
        // released late during exit still finds it.
        static Registry* s_Registry = new Registry();
        return *s_Registry;
    }

    uint32_t NextId()
    {
        Registry& r = GetRegistry();
        // fetch_add answers the old value, hence the + 1. After 4294967295 the sum wraps to 0,
        // which means "no provider", and the second draw gives 1.
        uint32_t id = r.nextId.fetch_add(1, std::memory_order_relaxed) + 1;
        if (id == 0)
            id = r.nextId.fetch_add(1, std::memory_order_relaxed) + 1;
        return id;
    }
} // namespace

struct AudioSampleProvider::ManagedHandle
{
    ScriptingGCHandle handle;
};

AudioSampleProvider::AudioSampleProvider(uint16_t channels, uint32_t sampleRate, uint32_t capacityFrames)
    : m_Id(NextId()), m_Channels(channels), m_SampleRate(sampleRate), m_CapacityFrames(capacityFrames),
      m_History(channels)
{
    m_CapacitySamples = size_t(capacityFrames) * channels;
    m_Storage.assign(m_CapacitySamples, 0.0f);
    m_Fade.channels = channels;
    m_Managed = KOLVI_NEW(ManagedHandle, kMemAudio)();
}

AudioSampleProvider::~AudioSampleProvider()
{
    // Runs before any member goes, so the callback can still read the provider. The count is
    // already zero, so it must not keep the pointer.
    if (m_Destroyed != nullptr)
        m_Destroyed(m_CallbackUserData, this);
    KOLVI_DELETE(m_Managed, kMemAudio);
}

uint32_t AudioSampleProvider::Create(uint16_t channels, uint32_t sampleRate, uint32_t capacityFrames)
{
    if (channels == 0 || channels > 8 || sampleRate == 0 || sampleRate > 192000)
        return 0;
    // No capacity given means one second of sound: 48000 frames at 48000 Hz.
    if (capacityFrames == 0)
        capacityFrames = sampleRate;
    // Placement new on aligned memory, which is why Release calls the destructor by hand and frees
    // with the matching macro instead of using delete.
    AudioSampleProvider* provider = new (KOLVI_MALLOC_ALIGNED(kMemAudio, sizeof(AudioSampleProvider), 64))
        AudioSampleProvider(channels, sampleRate, capacityFrames);
    Registry& r = GetRegistry();
    ReadWriteSpinLock::AutoWriteLock lock(r.lock);
    r.providers[provider->m_Id] = provider;
    return provider->m_Id;
}

bool AudioSampleProvider::Destroy(uint32_t id)
{
    Registry& r = GetRegistry();
    AudioSampleProvider* provider = nullptr;
    {
        ReadWriteSpinLock::AutoWriteLock lock(r.lock);
        auto it = r.providers.find(id);
        if (it == r.providers.end())
            return false;
        provider = it->second;
        r.providers.erase(it);
    }
    // Released outside the lock: if this was the last reference, the destroyed callback runs here
    // and may itself use the registry, which would deadlock under the write lock.
    provider->Release();
    return true;
}

bool AudioSampleProvider::Acquire(uint32_t id, AudioSampleProvider** provider)
{
    if (provider == nullptr)
        return false;
    Registry& r = GetRegistry();
    // Holding the read lock until Retain is done keeps Destroy from dropping the registry's
    // reference between the lookup and the new one. On entry *provider must be null or a reference
    // the caller owns; an unknown id leaves it null.
    ReadWriteSpinLock::AutoReadLock lock(r.lock);
    if (*provider != nullptr)
        (*provider)->Release();
    *provider = nullptr;
    auto it = r.providers.find(id);
    if (it == r.providers.end())
        return false;
    *provider = it->second;
    (*provider)->Retain();
    return true;
}

bool AudioSampleProvider::Exists(uint32_t id)
{
    Registry& r = GetRegistry();
    ReadWriteSpinLock::AutoReadLock lock(r.lock);
    return r.providers.count(id) != 0;
}

// The reference taken by Acquire keeps the provider alive while its handle is swapped, even if
// another thread destroys the id. A null object just clears the handle.
void AudioSampleProvider::SetScriptingObject(uint32_t id, ScriptingObjectPtr object)
{
    AudioSampleProvider* provider = nullptr;
    if (!Acquire(id, &provider))
        return;
    // Weak: the managed provider's finaliser is what removes the native one.
    provider->m_Managed->handle.ReleaseAndClear();
    if (object != nullptr)
        provider->m_Managed->handle.AcquireWeak(object);
    provider->Release();
}

void AudioSampleProvider::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void AudioSampleProvider::Release()
{
    // Acquire and release order makes the writes of all other holders visible to the thread that
    // drops the last reference, before it runs the destructor.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~AudioSampleProvider();
    KOLVI_FREE(kMemAudio, this);
}

// The callbacks run on the thread that causes them: overflow on the producer's, available on the
// producer's or, when the ring is empty, the consumer's, and destroyed on that of the last
// Release.
void AudioSampleProvider::SetCallbacks(FramesCallback available, FramesCallback overflow, DestroyedCallback destroyed,
                                       void* userData)
{
    m_Available = available;
    m_Overflow = overflow;
    m_Destroyed = destroyed;
    m_CallbackUserData = userData;
}

uint32_t AudioSampleProvider::GetFreeSampleFrameCount() const
{
    if (m_Channels == 0)
        return 0;
    // The counters count samples and never wrap to the ring's size. With 96000 samples of stereo,
    // read at 1000 and write at 5000, there are 92000 / 2 = 46000 frames free and 2000 available.
    const uint64_t read = m_ReadCounter.load(std::memory_order_acquire);
    const uint64_t write = m_WriteCounter.load(std::memory_order_acquire);
    return uint32_t((m_CapacitySamples + read - write) / m_Channels);
}

uint32_t AudioSampleProvider::GetAvailableSampleFrameCount() const
{
    if (m_Channels == 0)
        return 0;
    // The read counter is loaded first: the write counter seen after it is at least as far, so the
    // difference cannot fall below zero.
    const uint64_t read = m_ReadCounter.load(std::memory_order_acquire);
    const uint64_t write = m_WriteCounter.load(std::memory_order_acquire);
    return uint32_t((write - read) / m_Channels);
}

void AudioSampleProvider::InvokeManaged(ScriptingMethodPtr AudioScriptingClasses::*slot, uint32_t frames)
{
    // The class table is looked up only for a provider with a managed object.
    if (m_Managed == nullptr)
        return;
    ScriptingObjectPtr object = m_Managed->handle.Resolve();
    if (object == nullptr)
        return;
    ScriptingMethodPtr method = GetAudioScriptingClasses().*slot;
    if (method == nullptr)
        return;
    // The caller may be a decoder or mixer thread that the script runtime has not seen yet, so it
    // is attached for the length of the call.
    ScriptingThreadAttachScope attach(ScriptingGetDomain());
    ScriptingInvocation invocation(object, method);
    invocation.Arguments().AddInt(int32_t(frames));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Notifies when the free room falls to the threshold or through it. With a threshold of 100, going
// from 150 to 90 free notifies, and queueing on from 90 does not. If the room is already at or
// below the threshold, only one higher than the last notified threshold notifies, and does so
// once.
void AudioSampleProvider::NotifyAvailable(uint32_t freeBefore, uint32_t freeAfter)
{
    const int32_t t = m_FreeThreshold;
    bool notify = false;
    if (t < int32_t(freeBefore))
        notify = t >= int32_t(freeAfter);
    else
        notify = m_LastThreshold < t;
    if (!notify)
        return;
    m_LastThreshold = t;
    // Reports the frames that will be heard: pending skips are taken off, and one fade length too
    // while sound is playing. With a fade of 64, 1000 queued and 200 to skip give 736.
    int64_t n = int64_t(GetAvailableSampleFrameCount()) - int64_t(m_SkipFrames.load(std::memory_order_acquire));
    if (n < 0)
        n = 0;
    if (!m_FadeInPending.load(std::memory_order_relaxed))
        n = std::max<int64_t>(n - kFadeLength, 0);
    if (m_Available != nullptr)
        m_Available(m_CallbackUserData, m_Id, uint32_t(n));
    if (m_ManagedEvents)
        InvokeManaged(&AudioScriptingClasses::audioSampleProvider_InvokeSampleFramesAvailable, uint32_t(n));
}

// A trailing part of a frame is left out: 5 samples of stereo queue 2 frames.
uint32_t AudioSampleProvider::QueueSampleFrames(const float* samples, size_t sampleCount)
{
    if (m_Channels == 0)
        return 0;
    return QueueSampleFrames(samples, uint32_t(sampleCount / m_Channels));
}

uint32_t AudioSampleProvider::QueueSampleFrames(const float* samples, uint32_t frameCount)
{
    if (samples == nullptr || frameCount == 0 || m_Channels == 0 || !m_QueueingEnabled.load(std::memory_order_acquire))
        return 0;
    const uint32_t freeBefore = GetFreeSampleFrameCount();
    const size_t total = size_t(frameCount) * m_Channels;
    size_t written = 0;
    // One pass copies up to the end of the storage, the next goes on from its start. With 8
    // samples of storage, read at 4 and write at 6, queueing 6 copies 2 at index 6 and then 4 at
    // index 0. The read counter is loaded anew each time, so room freed meanwhile is used.
    for (;;)
    {
        const uint64_t read = m_ReadCounter.load(std::memory_order_acquire);
        const uint64_t write = m_WriteCounter.load(std::memory_order_relaxed);
        const size_t room = size_t(m_CapacitySamples - (write - read));
        const size_t at = size_t(write % m_CapacitySamples);
        const size_t n = std::min({room, m_CapacitySamples - at, total - written});
        if (n == 0)
            break;
        std::memcpy(&m_Storage[at], samples + written, n * sizeof(float));
        written += n;
        // Published after the copy: the consumer's acquire load sees the samples.
        m_WriteCounter.store(write + n, std::memory_order_release);
    }
    const uint32_t accepted = uint32_t(written / m_Channels);
    // The room afterwards is calculated, not read again, so a consumer draining at the same time
    // cannot hide that the threshold was crossed. The min keeps it from wrapping when more was
    // accepted than was free at first.
    NotifyAvailable(freeBefore, freeBefore - std::min(freeBefore, accepted));
    // What did not fit is the end of the new block; frames already queued are never overwritten.
    if (written < total)
    {
        const uint32_t discarded = uint32_t((total - written) / m_Channels);
        if (m_Overflow != nullptr)
            m_Overflow(m_CallbackUserData, m_Id, discarded);
        InvokeManaged(&AudioScriptingClasses::audioSampleProvider_InvokeSampleFramesOverflow, discarded);
        char text[128];
        std::snprintf(text, sizeof(text), "AudioSampleProvider buffer overflow. %u sample frames discarded.",
                      discarded);
        WarningString(text);
    }
    return accepted;
}

size_t AudioSampleProvider::ReadStraight(float* out, size_t samples)
{
    size_t done = 0;
    while (done < samples)
    {
        const uint64_t write = m_WriteCounter.load(std::memory_order_acquire);
        const uint64_t read = m_ReadCounter.load(std::memory_order_relaxed);
        const size_t at = size_t(read % m_CapacitySamples);
        const size_t n = std::min({size_t(write - read), m_CapacitySamples - at, samples - done});
        if (n == 0)
            break;
        std::memcpy(out + done, &m_Storage[at], n * sizeof(float));
        done += n;
        // Stored only after the copy, since from here on the producer may write over these
        // samples.
        m_ReadCounter.store(read + n, std::memory_order_release);
    }
    return done;
}

// Drops frames by moving the read counter without copying, so only the consumer may call it.
// Answers how many were really there to drop.
size_t AudioSampleProvider::Discard(size_t frames)
{
    const uint64_t write = m_WriteCounter.load(std::memory_order_acquire);
    const uint64_t read = m_ReadCounter.load(std::memory_order_relaxed);
    const size_t n = std::min(size_t(write - read), frames * m_Channels);
    m_ReadCounter.store(read + n, std::memory_order_release);
    return n / m_Channels;
}

size_t AudioSampleProvider::ReadAtSpeed(float* out, size_t frames)
{
    const float s = m_Speed.load(std::memory_order_relaxed);
    // At speed zero nothing is read, so the queue keeps its place until the speed is raised.
    if (s == 0.0f)
        return 0;
    const size_t channels = m_Channels;
    if (s == 1.0f)
    {
        m_GrainPosition = 0;
        m_Generator = 0;
        return ReadStraight(out, frames * channels) / channels;
    }
    // The input one block uses up: at speed 1.5, 256 frames need 384. Speeds close to 1 can round
    // to the block itself, as 1.001 with 512 frames does, and are then copied straight.
    const size_t needed = channels * size_t(std::floor(double(s) * double(frames)));
    if (needed == frames * channels)
        return ReadStraight(out, needed) / channels;
    // Pull what this block consumes, then build the output from 64-frame grains of it:
    // faster play skips between grains, slower play repeats them.
    m_Pulled.resize(needed);
    const size_t pulledFrames = ReadStraight(m_Pulled.data(), needed) / channels;
    if (pulledFrames == 0)
        return 0;
    const size_t grain = size_t(kFadeLength);
    size_t produced = 0;
    while (produced < frames)
    {
        m_Generator = m_Generator * 1103515245u + 12345u;
        const double base = double(produced) * double(s);
        // At speed 2 and a grain of 64 the window is 96, so the start moves by 0 to 23 frames,
        // which keeps the skips from being evenly spaced. Slower play adds no shift: at speed 0.5
        // the second grain starts at frame 32 and repeats half of the first.
        const double window = s > 1.0f ? (double(s) - 0.5) * double(grain) : double(grain) * (1.0 - double(s));
        const size_t jitter = window >= 1.0 ? size_t((m_Generator >> 16) % uint32_t(window)) : 0;
        size_t start = size_t(base) + (s > 1.0f ? std::min(jitter, size_t(window)) / 4 : 0);
        const size_t take = std::min(grain, frames - produced);
        // A grain that would run past the pulled frames is moved back to end with them. At speed
        // 0.5 with 256 pulled, the one starting at 224 starts at 192. If less than a whole grain
        // was pulled, the remainder is zeroed below.
        if (start + take > pulledFrames)
            start = pulledFrames > take ? pulledFrames - take : 0;
        const size_t copy = std::min(take, pulledFrames - start);
        std::memcpy(out + produced * channels, m_Pulled.data() + start * channels, copy * channels * sizeof(float));
        if (copy < take)
            std::memset(out + (produced + copy) * channels, 0, (take - copy) * channels * sizeof(float));
        produced += take;
    }
    SampleChunk chunk(m_Pulled.begin(), m_Pulled.begin() + long(pulledFrames * channels));
    m_History.Push(chunk);
    // Bounds the history to eight output blocks, 8192 samples for 512 frames of stereo, however
    // long the sound plays.
    while (m_History.TotalSamples() > 8 * frames * channels)
        m_History.PopOldest();
    return produced;
}

uint32_t AudioSampleProvider::ConsumeSampleFrames(float* out, size_t sampleCount)
{
    if (m_Channels == 0 || out == nullptr)
        return 0;
    const size_t channels = m_Channels;
    const size_t frames = sampleCount / channels;
    if (frames == 0)
        return 0;
    // The callback may queue frames before it returns, so the ring is looked at again and such
    // frames are still played in this block.
    if (GetAvailableSampleFrameCount() == 0)
    {
        if (m_Available != nullptr)
            m_Available(m_CallbackUserData, m_Id, GetFreeSampleFrameCount());
        if (GetAvailableSampleFrameCount() == 0)
        {
            if (m_SilenceFill)
            {
                std::memset(out, 0, frames * channels * sizeof(float));
                return uint32_t(frames);
            }
            return 0;
        }
    }
    size_t offset = 0;
    size_t fadedOut = 0;
    const bool consume = m_ConsumptionEnabled.load(std::memory_order_acquire);
    const int32_t skip = m_SkipFrames.load(std::memory_order_acquire);
    if (skip > 0)
    {
        // Sound that is playing at full level is cut with a fade over the head of the
        // cleared audio, not in one sample, which would click.
        if (consume && !m_FadeInPending)
        {
            const size_t fade = std::min({size_t(kFadeLength), size_t(skip), frames});
            fadedOut = ReadStraight(out, fade * channels) / channels;
            FadeOutTail(m_Fade, out, fadedOut * channels, out);
            offset = fadedOut;
        }
        // For a skip of 200 in a block of 512, 64 frames fade out and 136 are discarded, leaving
        // 448 to be filled with the sound that follows.
        const size_t dropped = fadedOut + Discard(size_t(skip) - fadedOut);
        // Subtracted rather than set to zero, so a skip requested by another thread meanwhile is
        // kept, as is any part that could not be dropped yet.
        m_SkipFrames.fetch_sub(int32_t(dropped), std::memory_order_acq_rel);
        // What follows the dropped frames starts softly.
        m_FadeInPending = true;
    }
    else if (consume && m_FadeInPending)
    {
        // Sound that starts anew is preceded by one fade length of silence; the frames read after
        // it are faded in.
        offset = std::min<size_t>(kFadeLength, frames);
        std::memset(out, 0, offset * channels * sizeof(float));
    }
    const size_t read = consume ? ReadAtSpeed(out + offset * channels, frames - offset) : 0;
    if (read > 0 && m_FadeInPending)
    {
        FadeInHead(m_Fade, out + offset * channels, read * channels);
        m_FadeInPending = false;
    }
    size_t produced = offset + read;
    // Nothing is queued to follow this block, so its end is faded out now; when the next block
    // arrives the level would otherwise already have dropped at once.
    if (read > 0 && (produced < frames || GetAvailableSampleFrameCount() == 0))
    {
        FadeOutTail(m_Fade, out, produced * channels, out);
        m_FadeInPending = true;
    }
    if (m_SilenceFill && produced < frames)
    {
        std::memset(out + produced * channels, 0, (frames - produced) * channels * sizeof(float));
        produced = frames;
    }
    // Without silence fill, a block that holds only the leading silence counts as nothing
    // produced.
    return uint32_t(read > 0 || fadedOut > 0 || m_SilenceFill ? produced : 0);
}

// Only records what is queued now; the consumer does the dropping, as it alone may advance the
// read counter. The count replaces a pending skip instead of adding to it, since those frames are
// still in the queue and already counted.
void AudioSampleProvider::ClearSampleFrames()
{
    int32_t expected = m_SkipFrames.load(std::memory_order_acquire);
    const int32_t queued = int32_t(GetAvailableSampleFrameCount());
    while (!m_SkipFrames.compare_exchange_weak(expected, queued, std::memory_order_acq_rel))
    {
    }
}

void AudioSampleProvider::SkipSampleFrames(uint32_t frames)
{
    const int64_t queued = int64_t(GetAvailableSampleFrameCount());
    int32_t expected = m_SkipFrames.load(std::memory_order_acquire);
    for (;;)
    {
        // Never more than is queued: a skip beyond it would eat sound queued later.
        const int64_t limit = std::max<int64_t>(queued, expected);
        // With 1000 queued and 900 already to be skipped, 300 more give 1000, not 1200. Taking the
        // larger of the two as the limit means a queue that has shrunk meanwhile does not lower a
        // skip already recorded.
        const int32_t wanted = int32_t(std::min<int64_t>(int64_t(expected) + int64_t(frames), limit));
        if (m_SkipFrames.compare_exchange_weak(expected, wanted, std::memory_order_acq_rel))
            return;
    }
}

void AudioSampleProvider::SetSpeed(float speed)
{
    // NaN is not below zero, so the finite check is what stops it from reaching the frame
    // calculation in ReadAtSpeed.
    if (speed < 0.0f || !std::isfinite(speed))
        return;
    m_Speed.store(speed, std::memory_order_relaxed);
}

void AudioSampleProvider::SetSilenceFill(bool silenceFill)
{
    // Setting the same value again must not reset the fade record in the middle of a sound.
    if (m_SilenceFill == silenceFill)
        return;
    m_SilenceFill = silenceFill;
    m_Fade = FadeRecord();
    m_Fade.channels = m_Channels;
}

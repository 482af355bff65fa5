/*
 * Counts the references to a loaded sound and copies samples between the kit's sound and float
 * arrays. A handle and its instance share a small record; disposal clears the record's target, so
 * every handle then reads as empty, while the record itself lives until its last holder lets go.
 * Dropping a reference ends in ReleaseIfNotReferenced, which queues an unused, finished sound with
 * the sound manager instead of deleting it on the spot. GetData and SetData both go through
 * PrepareSampleAccess, a kit lock that may return two parts, a conversion and the matching unlock.
 */
#include "Modules/Audio/SoundHandle.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/SoundManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include "platform/audiokit/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// --- SoundHandle ---

SoundHandle::SoundHandle(Instance* instance)
{
    // A disposed instance has given up its record, so a handle made from it stays empty, just as
    // one made from null.
    if (instance != nullptr && instance->m_Record != nullptr)
    {
        m_Record = instance->m_Record;
        m_Record->Retain();
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Record(other.m_Record)
{
    if (m_Record != nullptr)
        m_Record->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Two handles on one record leave the count as it is, so there is nothing to retain or
    // release.
    if (this == &other || m_Record == other.m_Record)
        return *this;
    // The new record is retained before the old one is let go, so no instance is disposed between
    // the two steps.
    if (other.m_Record != nullptr)
        other.m_Record->Retain();
    Record* old = m_Record;
    m_Record = other.m_Record;
    if (old != nullptr)
    {
        // The target is read before Release, because that call may drop the last count and the
        // record must not be touched afterwards.
        Instance* previous = old->target;
        old->Release();
        if (previous != nullptr)
            previous->ReleaseIfNotReferenced();
    }
    return *this;
}

SoundHandle::~SoundHandle()
{
    Release();
}

void SoundHandle::Release()
{
    // The member is cleared first, so a second Release, or the destructor after an explicit
    // Release, finds nothing left to drop.
    Record* old = m_Record;
    m_Record = nullptr;
    if (old == nullptr)
        return;
    Instance* instance = old->target;
    old->Release();
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundHandleAPI* SoundHandle::operator->() const
{
    return GetInstance();
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    // The target is looked up on each call. A pointer kept from an earlier call does not turn null
    // on disposal, but the handle does.
    return m_Record != nullptr ? m_Record->target : nullptr;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AUDIO_MAIN_THREAD_ONLY();
    Instance* instance = GetInstance();
    // A failed sound gives an empty channel here. One that is still loading passes, and its
    // channel waits until the load ends.
    if (instance == nullptr ||
        instance->m_LoadState.load(std::memory_order_acquire) == SoundHandleAPI::kLoadStateFailed)
        return SoundChannel();
    // The handle passes itself on, because an exclusive sound that already plays makes the callee
    // point it at a second instance.
    return instance->CreateChannel(*this, paused);
}

// --- SoundHandle::Instance ---

SoundHandle::Instance::Instance()
{
    // The user data holds this object's address and the kit is given a pointer to the member, so
    // an instance must never be copied or moved.
    m_UserData = Audio::SoundUserDataGeneric::Make(this, Audio::kSoundInstanceUserDataText);
    m_Record = Record::Create(this);
}

SoundHandle::Instance::~Instance()
{
    // The record is already null when Dispose or DestroyAndFree gave it up. The kit's sounds are
    // not released here: the sound manager does that before the delete, since a sound may play
    // straight from m_MemoryCopy, which is freed below.
    if (m_Record != nullptr)
    {
        m_Record->target = nullptr;
        m_Record->Release();
    }
    if (m_Clip != nullptr)
        m_Clip->Release();
    if (m_MemoryCopy != nullptr)
        KOLVI_FREE(kMemAudio, m_MemoryCopy);
}

SampleClip* SoundHandle::Instance::GetClip() const
{
    // The clip is held through a weak record, so it can go away while its sound stays loaded;
    // callers must expect null.
    return m_Clip != nullptr ? m_Clip->target : nullptr;
}

int32_t SoundHandle::Instance::GetClipInstanceID() const
{
    SampleClip* clip = GetClip();
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // The instance holds one count on its own record, so a count of 1 means that no handle is
    // left. A voice keeps its own copy of the handle and thereby keeps its sound in use.
    if (m_Record == nullptr || m_Record->count.load(std::memory_order_acquire) != 1)
        return;
    // A sound still loading stays in its list even when no handle refers to it.
    const int32_t state = m_LoadState.load(std::memory_order_acquire);
    if (state != kLoadStateLoaded && state != kLoadStateFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    AUDIO_MAIN_THREAD_ONLY();
    // Stopping the voices drops their handles. This extra reference keeps the count above 1
    // meanwhile, so ReleaseIfNotReferenced does nothing in the middle of the loop. When it goes
    // out of scope the target is null, and only the record is released.
    SoundHandle keep(this);
    // A copy is walked, because stopping a voice can take it out of m_ChannelList.
    std::vector<SoundChannelInstance*> channels = m_ChannelList;
    for (SoundChannelInstance* channel : channels)
        channel->Stop();
    if (m_Record != nullptr)
    {
        // From here on every handle reads as empty, although the instance itself lives on until
        // the sound manager's Update destroys it.
        m_Record->target = nullptr;
        m_Record->Release();
        m_Record = nullptr;
    }
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// --- SoundHandleAPI ---

namespace
{
    const SoundHandle::Instance* AsInstance(const SoundHandleAPI* api)
    {
        // The cast holds because the API's constructor is protected and Instance is the class that
        // derives from it.
        return static_cast<const SoundHandle::Instance*>(api);
    }

    bool IsLoaded(const SoundHandle::Instance* instance)
    {
        // The acquire load pairs with the release stores of the loading code, so what was written
        // before the loaded state is visible here.
        return instance != nullptr && instance->m_Sound != nullptr &&
               instance->m_LoadState.load(std::memory_order_acquire) == SoundHandleAPI::kLoadStateLoaded;
    }

    bool IsAcceptedFormat(ak::SoundFormat format)
    {
        // These are the formats that ToFloat and FromFloat convert. A format added here needs a
        // case in both, or it would be copied as 4-byte floats.
        return format == ak::SoundFormat::PCM8 || format == ak::SoundFormat::PCM16 ||
               format == ak::SoundFormat::PCM24 || format == ak::SoundFormat::PCMFloat;
    }

    const char* ClipNameOf(const SoundHandle::Instance* instance)
    {
        SampleClip* clip = instance->GetClip();
        return clip != nullptr ? clip->GetName() : "[UNLOADED]";
    }

    // Stored samples to floats (little-endian).
    void ToFloat(ak::SoundFormat format, const uint8_t* in, float* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            switch (format)
            {
            case ak::SoundFormat::PCM8:
                // Samples are signed and the factor is 1/128: -128 becomes -1.0 and 127 becomes
                // 0.9921875.
                out[i] = float(int8_t(in[i])) * 0.0078125f;
                break;
            case ak::SoundFormat::PCM16:
            {
                const int16_t v = int16_t(uint16_t(in[2 * i] | (in[2 * i + 1] << 8)));
                out[i] = float(v) * (1.0f / 32768.0f);
                break;
            }
            case ak::SoundFormat::PCM24:
            {
                const uint8_t* p = in + 3 * i;
                // The top byte is widened with its sign before the shift, which fills the upper 8
                // bits. Bytes 00 00 80 give 0xFF800000, that is -8388608, and so -1.0.
                const int32_t v = int32_t(uint32_t(p[0] | (p[1] << 8)) | (uint32_t(int32_t(int8_t(p[2]))) << 16));
                out[i] = float(v) * (1.0f / 8388608.0f);
                break;
            }
            default:
                // Floats are copied byte for byte, which also works when the source address is not
                // aligned for a float.
                std::memcpy(&out[i], in + 4 * i, 4);
                break;
            }
        }
    }

    // Floats to stored samples. Values are clamped to [-1, 1] first, so +1 saturates to the
    // largest sample instead of wrapping to the most negative one.
    void FromFloat(ak::SoundFormat format, const float* in, uint8_t* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            float v = in[i];
            // NaN becomes silence, since converting it to an integer is undefined in C++. Float
            // sounds skip this step and store out-of-range values and NaN as given.
            if (format != ak::SoundFormat::PCMFloat)
                v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
            switch (format)
            {
            case ak::SoundFormat::PCM8:
                out[i] = uint8_t(int8_t(std::clamp(int32_t(v * 128.0f), -128, 127)));
                break;
            case ak::SoundFormat::PCM16:
            {
                // The conversion truncates towards zero and the clamp catches the top end: 0.5
                // gives 16384, while 1.0 gives 32768 and is stored as 32767.
                const int16_t s = int16_t(std::clamp(int32_t(v * 32768.0f), -32768, 32767));
                out[2 * i] = uint8_t(uint16_t(s));
                out[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
                break;
            }
            case ak::SoundFormat::PCM24:
            {
                const int32_t s = std::clamp(int32_t(double(v) * 8388608.0), -8388608, 8388607);
                out[3 * i] = uint8_t(uint32_t(s));
                out[3 * i + 1] = uint8_t(uint32_t(s) >> 8);
                out[3 * i + 2] = uint8_t(uint32_t(s) >> 16);
                break;
            }
            default:
                std::memcpy(out + 4 * i, &v, 4);
                break;
            }
        }
    }

    void WarningWithClip(const SoundHandle::Instance* instance, const char* text)
    {
        // The clip's ID is 0 once the clip is gone; the message is still logged.
        WarningStringObject(text, instance->GetClipInstanceID());
    }
    void ErrorWithClip(const SoundHandle::Instance* instance, const char* text)
    {
        ErrorStringObject(text, instance->GetClipInstanceID());
    }
} // namespace

SoundHandleAPI::LoadState SoundHandleAPI::GetLoadState() const
{
    AUDIO_MAIN_THREAD_ONLY();
    const SoundHandle::Instance* instance = AsInstance(this);
    return instance != nullptr ? LoadState(instance->m_LoadState.load(std::memory_order_acquire)) : kLoadStateNone;
}

uint32_t SoundHandleAPI::GetLengthPCM() const
{
    AUDIO_MAIN_THREAD_ONLY();
    const SoundHandle::Instance* instance = AsInstance(this);
    if (!IsLoaded(instance))
        return 0;
    // The length is in sample frames, so it does not depend on the number of channels.
    unsigned int length = 0;
    if (::Audio::CheckCall(instance->m_Sound->getLength(&length, ak::TimeUnit::PCM), KOLVI_LOG_FILE, __LINE__,
                           "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)") != ak::kOK)
        return 0;
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    AUDIO_MAIN_THREAD_ONLY();
    const SoundHandle::Instance* instance = AsInstance(this);
    if (!IsLoaded(instance))
        return 0.0f;
    unsigned int length = 0;
    if (::Audio::CheckCall(instance->m_Sound->getLength(&length, ak::TimeUnit::MS), KOLVI_LOG_FILE, __LINE__,
                           "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)") != ak::kOK)
        return 0.0f;
    return float(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    AUDIO_MAIN_THREAD_ONLY();
    const SoundHandle::Instance* instance = AsInstance(this);
    if (!IsLoaded(instance))
        return 0;
    int channels = 0;
    // The kit takes NULL for the values that are not wanted.
    if (AUDIO_CALL(instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)) != ak::kOK)
        return 0;
    return channels;
}

float SoundHandleAPI::GetFrequency() const
{
    AUDIO_MAIN_THREAD_ONLY();
    const SoundHandle::Instance* instance = AsInstance(this);
    if (!IsLoaded(instance))
        return 0.0f;
    float frequency = 0.0f;
    if (AUDIO_CALL(instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)) != ak::kOK)
        return 0.0f;
    return frequency;
}

namespace
{
    // What one sample access reaches: the stored format and the byte range of `frames`
    // frames from `offset` (frames cut to the sound's length, with the warning).
    struct SampleAccess
    {
        ak::SoundFormat format = ak::SoundFormat::None;
        // Sizes are kept in 64 bits, because frames times channels times sample size can pass the
        // 32-bit range before it is checked.
        uint64_t bytesPerSample = 0;
        uint64_t lengthBytes = 0;
        uint64_t offsetBytes = 0;
    };

    // False (with the reason logged) when the sound's samples cannot be read (or written).
    // Threads: main thread.
    bool PrepareSampleAccess(const SoundHandle::Instance* instance, bool write, uint32_t frames, uint32_t offset,
                             SampleAccess& access)
    {
        if ((instance->m_Mode & ak::kModeCreateStream) != 0)
        {
            ErrorWithClip(
                instance,
                write ? "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create "
                        "and no PCM read callback was provided, the 'stream' argument must be false. For a "
                        "disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will "
                        "allow modification of the data."
                      : "Cannot get data from streamed samples. If the AudioClip was created via "
                        "AudioClip.Create and no PCM read callback was provided, the 'stream' argument must be "
                        "false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the "
                        "AudioClip will allow modification of the data.");
            return false;
        }
        if (write && (instance->m_Exclusive & 1) != 0)
        {
            ErrorWithClip(instance, "Cannot set data on shared sample");
            return false;
        }
        // A failed call is logged and not returned. If it leaves the format at None, the test
        // below refuses the access.
        int numChannels = 0, bitsPerSample = 0;
        ::Audio::CheckCall(instance->m_Sound->getFormat(NULL, &access.format, &numChannels, &bitsPerSample),
                           KOLVI_LOG_FILE, __LINE__,
                           "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)");
        if (!IsAcceptedFormat(access.format))
        {
            ErrorWithClip(instance, write ? "Cannot set data on compressed samples. Changing the load type to "
                                            "DecompressOnLoad on the AudioClip will fix this."
                                          : "Cannot get data on compressed samples. Changing the load type to "
                                            "DecompressOnLoad on the AudioClip will fix this.");
            return false;
        }
        unsigned int clipSampleCount = 0;
        ::Audio::CheckCall(instance->m_Sound->getLength(&clipSampleCount, ak::TimeUnit::PCM), KOLVI_LOG_FILE, __LINE__,
                           "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)");
        // The cut compares with the whole length and ignores the offset, so a range can still
        // cross the end. In a sound of 1000 frames, 1200 frames from offset 300 become 1000
        // frames: 300 to 999, then 0 to 299.
        if (clipSampleCount < frames)
        {
            char text[512];
            if (write)
                std::snprintf(text, sizeof(text), "Data too long to fit the audioclip: %s. %i sample(s) discarded",
                              ClipNameOf(instance), int(frames - clipSampleCount));
            else
                std::snprintf(text, sizeof(text), "Data longer than the AudioClip: %s. %i sample(s) copied",
                              ClipNameOf(instance), int(clipSampleCount));
            WarningWithClip(instance, text);
            frames = clipSampleCount;
        }
        // Asked for its log line only: the byte range below is worked out from the frames.
        unsigned int totalLengthBytes = 0;
        ::Audio::CheckCall(instance->m_Sound->getLength(&totalLengthBytes, ak::TimeUnit::PCMBytes), KOLVI_LOG_FILE,
                           __LINE__, "instance->m_Sound->getLength(&totalLengthBytes, FMOD_TIMEUNIT_PCMBYTES)");
        access.bytesPerSample = uint64_t(bitsPerSample / 8);
        // For 200 frames from offset 900 of a 16-bit stereo sound this gives 200 * 2 * 2 = 800
        // bytes from byte 3600.
        access.lengthBytes = uint64_t(frames) * uint64_t(numChannels) * access.bytesPerSample;
        access.offsetBytes = uint64_t(offset) * uint64_t(numChannels) * access.bytesPerSample;
        // Nothing to copy is a success; a range the kit's 32-bit lock cannot name is not.
        return access.lengthBytes == 0 || (access.lengthBytes <= 0xFFFFFFFFu && access.offsetBytes <= 0xFFFFFFFFu);
    }
} // namespace

bool SoundHandleAPI::GetData(float* destination, uint32_t frames, uint32_t offset) const
{
    AUDIO_MAIN_THREAD_ONLY();
    const SoundHandle::Instance* instance = AsInstance(this);
    if (instance == nullptr || instance->m_Sound == nullptr)
        return false;
    SampleAccess access;
    if (!PrepareSampleAccess(instance, false, frames, offset, access))
        return false;
    if (access.lengthBytes == 0)
        return true;
    const uint64_t bytesPerSample = access.bytesPerSample;
    void *ptr1 = nullptr, *ptr2 = nullptr;
    unsigned int len1 = 0, len2 = 0;
    // A range that crosses the sound's end comes back in two parts, the second starting at the
    // sound's first byte; otherwise ptr2 stays null.
    ak::Result result =
        instance->m_Sound->lock(unsigned(access.offsetBytes), unsigned(access.lengthBytes), &ptr1, &ptr2, &len1, &len2);
    if (::Audio::CheckCall(result, KOLVI_LOG_FILE, __LINE__,
                           "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") !=
        ak::kOK)
        return false;
    if (ptr2 != nullptr)
    {
        // The caller's array is sized for the requested range, so nothing is copied when the two
        // parts together are longer.
        if (uint64_t(len1) + len2 > access.lengthBytes)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "Array can not hold the number of samples (%d)",
                          int(uint64_t(len1) + len2 - access.lengthBytes));
            WarningWithClip(instance, text);
        }
        else
        {
            // Lengths are divided by the size of one sample, not of one frame: ToFloat counts
            // single values, and 400 bytes of 16-bit data are 200 floats whatever the channel
            // count.
            ToFloat(access.format, static_cast<const uint8_t*>(ptr1), destination, len1 / bytesPerSample);
            ToFloat(access.format, static_cast<const uint8_t*>(ptr2), destination + len1 / bytesPerSample,
                    len2 / bytesPerSample);
        }
    }
    else
        ToFloat(access.format, static_cast<const uint8_t*>(ptr1), destination,
                std::min<uint64_t>(len1, access.lengthBytes) / bytesPerSample);
    // The unlock must get the same pointers and lengths that the lock returned, including the
    // empty second part.
    AUDIO_CALL(instance->m_Sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

bool SoundHandleAPI::SetData(const float* source, uint32_t frames, uint32_t offset)
{
    AUDIO_MAIN_THREAD_ONLY();
    const SoundHandle::Instance* instance = AsInstance(this);
    if (instance == nullptr || instance->m_Sound == nullptr)
        return false;
    SampleAccess access;
    if (!PrepareSampleAccess(instance, true, frames, offset, access))
        return false;
    // A request for no frames succeeds without a lock.
    if (access.lengthBytes == 0)
        return true;
    const uint64_t bytesPerSample = access.bytesPerSample;
    void *ptr1 = nullptr, *ptr2 = nullptr;
    unsigned int len1 = 0, len2 = 0;
    ak::Result result =
        instance->m_Sound->lock(unsigned(access.offsetBytes), unsigned(access.lengthBytes), &ptr1, &ptr2, &len1, &len2);
    if (::Audio::CheckCall(result, KOLVI_LOG_FILE, __LINE__,
                           "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") !=
        ak::kOK)
        return false;
    if (ptr2 != nullptr)
    {
        // The source continues in the second part exactly where the first one stopped, so this
        // count is also the offset into it.
        const size_t first = len1 / bytesPerSample;
        FromFloat(access.format, source, static_cast<uint8_t*>(ptr1), first);
        FromFloat(access.format, source + first, static_cast<uint8_t*>(ptr2), len2 / bytesPerSample);
    }
    else
        FromFloat(access.format, source, static_cast<uint8_t*>(ptr1),
                  size_t(std::min<uint64_t>(len1, access.lengthBytes) / bytesPerSample));
    AUDIO_CALL(instance->m_Sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

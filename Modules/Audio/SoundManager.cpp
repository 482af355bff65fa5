/*
 * Creates the kit's sounds, drives their loading and destroys them when they are done with.
 * GetHandle shares a loaded instance or builds one through CreateSoundInstance and
 * IntegrateFMODSound; later Update calls finish its load, start the voices that waited for it and
 * free disposed sounds. A background read works on the instance from another thread and reports
 * through m_LoadState and m_ReadInFlight, while the lists are left to the main thread. MoveTo
 * keeps an instance in at most one of the three sound lists, and DisposeSound only queues, so the
 * destruction is left to the next Update that finds the load finished.
 */
#include "Modules/Audio/SoundManager.h"

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/File.h"

#include "platform/audiokit/Sound.h"
#include "platform/audiokit/System.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
    template <class T> void UnlinkSoundEntry(std::vector<T*>& list, T* item)
    {
        // Every occurrence is removed and the rest keeps its order; an item that is not in the
        // list changes nothing.
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    }

    ak::System* FMODSystem()
    {
        AudioManager* manager = GetAudioManagerPtr();
        // Null when there is no audio manager, so each caller checks the result before using it.
        return manager != nullptr ? manager->GetFMODSystem() : nullptr;
    }

    void ErrorForClip(const SoundHandle::Instance* instance, const char* text)
    {
        ErrorStringObject(text, instance->GetClipInstanceID());
    }

    // Selects the sub-sound `index` of a container; null when it has none.
    ak::Sound* SelectSubSound(ak::Sound* container, int index)
    {
        int count = 0;
        // When this call fails the count stays 0 and the result is null. Callers take null to mean
        // that the container is itself the sound to play.
        AUDIO_CALL(container->getNumSubSounds(&count));
        if (count < 1)
            return nullptr;
        ak::Sound* sub = nullptr;
        if (container->getSubSound(index, &sub) != ak::kOK)
            return nullptr;
        return sub;
    }

    // The read context of a background load of compressed bytes.
    struct AsyncLoadContext
    {
        AsyncReadCommand command;
        ak::CreateSoundExInfo info;
        uint32_t mode = 0;
        ak::System* system = nullptr;
        SoundHandle::Instance* instance = nullptr;
        core::string path;
    };

    void AsyncLoadCompleted(AsyncReadCommand& command, int32_t status)
    {
        // Progress reports must not free the context; the final status does that, once.
        if (status == kAsyncReadInProgress)
            return;
        AsyncLoadContext* context = static_cast<AsyncLoadContext*>(command.userData);
        SoundHandle::Instance* instance = context->instance;
        if (status != kAsyncReadDone)
        {
            ErrorStringObject("Failed loading FSB data for AudioClip.", instance->GetClipInstanceID());
            instance->m_LoadState.store(SoundHandleAPI::kLoadStateFailed, std::memory_order_release);
        }
        else
        {
            // The sound is opened on m_MemoryCopy in place, so that buffer has to stay until the
            // sound is released.
            const uint32_t mode = context->mode | ak::kModeOpenMemoryPoint;
            instance->m_Sound = nullptr;
            const char* data = static_cast<const char*>(instance->m_MemoryCopy);
            ak::Result r = context->system->createSound(data, mode, &context->info, &instance->m_FSB);
            // The first try names the bank type. If the kit does not recognise the data as that,
            // the second try lets it detect the type.
            if (r == ak::kErrFormat)
            {
                context->info.suggestedSoundType = ak::SoundType::Unknown;
                r = context->system->createSound(data, mode, &context->info, &instance->m_FSB);
            }
            if (r != ak::kOK)
            {
                char text[1024];
                std::snprintf(text, sizeof(text), "Error: Cannot create FMOD::Sound instance for resource %s, (%s).",
                              context->path.c_str(), ak::ResultText(r));
                ErrorStringObject(text, instance->GetClipInstanceID());
                // The null container and the failed state together tell the main thread that there
                // is nothing to open or release.
                instance->m_FSB = nullptr;
                instance->m_LoadState.store(SoundHandleAPI::kLoadStateFailed, std::memory_order_release);
            }
        }
        // This must be the last access to the instance. Once the flag is false, Update may destroy
        // a disposed instance whose load has ended, so touching it afterwards could reach freed
        // memory.
        instance->m_ReadInFlight.store(false, std::memory_order_release);
        // The command is a member of the context, so the reference passed in is dead after this
        // line too.
        KOLVI_DELETE(context, kMemAudio);
    }

} // namespace

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Null without an audio manager; handles and static callbacks can run at such a time and test
    // for it.
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

SoundManager::SoundManager()
{
    GlobalCallbacks::Get().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
    GlobalCallbacks::Get().beforeDomainUnload.Register(&SoundManager::OnBeforeDomainUnloadStatic);
}

SoundManager::~SoundManager()
{
    AUDIO_MAIN_THREAD_ONLY();
    // The callbacks are removed first, so neither can arrive while the manager is being emptied.
    GlobalCallbacks::Get().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&SoundManager::OnBeforeDomainUnloadStatic);
    ak::System* system = FMODSystem();
    // Loads are run to their end and not abandoned, because a background read still writes into
    // its instance. The kit is updated as well, so that sounds it opens itself make progress.
    while (!m_LoadingSounds.empty())
    {
        Update();
        if (system != nullptr)
            system->update();
        if (!m_LoadingSounds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A copy is walked, because DisposeSound takes each instance out of m_LoadedSounds.
    std::vector<SoundHandle::Instance*> loaded = m_LoadedSounds;
    for (SoundHandle::Instance* instance : loaded)
        DisposeSound(instance);
    FlushDisposedSounds();
    m_ChannelInstances.clear();
    m_ModifiedClips.clear();
}

void SoundManager::MoveTo(SoundHandle::Instance* instance, SoundHandle::Instance::List list)
{
    // The old list is found through m_List, so that field must always match the real list.
    // Changing a list without MoveTo would leave a stale pointer behind.
    switch (instance->m_List)
    {
    case SoundHandle::Instance::List::Loading:
        UnlinkSoundEntry(m_LoadingSounds, instance);
        break;
    case SoundHandle::Instance::List::Loaded:
        UnlinkSoundEntry(m_LoadedSounds, instance);
        break;
    case SoundHandle::Instance::List::Disposed:
        UnlinkSoundEntry(m_DisposedSounds, instance);
        break;
    case SoundHandle::Instance::List::None:
        break;
    }
    instance->m_List = list;
    switch (list)
    {
    case SoundHandle::Instance::List::Loading:
        m_LoadingSounds.push_back(instance);
        break;
    case SoundHandle::Instance::List::Loaded:
        // New entries go to the front, so GetHandle finds the most recently loaded match first.
        m_LoadedSounds.insert(m_LoadedSounds.begin(), instance);
        break;
    case SoundHandle::Instance::List::Disposed:
        m_DisposedSounds.push_back(instance);
        break;
    case SoundHandle::Instance::List::None:
        break;
    }
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subSoundIndex, uint32_t mode,
                                    uint32_t exclusive, SampleClip* clip, bool forceNew)
{
    AUDIO_MAIN_THREAD_ONLY();
    // Only loaded sounds are searched. Disposed ones are in another list and cannot be revived,
    // and a request for a sound still loading makes an instance of its own. Exclusive sounds, with
    // bit 0 set, are never shared.
    if (!forceNew)
        for (SoundHandle::Instance* instance : m_LoadedSounds)
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex &&
                instance->m_Mode == mode && (instance->m_Exclusive & 1) == 0)
                return SoundHandle(instance);
    SoundHandle::Instance* instance = nullptr;
    const ak::Result r = CreateSoundInstance(&instance, resource.m_Source.c_str(), mode, clip,
                                             uint32_t(resource.m_Size), uint32_t(resource.m_Offset), nullptr);
    // The creation has logged its error already, except for a missing kit system; the caller just
    // gets an empty handle.
    if (r != ak::kOK || instance == nullptr)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, exclusive, subSoundIndex, SoundHandleAPI::kLoadStateLoadingContainer);
}

ak::Result SoundManager::CreateSoundInstance(SoundHandle::Instance** out, const char* name, uint32_t mode,
                                             SampleClip* clip, uint32_t size, uint32_t offset,
                                             ak::CreateSoundExInfo* callerInfo)
{
    if (out == nullptr)
        return ak::kErrInvalidParam;
    *out = nullptr;
    ak::System* system = FMODSystem();
    if (system == nullptr)
        return ak::kErrUninitialized;
    ak::CreateSoundExInfo ownInfo;
    // A caller's own info is used directly and not copied, so its userData, and on some paths its
    // range and suggested type, are changed by this call.
    ak::CreateSoundExInfo* info = callerInfo;
    if (info == nullptr)
    {
        ownInfo.cbSize = sizeof(ak::CreateSoundExInfo);
        ownInfo.length = size;
        ownInfo.fileOffset = offset;
        // Clip data is expected to be a bank of sub-sounds; the retry below covers the rest.
        ownInfo.suggestedSoundType = ak::SoundType::Bank;
        info = &ownInfo;
    }
    SoundHandle::Instance* instance = KOLVI_NEW(SoundHandle::Instance, kMemAudio)();
    instance->m_LoadState.store((mode & ak::kModeNonBlocking) != 0 ? SoundHandleAPI::kLoadStateLoadingContainer
                                                                   : SoundHandleAPI::kLoadStateLoadingSubSound,
                                std::memory_order_relaxed);
    instance->m_Mode = mode;
    // Only the clip's weak record is retained, so a sound never keeps its clip alive.
    if (clip != nullptr && clip->GetWeakRecord() != nullptr)
    {
        instance->m_Clip = clip->GetWeakRecord();
        instance->m_Clip->Retain();
    }
    // The kit's sound points back into the instance from the start, so the instance must outlive
    // it.
    info->userData = &instance->m_UserData;

    const AudioClip* audioClip = dynamic_kolvi_object_cast<const AudioClip>(clip);
    // A clip with a script record skips both reads below and goes directly to createSound.
    const bool scriptData = audioClip != nullptr && audioClip->HasScriptRecord();
    uint32_t createMode = mode;
    const char* source = name;
    // Streams open the file themselves and read the range as they play.
    if (!scriptData && (mode & ak::kModeCreateStream) == 0)
    {
        // Three ways lead on from here: non-blocking without kModeCreateSample reads in the
        // background, blocking compressed samples are read at once, and for all other modes the
        // kit opens the named file itself.
        if ((mode & ak::kModeNonBlocking) != 0 && (mode & ak::kModeCreateSample) == 0)
        {
            // Compressed bytes loaded in the background: the sound is made when they arrive.
            instance->m_LoadState.store(SoundHandleAPI::kLoadStateLoadingContainer, std::memory_order_relaxed);
            // At least one byte is allocated, so a size of 0 still gives a valid buffer. The
            // instance owns it and frees it in its destructor.
            instance->m_MemoryCopy = KOLVI_MALLOC_ALIGNED(kMemAudio, std::max<uint32_t>(size, 1), 16);
            instance->m_MemoryCopySize = size;
            AsyncLoadContext* context = KOLVI_NEW(AsyncLoadContext, kMemAudio)();
            context->info = *info;
            // The buffer holds the range alone, so its data begins at 0. For 1000 bytes at file
            // offset 4096, the read command gets 4096 and the kit gets 0.
            context->info.fileOffset = 0;
            context->info.length = size;
            // The sound is created when the read completes, already off the main thread's path, so
            // the kit need not open it in the background a second time.
            context->mode = mode & ~ak::kModeNonBlocking;
            context->system = system;
            context->instance = instance;
            context->path = core::string(name != nullptr ? name : "");
            context->command.path = context->path;
            context->command.buffer = instance->m_MemoryCopy;
            context->command.size = size;
            context->command.offset = offset;
            context->command.userData = context;
            context->command.callback = &AsyncLoadCompleted;
            // The flag is raised before the request, because the completion may run before Request
            // returns. Raised afterwards, it could overwrite the completion's false and the
            // instance would wait for ever.
            instance->m_ReadInFlight.store(true, std::memory_order_release);
            if (AsyncReadManagerThreaded* reader = AsyncReadManagerThreaded::Get())
                reader->Request(context->command);
            else
                AsyncLoadCompleted(context->command, kAsyncReadFailed);
            *out = instance;
            // Success only means that the load has begun; its outcome shows later in m_LoadState.
            return ak::kOK;
        }
        else if ((mode & ak::kModeCreateCompressedSample) != 0 && (mode & ak::kModeNonBlocking) == 0)
        {
            instance->m_MemoryCopy = KOLVI_MALLOC_ALIGNED(kMemAudio, std::max<uint32_t>(size, 1), 16);
            instance->m_MemoryCopySize = size;
            File file;
            uint64_t read = 0;
            if (name != nullptr && file.Open(name, 0))
            {
                read = file.Read(offset, instance->m_MemoryCopy, size);
                file.Close();
            }
            // An empty range counts as a failure, even though reading 0 of 0 bytes would match.
            if (read != size || size == 0)
            {
                ErrorForClip(instance, "Failed reading FSB data for for AudioClip.");
                KOLVI_FREE(kMemAudio, instance->m_MemoryCopy);
                // The pointer is cleared, because the instance's destructor frees any buffer it
                // still finds.
                instance->m_MemoryCopy = nullptr;
                KOLVI_DELETE(instance, kMemAudio);
                return ak::kErrFileBad;
            }
            info->fileOffset = 0;
            info->length = size;
            // With the in-place mode the kit takes the buffer's address where it would otherwise
            // take a file name.
            source = static_cast<const char*>(instance->m_MemoryCopy);
            createMode |= ak::kModeOpenMemoryPoint;
        }
    }
    ak::Sound* sound = nullptr;
    ak::Result r = system->createSound(source, createMode, info, &sound);
    if (r == ak::kErrFormat)
    {
        info->suggestedSoundType = ak::SoundType::Unknown;
        r = system->createSound(source, createMode, info, &sound);
    }
    if (r != ak::kOK)
    {
        // The error's object is the clip: the resource is one file shared by every clip of a bundle.
        char text[1024];
        std::snprintf(text, sizeof(text), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                      name != nullptr ? name : "", ak::ResultText(r));
        ErrorForClip(instance, text);
        // Nobody else knows the instance yet, so it is deleted directly; its destructor returns
        // the buffer and the clip's record.
        KOLVI_DELETE(instance, kMemAudio);
        return r;
    }
    // The new sound is stored as a container until it is known whether it has sub-sounds.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    if ((createMode & ak::kModeOpenMemoryPoint) == 0 && instance->m_MemoryCopy != nullptr)
    {
        KOLVI_FREE(kMemAudio, instance->m_MemoryCopy);
        instance->m_MemoryCopy = nullptr;
    }
    *out = instance;
    return ak::kOK;
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t exclusive, int32_t subSoundIndex, SoundHandleAPI::LoadState state)
{
    AUDIO_MAIN_THREAD_ONLY();
    // A blocking creation has its sound already, so the sub-sound is chosen here. Non-blocking
    // ones leave this to UpdateLoadState.
    if (state == SoundHandleAPI::kLoadStateLoadingContainer && (instance->m_Mode & ak::kModeNonBlocking) == 0 &&
        instance->m_FSB != nullptr)
    {
        instance->m_Sound = SelectSubSound(instance->m_FSB, subSoundIndex);
        if (instance->m_Sound == nullptr)
        {
            // A container without a matching sub-sound is played itself. It moves to m_Sound and
            // m_FSB becomes null, which marks m_Sound as the object to release. While m_FSB is
            // set, the container is released instead and m_Sound only belongs to it.
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandleAPI::kLoadStateLoaded;
    }
    instance->m_Exclusive = exclusive;
    instance->m_SubSoundIndex = subSoundIndex;
    // A background read may already have failed.
    if (instance->m_LoadState.load(std::memory_order_acquire) != SoundHandleAPI::kLoadStateFailed)
        instance->m_LoadState.store(state, std::memory_order_release);
    instance->m_Resource = resource;
    if (instance->m_Sound != nullptr)
        AUDIO_CALL(instance->m_Sound->setUserData(&instance->m_UserData));
    // The list follows the local state, not m_LoadState. An instance whose background read has
    // already failed therefore goes to the loading list, where the next Update finds the failure
    // and disposes it.
    MoveTo(instance, state == SoundHandleAPI::kLoadStateLoaded ? SoundHandle::Instance::List::Loaded
                                                               : SoundHandle::Instance::List::Loading);
    ak::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    SampleClip* clip = instance->GetClip();
    if (sound != nullptr && clip != nullptr && clip->GetCompressionFormat() == 7)
    {
        // Both loop points are shifted by the same 2112 samples. A clip of 2 seconds at 44100 Hz
        // loops from 2112 to 90312.
        const unsigned end = unsigned(double(clip->GetLengthSeconds()) * double(clip->GetFrequencyField()) + 2112.0);
        AUDIO_CALL(sound->setLoopPoints(2112, ak::TimeUnit::PCM, end, ak::TimeUnit::PCM));
    }
    if ((instance->m_Mode & ak::kModeNonBlocking) == 0 && state == SoundHandleAPI::kLoadStateLoaded)
        CompleteLoad(instance);
    // This is the first handle on the instance. If the caller drops it when the load has ended and
    // no voice holds another, the sound is disposed.
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t exclusive, SampleClip* clip)
{
    AUDIO_MAIN_THREAD_ONLY();
    if (instance == nullptr)
        return SoundHandle();
    ak::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    if (sound == nullptr)
        return SoundHandle();
    // An instance that already plays this very kit sound is returned, so that two loaded instances
    // do not both release it.
    for (SoundHandle::Instance* loaded : m_LoadedSounds)
    {
        ak::Sound* plays = loaded->m_FSB != nullptr ? loaded->m_FSB : loaded->m_Sound;
        if (plays == sound)
            return SoundHandle(loaded);
    }
    // The sound goes back to the container field, because IntegrateFMODSound chooses from there;
    // one without sub-sounds ends up in m_Sound again.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    if (clip != nullptr && instance->m_Clip == nullptr && clip->GetWeakRecord() != nullptr)
    {
        instance->m_Clip = clip->GetWeakRecord();
        instance->m_Clip->Retain();
    }
    return IntegrateFMODSound(instance, StreamedResource(), exclusive, -1, SoundHandleAPI::kLoadStateLoadingContainer);
}

ak::Result SoundManager::CreateSoundInternal(const char* name, uint32_t mode, ak::CreateSoundExInfo* info,
                                             SoundHandle& out, uint32_t exclusive, SampleClip* clip)
{
    AUDIO_MAIN_THREAD_ONLY();
    SoundHandle::Instance* instance = nullptr;
    const ak::Result r = CreateSoundInstance(&instance, name, mode, clip, 0, 0, info);
    if (r != ak::kOK)
    {
        out = SoundHandle();
        return r;
    }
    // The created sound is played as it is, without a search for sub-sounds, so it moves from the
    // container field to m_Sound before the instance is integrated as loaded.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), exclusive, -1, SoundHandleAPI::kLoadStateLoaded);
    return ak::kOK;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    if (instance == nullptr)
        return;
    // Exactly one object is released: the container if there is one, else the sound. No list is
    // updated and no voice is stopped here, so the instance must be in no list; DestroyAndFree
    // serves the listed ones.
    if (instance->m_FSB != nullptr)
        AUDIO_CALL(instance->m_FSB->release());
    else if (instance->m_Sound != nullptr)
        AUDIO_CALL(instance->m_Sound->release());
    KOLVI_DELETE(instance, kMemAudio);
}

void SoundManager::CompleteLoad(SoundHandle::Instance* instance)
{
    instance->m_LoadState.store(SoundHandleAPI::kLoadStateLoaded, std::memory_order_release);
    ak::Sound* sound = instance->m_Sound;
    if (sound == nullptr)
        return;
    // The user data is set again because m_Sound may be a sub-sound, which is a different kit
    // object from the container created with it.
    AUDIO_CALL(sound->setUserData(&instance->m_UserData));
    ak::SoundFormat format = ak::SoundFormat::None;
    int channels = 0, bitsPerSample = 0;
    AUDIO_CALL(sound->getFormat(NULL, &format, &channels, &bitsPerSample));
    instance->m_SampleFormat = int32_t(format);
    // Streams and compressed samples have no fully decoded data to lock.
    if ((instance->m_Mode & (ak::kModeCreateStream | ak::kModeCreateCompressedSample)) != 0)
        return;
    unsigned int length = 0;
    AUDIO_CALL(sound->getLength(&length, ak::TimeUnit::PCM));
    // Touch the whole decoded sample once.
    const uint64_t bytes = uint64_t(channels) * length * uint64_t(bitsPerSample) / 8;
    // The product is formed in 64 bits and must fit the kit's 32-bit lock. One second of 16-bit
    // stereo at 44100 Hz is 2 * 44100 * 16 / 8 = 176400 bytes.
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        return;
    void *p1 = nullptr, *p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    if (sound->lock(0, unsigned(bytes), &p1, &p2, &l1, &l2) == ak::kOK)
        AUDIO_CALL(sound->unlock(p1, p2, l1, l2));
}

void SoundHandle::Instance::UpdateLoadState()
{
    AUDIO_MAIN_THREAD_ONLY();
    SoundManager* manager = GetSoundManager();
    int32_t state = m_LoadState.load(std::memory_order_acquire);
    if (state == kLoadStateLoadingContainer)
    {
        // The flag is tested before m_FSB, because the reading thread writes that pointer until
        // the flag clears. A null container after a finished read means that it failed between the
        // two loads here; the next call sees the failed state.
        if (m_ReadInFlight.load(std::memory_order_acquire) || m_FSB == nullptr)
            return;
        ak::OpenState open = ak::OpenState::Loading;
        if (m_FSB->getOpenState(&open, nullptr, nullptr, nullptr) != ak::kOK)
        {
            ErrorStringObject("Failed getting load state of FSB.", GetClipInstanceID());
            // The state is left alone, so the next Update asks again.
            return;
        }
        if (open == ak::OpenState::Ready)
        {
            ak::Sound* sub = SelectSubSound(m_FSB, m_SubSoundIndex);
            if (sub != nullptr)
            {
                m_Sound = sub;
                m_LoadState.store(kLoadStateLoadingSubSound, std::memory_order_release);
                // The local copy changes too, so a sub-sound that is ready already completes in
                // this same call.
                state = kLoadStateLoadingSubSound;
            }
            else
            {
                m_Sound = m_FSB;
                // With the container field empty, the sound is released once, through m_Sound.
                m_FSB = nullptr;
                if (manager != nullptr)
                    manager->CompleteLoad(this);
                return;
            }
        }
        else if (open == ak::OpenState::Error)
        {
            m_LoadState.store(kLoadStateFailed, std::memory_order_release);
            ErrorStringObject("Loading FSB failed.", GetClipInstanceID());
            return;
        }
        else
            return;
    }
    if (state == kLoadStateLoadingSubSound && m_Sound != nullptr)
    {
        ak::OpenState open = ak::OpenState::Loading;
        if (m_Sound->getOpenState(&open, nullptr, nullptr, nullptr) != ak::kOK)
        {
            ErrorStringObject("Failed getting load state of subsound.", GetClipInstanceID());
            return;
        }
        // CompleteLoad sets the loaded state; Update reads it right after this call and starts the
        // waiting voices.
        if (open == ak::OpenState::Ready && manager != nullptr)
            manager->CompleteLoad(this);
        else if (open == ak::OpenState::Error)
            m_LoadState.store(kLoadStateFailed, std::memory_order_release);
    }
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AUDIO_MAIN_THREAD_ONLY();
    SoundManager* manager = GetSoundManager();
    const int32_t state = m_LoadState.load(std::memory_order_acquire);
    if (state == kLoadStateFailed || manager == nullptr)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorStringObject("Error: Trying to play disposed sound!\n", GetClipInstanceID());
        return SoundChannel();
    }
    // An exclusive sound has one voice per instance. m_ChannelList also holds voices that still
    // wait, so a pending one counts as playing.
    if ((m_Exclusive & 1) != 0 && !m_ChannelList.empty())
    {
        // The last argument forces a new instance, built from the same resource, mode and clip.
        SoundHandle second = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Exclusive, GetClip(), true);
        Instance* other = second.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        if (other->m_LoadState.load(std::memory_order_acquire) == kLoadStateFailed)
        {
            manager->DisposeSound(other);
            return SoundChannel();
        }
        // The caller's handle now refers to the second instance. This may drop the last reference
        // to the present one, but disposal only queues it, so the method can go on using its
        // members.
        handle = second;
        if (other->m_LoadState.load(std::memory_order_acquire) == kLoadStateLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(second, paused);
        other->m_PendingChannels.push_back(channel.Get());
        other->m_ChannelList.push_back(channel.Get());
        channel.Get()->SetPending(true);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.Get();
    if (state == kLoadStateLoaded)
    {
        ak::System* system = FMODSystem();
        ak::Channel* fmodChannel = nullptr;
        // The kit starts the voice paused, as its third argument asks.
        const ak::Result r =
            system != nullptr ? system->playSound(-1, m_Sound, true, &fmodChannel) : ak::kErrUninitialized;
        if (r == ak::kOK && fmodChannel != nullptr)
        {
            instance->SetFMODChannel(fmodChannel);
            m_ChannelList.push_back(instance);
            return channel;
        }
        char text[512];
        if (r == ak::kErrNotReady)
        {
            std::snprintf(text, sizeof(text), "Streaming system overload -- deferring playback. FMOD Error: %s",
                          ak::ResultText(r));
            WarningStringObject(text, GetClipInstanceID());
            // The channel goes into both lists: the pending one gets it started by a later Update,
            // and the full one lets Dispose stop it before that.
            m_PendingChannels.push_back(instance);
            m_ChannelList.push_back(instance);
            instance->SetPending(true);
            return channel;
        }
        if (r == ak::kErrChannelAlloc)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetClipInstanceID());
        else
        {
            std::snprintf(text, sizeof(text), "Sound could not be played. FMOD Error: %s", ak::ResultText(r));
            ErrorStringObject(text, GetClipInstanceID());
        }
        // The attempt's channel is nobody's: it goes now instead of waiting unreachable.
        channel.Release();
        // Releasing the channel left the instance alive, since a SoundChannel is only a weak
        // reference. Stop destroys it, because it never got a voice; the pointer is dead after
        // this line.
        instance->Stop();
        return SoundChannel();
    }
    // The sound is still loading. The caller can use the channel at once, and the values it sets
    // are buffered until StartPendingChannels brings the voice.
    m_PendingChannels.push_back(instance);
    m_ChannelList.push_back(instance);
    instance->SetPending(true);
    return channel;
}

void SoundManager::StartPendingChannels(SoundHandle::Instance* instance)
{
    ak::System* system = FMODSystem();
    if (system == nullptr)
        return;
    // The loop walks a copy, because each started channel is taken out of the real list.
    std::vector<SoundChannelInstance*> pending = instance->m_PendingChannels;
    for (SoundChannelInstance* channel : pending)
    {
        ak::Channel* fmodChannel = nullptr;
        const ak::Result r = system->playSound(-1, instance->m_Sound, true, &fmodChannel);
        if (r == ak::kOK && fmodChannel != nullptr)
        {
            // The voice must be set first, since the mix updates below do nothing without one. It
            // starts paused, and UpdatePauseState comes last, so the buffered values and the
            // volume are in place before anything is heard.
            channel->SetFMODChannel(fmodChannel);
            channel->ApplyBufferedParameters();
            channel->UpdateVolume();
            channel->UpdatePauseState();
            UnlinkSoundEntry(instance->m_PendingChannels, channel);
            channel->SetPending(false);
            continue;
        }
        char text[512];
        // A channel that gets no voice keeps its place in the pending list, whatever the error,
        // and is tried again by a later Update.
        if (r == ak::kErrNotReady)
        {
            std::snprintf(text, sizeof(text), "Streaming system overload -- deferring playback. FMOD Error: %s",
                          ak::ResultText(r));
            WarningStringObject(text, instance->GetClipInstanceID());
        }
        else if (r == ak::kErrChannelAlloc)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.",
                                instance->GetClipInstanceID());
        else
        {
            std::snprintf(text, sizeof(text), "Sound could not be played. FMOD Error: %s", ak::ResultText(r));
            ErrorStringObject(text, instance->GetClipInstanceID());
        }
    }
}

void SoundManager::Update()
{
    AUDIO_MAIN_THREAD_ONLY();
    UpdateChannels();
    // Each pass of this method works on a copy of its list, because MoveTo and the destruction
    // change the real one.
    std::vector<SoundHandle::Instance*> loading = m_LoadingSounds;
    for (SoundHandle::Instance* instance : loading)
    {
        // An earlier step may have moved this instance to another list, for example by disposing
        // it.
        if (instance->m_List != SoundHandle::Instance::List::Loading)
            continue;
        instance->UpdateLoadState();
        const int32_t state = instance->m_LoadState.load(std::memory_order_acquire);
        if (state == SoundHandleAPI::kLoadStateLoaded)
        {
            StartPendingChannels(instance);
            MoveTo(instance, SoundHandle::Instance::List::Loaded);
        }
        else if (state == SoundHandleAPI::kLoadStateFailed)
            DisposeSound(instance);
    }
    // Channels deferred by the kit on sounds that had loaded already are retried too, so
    // that no requested playback waits for ever.
    std::vector<SoundHandle::Instance*> loaded = m_LoadedSounds;
    for (SoundHandle::Instance* instance : loaded)
        if (!instance->m_PendingChannels.empty())
            StartPendingChannels(instance);
    std::vector<SoundHandle::Instance*> disposed = m_DisposedSounds;
    for (SoundHandle::Instance* instance : disposed)
    {
        const int32_t state = instance->m_LoadState.load(std::memory_order_acquire);
        // Both tests are needed: a failing read stores the failed state before it clears the flag,
        // and its thread still uses the instance in between.
        if ((state == SoundHandleAPI::kLoadStateLoaded || state == SoundHandleAPI::kLoadStateFailed) &&
            !instance->m_ReadInFlight.load(std::memory_order_acquire))
            DestroyAndFree(instance);
        else
            instance->UpdateLoadState();
    }
}

void SoundManager::UpdateChannels()
{
    AUDIO_MAIN_THREAD_ONLY();
    // One channel's update may destroy another. The copy can then hold a dead pointer, which is
    // only compared with the live list and not followed.
    std::vector<SoundChannelInstance*> channels = m_ChannelInstances;
    for (SoundChannelInstance* channel : channels)
        if (std::find(m_ChannelInstances.begin(), m_ChannelInstances.end(), channel) != m_ChannelInstances.end())
            channel->Update();
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    AUDIO_MAIN_THREAD_ONLY();
    // The flag makes repeated calls harmless. They do occur: stopping the voices of a disposed
    // sound drops their handles, which can lead back here.
    if (instance == nullptr || instance->m_Disposed)
        return;
    // Nothing is freed yet, so a method of the instance itself can call this and still return
    // normally.
    MoveTo(instance, SoundHandle::Instance::List::Disposed);
    instance->m_Disposed = true;
}

void SoundManager::FlushDisposedSounds()
{
    AUDIO_MAIN_THREAD_ONLY();
    ak::System* system = FMODSystem();
    // This blocks the main thread until every disposed sound is gone, including those whose
    // background read is still running. It runs the whole Update, so other sounds and channels
    // advance too.
    while (!m_DisposedSounds.empty())
    {
        Update();
        if (system != nullptr)
            system->update();
        if (m_DisposedSounds.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SoundManager::DestroyAndFree(SoundHandle::Instance* instance)
{
    // The last entry is read anew in each round, because Stop may shorten the list. Voices go
    // before the kit's sound they play.
    while (!instance->m_ChannelList.empty())
    {
        SoundChannelInstance* channel = instance->m_ChannelList.back();
        const size_t before = instance->m_ChannelList.size();
        channel->Stop();
        // A voice that kept its entry (no end report) leaves the list anyway.
        if (instance->m_ChannelList.size() == before)
            instance->m_ChannelList.pop_back();
    }
    if (instance->m_Record != nullptr)
    {
        instance->m_Record->target = nullptr;
        instance->m_Record->Release();
        // Cleared so that the instance's destructor does not release the record a second time.
        instance->m_Record = nullptr;
    }
    if (instance->m_FSB != nullptr)
        AUDIO_CALL(instance->m_FSB->release());
    else if (instance->m_Sound != nullptr)
        AUDIO_CALL(instance->m_Sound->release());
    // The sound is released before the delete below, whose destructor frees the buffer that the
    // sound may have been playing from.
    instance->m_FSB = instance->m_Sound = nullptr;
    MoveTo(instance, SoundHandle::Instance::List::None);
    instance->m_PendingChannels.clear();
    KOLVI_DELETE(instance, kMemAudio);
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    AUDIO_MAIN_THREAD_ONLY();
    // Removing the clip first keeps it in the list once; registering it again only moves it to the
    // front.
    UnlinkSoundEntry(m_ModifiedClips, clip);
    m_ModifiedClips.insert(m_ModifiedClips.begin(), clip);
}

void SoundManager::UnregisterModifiedClip(SampleClip* clip)
{
    UnlinkSoundEntry(m_ModifiedClips, clip);
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    AUDIO_MAIN_THREAD_ONLY();
    auto belongs = [clip](SoundHandle::Instance* instance)
    {
        SampleClip* owner = instance->GetClip();
        // An instance whose clip is gone is matched by its resource. One that belongs to another
        // living clip is left alone, even when the resource is the same.
        return owner == clip || (owner == nullptr && instance->m_Resource == clip->GetResource());
    };
    for (std::vector<SoundHandle::Instance*>* list : {&m_LoadingSounds, &m_LoadedSounds})
    {
        // Dispose moves the instance to the disposed list, so a copy is walked.
        std::vector<SoundHandle::Instance*> copy = *list;
        for (SoundHandle::Instance* instance : copy)
            if (belongs(instance))
                instance->Dispose();
    }
    // The wait makes the unloading complete on return: the kit's sounds are released and the
    // buffers freed.
    FlushDisposedSounds();
    UnlinkSoundEntry(m_ModifiedClips, clip);
}

ak::Result SoundManager::StartRecording(int device, SoundHandle::Instance* instance, bool loop)
{
    AUDIO_MAIN_THREAD_ONLY();
    ak::System* system = FMODSystem();
    if (system == nullptr || instance == nullptr)
        return ak::kErrInvalidParam;
    // The container is recorded into when there is one; sounds made by CreateSoundInternal have
    // only m_Sound.
    return system->recordStart(device, instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound, loop);
}

void SoundManager::AddChannelInstance(SoundChannelInstance* channel)
{
    // Duplicates are not checked: a channel added twice would be updated twice in each pass, while
    // one removal takes out both entries.
    m_ChannelInstances.push_back(channel);
}

void SoundManager::RemoveChannelInstance(SoundChannelInstance* channel)
{
    UnlinkSoundEntry(m_ChannelInstances, channel);
}

void SoundManager::OnExitPlayModeStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    // Entries leave the list during the loop, so it runs over a copy.
    std::vector<SampleClip*> clips = manager->m_ModifiedClips;
    for (SampleClip* clip : clips)
    {
        AudioClip* audioClip = dynamic_kolvi_object_cast<AudioClip>(clip);
        // A preloading clip keeps what it has: a player reloads no asset from disk.
        if (clip->GetPreloadAudioData())
            UnlinkSoundEntry(manager->m_ModifiedClips, clip);
        else if (audioClip != nullptr)
            audioClip->UnloadClipData();
    }
}

void SoundManager::OnBeforeDomainUnloadStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    std::vector<SoundHandle::Instance*> loaded = manager->m_LoadedSounds;
    // Only loaded sounds whose clip still lives are visited, and a clip with several loaded sounds
    // is called once for each of them.
    for (SoundHandle::Instance* instance : loaded)
        if (SampleClip* clip = instance->GetClip())
            clip->OnBeforeDomainUnload();
}

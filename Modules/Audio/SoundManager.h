#pragma once
// SoundManager: owns every kit sound the engine plays. Clips hold SoundHandles to shared
// SoundHandle::Instances; the manager makes instances from a clip's byte range or from a
// description, shares a loaded instance among the clips that ask for the same bytes, drives
// background loads to completion once a frame and starts the voices that were asked for
// meanwhile, and destroys instances nobody refers to through a disposal queue (the kit will
// not release a sound that is still loading).
//
// Created by the audio manager at the end of its start-up, destroyed when the kit closes.
// Threads: main thread (every operation asserts it), except the completion of background
// reads (the read thread), which publishes through the instance's load state.
#include "Modules/Audio/SoundChannel.h"
#include "Modules/Audio/SoundHandle.h"

#include "platform/audiokit/Common.h"

#include <vector>

class SampleClip;
class AudioClip;

class SoundManager
{
  public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    SoundHandle GetHandle(const StreamedResource& resource, int32_t subSoundIndex, uint32_t mode, uint32_t exclusive,
                          SampleClip* clip, bool forceNew);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                   uint32_t exclusive, int32_t subSoundIndex, SoundHandleAPI::LoadState state);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t exclusive, SampleClip* clip);
    ak::Result CreateSoundInternal(const char* name, uint32_t mode, ak::CreateSoundExInfo* info, SoundHandle& out,
                                   uint32_t exclusive, SampleClip* clip);
    // Makes an instance and its kit sound (not yet integrated); on failure `out` is null.
    ak::Result CreateSoundInstance(SoundHandle::Instance** out, const char* name, uint32_t mode, SampleClip* clip,
                                   uint32_t size, uint32_t offset, ak::CreateSoundExInfo* info);
    // Destroys an instance that was never integrated (null is ignored).
    void DestroyInstance(SoundHandle::Instance* instance);

    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    // Blocks until the disposal queue is empty.
    void FlushDisposedSounds();
    void RegisterModifiedClip(SampleClip* clip);
    void UnregisterModifiedClip(SampleClip* clip);
    void UnloadClip(SampleClip* clip);
    ak::Result StartRecording(int device, SoundHandle::Instance* instance, bool loop);

    void AddChannelInstance(SoundChannelInstance* channel);
    void RemoveChannelInstance(SoundChannelInstance* channel);

    static void OnExitPlayModeStatic();
    static void OnBeforeDomainUnloadStatic();

    // Tests.
    size_t LoadingCount() const { return m_LoadingSounds.size(); }
    size_t LoadedCount() const { return m_LoadedSounds.size(); }
    size_t DisposedCount() const { return m_DisposedSounds.size(); }
    size_t ChannelCount() const { return m_ChannelInstances.size(); }

    // The instance's sound is ready: user data, format, and the decoded sample touched once.
    void CompleteLoad(SoundHandle::Instance* instance);

  private:
    void MoveTo(SoundHandle::Instance* instance, SoundHandle::Instance::List list);
    void StartPendingChannels(SoundHandle::Instance* instance);
    void DestroyAndFree(SoundHandle::Instance* instance);

    std::vector<SoundChannelInstance*> m_ChannelInstances;
    std::vector<SoundHandle::Instance*> m_LoadingSounds;
    std::vector<SoundHandle::Instance*> m_LoadedSounds;
    std::vector<SoundHandle::Instance*> m_DisposedSounds;
    std::vector<SampleClip*> m_ModifiedClips;
};

// The audio manager's sound manager, or null while audio is off.
SoundManager* GetSoundManager();

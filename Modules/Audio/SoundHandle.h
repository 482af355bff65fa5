#pragma once
// SoundHandle: a counted reference to one loaded sound (SoundHandle::Instance), which holds
// the kit's sound, its load state and the voices that play it. Handles read as empty once
// the instance is disposed. SoundHandleAPI is what a handle offers on its sound: lengths,
// format and the copying of samples out of and into a decoded sound.
//
// Threads: main thread (every operation asserts it); reference counts are atomic.
#include "Modules/Audio/AudioTypes.h"
#include "Runtime/File/StreamedResource.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace ak
{
    class Sound;
}
class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundHandle;

// What a handle offers on its instance's sound (reached through SoundHandle::operator->).
class SoundHandleAPI
{
  public:
    enum LoadState : int32_t
    {
        kLoadStateNone = 0,
        kLoadStateLoadingContainer = 1,
        kLoadStateLoadingSubSound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };

    LoadState GetLoadState() const;
    // 0 unless loaded.
    uint32_t GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    float GetFrequency() const;
    // Interleaved floats, `frames` sample frames from `offset`: reading wraps past the end
    // of the sound; values written are clamped to [-1, 1] for the integer formats. False
    // (with the error) for streams, compressed sounds and shared sounds (writing).
    bool GetData(float* destination, uint32_t frames, uint32_t offset) const;
    bool SetData(const float* source, uint32_t frames, uint32_t offset);

  protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
};

class SoundHandle
{
  public:
    class Instance;
    typedef SoundHandleAPI::LoadState LoadState;
    typedef Audio::WeakRecord<Instance> Record;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    // Drops the reference (the instance is disposed when it was the last one and the
    // instance has finished loading).
    void Release();
    // The instance as its API, or null (empty handle, disposed instance).
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    // An empty channel when the handle is empty or its instance failed to load.
    SoundChannel CreateChannel(bool paused);

  private:
    Record* m_Record = nullptr;
};

class SoundHandle::Instance : public SoundHandleAPI
{
  public:
    enum class List
    {
        None,
        Loading,
        Loaded,
        Disposed,
    };

    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Main thread: a voice of this sound; `handle` becomes a second instance's handle when
    // an exclusive sound is already playing.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void UpdateLoadState();
    // Stops every voice, empties every handle and queues the instance for destruction.
    void Dispose();
    void ReleaseIfNotReferenced();
    // The clip that asked for the sound while it lives (null once it is gone).
    SampleClip* GetClip() const;
    int32_t GetClipInstanceID() const;

    Audio::SoundUserDataGeneric m_UserData;
    int32_t m_SubSoundIndex = -1;
    std::vector<SoundChannelInstance*> m_ChannelList;
    int32_t m_SampleFormat = 0;
    void* m_MemoryCopy = nullptr;
    uint32_t m_MemoryCopySize = 0;
    ak::Sound* m_FSB = nullptr;
    ak::Sound* m_Sound = nullptr;
    // Written last by the background read's completion (another thread).
    std::atomic<int32_t> m_LoadState{kLoadStateNone};
    uint32_t m_Mode = 0;
    Audio::WeakRecord<SampleClip>* m_Clip = nullptr;
    uint32_t m_Exclusive = 0;
    StreamedResource m_Resource;
    std::vector<SoundChannelInstance*> m_PendingChannels;
    bool m_Disposed = false;
    // Set while a background read of the bytes is in flight; cleared last by its completion,
    // after m_FSB and the load state were written.
    std::atomic<bool> m_ReadInFlight{false};
    Record* m_Record = nullptr;
    // Which of the sound manager's lists holds the instance.
    List m_List = List::None;
};

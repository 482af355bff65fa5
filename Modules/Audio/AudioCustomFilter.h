#pragma once
// AudioCustomFilter: the native side of a behaviour whose script has OnAudioFilterRead. It
// owns the kit unit that runs the method (the samples that reach the unit are handed to it as
// a managed float array, and what the method leaves there goes on) and knows which source
// or listener uses it. A new unit is bypassed: it processes audio only while its behaviour is
// enabled (the behaviour clears the bypass when it joins its managers).
//
// ScriptCallbackBuffers: the two managed float arrays that the filter read callback and the
// clips' PCM read callback reuse on every call (their element counts change, their storage
// does not), each behind its mutex; a caller sets at most the array's capacity.
//
// Threads: construction, CreateDSP, Cleanup and Resize on the main thread; the read callback
// on the kit's mixer thread (it meets Cleanup at the unit's record mutex and Resize at the
// buffer mutexes: filter mutex first when both are taken).
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

namespace ak
{
    class DSP;
}
class MonoBehaviour;
class AudioSource;
class AudioListener;

class AudioCustomFilter
{
  public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    void CreateDSP();
    ak::DSP* GetOrCreateDSP();
    ak::DSP* GetDSP() const { return m_DSP; }
    void Cleanup();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
    bool m_SavedBypassState = false;

  private:
    ak::DSP* m_DSP = nullptr;
    ScriptingDomainPtr m_Domain = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
};

// The filter of a behaviour, when the audio module made one.
AudioCustomFilter* AudioCustomFilterOf(MonoBehaviour& behaviour);

class ScriptCallbackBuffers
{
  public:
    static constexpr int32_t kReaderCapacity = 4096;

    ScriptCallbackBuffers();
    ~ScriptCallbackBuffers();
    ScriptCallbackBuffers(const ScriptCallbackBuffers&) = delete;
    ScriptCallbackBuffers& operator=(const ScriptCallbackBuffers&) = delete;

    // Re-makes both arrays for the kit's current buffer length and channel counts.
    void Resize();
    // The array with its element count set to `count` (at most the capacity); the caller
    // holds the matching mutex. Null when no array exists.
    ScriptingArrayPtr TakeReaderArray(int32_t count);
    ScriptingArrayPtr TakeFilterArray(int32_t count);
    int32_t ReaderCapacity() const { return m_ReaderCapacity; }
    int32_t FilterCapacity() const { return m_FilterCapacity; }
    Mutex& ReaderMutex() { return m_ReaderMutex; }
    Mutex& FilterMutex() { return m_FilterMutex; }

  private:
    struct Handles;
    Handles* m_Handles = nullptr;
    int32_t m_ReaderCapacity = 0;
    int32_t m_FilterCapacity = 0;
    Mutex m_FilterMutex;
    Mutex m_ReaderMutex;
};

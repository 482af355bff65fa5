#pragma once
// AudioSampleProvider: a lock-free single-producer single-consumer ring of interleaved float
// frames through which a producer outside the mixer (a video decoder, managed code) hands
// audio to a consumer on the kit's mixer thread (a sample-provider channel). It reports its
// free room, tells the producer when room opened up and when frames had to be dropped, can
// drop what is queued (softly, with a fade) and can play faster or slower than real time.
// Providers are registered under 32-bit ids (from 1, never 0).
//
// Threads: QueueSampleFrames on the producer's thread, ConsumeSampleFrames on the consumer's;
// the two ring counters only grow and each side advances its own, publishing with release
// and reading the other's with acquire, so the consumer never reads a frame before it was
// written. The registry is guarded by a reader-writer spin lock; counts are atomic.
#include "Modules/Audio/AudioSampleProviderFades.h"
#include "Modules/DSPGraph/DSPSampleSource.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct AudioScriptingClasses;

class AudioSampleProvider final : public DSPSampleSource
{
  public:
    typedef void (*FramesCallback)(void* userData, uint32_t id, uint32_t frameCount);
    typedef void (*DestroyedCallback)(void* userData, AudioSampleProvider* provider);

    // --- Registry ---
    // A new provider (one reference held by the registry); 0 for a bad shape.
    static uint32_t Create(uint16_t channels, uint32_t sampleRate, uint32_t capacityFrames = 0);
    // Unregisters and drops the registry's reference.
    static bool Destroy(uint32_t id);
    // Replaces *provider (releasing what it held) by a new reference to the registered one.
    static bool Acquire(uint32_t id, AudioSampleProvider** provider);
    static bool Exists(uint32_t id);
    static void SetScriptingObject(uint32_t id, ScriptingObjectPtr object);

    // The counted reference and id (also what a DSP graph node holds, DSPSampleSource).
    void Retain() override;
    void Release() override;
    uint32_t GetId() const override { return m_Id; }
    void Unregister() override { Destroy(m_Id); }
    uint16_t GetChannelCount() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    uint32_t GetCapacityFrames() const { return m_CapacityFrames; }

    // Producer.
    uint32_t QueueSampleFrames(const float* samples, uint32_t frameCount);
    uint32_t QueueSampleFrames(const float* samples, size_t sampleCount);
    uint32_t GetFreeSampleFrameCount() const;
    uint32_t GetAvailableSampleFrameCount() const;
    void SetFramesAvailableThreshold(int32_t threshold) { m_FreeThreshold = threshold; }
    void SetCallbacks(FramesCallback available, FramesCallback overflow, DestroyedCallback destroyed, void* userData);
    void SetManagedEvents(bool enabled) { m_ManagedEvents = enabled; }

    // Consumer: fills `out` (sampleCount samples); answers the frames produced.
    uint32_t ConsumeSampleFrames(float* out, size_t sampleCount) override;
    void ClearSampleFrames();
    // Drops the next `frames` queued frames (at most what is queued) as ClearSampleFrames
    // drops them all: the sound after them stays, softly faded in.
    void SkipSampleFrames(uint32_t frames);
    void EnableQueueing(bool enabled) { m_QueueingEnabled.store(enabled, std::memory_order_release); }
    void EnableConsumption(bool enabled) { m_ConsumptionEnabled.store(enabled, std::memory_order_release); }
    // Ignored when negative.
    void SetSpeed(float speed);
    void SetSilenceFill(bool silenceFill);
    void SetConnected(bool connected) override { m_Connected.store(connected, std::memory_order_release); }
    bool IsConnected() const { return m_Connected.load(std::memory_order_acquire); }

  private:
    AudioSampleProvider(uint16_t channels, uint32_t sampleRate, uint32_t capacityFrames);
    ~AudioSampleProvider();
    AudioSampleProvider(const AudioSampleProvider&) = delete;
    AudioSampleProvider& operator=(const AudioSampleProvider&) = delete;

    size_t ReadStraight(float* out, size_t samples);
    size_t ReadAtSpeed(float* out, size_t frames);
    size_t Discard(size_t frames);
    void NotifyAvailable(uint32_t freeBefore, uint32_t freeAfter);
    void InvokeManaged(ScriptingMethodPtr AudioScriptingClasses::*slot, uint32_t frames);

    std::atomic<int32_t> m_RefCount{1};
    uint32_t m_Id = 0;
    uint16_t m_Channels = 0;
    uint32_t m_SampleRate = 0;
    uint32_t m_CapacityFrames = 0;
    struct ManagedHandle;
    ManagedHandle* m_Managed = nullptr;
    int32_t m_FreeThreshold = 0;
    int32_t m_LastThreshold = -1;
    bool m_ManagedEvents = true;
    FramesCallback m_Available = nullptr;
    FramesCallback m_Overflow = nullptr;
    DestroyedCallback m_Destroyed = nullptr;
    void* m_CallbackUserData = nullptr;
    std::atomic<int32_t> m_SkipFrames{0};
    std::atomic<uint64_t> m_ReadCounter{0};
    std::atomic<uint64_t> m_WriteCounter{0};
    std::vector<float> m_Storage;
    size_t m_CapacitySamples = 0;
    SampleProviderFades::FadeRecord m_Fade;
    SampleProviderFades::ChunkHistory m_History;
    std::vector<float> m_Pulled;
    bool m_SilenceFill = false;
    // Set and cleared by the consuming (mixer) thread; the producer reads it to say how many
    // frames will be heard.
    std::atomic<bool> m_FadeInPending{true};
    uint32_t m_GrainPosition = 0;
    uint32_t m_Generator = 0;
    std::atomic<bool> m_QueueingEnabled{true};
    std::atomic<bool> m_ConsumptionEnabled{true};
    std::atomic<bool> m_Connected{false};
    std::atomic<float> m_Speed{1.0f};
};

#pragma once
// Helpers of the sample provider: a raised-cosine fade table with fade-in, fade-out and
// crossfade over interleaved float frames, a per-provider fade record, and a chunk history
// (a ring of sample chunks) from which a provider reads back recent audio when it plays at
// another speed. Pure functions and plain records; one thread at a time per record.
#include "Runtime/Allocator/STLAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SampleProviderFades
{
    constexpr int kFadeLength = 64;

    // A chunk of the history: interleaved samples, held under the audio label.
    using SampleChunk = std::vector<float, stl_allocator<float, kMemLabel_Audio>>;

    // The fade curve at x (0..1): the 65-entry table read at 64x with linear interpolation;
    // curve(0) is 0 and curve(1) exactly 1.
    float Curve(float x);

    // Multiplies each channel of every frame by curve(x), x moving linearly from `start` to
    // `end` across the frames. Fewer samples than one frame change nothing.
    void FadeOut(float* out, const float* in, size_t samples, int channels, float start, float end);
    void FadeIn(float* out, const float* in, size_t samples, int channels, float start, float end);
    // out = curve(x)·existing + curve(1 - x)·history.
    void Crossfade(float* out, const float* existing, const float* history, size_t samples, int channels, float start,
                   float end);

    struct FadeRecord
    {
        uint16_t channels = 0;
        bool fadeOutDone = false;
        int FadeSamples() const { return int(channels) * kFadeLength; }
    };
    // Fades the last min(frames, 64) frames of `buffer` (samples long) into `output` (1 -> 0).
    void FadeOutTail(FadeRecord& record, const float* buffer, size_t samples, float* output);
    // Fades in the first min(samples, channels × 64) samples in place (0 -> 1).
    void FadeInHead(FadeRecord& record, float* buffer, size_t samples);
    inline void RequestFade(FadeRecord& record)
    {
        record.fadeOutDone = true;
    }

    class ChunkHistory
    {
      public:
        explicit ChunkHistory(int channels = 1);
        int Channels() const { return m_Channels; }
        size_t TotalSamples() const { return m_Total; }
        size_t RingSize() const { return m_Ring.size(); }
        // Moved in after the newest; a slot that still holds data makes the ring grow.
        void Push(SampleChunk& chunk);
        // The first non-empty chunk after the newest (empty when none).
        SampleChunk PopOldest();
        size_t OldestSize() const;
        void Clear();
        // Writes into out[0..count) the `count` samples that end `distance` samples before
        // the end of the newest chunk; the first `crossfade` samples of the output are
        // crossfaded with what the output held. False when the history is too short.
        bool ReadBack(float* out, size_t distance, size_t count, size_t crossfade) const;

      private:
        int m_Channels;
        size_t m_Newest = 0;
        size_t m_Total = 0;
        std::vector<SampleChunk> m_Ring;
    };
} // namespace SampleProviderFades

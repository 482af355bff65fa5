#pragma once
// The project sound's arithmetic, shared by playback, export and the sound panel.
//
// Sounds are interleaved float frames (one sample per channel). Every length here is in
// whole frames, so a cut or a resampled sound never splits a frame between channels, and
// every channel is resampled on its own (blending neighbouring samples of interleaved data
// mixed the channels).
//
// Thread: any; nothing is shared.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace studio
{
    // Every frame of the animation lasts 84 ms in playback and export.
    constexpr int kFrameMilliseconds = 84;

    constexpr int kMinSoundRate = 1000;

    // Linear resampling of each channel from `fromRate` to `toRate`: ratio = to / from,
    // trunc(ratio x frames) frames out, output frame i interpolating the input at i / ratio
    // (the last input frame repeated past the end). False (and `out` empty) for a rate below
    // 1000 Hz or no channels; a trailing partial frame of the input is ignored.
    bool Resample(const float* in, size_t count, int channels, int fromRate, int toRate, std::vector<float>& out);

    // Frames of a sound of `clipFrames` at `rate` that play with `frameCount` animation
    // frames: ceil(frameCount x 0.084 s x rate) when that is shorter than the sound, else
    // the whole sound (never padded).
    int64_t CutFrames(int32_t frameCount, int64_t clipFrames, int rate);

    // The waveform picture: `width` x `height` RGBA, row 0 at the bottom (texture order).
    // Column k shows the loudest channel of frame k x step (step = frames / width + 1) as a
    // bar of 1 + floor(0.75 x height x amplitude) pixels each way from the middle row.
    struct Rgba8
    {
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    std::vector<uint8_t> RenderWaveform(const float* samples, size_t frames, int channels, int width, int height,
                                        Rgba8 colour, Rgba8 background);

    // The sound panel's short label: the name as it is up to 14 characters, else its first
    // 5, "...", its last 6.
    std::string ShortSoundLabel(const std::string& name);
} // namespace studio

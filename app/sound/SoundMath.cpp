/*
 * Holds the calculations behind sound playback, cutting and display, as functions that work only
 * on their arguments. Resample and CutFrames count in whole frames, while RenderWaveform picks one
 * frame per column and paints it into an RGBA buffer. ShortSoundLabel works on UTF-8 text and cuts
 * only where a character starts.
 */
#include "app/sound/SoundMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace studio
{
    bool Resample(const float* in, size_t count, int channels, int fromRate, int toRate, std::vector<float>& out)
    {
        out.clear();
        if (channels < 1 || fromRate < kMinSoundRate || toRate < kMinSoundRate)
            return false;
        const size_t ch = size_t(channels);
        // Integer division drops a trailing partial frame, so the reads below stay within complete
        // frames.
        const size_t frames = count / ch;
        const double ratio = double(toRate) / double(fromRate);
        const size_t outFrames = size_t(ratio * double(frames));
        out.resize(outFrames * ch);
        for (size_t i = 0; i < outFrames; ++i)
        {
            // Doubling the rate gives ratio 2, so output frame 3 lies at input position 1.5,
            // halfway between input frames 1 and 2.
            const double position = double(i) / ratio;
            const size_t index = size_t(position);
            const double f = position - double(index);
            for (size_t c = 0; c < ch; ++c)
            {
                const float a = in[index * ch + c];
                // The last input frame has no right neighbour to blend with, so its value is held.
                out[i * ch + c] = index + 1 < frames ? float((1.0 - f) * a + f * in[(index + 1) * ch + c]) : a;
            }
        }
        return true;
    }

    int64_t CutFrames(int32_t frameCount, int64_t clipFrames, int rate)
    {
        if (frameCount <= 0 || rate <= 0 || clipFrames <= 0)
            return 0;
        // ceil(frameCount x 84 x rate / 1000) in integers: the seconds' fraction stays exact.
        const int64_t scaled = int64_t(frameCount) * kFrameMilliseconds * rate;
        // Adding 999 before the division rounds up: one frame at 44100 Hz gives 3704400, then
        // 3705399 / 1000 = 3705.
        const int64_t cut = (scaled + 999) / 1000;
        return std::min(cut, clipFrames);
    }

    std::vector<uint8_t> RenderWaveform(const float* samples, size_t frames, int channels, int width, int height,
                                        Rgba8 colour, Rgba8 background)
    {
        if (width <= 0 || height <= 0)
            return {};
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            pixels[i] = background.r;
            pixels[i + 1] = background.g;
            pixels[i + 2] = background.b;
            pixels[i + 3] = background.a;
        }
        const size_t ch = size_t(std::max(channels, 1));
        // The added 1 keeps the step above zero and makes the columns span the whole sound. With
        // 1000 frames over 50 columns the step is 21, and columns 48 and 49 fall past the end.
        const size_t step = frames / size_t(width) + 1;
        const int mid = height / 2;
        auto set = [&](int x, int y)
        {
            // Bars may reach beyond the picture, so rows are clipped here. Columns need no check
            // because the loop below stays inside the width.
            if (y < 0 || y >= height)
                return;
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = colour.a;
        };
        for (int x = 0; x < width; ++x)
        {
            float amplitude = 0;
            const size_t frame = size_t(x) * step;
            if (samples != nullptr && frame < frames)
                for (size_t c = 0; c < ch; ++c)
                    amplitude = std::max(amplitude, std::fabs(samples[frame * ch + c]));
            const float reach = float(height) * 0.75f * amplitude;
            // Silence has reach 0 and still passes once, which draws the middle row.
            for (int k = 1; float(k - 1) <= reach; ++k)
            {
                set(x, mid + k - 1);
                set(x, mid - (k - 1));
                // Bounds the loop for samples far above 1, whose further pixels would all be
                // clipped.
                if (k > height)
                    break;
            }
        }
        return pixels;
    }

    std::string ShortSoundLabel(const std::string& name)
    {
        // Counted and cut in characters, not bytes: a name of accented letters is no longer
        // than it reads, and no character is cut in half.
        std::vector<size_t> starts;
        // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character.
        for (size_t i = 0; i < name.size(); ++i)
            if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80)
                starts.push_back(i);
        if (starts.size() <= 14)
            return name;
        // starts[5] is where the sixth character begins, so five are kept in front. Fifteen
        // characters become 5 + 3 dots + 6.
        return name.substr(0, starts[5]) + "..." + name.substr(starts[starts.size() - 6]);
    }
} // namespace studio

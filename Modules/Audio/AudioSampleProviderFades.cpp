/*
 * Shapes the edges of interleaved audio and keeps recent chunks for reading back. The fades and
 * the crossfade share one frame walker, which turns a start and an end position into one curve
 * position per frame, and Curve turns that into a gain from a table built on first use.
 * ChunkHistory keeps its chunks in ring order, oldest just after the newest, and its ReadBack
 * blends old samples into the caller's buffer with the same crossfade. Apart from the table, state
 * lives in the record or history object, without locks.
 */
#include "Modules/Audio/AudioSampleProviderFades.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace SampleProviderFades
{
    namespace
    {
        const float* Table()
        {
            static float table[kFadeLength + 1];
            static std::once_flag once;
            // call_once makes the first caller build the table while others wait, so threads may
            // call Curve at the same time.
            std::call_once(once,
                           []
                           {
                               for (int i = 0; i < kFadeLength; ++i)
                                   table[i] = float(
                                       0.5 - 0.5 * std::cos(double(i) * 3.14159265358979323846 / double(kFadeLength)));
                               // The loop stops at entry 63; this last entry gives the
                               // interpolation in Curve an upper neighbour and makes the end
                               // exactly full level.
                               table[kFadeLength] = 1.0f;
                           });
            return table;
        }

        template <class F> void ForEachFrame(size_t samples, int channels, float start, float end, F f)
        {
            if (channels <= 0 || samples < size_t(channels))
                return;
            const size_t frames = samples / size_t(channels);
            // Dividing by frames - 1 puts the last frame exactly on the end position: three frames
            // from 1 to 0 get 1, 0.5 and 0. A single frame gets start, and the zero step avoids a
            // division by zero. Samples beyond the last whole frame are not visited.
            const float step = frames > 1 ? (end - start) / float(frames - 1) : 0.0f;
            for (size_t i = 0; i < frames; ++i)
                f(i, start + step * float(i));
        }
    } // namespace

    float Curve(float x)
    {
        const float* table = Table();
        // Written as a negated comparison so that NaN also gives 0 rather than reaching the
        // conversion to int.
        if (!(x > 0.0f))
            return 0.0f;
        if (x >= 1.0f)
            return 1.0f;
        const float p = x * float(kFadeLength);
        // x is below 1 here, so i is at most 63 and i + 1 stays inside the table. For x = 1/3, p
        // is about 21.33, which gives entry 21 plus a third of the step to entry 22.
        const int i = int(p);
        const float t = p - float(i);
        return table[i] + (table[i + 1] - table[i]) * t;
    }

    void FadeOut(float* out, const float* in, size_t samples, int channels, float start, float end)
    {
        ForEachFrame(samples, channels, start, end,
                     [&](size_t frame, float x)
                     {
                         const float g = Curve(x);
                         for (int c = 0; c < channels; ++c)
                             out[frame * size_t(channels) + size_t(c)] = in[frame * size_t(channels) + size_t(c)] * g;
                     });
    }

    void FadeIn(float* out, const float* in, size_t samples, int channels, float start, float end)
    {
        // The direction lies only in start and end, so fading in is the same multiplication with a
        // rising position.
        FadeOut(out, in, samples, channels, start, end);
    }

    void Crossfade(float* out, const float* existing, const float* history, size_t samples, int channels, float start,
                   float end)
    {
        ForEachFrame(samples, channels, start, end,
                     [&](size_t frame, float x)
                     {
                         // The raised cosine is symmetric, so the two gains add up to 1 within
                         // rounding and a signal equal on both sides keeps its level. Position 1
                         // is all existing, 0 all history.
                         const float a = Curve(x), b = Curve(1.0f - x);
                         for (int c = 0; c < channels; ++c)
                         {
                             const size_t i = frame * size_t(channels) + size_t(c);
                             out[i] = a * existing[i] + b * history[i];
                         }
                     });
    }

    void FadeOutTail(FadeRecord& record, const float* buffer, size_t samples, float* output)
    {
        // A record whose channel count is still 0 is treated as mono, which keeps the division
        // below valid.
        const int channels = std::max<int>(record.channels, 1);
        const size_t frames = samples / size_t(channels);
        const size_t fade = std::min<size_t>(frames, kFadeLength);
        // Only samples from this offset on are written to output; the part before it is not
        // copied. For 100 mono frames the offset is 36, so frames 36 to 99 fade.
        const size_t offset = (frames - fade) * size_t(channels);
        FadeOut(output + offset, buffer + offset, fade * size_t(channels), channels, 1.0f, 0.0f);
        record.fadeOutDone = true;
    }

    void FadeInHead(FadeRecord& record, float* buffer, size_t samples)
    {
        const int channels = std::max<int>(record.channels, 1);
        // With fewer than 64 frames the fade is squeezed into what there is: 10 frames still reach
        // full level at the tenth.
        const size_t n = std::min(samples, size_t(channels) * kFadeLength);
        FadeIn(buffer, buffer, n, channels, 0.0f, 1.0f);
        record.fadeOutDone = false;
    }

    // The ring starts with one empty slot and never has fewer, since the slot arithmetic takes
    // remainders by its size.
    ChunkHistory::ChunkHistory(int channels) : m_Channels(std::max(channels, 1)), m_Ring(1) {}

    void ChunkHistory::Push(SampleChunk& chunk)
    {
        const size_t size = chunk.size();
        size_t slot = (m_Newest + 1) % m_Ring.size();
        if (!m_Ring[slot].empty())
        {
            // Never overwrite: a new slot goes in after the newest.
            m_Ring.insert(m_Ring.begin() + long(m_Newest + 1), SampleChunk());
            // The slot that was full holds the oldest chunk, so inserting between it and the
            // newest keeps the order. With A, B in the ring and B newest, pushing C gives A, B, C.
            slot = m_Newest + 1;
        }
        m_Ring[slot].swap(chunk);
        chunk.clear();
        m_Newest = slot;
        m_Total += size;
    }

    SampleChunk ChunkHistory::PopOldest()
    {
        SampleChunk out;
        const size_t n = m_Ring.size();
        size_t skipped = 0;
        for (size_t k = 1; k <= n; ++k)
        {
            // Starting just after the newest slot and wrapping round visits the chunks from oldest
            // to newest, with the newest itself last.
            const size_t slot = (m_Newest + k) % n;
            if (!m_Ring[slot].empty())
            {
                out.swap(m_Ring[slot]);
                m_Total -= out.size();
                break;
            }
            ++skipped;
            if (slot == m_Newest)
                break;
        }
        // Passing over an empty slot means the ring is larger than needed, so one such slot is
        // removed per call. After three pushes, the first pop empties slot 0 and skips nothing;
        // the second skips slot 0, takes slot 1 and then erases slot 0, moving m_Newest from 2 to
        // 1.
        if (skipped > 0 && m_Ring.size() > 1)
        {
            const size_t dropped = (m_Newest + 1) % m_Ring.size();
            if (m_Ring[dropped].empty())
            {
                m_Ring.erase(m_Ring.begin() + long(dropped));
                // Erasing a slot in front of the newest shifts it down by one, and the index must
                // follow.
                if (m_Newest > dropped)
                    --m_Newest;
                m_Newest = std::min(m_Newest, m_Ring.size() - 1);
            }
        }
        return out;
    }

    size_t ChunkHistory::OldestSize() const
    {
        const size_t n = m_Ring.size();
        for (size_t k = 1; k <= n; ++k)
        {
            const size_t slot = (m_Newest + k) % n;
            if (!m_Ring[slot].empty())
                return m_Ring[slot].size();
        }
        return 0;
    }

    void ChunkHistory::Clear()
    {
        if (m_Total == 0)
            return;
        m_Ring.assign(1, SampleChunk());
        m_Newest = 0;
        m_Total = 0;
    }

    bool ChunkHistory::ReadBack(float* out, size_t distance, size_t count, size_t crossfade) const
    {
        if (count == 0)
            return true;
        // distance is compared first, so the subtraction cannot wrap below zero.
        if (distance > m_Total || count > m_Total - distance)
            return false;
        // Samples are gathered apart from out, because the crossfade still needs what out held
        // before.
        std::vector<float> gathered(count);
        // Walk back from the end of the newest chunk.
        size_t skip = distance;
        size_t remaining = count;
        size_t slot = m_Newest;
        for (size_t visited = 0; visited < m_Ring.size() && remaining > 0; ++visited)
        {
            const SampleChunk& chunk = m_Ring[slot];
            size_t available = chunk.size();
            if (skip >= available)
                skip -= available;
            else
            {
                available -= skip;
                skip = 0;
                const size_t take = std::min(available, remaining);
                // The walk runs backwards in time, so gathered fills from its end. With chunks
                // 0..9, 10..19 and 20..29, distance 5 and count 10, the newest chunk gives 20..24
                // for the last five places and the one before gives 15..19 for the first five.
                std::copy(chunk.begin() + long(available - take), chunk.begin() + long(available),
                          gathered.begin() + long(remaining - take));
                remaining -= take;
            }
            slot = slot == 0 ? m_Ring.size() - 1 : slot - 1;
        }
        if (remaining > 0)
            return false;
        // The fade's positions run over the whole crossfade length, so a read shorter than it
        // stops part way into the fade rather than squeezing the whole fade into the read.
        const size_t crossfadeFrames = crossfade / size_t(m_Channels);
        const size_t fadeFrames = std::min(crossfadeFrames, count / size_t(m_Channels));
        if (fadeFrames > 0)
        {
            const float length = float(crossfadeFrames);
            // For a mono crossfade of 8 and a count of 4 the positions are 1, 7/8, 6/8 and 5/8. At
            // full length the last position is 1/8, and the plain history copied after it
            // continues as position 0.
            Crossfade(out, out, gathered.data(), fadeFrames * size_t(m_Channels), m_Channels, 1.0f,
                      1.0f - float(fadeFrames - 1) / length);
        }
        std::copy(gathered.begin() + long(fadeFrames * size_t(m_Channels)), gathered.end(),
                  out + fadeFrames * size_t(m_Channels));
        return true;
    }
} // namespace SampleProviderFades

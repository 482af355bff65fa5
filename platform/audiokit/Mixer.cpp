// The mix of one block: the graph is pulled from the output unit, each unit once per pass;
// voices render their sounds at their gains into their units; units that ended a voice are
// dealt with after the pass, so the graph does not change while it is walked.
#include "platform/audiokit/KitState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace ak
{
    namespace
    {
        constexpr double kPi = 3.14159265358979323846;

        // gains[s][d]: how much of source channel s goes to output channel d.
        struct VoiceGains
        {
            // Cells that ComputeGains does not set stay 0, so the general loop in MixFrame may
            // walk the whole matrix.
            float m[kMaxMixChannels][kMaxMixChannels] = {};
            int sourceChannels = 0;
            int outputChannels = 0;
        };

        float Length(const Vector& v)
        {
            return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        }

        // Works out one voice's gain matrix for a block. `level` blends a flat 2D voice (0) with a
        // placed one (1), for the pan as well as the gain: volume 1, level 0.5 and a distance gain
        // of 0.2 give 0.5 + 0.5 * 0.2 = 0.6. The gains hold for the whole block; there is no ramp
        // from the last block's.
        void ComputeGains(SystemState& system, ChannelState& voice, int sourceChannels, int outputChannels,
                          VoiceGains& g)
        {
            g = VoiceGains();
            g.sourceChannels = sourceChannels;
            g.outputChannels = outputChannels;
            const float volume = voice.mute ? 0.0f : voice.volume;
            // A voice with both mode bits set counts as 2D, and one with neither does too.
            const bool is3D = (voice.mode & kMode2D) == 0 && (voice.mode & kMode3D) != 0;
            const float level = is3D ? std::clamp(voice.level3D, 0.0f, 1.0f) : 0.0f;
            float distanceGain = 1.0f;
            float pan3D = 0.0f;
            if (level > 0.0f)
            {
                const Vector rel{voice.position.x - system.listenerPosition.x,
                                 voice.position.y - system.listenerPosition.y,
                                 voice.position.z - system.listenerPosition.z};
                const float distance = Length(rel);
                // A rolloff callback replaces the built-in curve altogether. The built-in one
                // falls off as minDistance over distance: with a minimum of 2 and a maximum of 50,
                // a distance of 10 gives 0.2, and from 50 on the gain stays at 0.04. Taking the
                // larger of the two distances as the upper bound keeps std::clamp's bounds in
                // order even when the maximum was set below the minimum.
                if (system.rolloff != nullptr)
                    distanceGain = system.rolloff(&voice, distance);
                else if (voice.minDistance > 0.0f)
                    distanceGain = voice.minDistance / std::clamp(distance, voice.minDistance,
                                                                  std::max(voice.minDistance, voice.maxDistance));
                // The clamp below would let a NaN through, as every comparison with it is false,
                // and one NaN would spread to the whole mix. An infinite gain is silenced too, not
                // cut to 1.
                if (!std::isfinite(distanceGain))
                    distanceGain = 0.0f;
                distanceGain = std::clamp(distanceGain, 0.0f, 1.0f);
                const Vector& f = system.listenerForward;
                const Vector& u = system.listenerUp;
                // The listener's right is up cross forward: up (0, 1, 0) and forward (0, 0, 1)
                // give (1, 0, 0), so a source at +x pans to the right.
                Vector right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
                const float rightLength = Length(right);
                // The dot product over both lengths is the cosine of the angle between the source
                // and the right axis, so the pan lies in -1 to 1 without the listener's vectors
                // being unit length. A source at the listener's own position, or an up vector
                // parallel to forward, has no side and stays centred.
                if (distance > 1e-6f && rightLength > 1e-6f)
                    pan3D = (rel.x * right.x + rel.y * right.y + rel.z * right.z) / (distance * rightLength);
                // Spread pulls the pan to the centre: 0 degrees keeps it, 180 halves it and 360
                // removes it.
                pan3D *= 1.0f - std::clamp(voice.spread, 0.0f, 360.0f) / 360.0f;
            }
            const float pan = (1.0f - level) * std::clamp(voice.pan, -1.0f, 1.0f) + level * pan3D;
            const float gain = volume * ((1.0f - level) + level * distanceGain);
            // Panning turns the far side down and does not raise the near one: a pan of 0.5 gives
            // left half the gain and right the full gain, and a centred voice has the full gain on
            // both sides.
            const float left = gain * std::min(1.0f, 1.0f - pan);
            const float right = gain * std::min(1.0f, 1.0f + pan);
            // A mono output takes the average of the source's channels at the plain gain; the pan
            // has no effect there.
            if (outputChannels == 1)
            {
                for (int s = 0; s < sourceChannels; ++s)
                    g.m[s][0] = gain / float(sourceChannels);
                return;
            }
            // A mono source goes to the first two output channels; on a wider output the others
            // get nothing from it.
            if (sourceChannels == 1)
            {
                g.m[0][0] = left;
                g.m[0][1] = right;
                return;
            }
            // Even source channels go left and odd ones right. Sources wider than stereo are
            // scaled down so that the fold does not get louder: with six channels each side sums
            // three of them at a third.
            if (outputChannels == 2)
            {
                const float share = sourceChannels > 2 ? 2.0f / float(sourceChannels) : 1.0f;
                for (int s = 0; s < sourceChannels; ++s)
                    g.m[s][s % 2] = (s % 2 == 0 ? left : right) * share;
                return;
            }
            // On wider outputs each source channel keeps its index, wrapping round when the source
            // has more channels than the output, and takes the left or right gain by its parity.
            for (int s = 0; s < sourceChannels; ++s)
                g.m[s][s % outputChannels] = s % 2 == 0 ? left : right;
        }

        // Adds one source frame to one output frame, so voices pile up in a buffer that the caller
        // has zeroed beforehand. The two short cases skip matrix cells that ComputeGains leaves at
        // 0, such as left to right for a stereo source; a change there that fills those cells
        // needs a change here as well.
        inline void MixFrame(const VoiceGains& g, const float* in, float* out)
        {
            if (g.sourceChannels == 1 && g.outputChannels == 2)
            {
                out[0] += in[0] * g.m[0][0];
                out[1] += in[0] * g.m[0][1];
                return;
            }
            if (g.sourceChannels == 2 && g.outputChannels == 2)
            {
                out[0] += in[0] * g.m[0][0];
                out[1] += in[1] * g.m[1][1];
                return;
            }
            for (int s = 0; s < g.sourceChannels; ++s)
                for (int d = 0; d < g.outputChannels; ++d)
                    out[d] += in[s] * g.m[s][d];
        }

        // Reads one sample as a float, with integer formats scaled to -1 up to just about 1.
        // `index` counts samples, not frames, so callers multiply the frame by the channel count.
        // Multi-byte values are copied out because the data pointer carries no promise of
        // alignment for them.
        template <SoundFormat F> inline float Load(const uint8_t* data, size_t index)
        {
            if constexpr (F == SoundFormat::PCM8)
                return float(int8_t(data[index])) * (1.0f / 128.0f);
            else if constexpr (F == SoundFormat::PCM16)
            {
                int16_t v;
                std::memcpy(&v, data + 2 * index, 2);
                return float(v) * (1.0f / 32768.0f);
            }
            else if constexpr (F == SoundFormat::PCM24)
            {
                // The three bytes, lowest first, are put in the top of a 32-bit word, and the
                // signed shift back down brings the sign with it: 00 00 80 becomes 0x80000000,
                // then -8388608, which scales to -1.0.
                const uint8_t* p = data + 3 * index;
                return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) *
                       (1.0f / 8388608.0f);
            }
            else if constexpr (F == SoundFormat::PCM32)
            {
                int32_t v;
                std::memcpy(&v, data + 4 * index, 4);
                return float(double(v) / 2147483648.0);
            }
            else
            {
                float v;
                std::memcpy(&v, data + 4 * index, 4);
                return v;
            }
        }

        // Renders [begin, end) of a sample voice; answers false when the sound ran out.
        template <SoundFormat F>
        bool MixSample(const SoundState& s, ChannelState& voice, float* out, int outChannels, unsigned begin,
                       unsigned end, double ratio, const VoiceGains& g, bool loop, bool silent)
        {
            const uint8_t* data = s.data.data();
            const int ch = s.channels;
            const uint64_t frames = s.frames;
            // Needs at least one frame, or `frames - 1` would wrap round; RenderVoiceFrames ends a
            // voice with an empty sample before it gets here.
            const uint64_t loopStart = std::min<uint64_t>(s.loopStart, frames - 1);
            // The sound's loopEnd is the last frame inside the loop, while the local one is the
            // frame after it: 200 and 999 in a sound of 1000 frames make a loop of 800. The clamp
            // leaves at least one frame in the loop, so the fmod calls below do not divide by
            // zero.
            const uint64_t loopEnd = std::clamp<uint64_t>(uint64_t(s.loopEnd) + 1, loopStart + 1, frames);
            const double loopLength = double(loopEnd - loopStart);
            double pos = voice.sourcePosition;
            float frame[kMaxMixChannels];
            for (unsigned i = begin; i < end; ++i)
            {
                // Tested before each read, so the position is inside the sound whenever it is
                // turned into a frame index, also after a step that jumped past either end.
                if (pos >= double(frames) || pos < 0.0)
                {
                    if (!loop)
                    {
                        voice.sourcePosition = std::max(pos, 0.0);
                        return false;
                    }
                    // Backwards play wraps to the loop's end.
                    pos = pos < 0.0 ? double(loopEnd) + std::fmod(pos, loopLength) : double(loopStart);
                    // fmod gives exactly zero when the overshoot is a whole number of loops: with
                    // a loop from 200 to 1000 in 1000 frames, a position of -800 lands on 1000,
                    // one past the last frame, and is sent to 200.
                    if (pos < 0.0 || pos >= double(frames))
                        pos = double(loopStart);
                }
                const uint64_t i0 = uint64_t(pos);
                const double frac = pos - double(i0);
                // A virtual voice skips the reading and mixing but still moves on, so it is at the
                // right place in the sound when it is heard again.
                if (!silent)
                {
                    // Whole frames at the sound's own rate need no interpolation: the common
                    // case runs as a straight copy with gains.
                    if (frac == 0.0 && ratio == 1.0 && F == SoundFormat::PCMFloat && ch == 1 && outChannels == 2)
                    {
                        // The run stops at the loop's end, or at the sound's end when the voice
                        // does not loop or already stands past its loop. From frame 900 of 1000
                        // with 512 frames wanted, the run is 100 and the rest of the block goes
                        // round the outer loop again. It is at least 1, since both `i` and the
                        // position were checked.
                        const uint64_t stop = loop && i0 < loopEnd ? loopEnd : frames;
                        const unsigned run = unsigned(std::min<uint64_t>(end - i, stop - i0));
                        const float* src = reinterpret_cast<const float*>(data) + i0;
                        float* dst = out + size_t(i) * 2;
                        const float a = g.m[0][0], b = g.m[0][1];
                        for (unsigned k = 0; k < run; ++k)
                        {
                            dst[2 * k] += src[k] * a;
                            dst[2 * k + 1] += src[k] * b;
                        }
                        // The outer loop's own increment counts the last frame of the run.
                        i += run - 1;
                        pos += double(run);
                        if (loop && pos >= double(loopEnd))
                            pos = double(loopStart) + std::fmod(pos - double(loopEnd), loopLength);
                        continue;
                    }
                    const size_t base0 = size_t(std::min<uint64_t>(i0, frames - 1)) * size_t(ch);
                    if (frac == 0.0)
                        for (int c = 0; c < ch; ++c)
                            frame[c] = Load<F>(data, base0 + size_t(c));
                    else
                    {
                        // The neighbour to blend with. At the loop's end it is the loop's first
                        // frame, so the join is interpolated like any other pair of frames;
                        // without a loop the last frame is held.
                        uint64_t i1 = i0 + 1;
                        if (i1 >= (loop ? loopEnd : frames))
                            i1 = loop ? loopStart : std::min<uint64_t>(i0, frames - 1);
                        const size_t base1 = size_t(i1) * size_t(ch);
                        const float t = float(frac);
                        for (int c = 0; c < ch; ++c)
                        {
                            const float s0 = Load<F>(data, base0 + size_t(c));
                            const float s1 = Load<F>(data, base1 + size_t(c));
                            frame[c] = s0 + (s1 - s0) * t;
                        }
                    }
                    MixFrame(g, frame, out + size_t(i) * size_t(outChannels));
                }
                pos += ratio;
                // The overshoot is carried into the loop instead of being dropped, which keeps the
                // pitch steady: with a loop from 200 to 1000, position 1001.5 becomes 201.5. fmod
                // also copes with a step longer than the loop itself.
                if (loop && pos >= double(loopEnd))
                    pos = double(loopStart) + std::fmod(pos - double(loopEnd), loopLength);
            }
            voice.sourcePosition = pos;
            // A voice without a loop that used up its last frame in this block says so now, and is
            // not kept for one more block with nothing to play.
            return loop || (pos < double(frames) && pos >= 0.0);
        }

        // Chooses the sample format once for the whole range, so that the loop over frames is
        // compiled for one format and does not test it per sample. A format not listed answers
        // false, which ends the voice.
        bool MixSampleAny(const SoundState& s, ChannelState& voice, float* out, int outChannels, unsigned begin,
                          unsigned end, double ratio, const VoiceGains& g, bool loop, bool silent)
        {
            switch (s.format)
            {
            case SoundFormat::PCM8:
                return MixSample<SoundFormat::PCM8>(s, voice, out, outChannels, begin, end, ratio, g, loop, silent);
            case SoundFormat::PCM16:
                return MixSample<SoundFormat::PCM16>(s, voice, out, outChannels, begin, end, ratio, g, loop, silent);
            case SoundFormat::PCM24:
                return MixSample<SoundFormat::PCM24>(s, voice, out, outChannels, begin, end, ratio, g, loop, silent);
            case SoundFormat::PCM32:
                return MixSample<SoundFormat::PCM32>(s, voice, out, outChannels, begin, end, ratio, g, loop, silent);
            case SoundFormat::PCMFloat:
                return MixSample<SoundFormat::PCMFloat>(s, voice, out, outChannels, begin, end, ratio, g, loop, silent);
            default:
                return false;
            }
        }

        // The frame `index` of a compressed sample through the voice's own decoder; false
        // past the end.
        bool EncodedFrame(const SoundState& s, EncodedCursor& cursor, uint64_t index, float* frame)
        {
            // The cursor holds a window of decoded frames: `first` is the index of the frame at
            // the front of the buffer and `count` how many follow from there. A request inside the
            // window costs only a copy; the code below moves the window until it covers `index`.
            const size_t ch = size_t(s.channels);
            // The decoder is opened at the first frame the voice asks for, so a voice that stays
            // virtual decodes nothing.
            if (cursor.decoder == nullptr)
            {
                if (Decoder::Open(MakeMemorySource(s.encoded, s.encodedSize), cursor.decoder) != kOK)
                    return false;
                cursor.first = 0;
                cursor.count = 0;
                cursor.endOfData = false;
            }
            // A step back, as when a loop starts over, needs a seek. The end mark is cleared with
            // it, or a loop that had reached the end of the data would stop at the end of the next
            // window.
            if (index < cursor.first)
            {
                if (!cursor.decoder->Seek(int64_t(index)))
                    return false;
                cursor.first = index;
                cursor.count = 0;
                cursor.endOfData = false;
            }
            while (index >= cursor.first + cursor.count)
            {
                if (cursor.endOfData)
                    return false;
                // Keep the last frame for interpolation across the refill.
                const size_t keep = cursor.count > 0 ? 1 : 0;
                // With a window of frames 0 to 4095 and frame 4096 wanted, frame 4095 moves to the
                // front, `first` becomes 4095, and the read below extends the window to 8191. A
                // voice playing at half speed still needs frame 4095 after it has asked for 4096,
                // and would otherwise seek back for it.
                if (keep)
                    std::memmove(cursor.frames.data(), cursor.frames.data() + (cursor.count - 1) * ch,
                                 ch * sizeof(float));
                cursor.first += cursor.count - keep;
                cursor.count = keep;
                // An index that the next read would not reach is sought directly and not decoded
                // up to. After the step above, with `first` at 4095 and one frame kept, that
                // begins at 8192.
                if (index >= cursor.first + 4096 + keep)
                {
                    if (!cursor.decoder->Seek(int64_t(index)))
                        return false;
                    cursor.first = index;
                    cursor.count = 0;
                }
                // Room for the kept frame and a full read behind it.
                cursor.frames.resize((4096 + 1) * ch);
                const int64_t got = cursor.decoder->ReadFloat(cursor.frames.data() + cursor.count * ch, 4096);
                // A short read is taken as the end of the data: what it brought is still played,
                // and a request past it answers false without another read.
                if (got < 4096)
                    cursor.endOfData = true;
                cursor.count += size_t(got);
                if (got <= 0 && index >= cursor.first + cursor.count)
                    return false;
            }
            std::memcpy(frame, cursor.frames.data() + (index - cursor.first) * ch, ch * sizeof(float));
            return true;
        }

        // Renders a compressed voice frame by frame through EncodedFrame. A loop here covers the
        // whole sound; the loop points that MixSample follows are not used.
        bool MixEncoded(const SoundState& s, ChannelState& voice, float* out, int outChannels, unsigned begin,
                        unsigned end, double ratio, const VoiceGains& g, bool loop, bool silent)
        {
            const uint64_t frames = s.frames;
            double pos = voice.sourcePosition;
            float f0[kMaxMixChannels], f1[kMaxMixChannels], frame[kMaxMixChannels];
            for (unsigned i = begin; i < end; ++i)
            {
                // A frame count of 0 gives no length to test against; the end is then found when
                // the decoder has no more frames.
                if (frames > 0 && pos >= double(frames))
                {
                    if (!loop)
                        return false;
                    pos = std::fmod(pos, double(frames));
                }
                const uint64_t i0 = uint64_t(pos);
                if (!silent)
                {
                    if (!EncodedFrame(s, voice.encodedCursor, i0, f0))
                    {
                        if (!loop)
                        {
                            voice.sourcePosition = pos;
                            return false;
                        }
                        // The data ended before the position did, so the loop starts over at the
                        // beginning. This one output frame gets nothing from the voice.
                        pos = 0.0;
                        continue;
                    }
                    const double frac = pos - double(i0);
                    // When there is no following frame, the last one is played as it is. `f0` was
                    // copied out before, so the refill this second call may cause does not disturb
                    // it.
                    if (frac != 0.0 && EncodedFrame(s, voice.encodedCursor, i0 + 1, f1))
                        for (int c = 0; c < s.channels; ++c)
                            frame[c] = f0[c] + (f1[c] - f0[c]) * float(frac);
                    else
                        std::memcpy(frame, f0, sizeof(float) * size_t(s.channels));
                    MixFrame(g, frame, out + size_t(i) * size_t(outChannels));
                }
                pos += ratio;
            }
            voice.sourcePosition = pos;
            // A position that passed the end with the block's last step is noticed at the start of
            // the next block.
            return true;
        }

        // Reads what a block needs of a stream's ring, renders it, and gives back what was
        // used; answers false once the stream has ended and every frame was played.
        bool MixStream(StreamState& stream, ChannelState& voice, float* out, int outChannels, unsigned begin,
                       unsigned end, double ratio, const VoiceGains& g, bool loop, bool silent)
        {
            const size_t ch = size_t(stream.channels);
            const unsigned count = end - begin;
            // Two more than the whole frames stepped over: one because the last position may fall
            // inside a frame, one for its neighbour in the interpolation. From fraction 0.25, 512
            // output frames at ratio 0.5 ask for floor(256.25) + 2 = 258.
            const size_t need = size_t(std::floor(voice.streamFraction + double(count) * ratio)) + 2;
            size_t have = 0;
            bool endOfData = false;
            {
                // The lock covers the copy out of the ring and, further down, the giving back; the
                // rendering between them runs without it, so whoever fills the ring is not held up
                // by the mix.
                std::lock_guard<std::mutex> guard(stream.lock);
                stream.loop = loop;
                // While a seek is pending nothing is taken from the ring, and answering true keeps
                // the voice alive over the gap.
                if (stream.seekPending)
                    return true;
                // Both indices count frames on and on and are wrapped only when a slot is looked
                // up, so their difference is the fill of the ring, with full and empty told apart.
                // In a ring of 1000 frames, reading on from 2998 takes slots 998, 999, 0, 1.
                have = size_t(std::min<uint64_t>(need, stream.writeIndex - stream.readIndex));
                endOfData = stream.endOfData;
                voice.streamFrames.resize(std::max<size_t>(have, 1) * ch);
                for (size_t f = 0; f < have; ++f)
                {
                    const size_t slot = size_t((stream.readIndex + f) % stream.capacityFrames) * ch;
                    std::memcpy(&voice.streamFrames[f * ch], &stream.ring[slot], ch * sizeof(float));
                }
            }
            double pos = voice.streamFraction;
            bool finished = false;
            float frame[kMaxMixChannels];
            for (unsigned i = begin; i < end; ++i)
            {
                const size_t i0 = size_t(pos);
                if (i0 >= have)
                {
                    // Starved or at the end: nothing more to play this block.
                    finished = endOfData;
                    break;
                }
                if (!silent)
                {
                    const float* a = &voice.streamFrames[i0 * ch];
                    const double frac = pos - double(i0);
                    // The last frame at hand has no neighbour yet and is played without
                    // interpolation.
                    if (frac != 0.0 && i0 + 1 < have)
                    {
                        const float* b = &voice.streamFrames[(i0 + 1) * ch];
                        for (size_t c = 0; c < ch; ++c)
                            frame[c] = a[c] + (b[c] - a[c]) * float(frac);
                    }
                    else
                        std::memcpy(frame, a, ch * sizeof(float));
                    MixFrame(g, frame, out + size_t(i) * size_t(outChannels));
                }
                pos += ratio;
            }
            // Whole frames go back to the ring and the rest stays with the voice: position 512.5
            // with 514 frames at hand returns 512 and keeps 0.5, so frame 512 is still there to
            // blend from. A fast voice may step past what was there: 513.25 with 512 at hand keeps
            // 1.25, and the next block begins one frame in.
            const size_t used = std::min(size_t(pos), have);
            voice.streamFraction = pos - double(used);
            voice.streamPlayed += used;
            {
                std::lock_guard<std::mutex> guard(stream.lock);
                stream.readIndex += used;
                // Asked again under the lock, for the end may have been marked since the copy was
                // made. Both conditions are needed: an empty ring alone only means that the stream
                // is late.
                if (stream.endOfData && stream.readIndex >= stream.writeIndex)
                    finished = true;
            }
            return !finished;
        }

        // Works a connection's mix into the matrix once, which saves a second multiplication for
        // every frame.
        void ScaleGains(VoiceGains& g, float scale)
        {
            if (scale == 1.0f)
                return;
            for (auto& row : g.m)
                for (float& v : row)
                    v *= scale;
        }

        // A list that lives on the stack up to N items (the graph walk's copies of a unit's
        // inputs: a few each, for every unit of every block).
        template <class T, size_t N> class InlineList
        {
          public:
            InlineList() = default;
            explicit InlineList(const std::vector<T>& items)
            {
                for (const T& item : items)
                    push_back(item);
            }
            InlineList(const InlineList&) = delete;
            InlineList& operator=(const InlineList&) = delete;
            // The item after the Nth copies the inline ones into the vector, and from then on the
            // vector holds the whole list. The items thus lie in one piece either way, which
            // begin() and end() depend on. An append may move them, so pointers into the list do
            // not outlast it.
            void push_back(const T& item)
            {
                if (m_Count < N)
                    m_Inline[m_Count] = item;
                else
                {
                    if (m_Count == N)
                        m_Spilled.assign(m_Inline, m_Inline + N);
                    m_Spilled.push_back(item);
                }
                ++m_Count;
            }
            size_t size() const { return m_Count; }
            bool empty() const { return m_Count == 0; }
            const T* begin() const { return m_Count <= N ? m_Inline : m_Spilled.data(); }
            const T* end() const { return begin() + m_Count; }
            const T& operator[](size_t i) const { return begin()[i]; }

          private:
            T m_Inline[N];
            std::vector<T> m_Spilled;
            size_t m_Count = 0;
        };

        // A second-order low-pass filter. The coefficients are worked out anew for each block, so
        // a changed cutoff or resonance takes effect at the next one, while the two state values
        // per channel carry the filter across the block's edge; without them each block would
        // start with a click.
        void Lowpass(UnitState& unit, const float* in, float* out, int channels, unsigned frames, int rate)
        {
            // The cutoff has to stay below half the sample rate, where the formulas break down: at
            // 22050 Hz the limit is 10804.5 Hz, at 48000 Hz it is 22000.
            const double cutoff = std::clamp(double(unit.cutoff), 10.0, std::min(22000.0, rate * 0.49));
            // A resonance of 1 gives a Q of about 0.707, the flattest response without a peak at
            // the cutoff.
            const double q = std::clamp(double(unit.resonance), 1.0, 10.0) * 0.70710678;
            const double w = 2.0 * kPi * cutoff / double(rate);
            const double alpha = std::sin(w) / (2.0 * q);
            const double cosw = std::cos(w);
            const double a0 = 1.0 + alpha;
            // Dividing by a0 leaves the recursion below with a leading coefficient of 1. The set
            // passes a constant signal at a gain of 1, as 1 + a1 + a2 equals b0 + b1 + b2.
            const float b0 = float((1.0 - cosw) * 0.5 / a0), b1 = float((1.0 - cosw) / a0), b2 = b0;
            const float a1 = float(-2.0 * cosw / a0), a2 = float((1.0 - alpha) / a0);
            for (int c = 0; c < channels && c < kMaxMixChannels; ++c)
            {
                float z1 = unit.lowpassState[c][0], z2 = unit.lowpassState[c][1];
                for (unsigned f = 0; f < frames; ++f)
                {
                    const float x = in[size_t(f) * size_t(channels) + size_t(c)];
                    const float y = b0 * x + z1;
                    z1 = b1 * x - a1 * y + z2;
                    z2 = b2 * x - a2 * y;
                    out[size_t(f) * size_t(channels) + size_t(c)] = y;
                }
                // The state feeds back into itself, so a single NaN or infinity from the input
                // would silence or spoil the unit for good. Dropping it to 0 confines the damage
                // to this block.
                unit.lowpassState[c][0] = std::isfinite(z1) ? z1 : 0.0f;
                unit.lowpassState[c][1] = std::isfinite(z2) ? z2 : 0.0f;
            }
        }

        // A unit's buffers grow to the largest block and never shrink, so the next block of
        // another length neither frees nor clears them. `zeros` counts the floats at the start
        // known to hold +0.0; what resize adds is value-initialized.
        void Reserve(std::vector<float>& v, size_t& zeros, size_t count)
        {
            if (v.size() >= count)
                return;
            // The zeros that resize adds extend the known run only when it reached the old end.
            // With 1024 floats all known to be zero, growing to 2048 makes the run 2048; with 512
            // known it stays 512, as the floats between are unknown.
            if (zeros >= v.size())
                zeros = count;
            v.resize(count);
        }

        // The first `count` floats of `v` become +0.0, writing only those not known to be.
        void Zero(std::vector<float>& v, size_t& zeros, size_t count)
        {
            // A known run longer than `count` is kept as it is. Any code that writes into the
            // buffer has to set its count back to 0, or the next call would leave old sound
            // standing.
            Reserve(v, zeros, count);
            if (zeros >= count)
                return;
            std::fill(v.begin() + long(zeros), v.begin() + long(count), 0.0f);
            zeros = count;
        }

        // Whether every float holds +0.0 (bits, so -0.0 does not count).
        bool AllZeroBits(const float* data, size_t count)
        {
            const auto lanes = [data](size_t at)
            { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
            // The comparison sets all the bits of each lane that is zero, so the mask of 16 bytes
            // is 0xffff when all four floats are.
            const auto zero = [](__m128i v)
            { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xffff; };
            size_t i = 0;
            // Sixteen floats a test: a silent block is read through, a sounding one stops early.
            for (; i + 16 <= count; i += 16)
                if (!zero(
                        _mm_or_si128(_mm_or_si128(lanes(i), lanes(i + 4)), _mm_or_si128(lanes(i + 8), lanes(i + 12)))))
                    return false;
            // What is left goes by fours and then singly: 23 floats are one test of sixteen, one
            // of four and three single ones gathered in `bits`.
            for (; i + 4 <= count; i += 4)
                if (!zero(lanes(i)))
                    return false;
            uint32_t bits = 0;
            for (; i < count; ++i)
            {
                uint32_t b;
                std::memcpy(&b, data + i, sizeof(b));
                bits |= b;
            }
            return bits == 0;
        }

        // Whether adding +0.0 times `gain` to +0.0 leaves +0.0 in every channel of a
        // `dstChannels` destination (AddChannels folds a wider source at gain times the
        // channel ratio): any finite product does, as +0.0 + -0.0 is +0.0; 0 times inf is NaN.
        bool KeepsSilence(float gain, int dstChannels)
        {
            // The product is tested and not the gain alone: 1e38 is finite, but times 8 channels
            // it overflows a float.
            return std::isfinite(gain * float(std::max(dstChannels, 1)));
        }
    } // namespace

    // Adds `src` at `gain` to what `dst` holds, fitting the channel counts to each other; a caller
    // that wants a plain copy has to zero `dst` first. A gain of 0 touches nothing, not even for a
    // source with NaN in it.
    void AddChannels(float* dst, int dstChannels, const float* src, int srcChannels, unsigned frames, float gain)
    {
        if (gain == 0.0f)
            return;
        if (dstChannels == srcChannels)
        {
            const size_t n = size_t(frames) * size_t(dstChannels);
            size_t i = 0;
            // Four lanes at a time where the two ranges are one or apart: each sample is the
            // same product and sum as one at a time (no fused multiply-add on this target).
            if (src == dst || src + n <= dst || dst + n <= src)
            {
                const __m128 g = _mm_set1_ps(gain);
                for (; i + 4 <= n; i += 4)
                    _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(_mm_loadu_ps(src + i), g)));
            }
            // Finishes the last one to three samples, or does all of them when the ranges partly
            // overlap and four at a time could read values not yet updated.
            for (; i < n; ++i)
                dst[i] += src[i] * gain;
            return;
        }
        // With unequal counts, mono goes to every channel, a mono target gets the average, and a
        // narrower source fills the first channels and leaves the rest. A wider one is folded by
        // index at a reduced share: six into two puts channels 0, 2 and 4 on the left, each at a
        // third of the gain.
        for (unsigned f = 0; f < frames; ++f)
        {
            float* d = dst + size_t(f) * size_t(dstChannels);
            const float* s = src + size_t(f) * size_t(srcChannels);
            if (srcChannels == 1)
                for (int c = 0; c < dstChannels; ++c)
                    d[c] += s[0] * gain;
            else if (dstChannels == 1)
            {
                float sum = 0.0f;
                for (int c = 0; c < srcChannels; ++c)
                    sum += s[c];
                d[0] += sum * gain / float(srcChannels);
            }
            else if (srcChannels < dstChannels)
                for (int c = 0; c < srcChannels; ++c)
                    d[c] += s[c] * gain;
            else
            {
                const float share = gain * float(dstChannels) / float(srcChannels);
                for (int c = 0; c < srcChannels; ++c)
                    d[c % dstChannels] += s[c] * share;
            }
        }
    }

    void SystemState::RenderVoice(ChannelState& voice, float* out, unsigned frames, float scale)
    {
        // A voice heard by a reverb is rendered apart: its frames go on as they are and, at
        // its reverb level and its groups' gain, into the block's reverb send.
        const float send = reverbSendsWanted && !voice.ended && !voice.paused && !voice.isVirtual
                               ? MillibelsToGain(float(std::min(voice.reverb.room, 1000))) * GroupGain(voice.group)
                               : 0.0f;
        // The plain path, with no extra buffer, serves voices that send nothing and blocks for
        // which no send buffer of this size was set up.
        if (send <= 0.0f || reverbSend.size() < size_t(frames) * size_t(outputChannels))
        {
            RenderVoiceFrames(voice, out, frames, scale);
            return;
        }
        const size_t n = size_t(frames) * size_t(outputChannels);
        // Not a member buffer: a voice playing a unit may render other voices inside.
        std::vector<float> own(n, 0.0f);
        // Rendered at scale 1, since the send must not depend on the mix of the connection the
        // voice is heard through; `scale` is applied to the dry part below.
        RenderVoiceFrames(voice, own.data(), frames, 1.0f);
        for (size_t i = 0; i < n; ++i)
        {
            out[i] += own[i] * scale;
            reverbSend[i] += own[i] * send;
        }
    }

    // Full weight within minDistance, none from maxDistance on, and a straight line between: with
    // 10 and 30, a listener at 15 gets 0.75. The division is reached only when the distance lies
    // strictly between the two, so it cannot be by zero even if they are equal or swapped.
    float ReverbWeight(const ReverbState& reverb, const Vector& listener)
    {
        const Vector d{listener.x - reverb.position.x, listener.y - reverb.position.y, listener.z - reverb.position.z};
        const float distance = Length(d);
        if (distance <= reverb.minDistance)
            return 1.0f;
        if (distance >= reverb.maxDistance)
            return 0.0f;
        return (reverb.maxDistance - distance) / (reverb.maxDistance - reverb.minDistance);
    }

    // Has to run once per block before the graph is pulled, because RenderVoice decides by
    // reverbSendsWanted whether to render a voice apart.
    void SystemState::PrepareReverbs()
    {
        reverbSendsWanted = false;
        for (const std::unique_ptr<ReverbState>& reverb : reverbs)
        {
            ReverbState& r = *reverb;
            // New properties are applied here, at the start of a block and before the room is
            // asked whether it is audible.
            if (r.roomChanged)
            {
                r.room.Configure(r.properties, sampleRate);
                r.roomChanged = false;
            }
            // The weight the last block ended on is the one this block starts from, so the level
            // has no jump between blocks. When the listener leaves, nextWeight falls to 0 while
            // weight is still above it, and the sends stay on for that one closing block.
            r.weight = r.nextWeight;
            r.nextWeight = r.active && r.room.Audible() ? ReverbWeight(r, listenerPosition) : 0.0f;
            reverbSendsWanted = reverbSendsWanted || r.weight > 0.0f || r.nextWeight > 0.0f;
        }
    }

    // Gathers one source for all rooms, the voices' sends plus what is wired into the reverb unit,
    // and runs each room that is heard over it. The sends have to be complete by now, which Pull
    // sees to by taking reverb units last.
    void SystemState::ProcessReverbs(const float* in, int inChannels, float* out, int outChannels, unsigned frames)
    {
        if (!reverbSendsWanted)
            return;
        const size_t n = size_t(frames) * size_t(outputChannels);
        std::vector<float> source(n, 0.0f);
        if (reverbSend.size() >= n)
            std::copy(reverbSend.begin(), reverbSend.begin() + long(n), source.begin());
        AddChannels(source.data(), outputChannels, in, inChannels, frames, 1.0f);
        for (const std::unique_ptr<ReverbState>& reverb : reverbs)
        {
            ReverbState& r = *reverb;
            // A room is left out only if it is silent at both ends of the block; one that is just
            // fading in or out still has to run.
            if (r.weight <= 0.0f && r.nextWeight <= 0.0f)
                continue;
            r.room.Process(source.data(), outputChannels, out, outChannels, frames, r.weight, r.nextWeight);
            // A listener who left the reverb hears nothing of it again until back inside:
            // the room starts empty then.
            if (r.nextWeight <= 0.0f)
                r.room.Reset();
        }
    }

    // Narrows the block to the frames [begin, end) in which the voice sounds, renders them from
    // its unit or its sound, then applies a pause or end that fell due. A voice that ran out is
    // only marked here; MixBlock ends it after the walk.
    void SystemState::RenderVoiceFrames(ChannelState& voice, float* out, unsigned frames, float scale)
    {
        // The clock of the block's first frame. MixBlock moves it on after the pull, so all voices
        // of a block measure their delays from the same point.
        const uint64_t clock = dspClock;
        if (voice.ended || voice.paused)
            return;
        unsigned begin = 0, end = frames;
        const int start = int(DelayType::DSPClockStart);
        if (voice.delaySet[start])
        {
            // With the clock at 10000 and 512 frames, a start at 10512 waits for a later block,
            // one at 10100 begins at frame 100, and one already past begins at once. While the
            // start is pending, a pause or end point is left alone too.
            if (voice.delay[start] >= clock + frames)
                return;
            if (voice.delay[start] > clock)
                begin = unsigned(voice.delay[start] - clock);
            voice.delaySet[start] = false;
        }
        bool pauseAfter = false, endAfter = false;
        const int pauseAt = int(DelayType::DSPClockPause);
        const int endAt = int(DelayType::DSPClockEnd);
        // A pause at 10300 in that block cuts it at frame 300. A point before the start is raised
        // to `begin`, so the subtraction does not wrap round and the range is empty, not negative.
        if (voice.delaySet[pauseAt] && voice.delay[pauseAt] < clock + frames)
        {
            end = std::min(end, unsigned(std::max<uint64_t>(voice.delay[pauseAt], clock + begin) - clock));
            pauseAfter = true;
        }
        if (voice.delaySet[endAt] && voice.delay[endAt] < clock + frames)
        {
            end = std::min(end, unsigned(std::max<uint64_t>(voice.delay[endAt], clock + begin) - clock));
            endAfter = true;
        }
        const bool silent = voice.isVirtual;
        const bool loop = (voice.mode & kModeLoopNormal) != 0;
        bool more = true;
        // The unit is pulled even if the voice is virtual or the range is empty, so its own
        // processing keeps pace with the clock. It renders the whole block, and the range is cut
        // out when mixing.
        if (voice.sourceUnit != nullptr)
        {
            int channels = 0;
            const float* in = Pull(*voice.sourceUnit, frames, channels);
            if (!silent && channels > 0)
            {
                VoiceGains g;
                ComputeGains(*this, voice, channels, outputChannels, g);
                ScaleGains(g, scale);
                for (unsigned i = begin; i < end; ++i)
                    MixFrame(g, in + size_t(i) * size_t(channels), out + size_t(i) * size_t(outputChannels));
            }
        }
        else if (voice.sound != nullptr && begin < end)
        {
            SoundState& s = *voice.sound;
            // Source frames per output frame: a 44100 Hz voice at group pitch 1 into 48000 Hz
            // steps by 0.91875.
            double ratio = double(voice.frequency) * double(GroupPitch(voice.group)) / double(sampleRate);
            // Only decoded samples play backwards.
            if (s.kind != SoundKind::Sample && ratio < 0.0)
                ratio = 0.0;
            // A voice at zero pitch holds its place and adds nothing, but does not end.
            if (ratio == 0.0 || !std::isfinite(ratio))
                return;
            VoiceGains g;
            ComputeGains(*this, voice, s.channels, outputChannels, g);
            ScaleGains(g, scale);
            if (s.kind == SoundKind::Sample)
            {
                if (s.frames == 0)
                    more = false;
                else
                {
                    // Held for the whole render, as MixSample reads the sound's data where it
                    // lies.
                    std::lock_guard<std::mutex> guard(s.sampleLock);
                    more = MixSampleAny(s, voice, out, outputChannels, begin, end, ratio, g, loop, silent);
                }
            }
            else if (s.kind == SoundKind::Compressed)
                more = MixEncoded(s, voice, out, outputChannels, begin, end, ratio, g, loop, silent);
            else if (s.stream != nullptr)
                more = MixStream(*s.stream, voice, out, outputChannels, begin, end, ratio, g, loop, silent);
        }
        if (pauseAfter)
        {
            voice.paused = true;
            voice.delaySet[pauseAt] = false;
        }
        // The graph is being walked at this point, and ending a voice could change it.
        if (endAfter || !more)
            voice.finishAfterPass = true;
    }

    // Whether the caller may render this voice without giving it a buffer. A second output would
    // need that buffer, and so would further inputs, which have to be mixed in first; the voice's
    // own source unit does not count, because RenderVoiceFrames pulls it itself.
    bool SystemState::RendersInPlace(const UnitState& unit) const
    {
        if (unit.kind != UnitKind::Voice || unit.voice == nullptr || !unit.active || unit.bypass ||
            unit.processedPass == pass || unit.outputs.size() != 1)
            return false;
        for (const ConnectionState* c : unit.inputs)
            if (c->input != unit.voice->sourceUnit)
                return false;
        return true;
    }

    // Pulls a unit's inputs depth first, sums them in its input buffer and processes that into its
    // output buffer. The pointer returned is to the unit's own buffer, with `channels` set to its
    // width. A unit is processed once per pass, so the buffers of inputs already pulled stay as
    // they are while others are fetched.
    const float* SystemState::Pull(UnitState& unit, unsigned frames, int& channels)
    {
        if (unit.processedPass == pass)
        {
            channels = unit.bufferChannels;
            return unit.buffer.data();
        }
        // Marked before the inputs are pulled, so that a loop in the graph ends in the branch
        // above and does not recurse without end.
        unit.processedPass = pass;
        int outChannels = unit.kind == UnitKind::Voice ? outputChannels : unit.channels;
        // An inactive unit gives silence and does not pull its inputs, so voices reached only
        // through it do not move on.
        if (!unit.active)
        {
            unit.bufferChannels = outChannels > 0 ? outChannels : outputChannels;
            Zero(unit.buffer, unit.bufferZeros, size_t(frames) * size_t(unit.bufferChannels));
            channels = unit.bufferChannels;
            return unit.buffer.data();
        }
        // Pull the inputs first (a custom callback may change the graph: walk a copy).
        const InlineList<ConnectionState*, 16> inputs(unit.inputs);
        struct Pulled
        {
            const float* data;
            int channels;
            float mix;
            // Its frames are all +0.0.
            bool silent;
        };
        InlineList<Pulled, 16> pulled;
        int inChannels = 0;
        // Voices with no units of their own that feed only this unit are mixed straight into
        // its input (their frames are needed nowhere else): one pass over each voice's frames.
        const bool mixesAtOutputWidth =
            unit.kind == UnitKind::Mixer || unit.kind == UnitKind::Output || unit.kind == UnitKind::Voice;
        using Direct = UnitState::DirectVoice;
        // Kept in the unit so that its storage is reused from block to block.
        std::vector<Direct>& direct = unit.directVoices;
        direct.clear();
        // Reverb units are pulled after every other input (and the voices mixed in here):
        // the voices' sends of this block are complete by then.
        InlineList<ConnectionState*, 16> reverbInputs;
        const auto silentOut = [frames](const UnitState& u, int ch)
        { return u.bufferZeros >= size_t(frames) * size_t(ch); };
        for (ConnectionState* c : inputs)
        {
            // The voice's source unit is pulled and mixed at the voice's gains in
            // RenderVoiceFrames; summed here as well, it would be heard twice.
            if (unit.kind == UnitKind::Voice && c->input == unit.voice->sourceUnit)
                continue;
            if (c->input->kind == UnitKind::SfxReverb)
            {
                reverbInputs.push_back(c);
                continue;
            }
            // Only noted at this point: the input buffer these voices are mixed into is sized and
            // zeroed further down.
            if (mixesAtOutputWidth && RendersInPlace(*c->input))
            {
                direct.push_back(Direct{c->input, c->mix});
                continue;
            }
            int ch = 0;
            const float* data = Pull(*c->input, frames, ch);
            pulled.push_back(Pulled{data, ch, c->mix, silentOut(*c->input, ch)});
            inChannels = std::max(inChannels, ch);
        }
        // With no inputs there is no width to take over, and a reverb input's width is not known
        // before its late pull, so the unit's own width, or else the system's, is the least that
        // is used.
        if (inChannels == 0 || !reverbInputs.empty())
            inChannels = std::max(inChannels, outChannels > 0 ? outChannels : outputChannels);
        // These kinds must match mixesAtOutputWidth above: RenderVoice writes frames of the
        // system's output width straight into the input buffer.
        if (unit.kind == UnitKind::Mixer || unit.kind == UnitKind::Output || unit.kind == UnitKind::Voice)
            inChannels = outputChannels;
        const size_t inCount = size_t(frames) * size_t(inChannels);
        Zero(unit.inputBuffer, unit.inputZeros, inCount);
        // Whether the input still holds only the zeros it started from. A silent input added
        // to it changes no bit then, so it is not added.
        bool inputSilent = true;
        const auto add = [&](const float* data, int ch, float mix, bool silent)
        {
            // AddChannels adds nothing at a zero gain.
            if (mix == 0.0f || (inputSilent && silent && KeepsSilence(mix, inChannels)))
                return;
            AddChannels(unit.inputBuffer.data(), inChannels, data, ch, frames, mix);
            inputSilent = false;
        };
        for (const Direct& d : direct)
        {
            UnitState& voiceUnit = *d.voice;
            // Marks the voice's unit as done though its own buffer was not written. That holds
            // because RendersInPlace made sure this unit is the only one it feeds.
            voiceUnit.processedPass = pass;
            voiceUnit.bufferChannels = outputChannels;
            if (d.mix != 0.0f)
            {
                RenderVoice(*voiceUnit.voice, unit.inputBuffer.data(), frames, d.mix);
                inputSilent = false;
            }
        }
        for (const Pulled& p : pulled)
            add(p.data, p.channels, p.mix, p.silent);
        for (ConnectionState* c : reverbInputs)
        {
            int ch = 0;
            const float* data = Pull(*c->input, frames, ch);
            // The pull may have grown another unit's buffers, never this one's input.
            add(data, ch, c->mix, silentOut(*c->input, ch));
        }
        // If nothing was added the known zeros stay known, and the next block need not clear the
        // input again.
        if (!inputSilent)
            unit.inputZeros = 0;
        // A unit with a channel count of 0 takes the width of its input.
        if (outChannels == 0)
            outChannels = inChannels;
        unit.bufferChannels = outChannels;
        const size_t outCount = size_t(frames) * size_t(outChannels);
        // Only sized, not cleared, as each branch below writes or clears the frames itself. The
        // pointer is taken after this, for growing may move the buffer.
        Reserve(unit.buffer, unit.bufferZeros, outCount);
        float* out = unit.buffer.data();
        const float* in = unit.inputBuffer.data();
        // Whatever writes `out` below, other than these helpers, leaves it unknown.
        const auto wrote = [&] { unit.bufferZeros = 0; };
        const auto clear = [&] { Zero(unit.buffer, unit.bufferZeros, outCount); };
        // Hands the input on as the output. Equal widths overwrite every float, so old contents do
        // not matter; unequal ones go through AddChannels, which adds, and so need the fill first.
        auto passThrough = [&]
        {
            // Copied or added into zeros, an input of +0.0 gives +0.0.
            if (inputSilent)
                clear();
            else if (inChannels == outChannels)
            {
                std::memcpy(out, in, outCount * sizeof(float));
                wrote();
            }
            else
            {
                std::fill(out, out + outCount, 0.0f);
                AddChannels(out, outChannels, in, inChannels, frames, 1.0f);
                wrote();
            }
        };
        // A bypassed voice unit goes on to the switch and still renders its voice.
        if (unit.bypass && unit.kind != UnitKind::Voice)
        {
            passThrough();
            channels = outChannels;
            return out;
        }
        switch (unit.kind)
        {
        // The other inputs are laid down first and the voice is added on top, so the order here
        // matters: passThrough overwrites.
        case UnitKind::Voice:
            passThrough();
            if (unit.voice != nullptr)
            {
                RenderVoice(*unit.voice, out, frames);
                wrote();
            }
            break;
        case UnitKind::Mixer:
        {
            passThrough();
            // Only the gain of the unit's own group is applied, and a mixer without a group passes
            // its sum on unchanged.
            const float gain = unit.group != nullptr ? (unit.group->mute ? 0.0f : unit.group->volume) : 1.0f;
            // +0.0 times a finite gain without a sign stays +0.0; a -0.0 volume makes -0.0.
            const bool keepsZeros = std::isfinite(gain) && !std::signbit(gain);
            if (gain != 1.0f && !(keepsZeros && unit.bufferZeros >= outCount))
            {
                for (size_t i = 0; i < outCount; ++i)
                    out[i] *= gain;
                wrote();
            }
            break;
        }
        case UnitKind::Output:
            passThrough();
            break;
        case UnitKind::Lowpass:
            // The filter reads and writes the same channel layout, so with unequal widths the
            // input goes on unfiltered. It runs on a silent input too, as its state may still hold
            // the tail of earlier sound.
            if (inChannels != outChannels)
                passThrough();
            else
            {
                Lowpass(unit, in, out, outChannels, frames, sampleRate);
                wrote();
            }
            break;
        case UnitKind::SfxReverb:
            clear();
            // The system's own reverb unit gives out the reverberation of all rooms and not its
            // dry input. Any other unit of this kind works with a room of its own.
            if (&unit == sfxReverb)
            {
                // It writes only when some reverb is heard.
                if (reverbSendsWanted)
                {
                    ProcessReverbs(in, inChannels, out, outChannels, frames);
                    wrote();
                }
            }
            else if (unit.room != nullptr)
            {
                // An effect in a chain: its input goes on, with the room's reverberation.
                passThrough();
                unit.room->Process(in, inChannels, out, outChannels, frames, 1.0f, 1.0f);
                wrote();
            }
            break;
        case UnitKind::Custom:
            if (unit.description.read != nullptr)
            {
                // A callback that writes nothing then yields silence and not the last block's
                // sound.
                clear();
                const Result r =
                    unit.description.read(&unit.state, unit.inputBuffer.data(), out, frames, inChannels, outChannels);
                // The callback may write into its input as well as its output.
                unit.inputZeros = 0;
                inputSilent = false;
                // On failure the input is passed on as the callback left it, which is why
                // inputSilent was taken back first. On success the output is scanned, so that a
                // silent effect spares the units after it the adding.
                if (r != kOK)
                    passThrough();
                else
                    unit.bufferZeros = AllZeroBits(out, outCount) ? outCount : 0;
            }
            else
                passThrough();
            break;
        }
        channels = outChannels;
        return out;
    }

    // Whether this block is sure to be silence. In doubt it answers false, which costs only a full
    // mix; a wrong true would cut off sound. A paused voice is still in use and counts against it.
    bool SystemState::NothingToMix()
    {
        if (voicesInUse != 0)
            return false;
        for (const std::unique_ptr<ReverbState>& reverb : reverbs)
        {
            const ReverbState& r = *reverb;
            // A room not set up yet may be audible: one mixed block sets it up.
            if (r.roomChanged || r.weight > 0.0f || r.nextWeight > 0.0f)
                return false;
            // The listener may have come into range since the weights were last worked out, and
            // PrepareReverbs does not run on skipped blocks.
            if (r.active && r.room.Audible() && ReverbWeight(r, listenerPosition) > 0.0f)
                return false;
        }
        for (const std::unique_ptr<UnitState>& u : units)
        {
            UnitState& unit = *u;
            // A bypassed unit passes on its inputs, and those are silent if every other unit is.
            if (!unit.active || unit.bypass)
                continue;
            switch (unit.kind)
            {
            case UnitKind::Mixer:
            case UnitKind::Output:
            case UnitKind::Voice:
            case UnitKind::SfxReverb:
                // Sums of their inputs (the reverb unit: of the rooms weighed above).
                continue;
            case UnitKind::Lowpass:
                // Its filter may still ring with an earlier block.
                return false;
            case UnitKind::Custom:
                // Custom units have to say themselves that they are idle; one without that
                // callback is taken to be sounding, and keeps every block mixed in full while it
                // is active.
                if (unit.description.idle == nullptr || !unit.description.idle(&unit.state))
                    return false;
                continue;
            }
        }
        return true;
    }

    // Mixes one block into mixBuffer and moves the clock on by it. The order is fixed: reverb
    // weights, send buffer and the choice of virtual voices come before the pull that uses them,
    // and ending voices comes after it.
    void SystemState::MixBlock(unsigned frames)
    {
        // Clears the flag on every way out, the early return for silence included.
        struct MixingScope
        {
            bool& flag;
            explicit MixingScope(bool& f) : flag(f) { flag = true; }
            ~MixingScope() { flag = false; }
            MixingScope(const MixingScope&) = delete;
            MixingScope& operator=(const MixingScope&) = delete;
        } scope(mixing);
        // mixBuffer holds blockFrames frames, so a larger request is cut to that, and the clock
        // moves on by the cut count.
        frames = std::min(frames, blockFrames);
        if (NothingToMix())
        {
            // An engine with nothing playing pays for no graph walk: the block is silence,
            // and the next block with a voice in it is mixed in full from its first frame.
            Reserve(mixBuffer, mixBufferZeros, size_t(blockFrames) * size_t(outputChannels));
            Zero(mixBuffer, mixBufferZeros, size_t(frames) * size_t(outputChannels));
            // The clock runs through silence as well, so voices scheduled against it start on
            // time. The units get no pull in a skipped block, hence the `skipped` call that tells
            // custom ones how many frames went by.
            dspClock += frames;
            for (const std::unique_ptr<UnitState>& unit : units)
                if (unit->kind == UnitKind::Custom && unit->active && !unit->bypass &&
                    unit->description.skipped != nullptr)
                    unit->description.skipped(&unit->state, frames);
            return;
        }
        // The new number makes every unit's buffer out of date at once, so each is processed
        // afresh when it is first pulled.
        ++pass;
        PrepareReverbs();
        if (reverbSendsWanted)
            reverbSend.assign(size_t(frames) * size_t(outputChannels), 0.0f);
        // Voices beyond the real-voice count play virtually: the least important first. With
        // no voice in use the pool is not walked (a free voice's flags are set anew when it is
        // taken, and no call reads them before).
        std::vector<ChannelState*> audible;
        if (voicesInUse != 0)
            for (ChannelState* voice : channelPool)
            {
                ChannelState* v = voice;
                v->isVirtual = false;
                if (v->inUse && !v->ended && !v->paused)
                    audible.push_back(v);
            }
        if (int(audible.size()) > softwareChannels)
        {
            // Volume and group gain only; the distance of a 3D voice does not enter into the
            // choice.
            auto weight = [&](const ChannelState* v) { return v->mute ? 0.0f : v->volume * GroupGain(v->group); };
            std::stable_sort(audible.begin(), audible.end(),
                             [&](const ChannelState* a, const ChannelState* b)
                             {
                                 // A smaller priority number is more important, and among equals
                                 // the louder voice goes first. The stable sort leaves full ties
                                 // in pool order, so they do not swap places from block to block.
                                 if (a->priority != b->priority)
                                     return a->priority < b->priority;
                                 return weight(a) > weight(b);
                             });
            // With 40 audible voices and 32 real ones, the last 8 turn virtual. A negative count
            // is taken as 0, since cast directly it would become a huge index and leave every
            // voice real.
            for (size_t i = size_t(std::max(softwareChannels, 0)); i < audible.size(); ++i)
                audible[i]->isVirtual = true;
        }
        int channels = 0;
        const float* mixed = Pull(*root, frames, channels);
        // Only the block's frames are written (a paced output writes no more of them): a
        // silent block over zeros writes nothing.
        Reserve(mixBuffer, mixBufferZeros, size_t(blockFrames) * size_t(outputChannels));
        const size_t count = size_t(frames) * size_t(outputChannels);
        // Added at a gain of 1, +0.0 stays +0.0 in any channel count.
        if (root->bufferZeros >= size_t(frames) * size_t(channels))
            Zero(mixBuffer, mixBufferZeros, count);
        else
        {
            std::fill(mixBuffer.begin(), mixBuffer.begin() + long(count), 0.0f);
            AddChannels(mixBuffer.data(), outputChannels, mixed, channels, frames, 1.0f);
            mixBufferZeros = 0;
        }
        dspClock += frames;
        bool streamsPlaying = false;
        if (voicesInUse != 0)
            for (ChannelState* voice : channelPool)
            {
                // The walk is over, so the graph may change now. This comes before the stream
                // check, which then does not count a stream whose voice has just ended.
                if (voice->inUse && voice->finishAfterPass)
                    EndVoice(voice);
                if (voice->inUse && !voice->ended && voice->sound != nullptr && voice->sound->stream != nullptr)
                    streamsPlaying = true;
            }
        // One kick serves all streams, and it comes after their voices have taken this block's
        // frames out of the rings.
        if (streamsPlaying)
            KickStreamThread();
    }
} // namespace ak

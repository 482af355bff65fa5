/*
 * Holds a whole WebM file in memory, lists its frames in one parser pass and decodes VP8 pictures
 * and Vorbis sound from those bytes on demand. WebmMovie::Open reads the bytes, has
 * WebmIndex::Build run the parser with IndexBuilder as its callback, and starts the decoders.
 * ReadPicture walks the video list and decodes sound a little ahead into a queue per track, which
 * TakeAudio empties. Seek moves the places in those lists to a key picture. Frames are kept as
 * offsets into the byte buffer, so the buffer must stay as it was indexed for as long as the movie
 * lives.
 */
#include "platform/media/WebmReader.h"

#include <webm/buffer_reader.h>
#include <webm/callback.h>
#include <webm/webm_parser.h>

#include <vorbis/codec.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace media
{
    namespace
    {
        using webm::Status;

        // Turns the parser's events into a WebmIndex. It depends on file order: a frame is timed
        // with the scale and filed under the tracks seen before it, and one whose track is not
        // known by then is dropped. It holds references only, so the bytes and the index must
        // outlive it.
        class IndexBuilder final : public webm::Callback
        {
          public:
            IndexBuilder(const std::vector<uint8_t>& bytes, WebmIndex& index) : m_Bytes(bytes), m_Index(index) {}

            // The reason of the first refusal made here. It stays empty when the parser itself
            // gives up, and Build then reports the parser's status code.
            std::string error;

            // The parser takes an element's declared size as it stands and reserves the
            // bytes of a string or binary value before reading them: a size the file cannot
            // hold is refused here, before any child or value of it is read.
            Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override
            {
                *action = webm::Action::kRead;
                // A header or segment that begins counts as read, even when its size is wrong:
                // the failure is then in what it holds.
                if (metadata.id == webm::Id::kEbml)
                    sawHeader = true;
                else if (metadata.id == webm::Id::kSegment)
                    sawSegment = true;
                // An element of unknown size, as live recordings write them, declares nothing to
                // compare with the file. Its children are still checked one by one.
                if (metadata.size == webm::kUnknownElementSize)
                    return Status(Status::kOkCompleted);
                // The size is compared with what is left, not added to the start, so a huge
                // declared size cannot wrap round. In a file of 100 bytes, an element at 80 with a
                // header of 8 starts its value at 88: 12 bytes are left, and a declared 90 is
                // refused.
                const uint64_t start = metadata.position + metadata.header_size;
                if (start > m_Bytes.size() || metadata.size > m_Bytes.size() - start)
                    return Fail("not a WebM file (an element declares " + std::to_string(metadata.size) + " bytes, " +
                                std::to_string(start > m_Bytes.size() ? 0 : m_Bytes.size() - start) + " are left)");
                return Status(Status::kOkCompleted);
            }

            Status OnEbml(const webm::ElementMetadata&, const webm::Ebml&) override
            {
                sawHeader = true;
                return Status(Status::kOkCompleted);
            }

            Status OnSegmentBegin(const webm::ElementMetadata&, webm::Action* action) override
            {
                sawSegment = true;
                *action = webm::Action::kRead;
                return Status(Status::kOkCompleted);
            }

            Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
            {
                // The scale is the nanoseconds in one tick, and frame and cue times are multiplied
                // by it. With 0 every picture would fall at time 0, so the file is refused.
                m_Index.timecodeScale = info.timecode_scale.value();
                if (m_Index.timecodeScale == 0)
                    return Fail("the time scale is 0");
                // The duration is in ticks: 5000 at a scale of 1000000 is 5 seconds. A missing,
                // infinite, NaN or non-positive one is ignored, and Open works the length out from
                // the picture count.
                if (info.duration.is_present() && std::isfinite(info.duration.value()) && info.duration.value() > 0)
                    m_Index.durationSeconds = info.duration.value() * double(m_Index.timecodeScale) / 1e9;
                return Status(Status::kOkCompleted);
            }

            Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& track) override
            {
                const uint64_t number = track.track_number.value();
                const std::string& codec = track.codec_id.value();
                // The first video track is the movie's picture; later ones are passed over.
                if (track.track_type.value() == webm::TrackType::kVideo && !m_SawVideo)
                {
                    // Set before the codec is looked at, so a first video track in another codec
                    // is not replaced by a later VP8 one.
                    m_SawVideo = true;
                    if (codec.compare(0, 5, "V_VP8") != 0)
                    {
                        // Not a failure yet: the parse goes on with no video track chosen, and
                        // Build makes the error from this name afterwards.
                        m_Index.otherVideoCodec = CodecName(codec, "V_");
                        return Status(Status::kOkCompleted);
                    }
                    const webm::Video& v = track.video.value();
                    const uint64_t w = v.pixel_width.value(), h = v.pixel_height.value();
                    // Checked while still 64 bits wide, as the narrowing to int below could turn a
                    // huge side into a small one.
                    if (w == 0 || h == 0 || w > uint64_t(kMaxPictureSide) || h > uint64_t(kMaxPictureSide))
                        return Fail("picture size " + std::to_string(w) + "x" + std::to_string(h) + " is outside 1.." +
                                    std::to_string(kMaxPictureSide));
                    m_Index.videoTrack = number;
                    m_Index.width = int(w);
                    m_Index.height = int(h);
                    // Without a display size the picture's own is used, which makes the pixels
                    // square unless only one side was given.
                    m_Index.displayWidth = v.display_width.is_present() ? v.display_width.value() : w;
                    m_Index.displayHeight = v.display_height.is_present() ? v.display_height.value() : h;
                    m_Index.alphaMode = v.alpha_mode.value() != 0;
                    m_Index.defaultDurationNs = track.default_duration.value();
                    if (v.frame_rate.is_present() && std::isfinite(v.frame_rate.value()))
                        m_Index.trackFrameRate = v.frame_rate.value();
                }
                else if (track.track_type.value() == webm::TrackType::kAudio)
                {
                    // Counts each audio track, also those past the limit. Up to the limit this
                    // index is also the track's place in the audio list.
                    const int index = m_AudioTracks++;
                    if (m_Index.audio.size() >= kMaxAudioTracks)
                        return Status(Status::kOkCompleted);
                    // Every audio track is listed, so the ones after a track this reader
                    // cannot decode keep their index.
                    WebmIndex::AudioTrack& entry = m_Index.audio.emplace_back();
                    entry.number = number;
                    if (codec.compare(0, 8, "A_VORBIS") != 0)
                    {
                        m_Index.unsupportedAudio.push_back({index, CodecName(codec, "A_")});
                        return Status(Status::kOkCompleted);
                    }
                    const webm::Audio& a = track.audio.value();
                    const double rate = a.sampling_frequency.value();
                    const uint64_t channels = a.channels.value();
                    // A Vorbis track whose headers do not fit or whose rate or channels are
                    // out of range is passed over: the movie plays without its sound.
                    std::vector<uint8_t> headers[3];
                    // The rate test is written as a negated range so that NaN, which fails each
                    // comparison, is refused as well.
                    if (!SplitVorbisHeaders(track.codec_private.value(), headers) ||
                        !(rate >= 1000 && rate <= 192000) || channels == 0 || channels > 8)
                        return Status(Status::kOkCompleted);
                    // Reached only when the checks have passed. A track that returned earlier
                    // keeps its entry but is not marked, and DecodedAudio then drops its frames.
                    entry.decodable = true;
                    entry.rate = rate;
                    entry.channels = int(channels);
                    entry.language = track.language.is_present() ? track.language.value() : std::string();
                    // Kept whole, since the decoder splits the headers again when the movie is
                    // opened.
                    entry.vorbisPrivate = track.codec_private.value();
                }
                return Status(Status::kOkCompleted);
            }

            Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                                  webm::Action* action) override
            {
                m_ClusterTime = cluster.timecode.value();
                *action = webm::Action::kRead;
                return Status(Status::kOkCompleted);
            }

            Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                      webm::Action* action) override
            {
                m_Track = block.track_number;
                m_BlockTime = block.timecode;
                m_Key = block.is_key_frame;
                m_InGroup = false;
                *action = webm::Action::kRead;
                return Status(Status::kOkCompleted);
            }

            Status OnBlockGroupBegin(const webm::ElementMetadata&, webm::Action* action) override
            {
                m_InGroup = true;
                // Remembers where this group's pictures will start in the list. What applies to
                // them, references and additions, is known only at the group's end, and one block
                // can hold several frames.
                m_GroupVideoStart = m_Index.video.size();
                *action = webm::Action::kRead;
                return Status(Status::kOkCompleted);
            }

            Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
            {
                m_Track = block.track_number;
                m_BlockTime = block.timecode;
                m_Key = false; // known at the group's end: no reference block
                *action = webm::Action::kRead;
                return Status(Status::kOkCompleted);
            }

            Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader,
                           std::uint64_t* bytesRemaining) override
            {
                // Decoding later reads straight from the buffer at this offset without a further
                // check, so the whole frame must lie inside it. The position is tested first to
                // keep the subtraction from wrapping.
                if (metadata.position > m_Bytes.size() || metadata.size > m_Bytes.size() - metadata.position)
                    return Fail("a frame lies past the end of the file");
                if (metadata.size == 0)
                    return Fail("a frame is empty");
                // A block's time is a signed offset from its cluster's. Cluster 1000 and block -20
                // give 980 ticks, which is 0.98 seconds at a scale of 1000000.
                const int64_t ticks = int64_t(m_ClusterTime) + int64_t(m_BlockTime);
                WebmFrame frame;
                frame.track = m_Track;
                // A sum below zero, such as cluster 0 with block -5, becomes 0, so no frame has a
                // negative time.
                frame.timeNs = std::max<int64_t>(0, ticks) * int64_t(m_Index.timecodeScale);
                frame.key = m_Key;
                frame.offset = metadata.position;
                frame.size = metadata.size;
                // Track 0 means that no video track was chosen. Without the second test, blocks
                // numbered 0 would count as pictures in that state.
                if (m_Track == m_Index.videoTrack && m_Index.videoTrack != 0)
                    m_Index.video.push_back(frame);
                else if (WebmIndex::AudioTrack* audio = DecodedAudio(m_Track))
                    audio->frames.push_back(frame);
                // The frame's bytes are stepped over and not copied: the index needs only their
                // place in the file.
                std::uint64_t skipped = 0;
                const Status s = reader->Skip(*bytesRemaining, &skipped);
                *bytesRemaining -= skipped;
                return s;
            }

            Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override
            {
                m_InGroup = false;
                // A block in a group carries no key flag of its own; one that refers to no other
                // block is a key picture. The answer is written to all the pictures the group
                // added.
                const bool key = group.references.empty();
                for (size_t i = m_GroupVideoStart; i < m_Index.video.size(); ++i)
                    m_Index.video[i].key = key;
                // Additions belong to a picture, so a group that added none, such as one of an
                // audio track, is passed over.
                if (m_Index.video.size() > m_GroupVideoStart && group.additions.is_present())
                {
                    // Addition 1 is where WebM keeps the alpha picture, a VP8 frame of its own.
                    // The first non-empty one is taken and tied to the group's last picture.
                    for (const auto& more : group.additions.value().block_mores)
                        if (more.value().id.value() == 1 && !more.value().data.value().empty())
                        {
                            // Taken before the push, so it is the index the new entry is about to
                            // get.
                            m_Index.video.back().alpha = int32_t(m_Index.alphas.size());
                            m_Index.alphas.push_back(more.value().data.value());
                            break;
                        }
                }
                return Status(Status::kOkCompleted);
            }

            Status OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& cue) override
            {
                m_Index.cueTimesNs.push_back(int64_t(cue.time.value() * m_Index.timecodeScale));
                return Status(Status::kOkCompleted);
            }

            bool sawHeader = false, sawSegment = false;

          private:
            // A codec identifier less its kind prefix ("V_VP9" is "VP9"), whole when nothing follows.
            static std::string CodecName(const std::string& codec, const char* prefix)
            {
                // "V_VP9" gives "VP9", while a bare "V_" stays as it is, so the error text does
                // not end up with an empty name.
                return codec.size() > 2 && codec.compare(0, 2, prefix) == 0 ? codec.substr(2) : codec;
            }

            // The audio track a block of `number` belongs to when this reader decodes it.
            WebmIndex::AudioTrack* DecodedAudio(uint64_t number)
            {
                // The first track with the number decides. If that one cannot be decoded, a later
                // track with the same number gets no frames either.
                for (WebmIndex::AudioTrack& track : m_Index.audio)
                    if (track.number == number)
                        return track.decodable ? &track : nullptr;
                return nullptr;
            }

            // Keeps the first reason, which lies nearest to the cause, and returns a status that
            // makes the parser stop.
            Status Fail(const std::string& why)
            {
                if (error.empty())
                    error = why;
                return Status(Status::kInvalidElementValue);
            }

            const std::vector<uint8_t>& m_Bytes;
            WebmIndex& m_Index;
            uint64_t m_ClusterTime = 0;
            uint64_t m_Track = 0;
            int16_t m_BlockTime = 0;
            bool m_Key = false;
            bool m_InGroup = false;
            size_t m_GroupVideoStart = 0;
            bool m_SawVideo = false;
            int m_AudioTracks = 0;
        };

        constexpr int64_t kSecondNs = 1000000000;

        // The rate the first pictures' times give: up to 50 of them, or up to the first at one
        // second, from the first with a non-zero time. 0 when they are too few to tell.
        double EstimateFrameRate(const std::vector<WebmFrame>& video)
        {
            // `read` counts the pictures looked at, and `firstMoving` is the place of the first
            // whose time is not 0. Pictures before it are left out of the measure.
            size_t read = 0, firstMoving = 0;
            int64_t first = 0, last = 0;
            bool moving = false;
            for (const WebmFrame& f : video)
            {
                ++read;
                last = f.timeNs;
                if (!moving && f.timeNs != 0)
                {
                    moving = true;
                    firstMoving = read - 1;
                    first = f.timeNs;
                }
                if (read == 50 || last >= kSecondNs)
                    break;
            }
            // A rate needs two pictures at different times, the last later than the first;
            // anything less gives 0 and leaves the choice to the caller.
            if (!moving || last <= first || read - firstMoving < 2)
                return 0.0;
            // Counts the gaps between pictures, not the pictures. Times of 0, 50 and 100 ms start
            // the measure at 50 ms and leave one gap of 50 ms, which is 20 pictures a second.
            return double(read - firstMoving - 1) * double(kSecondNs) / double(last - first);
        }
    } // namespace

    bool SplitVorbisHeaders(const std::vector<uint8_t>& block, std::vector<uint8_t> headers[3])
    {
        // Xiph lacing: the count of headers minus one (2), then each of the first two sizes as a
        // run of 255s ended by a smaller byte; the third takes what is left.
        if (block.size() < 3 || block[0] != 2)
            return false;
        size_t at = 1;
        uint64_t sizes[2] = {0, 0};
        for (uint64_t& size : sizes)
        {
            // A size of 300 is stored as 255, 45, and one of 255 as 255, 0: the closing byte is
            // needed even when it adds nothing. A run that reaches the end of the block unclosed
            // is refused.
            for (;;)
            {
                if (at >= block.size())
                    return false;
                const uint8_t b = block[at++];
                size += b;
                if (b != 255)
                    break;
            }
        }
        // The first size is tested alone, so that the subtraction in the second test cannot wrap.
        if (sizes[0] > block.size() - at || sizes[1] > block.size() - at - sizes[0])
            return false;
        const size_t third = block.size() - at - size_t(sizes[0]) - size_t(sizes[1]);
        // Vorbis needs all three headers, so an empty one is refused here and not left for the
        // decoder.
        if (sizes[0] == 0 || sizes[1] == 0 || third == 0)
            return false;
        headers[0].assign(block.begin() + ptrdiff_t(at), block.begin() + ptrdiff_t(at + sizes[0]));
        at += size_t(sizes[0]);
        headers[1].assign(block.begin() + ptrdiff_t(at), block.begin() + ptrdiff_t(at + sizes[1]));
        at += size_t(sizes[1]);
        headers[2].assign(block.begin() + ptrdiff_t(at), block.end());
        return true;
    }

    // Tells whether a VP8 frame may go to a decoder for a movie of this size. Only key pictures
    // state a size, so others pass unchecked; a key picture of another size is turned away before
    // the decoder would change its buffers to suit.
    bool Vp8PictureFits(const uint8_t* picture, size_t size, int width, int height)
    {
        if (size < 3)
            return false;
        // The lowest bit of a VP8 frame is 0 for a key picture and 1 for one built on earlier
        // pictures.
        if ((picture[0] & 1) != 0)
            return true; // not a key picture
        // A key picture: 3 bytes of frame tag, the start code, then 14-bit width and height
        // (with 2 bits of scaling each).
        if (size < 10 || picture[3] != 0x9d || picture[4] != 0x01 || picture[5] != 0x2a)
            return false;
        // Low byte first, with the two scaling bits masked off: bytes 0x80 0x42 make 0x4280, and
        // 0x0280 is left, a width of 640.
        const int w = (picture[6] | picture[7] << 8) & 0x3fff;
        const int h = (picture[8] | picture[9] << 8) & 0x3fff;
        return w == width && h == height;
    }

    bool WebmIndex::Build(const std::vector<uint8_t>& bytes, WebmIndex& out, std::string& error)
    {
        out = WebmIndex();
        IndexBuilder builder(bytes, out);
        webm::BufferReader reader(bytes);
        webm::WebmParser parser;
        // One call is enough, as the reader has the whole file at hand.
        const Status status = parser.Feed(&builder, &reader);
        // The missing header and segment are reported before the parser's status, since they say
        // more than a code and the log line is chosen by the reason's text.
        if (!builder.sawHeader)
        {
            error = "not a WebM file (no EBML header)";
            return false;
        }
        if (!builder.sawSegment)
        {
            error = "not a WebM file (no segment)";
            return false;
        }
        if (!status.completed_ok())
        {
            error = !builder.error.empty() ? builder.error
                                           : "not a WebM file (parser status " + std::to_string(int(status.code)) + ")";
            return false;
        }
        if (out.videoTrack == 0)
        {
            error = out.otherVideoCodec.empty() ? "no video track"
                                                : "unsupported video codec '" + out.otherVideoCodec + "'";
            return false;
        }
        if (out.video.empty())
        {
            error = "no pictures";
            return false;
        }
        // The track's own rate, else its default duration's; a rate outside (0, 120] is taken
        // from the first pictures' times instead, and 30 when they cannot tell it either.
        double rate = out.trackFrameRate;
        // A default duration of 40000000 ns is 25 pictures a second.
        if (rate == 0.0 && out.defaultDurationNs > 0)
            rate = 1e9 / double(out.defaultDurationNs);
        // Negated so that NaN falls through to the estimate too. A default duration of 1000000 ns,
        // for example, would mean 1000 pictures a second and is not believed.
        if (!(rate > 0.0 && rate <= 120.0))
            rate = EstimateFrameRate(out.video);
        out.frameRate = rate > 0.0 && std::isfinite(rate) ? rate : 30.0;
        return true;
    }

    namespace webm_audio
    {
        // One Vorbis track's decoder and the sound it decoded that was not taken yet. It stays
        // where it was made: the synthesis state points at the info beside it.
        struct VorbisDecoder
        {
            vorbis_info vi{};
            vorbis_comment vc{};
            vorbis_dsp_state vd{};
            vorbis_block vb{};
            // True only once all four library states are set up. Open clears what it had begun
            // when it fails, so the destructor must then leave them alone.
            bool open = false;
            size_t next = 0; // the next of the track's frames to decode
            // Samples with the channels interleaved, as TakeAudio hands them out.
            std::vector<float> queue;
            // The time in seconds of the queue's first sample, or -1 when nothing was decoded
            // since the start or the last restart.
            double queueTime = -1.0;

            VorbisDecoder() = default;
            VorbisDecoder(const VorbisDecoder&) = delete;
            VorbisDecoder& operator=(const VorbisDecoder&) = delete;
            ~VorbisDecoder()
            {
                if (!open)
                    return;
                // Taken down in the reverse order of setting up, because the block and the
                // synthesis state still refer to the info.
                vorbis_block_clear(&vb);
                vorbis_dsp_clear(&vd);
                vorbis_comment_clear(&vc);
                vorbis_info_clear(&vi);
            }

            bool Open(const std::vector<uint8_t>& codecPrivate)
            {
                std::vector<uint8_t> headers[3];
                if (!SplitVorbisHeaders(codecPrivate, headers))
                    return false;
                vorbis_info_init(&vi);
                vorbis_comment_init(&vc);
                for (int i = 0; i < 3; ++i)
                {
                    ogg_packet p{};
                    p.packet = headers[i].data();
                    p.bytes = long(headers[i].size());
                    // The library accepts the identification header only from a packet marked as
                    // the first of its stream.
                    p.b_o_s = i == 0;
                    p.packetno = i;
                    if (vorbis_synthesis_headerin(&vi, &vc, &p) != 0)
                    {
                        vorbis_comment_clear(&vc);
                        vorbis_info_clear(&vi);
                        return false;
                    }
                }
                // The block is not set up until this has succeeded, so a failure here has only the
                // comment and the info to clear.
                if (vorbis_synthesis_init(&vd, &vi) != 0)
                {
                    vorbis_comment_clear(&vc);
                    vorbis_info_clear(&vi);
                    return false;
                }
                vorbis_block_init(&vd, &vb);
                open = true;
                return true;
            }

            // Decodes the track's frames up to `untilNs`.
            void DecodeUntil(std::vector<uint8_t>& bytes, const std::vector<WebmFrame>& frames, int64_t untilNs)
            {
                while (next < frames.size() && frames[next].timeNs <= untilNs)
                {
                    const WebmFrame& f = frames[next++];
                    ogg_packet p{};
                    p.packet = bytes.data() + f.offset;
                    p.bytes = long(f.size);
                    p.packetno = long(next + 3);
                    // The time is set again for each frame while the queue is empty. The first
                    // packet after a start gives no samples, as Vorbis overlaps each packet with
                    // the one before, so the time ends up as that of the frame whose samples come
                    // first.
                    if (queue.empty())
                        queueTime = double(f.timeNs) / 1e9;
                    // A packet that cannot be decoded adds no sound, and the loop goes on with the
                    // next one.
                    if (vorbis_synthesis(&vb, &p) == 0)
                        vorbis_synthesis_blockin(&vd, &vb);
                    float** pcm = nullptr;
                    int n;
                    // One packet's samples can come in several portions, so they are fetched until
                    // none are left.
                    while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0)
                    {
                        const size_t at = queue.size();
                        queue.resize(at + size_t(n) * size_t(vi.channels));
                        // The library gives one array per channel. In stereo, sample 3 of this
                        // portion goes to places 6 and 7 after `at`.
                        for (int s = 0; s < n; ++s)
                            for (int c = 0; c < vi.channels; ++c)
                                queue[at + size_t(s) * size_t(vi.channels) + size_t(c)] = pcm[c][s];
                        // Reports the samples as used; without it the next call would offer the
                        // same ones again and the loop would not end.
                        vorbis_synthesis_read(&vd, n);
                    }
                }
            }

            // From the first frame at or after `fromNs`, with nothing queued.
            void Restart(const std::vector<WebmFrame>& frames, int64_t fromNs)
            {
                next = 0;
                while (next < frames.size() && frames[next].timeNs < fromNs)
                    ++next;
                queue.clear();
                queueTime = -1.0;
                // Drops the half-finished overlap of the old place, which would otherwise be mixed
                // into the first sound of the new one. The headers stay in force and need not be
                // read again.
                vorbis_synthesis_restart(&vd);
            }
        };
    } // namespace webm_audio

    using webm_audio::VorbisDecoder;

    // Everything a movie owns. The frame lists in `index` point into `bytes` by offset, and
    // `audio` runs parallel to `index.audio`, so neither list may change after Open.
    struct WebmMovie::State
    {
        std::vector<uint8_t> bytes;
        WebmIndex index;
        MovieInfo info;
        vpx_codec_ctx_t video{};
        vpx_codec_ctx_t alpha{};
        // Each is set only after its decoder has started, so the destructor touches no context
        // that was not set up. Open starts the video decoder, and ReadPicture starts the alpha one
        // when a picture first needs it.
        bool videoOpen = false, alphaOpen = false;
        size_t next = 0; // the next video frame to decode
        // One per entry of index.audio; null for a track that is not decoded.
        std::vector<std::unique_ptr<VorbisDecoder>> audio;

        ~State()
        {
            if (videoOpen)
                vpx_codec_destroy(&video);
            if (alphaOpen)
                vpx_codec_destroy(&alpha);
        }

        void DecodeAudioUntil(int64_t untilNs)
        {
            for (size_t t = 0; t < audio.size(); ++t)
                if (audio[t] != nullptr)
                    audio[t]->DecodeUntil(bytes, index.audio[t].frames, untilNs);
        }
    };

    WebmMovie::WebmMovie(std::unique_ptr<State> state) : m_State(std::move(state)) {}
    WebmMovie::~WebmMovie() = default;

    std::unique_ptr<WebmMovie> WebmMovie::Open(std::unique_ptr<ByteSource> source, std::string& error)
    {
        if (source == nullptr)
        {
            error = "no bytes to read";
            return nullptr;
        }
        const int64_t size = source->Size();
        // Tested before the buffer is made, so the size a source claims cannot ask for more than
        // the limit.
        if (size <= 0 || uint64_t(size) > kMaxBytes)
        {
            error = "the file is empty or larger than " + std::to_string(kMaxBytes) + " bytes";
            return nullptr;
        }
        auto s = std::make_unique<State>();
        s->bytes.resize(size_t(size));
        int64_t at = 0;
        // A read may give fewer bytes than asked for, so it is repeated from where it ended. One
        // that gives none or fails ends the opening, and a file cut short is not half indexed.
        while (at < size)
        {
            const int64_t n = source->ReadAt(at, s->bytes.data() + at, size - at);
            if (n <= 0)
            {
                error = "cannot read the file";
                return nullptr;
            }
            at += n;
        }
        if (!WebmIndex::Build(s->bytes, s->index, error))
            return nullptr;
        if (vpx_codec_dec_init(&s->video, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK)
        {
            error = "cannot start the VP8 decoder";
            return nullptr;
        }
        s->videoOpen = true;
        MovieInfo& info = s->info;
        info.width = s->index.width;
        info.height = s->index.height;
        info.frameRate = s->index.frameRate;
        info.frameCount = s->index.video.size();
        // Display over picture size, as a ratio of pixel sides (1:1 when a side is 0).
        const uint64_t num = s->index.displayWidth * uint64_t(s->index.height);
        const uint64_t den = s->index.displayHeight * uint64_t(s->index.width);
        // A 16x16 picture shown at 32x16 gives 512 over 256, and dividing both by 256 leaves 2:1.
        // When a side is 0 or a part is too big for an int, the info keeps the ratio it began
        // with.
        const uint64_t g = num != 0 && den != 0 ? std::gcd(num, den) : 0;
        if (g != 0 && num / g <= uint64_t(INT32_MAX) && den / g <= uint64_t(INT32_MAX))
        {
            info.pixelAspectNum = int(num / g);
            info.pixelAspectDen = int(den / g);
        }
        for (const WebmIndex::SkippedAudio& skipped : s->index.unsupportedAudio)
            info.skippedAudioTracks.push_back({skipped.index, skipped.codec});
        // Without a stated duration, 3 pictures at 20 a second last 0.15 seconds. Build leaves no
        // frame rate of 0 to divide by.
        info.duration = s->index.durationSeconds > 0.0 ? s->index.durationSeconds
                                                       : double(s->index.video.size()) / s->index.frameRate;
        // Every audio track is counted; one this reader does not decode has 0 channels and
        // rate 0 and never gives sound.
        for (const WebmIndex::AudioTrack& entry : s->index.audio)
        {
            AudioTrackInfo track;
            std::unique_ptr<VorbisDecoder> decoder;
            if (entry.decodable)
            {
                decoder = std::make_unique<VorbisDecoder>();
                // A track whose headers the library refuses is not an error: it ends up silent,
                // like one in another codec.
                if (!decoder->Open(entry.vorbisPrivate))
                    decoder.reset();
            }
            if (decoder != nullptr)
            {
                // The decoder's own values are used, not the container's, because they describe
                // the samples that will be queued.
                track.channels = decoder->vi.channels;
                track.sampleRate = int(decoder->vi.rate);
                track.language = entry.language;
            }
            // Both lists grow on each round, with a null decoder where there is no sound, so one
            // track number fits both and the index as well.
            info.audioTracks.push_back(track);
            s->audio.push_back(std::move(decoder));
        }
        return std::unique_ptr<WebmMovie>(new WebmMovie(std::move(s)));
    }

    const MovieInfo& WebmMovie::Info() const
    {
        return m_State->info;
    }

    const WebmIndex& WebmMovie::Index() const
    {
        return m_State->index;
    }

    // Gives the next picture that decodes, passing over those that do not, and queues the sound
    // around it. `kEnd` comes only when the list is used up.
    ReadResult WebmMovie::ReadPicture(Picture& out)
    {
        State& s = *m_State;
        while (s.next < s.index.video.size())
        {
            // The place moves on before decoding, so a damaged picture is not tried again by the
            // next call.
            const WebmFrame& f = s.index.video[s.next++];
            // Sound is decoded to 0.25 seconds past the picture, so for one at 1.0 the queues
            // reach frames starting up to 1.25. It comes before the decoding so that skipped
            // pictures do not hold the sound back.
            s.DecodeAudioUntil(f.timeNs + 250000000);
            if (!Vp8PictureFits(s.bytes.data() + f.offset, f.size, s.info.width, s.info.height) ||
                vpx_codec_decode(&s.video, s.bytes.data() + f.offset, unsigned(f.size), nullptr, 0) != VPX_CODEC_OK)
                continue; // a damaged picture is skipped
            vpx_codec_iter_t iter = nullptr;
            vpx_image_t* img = vpx_codec_get_frame(&s.video, &iter);
            // A frame may decode well and still show nothing, and one not marked as key has had no
            // size check yet. Copying relies on the movie's size and on 8-bit 4:2:0 planes.
            if (img == nullptr || img->fmt != VPX_IMG_FMT_I420 || int(img->d_w) != s.info.width ||
                int(img->d_h) != s.info.height)
                continue;
            // Colour planes have half the size, rounded up: a width of 17 needs 9 colour samples a
            // row.
            const int w = s.info.width, h = s.info.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
            out.width = w;
            out.height = h;
            out.y.resize(size_t(w) * size_t(h));
            out.cb.resize(size_t(cw) * size_t(ch));
            out.cr.resize(size_t(cw) * size_t(ch));
            // Copied row by row, since the decoder's rows can be longer than the picture is wide
            // while the output's are packed.
            for (int r = 0; r < h; ++r)
                std::memcpy(out.y.data() + size_t(r) * size_t(w), img->planes[0] + r * img->stride[0], size_t(w));
            for (int r = 0; r < ch; ++r)
            {
                std::memcpy(out.cb.data() + size_t(r) * size_t(cw), img->planes[1] + r * img->stride[1], size_t(cw));
                std::memcpy(out.cr.data() + size_t(r) * size_t(cw), img->planes[2] + r * img->stride[2], size_t(cw));
            }
            // The caller may pass the same Picture each time, and one without alpha must not keep
            // the plane of the picture before.
            out.alpha.clear();
            if (f.alpha >= 0)
            {
                // If the decoder does not start, the picture goes out without alpha, and the next
                // picture that has one tries again.
                if (!s.alphaOpen && vpx_codec_dec_init(&s.alpha, vpx_codec_vp8_dx(), nullptr, 0) == VPX_CODEC_OK)
                    s.alphaOpen = true;
                const std::vector<uint8_t>& a = s.index.alphas[size_t(f.alpha)];
                if (s.alphaOpen && Vp8PictureFits(a.data(), a.size(), s.info.width, s.info.height) &&
                    vpx_codec_decode(&s.alpha, a.data(), unsigned(a.size()), nullptr, 0) == VPX_CODEC_OK)
                {
                    vpx_codec_iter_t ai = nullptr;
                    vpx_image_t* aimg = vpx_codec_get_frame(&s.alpha, &ai);
                    if (aimg != nullptr && int(aimg->d_w) == w && int(aimg->d_h) == h)
                    {
                        // The alpha values are the brightness plane of the second picture; its
                        // colour planes are ignored.
                        out.alpha.resize(size_t(w) * size_t(h));
                        for (int r = 0; r < h; ++r)
                            std::memcpy(out.alpha.data() + size_t(r) * size_t(w), aimg->planes[0] + r * aimg->stride[0],
                                        size_t(w));
                    }
                }
            }
            out.time = double(f.timeNs) / 1e9;
            // The place in the file's list, one behind `next`. Skipped pictures keep their
            // numbers, so the indexes a caller sees can have gaps.
            out.index = int64_t(s.next - 1);
            return ReadResult::kPicture;
        }
        // Sound may last longer than the pictures, so the rest is queued at the end. Calling again
        // adds nothing, as no frames are left.
        s.DecodeAudioUntil(INT64_MAX);
        return ReadResult::kEnd;
    }

    void WebmMovie::TakeAudio(uint16_t track, std::vector<float>& out, double* time)
    {
        State& s = *m_State;
        out.clear();
        // A number past the end and a track without a decoder are treated alike: no samples and a
        // time of -1.
        VorbisDecoder* decoder = track < s.audio.size() ? s.audio[track].get() : nullptr;
        if (decoder == nullptr)
        {
            if (time != nullptr)
                *time = -1.0;
            return;
        }
        // The time belongs to the samples handed out with it. It is not reset by taking them, so
        // after a take that gave none it says nothing new.
        if (time != nullptr)
            *time = decoder->queueTime;
        // The queue receives the emptied vector, so the sound moves without a copy and the next
        // decoded frame starts the time afresh.
        out.swap(decoder->queue);
    }

    bool WebmMovie::Seek(double seconds)
    {
        State& s = *m_State;
        // A negative time seeks to the start.
        const int64_t target = int64_t(std::max(0.0, seconds) * 1e9);
        size_t key = 0;
        // Finds the last key picture at or before the target, since decoding can begin only there.
        // With keys at 0 and 2 seconds, a seek to 3.5 goes to 2, and the caller reads on from
        // there. The early stop relies on times that do not go back in the list.
        for (size_t i = 0; i < s.index.video.size(); ++i)
        {
            if (s.index.video[i].timeNs > target)
                break;
            if (s.index.video[i].key)
                key = i;
        }
        s.next = key;
        // Sound restarts from the key picture's time, not the target, so that both go on from the
        // same point.
        const int64_t from = s.index.video.empty() ? 0 : s.index.video[key].timeNs;
        for (size_t t = 0; t < s.audio.size(); ++t)
            if (s.audio[t] != nullptr)
                s.audio[t]->Restart(s.index.audio[t].frames, from);
        return true;
    }
} // namespace media

/*
 * Builds complete WebM files in memory, from the inside out: an element needs its payload's size
 * up front, so the innermost bytes are made first and wrapped step by step. The two encoders
 * return bare packets, which a caller wraps in blocks, joins into a movie's cluster body and hands
 * to the function that adds header, track entries and cluster. An encoder that cannot start gives
 * an empty result instead of an error, so a test sees missing packets. Functions share no state
 * and return their bytes by value.
 */
#pragma once
// Hand-built WebM files for tests and benchmarks: EBML elements with 8-byte sizes, the
// blocks' own headers, VP8 pictures from libvpx's encoder, Vorbis tracks from libvorbis's, and
// a one-track movie around a cluster body.
#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport::webm
{
    using Bytes = std::vector<uint8_t>;

    // EBML: an element is its id's bytes, an 8-byte size and the payload.
    inline Bytes Element(uint32_t id, const Bytes& payload)
    {
        Bytes out;
        // Leading zero bytes of the id are dropped, because an EBML id shows its own length in its
        // first byte: 0xA3 gives one byte, 0x4282 gives 42 82. The shift == 0 test keeps one byte
        // even for an id of 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            if ((id >> shift) != 0 || shift == 0)
                out.push_back(uint8_t(id >> shift));
        // 0x01 announces an 8-byte size whose value fills the other 7 bytes, which is why the loop
        // starts at shift 48. A payload of 300 bytes gives 01 00 00 00 00 00 01 2C.
        out.push_back(0x01);
        for (int shift = 48; shift >= 0; shift -= 8)
            out.push_back(uint8_t(uint64_t(payload.size()) >> shift));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
    // The value takes 8 big-endian bytes whatever its size, as EBML allows leading zeros: 2
    // becomes seven zero bytes and 02.
    inline Bytes Uint(uint32_t id, uint64_t v)
    {
        Bytes p;
        for (int shift = 56; shift >= 0; shift -= 8)
            p.push_back(uint8_t(v >> shift));
        return Element(id, p);
    }
    inline Bytes Float(uint32_t id, double v)
    {
        // The double's bits are copied into an integer so that shifting writes them most
        // significant byte first on any host; 1.0 gives 3F F0 and six zero bytes.
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        Bytes p;
        for (int shift = 56; shift >= 0; shift -= 8)
            p.push_back(uint8_t(bits >> shift));
        return Element(id, p);
    }
    // No terminator is written; the element's size ends the text.
    inline Bytes Text(uint32_t id, const std::string& s)
    {
        return Element(id, Bytes(s.begin(), s.end()));
    }
    // Parts keep the order given and an empty one adds nothing, so optional pieces can be passed
    // without a test.
    inline Bytes Cat(std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // A block's own header: track number (1-byte vint), 16-bit time, flags.
    inline Bytes BlockHeader(uint8_t track, int16_t time, uint8_t flags)
    {
        // 0x80 marks a one-byte track number, so tracks must stay below 127: 129 would give 0x81,
        // the same byte as track 1. A negative time goes out in two's complement, -2 as FF FE.
        return Bytes{uint8_t(0x80 | track), uint8_t(uint16_t(time) >> 8), uint8_t(time & 0xFF), flags};
    }

    // `count` VP8 pictures of w x h, each a key picture (any one decodes alone), picture i a
    // flat luma of 40 + 60 i (wrapping) or, with `ramp`, a horizontal ramp.
    inline std::vector<Bytes> EncodeVp8(int count, unsigned w = 16, unsigned h = 16, bool ramp = false)
    {
        vpx_codec_enc_cfg_t cfg;
        vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0);
        cfg.g_w = w;
        cfg.g_h = h;
        // Time counts in thirtieths of a second, so the i and 1 passed to the encoder below place
        // picture i at 30 pictures a second.
        cfg.g_timebase = {1, 30};
        cfg.rc_target_bitrate = 4000;
        vpx_codec_ctx_t codec;
        std::vector<Bytes> frames;
        // Nothing but the configuration exists at this point, so the early return has nothing to
        // free.
        if (vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
            return frames;
        vpx_image_t img;
        vpx_img_alloc(&img, VPX_IMG_FMT_I420, w, h, 1);
        for (int i = 0; i < count; ++i)
        {
            // Rows are reached through the stride, which can be wider than w. Flat pictures run
            // 40, 100, 160, 220, then 280 & 255 = 24. A ramp rises by one per pixel to the right
            // and per row down, and starts 7 higher with each picture.
            for (unsigned r = 0; r < h; ++r)
                for (unsigned x = 0; x < w; ++x)
                    img.planes[0][r * unsigned(img.stride[0]) + x] =
                        uint8_t(ramp ? (x + r + unsigned(i) * 7) & 255 : (40 + 60 * i) & 255);
            // 128 is neutral chroma, leaving the picture grey. I420 halves the chroma height,
            // rounded up: 15 rows of luma need 8 here.
            std::memset(img.planes[1], 128, size_t(img.stride[1]) * ((h + 1) / 2));
            std::memset(img.planes[2], 128, size_t(img.stride[2]) * ((h + 1) / 2));
            vpx_codec_encode(&codec, &img, i, 1, VPX_EFLAG_FORCE_KF, VPX_DL_REALTIME);
            vpx_codec_iter_t iter = nullptr;
            // One encode call can yield packets of several kinds, so only frame packets are kept.
            // Their bytes are copied because the buffer belongs to the encoder and holds good only
            // until its next call.
            while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&codec, &iter))
                if (pkt->kind == VPX_CODEC_CX_FRAME_PKT)
                {
                    const uint8_t* b = static_cast<const uint8_t*>(pkt->data.frame.buf);
                    frames.emplace_back(b, b + pkt->data.frame.sz);
                }
        }
        vpx_img_free(&img);
        vpx_codec_destroy(&codec);
        return frames;
    }

    // Input of Build, whose own video track has number 1; entries in tracksBefore and tracksAfter
    // need other numbers to stay distinct. Blocks in clusterBody are inserted as they stand.
    struct Movie
    {
        uint64_t width = 16, height = 16, defaultDuration = 0;
        std::string videoCodec = "V_VP8";
        // displayWidth decides for both: once it is set, displayHeight is written as well,
        // whatever its value.
        uint64_t displayWidth = 0, displayHeight = 0; // not stated when 0
        double frameRate = 0.0;                       // not stated when 0
        bool alphaMode = false;
        Bytes tracksBefore, tracksAfter; // whole track entries around the movie's video track
        Bytes clusterBody;               // blocks after the cluster's timecode
    };

    // A track entry of another kind (1 video, 2 audio) and codec, numbered `number`;
    // `language` is stated when not empty.
    inline Bytes Track(uint64_t number, uint64_t type, const std::string& codec, const std::string& language = "")
    {
        // The number goes in under two ids, so entries with different numbers differ in both.
        // Unlike VorbisTrack, this entry carries no codec headers and no sound settings.
        Bytes entry = Cat({Uint(0xD7, number), Uint(0x73C5, number), Uint(0x83, type), Text(0x86, codec)});
        if (!language.empty())
            entry = Cat({entry, Text(0x22B59C, language)});
        return Element(0xAE, entry);
    }

    // A Vorbis track's codec-private block (its three headers, Xiph-laced) and its packets, each
    // with the time in milliseconds of its first sample.
    struct VorbisStream
    {
        // Left empty, like packets, when the encoder refuses the channel count or rate.
        Bytes codecPrivate;
        struct Packet
        {
            // 16 bits wide like the time in a block's header, so times hold up to 32,767 ms.
            int16_t timeMs = 0;
            Bytes bytes;
        };
        std::vector<Packet> packets;
    };

    // `seconds` of a `hz` sine of `amplitude` on every channel.
    inline VorbisStream EncodeVorbis(int channels, long rate, double seconds, double hz, float amplitude)
    {
        VorbisStream out;
        vorbis_info vi;
        vorbis_info_init(&vi);
        // On refusal vi is the one thing set up so far, hence the single clear.
        if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0)
        {
            vorbis_info_clear(&vi);
            return out;
        }
        vorbis_comment vc;
        vorbis_comment_init(&vc);
        vorbis_dsp_state vd;
        vorbis_block vb;
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_packet headers[3];
        vorbis_analysis_headerout(&vd, &vc, &headers[0], &headers[1], &headers[2]);
        // Xiph lacing: 2 is the number of headers less one, then come the sizes of the first two
        // as runs of 255 closed by a smaller byte. 300 gives 255 45, and exactly 255 gives 255 0.
        // The third size is what remains of the block.
        out.codecPrivate.push_back(2);
        for (int i = 0; i < 2; ++i)
        {
            long size = headers[i].bytes;
            for (; size >= 255; size -= 255)
                out.codecPrivate.push_back(255);
            out.codecPrivate.push_back(uint8_t(size));
        }
        for (const ogg_packet& h : headers)
            out.codecPrivate.insert(out.codecPrivate.end(), h.packet, h.packet + h.bytes);
        const long total = long(seconds * double(rate));
        int64_t start = 0;
        // Empties the encoder after each write: every finished block is analysed, passed through
        // the bitrate stage and taken out as packets.
        auto drain = [&]
        {
            while (vorbis_analysis_blockout(&vd, &vb) == 1)
            {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                ogg_packet p;
                while (vorbis_bitrate_flushpacket(&vd, &p) == 1)
                {
                    // A granule position counts samples up to a packet's end, so each packet is
                    // stamped with the end of the one before it. At 48000 Hz an earlier end of
                    // 1024 gives 1024 * 1000 / 48000 = 21 ms. The max keeps time from running
                    // backwards.
                    out.packets.push_back({int16_t(start * 1000 / rate), Bytes(p.packet, p.packet + p.bytes)});
                    start = std::max<int64_t>(start, p.granulepos);
                }
            }
        };
        // Samples go in by chunks, 3000 as 1024, 1024 and 952; using at + k as the sample number
        // keeps the sine unbroken between them.
        for (long at = 0; at < total; at += 1024)
        {
            const int n = int(std::min<long>(1024, total - at));
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < n; ++k)
                    buffer[c][k] = amplitude * float(std::sin(2.0 * M_PI * hz * double(at + k) / double(rate)));
            vorbis_analysis_wrote(&vd, n);
            drain();
        }
        // Writing 0 samples tells libvorbis that the input has ended; without it the tail would
        // stay inside the encoder.
        vorbis_analysis_wrote(&vd, 0);
        drain();
        // The block refers to the analysis state and that state to vi, so vi is cleared last.
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        return out;
    }

    // A Vorbis track entry numbered `number` over `stream`'s headers.
    inline Bytes VorbisTrack(uint64_t number, const VorbisStream& stream, int channels, double rate,
                             const std::string& language = "")
    {
        // Channels and rate are not read from the stream's headers, so pass the values it was
        // encoded with.
        Bytes entry = Cat({Uint(0xD7, number), Uint(0x73C5, number), Uint(0x83, 2), Text(0x86, "A_VORBIS"),
                           Element(0x63A2, stream.codecPrivate),
                           Element(0xE1, Cat({Float(0xB5, rate), Uint(0x9F, uint64_t(channels))}))});
        if (!language.empty())
            entry = Cat({entry, Text(0x22B59C, language)});
        return Element(0xAE, entry);
    }

    inline Bytes Build(const Movie& m)
    {
        const Bytes header = Element(0x1A45DFA3, Cat({Text(0x4282, "webm"), Uint(0x4287, 2), Uint(0x4285, 2)}));
        Bytes video = Cat({Uint(0xB0, m.width), Uint(0xBA, m.height)});
        if (m.alphaMode)
            video = Cat({video, Uint(0x53C0, 1)});
        if (m.displayWidth != 0)
            video = Cat({video, Uint(0x54B0, m.displayWidth), Uint(0x54BA, m.displayHeight)});
        if (m.frameRate != 0.0)
            video = Cat({video, Float(0x2383E3, m.frameRate)});
        Bytes entry =
            Cat({Uint(0xD7, 1), Uint(0x73C5, 1), Uint(0x83, 1), Text(0x86, m.videoCodec), Element(0xE0, video)});
        if (m.defaultDuration != 0)
            entry = Cat({entry, Uint(0x23E383, m.defaultDuration)});
        // One tick is 1,000,000 nanoseconds, so block times count milliseconds, the unit of
        // VorbisStream's packets.
        const Bytes info = Element(0x1549A966, Uint(0x2AD7B1, 1000000));
        const Bytes tracks = Element(0x1654AE6B, Cat({m.tracksBefore, Element(0xAE, entry), m.tracksAfter}));
        // The cluster starts at 0, so a block's relative time is also its time in the movie.
        const Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 0), m.clusterBody}));
        return Cat({header, Element(0x18538067, Cat({info, tracks, cluster}))});
    }

    // Flag 0x80 marks a key frame and leaves lacing off, so the frame runs to the element's end.
    // With another track number it wraps sound packets too.
    inline Bytes Simple(int16_t time, const Bytes& frame, uint8_t track = 1)
    {
        return Element(0xA3, Cat({BlockHeader(track, time, 0x80), frame}));
    }
} // namespace testsupport::webm

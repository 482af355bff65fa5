/*
 * Reads a project file into a plain summary, and builds such files from generated pictures.
 * Reading goes from the outer block to JSON, then to each frame record, and from each picture's
 * text through base64 and another block to a PNG header; the first failure ends it with an error
 * message. Writing runs the same layers in reverse, so both directions depend on one block layout:
 * a four-byte length in the machine's own byte order, then a gzip stream. The functions share no
 * mutable state and can be called in any order.
 */
#pragma once
// Tests only: reads a studio project file without any of the studio's code, so that a test
// of the writer does not trust the reader it would share with it. zlib for the gzip
// stream, RapidJSON for the records, a base64 decoder of its own, and only the IHDR chunk
// of each PNG. It also writes project files of its own (long projects of line art) for the
// end-to-end cases. Header-only.
#include <rapidjson/document.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport
{
    // What one stored picture turned out to be. A picture that unpacks but is not a PNG keeps its
    // byte count, with `png` false and the size 0 x 0.
    struct ProbedPicture
    {
        // Rests on the signature and the place of IHDR only, so it is also true for a PNG whose
        // image data cannot be inflated.
        bool png = false;
        uint32_t width = 0, height = 0;
        // Size after base64 and gzip are undone, not the size in the project file.
        size_t bytes = 0;
    };

    // Check `error` first: on a failure the fields read before it keep their values and the later
    // ones keep their defaults.
    struct ProbedProject
    {
        std::string error; // empty when the file read
        // The count the file declares; it is not compared with the records found, so a test can
        // see the two differ.
        int64_t frameCount = -1;
        // Set once every frame record has been read, so it stays 0 after a bad frame even if
        // `images` already holds earlier ones.
        size_t framesListed = 0;
        // Entry i of `images`, `thumbnails` and `indices` belongs to the same frame record, as the
        // three grow together.
        std::vector<ProbedPicture> images, thumbnails;
        // Each frame record's "index" (-2 when it has none that is a whole number).
        std::vector<int64_t> indices;
        ProbedPicture background;
        std::string soundFile;
    };

    namespace projectprobe
    {
        // Gathers six bits per character and emits a byte whenever eight are waiting. For "bm8=",
        // 'b' (27) and 'm' (38) give 1766 in 12 bits; shifting off 4 leaves 110, 'n', and '8' then
        // completes 'o'.
        inline bool Base64(const std::string& s, std::vector<uint8_t>& out)
        {
            static const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            out.clear();
            if (s.size() % 4)
                return false;
            uint32_t acc = 0;
            int bits = 0;
            for (size_t i = 0; i < s.size(); ++i)
            {
                // Padding ends the data; the fewer than eight bits still waiting are filler and
                // are dropped.
                if (s[i] == '=')
                    break;
                const size_t v = a.find(s[i]);
                if (v == std::string::npos)
                    return false;
                // Old bits run off the top of the 32-bit accumulator harmlessly: at most 12 are
                // pending, and the cast to a byte cuts away those already emitted.
                acc = acc << 6 | uint32_t(v);
                bits += 6;
                if (bits >= 8)
                {
                    bits -= 8;
                    out.push_back(uint8_t(acc >> bits));
                }
            }
            return true;
        }

        // The data of "<int32 length><gzip stream>", checked against the length.
        inline bool Block(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
        {
            out.clear();
            if (in.size() < 4)
                return false;
            uint32_t n;
            std::memcpy(&n, in.data(), 4);
            out.resize(n);
            z_stream z{};
            // 31 is the largest window (15) plus 16, which makes zlib expect a gzip wrapper
            // instead of its own.
            if (inflateInit2(&z, 31) != Z_OK)
                return false;
            z.next_in = const_cast<Bytef*>(in.data() + 4);
            z.avail_in = uInt(in.size() - 4);
            // An empty vector may have a null data pointer, which inflate refuses even with no
            // room to fill; the spare byte gives it a valid address, so a block of length 0 can
            // succeed.
            uint8_t spare;
            z.next_out = n ? out.data() : &spare;
            z.avail_out = n ? uInt(n) : 0;
            const int rc = inflate(&z, Z_FINISH);
            // All three must hold: the stream ended, it gave exactly the declared length, and no
            // input follows it. A stream longer than declared runs out of room and does not reach
            // its end.
            const bool ok = rc == Z_STREAM_END && z.total_out == n && z.avail_in == 0;
            inflateEnd(&z);
            return ok;
        }

        inline ProbedPicture Png(const std::vector<uint8_t>& b)
        {
            ProbedPicture p;
            p.bytes = b.size();
            static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of type,
            // then two 4-byte sizes.
            if (b.size() < 24 || std::memcmp(b.data(), sig, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
                return p;
            p.png = true;
            // PNG numbers are big-endian, so 00 00 01 90 reads as 400.
            p.width = uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19];
            p.height = uint32_t(b[20]) << 24 | uint32_t(b[21]) << 16 | uint32_t(b[22]) << 8 | b[23];
            return p;
        }

        // False means the member is absent, is no string, or does not unpack. Content that unpacks
        // but is no PNG still returns true, with `out.png` false.
        inline bool Picture(const rapidjson::Value& object, const char* key, ProbedPicture& out)
        {
            auto it = object.FindMember(key);
            if (it == object.MemberEnd() || !it->value.IsString())
                return false;
            std::vector<uint8_t> block, png;
            if (!Base64(it->value.GetString(), block) || !Block(block, png))
                return false;
            out = Png(png);
            return true;
        }
    } // namespace projectprobe

    inline ProbedProject ProbeProjectFile(const std::vector<uint8_t>& file)
    {
        ProbedProject p;
        std::vector<uint8_t> json;
        // The comma expressions below set the message and then return the same `p`.
        if (!projectprobe::Block(file, json))
            return p.error = "not a length-prefixed gzip block", p;
        rapidjson::Document d;
        d.Parse(reinterpret_cast<const char*>(json.data()), json.size());
        if (d.HasParseError() || !d.IsObject())
            return p.error = "not a JSON object", p;
        if (!d.HasMember("frameCount") || !d["frameCount"].IsInt())
            return p.error = "no frameCount", p;
        p.frameCount = d["frameCount"].GetInt();
        if (!d.HasMember("frames") || !d["frames"].IsArray())
            return p.error = "no frames", p;
        for (const auto& f : d["frames"].GetArray())
        {
            // Each frame is a JSON string that itself holds a JSON object, so it needs a second
            // parse into a document of its own.
            rapidjson::Document fd;
            if (!f.IsString() || fd.Parse(f.GetString()).HasParseError() || !fd.IsObject())
                return p.error = "a frame record is no JSON object", p;
            ProbedPicture image, thumbnail;
            if (!projectprobe::Picture(fd, "image", image) || !projectprobe::Picture(fd, "thumbnail", thumbnail))
                return p.error = "a frame picture is no base64 block", p;
            p.images.push_back(image);
            p.thumbnails.push_back(thumbnail);
            p.indices.push_back(fd.HasMember("index") && fd["index"].IsInt64() ? fd["index"].GetInt64() : -2);
        }
        p.framesListed = p.images.size();
        // The background member is required, but its block may be empty, which gives 0 bytes and
        // `png` false.
        if (!projectprobe::Picture(d, "background", p.background))
            return p.error = "the background is no base64 block", p;
        // Optional: a missing or non-string sound file reads the same as an empty name.
        if (d.HasMember("soundFile") && d["soundFile"].IsString())
            p.soundFile = d["soundFile"].GetString();
        return p;
    }

    namespace projectprobe
    {
        // Packs three bytes into 24 bits and cuts them into four characters; missing bytes count
        // as zero and their places become '='. The two bytes "no" give "bm8=".
        inline std::string EncodeBase64(const std::vector<uint8_t>& in)
        {
            static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string out;
            out.reserve((in.size() + 2) / 3 * 4);
            for (size_t i = 0; i < in.size(); i += 3)
            {
                const uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0) |
                                   (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0);
                out += a[v >> 18 & 63];
                out += a[v >> 12 & 63];
                out += i + 1 < in.size() ? a[v >> 6 & 63] : '=';
                out += i + 2 < in.size() ? a[v & 63] : '=';
            }
            return out;
        }

        // "<int32 length><gzip stream>" of the bytes.
        inline std::vector<uint8_t> MakeBlock(const std::vector<uint8_t>& data)
        {
            // The output must fit in one deflate call: four bytes for the length, zlib's worst
            // case, and 32 more because a gzip wrapper is larger than the zlib one.
            std::vector<uint8_t> out(4 + compressBound(uLong(data.size())) + 32);
            const uint32_t n = uint32_t(data.size());
            std::memcpy(out.data(), &n, 4);
            z_stream z{};
            deflateInit2(&z, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
            z.next_in = const_cast<Bytef*>(data.data());
            z.avail_in = uInt(data.size());
            z.next_out = out.data() + 4;
            z.avail_out = uInt(out.size() - 4);
            deflate(&z, Z_FINISH);
            // The total has to be read while the stream is still open; it trims the buffer to the
            // bytes written.
            out.resize(4 + z.total_out);
            deflateEnd(&z);
            return out;
        }

        // Appends length, type, body and checksum, both numbers big-endian. `type` must have at
        // least four characters.
        inline void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body)
        {
            for (int s = 24; s >= 0; s -= 8)
                png.push_back(uint8_t(body.size() >> s));
            // Marked after the length, because the checksum covers the type and the body but not
            // the length, which itself counts the body alone.
            const size_t at = png.size();
            png.insert(png.end(), type, type + 4);
            png.insert(png.end(), body.begin(), body.end());
            const uint32_t crc = uint32_t(crc32(0, png.data() + at, uInt(body.size() + 4)));
            for (int s = 24; s >= 0; s -= 8)
                png.push_back(uint8_t(crc >> s));
        }

        // Line art: a white RGBA picture crossed by a black band whose place follows `variant`;
        // with `inflates` false its image data stops inflating at its first block (every chunk
        // and check around it sound).
        inline std::vector<uint8_t> LineArtPng(uint32_t width, uint32_t height, uint32_t variant, bool inflates = true)
        {
            std::vector<uint8_t> rows;
            rows.reserve(size_t(height) * (1 + 4 * size_t(width)));
            // `height` must not be 0, as it is the divisor here. At height 225, variant 7 starts
            // at 259 % 225 = 34.
            const uint32_t band = (variant * 37) % height;
            for (uint32_t y = 0; y < height; ++y)
            {
                // Each PNG row starts with a filter byte; 0 means the pixels are stored as they
                // are.
                rows.push_back(0);
                for (uint32_t x = 0; x < width; ++x)
                {
                    // The band climbs one row every four columns and wraps round the height. One
                    // that starts near the end is cut thinner: at height 225, variant 6 starts at
                    // 222 and gets rows 222 to 224 instead of six.
                    const bool ink = (y + x / 4) % height >= band && (y + x / 4) % height < band + 6;
                    const uint8_t v = ink ? 0 : 255;
                    rows.insert(rows.end(), {v, v, v, 255});
                }
            }
            std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            std::vector<uint8_t> header;
            for (uint32_t v : {width, height})
                for (int s = 24; s >= 0; s -= 8)
                    header.push_back(uint8_t(v >> s));
            // Eight bits per channel, colour type 6 (RGBA), then the standard compression and
            // filter methods and no interlacing.
            header.insert(header.end(), {8, 6, 0, 0, 0});
            Chunk(png, "IHDR", header);
            uLongf size = compressBound(uLong(rows.size()));
            std::vector<uint8_t> data(size);
            // `size` goes in as the buffer's capacity and comes back as the length used. Image
            // data takes a zlib wrapper, not the gzip one of the blocks.
            compress2(data.data(), &size, rows.data(), uLong(rows.size()), 1);
            data.resize(size);
            // Index 2 is the first byte after the two-byte zlib header. The change comes before
            // the chunk is built, so the checksum is taken over the altered data and still
            // matches.
            if (!inflates)
                data[2] = 0xFF; // a final block of the reserved type
            Chunk(png, "IDAT", data);
            Chunk(png, "IEND", {});
            return png;
        }

        // Escapes quotes and backslashes only, so the text must hold no control characters.
        // {"index":0} becomes "{\"index\":0}".
        inline std::string Quoted(const std::string& s)
        {
            std::string out = "\"";
            for (char c : s)
            {
                if (c == '"' || c == '\\')
                    out += '\\';
                out += c;
            }
            return out + "\"";
        }
    } // namespace projectprobe

    // A project file of `frames` frames of line art at width x height with 400 x 225 thumbnails
    // (ten drawings in turn), whose record says `declared` frames; frame `damaged` (1-based, 0
    // for none) stores a picture that is no PNG, frame `notInflating` a PNG whose image data
    // does not inflate.
    inline std::vector<uint8_t> MakeProjectFile(int64_t frames, int64_t declared, uint32_t width, uint32_t height,
                                                int64_t damaged = 0, int64_t notInflating = 0)
    {
        using namespace projectprobe;
        // Each drawing is compressed and encoded once and then reused, so a long project costs
        // mostly string copying; frame 11 shows the same picture as frame 1.
        std::vector<std::string> images, thumbnails;
        for (uint32_t v = 0; v < 10; ++v)
        {
            images.push_back(EncodeBase64(MakeBlock(LineArtPng(width, height, v))));
            thumbnails.push_back(EncodeBase64(MakeBlock(LineArtPng(400, 225, v))));
        }
        // Properly wrapped, so the probe reads the frame without an error and reports 6 bytes and
        // no PNG.
        const std::string broken = EncodeBase64(MakeBlock({'n', 'o', ' ', 'P', 'N', 'G'}));
        // The probe reports this one as a PNG of full size, since it looks no further than the
        // header.
        const std::string uninflating = EncodeBase64(MakeBlock(LineArtPng(width, height, 0, false)));
        std::string json = "{\"frameCount\":" + std::to_string(declared) + ",\"frames\":[";
        for (int64_t i = 0; i < frames; ++i)
        {
            // The index counts from 0 but `damaged` and `notInflating` from 1, so damaged = 3 hits
            // the record with index 2, and 0 matches none. If both name one frame, `damaged` wins.
            // The thumbnail stays intact in either case.
            const std::string record = "{\"index\":" + std::to_string(i) + ",\"image\":\"" +
                                       (i + 1 == damaged        ? broken
                                        : i + 1 == notInflating ? uninflating
                                                                : images[size_t(i % 10)]) +
                                       "\",\"imageBytes\":[],\"thumbnail\":\"" + thumbnails[size_t(i % 10)] + "\"}";
            json += (i ? "," : "") + Quoted(record);
        }
        // The background is a real block of length 0, not an empty string, which would be too
        // short to hold a length.
        json += "],\"background\":\"" + EncodeBase64(MakeBlock({})) + "\",\"soundFile\":\"\"}";
        return MakeBlock(std::vector<uint8_t>(json.begin(), json.end()));
    }
} // namespace testsupport

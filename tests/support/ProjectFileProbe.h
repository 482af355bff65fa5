#pragma once
// Tests only: reads a studio project file without any of the studio's code, so that a test
// of the writer does not trust the reader it would share with it. zlib for the gzip
// stream, RapidJSON for the records, a base64 decoder of its own, and only the IHDR chunk
// of each PNG. Header-only.
#include <rapidjson/document.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport
{
    struct ProbedPicture
    {
        bool png = false;
        uint32_t width = 0, height = 0;
        size_t bytes = 0;
    };

    struct ProbedProject
    {
        std::string error; // empty when the file read
        int64_t frameCount = -1;
        size_t framesListed = 0;
        std::vector<ProbedPicture> images, thumbnails;
        ProbedPicture background;
        std::string soundFile;
    };

    namespace projectprobe
    {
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
                if (s[i] == '=')
                    break;
                const size_t v = a.find(s[i]);
                if (v == std::string::npos)
                    return false;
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
            if (inflateInit2(&z, 31) != Z_OK)
                return false;
            z.next_in = const_cast<Bytef*>(in.data() + 4);
            z.avail_in = uInt(in.size() - 4);
            uint8_t spare;
            z.next_out = n ? out.data() : &spare;
            z.avail_out = n ? uInt(n) : 0;
            const int rc = inflate(&z, Z_FINISH);
            const bool ok = rc == Z_STREAM_END && z.total_out == n && z.avail_in == 0;
            inflateEnd(&z);
            return ok;
        }

        inline ProbedPicture Png(const std::vector<uint8_t>& b)
        {
            ProbedPicture p;
            p.bytes = b.size();
            static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            if (b.size() < 24 || std::memcmp(b.data(), sig, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
                return p;
            p.png = true;
            p.width = uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19];
            p.height = uint32_t(b[20]) << 24 | uint32_t(b[21]) << 16 | uint32_t(b[22]) << 8 | b[23];
            return p;
        }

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
            rapidjson::Document fd;
            if (!f.IsString() || fd.Parse(f.GetString()).HasParseError() || !fd.IsObject())
                return p.error = "a frame record is no JSON object", p;
            ProbedPicture image, thumbnail;
            if (!projectprobe::Picture(fd, "image", image) || !projectprobe::Picture(fd, "thumbnail", thumbnail))
                return p.error = "a frame picture is no base64 block", p;
            p.images.push_back(image);
            p.thumbnails.push_back(thumbnail);
        }
        p.framesListed = p.images.size();
        if (!projectprobe::Picture(d, "background", p.background))
            return p.error = "the background is no base64 block", p;
        if (d.HasMember("soundFile") && d["soundFile"].IsString())
            p.soundFile = d["soundFile"].GetString();
        return p;
    }
} // namespace testsupport

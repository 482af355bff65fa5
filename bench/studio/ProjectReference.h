/*
 * Converts in memory between PNG bytes and the project format, in both directions. Saving gzips a
 * picture behind a 4-byte length, turns that block into base64, stores it in a small JSON record,
 * and gzips the outer document the same way; opening undoes those layers in reverse order. PNG
 * encoding is a separate step that takes raw pixels, and its result is what the save expects as
 * input. The functions keep no state between calls apart from constant lookup tables, and the
 * decoding ones report bad input by returning false.
 */
#pragma once
// Benchmarks only: the references a project open and save are measured against, doing the
// same work on the same bytes on one thread with the plain libraries and none of the studio's
// code: zlib for the gzip blocks, RapidJSON for the records, a base64 coder of its own, and
// (for the save) libpng at the studio's own encoder settings.
#include <png.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace benchref
{
    // Stops at the first '=' or at n, and fails on a character outside the alphabet, line breaks
    // included. When it fails, out keeps the bytes decoded so far.
    inline bool Base64Decode(const char* s, size_t n, std::vector<uint8_t>& out)
    {
        // Built once, on the first call. Entries left at -1 mark characters that aren't base64
        // digits.
        static const auto table = []
        {
            std::vector<int8_t> t(256, -1);
            const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 64; ++i)
                t[uint8_t(a[i])] = int8_t(i);
            return t;
        }();
        out.clear();
        out.reserve(n / 4 * 3);
        uint32_t acc = 0;
        int bits = 0;
        for (size_t i = 0; i < n && s[i] != '='; ++i)
        {
            const int v = table[uint8_t(s[i])];
            if (v < 0)
                return false;
            acc = acc << 6 | uint32_t(v);
            bits += 6;
            // A byte is ready once 8 bits are pending. For "TWFu", T=19 and W=22 give 12 bits,
            // 1238; shifting right by 4 yields 77, 'M', and 4 bits wait for the next digit. Older
            // bits left in acc are cut off by the uint8_t cast.
            if (bits >= 8)
            {
                bits -= 8;
                out.push_back(uint8_t(acc >> bits));
            }
        }
        return true;
    }

    inline std::string Base64Encode(const std::vector<uint8_t>& in)
    {
        static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        out.reserve((in.size() + 2) / 3 * 4);
        for (size_t i = 0; i < in.size(); i += 3)
        {
            // Missing bytes of a short last group count as zero. A lone 77 becomes 77 << 16, whose
            // digits are 19 and 16, so the output is "TQ==".
            const uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0) |
                               (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0);
            out += a[v >> 18 & 63];
            out += a[v >> 12 & 63];
            out += i + 1 < in.size() ? a[v >> 6 & 63] : '=';
            out += i + 2 < in.size() ? a[v & 63] : '=';
        }
        return out;
    }

    // "<int32 length><gzip stream>" inflated.
    inline bool Gunzip(const uint8_t* block, size_t size, std::vector<uint8_t>& out)
    {
        if (size < 4)
            return false;
        uint32_t n;
        std::memcpy(&n, block, 4);
        out.resize(n);
        // 31 is the largest window, 15, plus 16, which makes zlib expect a gzip header and trailer
        // instead of its own.
        z_stream z{};
        if (inflateInit2(&z, 31) != Z_OK)
            return false;
        // inflate rejects a null output pointer, and an empty vector may give one, so a block of
        // declared length 0 gets this address with no room to write.
        uint8_t spare;
        z.next_in = const_cast<Bytef*>(block + 4);
        z.avail_in = uInt(size - 4);
        z.next_out = n ? out.data() : &spare;
        z.avail_out = uInt(n);
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        // Both tests are needed: a stream longer than the declared length never reaches its end in
        // the single call, and a shorter one ends with total_out below n.
        return rc == Z_STREAM_END && z.total_out == n;
    }

    inline std::vector<uint8_t> Gzip(const void* data, size_t size, int level)
    {
        // compressBound allows for zlib's smaller wrapper; the extra 32 bytes cover the gzip
        // header and trailer, so one deflate call with Z_FINISH has room to complete.
        std::vector<uint8_t> out(4 + compressBound(uLong(size)) + 32);
        const uint32_t n = uint32_t(size);
        std::memcpy(out.data(), &n, 4);
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        z.avail_in = uInt(size);
        z.next_out = out.data() + 4;
        z.avail_out = uInt(out.size() - 4);
        deflate(&z, Z_FINISH);
        out.resize(4 + z.total_out);
        deflateEnd(&z);
        return out;
    }

    // What an open reads: every frame's picture and thumbnail, and the background, as PNG bytes.
    struct ReadProject
    {
        // Both lists share the frame index.
        std::vector<std::vector<uint8_t>> images, thumbnails;
        std::vector<uint8_t> background;
    };

    // A missing or non-string member is a failure, while an empty string is a valid absent picture
    // and leaves png empty.
    inline bool Picture(const rapidjson::Value& object, const char* key, std::vector<uint8_t>& png)
    {
        auto it = object.FindMember(key);
        if (it == object.MemberEnd() || !it->value.IsString())
            return false;
        std::vector<uint8_t> block;
        return Base64Decode(it->value.GetString(), it->value.GetStringLength(), block) &&
               (block.empty() ? (png.clear(), true) : Gunzip(block.data(), block.size(), png));
    }

    // gunzip + JSON + base64 + gunzip, on the calling thread.
    inline bool Open(const std::vector<uint8_t>& file, ReadProject& out)
    {
        std::vector<uint8_t> json;
        if (!Gunzip(file.data(), file.size(), json))
            return false;
        rapidjson::Document d;
        // The length is passed because the inflated bytes have no terminating zero.
        d.Parse(reinterpret_cast<const char*>(json.data()), json.size());
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("frames") || !d["frames"].IsArray())
            return false;
        const auto frames = d["frames"].GetArray();
        out.images.resize(frames.Size());
        out.thumbnails.resize(frames.Size());
        for (rapidjson::SizeType i = 0; i < frames.Size(); ++i)
        {
            // Each array element is a string that itself holds JSON, so it needs a second parse.
            rapidjson::Document f;
            f.Parse(frames[i].GetString(), frames[i].GetStringLength());
            if (f.HasParseError() || !Picture(f, "image", out.images[i]) || !Picture(f, "thumbnail", out.thumbnails[i]))
                return false;
        }
        return Picture(d, "background", out.background);
    }

    // libpng at the studio's encoder settings (level 1, libpng's default row filters), RGBA rows
    // bottom first as the studio's canvas holds them.
    inline std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
    {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back here; the caller then gets an empty vector.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return {};
        }
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t n)
            {
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + n);
            },
            nullptr);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // PNG stores the top row first, so rows are taken from the end of the buffer: with height
        // 3, y = 0 writes row 2.
        for (uint32_t y = 0; y < height; ++y)
            png_write_row(png, rgba.data() + size_t(height - 1 - y) * width * 4);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }

    // The project file's bytes from PNGs on one thread: every picture gzipped and base64'd into
    // its frame record, the record's JSON gzipped whole.
    inline std::vector<uint8_t> Save(const std::vector<std::vector<uint8_t>>& images,
                                     const std::vector<std::vector<uint8_t>>& thumbnails, int level)
    {
        // thumbnails must have at least as many entries as images, since the loop below indexes
        // both by the image count.
        rapidjson::StringBuffer outer;
        rapidjson::Writer<rapidjson::StringBuffer> w(outer);
        w.StartObject();
        w.Key("frameCount");
        w.Int(int(images.size()));
        w.Key("frames");
        w.StartArray();
        for (size_t i = 0; i < images.size(); ++i)
        {
            const std::string image = Base64Encode(Gzip(images[i].data(), images[i].size(), level));
            const std::string thumbnail = Base64Encode(Gzip(thumbnails[i].data(), thumbnails[i].size(), level));
            rapidjson::StringBuffer inner;
            rapidjson::Writer<rapidjson::StringBuffer> f(inner);
            f.StartObject();
            f.Key("index");
            f.Int(int(i));
            f.Key("image");
            f.String(image.data(), rapidjson::SizeType(image.size()));
            f.Key("imageBytes");
            f.StartArray();
            f.EndArray();
            f.Key("thumbnail");
            f.String(thumbnail.data(), rapidjson::SizeType(thumbnail.size()));
            f.EndObject();
            // Written as a string, not a nested object, so the writer escapes the record's quotes;
            // Open relies on this form.
            w.String(inner.GetString(), rapidjson::SizeType(inner.GetSize()));
        }
        w.EndArray();
        // No bytes still give a length of 0 and a complete gzip stream, so the text isn't empty
        // and Open inflates it to an empty background.
        const std::string background = Base64Encode(Gzip(nullptr, 0, level));
        w.Key("background");
        w.String(background.data(), rapidjson::SizeType(background.size()));
        w.Key("soundFile");
        w.String("");
        w.EndObject();
        return Gzip(outer.GetString(), outer.GetSize(), level);
    }
} // namespace benchref

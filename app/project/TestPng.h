#pragma once
// Tests only: small PNGs that the project reader's checks take (signature, IHDR, IDAT, IEND,
// every CRC right), one white pixel, carrying a tag in a text chunk so that pictures differ and
// a test can tell them apart.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace studio::test
{
    inline void AppendPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body)
    {
        const uint32_t n = uint32_t(body.size());
        for (int s = 24; s >= 0; s -= 8)
            png.push_back(uint8_t(n >> s));
        const size_t typeAt = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), png.data() + typeAt, uInt(4 + body.size())));
        for (int s = 24; s >= 0; s -= 8)
            png.push_back(uint8_t(crc >> s));
    }

    // A width x height RGBA PNG of white pixels with `tag` in a tEXt chunk.
    inline std::vector<uint8_t> TaggedPng(const std::string& tag, uint32_t width = 1, uint32_t height = 1)
    {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<uint8_t> header;
        for (uint32_t v : {width, height})
            for (int s = 24; s >= 0; s -= 8)
                header.push_back(uint8_t(v >> s));
        header.insert(header.end(), {8, 6, 0, 0, 0});
        AppendPngChunk(png, "IHDR", header);
        std::vector<uint8_t> text = {'t', 'a', 'g', 0};
        text.insert(text.end(), tag.begin(), tag.end());
        AppendPngChunk(png, "tEXt", text);
        std::vector<uint8_t> rows;
        for (uint32_t y = 0; y < height; ++y)
        {
            rows.push_back(0);
            rows.insert(rows.end(), size_t(width) * 4, 0xFF);
        }
        uLongf size = compressBound(uLong(rows.size()));
        std::vector<uint8_t> data(size);
        compress(data.data(), &size, rows.data(), uLong(rows.size()));
        data.resize(size);
        AppendPngChunk(png, "IDAT", data);
        AppendPngChunk(png, "IEND", {});
        return png;
    }
} // namespace studio::test

#pragma once
// What the image fuzz targets run, shared with the test that writes their seeds: PNG and
// JPEG bytes decoded the way textures load them (bottom row first, in the loaders'
// formats), with a side limit that keeps a fuzzing process within its memory.
//
// Test and fuzz support only.

#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <string>
#include <utility>
#include <vector>

namespace ImageFuzz
{
    constexpr uint32_t kFuzzMaxSide = 2048;

    template <class Decoder> void Decode(const uint8_t* data, size_t size, int32_t format, size_t pixelBytes)
    {
        MemoryReadStream stream{data, size};
        Decoder decoder;
        decoder.SetMaxSide(kFuzzMaxSide);
        decoder.Open(&stream, ReadFromMemoryStream);
        if (decoder.IsFailed())
            return;
        std::vector<uint8_t> pixels(size_t(decoder.GetWidth()) * decoder.GetHeight() * pixelBytes);
        decoder.Decode(pixels.data(), size_t(decoder.GetWidth()) * pixelBytes, true, format);
    }

    inline void DecodePng(const uint8_t* data, size_t size)
    {
        Decode<PngDecoder>(data, size, kImageDecodeARGB32, 4);
    }
    inline void DecodeJpeg(const uint8_t* data, size_t size)
    {
        Decode<JpegDecoder>(data, size, kImageDecodeRGB24, 3);
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds(bool png)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        const uint32_t sizes[][2] = {{1, 1}, {7, 5}, {16, 16}};
        for (const auto& s : sizes)
        {
            std::vector<uint8_t> pixels(size_t(s[0]) * s[1] * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t(i * 37);
            dynamic_array<uint8_t> out(kMemTempAlloc);
            if (png)
                WritePngToCallback(pixels.data(), s[0], s[1], size_t(s[0]) * 4, 4, &out, AppendToByteArray);
            else
                WriteJpegToCallback(pixels.data(), s[0], s[1], size_t(s[0]) * 3, 50, &out, AppendToByteArray);
            seeds.emplace_back(std::to_string(s[0]) + "x" + std::to_string(s[1]),
                               std::vector<uint8_t>(out.begin(), out.end()));
        }
        return seeds;
    }
} // namespace ImageFuzz

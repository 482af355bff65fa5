#pragma once
// What the image fuzz targets run, shared with the test that writes their seeds: PNG and
// JPEG bytes decoded the way textures load them (bottom row first, in the loaders'
// formats), and any bytes loaded into one reused Texture2D as LoadImage does, with a side
// limit that keeps a fuzzing process within its memory.
//
// Test and fuzz support only.

#include "Modules/ImageConversion/ImageConversion.h"
#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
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
    // PNG bytes read a row at a time, as the video export reads drawings; true when every row
    // came, in turn.
    inline bool DecodePngRows(const uint8_t* data, size_t size)
    {
        MemoryReadStream stream{data, size};
        PngDecoder decoder;
        decoder.SetMaxSide(kFuzzMaxSide);
        decoder.Open(&stream, ReadFromMemoryStream);
        if (decoder.IsFailed())
            return false;
        struct Count
        {
            uint32_t next = 0;
            bool inTurn = true;
            static void Take(void* user, uint32_t y, const uint8_t*)
            {
                Count& c = *static_cast<Count*>(user);
                c.inTurn = c.inTurn && y == c.next;
                ++c.next;
            }
        } count;
        std::vector<uint8_t> row(size_t(decoder.GetWidth()) * 4);
        const uint32_t height = decoder.GetHeight();
        decoder.DecodeRows(row.data(), &Count::Take, &count, kImageDecodeRGBA32);
        return !decoder.IsFailed() && count.inTurn && count.next == height;
    }
    inline void DecodeJpeg(const uint8_t* data, size_t size)
    {
        Decode<JpegDecoder>(data, size, kImageDecodeRGB24, 3);
    }

    // Loads into one texture kept between inputs (so same-sized inputs reuse its storage);
    // true when the texture holds pixels of the size it reports afterwards. Sides are limited
    // by the device's maximum texture size (the fuzz program sets it to kFuzzMaxSide).
    inline bool LoadIntoTexture(const uint8_t* data, size_t size)
    {
        static Texture2D* s_Texture = []
        {
            RegisterObjectModelClasses();
            RegisterTextureClasses();
            return Object::Produce<Texture2D>();
        }();
        if (!LoadImageIntoTexture(*s_Texture, data, size, 0, false))
            return false;
        ImageReference view;
        const SharedTextureData* pixels = s_Texture->GetSharedTextureData();
        return pixels != nullptr && s_Texture->GetImageReference(view, 0, 0) &&
               view.GetWidth() == s_Texture->GetDataWidth() && view.GetHeight() == s_Texture->GetDataHeight();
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

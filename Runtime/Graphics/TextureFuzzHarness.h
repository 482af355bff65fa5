#pragma once
// What the stored-texture fuzz target runs, shared with the test that writes and replays
// its corpus: the first byte picks the texture kind (Texture2D, Cubemap, Texture3D,
// Texture2DArray, CubemapArray), the rest is read by that kind's plain reader, woken, and
// its pixels read back (the load-time checks and every reader must stay inside the data).
// Also the seeds.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/CubemapArrayTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

namespace TextureFuzz
{
    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterTextureClasses();
    }

    inline const Kolvi::Type* KindType(uint8_t kind)
    {
        switch (kind % 5)
        {
        case 0:
            return TypeOf<Texture2D>();
        case 1:
            return TypeOf<Cubemap>();
        case 2:
            return TypeOf<Texture3D>();
        case 3:
            return TypeOf<Texture2DArray>();
        default:
            return TypeOf<CubemapArray>();
        }
    }

    // The read-back buffer is the harness's own: a stored size far beyond any input's data
    // (a crunched or empty texture claims any size) would make it exhaust memory, not the
    // engine. Above this many pixels the read-back is skipped.
    constexpr uint64_t kMaxReadBackPixels = uint64_t(1) << 22;

    inline uint64_t PixelCount(int width, int height, int depth)
    {
        return uint64_t(std::max(width, 1)) * uint64_t(std::max(height, 1)) * uint64_t(std::max(depth, 1));
    }

    inline void ReadStoredTexture(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < 1)
            return;
        Object* object = Object::Produce(KindType(data[0]));
        std::vector<uint8_t> bytes(data + 1, data + size);
        ReadObjectFromVector(*object, bytes);
        object->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (Texture2D* texture = dynamic_kolvi_object_cast<Texture2D>(object))
        {
            const uint64_t count = PixelCount(texture->GetDataWidth(), texture->GetDataHeight(), 1);
            if (count <= kMaxReadBackPixels)
            {
                std::vector<ColorRGBA32> pixels(count);
                for (int mip = 0; mip < texture->GetMipmapCount(); ++mip)
                    texture->GetPixels32(mip, pixels.data(), pixels.size());
            }
            texture->GetPixel(0, 1, 1);
            texture->RebuildMipMap();
        }
        else if (CPUStorageTexture* layered = dynamic_kolvi_object_cast<CPUStorageTexture>(object))
        {
            const uint64_t count = PixelCount(layered->GetDataWidth(), layered->GetDataHeight(), layered->GetDepth());
            if (count <= kMaxReadBackPixels)
            {
                std::vector<ColorRGBAf> pixels(count);
                layered->GetPixels(pixels.data(), pixels.size(), 0);
            }
            layered->RebuildMipMaps();
        }
        Object::DestroyAndFree(object);
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> StoredTextureSeeds()
    {
        Setup();
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        auto add = [&](const char* name, uint8_t kind, Object* object)
        {
            std::vector<uint8_t> bytes(1, kind);
            std::vector<uint8_t> stored;
            WriteObjectToVector(*object, stored);
            bytes.insert(bytes.end(), stored.begin(), stored.end());
            seeds.emplace_back(name, std::move(bytes));
            Object::DestroyAndFree(object);
        };
        Texture2D* plain = Object::Produce<Texture2D>();
        plain->InitTexture(5, 3, kTexFormatRGBA32, kTextureCreationMipChain);
        add("texture2d-rgba32-mips", 0, plain);
        Texture2D* packed = Object::Produce<Texture2D>();
        packed->InitTexture(4, 4, kTexFormatRGB565, 0);
        add("texture2d-rgb565", 0, packed);
        Texture2D* floats = Object::Produce<Texture2D>();
        floats->InitTexture(2, 2, kTexFormatRGBFloat, 0);
        add("texture2d-rgbfloat", 0, floats);
        Cubemap* cube = Object::Produce<Cubemap>();
        cube->InitTextureFromGraphicsFormat(2, 2, kFormatRGBA8_UNorm, kTextureCreationMipChain);
        add("cubemap", 1, cube);
        Texture3D* volume = Object::Produce<Texture3D>();
        volume->InitTexture(2, 2, 2, kFormatR8_UNorm, 1, -1);
        add("volume", 2, volume);
        return seeds;
    }
} // namespace TextureFuzz

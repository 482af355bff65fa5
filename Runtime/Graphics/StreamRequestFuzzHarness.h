#pragma once
// What the stream-request fuzz target runs, shared with the test that writes and replays
// its corpus: a texture whose pixels lie in a resource file asks for its upload, and the
// stored record (offset and size) and the file's bytes come from the input. The record is
// checked against the texture's header and the file, the range read into the upload ring
// and handed to a null device: nothing may read outside the file or the ring.
//
// Input: a 16-byte header, then the resource file's bytes.
//   [0] kind (even: Texture2D, odd: Cubemap)   [1] texture format   [2] mip count (0: full chain)
//   [3] mips asked to skip   [4..5] width   [6..7] height (little-endian, 1..256)
//   [8..11] stored offset   [12..15] stored size
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace StreamRequestFuzz
{
    constexpr size_t kHeaderSize = 16;

    // The data folder the stored path is relative to, and the file in it.
    constexpr const char* kResourceName = "sharedassets0.resource";
    inline const std::string& DataFolder()
    {
        static const std::string path = "/tmp/kolvi-stream-request-" + std::to_string(getpid());
        return path;
    }
    inline std::string ResourcePath()
    {
        return DataFolder() + "/" + kResourceName;
    }

    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        static TestFileServices s_Services;
        s_Services.Acquire();
    }

    inline uint32_t Read32(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    inline void Run(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < kHeaderSize)
            return;
        mkdir(DataFolder().c_str(), 0700);
        const ScopedCurrentDirectory dataFolder(DataFolder().c_str());
        {
            FILE* file = fopen(ResourcePath().c_str(), "wb");
            if (file == nullptr)
                return;
            if (size > kHeaderSize)
                fwrite(data + kHeaderSize, 1, size - kHeaderSize, file);
            fclose(file);
        }
        const bool cube = (data[0] & 1) != 0;
        const int width = 1 + ((data[4] | data[5] << 8) & 255);
        const int height = cube ? width : 1 + ((data[6] | data[7] << 8) & 255);
        Texture2D* texture = cube ? static_cast<Texture2D*>(Object::Produce<Cubemap>()) : Object::Produce<Texture2D>();
        const uint32_t flags = data[2] != 1 ? kTextureCreationMipChain : kTextureCreationNone;
        const int mipCount = data[2] <= 1 ? -1 : int(data[2]);
        const bool made = cube
                              ? static_cast<Cubemap*>(texture)->InitTextureFromGraphicsFormat(
                                    width, height, GetTextureGraphicsFormat(TextureFormat(data[1]), 0), flags, mipCount)
                              : texture->InitTexture(width, height, TextureFormat(data[1]), flags, 1, mipCount);
        if (made)
        {
            StreamingInfo info;
            info.path = kResourceName;
            info.offset = Read32(data + 8);
            info.size = Read32(data + 12);
            texture->SetStreamData(info);
            texture->SetIsReadable(false);
            const AsyncUploadHandle handle = QueueAsyncTextureUpload(*texture, data[3] & 15, false);
            if (!handle.IsNull())
            {
                static GfxDeviceNull s_Device;
                GetAsyncUploadManager().WaitForUpload(s_Device, handle.request, handle.version, AsyncUploadSettings());
            }
        }
        Object::DestroyAndFree(texture);
    }

    // Header and file of one request.
    inline std::vector<uint8_t> Input(uint8_t kind, TextureFormat format, uint8_t mips, int width, int height,
                                      uint32_t offset, uint32_t storedSize, const std::vector<uint8_t>& file)
    {
        std::vector<uint8_t> bytes = {kind, uint8_t(format), mips, 0, uint8_t(width - 1), 0, uint8_t(height - 1), 0};
        for (uint32_t v : {offset, storedSize})
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(v >> (8 * i)));
        bytes.insert(bytes.end(), file.begin(), file.end());
        return bytes;
    }

    inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        std::vector<uint8_t> file(256);
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = uint8_t(i * 13 + 1);
        // 4 x 4 RGBA without mips: 64 bytes at 16.
        seeds.emplace_back("texture2d-rgba32", Input(0, kTexFormatRGBA32, 1, 4, 4, 16, 64, file));
        // 4 x 4 RGBA with its chain (64 + 16 + 4), a mip asked to skip.
        std::vector<uint8_t> chained = Input(0, kTexFormatRGBA32, 0, 4, 4, 0, 84, file);
        chained[3] = 1;
        seeds.emplace_back("texture2d-rgba32-mips", chained);
        // 8 x 8 PVRTC 4 bpp: 32 bytes.
        seeds.emplace_back("texture2d-pvrtc", Input(0, TextureFormat(33), 1, 8, 8, 0, 32, file));
        // A 2 x 2 RGBA cube: six faces of 16 bytes.
        seeds.emplace_back("cubemap-rgba32", Input(1, kTexFormatRGBA32, 1, 2, 2, 8, 96, file));
        // A range past the end of the file: refused before anything is read.
        seeds.emplace_back("past-the-end", Input(0, kTexFormatRGBA32, 1, 4, 4, 250, 64, file));
        return seeds;
    }
} // namespace StreamRequestFuzz

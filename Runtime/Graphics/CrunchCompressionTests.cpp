// Decrunching through the decoder kit: which levels are unpacked where, the block format the
// stream names, and every failure freeing what it took with its own message. A kit of the
// tests' own stands in for a decoder (this machine has none).
#include "Runtime/Graphics/CrunchCompression.h"

#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "platform/texcodecs/CrunchKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    const uint8_t kStream[16] = {'C', 'R', 'N', 'S', 't', 'r', 'e', 'a', 'm'};

    // Unpacks level l of image i as rows of bytes of value 16 * l + i, as many block rows as the
    // stream's level has; refuses levels above 15, as a decoder does.
    class RecordingCrunchKit : public texcodecs::CrunchKit
    {
      public:
        struct Unpack
        {
            uint32_t level;
            uint32_t rowPitch;
            uint32_t destinationSize;
            std::vector<void*> destinations;
        };

        texcodecs::CrunchTextureInfo info;
        int faces = 1;
        bool infoFails = false;
        int failAtLevel = -1;
        bool endFails = false;
        uint32_t infoStructSize = 0;
        std::vector<Unpack> unpacks;
        int begun = 0;
        int ended = 0;

        RecordingCrunchKit(uint32_t width, uint32_t height, uint32_t formatCode, uint32_t bytesPerBlock)
        {
            info.width = width;
            info.height = height;
            info.format = formatCode;
            info.bytesPerBlock = bytesPerBlock;
            info.userData0 = 1;
        }

        void* BeginUnpacking(const void* data, uint32_t size) override
        {
            ++begun;
            return data == kStream && size == sizeof(kStream) ? this : nullptr;
        }
        bool GetTextureInfo(const void*, uint32_t, texcodecs::CrunchTextureInfo& out) override
        {
            infoStructSize = out.structSize;
            if (infoFails)
                return false;
            out = info;
            return true;
        }
        bool UnpackLevel(void* context, void* const* destinations, uint32_t destinationSize, uint32_t rowPitch,
                         uint32_t level) override
        {
            if (context != this || level > 15 || int(level) == failAtLevel)
                return false;
            unpacks.push_back(
                {level, rowPitch, destinationSize, std::vector<void*>(destinations, destinations + faces)});
            const uint32_t h = std::max(info.height >> level, 1u);
            const size_t bytes = size_t(rowPitch) * size_t((h + 3) / 4);
            for (int i = 0; i < faces; ++i)
                std::memset(destinations[i], int(16 * level + uint32_t(i)), bytes);
            return true;
        }
        bool EndUnpacking(void* context) override
        {
            ++ended;
            return context == this && !endFails;
        }
    };

    struct Decrunched
    {
        uint8_t* data = nullptr;
        uint64_t size = sizeof(kStream);
        TextureFormat format = kTexFormatDXT5Crunched;
        ~Decrunched()
        {
            if (data != nullptr)
                KOLVI_FREE(kMemTempAlloc, data);
        }
    };

    void Decrunch(Decrunched& out, int mipCount, int width, int height, int images, int firstMip)
    {
        out.data =
            DecompressCrunch(kStream, out.size, out.format, mipCount, width, height, images, kMemTempAlloc, firstMip);
    }

    // No decoder on this machine: every stream fails at its information.
    TEST(CrunchCompression, WithoutADecoderEveryStreamFailsAtItsInformation)
    {
        GfxLogCapture log;
        Decrunched out;
        Decrunch(out, 1, 8, 8, 1, 0);
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(1, log.Count("Failed getting crunch texture info."));
        EXPECT_EQ(kTexFormatDXT5Crunched, out.format);
    }

    TEST(CrunchCompression, AStreamFromAnOlderEncoderIsRefused)
    {
        RecordingCrunchKit kit(8, 8, 2, 16);
        kit.info.userData0 = 0;
        texcodecs::ScopedCrunchKit installed(&kit);
        GfxLogCapture log;
        Decrunched out;
        Decrunch(out, 1, 8, 8, 1, 0);
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(1, log.Count("The texture could not be loaded because it has been encoded with an older version of "
                               "Crunch. This can happen when loading AssetBundles containing Crunch-compressed "
                               "textures built with Kolvi version prior to 2017.3"));
        EXPECT_TRUE(kit.unpacks.empty());
        EXPECT_EQ(kit.begun, kit.ended); // the context ends on the failure too
        EXPECT_EQ(40u, kit.infoStructSize);
    }

    // The chain from level 2 of a 256 x 256 DXT5 stream: levels 2 to 8 one after another,
    // each unpacked with a row pitch of its blocks.
    TEST(CrunchCompression, UnpacksTheChainFromTheFirstLevelAsked)
    {
        RecordingCrunchKit kit(256, 256, 2, 16);
        texcodecs::ScopedCrunchKit installed(&kit);
        Decrunched out;
        Decrunch(out, 9, 256, 256, 1, 2);
        ASSERT_NE(nullptr, out.data);
        EXPECT_EQ(kTexFormatDXT5, out.format);
        EXPECT_EQ(CalculateCompleteImageSize(64, 64, kTexFormatDXT5), out.size);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(out.data) % 16);
        ASSERT_EQ(7u, kit.unpacks.size());
        uint64_t offset = 0;
        for (size_t i = 0; i < kit.unpacks.size(); ++i)
        {
            const RecordingCrunchKit::Unpack& unpack = kit.unpacks[i];
            const int side = std::max(64 >> int(i), 1);
            SCOPED_TRACE(side);
            EXPECT_EQ(uint32_t(2 + i), unpack.level);
            EXPECT_EQ(uint32_t(16 * ((side + 3) / 4)), unpack.rowPitch);
            EXPECT_EQ(UINT32_MAX, unpack.destinationSize);
            EXPECT_EQ(out.data + offset, unpack.destinations[0]);
            EXPECT_EQ(uint8_t(16 * unpack.level), out.data[offset]);
            offset += CalculateImageSize(side, side, kTexFormatDXT5);
        }
        EXPECT_EQ(out.size, offset);
        EXPECT_EQ(1, kit.ended);
    }

    TEST(CrunchCompression, AFirstLevelPastTheChainUnpacksNothingButGivesTheBuffer)
    {
        RecordingCrunchKit kit(64, 64, 0, 8);
        texcodecs::ScopedCrunchKit installed(&kit);
        Decrunched out;
        Decrunch(out, 7, 64, 64, 1, 7);
        ASSERT_NE(nullptr, out.data);
        EXPECT_TRUE(kit.unpacks.empty());
        EXPECT_EQ(kTexFormatDXT1, out.format);
        EXPECT_EQ(CalculateCompleteImageSize(1, 1, kTexFormatDXT1), out.size); // from the last level
    }

    TEST(CrunchCompression, ACubemapStreamGivesSixChainsOneAfterAnother)
    {
        RecordingCrunchKit kit(16, 16, 10, 8);
        kit.faces = 6;
        texcodecs::ScopedCrunchKit installed(&kit);
        Decrunched out;
        Decrunch(out, 5, 16, 16, 6, 0);
        ASSERT_NE(nullptr, out.data);
        EXPECT_EQ(kTexFormatETC_RGB4, out.format);
        const uint64_t chain = CalculateCompleteImageSize(16, 16, kTexFormatETC_RGB4);
        EXPECT_EQ(chain * 6, out.size);
        ASSERT_EQ(5u, kit.unpacks.size());
        uint64_t within = 0;
        for (const RecordingCrunchKit::Unpack& unpack : kit.unpacks)
        {
            for (int face = 0; face < 6; ++face)
            {
                EXPECT_EQ(out.data + chain * uint64_t(face) + within, unpack.destinations[size_t(face)]);
                EXPECT_EQ(uint8_t(16 * unpack.level + uint32_t(face)), out.data[chain * uint64_t(face) + within]);
            }
            const int side = std::max(16 >> int(unpack.level), 1);
            within += CalculateImageSize(side, side, kTexFormatETC_RGB4);
        }
    }

    // The kit's format codes: the block format each names and the bytes of one of its blocks.
    TEST(CrunchCompression, FormatCodesNameTheBlockFormatAndRowPitch)
    {
        const struct
        {
            uint32_t code;
            TextureFormat format;
            uint32_t rowPitchOf8Wide;
        } kCases[] = {
            {0, kTexFormatDXT1, 16},      {1, kTexFormatDXT3, 32},        {2, kTexFormatDXT5, 32},
            {10, kTexFormatETC_RGB4, 16}, {12, kTexFormatETC2_RGBA8, 32},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.code);
            RecordingCrunchKit kit(8, 8, c.code, 16);
            texcodecs::ScopedCrunchKit installed(&kit);
            Decrunched out;
            Decrunch(out, 1, 8, 8, 1, 0);
            ASSERT_NE(nullptr, out.data);
            EXPECT_EQ(c.format, out.format);
            ASSERT_EQ(1u, kit.unpacks.size());
            EXPECT_EQ(c.rowPitchOf8Wide, kit.unpacks[0].rowPitch);
        }
    }

    // A code the engine has no block format for leaves the caller's (crunched) format, whose
    // images take no bytes: the kit is never let write rows into them.
    TEST(CrunchCompression, AnUnknownFormatCodeKeepsTheFormatAndWritesNothing)
    {
        for (uint32_t code : {5u, 9u, 11u})
        {
            SCOPED_TRACE(code);
            RecordingCrunchKit kit(8, 8, code, 16);
            texcodecs::ScopedCrunchKit installed(&kit);
            GfxLogCapture log;
            Decrunched out;
            Decrunch(out, 1, 8, 8, 1, 0);
            EXPECT_EQ(kTexFormatDXT5Crunched, out.format);
            EXPECT_TRUE(kit.unpacks.empty());
            EXPECT_EQ(nullptr, out.data);
            EXPECT_EQ(1, log.Count("Failed unpacking crunch mip level."));
        }
    }

    TEST(CrunchCompression, FailuresFreeTheBufferWithTheirOwnMessage)
    {
        const struct
        {
            const char* what;
            int failAtLevel;
            bool endFails;
            int mipCount;
            const char* message;
        } kCases[] = {
            {"a level the kit refuses", 3, false, 9, "Failed unpacking crunch mip level."},
            {"levels above 15", -1, false, 17, "Failed unpacking crunch mip level."},
            {"the end", -1, true, 9, "Failed crunch end."},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.what);
            // 65536 wide: a chain of 17 levels.
            RecordingCrunchKit kit(65536, 1, 2, 16);
            kit.failAtLevel = c.failAtLevel;
            kit.endFails = c.endFails;
            texcodecs::ScopedCrunchKit installed(&kit);
            GfxLogCapture log;
            Decrunched out;
            Decrunch(out, c.mipCount, 65536, 1, 1, 0);
            EXPECT_EQ(nullptr, out.data);
            EXPECT_EQ(1, log.Count(c.message));
            EXPECT_EQ(kTexFormatDXT5, out.format); // already the stream's
            EXPECT_EQ(uint64_t(sizeof(kStream)), out.size);
            EXPECT_EQ(kit.begun, kit.ended);
        }
    }

    // A header with more levels than the chain down to 1 x 1 holds would have the kit write
    // past the images: the level is refused before the kit is asked.
    TEST(CrunchCompression, MoreLevelsThanTheChainHoldsAreRefused)
    {
        RecordingCrunchKit kit(8, 8, 2, 16);
        texcodecs::ScopedCrunchKit installed(&kit);
        GfxLogCapture log;
        Decrunched out;
        Decrunch(out, 6, 8, 8, 1, 0);
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(4u, kit.unpacks.size()); // 8, 4, 2, 1
        EXPECT_EQ(1, log.Count("Failed unpacking crunch mip level."));
    }
} // namespace

#pragma once
// Test support for the software decoders: a decode into a destination framed by guard bytes.

#include "Runtime/GfxDevice/Formats/DecompressImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace decodetest
{
    inline constexpr uint8_t kGuard = 0xCD;
    inline constexpr size_t kGuardBytes = 16;

    // Decodes through DecompressImage; false when it refused. `decoded` is the destination
    // alone; the guards around it must come back untouched.
    inline bool DecodeGuarded(TextureFormat src, TextureFormat dst, const std::vector<uint8_t>& blocks, int width,
                              int height, int dstWidth, int dstHeight, int pixelBytes, std::vector<uint8_t>& decoded)
    {
        const size_t size = size_t(dstWidth) * size_t(dstHeight) * size_t(pixelBytes);
        std::vector<uint8_t> buffer(kGuardBytes + size + kGuardBytes, kGuard);
        const bool ok =
            DecompressImage(src, dst, width, height, blocks.data(), dstWidth, dstHeight, buffer.data() + kGuardBytes);
        for (size_t i = 0; i < kGuardBytes; ++i)
        {
            EXPECT_EQ(kGuard, buffer[i]) << "guard before the destination, byte " << i;
            EXPECT_EQ(kGuard, buffer[kGuardBytes + size + i]) << "guard after the destination, byte " << i;
        }
        decoded.assign(buffer.begin() + kGuardBytes, buffer.begin() + kGuardBytes + size);
        return ok;
    }
} // namespace decodetest

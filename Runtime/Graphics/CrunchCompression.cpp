#include "Runtime/Graphics/CrunchCompression.h"

#include "Runtime/Logging/LogAssert.h"
#include "platform/texcodecs/CrunchKit.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace
{
    // The stream version the current encoder writes as its first user-data word.
    constexpr uint32_t kCurrentCrunchVersion = 1;

    enum CrunchFormatCode : uint32_t
    {
        kCrunchDXT1 = 0,
        kCrunchDXT3 = 1,
        kCrunchDXT5 = 2,
        kCrunchETC1 = 10,
        kCrunchETC2A = 12,
    };

    // Any other code leaves the caller's format.
    TextureFormat TextureFormatOfCrunchCode(uint32_t code, TextureFormat otherwise)
    {
        switch (code)
        {
        case kCrunchDXT1:
            return kTexFormatDXT1;
        case kCrunchDXT3:
            return kTexFormatDXT3;
        case kCrunchDXT5:
            return kTexFormatDXT5;
        case kCrunchETC1:
            return kTexFormatETC_RGB4;
        case kCrunchETC2A:
            return kTexFormatETC2_RGBA8;
        default:
            return otherwise;
        }
    }

    // Bytes of one 4x4 block of the kit's format code: the 8-byte codes are DXT1 and the ETC1
    // family (0, 9, 10, 11), the 16-byte ones the rest up to ETC2 RGBA (12).
    uint32_t CrunchBytesPerBlock(uint32_t code)
    {
        if (code == 0 || (code >= 9 && code <= 11))
            return 8;
        if (code <= 12)
            return 16;
        return 0;
    }

    // Ends the kit's context however the caller leaves (a failure path included).
    class CrunchContext
    {
      public:
        CrunchContext(texcodecs::CrunchKit& kit, const uint8_t* data, uint32_t size)
            : m_Kit(kit), m_Context(kit.BeginUnpacking(data, size))
        {
        }
        ~CrunchContext()
        {
            if (m_Context != nullptr)
                m_Kit.EndUnpacking(m_Context);
        }
        CrunchContext(const CrunchContext&) = delete;
        CrunchContext& operator=(const CrunchContext&) = delete;

        void* Get() const { return m_Context; }
        bool End()
        {
            void* context = m_Context;
            m_Context = nullptr;
            return m_Kit.EndUnpacking(context);
        }

      private:
        texcodecs::CrunchKit& m_Kit;
        void* m_Context;
    };
} // namespace

uint8_t* DecompressCrunch(const uint8_t* data, uint64_t& size, TextureFormat& format, int mipCount, int width,
                          int height, int imageCount, MemLabelId label, int firstMip)
{
    texcodecs::CrunchKit& kit = texcodecs::GetCrunchKit();
    // The kit counts the stream in 32 bits: a longer one has no information it could give.
    const uint32_t streamSize = size <= UINT32_MAX ? uint32_t(size) : 0;
    CrunchContext context(kit, data, streamSize);
    texcodecs::CrunchTextureInfo info;
    info.structSize = sizeof(info);
    if (data == nullptr || streamSize == 0 || !kit.GetTextureInfo(data, streamSize, info))
    {
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    if (info.userData0 != kCurrentCrunchVersion)
    {
        ErrorString("The texture could not be loaded because it has been encoded with an older version of Crunch. "
                    "This can happen when loading AssetBundles containing Crunch-compressed textures built with "
                    "Kolvi version prior to 2017.3");
        return nullptr;
    }
    format = TextureFormatOfCrunchCode(info.format, format);

    const int first = std::max(0, std::min(mipCount - 1, firstMip));
    int w = std::max(width >> std::min(first, 31), 1);
    int h = std::max(height >> std::min(first, 31), 1);
    const uint64_t imageSize = CalculateCompleteImageSize(w, h, format);
    uint64_t bufferSize = 0;
    uint8_t* buffer = nullptr;
    if (imageCount > 0 && TryMultiplyAdd(imageSize, uint64_t(imageCount), 0, bufferSize) && bufferSize <= SIZE_MAX)
        buffer = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(label, size_t(bufferSize), 16));
    if (buffer == nullptr)
    {
        // A size no allocation can hold (a damaged header) leaves nothing to unpack into.
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }

    std::vector<void*> destinations(static_cast<size_t>(imageCount));
    uint64_t written = 0;
    for (int level = std::max(firstMip, 0); level < mipCount; ++level)
    {
        for (int i = 0; i < imageCount; ++i)
            destinations[size_t(i)] = buffer + uint64_t(i) * imageSize + written;
        const uint32_t rowPitch = CrunchBytesPerBlock(info.format) * uint32_t((w + 3) / 4);
        const uint64_t levelSize = CalculateImageSize(w, h, format);
        // More levels than the chain down to 1 x 1 holds (a damaged header), or rows wider than
        // the format's (a stream of another block size), would have the kit write past the
        // images: the kit is told no bound of its own.
        const uint64_t kitBytes = uint64_t(rowPitch) * uint64_t((h + 3) / 4);
        const bool fits = levelSize <= imageSize && written <= imageSize - levelSize && kitBytes <= imageSize - written;
        if (!fits || !kit.UnpackLevel(context.Get(), destinations.data(), UINT32_MAX, rowPitch, uint32_t(level)))
        {
            KOLVI_FREE(label, buffer);
            ErrorString("Failed unpacking crunch mip level.");
            return nullptr;
        }
        written += levelSize;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    if (!context.End())
    {
        KOLVI_FREE(label, buffer);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    size = bufferSize;
    return buffer;
}

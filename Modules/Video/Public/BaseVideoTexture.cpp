/*
 * Backs a live picture with a CPU buffer stored top row first and an upload that flips it into the
 * Texture2D's own data. InitVideoMemory checks the size, allocates and blackens the buffer, and
 * only then makes the device texture, since that step uploads the buffer. Textures that keep no
 * pixel buffer share the sizing path but skip allocation and upload.
 */
#include "Modules/Video/Public/BaseVideoTexture.h"

#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cstring>
#include <limits>

IMPLEMENT_REGISTER_CLASS_FULL(BaseVideoTexture, "BaseVideoTexture", "", "Audio", 237, nullptr, nullptr, nullptr,
                              nullptr, nullptr, 0)

namespace
{
    bool VideoSideIsPowerOfTwo(int v)
    {
        // A power of two has one bit set, so 64 & 63 is 0 while 96 & 95 is 64. Zero and negative
        // sides are refused first.
        return v > 0 && (v & (v - 1)) == 0;
    }
} // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode) {}

BaseVideoTexture::~BaseVideoTexture()
{
    // Also covers an object destroyed without MainThreadCleanup; after a clean-up this is the
    // second call for the same texture.
    AudioModule::UnregisterVideoTexture(this);
}

void BaseVideoTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AudioModule::RegisterVideoTexture(this);
}

void BaseVideoTexture::MainThreadCleanup()
{
    AudioModule::UnregisterVideoTexture(this);
    ReleaseVideoMemory();
    Super::MainThreadCleanup();
}

bool BaseVideoTexture::ReadPixelsToImage(ColorRGBA32* out, size_t count)
{
    const uint8_t* pixels = GetImageBuffer();
    if (pixels == nullptr || out == nullptr || count != size_t(m_VideoWidth) * size_t(m_VideoHeight))
        return false;
    // The count matched exactly, so `out` receives a whole picture or nothing, at four bytes a
    // pixel.
    std::memcpy(out, pixels, count * 4);
    return true;
}

bool BaseVideoTexture::WriteLivePicture(ImageReference& destination)
{
    const uint8_t* pixels = GetImageBuffer();
    if (pixels == nullptr || destination.GetWidth() != m_VideoWidth || destination.GetHeight() != m_VideoHeight)
        return false;
    const TextureFormat format = GetBufferTextureFormat();
    // The const_cast only satisfies the constructor: the picture is the source of the blit and is
    // not written.
    const ImageReference picture(m_VideoWidth, m_VideoHeight, m_VideoWidth * int(GetBytesFromTextureFormat(format)),
                                 format, const_cast<uint8_t*>(pixels));
    // The picture's rows run top first, a texture image's bottom first.
    BlitImage(destination, 0, 0, picture, kBlitCopy, true);
    return true;
}

bool BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if ((!VideoSideIsPowerOfTwo(width) || !VideoSideIsPowerOfTwo(height)) && GetGraphicsCaps().npotSupport != 2)
        WarningString("Warning! Video texture requires non-power-of-two-textures support in hardware.");
    if (!m_UsesPixelBuffer)
    {
        // Without a CPU buffer only the size and the device texture are set up.
        m_VideoWidth = std::max(0, width);
        m_VideoHeight = std::max(0, height);
        CreateDeviceTexture();
        return true;
    }
    // Sizes that cannot be allocated leave the texture as it was.
    if (uint32_t(height) == std::numeric_limits<uint32_t>::max())
    {
        // Height -1 reads as the largest 32-bit value, where adding the spare row would wrap to 0.
        // Other negative heights are treated as 0 below.
        ErrorString("integer overflow in addition");
        return false;
    }
    // `rows` includes the spare row: 640 x 480 asks for 640 * 481 = 307840 pixels.
    const uint64_t w = uint64_t(std::max(0, width)), rows = uint64_t(std::max(0, height)) + 1;
    const uint64_t pixels = w * rows;
    // Dividing the product back reveals a wrapped multiplication; testing `w` first avoids a
    // division by zero.
    if (w != 0 && (pixels / w != rows || pixels >= (uint64_t(1) << 62) / 4))
    {
        ErrorString("integer overflow in multiplication");
        return false;
    }
    m_VideoWidth = int(w);
    m_VideoHeight = int(rows - 1);
    // The old buffer goes before the new one is allocated, so the two are not held at once.
    ReleaseVideoMemory();
    m_PixelStorage.reset(new uint32_t[size_t(pixels)]);
    // The storage counts in 32-bit pixels, so adding the width skips exactly the spare row.
    m_Pixels = reinterpret_cast<uint8_t*>(m_PixelStorage.get() + m_VideoWidth);
    // Opaque black in the buffer's byte order (red, green, blue, alpha).
    const uint8_t black[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < size_t(m_VideoWidth) * size_t(m_VideoHeight); ++i)
        std::memcpy(m_Pixels + i * 4, black, 4);
    CreateDeviceTexture();
    return true;
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    // m_Pixels points into this storage, so the two are cleared together.
    m_PixelStorage.reset();
    m_Pixels = nullptr;
}

void BaseVideoTexture::CreateDeviceTexture()
{
    // The texture is remade only when its size differs. A zero side or a failed InitTexture
    // returns before the upload.
    if (GetDataWidth() != m_VideoWidth || GetDataHeight() != m_VideoHeight)
    {
        if (m_VideoWidth <= 0 || m_VideoHeight <= 0 ||
            !InitTexture(m_VideoWidth, m_VideoHeight, kTexFormatRGBA32, 0, 1, 1))
            return;
        GLTextureSettings& s = GetSettings();
        s.m_WrapU = s.m_WrapV = s.m_WrapW = kTexWrapClamp;
        ApplySettings();
    }
    if (m_UsesPixelBuffer)
        UploadTextureData();
}

void BaseVideoTexture::UploadTextureData()
{
    SharedTextureData* data = GetWritableImageData();
    const size_t row = size_t(m_VideoWidth) * 4;
    if (m_Pixels == nullptr || data == nullptr || data->GetImageSize() < row * size_t(m_VideoHeight))
    {
        // A texture without a pixel buffer counts as updated here; one that should have a buffer
        // but could not upload it does not.
        m_UpdatedThisFrame = !m_UsesPixelBuffer;
        return;
    }
    // The texture's rows run bottom first.
    uint8_t* out = data->GetData();
    // With 480 rows, buffer row 0 lands in texture row 479 and row 479 in row 0.
    for (int y = 0; y < m_VideoHeight; ++y)
        std::memcpy(out + size_t(m_VideoHeight - 1 - y) * row, m_Pixels + size_t(y) * row, row);
    Apply(false, false);
    m_UpdatedThisFrame = true;
}

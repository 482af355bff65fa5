/*
 * Fits the storage code of CPUStorageTexture to 2D layers, with m_Depth as the layer count.
 * Creation and upload pass the base the same kArrayKind2D, so both go by one description. Mip
 * rebuilding and serialization also run through base helpers, which get the sizes and stored
 * fields from here.
 */
#include "Runtime/Graphics/Texture2DArray.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CPUStorageTextureTransfer.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

IMPLEMENT_REGISTER_CLASS(Texture2DArray, "Texture2DArray", 187)
IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)

namespace
{
    constexpr CPUStorageTexture::ArrayKind kArrayKind2D = {"Texture2DArray", 0x400, 1, "depth", false, true};
} // namespace

void Texture2DArray::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the calls below, so a nested call returns at once instead of registering twice.
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_Texture2DArray();
}

Texture2DArray::Texture2DArray(MemLabelId label, ObjectCreationMode mode) : CPUStorageTexture(label, mode) {}

Texture2DArray::~Texture2DArray() = default;

bool Texture2DArray::InitTexture(int width, int height, int depth, GraphicsFormat format, uint32_t flags, int mipCount)
{
    return InitArray(kArrayKind2D, width, height, depth, format, flags, mipCount);
}

bool Texture2DArray::UploadToDevice(GfxDevice& device)
{
    // A refusal returns before the device is touched.
    if (!CanUploadArray(kArrayKind2D))
        return false;
    device.UploadTexture2DArray(m_TexID, m_Data, size_t(m_SliceSize), m_Width, m_Height, m_Depth, m_Format, m_MipCount,
                                0);
    return true;
}

void Texture2DArray::RebuildMipMaps()
{
    RebuildSliceMipMaps(m_Width, m_Height, m_Depth,
                        "Rebuilding mipmaps of compressed 2DArray textures is not supported");
}

template <class TransferFunction> void Texture2DArray::Transfer(TransferFunction& transfer)
{
    TransferArray(transfer,
                  [this](TransferFunction& t)
                  {
                      t.Transfer(m_Height, "m_Height");
                      t.Transfer(m_Depth, "m_Depth");
                      // Read after its transfer, so on loading this is the layer count just read,
                      // not the old one.
                      return m_Depth;
                  });
}

/*
 * Builds an array of cubemaps on CPUStorageTexture, which the creation, upload check, mip rebuild
 * and serialization below all call into. The depth counts faces, six to a cube, and one kind
 * descriptor goes to the base both at creation and before upload. The stream holds a count of
 * cubes rather than faces, so loading derives the depth from that count and the height from the
 * width.
 */
#include "Runtime/Graphics/CubemapArrayTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CPUStorageTextureTransfer.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

IMPLEMENT_REGISTER_CLASS(CubemapArray, "CubemapArray", 188)
IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)

namespace
{
    constexpr CPUStorageTexture::ArrayKind kCubeArrayKind = {"TextureCubeArray", 0x2000, 6,
                                                             "cubemap count",    true,   false};
} // namespace

void CubemapArray::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before any registering starts, so a repeated or nested call returns at once.
    s_Registered = true;
    Texture::RegisterClass();
    RegisterClass_CubemapArray();
}

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode) : CPUStorageTexture(label, mode) {}

CubemapArray::~CubemapArray() = default;

bool CubemapArray::InitTexture(int width, int height, int cubemapCount, GraphicsFormat format, uint32_t flags,
                               int mipCount)
{
    return InitArray(kCubeArrayKind, width, height, cubemapCount, format, flags, mipCount);
}

bool CubemapArray::UploadToDevice(GfxDevice& device)
{
    if (!CanUploadArray(kCubeArrayKind))
        return false;
    device.UploadTextureCubeArray(m_TexID, m_Data, size_t(m_SliceSize), m_Width, GetCubemapCount(), m_Format,
                                  m_MipCount, 0);
    return true;
}

void CubemapArray::RebuildMipMaps()
{
    RebuildSliceMipMaps(m_Width, m_Width, m_Depth,
                        "Rebuilding mipmaps of compressed CubemapArray textures is not supported");
}

template <class TransferFunction> void CubemapArray::Transfer(TransferFunction& transfer)
{
    TransferArray(transfer,
                  [this](TransferFunction& t)
                  {
                      int32_t count = m_Depth / 6;
                      t.Transfer(count, "m_CubemapCount");
                      if (t.IsReading())
                      {
                          m_Height = m_Width;
                          // The range is checked before multiplying, so a damaged count cannot
                          // overflow: 3 gives 18 faces, 16384 gives 98304, and -1 or 16385 gives
                          // 0. The base still gets the count as it was read.
                          m_Depth = count >= 0 && count <= 16384 ? count * 6 : 0;
                      }
                      return count;
                  });
}

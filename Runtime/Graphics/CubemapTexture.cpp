/*
 * Adds six-face cube textures to Texture2D: checks at creation, upload to the device and
 * rebuilding of mips. The faces lie one after another in one shared block, face n starting at n
 * times the image size. UploadTexture either unpacks a crunched stream into a temporary buffer or
 * hands over the shared block itself, and both routes end in the same sampler and bookkeeping
 * steps. FillAsyncUploadCommand instead only describes the upload in a request.
 */
#include "Runtime/Graphics/CubemapTexture.h"

#include "Runtime/Graphics/AsyncTextureUpload.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CrunchCompression.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>

IMPLEMENT_REGISTER_CLASS(Cubemap, "Cubemap", 89)
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

namespace
{
    bool IsPowerOfTwoFace(int value)
    {
        // A power of two has a single bit set, so clearing the lowest set bit leaves zero: 64 & 63
        // is 0, while 96 & 95 is 64.
        return value > 0 && (value & (value - 1)) == 0;
    }
} // namespace

void Cubemap::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    Texture2D::RegisterClass();
    RegisterClass_Cubemap();
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_SourceTextures(6) {}

Cubemap::~Cubemap() = default;

template <class TransferFunction> void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures", kAlignBytesFlag);
    transfer.Align();
}

bool Cubemap::InitTextureFromGraphicsFormat(int width, int height, GraphicsFormat format, uint32_t flags, int mipCount,
                                            intptr_t nativeTexture, int nativeDimension)
{
    // Only a mip chain needs the power-of-two size: 100 x 100 with one level passes whatever
    // npotSupport says. This test runs before the square one, so 100 x 64 with mips reports the
    // NPOT error unless npotSupport is 2.
    if ((!IsPowerOfTwoFace(width) || !IsPowerOfTwoFace(height)) && mipCount > 1 && GetGraphicsCaps().npotSupport != 2)
    {
        ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    const GraphicsFormat checked = IsValidGraphicsFormat(format) ? format : kFormatNone;
    SetStoredColorSpaceNoDirty(IsSRGBFormat(checked) ? 1 : 0);
    return InitTexture(width, width, TextureFormat(GetGraphicsFormatTextureFormat(checked)), flags, 6, mipCount,
                       nativeTexture, nativeDimension);
}

void Cubemap::UploadTexture(bool)
{
    if (GetGPUWidth() != GetGPUHeight() || m_SharedData == nullptr || m_SharedData->GetImageCount() != 6)
    {
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
        // Fewer than six faces in the block: nothing to upload that the device would not
        // read past.
        return;
    }
    if (!HasGfxDevice() || !m_SharedData->HasStorage())
        return;
    UnshareTextureData();
    TextureFormat format = GetTextureFormat();
    uint64_t faceSize = m_SharedData->GetImageSize();
    GfxDevice& device = GetGfxDevice();
    if (IsCrunched())
    {
        // The six faces' chains come out of the stream one after another.
        uint64_t size = m_SharedData->GetDataSize();
        // Size and format both change here: size enters as the stream's bytes and returns as the
        // buffer's, and format becomes the stream's block format, which the upload below needs.
        uint8_t* faces = DecompressCrunch(m_SharedData->GetData(), size, format, m_MipCount, GetDataWidth(),
                                          GetDataHeight(), 6, kMemTempAlloc, 0);
        if (faces == nullptr)
        {
            ErrorStringObject("Decrunching failed.", GetInstanceID());
            return;
        }
        // Exact, as the buffer is six equal chains: 16 x 16 ETC_RGB4 takes 128 + 32 + 8 + 8 + 8 =
        // 184 bytes a face, 1104 in all.
        faceSize = size / 6;
        device.UploadTextureCube(m_TexID, faces, size_t(faceSize), GetGPUWidth(), GetActiveGraphicsFormat(format),
                                 m_MipCount, kUploadTextureCrunched);
        KOLVI_FREE(kMemTempAlloc, faces);
    }
    else
    {
        if (faceSize * 6 > m_SharedData->GetDataSize())
            return;
        // The upload gets its own reference, given back through the device, so ReleaseTextureData
        // below gives up only this texture's hold on the block.
        m_SharedData->Retain();
        device.UploadTextureCube(m_TexID, m_SharedData->GetData(), size_t(faceSize), GetGPUWidth(),
                                 GetActiveGraphicsFormat(format), m_MipCount, kUploadTextureDefault);
        device.ReleaseSharedTextureData(m_SharedData);
    }
    AddTextureIDMapping(m_TexID, this);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    ApplySettings();
    SetOnDevice(true);
    device.SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
        ReleaseTextureData();
}

bool Cubemap::FillAsyncUploadCommand(AsyncTextureUploadRequest& command, int)
{
    if (m_Width != m_Height || m_GLWidth != m_Width || m_GLHeight != m_Height || m_ImageCount != 6 ||
        (m_SharedData == nullptr && !m_StreamHeaderAccepted))
        return false;
    // Once set, later calls pass the test above without m_SharedData, though the size and face
    // checks still apply.
    m_StreamHeaderAccepted = true;
    command.format = GetTextureFormat();
    command.uploadWidth = m_Width;
    command.uploadHeight = m_Height;
    // A negative size becomes 0 before the cast; -1 would otherwise turn into the largest 64-bit
    // value.
    command.imageSize = uint64_t(m_CompleteImageSize < 0 ? 0 : m_CompleteImageSize);
    command.faceSize = command.imageSize;
    command.imageCount = 6;
    command.hasMipMaps = HasMipMap();
    command.mipsToSkip = 0;
    // Faces meet at their edges: the sampler clamps, as for a cube uploaded from memory.
    command.settings.m_WrapU = command.settings.m_WrapV = command.settings.m_WrapW = kTexWrapClamp;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
    m_TexelSize = Vector2f(m_Width > 0 ? 1.0f / float(m_Width) : 1.0f, m_Height > 0 ? 1.0f / float(m_Height) : 1.0f);
    SetOnDevice(true);
    return true;
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (IsAnyCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_SharedData == nullptr || m_SharedData->GetImageCount() != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    UnshareTextureData();
    SharedTextureData& data = *m_SharedData;
    const int side = data.GetWidth();
    const uint64_t chain = CalculateImageMipMapSize(side, side, data.GetFormat(), m_MipCount);
    for (int face = 0; face < 6; ++face)
    {
        const uint64_t offset = data.GetImageSize() * uint64_t(face);
        // The offset is compared first so that the unsigned subtraction cannot wrap. With 84-byte
        // chains in 500 bytes, face 5 starts at 420 and has 80 left, so the rebuild stops there
        // with faces 0 to 4 already done.
        if (!data.HasStorage() || offset > data.GetDataSize() || chain > data.GetDataSize() - offset)
            return;
        CreateMipMap(data.GetData() + offset, side, side, 1, m_MipCount, data.GetFormat());
    }
}

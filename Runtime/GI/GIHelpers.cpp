/*
 * Creates the textures of the GI systems from one table row per texture type. RowFor picks the
 * name suffix, format, colour space, usage mode and filtering, and BuildSystemTexture applies them
 * in turn to a new texture, clears its pixels and uploads them. The irradiance row also depends on
 * the device, through DeviceSamplesRGB9E5. A caller that passes a memory label gets both the
 * texture object and its pixels allocated under it.
 */
#include "Runtime/GI/GIHelpers.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
    // The settings that differ between types; whatever BuildSystemTexture sets outside the row is
    // common to them.
    struct TypeRow
    {
        // Starts with a space, as it is appended directly to the size in the texture's name.
        const char* suffix;
        TextureFormat format;
        int colorSpace;
        // Handed to SetUsageMode. It is nonzero just for RGBM irradiance and for the baked
        // lightmap.
        int lightmapFormat;
        uint32_t options;
        bool point;
    };

    TypeRow RowFor(GITextureType type, bool& known)
    {
        known = true;
        switch (type)
        {
        case kGITextureCharting:
            return {" Charting", kTexFormatRGBA32, 1, 0, 0, true};
        case kGITextureAlbedo:
            return {" Albedo", kTexFormatRGBA32, 1, 0, 0, true};
        case kGITextureEmissive:
            return {" Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0, true};
        case kGITextureIrradiance:
            // Format and usage mode change together: the shared-exponent format needs no decoding
            // mode, while the RGBA32 fallback is marked with mode 9.
            return DeviceSamplesRGB9E5() ? TypeRow{" Irradiance RGB9e5", kTexFormatRGB9e5Float, 0, 0, 0, false}
                                         : TypeRow{" Irradiance RGBM", kTexFormatRGBA32, 0, 9, 0, false};
        case kGITextureDirectionality:
            return {" Realtime Directionality", kTexFormatRGBA32, 0, 0, 0, false};
        case kGITextureBaked:
            return {" Baked", kTexFormatRGBA32, 1, 2, 0x20, false};
        case kGITextureBakedDirectional:
            return {" Baked Dir", kTexFormatRGBA32, 1, 0, 0x20, false};
        case kGITextureInputWorkspace:
            return {" Input Workspace", kTexFormatRGBA32, 1, 0, 0, true};
        case kGITextureBakedAlbedo:
            return {" Baked Albedo", kTexFormatARGB32, 1, 0, 0, true};
        case kGITextureBakedEmissive:
            return {" Baked Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0, true};
        case kGITextureBakedCharting:
            return {" Baked Charting", kTexFormatRGBA32, 1, 0, 0, true};
        case kGITextureBakedTexelValidity:
            return {" Baked Texel Validity", kTexFormatRGBA32, 1, 0, 0, true};
        case kGITextureBakedUVOverlap:
            return {" Baked UV Overlap", kTexFormatRGBA32, 1, 0, 0, true};
        case kGITextureBakedLightmapCulling:
            return {" Baked Lightmap Culling", kTexFormatRGBA32, 1, 0, 0, true};
        default:
            known = false;
            return {"", kTexFormatRGBA32, 1, 0, 0, false};
        }
    }
} // namespace

bool DeviceSamplesRGB9E5()
{
    return GetGraphicsCaps().IsFormatSupported(kFormatRGB9E5_UFloat, kUsageSample);
}

Texture2D* BuildSystemTexture(int32_t width, int32_t height, GITextureType type, const MemLabelId* label)
{
    bool known = true;
    const TypeRow row = RowFor(type, known);
    // An unknown type, such as 8, which has no enumerator, is logged but still yields a usable
    // RGBA32 texture without a suffix.
    if (!known)
        DebugStringToFile("Explicitly handle all the GI texture types in BuildSystemTexture.", "Runtime/GI/GIHelpers",
                          __LINE__, kLogMessageFlagError);
    // Large enough for the longest case: 34 characters with two 11-character numbers, plus 24 for
    // the longest suffix and the terminator.
    char name[96];
    std::snprintf(name, sizeof(name), "Kolvi GI (%dx%d)%s", width, height, row.suffix);
    Texture2D* texture = Object::Produce<Texture2D>(0, label != nullptr ? *label : kMemBaseObject);
    texture->SetHideFlags(61);
    // The label's bit is added to those of the row, so a labelled baked texture gets 0x20 | 0x10 =
    // 0x30.
    const uint32_t options = row.options | (label != nullptr ? 0x10u : 0u);
    if (!texture->InitTexture(width, height, row.format, options, 1, 1))
    {
        Object::DestroyAndFree(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetUsageMode(row.lightmapFormat);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpaceNoDirty(row.colorSpace);
    if (row.point)
        texture->SetFilterMode(0);
    if (label != nullptr)
    {
        // The pixels live under the caller's label too: the texture holds the only reference.
        SharedTextureData* block =
            SharedTextureData::Create(*label, texture->GetDataWidth(), texture->GetDataHeight(),
                                      texture->GetTextureFormat(), uint64_t(texture->GetCompleteImageSize()), 1,
                                      texture->GetMipmapCount(), SharedTextureData::kAllocateStorage);
        // The texture has to take the block before the local reference is released, or the block
        // could be freed first.
        texture->SetSharedTextureData(block);
        block->Release();
    }
    // Clearing comes after the possible exchange of the block, so that the storage the texture
    // ends up with is the one zeroed, and before the upload, so that the device receives zeros.
    if (SharedTextureData* data = texture->GetWritableImageData())
        std::memset(data->GetData(), 0, data->GetDataSize());
    texture->Apply(false, false);
    return texture;
}

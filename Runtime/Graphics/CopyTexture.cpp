/*
 * Checks and carries out copies between textures at four grains: a whole texture, one element with
 * all its mips, one mip of one element, and a rectangle within one mip. Each overload validates
 * first, then brings the CPU pixels in step where both sides have them, and then asks the device
 * for its own copy. The CPU half finds its bytes through WholeCPUData or CPUMip, which give null
 * when a texture has no usable CPU data, and the copy then runs on the device alone.
 * ConvertTexture takes another path: it draws into a pooled render texture in the destination's
 * format and has the device copy from that.
 */
#include "Runtime/Graphics/CopyTexture.h"

#include "Runtime/Graphics/CPUStorageTexture.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/ImageBlit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Runs first in the copy overloads, because the later checks call methods on both pointers. It
    // also has a side effect: a render texture gets created here, so that there is a device
    // texture to copy from or to. The source is handled before the destination, so a source render
    // texture may have been created even when the destination is then refused.
    bool CheckTextures(Texture* src, Texture* dst)
    {
        if (src == nullptr)
        {
            ErrorString("Graphics.CopyTexture called with null source texture");
            return false;
        }
        if (dst == nullptr)
        {
            ErrorString("Graphics.CopyTexture called with null destination texture");
            return false;
        }
        if (src->IsRenderTexture())
        {
            RenderTexture* rt = static_cast<RenderTexture*>(src);
            // Create reporting success is not enough on its own; IsCreated must agree before the
            // texture counts as usable.
            if (!rt->Create() || !rt->IsCreated())
            {
                ErrorString("Graphics.CopyTexture source render texture could not be created.");
                return false;
            }
        }
        if (dst->IsRenderTexture())
        {
            RenderTexture* rt = static_cast<RenderTexture*>(dst);
            if (!rt->Create() || !rt->IsCreated())
            {
                ErrorString("Graphics.CopyTexture destination render texture could not be created.");
                return false;
            }
        }
        return true;
    }

    // "what" names the index ("source mip level"), "unit" what the count counts ("mips").
    bool CheckCopyIndex(int value, int count, const char* what, const char* unit, Texture* texture)
    {
        // Valid indices run from 0 to count - 1, so a texture with one mip accepts only mip 0, and
        // index 1 is reported as "got 1, have 1 mips".
        if (value >= 0 && value < count)
            return true;
        ErrorStringObject(
            Format("Graphics.CopyTexture called with invalid %s (got %i, have %i %s)", what, value, count, unit)
                .c_str(),
            texture->GetInstanceID());
        return false;
    }

    // The tests are joined with || and stop at the first failure, so one bad call logs one error,
    // with the mips tested before the elements. Callers rely on this check before they shift sizes
    // by a mip level or multiply by an element index.
    bool CheckElements(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
    {
        if (!CheckCopyIndex(srcMip, src->GetMipmapCount(), "source mip level", "mips", src) ||
            !CheckCopyIndex(dstMip, dst->GetMipmapCount(), "destination mip level", "mips", dst) ||
            !CheckCopyIndex(srcElement, src->GetImageCount(), "source element index", "elements/layers", src) ||
            !CheckCopyIndex(dstElement, dst->GetImageCount(), "destination element index", "elements/layers", dst))
            return false;
        // Copying within one texture is allowed as long as the element or the mip differs.
        // Refusing the identical pair also keeps the later memcpy and row conversions from having
        // the same mip as both input and output.
        if (srcElement == dstElement && srcMip == dstMip && src->GetTextureID() == dst->GetTextureID())
        {
            ErrorStringObject(Format("Graphics.CopyTexture called with identical source and destination element "
                                     "(srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                                     srcElement, srcMip, dstElement, dstMip)
                                  .c_str(),
                              src->GetInstanceID());
            return false;
        }
        return true;
    }

    // The CPU storages a whole copy keeps in step: 2D kinds (their blocks made private first),
    // and a 2D array into a 2D array or a volume into a volume; null where a side has none.
    void WholeCPUData(Texture* src, Texture* dst, uint8_t*& from, uint64_t& fromSize, uint8_t*& to, uint64_t& toSize)
    {
        Texture2D* src2D = dynamic_kolvi_object_cast<Texture2D>(src);
        Texture2D* dst2D = dynamic_kolvi_object_cast<Texture2D>(dst);
        if (src2D != nullptr && dst2D != nullptr)
        {
            // A 2D texture without a CPU block is an ordinary case, not an error: the outputs keep
            // the null values the caller set, and only the device copies.
            if (src2D->GetSharedTextureData() == nullptr || dst2D->GetSharedTextureData() == nullptr)
                return;
            SharedTextureData* source = src2D->GetWritableImageData();
            SharedTextureData* destination = dst2D->GetWritableImageData();
            if (source == nullptr || destination == nullptr)
                return;
            from = source->GetData();
            fromSize = source->GetDataSize();
            to = destination->GetData();
            toSize = destination->GetDataSize();
            return;
        }
        // Looking at the source's dimension alone is enough, since the caller has already refused
        // textures whose dimensions differ.
        const int dimension = src->GetDimension();
        CPUStorageTexture* source = dynamic_kolvi_object_cast<CPUStorageTexture>(src);
        CPUStorageTexture* destination = dynamic_kolvi_object_cast<CPUStorageTexture>(dst);
        if (source == nullptr || destination == nullptr || (dimension != kTexDim2DArray && dimension != kTexDim3D))
            return;
        from = source->GetData();
        fromSize = source->GetDataSize();
        to = destination->GetData();
        toSize = destination->GetDataSize();
    }

    // Halves a side once per mip and stops at 1: a side of 10 gives 5 at mip 1, 2 at mip 2, 1 at
    // mip 3 and still 1 at mip 4, where the shift alone would give 0. The mip must already be
    // range checked, because shifting by a negative amount is undefined.
    int MipSide(int size, int mip)
    {
        return std::max(1, size >> mip);
    }

    // The CPU data of one element of a readable texture: its first byte, the bytes one element
    // takes and the data's whole size (null without CPU data). 2D textures and cubemaps keep
    // their block, the 2D and cubemap arrays one mip chain per slice; a volume's mips are not
    // chains per slice, so it has no per-element data here.
    uint8_t* CPUElementData(Texture* texture, int element, TextureFormat& format, uint64_t& elementSize,
                            uint64_t& available)
    {
        if (Texture2D* texture2D = dynamic_kolvi_object_cast<Texture2D>(texture))
        {
            if (texture2D->GetSharedTextureData() == nullptr)
                return nullptr;
            SharedTextureData* data = texture2D->GetWritableImageData();
            if (data == nullptr || data->GetData() == nullptr)
                return nullptr;
            format = data->GetFormat();
            elementSize = data->GetImageSize();
            available = data->GetDataSize();
            return data->GetData();
        }
        const int dimension = texture->GetDimension();
        CPUStorageTexture* storage = dynamic_kolvi_object_cast<CPUStorageTexture>(texture);
        // For kinds other than the two arrays the answer is null even if they have storage, so the
        // element and region copies move no CPU bytes for a volume.
        if (storage == nullptr || storage->GetData() == nullptr ||
            (dimension != kTexDim2DArray && dimension != kTexDimCubeArray))
            return nullptr;
        format = TextureFormat(GetGraphicsFormatTextureFormat(storage->GetFormat()));
        elementSize = storage->GetSliceSize();
        available = storage->GetDataSize();
        return storage->GetData();
    }

    // The CPU image of one element and mip of a readable texture (null without CPU data).
    uint8_t* CPUMip(Texture* texture, int element, int mip, TextureFormat& format, size_t& bytes)
    {
        uint64_t elementSize = 0, available = 0;
        uint8_t* data = CPUElementData(texture, element, format, elementSize, available);
        if (data == nullptr)
            return nullptr;
        // The address is built in two steps: whole elements are skipped first, then the mips that
        // lie before the wanted one. With 8x8 slices of four-byte pixels and a full mip chain, a
        // slice takes 256 + 64 + 16 + 4 = 340 bytes, so mip 1 of element 2 starts at 680 + 256 =
        // 936 and is 64 bytes long.
        const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
        uint64_t offset = 0;
        if (!TryCalculateImageMipMapSize(width, height, format, mip, offset))
            return nullptr;
        const uint64_t elementOffset = elementSize * uint64_t(element);
        uint64_t size = 0;
        if (!TryCalculateImageSize(MipSide(width, mip), MipSide(height, mip), format, size))
            return nullptr;
        // The whole mip has to lie inside the storage, not just its first byte. If it does not,
        // the texture is treated as having no CPU data for this mip, and the callers go on with
        // the device copy.
        if (elementOffset + offset + size > available)
            return nullptr;
        bytes = size_t(size);
        return data + elementOffset + offset;
    }
} // namespace

// Takes no element or mip arguments, so the two textures must agree in dimension, size, image
// count and mip count. Formats are not compared by name; where both sides have CPU data, only the
// total byte sizes have to match.
bool CopyTexture(Texture* src, Texture* dst)
{
    if (!CheckTextures(src, dst))
        return false;
    if (src->GetDimension() != dst->GetDimension())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                                 src->GetDimension(), dst->GetDimension())
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    if (src->GetGPUWidth() != dst->GetGPUWidth() || src->GetGPUHeight() != dst->GetGPUHeight() ||
        src->GetImageCount() != dst->GetImageCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst "
                                 "%ix%ix%i)",
                                 src->GetGPUWidth(), src->GetGPUHeight(), src->GetImageCount(), dst->GetGPUWidth(),
                                 dst->GetGPUHeight(), dst->GetImageCount())
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    if (src->GetMipmapCount() != dst->GetMipmapCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                 src->GetMipmapCount(), dst->GetMipmapCount())
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    // Compares device texture IDs rather than object pointers, so two objects standing for one
    // device texture would be refused as well.
    if (src->GetTextureID() == dst->GetTextureID())
    {
        ErrorStringObject("Graphics.CopyTexture(Texture, Texture) called with identical source and destination "
                          "texture.",
                          src->GetInstanceID());
        return false;
    }
    // A camera texture's current picture goes into a readable destination in the
    // destination's format (a byte copy of its own buffer would mix the channels of any other
    // four-byte format); without a picture nothing is copied.
    if (Texture2D* live = dynamic_kolvi_object_cast<Texture2D>(src); live != nullptr && live->IsLivePictureSource())
    {
        // This branch returns before WholeCPUData is reached, so the raw byte copy never runs for
        // a live picture. A destination that is not a 2D texture, or has no CPU block, skips the
        // write and gets the device copy alone. If the picture cannot be written, the function
        // returns before the device copy, so the two sides of the destination do not drift apart.
        Texture2D* readable = dynamic_kolvi_object_cast<Texture2D>(dst);
        ImageReference storage;
        if (readable != nullptr && readable->GetSharedTextureData() != nullptr &&
            readable->GetImageReference(storage, 0, 0) && !live->WriteLivePicture(storage))
            return false;
        GetGfxDevice().CopyTexture(src->GetTextureID(), dst->GetTextureID());
        return true;
    }
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    uint64_t fromSize = 0, toSize = 0;
    WholeCPUData(src, dst, from, fromSize, to, toSize);
    // Both pointers are needed; when either side has no CPU data the step is skipped without an
    // error.
    if (from != nullptr && to != nullptr)
    {
        // The sizes are compared before anything is written, so a mismatch leaves the destination
        // unchanged on both the CPU and the device. An 8x8 image takes 256 bytes at four bytes a
        // pixel but 64 bytes in DXT5, and that pair is refused. Two four-byte formats pass, and
        // their bits are copied unconverted.
        if (fromSize != toSize)
        {
            ErrorStringObject(Format("Graphics.CopyTexture called with mismatching texture data sizes, perhaps "
                                     "formats are incompatible? (srcsize=%i dstsize=%i)",
                                     int(fromSize), int(toSize))
                                  .c_str(),
                              src->GetInstanceID());
            return false;
        }
        std::memcpy(to, from, size_t(fromSize));
    }
    GetGfxDevice().CopyTexture(src->GetTextureID(), dst->GetTextureID());
    return true;
}

// Copies one mip of one element. The two mips must have equal sides, but their levels may differ:
// mip 1 of a 16x16 texture fits mip 0 of an 8x8 one. The CPU bytes are settled before the device
// call, so a pair that the CPU step refuses leaves the device texture alone as well.
bool CopyTexture(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (!CheckTextures(src, dst) || !CheckElements(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    const int srcW = MipSide(src->GetGPUWidth(), srcMip), srcH = MipSide(src->GetGPUHeight(), srcMip);
    const int dstW = MipSide(dst->GetGPUWidth(), dstMip), dstH = MipSide(dst->GetGPUHeight(), dstMip);
    if (srcW != dstW || srcH != dstH)
    {
        ErrorStringObject(
            Format("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", srcW, srcH, dstW, dstH)
                .c_str(),
            src->GetInstanceID());
        return false;
    }
    TextureFormat srcFormat = kTexFormatNone, dstFormat = kTexFormatNone;
    size_t srcBytes = 0, dstBytes = 0;
    // Each side resolves on its own to an address, a format and a byte count. The formats and
    // counts mean something only when both pointers are non-null, which is why they are read only
    // inside the test below.
    uint8_t* from = CPUMip(src, srcElement, srcMip, srcFormat, srcBytes);
    uint8_t* to = CPUMip(dst, dstElement, dstMip, dstFormat, dstBytes);
    if (from != nullptr && to != nullptr)
    {
        // Equal sizes copy as the device copies: the bits, whatever the two formats name.
        if (srcBytes == dstBytes)
            std::memcpy(to, from, srcBytes);
        else if (IsAnyCompressedTextureFormat(srcFormat))
        {
            // Reached only when the byte counts differ and the source is compressed, a case the
            // row conversion below does not handle. Returning here also skips the device copy.
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for "
                                       "compressed formats (source texture format %i)",
                                       int(srcFormat))
                                    .c_str(),
                                src->GetInstanceID());
            return false;
        }
        else if (IsAnyCompressedTextureFormat(dstFormat))
        {
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for "
                                       "compressed formats (destination texture format %i)",
                                       int(dstFormat))
                                    .c_str(),
                                dst->GetInstanceID());
            return false;
        }
        else
        {
            // Both formats are uncompressed and differ in bytes per mip, so the pixels are
            // converted into the destination's format instead of copied as bits.
            const GraphicsFormat s = GetGraphicsFormat(srcFormat, false), d = GetGraphicsFormat(dstFormat, false);
            ConvertImage(s, from, d, to, int(GetRowBytesFromWidthAndFormat(dstW, dstFormat)), dstW, dstH, 1);
        }
    }
    // A volume is passed to the device as element 0; its element index has served only for the
    // range check.
    GetGfxDevice().CopyTextureElement(src->GetTextureID(), src->GetDimension() == kTexDim3D ? 0 : srcElement, srcMip,
                                      dst->GetTextureID(), dst->GetDimension() == kTexDim3D ? 0 : dstElement, dstMip);
    return true;
}

// Copies an element by running the single-mip overload once per level, so the CPU and device
// handling live in one place. The mip counts must match, because the same level number is used on
// both sides.
bool CopyTexture(Texture* src, int srcElement, Texture* dst, int dstElement)
{
    if (!CheckTextures(src, dst) || !CheckElements(src, srcElement, 0, dst, dstElement, 0))
        return false;
    if (src->GetMipmapCount() != dst->GetMipmapCount())
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                 src->GetMipmapCount(), dst->GetMipmapCount())
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    // Every level is validated again by the overload it calls. Sides that differ at mip 0 are
    // refused there, before any level is copied. A refusal at a later level ends the loop with the
    // earlier levels already copied.
    for (int mip = 0; mip < src->GetMipmapCount(); ++mip)
        if (!CopyTexture(src, srcElement, mip, dst, dstElement, mip))
            return false;
    return true;
}

// Copies a rectangle between two mips whose sizes may differ, without scaling: srcWidth and
// srcHeight describe the area on both sides. Where both sides have CPU data, pixels are converted
// row by row to the destination's format, even if the two formats take the same number of bytes.
bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
                 Texture* dst, int dstElement, int dstMip, int dstX, int dstY)
{
    if (!CheckTextures(src, dst) || !CheckElements(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // Negative values have to go first, since the fit tests below look only at the far edge: srcX
    // -1 with width 4 ends at 3 and would pass them. Zero width or height is allowed.
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY "
                                 "%i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                                 srcX, srcY, srcWidth, srcHeight, dstX, dstY)
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    const int srcW = MipSide(src->GetGPUWidth(), srcMip), srcH = MipSide(src->GetGPUHeight(), srcMip);
    // The sum is taken in 64 bits so that a large offset plus a large width cannot overflow int
    // and appear to fit. On a side of 10, an offset of 10 with width 0 passes, while an offset of
    // 11 is refused even when the width is 0.
    if (int64_t(srcX) + srcWidth > srcW || srcX > srcW || int64_t(srcY) + srcHeight > srcH || srcY > srcH)
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with region not fitting in source element (srcX %i, "
                                 "srcY %i, srcWidth %i, srcHeight %i, srcMip %i)",
                                 srcX, srcY, srcWidth, srcHeight, srcMip)
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    const int dstW = MipSide(dst->GetGPUWidth(), dstMip), dstH = MipSide(dst->GetGPUHeight(), dstMip);
    // The source's width and height are tested against the destination mip. Width 4 at dstX 8 ends
    // at 12 and does not fit a side of 10.
    if (int64_t(dstX) + srcWidth > dstW || dstX > dstW || int64_t(dstY) + srcHeight > dstH || dstY > dstH)
    {
        ErrorStringObject(Format("Graphics.CopyTexture called with region not fitting in destination element (dstX "
                                 "%i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                                 dstX, dstY, srcWidth, srcHeight, dstMip)
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    TextureFormat srcFormat = kTexFormatNone, dstFormat = kTexFormatNone;
    size_t srcBytes = 0, dstBytes = 0;
    uint8_t* from = CPUMip(src, srcElement, srcMip, srcFormat, srcBytes);
    uint8_t* to = CPUMip(dst, dstElement, dstMip, dstFormat, dstBytes);
    if (from != nullptr && to != nullptr)
    {
        // Unlike the single-mip overload, a compressed side only produces a warning here. The CPU
        // pixels stay as they were and control goes on to the device copy.
        if (IsAnyCompressedTextureFormat(srcFormat))
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for "
                                       "compressed formats (source texture format %i)",
                                       int(srcFormat))
                                    .c_str(),
                                src->GetInstanceID());
        else if (IsAnyCompressedTextureFormat(dstFormat))
            WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for "
                                       "compressed formats (destination texture format %i)",
                                       int(dstFormat))
                                    .c_str(),
                                dst->GetInstanceID());
        else
        {
            // Rows are measured across the full mip, not the region, because that is the distance
            // between two rows in memory. In 10x10 images of four-byte pixels a row is 40 bytes,
            // so a region at (2, 3) starts at byte 3 * 40 + 2 * 4 = 128, and a target at (5, 6) at
            // 6 * 40 + 5 * 4 = 260.
            const uint32_t srcRow = GetRowBytesFromWidthAndFormat(srcW, srcFormat);
            const uint32_t dstRow = GetRowBytesFromWidthAndFormat(dstW, dstFormat);
            const uint32_t srcPixel = GetBytesFromTextureFormat(srcFormat);
            const uint32_t dstPixel = GetBytesFromTextureFormat(dstFormat);
            const GraphicsFormat s = GetGraphicsFormat(srcFormat, false), d = GetGraphicsFormat(dstFormat, false);
            // One call per row with a height of 1, because the region's rows are not adjacent in
            // memory when it is narrower than the mip. Each side steps by its own row size, so the
            // mips may differ in width and pixel size.
            for (int row = 0; row < srcHeight; ++row)
                ConvertImage(s, from + size_t(srcY + row) * srcRow + size_t(srcX) * srcPixel, d,
                             to + size_t(dstY + row) * dstRow + size_t(dstX) * dstPixel, int(dstRow), srcWidth, 1, 1);
        }
    }
    // Colour textures take the region call. A depth source goes on to the whole-mip call below,
    // which accepts no rectangle.
    if (!src->IsDepthTexture())
    {
        const bool srcVolume = src->GetDimension() == kTexDim3D, dstVolume = dst->GetDimension() == kTexDim3D;
        GetGfxDevice().CopyTextureRegion(src->GetTextureID(), srcVolume ? 0 : srcElement, srcMip, srcX, srcY, srcWidth,
                                         srcHeight, dst->GetTextureID(), dstVolume ? 0 : dstElement, dstMip, dstX,
                                         dstY);
        return true;
    }
    // srcX and srcY need no test of their own: once the width equals the full source width, the
    // fit test above has let only srcX 0 through, and the same holds for the height and srcY.
    if (srcWidth != srcW || srcHeight != srcH || dstX != 0 || dstY != 0)
    {
        ErrorStringObject("Graphics.CopyTexture called with depth resource with region not fitting whole subresource",
                          src->GetInstanceID());
        return false;
    }
    GetGfxDevice().CopyTextureElement(src->GetTextureID(), srcElement, srcMip, dst->GetTextureID(), dstElement, dstMip);
    return true;
}

namespace
{
    // Legacy temporary-texture flags of the pool's parameter form.
    const uint32_t kTempCube = 0x1, kTempFromScript = 0x2, kTempMipMap = 0x100, kTempNoAutoMips = 0x200;

    // Converting draws into a render texture and copies that into the destination, so a
    // device that cannot copy between textures cannot convert.
    bool SupportsTextureConversion()
    {
        return GetGraphicsCaps().copyTextureSupport != 0;
    }

    // The draw of step one: false when the source and destination kinds have no conversion.
    bool DrawIntoTemporary(Texture* src, int srcElement, Texture* dst, RenderTexture* temporary)
    {
        ShaderPassContext& context = GetDefaultPassContext();
        const int srcDimension = src->GetDimension(), dstDimension = dst->GetDimension();
        if (srcDimension == kTexDim2D)
        {
            // Scale (1, 1) and offset (0, 0) take in the whole source, which is stretched or
            // shrunk to the temporary's size.
            ImageFilters::Blit(context, src, temporary, -1, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
            return true;
        }
        if (srcDimension != kTexDimCUBE)
            return true; // other kinds draw nothing; the temporary is copied as it is
        // False is the signal for a pairing without a conversion, such as a cube map into a 2D
        // texture. The caller reports it and hands the temporary back.
        if (dstDimension != kTexDimCUBE && dstDimension != kTexDimCubeArray)
            return false;
        Material* material = ImageFilters::GetBuiltinBlitMaterial(kBlitMaterialConvertTexture);
        if (material == nullptr)
            return true;
        const FastPropertyName faceIndex("_faceIndex");
        // A cube map destination gets all six faces drawn, 0 to 5, while a cube array gets only
        // the face that is needed: srcElement 3 draws face 3 alone. In both cases face srcElement
        // of the temporary is filled, and that is the face ConvertTexture copies out.
        const int firstFace = dstDimension == kTexDimCUBE ? 0 : srcElement;
        const int lastFace = dstDimension == kTexDimCUBE ? 5 : srcElement;
        for (int face = firstFace; face <= lastFace; ++face)
        {
            // The property is set again before every draw, because one material serves all the
            // faces.
            material->SetFloat(faceIndex, float(face));
            ImageFilters::BlitWithMaterial(context, src, temporary, 0, material, 0, kBlitSetRenderTarget, face,
                                           Vector2f(1, 1), Vector2f(0, 0));
        }
        return true;
    }
} // namespace

// Goes from the source through a drawn temporary to the destination. The cheap refusals come
// first, then the temporary is taken from the pool, and from there on each way out gives it back.
bool ConvertTexture(Texture* src, int srcElement, Texture* dst, int dstElement)
{
    if (!SupportsTextureConversion())
    {
        ErrorString("Graphics.ConvertTexture is not supported on the target device.");
        return false;
    }
    // Runs before CheckTextures, so both pointers may still be null: a null destination is left
    // for that check to report, and a null source is logged as instance 0.
    if (dst != nullptr && dst->IsRenderTexture())
    {
        ErrorStringObject("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Zavizeri.Rova "
                          "instead.",
                          src != nullptr ? src->GetInstanceID() : 0);
        return false;
    }
    if (!CheckTextures(src, dst) || !CheckElements(src, srcElement, 0, dst, dstElement, 0))
        return false;
    // The temporary is drawn in the destination's format, so the device must be able to render to
    // that format, not merely sample it.
    const GraphicsFormat format = GetTextureGraphicsFormat(dst);
    if (!GetGraphicsCaps().IsFormatSupported(format, kUsageRender))
    {
        ErrorStringObject(Format("Unsupported destination format in Graphics.ConvertTexture (%i). This is likely "
                                 "because the device does not support this format as a rendertarget format.",
                                 int(format))
                              .c_str(),
                          src->GetInstanceID());
        return false;
    }
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return false;
    const bool hasMips = dst->HasMipMap();
    // The flags add up per case: a 2D destination without mips gives 0x202, one with mips 0x302,
    // and a cube map into a cube map with mips 0x303. Automatic mips are turned off because
    // GenerateMips is called explicitly below, once the drawing is done.
    uint32_t flags = kTempFromScript | kTempNoAutoMips;
    if (src->GetDimension() == kTexDimCUBE &&
        (dst->GetDimension() == kTexDimCUBE || dst->GetDimension() == kTexDimCubeArray))
        flags |= kTempCube;
    if (hasMips)
        flags |= kTempMipMap;
    // The size comes from the destination, not the source, so a conversion also rescales when the
    // two differ.
    RenderTexture* temporary =
        pool->GetTextures().GetTempBuffer(dst->GetDataWidth(), dst->GetDataHeight(), 0, format, flags, 1, 0);
    if (temporary == nullptr)
        return false;

    GfxDevice& device = GetGfxDevice();
    // The draw binds the temporary; whatever the caller had bound is bound again afterwards
    // so the temporary is never left active once it is back in the pool.
    RenderTexture* previousTarget = RenderTexture::GetActive(0);
    const bool sRGBWrite = device.GetSRGBWrite();
    // Whether the draw encodes to sRGB follows the destination's format, not the state the caller
    // happened to leave on the device.
    device.SetSRGBWrite(IsSRGBFormat(format));
    const bool drawn = DrawIntoTemporary(src, srcElement, dst, temporary);
    // The sRGB state and the render target are both put back before the result is looked at, so
    // the failure path restores them too.
    device.SetSRGBWrite(sRGBWrite);
    RenderTexture::SetActive(previousTarget);
    if (!drawn)
    {
        ErrorStringObject(Format("Graphics.ConvertTexture called with unsupported source and destination texture "
                                 "types (src=%i dst=%i)",
                                 src->GetDimension(), dst->GetDimension())
                              .c_str(),
                          src->GetInstanceID());
        pool->GetTextures().ReleaseTempBuffer(temporary);
        return false;
    }

    // When no draw has touched the temporary it may not have a device texture yet, and the copies
    // below need one.
    if (!temporary->IsCreated())
        temporary->Create();
    if (hasMips)
    {
        // The mips must be generated before the loop, since it copies each level of the temporary
        // into the same level of the destination.
        temporary->GenerateMips();
        for (int mip = 0; mip < temporary->GetMipmapCount(); ++mip)
            device.CopyTextureElement(temporary->GetTextureID(), srcElement, mip, dst->GetTextureID(), dstElement, mip);
    }
    else
        device.CopyTextureElement(temporary->GetTextureID(), srcElement, 0, dst->GetTextureID(), dstElement, 0);
    // The temporary goes back only after the copies have been issued, because the pool may hand it
    // out again.
    pool->GetTextures().ReleaseTempBuffer(temporary);
    return true;
}

#pragma once
// CPUStorageTexture: what the volume texture, the 2D texture array and the cubemap array
// share: width x height x depth texels (depth = slices, layers or faces) of one
// GraphicsFormat with the same mip chain, kept on the CPU as one owned block and uploaded as
// one device texture; the stored colour-space-and-format pair; loading that checks the
// stored header against the bytes present. Each kind (Texture3D, Texture2DArray,
// CubemapArray) is registered on its own; this class has no type record of its own.
//
// Storage: one block under "Texture", 32-byte aligned, owned by the texture; a texture that
// is not readable drops it after each upload.
// Threading: main thread.
// Failures are logged with the texture's instance ID and leave the texture unchanged.

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

#include <cstddef>
#include <cstdint>

class CPUStorageTexture : public Texture
{
  public:
    typedef Texture Super;

    CPUStorageTexture(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Loaded in the background with its pixels in a resource file: their read starts here,
    // and AwakeFromLoad on the main thread then only waits for it.
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return size_t(m_DataSize); }
    void ApplySettings() override;
    bool IsReloadable() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override { DeleteGfxTexture(); }
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& image, int blitMode, bool pickMip, int imageIndex) const override;

    // Uploads the CPU data (nothing when the device lacks this kind or there is no data).
    void UploadTexture();
    void Apply(bool updateMipmaps);
    virtual void RebuildMipMaps() = 0;
    void DeleteGfxTexture();
    // The texels of one mip (all slices) as float colours; false (logged) without data or
    // for a mip out of range.
    bool GetPixels(ColorRGBAf* destination, size_t length, int mip) const;

    GraphicsFormat GetFormat() const { return m_Format; }
    int GetDepth() const { return m_Depth; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint64_t GetSliceSize() const { return m_SliceSize; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Pixels kept in a resource file: the header's whole size, read and uploaded from there.
    bool FillAsyncUploadCommand(AsyncTextureUploadRequest& command, int mipSkip) override;

    // What a texture array kind checks and names: the 2D array (slices of width x height)
    // and the cubemap array (cubes of six square faces).
    struct ArrayKind
    {
        // The kind's name in messages ("Texture2DArray", "TextureCubeArray").
        const char* name;
        // The graphics caps' shader bit that says the device has the kind.
        uint32_t shaderCapsBit;
        // The slices one element holds: 1, or a cube's six faces.
        int slicesPerElement;
        // What messages call the element count ("depth", "cubemap count").
        const char* elementCountName;
        // A cube's faces take the width as their height (the height is only checked).
        bool squareSlices;
        // Metal has no YUV texture arrays.
        bool refusesYUVOnMetal;
    };

  protected:
    ~CPUStorageTexture() override;

    // The kind's device upload; false when the device does not support the kind.
    virtual bool UploadToDevice(GfxDevice& device) = 0;
    // Replaces the block (old one freed, device texture deleted).
    void AdoptData(uint8_t* data, uint64_t size, uint64_t sliceSize);
    // Takes a new block and the layout it holds (sizes, format and its colour space, mips,
    // texel size).
    void AdoptLayout(int width, int height, int depth, GraphicsFormat format, int mipCount, uint8_t* data,
                     uint64_t size, uint64_t sliceSize);
    // The texel size of the stored width and height (1 along a side below 1).
    void UpdateTexelSize();
    // The head of each kind's stored form: the texture's own fields and the version; false
    // for a reference remap, which ends the transfer after settling the colour space.
    // Otherwise also "m_ColorSpace" and "m_Format".
    template <class TransferFunction> bool TransferKindHead(TransferFunction& transfer, int version);
    // "m_DataSize" (the block's, or the stream data's, size), "m_TextureSettings" and
    // "m_IsReadable"; answers the data size (as read, when reading).
    template <class TransferFunction> uint32_t TransferDataHeader(TransferFunction& transfer);
    // Allocates size + extra bytes filled with `fill`; null when the size cannot be held.
    static uint8_t* AllocateData(uint64_t size, uint64_t extra, int fill);
    void FreeData();
    // Rebuilds the mip chain of each of `sliceCount` slices of width x height laid out one
    // after the other; compressed formats log `compressedError` instead.
    void RebuildSliceMipMaps(int width, int height, int sliceCount, const char* compressedError);
    // An array's whole block stays under 2 GB.
    static constexpr uint64_t kArraySizeLimit = uint64_t(1) << 31;
    // Checks the request against the format and the device's limits (each failure logged,
    // naming the kind) and allocates `elements` x slicesPerElement slices of one mip chain.
    bool InitArray(const ArrayKind& kind, int width, int height, int elements, GraphicsFormat format, uint32_t flags,
                   int mipCount);
    // Whether an array of the kind can go to the device: the device has the kind and there is data.
    bool CanUploadArray(const ArrayKind& kind) const;
    // The stored form of an array kind, between the colour space and format and the stream
    // data: "m_Width", the kind's extent fields (`transferExtent(transfer)` transfers them,
    // settles m_Height and m_Depth on read and answers the element count), "m_MipCount",
    // "m_DataSize", "m_TextureSettings", "m_IsReadable" and the pixels, which are read only
    // when the header (sizes 1 to 16384, a valid format and mip count) matches their size.
    template <class TransferFunction, class TransferExtent>
    void TransferArray(TransferFunction& transfer, TransferExtent transferExtent);
    // Reads "m_ColorSpace" and "m_Format" (a TextureFormat in data older than
    // currentVersion) and settles the format on the project's colour space.
    template <class TransferFunction> void TransferColorSpaceAndFormat(TransferFunction& transfer, int currentVersion);
    // Reads "image data" into a new block when its size equals `expected` (and the header
    // was valid); otherwise logs one error naming the texture and leaves it empty.
    template <class TransferFunction>
    void TransferImageData(TransferFunction& transfer, bool headerValid, uint64_t expected, uint64_t extraBytes);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    GraphicsFormat m_Format = kFormatNone;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    uint64_t m_SliceSize = 0;
    // The size the header gives pixels kept in the stream data (0 when they are not).
    uint64_t m_StreamedDataSize = 0;
    bool m_IsReadable = true;
};

#pragma once
// Texture2D: the two-dimensional texture whose pixels live on the CPU as well as on the
// device. It owns one SharedTextureData block (one image; six for a Cubemap), keeps it after
// upload while the texture is readable and drops it after upload when it is not. Covers
// creation and re-initialisation, the CPU pixel access the managed pixel methods end in,
// Apply/Resize/mip rebuilding/raw data loading, the device upload (with a scaled main image
// and a padded copy where the device cannot sample the data's size), and the stored form.
//
// Storage: the data block is reference-counted and copy-on-write: every CPU writer goes
// through GetImageReference / UnshareTextureData, so a block the device or another texture
// still holds is never changed under it.
// Threading: main thread.
// Ownership: the object model owns the texture; the texture owns one reference to its
// block and both device texture IDs (freed in MainThreadCleanup).
// Failures are logged with the texture's instance ID and leave the texture unchanged.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

#include <cstddef>
#include <cstdint>

class SharedTextureData;

enum TextureCreationFlags : uint32_t
{
    kTextureCreationNone = 0,
    kTextureCreationMipChain = 1,
    kTextureCreationUninitialized = 4,
    kTextureCreationKeepDeviceTexture = 8,
    kTextureCreationNoCPUData = 16,
    kTextureCreationUploadFlag3 = 32,
    kTextureCreationCrunched = 64,
};

class Texture2D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()

  public:
    static constexpr int kMaxTextureSide = 16384;

    Texture2D(MemLabelId label, ObjectCreationMode mode);

    // ---- Object operations ----
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override;

    // ---- Texture operations ----
    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override;
    int GetGPUWidth() const override { return m_GLWidth; }
    int GetGPUHeight() const override { return m_GLHeight; }
    Vector2f GetTexelSize() const override;
    bool IsNPOTAllowed() const override;
    bool IsReloadable() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return TextureDimension(m_TextureDimension); }
    bool CompleteStreamedUpload() override;
    bool FillAsyncUploadCommand(AsyncTextureUploadRequest& command, int mipSkip) override;
    bool IsReadable() const override { return m_IsReadable; }
    bool IgnoresMasterTextureLimit() const override { return m_IgnoreMasterTextureLimit; }
    void SetIgnoreMasterTextureLimit(bool ignore) override { m_IgnoreMasterTextureLimit = ignore; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageReference& image, int blitMode, bool pickMip, int imageIndex) const override;

    // ---- Texture2D operations, in slot order ----
    virtual void UploadTexture(bool unused);
    virtual TextureFormat GetTextureFormat() const;
    virtual bool InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount = 1,
                             int mipCount = -1, intptr_t nativeTexture = 0, int nativeDimension = kTexDim2D);
    virtual bool UploadFromImage(const ImageReference& image, uint32_t uploadFlags);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    bool InitTextureFromGraphicsFormat(int width, int height, GraphicsFormat format, uint32_t flags, int imageCount = 1,
                                       int mipCount = -1, intptr_t nativeTexture = 0, int nativeDimension = kTexDim2D);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool Resize(int width, int height, TextureFormat format, bool mipChain);
    bool LoadRawTextureData(const uint8_t* bytes, size_t length);
    // Makes the block private (copy-on-write) and returns it, or null.
    SharedTextureData* GetWritableImageData();
    // The block with one more reference (the caller releases it), or null.
    SharedTextureData* AcquireSharedTextureData() const;
    const SharedTextureData* GetSharedTextureData() const { return m_SharedData; }
    bool SetSharedTextureData(SharedTextureData* data);
    // Makes the block private, counts a CPU write and returns the mip's view.
    bool GetImageReference(ImageReference& out, int imageIndex, int mip);
    // A texture whose picture comes from a live source (the camera texture) writes its
    // current picture into `destination`, a texture image of its size (rows bottom first),
    // converting to the destination's format; false when it has no picture. A stored
    // texture is no live source.
    virtual bool IsLivePictureSource() const { return false; }
    virtual bool WriteLivePicture(ImageReference& destination) { return false; }
    int CountDataMipmaps() const;
    void UnshareTextureData();
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    GraphicsFormat GetGraphicsFormat() const { return GetActiveGraphicsFormat(GetTextureFormat()); }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Not readable from now on; the CPU copy goes after the next upload.
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    bool IsMadeUnreadable() const { return m_MadeUnreadable; }
    int RoundToDeviceSize(int size, bool mipChain) const;
    // What 2D data becomes on a device that cannot sample it as stored, at the device size
    // (deviceWidth x deviceHeight, a whole mip chain with `mips`): `main` for the texture's
    // ID (the data scaled; for the always-padded usage the data padded) and `padded` for the
    // unscaled ID (the data padded; for the always-padded usage the data itself). Takes over
    // one reference of `source`; either result may be null (no memory). Any thread.
    static void ConvertDataForDevice(SharedTextureData* source, int deviceWidth, int deviceHeight, bool mips,
                                     bool alwaysPadded, SharedTextureData*& main, SharedTextureData*& padded);
    void SetStreamingIndex(int index) { m_StreamingIndex = index; }
    int GetStreamingIndex() const { return m_StreamingIndex; }
    bool GetStreamingMipmaps() const { return m_StreamingMipmaps; }
    // The stored streaming request (tools and tests; loading reads it).
    void SetStreamingMipmaps(bool streamed, int priority)
    {
        m_StreamingMipmaps = streamed;
        m_StreamingMipmapsPriority = priority;
    }
    int GetStreamingMipmapsPriority() const { return m_StreamingMipmapsPriority; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }

    // ---- Mip streaming (the texture streaming manager's loader) ----
    // Starts reading the stream data again and uploading the chain from `mip` (never finer
    // than the master texture limit); false when no load starts (one is still pending, the
    // texture has no usable stream data).
    bool RequestStreamedMipLevel(int mip);
    // The last load has been read and uploaded (or failed, which leaves the old image).
    bool IsStreamedMipLoadComplete() const;

    // ---- CPU pixel access (the native side of the managed pixel methods) ----
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    void SetPixels(int x, int y, int width, int height, const ColorRGBAf* colors, size_t length, int mip, int image);
    bool GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const;
    bool GetPixels32(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const;
    bool GetPixels32(int mip, ColorRGBA32* out, size_t length) const;
    void SetAllPixels32(int mip, const ColorRGBA32* colors, size_t length);
    void SetPixels32Block(int x, int y, int width, int height, const ColorRGBA32* colors, int mip);
    // flags: low byte flips the copied rectangle, second byte rebuilds the mips afterwards.
    void ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destinationX, int destinationY,
                    uint32_t flags);

    // Registers Texture and Texture2D (persistent type 28). Idempotent.
    static void RegisterClass();

  protected:
    ~Texture2D() override;

    void InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, uint32_t flags,
                             int imageCount, int mipCount);
    void UnloadDeviceTextures();
    void ReleaseTextureData();
    bool CheckPixelAccess() const;
    bool CheckImageIndex(int image, const char* operation) const;
    bool CheckMip(int mip) const;
    bool IsCrunched() const;
    // The refusal of a compressed read that no decoder serves, once per texture.
    void LogUndecodedPixels() const;
    // A single-pixel read of mip 0 after the access checks: `get` for uncompressed formats
    // (which log their own refusal), `read` for compressed ones; white on failure.
    template <class Read, class Get>
    ColorRGBAf ReadPixelOrWhite(int image, const char* operation, Read read, Get get) const;
    MemLabelId GetDataLabel() const;
    // Stored header against the stored byte count; false (and one error) when they differ.
    bool ValidateStoredHeader(int64_t storedBytes, uint64_t& imageSize) const;
    void PrepareUploadImages(SharedTextureData*& main, SharedTextureData*& padded);
    // The crunched data decoded into a new block (one reference for the caller); null,
    // with the error, when it does not decode.
    SharedTextureData* DecrunchedData() const;
    void UploadImage(TextureID id, SharedTextureData* image, uint32_t flags, bool registerID);

    enum Texture2DFlags : uint8_t
    {
        kPowerOfTwoData = 1,
        kHasPaddedCopy = 2,
    };

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    uint8_t m_Texture2DFlags = 0;
    bool m_IsReadable = true;
    bool m_StreamingMipmaps = false;
    int32_t m_StreamingMipmapsPriority = 0;
    bool m_MadeUnreadable = false;
    TextureID m_UnscaledTexID;
    int32_t m_StreamingIndex = -1;
    bool m_IgnoreMasterTextureLimit = false;
    // The stream record passed the header checks once: later mip loads may start without
    // the CPU block, which goes after the first upload.
    bool m_StreamHeaderAccepted = false;
};

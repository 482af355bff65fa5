#pragma once
// Texture: the abstract engine object every texture kind derives from (Texture2D and
// Cubemap, RenderTexture, the volume, array and cube-array textures). It holds what they
// share: the device texture handle, the sampling settings, the usage mode and stored colour
// space, texel size and mip count, and the record of image data kept in a resource file.
// It also owns the process-wide services over all textures: the map from device handle to
// texture, the master texture limit (top mips skipped on upload) and the anisotropic
// filtering mode, plus the 2D upload path (PrepareTextureUploadData /
// UploadTexture2DFromInstruction) every kind's 2D upload goes through.
//
// Storage: the texture-ID map is an ordered map allocated by the class's runtime
// initialiser and freed by its cleanup. Texture IDs are made and given back on the real
// device, never through the threaded client.
// Threading: main thread, except SignalAsyncUploadReady and the upload preparation, which
// the asynchronous upload path runs on its own threads.
// Ownership: the object model owns textures; MainThreadCleanup gives the texture ID back
// before the destructor runs.
// Failures are logged with the texture's instance ID; nothing throws.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/StreamingInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct AsyncUploadRequest;
// The upload manager's handle (AsyncUploadHandle), kept without its header.
struct AsyncUploadHandleRecord
{
    AsyncUploadRequest* request = nullptr;
    uint32_t version = 0;
};

class GfxDevice;
class ImageReference;
struct AsyncTextureUploadRequest;
class SharedTextureData;

// Usage mode values the texture code reads.
enum TextureUsageMode : int32_t
{
    kTexUsageDefault = 0,
    kTexUsageLightmapDoubleLDR = 1,
    kTexUsageLightmapRGBM = 2,
    kTexUsageNormalmapDXT5nm = 3,
    kTexUsageNormalmapPlain = 4,
    kTexUsageRGBMEncoded = 5,
    kTexUsageAlwaysPadded = 6,
    kTexUsageDoubleLDR = 7,
    kTexUsageBakedLightmapDoubleLDR = 8,
    kTexUsageBakedLightmapRGBM = 9,
    kTexUsageBakedLightmapFullHDR = 10,
};

// Upload flag bits handed to the device.
enum TextureUploadFlags : uint32_t
{
    kUploadTextureDefault = 1,
    kUploadTextureKeepReadable = 2,
    kUploadTextureCrunched = 4,
    kUploadTextureCreationFlag5 = 8,
};

// One synchronous or asynchronous 2D upload.
struct TextureUploadInstruction
{
    TextureID textureID;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    TextureFormat format = kTexFormatNone;
    TextureFormat forcedFallbackFormat = kTexFormatRGBA32;
    uint32_t uploadFlags = kUploadTextureDefault;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
    int32_t mipSkip = 0;
    uint8_t paddedData = 0;
    uint8_t downscaleFallback = 0;
    uint8_t unused = 0;
    uint8_t keepPreparedData = 0;
};

// What PrepareTextureUploadData hands to the device.
struct PreparedTextureUploadData
{
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 0;
    int32_t skippedMips = 0;
    uint64_t dataSize = 0;
    uint8_t* freeAfterwards = nullptr;
    uint8_t* decompressedFreeAfterwards = nullptr;
    TextureFormat format = kTexFormatNone;
    uint32_t uploadFlags = 0;
};

// The HDR decode vector a shader reads for a texture (Part of the shader texture info).
struct TextureShaderInfo
{
    TextureID textureID;
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    bool bindMS = false;
    Vector2f texelSize = Vector2f(1.0f, 1.0f);
    int32_t width = 0;
    int32_t height = 0;
    float hdrDecode[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

class Texture : public NamedObject
{
    DECLARE_OBJECT_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // The value of textures that are not compared as shadow maps.
    static constexpr int kShadowSamplingNone = 2;

    Texture(MemLabelId label, ObjectCreationMode mode);

    // ---- Object operations ----
    void MainThreadCleanup() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;
    bool ShouldIgnoreInUnusedAssetScan() const override { return true; }

    // ---- Texture operations, in slot order ----
    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGPUWidth() const { return GetDataWidth(); }
    virtual int GetGPUHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return m_TexelSize; }
    virtual bool HasMipMap() const { return m_MipCount != 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    virtual int GetShadowSamplingMode() const { return kShadowSamplingNone; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsRenderTexture() const { return false; }
    virtual bool IsNPOTAllowed() const { return false; }
    virtual bool IsReloadable() const { return true; }
    virtual bool IsMemoryless() const { return false; }
    virtual bool GetBindMS() const { return false; }
    virtual bool IsRandomWriteEnabled() const { return false; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetImageCount() const { return 1; }
    virtual TextureDimension GetDimension() const = 0;
    virtual int GetVRUsage() const { return 0; }
    // The kind's layout of a streamed upload (format, sizes, mips, the file range); false
    // when the kind has no streamed upload.
    virtual bool FillAsyncUploadCommand(AsyncTextureUploadRequest& command, int mipSkip) { return false; }
    virtual bool CompleteStreamedUpload();
    virtual bool IsReadable() const { return true; }
    virtual bool IgnoresMasterTextureLimit() const { return false; }
    virtual void SetIgnoreMasterTextureLimit(bool) {}
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageReference& image, int blitMode, bool pickMip, int imageIndex) const = 0;

    // ---- Identity ----
    TextureID GetTextureID() const { return m_TexID; }
    static Texture* FindTextureByID(TextureID id);
    static void FillTextureShaderInfo(TextureShaderInfo& out, const Texture* texture, bool gpuSize);
    virtual intptr_t GetNativeTexturePtr() const;
    void Retain() { ++m_UsageCount; }
    // Destroys the texture when the count reaches 0.
    void Release();

    // ---- Sampling state (re-applied only when a value changes) ----
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    void SetFilterMode(int mode);
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    void SetAnisoLevel(int level);
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    void SetMipMapBias(float bias);
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    void SetWrapMode(int mode);
    void SetWrapModeU(int mode);
    void SetWrapModeV(int mode);
    void SetWrapModeW(int mode);
    int GetWrapMode() const { return m_TextureSettings.m_WrapU; }
    void SetUsageMode(int mode);
    int GetUsageMode() const { return m_UsageMode; }
    void SetStoredColorSpace(int colorSpace);
    void SetStoredColorSpaceNoDirty(int colorSpace) { m_ColorSpace = colorSpace; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    // The stored colour space when the project renders in linear space, else 0.
    int GetActiveTextureColorSpace() const;
    // GraphicsFormat of a stored format in this texture's active colour space.
    GraphicsFormat GetActiveGraphicsFormat(TextureFormat format) const;
    bool IsOnDevice() const { return (m_DeviceFlags & kDeviceFlagUploaded) != 0; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    void IncrementUpdateCount() { ++m_UpdateCount; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    // Where the pixels lie outside the object (tools and tests; loading reads it).
    void SetStreamData(const StreamingInfo& info) { m_StreamData = info; }
    TextureFormat GetForcedFallbackFormat() const { return TextureFormat(m_ForcedFallbackFormat); }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }

    // ---- Process-wide state ----
    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reload);
    static int GetAnisotropicFilteringMode();
    static void SetAnisotropicFilteringMode(int mode, bool force = false);
    static void ReloadAll(bool unload, bool reload, bool forceUnloadAll);
    // Adds (id, texture) when absent / removes the entry.
    static void AddTextureIDMapping(TextureID id, Texture* texture);
    static void RemoveTextureIDMapping(TextureID id);

    // ---- Upload routines ----
    static bool PrepareTextureUploadData(const TextureUploadInstruction& instruction, PreparedTextureUploadData& out);
    static void FreeTextureUploadData(PreparedTextureUploadData& data);
    static bool UploadTexture2DFromInstruction(GfxDevice& device, const TextureUploadInstruction& instruction);

    // ---- Streamed uploads ----
    // Queues the asynchronous upload of the stream data; false without stream data.
    bool StartAsyncUpload(int mipSkip, bool tellTexture);
    // The common part of the request, then the kind's part (FillAsyncUploadCommand).
    void InitAsyncUploadCommand(AsyncTextureUploadRequest& command, int mipSkip, bool tellTexture);
    // From the file-read thread: the data has arrived (or could not be read).
    void SignalAsyncUploadReady(bool success);
    bool IsAsyncUploadPending() const;
    // The handle of the last upload queued (null request: none).
    AsyncUploadHandleRecord GetAsyncUploadHandleRecord() const { return m_UploadHandle; }
    // Waits until a pending upload has finished on the device.
    void WaitForAsyncUploadDone();

    bool HasDiskData() const;
    bool ReloadFromDisk(const SharedTextureData* sharedData, bool readable);
    void LogSetPixels32FormatError(GraphicsFormat format) const;

    // Registers Texture's type with its runtime initialise/cleanup pair and the
    // texture-side seams of the device layer. Idempotent.
    static void RegisterClass();

  protected:
    ~Texture() override;

    enum DeviceFlags : uint8_t
    {
        kDeviceFlagUploaded = 1,
    };
    void SetOnDevice(bool onDevice)
    {
        m_DeviceFlags =
            onDevice ? uint8_t(m_DeviceFlags | kDeviceFlagUploaded) : uint8_t(m_DeviceFlags & ~kDeviceFlagUploaded);
    }

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    SharedTextureData* m_SharedData = nullptr;
    int32_t m_UsageMode = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_UsageCount = 0;
    int32_t m_ForcedFallbackFormat = kTexFormatRGBA32;
    bool m_DownscaleFallback = false;
    uint8_t m_DeviceFlags = 0;
    Vector2f m_TexelSize = Vector2f(1.0f, 1.0f);
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadHandleRecord m_UploadHandle;
    // 0 while the data is on its way, 1 read, 2 failed.
    std::atomic<int32_t> m_UploadReady{0};
    uint32_t m_UpdateCount = 0;
};

// The sRGB form only when asked for and the project's active colour space is linear; a
// format without an sRGB form gives its linear one. Out of range (internal values too): None.
GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB);

// The HDR decode values a shader multiplies sampled colours with for a usage mode and
// colour space (x, y, z, w).
void GetTextureDecodeValues(int usageMode, int colorSpace, float out[4]);

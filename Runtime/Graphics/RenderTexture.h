#pragma once
// RenderTexture: the texture the GPU renders into. It owns up to three device render
// surfaces (colour, a resolved colour surface for multisampled rendering, depth), all
// described by one RenderTextureDesc. It is configured while it has no surfaces; Create
// validates the description, picks a supported colour format and asks the device for
// the surfaces; Release gives them back. Making a render texture (or the back buffer)
// the target that drawing goes to is SetActive; RenderTextureMap traces a bound surface
// back to the render texture owning it.
//
// Storage: the object model owns render textures. Every live one is on a process-wide
// list (from AwakeFromLoad to MainThreadCleanup) so that a device reset can release all
// of them. The surfaces belong to the device and are destroyed through it.
// Threading: main thread only.
// Failures are logged with the texture's instance ID and leave it unchanged; setters on
// a created texture change nothing.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/Texture.h"

#include <cstdint>

class GraphicsCaps;
class ImageReference;
class ShaderPropertySheet;

enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagEyeTexture = 0x8,
    kRTFlagEnableRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagNoSurfaceHint = 0x40,
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagSampleableMSAADepth = 0x200,
    kRTFlagDynamicallyScalable = 0x400,
    kRTFlagBindMS = 0x800,
    kRTFlagSampleableDepth = 0x1000,
    kRTFlagDisableCompatibleFormat = 0x2000,
};

enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};

// Activation flags of SetActive and its kin.
enum RenderTargetActivationFlags : uint32_t
{
    kActivateKeepViewport = 0x1,
    kActivateResolveEvenWhenBound = 0x2,
    kActivateDiscardColor = 0x4,
    kActivateDiscardDepth = 0x8,
    kActivatePassThrough = 0x10,
    kActivateNoResolve = 0x20,
};

// Twelve 32-bit fields; the managed RenderTextureDescriptor has the same layout.
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t mipCount = -1;
    int32_t colorFormat = kFormatRGBA8_UNorm; // GraphicsFormat
    int32_t depthFormat = kDepthFormatMin24bits_Stencil;
    int32_t dimension = kTexDim2D;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    uint32_t memoryless = 0;

    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
};
static_assert(sizeof(RenderTextureDesc) == 48, "the managed descriptor shares this layout");

class RenderTexture : public Texture
{
    DECLARE_OBJECT_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()

  public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);

    // ---- Object operations ----
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // ---- Texture operations ----
    void ApplySettings() override;
    int GetShadowSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    bool IsDepthTexture() const override;
    bool IsRenderTexture() const override { return true; }
    bool IsMemoryless() const override;
    bool GetBindMS() const override { return m_Desc.HasFlag(kRTFlagBindMS); }
    bool IsRandomWriteEnabled() const override { return m_Desc.HasFlag(kRTFlagEnableRandomWrite); }
    int GetDataWidth() const override { return m_Desc.width; }
    int GetDataHeight() const override { return m_Desc.height; }
    int GetImageCount() const override;
    TextureDimension GetDimension() const override { return TextureDimension(m_Desc.dimension); }
    int GetVRUsage() const override { return m_Desc.vrUsage; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference& image, int blitMode, bool pickMip, int imageIndex) const override
    {
        return false;
    }
    bool IsDepthBoundAsMS() const { return m_DepthBoundAsMS; }

    // ---- Surfaces ----
    // Creates the surfaces; a created texture answers true at once.
    bool Create(bool skipValidation = false);
    // The same, sharing given surfaces, which stay their owner's: this texture neither destroys
    // nor counts them (a dummy surface is not shared).
    bool CreateWithSurfaces(RenderSurfaceHandle colorIn, RenderSurfaceHandle depthIn, bool skipValidation);
    bool IsCreated() const { return m_ColorSurface.IsValid() || m_DepthSurface.IsValid(); }
    void DestroySurfaces();
    // Warns when the texture is bound (and binds the back buffer), then DestroySurfaces.
    void Release();
    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolvedSurface() const { return m_ResolvedSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTextureID; }

    // ---- Description ----
    const RenderTextureDesc& GetRenderTextureDesc() const { return m_Desc; }
    GraphicsFormat GetGraphicsFormat() const;
    GraphicsFormat ResolveFormat(GraphicsFormat format, bool allowCompatible) const;
    static void NormalizeDesc(RenderTextureDesc& desc);
    // `texture` may be null (the pool validates bare descriptions); the description may
    // be shrunk in place to fit the device's size limit.
    static bool ValidateDesc(RenderTextureDesc& desc, const GraphicsCaps& caps, const RenderTexture* texture);

    void SetWidth(int width);
    void SetHeight(int height);
    void SetGraphicsFormat(GraphicsFormat format);
    void SetDepthFormat(int format);
    void SetMipMap(bool mipMap);
    void SetMipCount(int count);
    void SetAutoGenerateMips(bool autoGenerate);
    void SetSRGBReadWrite(bool sRGB);
    void SetAntiAliasing(int samples);
    void SetBindMS(bool bindMS);
    void SetDimension(int dimension);
    void SetVolumeDepth(int depth);
    void SetVRUsage(int usage);
    void SetEyeTexture(bool eyeTexture);
    void SetUseDynamicScale(bool dynamicScale);
    // Whether an XR device allocates the colour and the depth surface.
    void SetAllocateWithVRDevice(bool color, bool depth);
    void SetShadowSamplingMode(int mode);
    void SetCreatedFromScript(bool fromScript) { m_Desc.SetFlag(kRTFlagCreatedFromScript, fromScript); }
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDesc& desc);

    int GetScaledWidth() const;
    int GetScaledHeight() const;
    bool IsDynamicallyScaled() const;
    bool IsFlippedWhenRendered() const;
    bool IsNotFlipped() const { return m_NotFlipped; }
    void SetNotFlipped(bool notFlipped) { m_NotFlipped = notFlipped; }

    // ---- Operations on the surfaces ----
    void GenerateMips();
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasedSurfaceInto(RenderTexture& target);
    void GrabPixels(int x, int y, int width, int height);
    void DiscardContents(bool color, bool depth);
    void ClampRectToSize(int& x, int& y, int& width, int& height) const;
    void SetTexelSignForFlip(bool positive);
    uint64_t GetRuntimeMemorySize() const;
    // The native object of the depth surface when the depth holds the sampleable ID, else
    // of the colour surface.
    intptr_t GetNativeTexturePtr() const override;
    // Binds the texture as the sheet's texture property `nameID` (scale 1, offset 0).
    void SetAsTextureProperty(int nameID, ShaderPropertySheet& sheet) const;

    // The pool entry when the texture is a temporary (RenderBufferManager), else null.
    void* GetTempEntry() const { return m_TempEntry; }
    void SetTempEntry(void* entry) { m_TempEntry = entry; }

    // ---- Process-wide ----
    // Back buffer active, then Release on every render texture.
    static void ReleaseAll();
    // Frees every render texture's surfaces and binds nothing: for a device about to go, whose
    // back buffer may be gone already.
    static void DestroyAllSurfaces();

    // ---- The active target ----
    // Binds the texture (null: the back buffer); creates it when needed; always true.
    static bool SetActive(RenderTexture* texture, int mip = 0, int face = -1, int slice = 0, uint32_t flags = 0);
    static bool SetActiveSurfaces(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  RenderTexture** textures, int mip, int face, int slice, uint32_t flags);
    // The render texture owning the bound colour target `index` (or the depth target when
    // no colour is bound); null for the back buffer and surfaces no texture owns.
    static RenderTexture* GetActive(int index = 0);
    // Clears to transparent black, depth 1, stencil 0 (binding it for the time needed).
    static void ClearContents(RenderTexture* texture);

  protected:
    ~RenderTexture() override;

  private:
    bool CheckNotCreated(const char* message) const;
    void UpdateTexelSizeAndMipCount();
    int GetDepthSurfaceSamples() const;

    RenderTextureDesc m_Desc;
    TextureID m_SecondaryTextureID;
    RenderSurfaceHandle m_ColorSurface;
    RenderSurfaceHandle m_ResolvedSurface;
    RenderSurfaceHandle m_DepthSurface;
    // Surfaces CreateWithSurfaces took from another texture, which owns them.
    bool m_BorrowedColor = false;
    bool m_BorrowedDepth = false;
    void* m_TempEntry = nullptr;
    bool m_DepthBoundAsMS = false;
    bool m_DepthHasTextureID = false;
    bool m_AllocateColorWithVRDevice = false;
    bool m_AllocateDepthWithVRDevice = false;
    bool m_NotFlipped = false;
    bool m_Listed = false;
};

// Surface handle -> owning render texture; lives from device start to device shutdown.
namespace RenderTextureMap
{
    void Initialize();
    void Cleanup();
    void Insert(RenderSurfaceHandle surface, RenderTexture* texture);
    void Remove(RenderSurfaceHandle surface);
    RenderTexture* Query(RenderSurfaceHandle surface);
} // namespace RenderTextureMap

// A setup for one render texture (null: the back buffer) at a mip, face and slice.
RenderTargetSetup MakeRenderTargetSetup(RenderTexture* texture, int mip, int face, int slice, uint32_t flags);
RenderTargetSetup MakeRenderTargetSetupFromSurfaces(int count, const RenderSurfaceHandle* colors,
                                                    RenderSurfaceHandle depth, int mip, int face, int slice,
                                                    uint32_t flags);
// Resolves multisampled textures leaving the target, binds, sets the viewport and
// decides the projection inversion. `textures` holds the render textures of the colour
// targets (its first entry decides the projection); may be null.
void ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags);

// Registers the class. Idempotent.
void RegisterRenderTextureClass();

#pragma once
// TexturesMetal: the Metal device's textures by texture ID (a record per ID in the
// device layer's TextureIdMap: the Metal texture, a resolved texture for multisampled
// surfaces, the sampler settings and the native-pointer flag); the uploads that make,
// fill, replace and delete them (synchronous and worker-thread); the per-stage texture
// and sampler bindings with their dirty ranges and the sampler-state cache; and the
// native texture objects handed out to plug-ins, kept current across same-shape
// re-creations by copies after the next render encoder ends.
//
// Ownership: the device member `m_Textures`; records belong to this object (a fixed-size
// allocator) until their ID is deleted. Threading: the device's thread, except
// WriteAsyncUploadData (any thread, on textures nobody else uses yet).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include "platform/metal/Object.h"
#include "platform/metal/Types.h"

#include <map>
#include <set>
#include <vector>

namespace mtl
{
    class BlitCommandEncoder;
    class CommandEncoder;
    class ComputeCommandEncoder;
    class RenderCommandEncoder;
    class SamplerState;
    class Texture;
    class TextureDescriptor;
} // namespace mtl
class GfxDeviceMetal;
class MetalCommandContext;
enum GraphicsFormat : uint32_t;

struct SamplerKeyMetal
{
    uint8_t filter = 0;
    uint8_t wrapS = 0, wrapT = 0, wrapR = 0;
    uint8_t anisotropy = 0;
    uint8_t flags = 0; // bit 0: the texture has mip maps

    bool operator<(const SamplerKeyMetal& other) const;
    bool operator==(const SamplerKeyMetal& other) const;
};
static_assert(sizeof(SamplerKeyMetal) == 6, "sampler keys are 6 bytes");

struct TextureMetal
{
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> resolvedTexture;
    SamplerKeyMetal samplerKey;
    uint8_t nativeFlags = 0; // bit 0: the native pointer was handed out
};

// One upload (on the stack for synchronous uploads, allocated for asynchronous ones).
struct TextureUploadMetal
{
    uint32_t textureID = 0;
    const uint8_t* data = nullptr;
    uint64_t sliceStride = 0;
    int32_t width = 0, height = 0, depth = 1;
    int32_t mipCount = 1;
    int32_t dimension = kTexDim2D;
    GraphicsFormat sourceFormat;
    GraphicsFormat actualFormat;
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> privateTexture;
    uint64_t bytesWritten = 0;
    bool needsRecord = false;
    // The flags a texture-creation record was given (kept with its other values).
    uint32_t creationFlags = 0;

    TextureUploadMetal();
};

class TexturesMetal
{
  public:
    TexturesMetal();
    ~TexturesMetal();
    TexturesMetal(const TexturesMetal&) = delete;
    TexturesMetal& operator=(const TexturesMetal&) = delete;

    static TextureMetal* GetRecord(TextureID texture);

    // ---- Uploads ----
    bool UploadTexture(GfxDeviceMetal& device, TextureUploadMetal& upload);
    bool CreateTexture(TextureUploadMetal& upload);
    void WriteTextureData(TextureUploadMetal& upload);
    void FinishUpload(GfxDeviceMetal& device, TextureUploadMetal& upload);
    void RegisterUpload(TextureUploadMetal& upload);
    void UploadTextureSubData2D(GfxDeviceMetal& device, TextureID texture, const uint8_t* data, int mip, int x, int y,
                                int width, int height, GraphicsFormat format);
    bool QueryAsyncUpload(TextureID texture, int dimension, bool out[2]) const;
    TextureUploadMetal* CreateAsyncUpload(TextureID texture, int dimension, const uint8_t* data, int width, int height,
                                          GraphicsFormat format, int mipCount);
    bool CreateAsyncUploadTexture(TextureUploadMetal* upload, void** outHandle);
    void WriteAsyncUploadData(TextureUploadMetal* upload);
    void FreeAsyncUploadHandle(void*& handle);
    void FinishAsyncUpload(GfxDeviceMetal& device, TextureUploadMetal* upload);
    // Texture-creation records: the creation values; the texture made from them, of which the
    // caller holds a reference of its own (given back by ReleaseCreatedTexture); completion
    // registers it under its ID. A record is deleted whether or not it was completed.
    TextureUploadMetal* NewCreationRecord(TextureID texture, int dimension, int width, int height, int depth,
                                          GraphicsFormat format, int mipCount, uint32_t flags);
    bool CreateTextureFromCreationRecord(TextureUploadMetal* record, void** created);
    void CompleteCreationRecord(GfxDeviceMetal& device, TextureUploadMetal* record);
    static void ReleaseCreatedTexture(void** created);
    static void DeleteCreationRecord(TextureUploadMetal* record);
    void DeleteTexture(TextureID texture);
    // Registration of textures made elsewhere (render surfaces, plug-ins). Registering over
    // an ID's record drops its resolved texture; a resolved texture needs the ID's record.
    void RegisterNativeTexture(TextureID texture, mtl::Texture* native, uint32_t flags);
    void SetResolvedTexture(TextureID texture, mtl::Texture* resolved);
    // Swaps `previous` for `replacement` where the ID's record holds it (as its texture or its
    // resolved texture); nothing otherwise.
    void ReplaceTexture(TextureID texture, mtl::Texture* previous, mtl::Texture* replacement);

    // ---- Bindings and samplers ----
    void SetTexture(int stage, int unit, int samplerUnit, int mip, TextureID texture);
    void SetTextureParams(TextureID texture, const GfxSamplerDesc& sampler);
    void ApplyRenderBindings(mtl::RenderCommandEncoder* encoder, bool all);
    void ApplyBindingsToCompute(mtl::ComputeCommandEncoder* encoder, int stage);
    void ApplyStageBindings(int stage, int kind, mtl::CommandEncoder* encoder, bool all);
    void ResetBindings(int firstStage, int lastStage);
    mtl::SamplerState* GetSamplerState(const SamplerKeyMetal& key);
    TextureMetal& GetDefaultTexture();
    void ClearSamplers();
    size_t GetSamplerCount() const { return m_Samplers.size(); }
    mtl::Texture* GetBoundTexture(int stage, int unit) const { return m_BoundTextures[stage][unit].get(); }
    mtl::SamplerState* GetBoundSampler(int stage, int unit) const { return m_BoundSamplers[stage][unit].get(); }

    // ---- Native texture pointers ----
    intptr_t GetNativeTexturePointer(TextureID texture);
    // The re-creation rule for a record whose native pointer was handed out.
    void OnNativeTextureRecreated(TextureMetal& record, mtl::Texture* replacement, TextureID texture);
    void FlushNativeTextureUpdates(MetalCommandContext& context);
    size_t GetPendingNativeCopyCount() const { return m_PendingCopies.size(); }

  private:
    struct Range
    {
        int32_t allMin = -1, changedMin = -1, allMax = 0, changedMax = 0;
        void Extend(int32_t index);
        void Clear();
    };

    std::map<SamplerKeyMetal, mtl::Ref<mtl::SamplerState>> m_Samplers;
    mtl::Ref<mtl::Texture> m_BoundTextures[3][64];
    Range m_TextureRanges[3];
    mtl::Ref<mtl::SamplerState> m_BoundSamplers[3][32];
    SamplerKeyMetal m_BoundSamplerKeys[3][32];
    Range m_SamplerRanges[3];
    mtl::Ref<mtl::Texture> m_DefaultTexture;
    TextureMetal m_DefaultRecord;
    struct PendingCopy
    {
        mtl::Ref<mtl::Texture> texture;
        uint32_t textureID;
    };
    std::vector<PendingCopy> m_PendingCopies;
    // IDs whose records this device made: the ones still there when it goes are freed with it.
    std::set<uint32_t> m_RecordIDs;
};

// A texture description as the device makes them (sample count clamped to the device).
mtl::Ref<mtl::TextureDescriptor> MakeTextureDescriptor(int dimension, uint32_t pixelFormat, uint32_t width,
                                                       uint32_t height, uint32_t depth, uint32_t mipCount,
                                                       uint32_t sampleCount, uint64_t usage, uint64_t options);
// A texture from the heap allocator (when allowed and available) or the device.
mtl::Ref<mtl::Texture> NewMetalTexture(const mtl::TextureDescriptor& descriptor, bool allowHeap);
// A texture like `texture` with extra usage; options all ones: the texture's own.
mtl::Ref<mtl::Texture> CreateTextureLike(mtl::Texture* texture, uint64_t extraUsage, uint64_t options);
void CopyTextureContents(mtl::BlitCommandEncoder* encoder, mtl::Texture* source, mtl::Texture* destination);
// Slices of a texture: the array length for array types, 6 for cubes, else 1.
uint32_t MetalTextureSliceCount(const mtl::Texture* texture);
// The process-wide cache of handed-out native textures (tests).
size_t GetNativeTextureCacheCount();

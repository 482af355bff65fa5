#include "Runtime/Graphics/Texture.h"

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsUtilities.h"
#include "Runtime/Graphics/CrunchCompression.h"
#include "Runtime/Graphics/ShaderGraphicsBridge.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdio>
#include <map>
#include <vector>

namespace
{
    typedef std::map<uint32_t, Texture*> TextureIDMap;
    TextureIDMap* s_TextureIDMap = nullptr;
    int s_MasterTextureLimit = 0;
    int s_AnisoMode = 1;

    void InitializeTextureIDMap()
    {
        if (s_TextureIDMap == nullptr)
            s_TextureIDMap = KOLVI_NEW(TextureIDMap, kMemTexture)();
    }

    void CleanupTextureIDMap()
    {
        KOLVI_DELETE(s_TextureIDMap, kMemTexture);
    }

    bool IsPowerOfTwoOrZero(int value)
    {
        return (value & (value - 1)) == 0;
    }

    std::vector<Texture*> CollectLiveTextures()
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(TypeOf<Texture>(), objects, false);
        std::vector<Texture*> textures;
        textures.reserve(objects.size());
        for (Object* object : objects)
            textures.push_back(static_cast<Texture*>(object));
        return textures;
    }
} // namespace

namespace
{
    class TextureDeviceReload : public TextureReloadService
    {
      public:
        void ReloadTextures() override { Texture::ReloadAll(true, true, false); }
    };
    TextureDeviceReload s_TextureDeviceReload;
} // namespace

KOLVI_SERVICE(SpriteRenderDataService, NullSpriteRenderDataService, Subsystem::kTexturesAndRenderers)

IMPLEMENT_REGISTER_CLASS_FULL(Texture, "Texture", "", "Core", 27, nullptr, &InitializeTextureIDMap, nullptr,
                              &CleanupTextureIDMap, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(Texture)

void Texture::RegisterClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_Texture();
    InitializeTextureIDMap();
    if (TextureReloadService::IsNull())
        TextureReloadService::Set(&s_TextureDeviceReload);
    if (ShaderGraphicsService::IsNull())
        ShaderGraphicsService::Set(&GetGraphicsShaderBridge());
}

Texture::Texture(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    if (HasGfxDevice())
        m_TexID = GetRealGfxDevice().CreateTextureID();
}

Texture::~Texture() = default;

template <class TransferFunction> void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback", kAlignBytesFlag);
}

// Kinds in other files build on these.
INSTANTIATE_TEMPLATE_TRANSFER(Texture)

void Texture::MainThreadCleanup()
{
    RemoveTextureIDMapping(m_TexID);
    // A global texture left naming a freed ID would bind whatever the device later makes under it.
    if (ShaderPassContext* globals = FindDefaultPassContext(); globals != nullptr && m_TexID.IsValid())
        globals->properties.ClearTextureReferences(int32_t(m_TexID.m_ID));
    if (m_TexID.IsValid() && HasGfxDevice())
        GetRealGfxDevice().FreeTextureID(m_TexID);
    m_TexID = TextureID();
    Super::MainThreadCleanup();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    if (m_TexID.IsValid() && name != nullptr && std::strcmp(name, GetName()) != 0 && HasGfxDevice())
        GetGfxDevice().SetTextureName(m_TexID, name);
    Super::SetName(name);
}

int Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB)
{
    return GetTextureGraphicsFormat(format, sRGB && GetActiveColorSpace() == 1 ? 1 : 0);
}

GraphicsFormat Texture::GetActiveGraphicsFormat(TextureFormat format) const
{
    return GetTextureGraphicsFormat(format, GetActiveTextureColorSpace());
}

void Texture::ApplySettings()
{
    const bool npot = !(IsPowerOfTwoOrZero(GetGPUWidth()) && IsPowerOfTwoOrZero(GetGPUHeight()));
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetShadowSamplingMode(),
                            npot);
}

bool Texture::CompleteStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    AddTextureIDMapping(m_TexID, this);
    // Objects awoken on the main thread never started their upload on the loading thread.
    if (m_UploadHandle.request == nullptr && m_UploadReady.load() == 0)
        StartAsyncUpload(0, true);
    if (m_UploadHandle.request == nullptr)
    {
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.",
                          GetInstanceID());
        return false;
    }
    const AsyncUploadHandle handle{m_UploadHandle.request, m_UploadHandle.version};
    if (!GetAsyncUploadManager().IsUploadDone(handle) && HasGfxDevice())
    {
        SharedAsyncUploadSettings* settings = UpdateCurrentAsyncUploadSettings();
        GetGfxDevice().WaitForAsyncUpload(handle.request, handle.version, settings);
        // On a threaded device the wait above is only recorded: the read may still be on its way.
        while (m_UploadReady.load(std::memory_order_acquire) == 0)
            WaitForTextureUploadSignal();
    }
    return m_UploadReady.load(std::memory_order_acquire) == 1;
}

bool Texture::StartAsyncUpload(int mipSkip, bool tellTexture)
{
    if (m_StreamData.path.empty())
        return false;
    m_UploadReady.store(0);
    const AsyncUploadHandle handle = QueueAsyncTextureUpload(*this, mipSkip, tellTexture);
    m_UploadHandle.request = handle.request;
    m_UploadHandle.version = handle.version;
    if (handle.IsNull())
        m_UploadReady.store(2);
    return true;
}

void Texture::InitAsyncUploadCommand(AsyncTextureUploadRequest& command, int mipSkip, bool tellTexture)
{
    command.textureID = m_TexID;
    command.name = GetName();
    command.imageCount = 1;
    command.depth = 0;
    command.dataWidth = GetDataWidth();
    command.dataHeight = GetDataHeight();
    command.forcedFallbackFormat = GetForcedFallbackFormat();
    command.mipCount = GetMipmapCount();
    command.dimension = GetDimension();
    command.usageMode = m_UsageMode;
    command.settings = m_TextureSettings;
    command.colorSpace = GetActiveTextureColorSpace();
    command.shadowSamplingMode = GetShadowSamplingMode();
    command.downscaleFallback = m_DownscaleFallback;
    command.mipsToSkip = uint32_t(mipSkip < 0 ? 0 : mipSkip);
    command.texture = tellTexture ? this : nullptr;
    command.path = m_StreamData.path; // resolved and checked by the upload (ResolveStreamPath)
    command.fileOffset = m_StreamData.offset;
    command.streamSize = m_StreamData.size;
    if (!FillAsyncUploadCommand(command, mipSkip))
        command.dimension = kTexDimNone;
}

void Texture::SignalAsyncUploadReady(bool success)
{
    m_UploadReady.store(success ? 1 : 2, std::memory_order_release);
    SignalTextureUploadWaiters();
}

bool Texture::IsAsyncUploadPending() const
{
    return !GetAsyncUploadManager().IsUploadDone(AsyncUploadHandle{m_UploadHandle.request, m_UploadHandle.version});
}

void Texture::WaitForAsyncUploadDone()
{
    if (!IsAsyncUploadPending() || !HasGfxDevice())
        return;
    GetGfxDevice().WaitForAsyncUpload(m_UploadHandle.request, m_UploadHandle.version,
                                      UpdateCurrentAsyncUploadSettings());
    // A threaded device replays the wait later: the data pointer it uploads from stays valid
    // in the ring until then, and the texture's IDs go only after the device is done.
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (s_TextureIDMap == nullptr || !id.IsValid())
        return nullptr;
    auto it = s_TextureIDMap->find(id.m_ID);
    return it != s_TextureIDMap->end() ? it->second : nullptr;
}

void Texture::AddTextureIDMapping(TextureID id, Texture* texture)
{
    InitializeTextureIDMap();
    if (id.IsValid())
        s_TextureIDMap->emplace(id.m_ID, texture);
}

void Texture::RemoveTextureIDMapping(TextureID id)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(id.m_ID);
}

void Texture::FillTextureShaderInfo(TextureShaderInfo& out, const Texture* texture, bool gpuSize)
{
    if (texture == nullptr)
    {
        out.textureID = TextureID();
        return;
    }
    out.textureID = gpuSize ? texture->m_TexID : texture->GetUnscaledTextureID();
    out.dimension = texture->GetDimension();
    out.vrUsage = texture->GetVRUsage();
    out.bindMS = texture->GetBindMS();
    out.texelSize = texture->m_TexelSize;
    out.width = gpuSize ? texture->GetGPUWidth() : texture->GetDataWidth();
    out.height = gpuSize ? texture->GetGPUHeight() : texture->GetDataHeight();
    GetTextureDecodeValues(texture->m_UsageMode, texture->GetActiveTextureColorSpace(), out.hdrDecode);
}

intptr_t Texture::GetNativeTexturePtr() const
{
    return HasGfxDevice() ? GetGfxDevice().GetNativeTexturePointer(m_TexID) : 0;
}

void Texture::Release()
{
    if (--m_UsageCount == 0)
        Object::DestroyAndFree(this);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    GLTextureSettings& s = m_TextureSettings;
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetWrapModeU(int mode)
{
    if (m_TextureSettings.m_WrapU == mode)
        return;
    m_TextureSettings.m_WrapU = mode;
    ApplySettings();
}

void Texture::SetWrapModeV(int mode)
{
    if (m_TextureSettings.m_WrapV == mode)
        return;
    m_TextureSettings.m_WrapV = mode;
    ApplySettings();
}

void Texture::SetWrapModeW(int mode)
{
    if (m_TextureSettings.m_WrapW == mode)
        return;
    m_TextureSettings.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reload)
        return;
    std::vector<Texture*> kept;
    for (Texture* texture : CollectLiveTextures())
    {
        if (!texture->IgnoresMasterTextureLimit() && texture->HasMipMap() && texture->IsReloadable())
            kept.push_back(texture);
    }
    for (Texture* texture : kept)
        texture->UnloadFromGfxDevice(false);
    if (HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    for (Texture* texture : kept)
        texture->UploadToGfxDevice();
    SpriteRenderDataService::Get().DirtyAllSpriteRenderData();
}

int Texture::GetAnisotropicFilteringMode()
{
    return s_AnisoMode;
}

void Texture::SetAnisotropicFilteringMode(int mode, bool force)
{
    if (mode == s_AnisoMode && !force)
        return;
    s_AnisoMode = mode;
    if (mode == 0)
        GLTextureSettings::SetAnisoLimits(1, 1);
    else if (mode == 2)
        GLTextureSettings::SetAnisoLimits(9, 16);
    else
        GLTextureSettings::SetAnisoLimits(1, 16);
    for (Texture* texture : CollectLiveTextures())
        texture->ApplySettings();
}

void Texture::ReloadAll(bool unload, bool reload, bool forceUnloadAll)
{
    for (Texture* texture : CollectLiveTextures())
    {
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (reload)
            texture->UploadToGfxDevice();
    }
    SpriteRenderDataService::Get().DirtyAllSpriteRenderData();
}

bool Texture::PrepareTextureUploadData(const TextureUploadInstruction& in, PreparedTextureUploadData& out)
{
    out.freeAfterwards = nullptr;
    out.decompressedFreeAfterwards = nullptr;
    const uint8_t* data = in.data;
    uint64_t size = in.dataSize;
    TextureFormat format = in.format;
    uint32_t flags = in.uploadFlags;
    if (IsCompressedCrunchTextureFormat(format) || (flags & kUploadTextureCrunched) != 0)
    {
        if (data == nullptr)
            return false;
        uint8_t* decompressed =
            DecompressCrunch(data, size, format, in.mipCount, in.width, in.height, 1, kMemTempAlloc, 0);
        if (decompressed == nullptr)
        {
            char message[160];
            std::snprintf(message, sizeof(message),
                          "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", in.width,
                          in.height, int(in.format), in.mipCount);
            ErrorString(message);
            return false;
        }
        out.decompressedFreeAfterwards = decompressed;
        data = decompressed;
        flags &= ~uint32_t(kUploadTextureDefault);
    }
    out.data = data;
    out.format = format;
    out.uploadFlags = flags;
    out.width = in.width;
    out.height = in.height;
    out.mipCount = in.mipCount;
    out.skippedMips = 0;

    // Skip top mips by the device's rules (never to a level under 8 pixels, one fewer for a
    // padded copy, more while the top level exceeds the device's maximum size).
    uint64_t skippedBytes = 0;
    int width = in.width, height = in.height, skip = 0;
    const bool fits =
        ApplyTextureMipSkip(in.mipSkip, format, in.mipCount, skippedBytes, width, height, skip, in.paddedData != 0);
    if (fits && skippedBytes <= size)
    {
        out.data = data + skippedBytes;
        out.dataSize = size - skippedBytes;
        out.width = width;
        out.height = height;
        out.mipCount = in.mipCount - skip;
        out.skippedMips = skip;
        return true;
    }
    // Too large for the device even at its last level: one neutral pixel instead.
    static const uint8_t kFallbackPixel[4] = {255, 128, 128, 255};
    out.data = kFallbackPixel;
    out.dataSize = 4;
    out.width = out.height = 1;
    out.mipCount = 1;
    out.format = kTexFormatARGB32;
    out.skippedMips = 0;
    return true;
}

void Texture::FreeTextureUploadData(PreparedTextureUploadData& data)
{
    if (data.freeAfterwards != nullptr)
        KOLVI_FREE(kMemTempAlloc, data.freeAfterwards);
    if (data.decompressedFreeAfterwards != nullptr)
        KOLVI_FREE(kMemTempAlloc, data.decompressedFreeAfterwards);
    data.freeAfterwards = nullptr;
    data.decompressedFreeAfterwards = nullptr;
}

bool Texture::UploadTexture2DFromInstruction(GfxDevice& device, const TextureUploadInstruction& instruction)
{
    PreparedTextureUploadData prepared;
    if (!PrepareTextureUploadData(instruction, prepared))
        return false;
    device.UploadTexture2D(instruction.textureID, kTexDim2D, prepared.data, size_t(prepared.dataSize), prepared.width,
                           prepared.height, GetTextureGraphicsFormat(prepared.format, instruction.colorSpace),
                           prepared.mipCount, prepared.uploadFlags);
    FreeTextureUploadData(prepared);
    return true;
}

bool Texture::HasDiskData() const
{
    return IsPersistent() && GetPersistentManager().IsInstanceIDAvailable(GetInstanceID());
}

bool Texture::ReloadFromDisk(const SharedTextureData* sharedData, bool readable)
{
    if (sharedData != nullptr || readable)
        return false;
    // The file's pixels come back with the file's sampling settings: the ones set since
    // (a script's filter or wrap mode) are kept.
    const GLTextureSettings saved = m_TextureSettings;
    if (IsPersistent())
        GetPersistentManager().RereadFromFile(*this);
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

void Texture::LogSetPixels32FormatError(GraphicsFormat format) const
{
    char message[256];
    std::snprintf(message, sizeof(message),
                  "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on GraphicsFormat "
                  "%s (%d)",
                  GetGraphicsFormatString(format).c_str(), int(format));
    ErrorStringObject(message, GetInstanceID());
}

void GetTextureDecodeValuesWithIntensity(int usageMode, bool storedAsSRGB, int colorSpace, float intensity,
                                         float out[4])
{
    const float scale = colorSpace == 1 ? GammaToLinearSpace(intensity) : intensity;
    float values[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    switch (usageMode)
    {
    case 0:
        values[0] = scale;
        break;
    case 1:
    case 7:
        values[0] = storedAsSRGB ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity;
        break;
    case 2:
    case 5:
    case 9:
        values[0] = storedAsSRGB ? GammaToLinearSpace(intensity) * 34.493244f : 5.0f * scale;
        values[1] = storedAsSRGB ? 2.2f : 1.0f;
        values[3] = 1.0f;
        break;
    case 4:
        values[0] = 2.0f;
        values[2] = -1.0f;
        break;
    default:
        break;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = values[i];
}

void GetTextureDecodeValuesWithIntensity(const Texture* texture, float intensity, float out[4])
{
    GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), texture->GetActiveTextureColorSpace() == 1,
                                        GetActiveColorSpace(), intensity, out);
}

void GetTextureDecodeValues(int usageMode, int colorSpace, float out[4])
{
    const bool linear = colorSpace == 1;
    float values[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    switch (usageMode)
    {
    case 2:
    case 5:
    case 9:
        values[0] = linear ? 34.493244f : 5.0f;
        values[1] = linear ? 2.2f : 1.0f;
        values[3] = 1.0f;
        break;
    case 1:
    case 7:
        values[0] = linear ? 4.5947938f : 2.0f;
        break;
    case 4:
        values[0] = 2.0f;
        values[2] = -1.0f;
        break;
    default:
        break;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = values[i];
}

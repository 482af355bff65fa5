/*
 * Keeps two pools, one of render textures and one of GPU buffers, which hand out a free object
 * matching the request or create one when none matches. Free objects sit in hash buckets keyed by
 * description: a release puts the object at the front of its bucket, stamped with the collection
 * counter, and a request takes from the front. GarbageCollect advances the counter and drops
 * entries from the back of each bucket until it meets one young enough. Textures in use stay
 * listed, so ReleaseAll can destroy them too; a buffer in use is unknown to its pool until it is
 * released.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <unordered_map>

namespace RenderBufferDetail
{
    const uint32_t kPoolHashSeed = 0x8F37154B;

    struct DescHash
    {
        // Hashes the raw bytes of the description, the same bytes DescEqual compares, so
        // descriptions that compare equal also hash equal, as unordered_map requires.
        size_t operator()(const RenderTextureDesc& desc) const { return XXH32(&desc, sizeof(desc), kPoolHashSeed); }
    };

    struct DescEqual
    {
        bool operator()(const RenderTextureDesc& a, const RenderTextureDesc& b) const
        {
            return std::memcmp(&a, &b, sizeof(a)) == 0;
        }
    };

    // One 64-bit and two 32-bit fields fill 16 bytes without padding. BufferKeyHash relies on
    // that: it hashes raw bytes while BufferKeyEqual compares fields, and padding could give equal
    // keys different hashes.
    struct BufferKey
    {
        uint64_t size;
        uint32_t usageFlags;
        uint32_t stride;
    };

    struct BufferKeyHash
    {
        size_t operator()(const BufferKey& key) const { return XXH32(&key, sizeof(key), kPoolHashSeed); }
    };

    struct BufferKeyEqual
    {
        bool operator()(const BufferKey& a, const BufferKey& b) const
        {
            return a.size == b.size && a.usageFlags == b.usageFlags && a.stride == b.stride;
        }
    };
} // namespace RenderBufferDetail

namespace
{
    RenderBufferManager* s_RenderBufferManager = nullptr;

    const uint32_t kTempTextureHideFlags = 0x7D;

    using RenderBufferDetail::DescEqual;
    using RenderBufferDetail::DescHash;

    using RenderBufferDetail::BufferKey;
    using RenderBufferDetail::BufferKeyEqual;
    using RenderBufferDetail::BufferKeyHash;

    bool IsPowerOfTwoSide(int v)
    {
        // A power of two has a single bit set, so clearing its lowest bit leaves zero: 64 & 63 is
        // 0, while 96 & 95 is 64. Zero would pass the bit test, hence the check for a positive
        // side.
        return v > 0 && (v & (v - 1)) == 0;
    }

    // The collection counters wrap after 2^32 collections, so they count in unsigned
    // arithmetic: a signed increment or difference would overflow after 2^31.
    int32_t NextCollection(int32_t frame)
    {
        return int32_t(uint32_t(frame) + 1u);
    }

    // The age is the unsigned distance from the last use, right across the wrap. A distance
    // of half the range or more is what a signed age reads as negative; it goes as well.
    bool IsTooOld(int32_t lastUsedFrame, int32_t frame, int maxAge)
    {
        // With lastUsedFrame -1 and frame 1 the unsigned subtraction gives 2, the real number of
        // collections across the wrap. The comparison is strict, so an entry whose age equals
        // maxAge stays; a negative maxAge drops entries of whatever age.
        const uint32_t age = uint32_t(frame) - uint32_t(lastUsedFrame);
        return maxAge < 0 || age > uint32_t(maxAge);
    }
} // namespace

struct RenderBufferManager::TextureEntry
{
    // The collection counter at creation or at the latest release. Handing the texture out again
    // does not renew it, since only free entries are tested for age.
    int32_t lastUsedFrame = 0;
    // The texture is held by ID rather than by pointer, so one destroyed elsewhere shows up as a
    // null from IDToPointer.
    int32_t instanceID = 0;
};

struct RenderBufferManager::BufferEntry
{
    GfxBuffer* buffer = nullptr;
    int32_t lastUsedFrame = 0;
};

// Each bucket lists its free entries most recent first; the oldest is at the back.
struct RenderBufferManager::Textures::Impl
{
    std::unordered_map<RenderTextureDesc, std::list<TextureEntry*>, DescHash, DescEqual> freeTextures;
    // Entries handed out and not yet returned. A release removes its entry by linear search, so
    // the cost grows with the number of textures out at once.
    std::list<TextureEntry*> takenTextures;
    int32_t createdCount = 0;
    int32_t frameCounter = 0;
};

struct RenderBufferManager::Buffers::Impl
{
    // Holds free buffers only: handing one out deletes its entry, and releasing it makes a new
    // one.
    std::unordered_map<BufferKey, std::list<BufferEntry*>, BufferKeyHash, BufferKeyEqual> freeBuffers;
    int32_t frameCounter = 0;
};

// ---------------------------------------------------------------------------------------
// Textures

RenderBufferManager::Textures::Textures() : m_Impl(new Impl()) {}

RenderBufferManager::Textures::~Textures()
{
    ReleaseAll();
    delete m_Impl;
}

// Translates the separate arguments into a description and leaves the lookup to the other
// overload. Bit 0x200 of legacyFlags works the other way round from the rest: automatic mip
// generation is on unless it is set.
RenderTexture* RenderBufferManager::Textures::GetTempBuffer(int width, int height, int depthFormat,
                                                            GraphicsFormat colorFormat, uint32_t legacyFlags,
                                                            int antiAliasing, uint32_t memoryless, int slices)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.volumeDepth = std::max(slices, 1);
    desc.antiAliasing = antiAliasing;
    desc.depthFormat = depthFormat;
    desc.colorFormat = colorFormat;
    desc.memoryless = memoryless;
    desc.mipCount = -1;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.dimension = kTexDim2D;
    // The cube bit wins over the array bit and the slice count. Without it, 4 slices give a 2D
    // array even when 0x20 is clear, and 0 slices, already raised to 1, give a plain 2D texture
    // unless 0x20 is set.
    if (legacyFlags & 0x1)
        desc.dimension = kTexDimCUBE;
    else if ((legacyFlags & 0x20) || desc.volumeDepth > 1)
        desc.dimension = kTexDim2DArray;
    uint32_t flags = kRTFlagAllowVerticalFlip;
    if ((legacyFlags & 0x200) == 0)
        flags |= kRTFlagAutoGenerateMips;
    if (legacyFlags & 0x2)
        flags |= kRTFlagCreatedFromScript;
    if (legacyFlags & 0x4)
        flags |= kRTFlagNoSurfaceHint;
    if (legacyFlags & 0x10)
        flags |= kRTFlagEnableRandomWrite;
    if (legacyFlags & 0x40)
        flags |= kRTFlagDynamicallyScalable;
    if (legacyFlags & 0x80)
        flags |= kRTFlagBindMS;
    if (legacyFlags & 0x100)
        flags |= kRTFlagMipMap;
    if (IsSRGBFormat(colorFormat))
        flags |= kRTFlagSRGB;
    desc.flags = flags;
    return GetTempBuffer(desc);
}

RenderTexture* RenderBufferManager::Textures::GetTempBuffer(RenderTextureDesc desc)
{
    // The sRGB flag follows the colour format whatever the caller passed, so requests for the same
    // format cannot end up in different buckets over this flag.
    desc.SetFlag(kRTFlagSRGB, IsSRGBFormat(GraphicsFormat(desc.colorFormat)));
    if (desc.width < 1 || desc.height < 1)
    {
        // A non-positive side asks for the size of the camera rendering now: -n for a 1/n
        // fraction of it, zero or a positive other side for all of it. Cubes must name a size.
        Rectf cameraPixels;
        if (desc.dimension == kTexDimCUBE || !RendererCameraService::Get().GetCurrentCameraPixelRect(cameraPixels))
            return nullptr;
        const RectInt pixels = RoundRectToRectInt(cameraPixels);
        // With a 1920x1080 camera, a width of -2 and a height of 256 give 960x1080: one
        // non-positive side is enough to come here, and the positive one is then replaced as well.
        desc.width = desc.width < 0 ? pixels.width / -desc.width : pixels.width;
        desc.height = desc.height < 0 ? pixels.height / -desc.height : pixels.height;
    }
    // The division above can reach zero, as in 1920 / 4000, so both sides are raised to at least
    // 1.
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    if (desc.dimension == kTexDimCUBE && (desc.width != desc.height || !IsPowerOfTwoSide(desc.width)))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;
    // Normalising comes before the lookup, so requests that normalise to the same description
    // share a bucket. Validation runs on a copy to keep the key as it is; its result only decides
    // whether a new texture is created on the device here.
    RenderTexture::NormalizeDesc(desc);
    RenderTextureDesc validated = desc;
    const bool valid = RenderTexture::ValidateDesc(validated, GetGraphicsCaps(), nullptr);

    RenderTexture* texture = nullptr;
    auto bucket = m_Impl->freeTextures.find(desc);
    if (bucket == m_Impl->freeTextures.end())
    {
        ++m_Impl->createdCount;
        texture = Object::Produce<RenderTexture>(0, kMemTexture);
        if (texture == nullptr)
            return nullptr;
        texture->Reset();
        texture->SetHideFlags(kTempTextureHideFlags);
        texture->SetName(Format("TempBuffer %d %ix%i", m_Impl->createdCount, desc.width, desc.height).c_str());
        texture->SetRenderTextureDesc(desc);
        texture->SetUseDynamicScale(desc.HasFlag(kRTFlagDynamicallyScalable) &&
                                    GetGraphicsCaps().supportsDynamicResolution);
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        if (!desc.HasFlag(kRTFlagCreatedFromScript) && valid)
            texture->Create(true);
        // Entry and texture refer to each other, the entry by instance ID and the texture by the
        // pointer given to SetTempEntry. ReleaseTempBuffer finds the entry through that pointer
        // and rejects a texture that has none.
        TextureEntry* entry = new TextureEntry();
        entry->lastUsedFrame = m_Impl->frameCounter;
        entry->instanceID = texture->GetInstanceID();
        m_Impl->takenTextures.push_back(entry);
        texture->SetTempEntry(entry);
    }
    else
    {
        // The front entry is the one released last. Reusing it first lets the surplus at the back
        // grow old enough to be collected.
        TextureEntry* entry = bucket->second.front();
        bucket->second.pop_front();
        if (bucket->second.empty())
            m_Impl->freeTextures.erase(bucket);
        m_Impl->takenTextures.push_back(entry);
        texture = static_cast<RenderTexture*>(Object::IDToPointer(entry->instanceID));
        if (texture == nullptr)
            return nullptr;
        GLTextureSettings& settings = texture->GetSettings();
        // The previous user may have changed the sampling settings, so they return to the
        // defaults, with clamped wrapping and no anisotropy, before the texture is used again.
        settings = GLTextureSettings();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        const bool fromScript = desc.HasFlag(kRTFlagCreatedFromScript);
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents(true, true);
        texture->SetTexelSignForFlip(true);
    }
    return texture;
}

void RenderBufferManager::Textures::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    TextureEntry* entry = static_cast<TextureEntry*>(texture->GetTempEntry());
    if (entry == nullptr)
    {
        ErrorStringObject("Attempting to release a non-temporary RenderTexture as a temporary texture.",
                          texture->GetInstanceID());
        return;
    }
    entry->lastUsedFrame = m_Impl->frameCounter;
    // The bucket is chosen by the description the texture reports now, and a later request has to
    // match that one to get it.
    std::list<TextureEntry*>& bucket = m_Impl->freeTextures[texture->GetRenderTextureDesc()];
    // Releasing the same texture twice in a row finds its entry already in front; only its age has
    // been renewed.
    if (!bucket.empty() && bucket.front() == entry)
        return;
    // The entry is either handed out or waiting in some bucket: take it from there.
    m_Impl->takenTextures.remove(entry);
    for (auto& other : m_Impl->freeTextures)
        other.second.remove(entry);
    bucket.push_front(entry);
    if (HasGfxDevice())
    {
        // Only the contents are given up here. The texture itself stays in the pool for the next
        // request that matches.
        GfxDevice& device = GetGfxDevice();
        if (texture->GetColorSurface().IsValid())
            device.DiscardColorSurfaceContents(texture->GetColorSurface(), false);
        if (texture->GetResolvedSurface().IsValid())
            device.DiscardColorSurfaceContents(texture->GetResolvedSurface(), false);
        if (texture->GetDepthSurface().IsValid())
            device.DiscardDepthSurfaceContents(texture->GetDepthSurface(), false);
    }
}

void RenderBufferManager::Textures::GarbageCollect(int maxAge)
{
    // The counter advances before ages are measured, so a texture released since the last
    // collection already has age 1 and goes when maxAge is 0. With maxAge 2, one released at
    // counter 10 survives collections 11 and 12 and is destroyed at 13.
    m_Impl->frameCounter = NextCollection(m_Impl->frameCounter);
    for (auto bucket = m_Impl->freeTextures.begin(); bucket != m_Impl->freeTextures.end();)
    {
        std::list<TextureEntry*>& entries = bucket->second;
        while (!entries.empty())
        {
            TextureEntry* oldest = entries.back();
            // Entries get older towards the back, so the first one young enough ends the walk
            // through this bucket.
            if (!IsTooOld(oldest->lastUsedFrame, m_Impl->frameCounter, maxAge))
                break;
            entries.pop_back();
            if (Object* texture = Object::IDToPointer(oldest->instanceID))
            {
                // The entry is deleted just below, so the texture's pointer to it is cleared
                // before destruction can follow it.
                static_cast<RenderTexture*>(texture)->SetTempEntry(nullptr);
                Object::DestroyAndFree(texture);
            }
            delete oldest;
        }
        if (entries.empty())
            bucket = m_Impl->freeTextures.erase(bucket);
        else
            ++bucket;
    }
}

// Destroys the textures still handed out along with the free ones. Pointers that callers hold are
// dead afterwards and must not be passed to ReleaseTempBuffer.
void RenderBufferManager::Textures::ReleaseAll()
{
    auto destroy = [](TextureEntry* entry)
    {
        if (Object* texture = Object::IDToPointer(entry->instanceID))
        {
            static_cast<RenderTexture*>(texture)->SetTempEntry(nullptr);
            Object::DestroyAndFree(texture);
        }
        delete entry;
    };
    for (auto& bucket : m_Impl->freeTextures)
        for (TextureEntry* entry : bucket.second)
            destroy(entry);
    m_Impl->freeTextures.clear();
    for (TextureEntry* entry : m_Impl->takenTextures)
        destroy(entry);
    m_Impl->takenTextures.clear();
    // Grab passes hold pool textures between passes; those are gone now.
    GrabPassService::Get().ForgetGrabTextures();
}

void RenderBufferManager::Textures::SetFrameCounterForTesting(int32_t frame)
{
    m_Impl->frameCounter = frame;
}

int RenderBufferManager::Textures::GetFreeCount() const
{
    int count = 0;
    for (const auto& bucket : m_Impl->freeTextures)
        count += (int)bucket.second.size();
    return count;
}

int RenderBufferManager::Textures::GetTakenCount() const
{
    return (int)m_Impl->takenTextures.size();
}

// ---------------------------------------------------------------------------------------
// Buffers

RenderBufferManager::Buffers::Buffers() : m_Impl(new Impl()) {}

RenderBufferManager::Buffers::~Buffers()
{
    ReleaseAll();
    delete m_Impl;
}

// Reuses a free buffer only if size, usage and stride all match exactly; a larger one is not
// considered. A hit is returned as it is, without the InitializeBuffer call a new buffer gets. A
// miss without a graphics device gives null.
GfxBuffer* RenderBufferManager::Buffers::GetTempBuffer(uint64_t size, uint32_t usageFlags, uint32_t stride)
{
    const BufferKey key{size, usageFlags, stride};
    auto bucket = m_Impl->freeBuffers.find(key);
    if (bucket != m_Impl->freeBuffers.end())
    {
        BufferEntry* entry = bucket->second.front();
        bucket->second.pop_front();
        if (bucket->second.empty())
            m_Impl->freeBuffers.erase(bucket);
        GfxBuffer* buffer = entry->buffer;
        delete entry;
        return buffer;
    }
    if (!HasGfxDevice())
        return nullptr;
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = usageFlags;
    desc.stride = stride;
    // Any of bits 4 to 8 in usageFlags makes the buffer special: it is not marked simple and
    // receives a unique ID, which GarbageCollect gives back when it deletes the buffer.
    const bool special = (usageFlags & 0x1F0) != 0;
    desc.simple = special ? 0 : 1;
    if (special)
        desc.bufferID = GetRealGfxDevice().AllocateUniqueId();
    GfxDevice& device = GetGfxDevice();
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.InitializeBuffer(buffer, nullptr, 0);
    return buffer;
}

// Builds the key from the buffer's own description, so the caller need not repeat the request.
// Each call adds an entry, so a buffer must be returned once per request.
void RenderBufferManager::Buffers::ReleaseTempBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    const GfxBufferDesc& desc = buffer->GetDesc();
    BufferEntry* entry = new BufferEntry();
    entry->buffer = buffer;
    entry->lastUsedFrame = m_Impl->frameCounter;
    m_Impl->freeBuffers[BufferKey{desc.size, desc.target, desc.stride}].push_front(entry);
}

void RenderBufferManager::Buffers::GarbageCollect(int maxAge)
{
    m_Impl->frameCounter = NextCollection(m_Impl->frameCounter);
    for (auto bucket = m_Impl->freeBuffers.begin(); bucket != m_Impl->freeBuffers.end();)
    {
        std::list<BufferEntry*>& entries = bucket->second;
        while (!entries.empty())
        {
            BufferEntry* oldest = entries.back();
            if (!IsTooOld(oldest->lastUsedFrame, m_Impl->frameCounter, maxAge))
                break;
            entries.pop_back();
            if (HasGfxDevice())
            {
                // The ID is read first, because the buffer's description is gone once DeleteBuffer
                // has run.
                const uint32_t id = oldest->buffer->GetDesc().bufferID;
                GetGfxDevice().DeleteBuffer(oldest->buffer);
                if (id != 0)
                    GetRealGfxDevice().ReleaseUniqueId(id);
            }
            delete oldest;
        }
        if (entries.empty())
            bucket = m_Impl->freeBuffers.erase(bucket);
        else
            ++bucket;
    }
}

void RenderBufferManager::Buffers::ReleaseAll()
{
    for (auto& bucket : m_Impl->freeBuffers)
        for (BufferEntry* entry : bucket.second)
        {
            if (HasGfxDevice())
                GetGfxDevice().DeleteBuffer(entry->buffer);
            delete entry;
        }
    m_Impl->freeBuffers.clear();
}

void RenderBufferManager::Buffers::SetFrameCounterForTesting(int32_t frame)
{
    m_Impl->frameCounter = frame;
}

int RenderBufferManager::Buffers::GetFreeCount() const
{
    int count = 0;
    for (const auto& bucket : m_Impl->freeBuffers)
        count += (int)bucket.second.size();
    return count;
}

// ---------------------------------------------------------------------------------------
// The manager

void RenderBufferManager::GarbageCollect(int maxAge)
{
    // Each pool has its own counter, and one call here advances both by one.
    m_Textures.GarbageCollect(maxAge);
    m_Buffers.GarbageCollect(maxAge);
}

void RenderBufferManager::ReleaseAll()
{
    m_Textures.ReleaseAll();
    m_Buffers.ReleaseAll();
}

namespace
{
    // Nothing references the pooled textures as assets, so an unused-asset collection
    // empties the free lists outright instead of waiting for them to age.
    void CollectAfterUnusedAssets()
    {
        if (s_RenderBufferManager != nullptr)
            s_RenderBufferManager->GarbageCollect(0);
    }
} // namespace

// May be called again: an existing manager and an existing registration are both kept.
void RenderBufferManager::Initialize()
{
    if (s_RenderBufferManager == nullptr)
        s_RenderBufferManager = new RenderBufferManager();
    CallbackArray& collected = GlobalCallbacks::Get().unusedAssetsCollected;
    if (!collected.IsRegistered(&CollectAfterUnusedAssets))
        collected.Register(&CollectAfterUnusedAssets);
}

// Deleting the manager runs the destructors of both pools, which call their ReleaseAll. Resetting
// the pointer makes GetRenderBufferManager return null and lets Initialize build a new manager.
void RenderBufferManager::Cleanup()
{
    GlobalCallbacks::Get().unusedAssetsCollected.Unregister(&CollectAfterUnusedAssets);
    delete s_RenderBufferManager;
    s_RenderBufferManager = nullptr;
}

RenderBufferManager* GetRenderBufferManager()
{
    return s_RenderBufferManager;
}

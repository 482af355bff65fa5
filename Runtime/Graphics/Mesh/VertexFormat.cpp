/*
 * Turns mesh channel layouts into the device declarations a draw binds, filling in channels that a
 * shader reads but the mesh lacks. The manager maps equal layouts to one shared VertexFormat,
 * which folds a request into one of 16 cache slots, widens it to that slot's mask and asks the
 * device only when the slot is empty. The functions that append default buffers repeat the
 * declaration side's choices, so both sides need matching masks. Per-frame layouts bypass
 * VertexFormat and number their default streams by first use. Static formats hold a registry
 * index, and their pointers come from the manager on resolve.
 */
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/utilities/VertexDeclarationCache.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>
#include <map>

namespace
{
    // These masks depend on the channel numbering: normal, tangent and colour are bits 1 to 3, the
    // eight texture coordinates bits 4 to 11, the skinning channels bits 12 and 13. Renumbering
    // channels means changing these and the literal masks below.
    constexpr uint32_t kNormalTangentColor = 0xE;
    constexpr uint32_t kAllUVs = 0xFF0;
    constexpr uint32_t kSkinChannels = 0x3000;

    bool IsUVChannel(int c)
    {
        return c >= kShaderChannelTexCoord0 && c <= kShaderChannelTexCoord7;
    }

    // Where a channel reads the kind-0 default stream.
    ChannelInfo DefaultStreamRecord(int channel, uint8_t stream)
    {
        // Items are four bytes each. Offset 0 is shared: blend indices read it as raw integers,
        // positions and texture coordinates as normalized values.
        switch (channel)
        {
        case kShaderChannelNormal:
            return ChannelInfo{stream, 8, kChannelFormatUNorm8, 4};
        case kShaderChannelTangent:
            return ChannelInfo{stream, 12, kChannelFormatUNorm8, 4};
        case kShaderChannelColor:
            return ChannelInfo{stream, 4, kChannelFormatUNorm8, 4};
        case kShaderChannelBlendWeights:
            return ChannelInfo{stream, 16, kChannelFormatUNorm8, 4};
        case kShaderChannelBlendIndices:
            return ChannelInfo{stream, 0, kChannelFormatUInt8, 4};
        default:
            return ChannelInfo{stream, 0, kChannelFormatUNorm8, 4};
        }
    }

    // An empty mask gives 32, which compares as higher than every real bit.
    int LowestBit(uint32_t mask)
    {
        for (int i = 0; i < 32; ++i)
            if ((mask >> i) & 1)
                return i;
        return 32;
    }
} // namespace

// A slot does not record which device filled it, so this must run before another device uses the
// format; otherwise a hit would return a destroyed declaration.
void VertexFormat::ForgetDeclarations()
{
    for (auto& slot : m_Cache)
        slot.store(nullptr, std::memory_order_release);
}

VertexFormat::VertexFormat(const VertexChannelsInfo& channels) : m_Channels(channels)
{
    for (auto& slot : m_Cache)
        slot.store(nullptr, std::memory_order_relaxed);
    int maxStream = -1;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (m_Channels.channels[c].IsZero())
            continue;
        m_AvailableMask |= 1u << c;
        if (int(m_Channels.channels[c].stream) > maxStream)
            maxStream = m_Channels.channels[c].stream;
    }
    // Gaps count too: channels on streams 0 and 2 give 3. An empty layout gives 0.
    m_StreamCount = maxStream + 1;
}

// Bit 0 says a normal, tangent or colour is missing, bits 1 and 2 hold the class of missing
// texture coordinates, and bit 3 says skinning was requested. With 0x11 available and 0x33
// requested, 0x22 is missing: bit 0 is set, the class is 1, and the slot is 3.
int VertexFormat::GetCacheSlot(uint32_t availableMask, uint32_t requestedMask)
{
    uint32_t missing = requestedMask & ~availableMask;
    int slot = (missing & kNormalTangentColor) ? 1 : 0;
    int uvClass = 0;
    if (missing & kAllUVs)
    {
        // Class 1 means only coordinates 0 and 1 are missing, class 2 nothing above coordinate 3,
        // class 3 something from 4 to 7.
        if ((missing & kAllUVs) == (missing & 0x030))
            uvClass = 1;
        else if ((missing & 0xF00) == 0)
            uvClass = 2;
        else
            uvClass = 3;
    }
    slot |= uvClass << 1;
    if (requestedMask & kSkinChannels)
        slot |= 8;
    return slot;
}

// Must cover what GetCacheSlot folds together, because the first request to fill a slot also
// serves the later ones. Slot 3 with 0x11 available gives 0x11 | 0xE | 0x30 = 0x3F.
uint32_t VertexFormat::GetSlotMask(uint32_t availableMask, int slot)
{
    uint32_t mask = availableMask;
    if (slot & 1)
        mask |= kNormalTangentColor;
    static const uint32_t kClassMasks[4] = {0, 0x030, 0x0F0, 0xFF0};
    mask |= kClassMasks[(slot >> 1) & 3];
    // Skinning follows the request alone, so a skinned mesh drawn by a shader without skinning
    // gets a declaration without those channels.
    if (slot & 8)
        mask |= kSkinChannels;
    else
        mask &= ~kSkinChannels;
    return mask;
}

VertexChannelsInfo VertexFormat::BuildDeclarationChannels(uint32_t mask, const VertexFormat* additional) const
{
    ChannelInfo source[kShaderChannelCount];
    std::memcpy(source, m_Channels.channels, sizeof(source));
    int streams = m_StreamCount;
    if (additional != nullptr)
    {
        // The additional format wins where both have a channel. Its streams are shifted past this
        // format's own: with two streams here, its stream 1 becomes 3.
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            ChannelInfo extra = additional->m_Channels.channels[c];
            if (extra.IsZero())
                continue;
            int stream = int(extra.stream) + streams;
            if (stream > 7)
                continue;
            extra.stream = uint8_t(stream);
            source[c] = extra;
        }
        streams += additional->m_StreamCount;
    }
    VertexChannelsInfo out;
    const ChannelInfo* lastUV = nullptr;
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= mask; ++c)
    {
        const ChannelInfo& f = source[c];
        bool present = !f.IsZero();
        // Noted before the mask test, so a coordinate the shader does not request can still stand
        // in for a higher one that is missing.
        if (present && IsUVChannel(c))
            lastUV = &source[c];
        if (!((mask >> c) & 1))
            continue;
        // A missing texture coordinate copies the nearest present one below it. With none below,
        // and for other channels, the record points at the default stream, numbered after all mesh
        // streams.
        if (present)
            out.channels[c] = f;
        else if (IsUVChannel(c) && lastUV != nullptr)
            out.channels[c] = *lastUV;
        else
            out.channels[c] = DefaultStreamRecord(c, uint8_t(streams));
    }
    return out;
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requestedMask,
                                                      const VertexFormat* additionalStreams)
{
    // The slot number says nothing about the additional format, so a cached result would be wrong
    // for the next one.
    if (additionalStreams != nullptr)
        return device.GetVertexDeclaration(BuildDeclarationChannels(requestedMask, additionalStreams));
    int slot = GetCacheSlot(m_AvailableMask, requestedMask);
    VertexDeclaration* cached = m_Cache[slot].load(std::memory_order_acquire);
    if (cached != nullptr)
        return cached;
    VertexDeclaration* made =
        device.GetVertexDeclaration(BuildDeclarationChannels(GetSlotMask(m_AvailableMask, slot), nullptr));
    // Threads that race here each ask the device and store their answer. A null result leaves the
    // slot empty, so the next request tries again.
    m_Cache[slot].store(made, std::memory_order_release);
    return made;
}

// ---- Manager ----

struct MeshVertexFormatManager::Impl
{
    // The map owns the formats. They are allocated one by one, so their addresses stay valid as
    // the map grows.
    std::map<VertexChannelsInfo, VertexFormat*, VertexChannelsInfoLess> formats;
};

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    if (m_Impl == nullptr)
        return;
    for (auto& entry : m_Impl->formats)
        delete entry.second;
    delete m_Impl;
}

VertexFormat* MeshVertexFormatManager::GetVertexFormat(const VertexChannelsInfo& channels)
{
    if (m_Impl == nullptr)
        m_Impl = new Impl();
    auto it = m_Impl->formats.find(channels);
    if (it != m_Impl->formats.end())
        return it->second;
    VertexFormat* format = new VertexFormat(channels);
    m_Impl->formats.emplace(channels, format);
    return format;
}

void MeshVertexFormatManager::ForgetDeclarations()
{
    if (m_Impl == nullptr)
        return;
    for (auto& entry : m_Impl->formats)
        entry.second->ForgetDeclarations();
}

namespace
{
    // Made on first use; the engine's shutdown (its runtime clean-ups, after the last mesh and
    // the device are gone) destroys it with every format it handed out.
    RuntimeStatic<MeshVertexFormatManager> g_MeshVertexFormatManager(kMemVertexData);
} // namespace

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Checking for an existing manager first means the names are set only when one is created.
    if (MeshVertexFormatManager* manager = g_MeshVertexFormatManager.GetIfExists())
        return *manager;
    MeshVertexFormatManager* manager = g_MeshVertexFormatManager.Get();
    g_MeshVertexFormatManager.SetNames("Managers", "MeshVertexFormatManager");
    return *manager;
}

// ---- Default streams ----

uint32_t DefaultedChannels(uint32_t requestedMask, uint32_t availableMask)
{
    uint32_t missing = requestedMask & ~availableMask;
    uint32_t result = missing & kNormalTangentColor;
    if ((missing & kAllUVs) != 0 && (availableMask & kShaderChannelTexCoord0Mask) == 0)
        result |= kShaderChannelTexCoord0Mask;
    return result;
}

bool NeedsDefaultVertexStream(uint32_t requestedMask, uint32_t availableMask)
{
    uint32_t missing = requestedMask & ~availableMask;
    if (missing == 0)
        return false;
    // Position, normal, tangent, colour and skinning channels have no substitute within the mesh.
    if (missing & 0x300F)
        return true;
    if ((missing & kAllUVs) == 0 || (availableMask & kShaderChannelTexCoord0Mask) != 0)
        return false;
    if ((availableMask & kAllUVs) == 0)
        return true;
    // Mirrors the substitution in BuildDeclarationChannels: with only coordinate 1 available, a
    // missing 3 copies it, but a missing 0 has nothing below it and needs the stream.
    return LowestBit(missing & kAllUVs) < LowestBit(availableMask & kAllUVs);
}

void AppendDefaultVertexStream(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount,
                               uint32_t requestedMask, uint32_t availableMask)
{
    if (!NeedsDefaultVertexStream(requestedMask, availableMask) ||
        buffers.vertexBufferCount >= MeshDrawBuffers::kMaxVertexBuffers)
        return;
    // The declaration numbers the default stream after the mesh's own, so those buffers must
    // already be in place, one per stream.
    if (GfxBuffer* stream = device.GetDefaultVertexBuffer(0, vertexCount))
        buffers.vertexBuffers[buffers.vertexBufferCount++] = stream;
}

namespace
{
    // Which of the device's four recent-layouts caches a caller uses.
    enum DeviceDeclarationCacheKind : int
    {
        kVertexDeclarationCachePerFrameGeometry = 2,
    };

    // Which default stream kind a missing channel reads.
    int DefaultKind(int channel, bool floatDefaults)
    {
        return floatDefaults && (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
    }
} // namespace

// The layout must hold a record for every channel. Unlike BuildDeclarationChannels, a missing
// texture coordinate reads the default stream even when another is present.
VertexDeclaration* BuildDeclarationFromLayout(GfxDevice& device, const ChannelInfo* layout, uint32_t requestedMask,
                                              int firstFreeStream, bool floatDefaults)
{
    VertexChannelsInfo out;
    int kindStream[2] = {-1, -1};
    int next = firstFreeStream;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((requestedMask >> c) & 1))
            continue;
        if (!layout[c].IsZero())
        {
            out.channels[c] = layout[c];
            continue;
        }
        int kind = DefaultKind(c, floatDefaults);
        // Streams are numbered on first need. With firstFreeStream 1, float defaults, and normal
        // and colour missing, the normal takes stream 1 and colour stream 2.
        if (kindStream[kind] < 0)
            kindStream[kind] = next++;
        uint8_t stream = uint8_t(kindStream[kind]);
        if (kind == 1)
            out.channels[c] = c == kShaderChannelNormal ? ChannelInfo{stream, 0, kChannelFormatFloat32, 3}
                                                        : ChannelInfo{stream, 12, kChannelFormatFloat32, 4};
        else
            out.channels[c] = DefaultStreamRecord(c, stream);
    }
    // Geometry built per frame asks for the same few layouts again and again: the device's
    // recent-layouts cache of this kind answers them without a lookup in its full cache.
    return device.GetVertexDeclarationMRUCache(kVertexDeclarationCachePerFrameGeometry).Get(device, out);
}

void AppendDefaultVertexStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount,
                                uint32_t requestedMask, uint32_t availableMask, bool floatDefaults)
{
    uint32_t missing = requestedMask & ~availableMask;
    bool appended[2] = {false, false};
    // Walks the channels in the same order as BuildDeclarationFromLayout, so buffers land at the
    // stream numbers given there. Both calls need the same request and floatDefaults, and
    // availableMask must match the layout's non-zero records.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((missing >> c) & 1))
            continue;
        int kind = DefaultKind(c, floatDefaults);
        if (appended[kind] || buffers.vertexBufferCount >= MeshDrawBuffers::kMaxVertexBuffers)
            continue;
        appended[kind] = true;
        if (GfxBuffer* stream = device.GetDefaultVertexBuffer(kind, vertexCount))
            buffers.vertexBuffers[buffers.vertexBufferCount++] = stream;
    }
}

// ---- Static formats ----

namespace
{
    struct StaticEntry
    {
        uint32_t mask;
        bool explicitLayout;
        VertexChannelsInfo channels;
        VertexFormat* format;
    };

    struct StaticRegistry
    {
        StaticEntry entries[StaticVertexFormat::kMaxStaticFormats];
        int count = 0;
    };

    StaticRegistry& Registry()
    {
        // Being local to the function, the registry is constructed on first use, so static objects
        // in other units can register whatever their initialization order.
        static StaticRegistry s_Registry;
        return s_Registry;
    }

    int AddStaticEntry(uint32_t mask, const VertexChannelsInfo* channels)
    {
        StaticRegistry& registry = Registry();
        if (registry.count >= StaticVertexFormat::kMaxStaticFormats)
        {
            ErrorStringFormat("Too many static vertex formats (the limit is %d); this one is ignored",
                              int(StaticVertexFormat::kMaxStaticFormats));
            return -1;
        }
        // Entries are never removed, so an index stays valid for the life of the process.
        StaticEntry& entry = registry.entries[registry.count];
        entry.mask = mask;
        entry.explicitLayout = channels != nullptr;
        if (channels != nullptr)
            entry.channels = *channels;
        entry.format = nullptr;
        return registry.count++;
    }
} // namespace

StaticVertexFormat::StaticVertexFormat(uint32_t channelMask) : m_Index(AddStaticEntry(channelMask, nullptr)) {}

StaticVertexFormat::StaticVertexFormat(const VertexChannelsInfo& channels) : m_Index(AddStaticEntry(0, &channels)) {}

VertexFormat* StaticVertexFormat::Get() const
{
    return m_Index >= 0 ? Registry().entries[m_Index].format : nullptr;
}

void ResolveStaticVertexFormats()
{
    StaticRegistry& registry = Registry();
    for (int i = 0; i < registry.count; ++i)
    {
        StaticEntry& entry = registry.entries[i];
        VertexChannelsInfo channels = entry.channels;
        // Entries with equal layouts receive the same format from the manager, whether given by
        // mask or explicitly.
        if (!entry.explicitLayout)
        {
            channels = VertexChannelsInfo();
            BuildPackedChannelLayout(channels.channels, entry.mask, 0);
        }
        entry.format = GetMeshVertexFormatManager().GetVertexFormat(channels);
    }
}

// The manager owns the formats, so only the pointers are dropped. The entries stay and can be
// resolved again.
void ClearStaticVertexFormats()
{
    StaticRegistry& registry = Registry();
    for (int i = 0; i < registry.count; ++i)
        registry.entries[i].format = nullptr;
}

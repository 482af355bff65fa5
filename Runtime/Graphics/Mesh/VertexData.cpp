/*
 * Holds a mesh's vertex bytes together with the layout that describes them: a table of channels,
 * and the streams derived from it. Layout changes go through SetLayout, which assigns offsets, and
 * UpdateStreams, which recomputes strides, masks, sizes and stream starts; neither touches the
 * bytes. Resize and CopyWithLayout therefore set the layout first, then allocate by the new
 * m_DataSize and convert through CopyChannels. The free functions at the end test, fill, pack or
 * adapt layouts for drawing. Whatever block m_Data points to is released by the destructor.
 */
#include "Runtime/Graphics/Mesh/VertexData.h"

#include "Runtime/Graphics/Mesh/VertexChannelCopy.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
    // Bytes per component, indexed by format value, so the order must follow the format enum.
    const uint8_t kFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};

    // Indexed by shader channel, so the order must follow the channel enum.
    const char* const kChannelScriptNames[kShaderChannelCount] = {
        "vertices", "normals", "tangents", "colors", "uv",  "uv2",           "uv3",
        "uv4",      "uv5",     "uv6",      "uv7",    "uv8", "blend weights", "blend indices"};

    constexpr size_t kVertexDataAlign = 32;

    // Works only for a power-of-two align: RoundUp(36, 16) is 51 with its low four bits cleared,
    // 48.
    uint32_t RoundUp(uint32_t value, uint32_t align)
    {
        return (value + align - 1) & ~(align - 1);
    }
} // namespace

// One entry per shader channel, in channel order. BuildPackedChannelLayout falls back to these for
// channels it must lay out without a format from the caller.
const VertexChannelFormats kDefaultChannelFormats = {{
    {kChannelFormatFloat32, 3},
    {kChannelFormatFloat32, 3},
    {kChannelFormatFloat32, 4},
    {kChannelFormatUNorm8, 4},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 2},
    {kChannelFormatFloat32, 4},
    {kChannelFormatUInt32, 4},
}};

// An unknown format gives 0 instead of reading past the table; CopyChannels relies on that to
// reject it.
uint8_t GetVertexChannelFormatSize(uint32_t format)
{
    return format < kChannelFormatCount ? kFormatSizes[format] : 0;
}

const char* GetShaderChannelScriptName(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kChannelScriptNames[channel] : "";
}

VertexData::VertexData(MemLabelId label) : m_MemoryLabel(label)
{
    // Layouts are later compared as raw bytes, so both tables begin fully zeroed.
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
}

VertexData::~VertexData()
{
    FreeData(m_Data);
}

// Every block lives under the vertex data's own label, whoever owns the vertex data, so memory
// reports show vertex bytes as one figure.
uint8_t* VertexData::AllocateData(size_t size)
{
    // Without vertex bytes there is no block at all, not even the padding, so callers must expect
    // null.
    if (size == 0)
        return nullptr;
    auto* block =
        static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(kMemVertexData, size + kVertexDataPadding, kVertexDataAlign));
    // Zeroing is relied on: channels that Resize or CopyWithLayout add without a source keep these
    // zeros as their values.
    std::memset(block, 0, size + kVertexDataPadding);
    return block;
}

// Sizes exclude the padding, which is added here. The old pointer is invalid afterwards, and the
// caller must store the returned one.
uint8_t* VertexData::ReallocateData(uint8_t* block, size_t oldSize, size_t newSize)
{
    if (block == nullptr)
        return AllocateData(newSize);
    auto* grown = static_cast<uint8_t*>(
        MemRealloc(block, newSize + kVertexDataPadding, kVertexDataAlign, kMemVertexData, __FILE__, __LINE__));
    // A shrink leaves old vertex bytes where the new padding lies: zero from the smaller end.
    size_t keep = std::min(oldSize, newSize);
    // Shrinking from 100 bytes to 60 clears from byte 60 through the padding; growing from 60 to
    // 100 clears the new vertices as well as the padding.
    std::memset(grown + keep, 0, newSize + kVertexDataPadding - keep);
    return grown;
}

void VertexData::FreeData(uint8_t* block)
{
    if (block != nullptr)
        KOLVI_FREE(kMemVertexData, block);
}

// Rebuilds all that follows from m_Channels and m_VertexCount. It has to run after either changes,
// and it takes the channels' own offsets as given. Strides must be complete before stream starts
// can be placed, hence the two loops.
void VertexData::UpdateStreams()
{
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexSize = 0;
    m_ChannelMask = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& channel = m_Channels[i];
        if (!channel.IsValid())
            continue;
        uint32_t size = GetChannelSize(channel);
        m_VertexSize += size;
        m_ChannelMask |= 1u << i;
        VertexStream& stream = m_Streams[channel.stream & (kMaxVertexStreams - 1)];
        stream.channelMask |= 1u << i;
        stream.stride += size;
    }
    // Needs only the strides and the vertex count, so it can be computed before the stream offsets
    // are known.
    m_DataSize = GetExpectedDataSize();
    uint32_t running = 0;
    for (VertexStream& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        // Streams follow one another, each start rounded up. With 3 vertices and strides 12 and 8,
        // stream 0 fills bytes 0 to 35 and stream 1 starts at the first aligned offset from 36 on.
        running = RoundUp(running, kVertexStreamAlign);
        stream.offset = running;
        running += stream.stride * m_VertexCount;
    }
    m_BatchableLayout = IsBatchableVertexLayout(*this);
}

// Tests a layout that was read in, before its offsets are used to address bytes. m_Streams must
// already be built. m_DataSize must be the size of the stored block, as AllocateStoredData leaves
// it; running UpdateStreams after that would replace it with the computed size and make the last
// comparison pass by itself.
bool VertexData::HasConsistentStoredLayout(bool dataInAnotherFile) const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        if (channel.IsZero())
            continue;
        // The order matters: the stream number is checked before it indexes m_Streams, and the
        // format before its size is used. A Float32 x3 channel at offset 12 needs a stride of at
        // least 24.
        if (!channel.IsValid() || channel.stream >= kMaxVertexStreams || channel.format >= kChannelFormatCount ||
            (channel.dimension & 0xF) > 4 ||
            uint32_t(channel.offset) + GetChannelSize(channel) > m_Streams[channel.stream].stride)
            return false;
    }
    // With the bytes in another file there is nothing here to measure them against, so the channel
    // checks alone decide.
    if (dataInAnotherFile || m_VertexCount == 0)
        return true;
    // A layout read without its bytes (the checked reader found no stored block) describes
    // vertices nothing holds: its computed size would have the upload allocate for them.
    const size_t expected = GetExpectedDataSize();
    return expected == 0 || (m_Data != nullptr && m_DataSize >= expected);
}

size_t VertexData::GetExpectedDataSize() const
{
    // Counts in 64 bits so that large meshes don't wrap: stride 16 times 300 million vertices is
    // 4.8 billion, past the 32-bit range.
    uint64_t running = 0;
    for (const VertexStream& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        running = (running + kVertexStreamAlign - 1) & ~uint64_t(kVertexStreamAlign - 1);
        running += uint64_t(stream.stride) * m_VertexCount;
    }
    return size_t(running);
}

// Kept channels retain their format but get a new stream and offset from order; added ones also
// take their format from formats. The order has to name every resulting channel once, because
// offsets are handed out while walking it. m_Data still holds the old arrangement afterwards, so
// the caller must convert or replace it.
void VertexData::SetLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                           const ChannelStreamOrder& order, const VertexChannelFormats& formats)
{
    // A channel in both masks stays: it is cleared below and then set up afresh from formats.
    uint32_t newMask = (addChannels | (m_ChannelMask & ~removeChannels)) & kShaderChannelsAll;
    m_VertexCount = vertexCount;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((removeChannels >> c) & 1)
            m_Channels[c] = ChannelInfo{};
    }
    // Next free offset in each stream. Position and normal as Float32 x3 in stream 0 land at 0 and
    // 12 and leave 24 here.
    uint8_t running[kMaxVertexStreams] = {};
    uint32_t placed = 0;
    for (int k = 0; k < kShaderChannelCount && placed != newMask; ++k)
    {
        // An entry packs the channel in its low four bits and the stream above them. Four bits can
        // also name 14 and 15, which are no channels, hence the range test below.
        int c = order.entries[k] & 15;
        int s = (order.entries[k] >> 4) & (kMaxVertexStreams - 1);
        if (c >= kShaderChannelCount || !((newMask >> c) & 1))
            continue;
        ChannelInfo& channel = m_Channels[c];
        channel.stream = uint8_t(s);
        channel.offset = running[s];
        if ((addChannels >> c) & 1)
        {
            channel.format = formats.channels[c].format;
            // Only the component count is replaced; the high four bits survive for
            // AdaptChannelFormatsToDevice to read.
            channel.dimension = uint8_t((channel.dimension & 0xF0) | (formats.channels[c].dimension & 0xF));
        }
        running[s] = uint8_t(running[s] + GetChannelSize(channel));
        placed |= 1u << c;
    }
    UpdateStreams();
}

// Describes one tightly packed channel in stream 0, replacing any previous layout. Fields are set
// directly instead of through UpdateStreams, and m_Data is not touched. The channel index is not
// checked.
void VertexData::SetSingleChannelLayout(uint32_t vertexCount, int channel, VertexChannelFormatDimension format)
{
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
    ChannelInfo& info = m_Channels[channel];
    info.stream = 0;
    info.offset = 0;
    info.format = format.format;
    info.dimension = format.dimension;
    m_VertexCount = vertexCount;
    m_VertexSize = GetChannelSize(info);
    m_Streams[0].stride = m_VertexSize;
    m_ChannelMask = 1u << channel;
    m_Streams[0].channelMask = m_ChannelMask;
    m_DataSize = uint64_t(vertexCount) * m_VertexSize;
    m_BatchableLayout = IsBatchableVertexLayout(*this);
}

// Changes count and layout while keeping the values of channels present both before and after, for
// as many vertices as both counts share. Added channels and added vertices read as zero.
void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const ChannelStreamOrder& order, const VertexChannelFormats& formats)
{
    // SetLayout overwrites these fields, and the old bytes can only be read through the old
    // tables.
    ChannelInfo oldChannels[kShaderChannelCount];
    VertexStream oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    uint32_t oldMask = m_ChannelMask;
    uint32_t oldCount = m_VertexCount;
    uint8_t* oldData = m_Data;
    size_t oldSize = m_DataSize;

    SetLayout(vertexCount, addChannels, removeChannels, order, formats);

    if (vertexCount == 0)
    {
        FreeData(m_Data);
        m_Data = nullptr;
        return;
    }
    // The stream table includes the starts, so this holds for a count change only if no later
    // stream moved. One stream always starts at 0 and can grow in place; with two, going from 3
    // vertices to 6 usually shifts the second and forces the copy below.
    if (oldData != nullptr && std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        m_Data = ReallocateData(oldData, oldSize, m_DataSize);
        return;
    }
    m_Data = AllocateData(m_DataSize);
    if (oldData != nullptr)
    {
        CopyChannels(std::min(oldCount, vertexCount), oldMask & m_ChannelMask, oldStreams, oldChannels, oldData,
                     m_Streams, m_Channels, m_Data);
        // Freed only after the copy, which reads from it.
        FreeData(oldData);
    }
}

// Gives this object exactly the channels in channelMask, filled from source where it has them and
// zero elsewhere. The source must be another object, since this one's bytes are freed first.
void VertexData::CopyWithLayout(const VertexData& source, uint32_t channelMask, const ChannelStreamOrder& order,
                                const VertexChannelFormats& formats)
{
    FreeData(m_Data);
    m_Data = nullptr;
    std::memset(m_Channels, 0, sizeof(m_Channels));
    // SetLayout merges with the current mask, so clearing it keeps old channels from surviving.
    m_ChannelMask = 0;
    SetLayout(source.m_VertexCount, channelMask, 0, order, formats);
    m_GpuSkinSourceHint = source.m_GpuSkinSourceHint;
    m_Data = AllocateData(m_DataSize);
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    // Identical layouts can be copied as one block; the sizes are compared too because
    // LayoutEquals ignores vertex counts.
    if (m_DataSize == source.m_DataSize && m_ChannelMask == source.m_ChannelMask && LayoutEquals(*this, source))
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannelsBetween(m_VertexCount, m_ChannelMask & source.m_ChannelMask, source, source.m_Data, *this, m_Data);
}

void VertexData::Copy(const VertexData& source)
{
    // The source's own order and formats rebuild the same arrangement. The formats drop the high
    // four bits of dimension, so a source that has them set compares unequal and is copied channel
    // by channel, with the same values.
    CopyWithLayout(source, source.m_ChannelMask, source.GetChannelStreamOrder(), source.GetChannelFormats());
}

// Tells whether, within each stream, channels lie in the order of their indices; each stream is
// tracked on its own, since offsets restart at 0.
bool VertexData::HasAscendingChannelOffsets() const
{
    uint32_t last[kMaxVertexStreams] = {};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        if (!channel.IsValid())
            continue;
        uint32_t s = channel.stream & (kMaxVertexStreams - 1);
        if (channel.offset < last[s])
            return false;
        last[s] = channel.offset;
    }
    return true;
}

// Produces an order from which SetLayout gives packed channels their present streams and sequence.
ChannelStreamOrder VertexData::GetChannelStreamOrder() const
{
    ChannelStreamOrder order{};
    // In this case index order is already offset order within each stream, so no sort is needed.
    // Absent channels are listed under stream 0.
    if (HasAscendingChannelOffsets())
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            uint8_t stream = m_Channels[c].IsValid() ? m_Channels[c].stream : 0;
            order.entries[c] = uint8_t((stream << 4) | c);
        }
        return order;
    }
    uint32_t keys[kShaderChannelCount];
    int count = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        // Sorting these keys orders by stream, then offset, then channel. With normal at 0 and
        // position at 12 in stream 0 the keys are 0x001 and 0xC00, so normal comes first.
        if (m_Channels[c].IsValid())
            keys[count++] = (uint32_t(m_Channels[c].stream) << 24) | (uint32_t(m_Channels[c].offset) << 8) | c;
    }
    std::sort(keys, keys + count);
    int k = 0;
    for (int i = 0; i < count; ++i)
        order.entries[k++] = uint8_t((((keys[i] >> 24) & 0xF) << 4) | (keys[i] & 0xFF));
    // Absent channels go last, so each channel is named once and SetLayout can still place one
    // that is added.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!m_Channels[c].IsValid())
            order.entries[k++] = uint8_t(c);
    }
    return order;
}

VertexChannelFormats VertexData::GetChannelFormats() const
{
    VertexChannelFormats formats{};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        formats.channels[c].format = m_Channels[c].format;
        // Strips the high four bits, leaving the bare component count.
        formats.channels[c].dimension = uint8_t(m_Channels[c].dimension & 0xF);
    }
    return formats;
}

// Compares channel and stream tables only. The vertex count shows up just where it moves a
// stream's start.
bool VertexData::LayoutEquals(const VertexData& a, const VertexData& b)
{
    return std::memcmp(a.m_Channels, b.m_Channels, sizeof(a.m_Channels)) == 0 &&
           std::memcmp(a.m_Streams, b.m_Streams, sizeof(a.m_Streams)) == 0;
}

// Takes every field except m_Data, so m_DataSize now describes bytes this object may not hold; the
// caller has to supply a matching block.
void VertexData::CopyLayout(const VertexData& source)
{
    std::memcpy(m_Channels, source.m_Channels, sizeof(m_Channels));
    std::memcpy(m_Streams, source.m_Streams, sizeof(m_Streams));
    m_VertexSize = source.m_VertexSize;
    m_ChannelMask = source.m_ChannelMask;
    m_VertexCount = source.m_VertexCount;
    m_DataSize = source.m_DataSize;
    m_GpuSkinSourceHint = source.m_GpuSkinSourceHint;
    m_BatchableLayout = source.m_BatchableLayout;
    m_MemoryLabel = source.m_MemoryLabel;
}

// Exchanges blocks by pointer, so ownership moves with them and no vertex bytes are copied.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_ChannelMask, other.m_ChannelMask);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_GpuSkinSourceHint, other.m_GpuSkinSourceHint);
    std::swap(m_BatchableLayout, other.m_BatchableLayout);
    std::swap(m_MemoryLabel, other.m_MemoryLabel);
    std::swap(m_Data, other.m_Data);
}

// Reverses the bytes of Float32 and Float16 components in place; a second call would undo the
// first.
void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (const VertexStream& stream : m_Streams)
    {
        if (stream.stride == 0 || m_VertexCount == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint64_t at = uint64_t(stream.offset) + uint64_t(v) * stream.stride;
            // Each channel's place is the sum of the sizes before it in index order, so the stream
            // must be packed in that order.
            uint32_t running = 0;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if (!((stream.channelMask >> c) & 1))
                    continue;
                const ChannelInfo& channel = m_Channels[c];
                uint32_t components = channel.dimension & 0xF;
                uint8_t* p = m_Data + at + running;
                // Stops the whole walk once a channel would reach past the block, which can happen
                // when fewer bytes were stored than the layout describes.
                if (at + running + GetChannelSize(channel) > m_DataSize)
                    return;
                if (channel.format == kChannelFormatFloat32)
                {
                    for (uint32_t i = 0; i < components; ++i, p += 4)
                    {
                        std::swap(p[0], p[3]);
                        std::swap(p[1], p[2]);
                    }
                }
                else if (channel.format == kChannelFormatFloat16)
                {
                    for (uint32_t i = 0; i < components; ++i, p += 2)
                        std::swap(p[0], p[1]);
                }
                running += GetChannelSize(channel);
            }
        }
    }
}

// Provides a zeroed block for bytes about to be read in. m_DataSize becomes the stored size,
// whatever the layout computes; HasConsistentStoredLayout compares the two later.
void VertexData::AllocateStoredData(size_t size)
{
    FreeData(m_Data);
    m_Data = AllocateData(size);
    m_DataSize = size;
}

// Replaces the pointer without freeing the previous block. The destructor and the reallocating
// methods free whatever is held here, so lent bytes must be taken back, by lending null, before
// any of those run.
void VertexData::LendData(uint8_t* bytes)
{
    m_Data = bytes;
}

uint8_t* VertexData::GetChannelDataPtr(int channel)
{
    // Reuses the const lookup; the cast is sound because this object is itself non-const.
    return const_cast<uint8_t*>(static_cast<const VertexData*>(this)->GetChannelDataPtr(channel));
}

const uint8_t* VertexData::GetChannelDataPtr(int channel) const
{
    const ChannelInfo& info = m_Channels[channel];
    if (m_Data == nullptr || !info.IsValid())
        return nullptr;
    // Address of the channel in vertex 0; later vertices follow at the stream's stride, not at the
    // channel's size.
    return m_Data + m_Streams[info.stream & (kMaxVertexStreams - 1)].offset + info.offset;
}

VertexChannelsInfo VertexData::GetChannelsInfo() const
{
    VertexChannelsInfo info;
    std::memcpy(info.channels, m_Channels, sizeof(m_Channels));
    return info;
}

// Accepts layouts whose leading channels are plain floats packed from offset 0 and whose colour
// and texture coordinates form one run, all in stream 0. Blend channels are not looked at. It
// reads channels only, so UpdateStreams can call it on a half-updated object.
bool IsBatchableVertexLayout(const VertexData& data)
{
    static const uint8_t kFixedDimension[3] = {3, 3, 4};
    uint32_t expected = 0;
    for (int c = 0; c < 3; ++c)
    {
        const ChannelInfo& channel = data.GetChannel(c);
        if (!channel.IsValid())
            continue;
        // Absent channels leave no gap: position with tangent but no normal must sit at 0 and 12.
        if (channel.format != kChannelFormatFloat32 || (channel.dimension & 0xF) != kFixedDimension[c] ||
            channel.stream != 0 || channel.offset != expected)
            return false;
        expected += GetChannelSize(channel);
    }
    // The colour and texture coordinates are copied as one run of bytes: they lie back to back
    // in stream 0, wherever the first of them starts.
    uint32_t rest = 0;
    bool first = true;
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord7; ++c)
    {
        const ChannelInfo& channel = data.GetChannel(c);
        if (!channel.IsValid())
            continue;
        // The first channel found sets where the run begins; each later one must start where the
        // previous one ended.
        if (channel.stream != 0 || (!first && channel.offset != expected))
            return false;
        first = false;
        expected = channel.offset + GetChannelSize(channel);
        rest += GetChannelSize(channel);
    }
    // The run must be whole 4-byte words: a UNorm8 x4 colour and a Float16 x2 coordinate make 8
    // bytes and pass, a UNorm8 x3 colour alone does not.
    return rest % 4 == 0;
}

// The byte pointers are separate from the layouts, so either side may be a buffer other than the
// object's own block.
void CopyChannelsBetween(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                         const uint8_t* sourceBytes, const VertexData& destination, uint8_t* destinationBytes)
{
    CopyChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), sourceBytes,
                 destination.GetStreams(), destination.GetChannels(), destinationBytes);
}

// Writes white for colour and zero for other channels. The range is not checked: firstVertex +
// count must stay within the vertex count.
void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask, VertexData& data)
{
    if (data.GetDataPtr() == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((channelMask >> c) & 1) || !data.HasChannel(c))
            continue;
        // 0xFF in each byte is 1.0 per component in the default UNorm8 colour format.
        uint8_t value = c == kShaderChannelColor ? 0xFF : 0;
        uint32_t size = GetChannelSize(data.GetChannel(c));
        uint32_t stride = data.GetChannelStride(c);
        // Widened to 64 bits before multiplying, so a high first vertex doesn't wrap.
        uint8_t* p = data.GetChannelDataPtr(c) + uint64_t(firstVertex) * stride;
        for (uint32_t v = 0; v < count; ++v, p += stride)
            std::memset(p, value, size);
    }
}

// Packs channels back to back in stream 0 and returns the vertex size. Channels in usedMask take
// the caller's format, those only in defaultUsedMask the default one, and those only in aliasMask
// share the bytes of the nearest laid-out channel before them.
uint32_t BuildPackedChannelLayout(ChannelInfo* channels, const VertexChannelFormats& formats, uint32_t usedMask,
                                  uint32_t defaultUsedMask, uint32_t aliasMask)
{
    uint32_t offset = 0;
    const ChannelInfo* last = nullptr;
    uint32_t all = usedMask | defaultUsedMask | aliasMask;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        channels[c] = ChannelInfo{};
        if (!((all >> c) & 1))
            continue;
        if (((usedMask | defaultUsedMask) >> c) & 1)
        {
            const VertexChannelFormatDimension& f =
                ((usedMask >> c) & 1) ? formats.channels[c] : kDefaultChannelFormats.channels[c];
            channels[c] = ChannelInfo{0, uint8_t(offset), f.format, f.dimension};
            offset += GetChannelSize(channels[c]);
            last = &channels[c];
        }
        else if (last != nullptr)
        {
            // An alias adds nothing to the size: position used and normal aliased puts both at
            // offset 0 and returns 12. With no laid-out channel before it, an alias stays zeroed.
            channels[c] = *last;
        }
    }
    return offset;
}

uint32_t BuildPackedChannelLayout(ChannelInfo* channels, const VertexChannelFormats& formats, uint32_t usedMask,
                                  uint32_t aliasMask)
{
    return BuildPackedChannelLayout(channels, formats, usedMask, 0, aliasMask);
}

uint32_t BuildPackedChannelLayout(ChannelInfo* channels, uint32_t usedMask, uint32_t aliasMask)
{
    return BuildPackedChannelLayout(channels, kDefaultChannelFormats, usedMask, 0, aliasMask);
}

// Picks a format the device can read for each channel. outFormats covers all channels, changed or
// not, while outChangedMask marks those that need converting; the data itself isn't touched.
void AdaptChannelFormatsToDevice(const GraphicsCaps& caps, const VertexData& data, VertexChannelFormats& outFormats,
                                 uint32_t& outChangedMask)
{
    outFormats = data.GetChannelFormats();
    outChangedMask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = data.GetChannel(c);
        // Float32 is taken as supported at every component count, so there is nothing to adapt.
        if (!channel.IsValid() || channel.format == kChannelFormatFloat32)
            continue;
        uint32_t format = channel.format;
        uint32_t dimension = channel.dimension & 0xF;
        // Each step either widens, or moves the format along a chain that ends in Float32
        // or a 32-bit integer; the bound only guards against a table that loops.
        for (int step = 0; step < 16 && format < kChannelFormatCount; ++step)
        {
            // Bit n - 1 of the mask stands for n components.
            uint32_t supported = format == kChannelFormatFloat32 ? 0xF : caps.vertexFormatDimensions[format];
            if ((supported >> (dimension - 1)) & 1)
                break;
            // Tries one extra component before giving up the format. UNorm8 x3 on a device with
            // mask 0b1000 becomes UNorm8 x4; UNorm8 x1 there finds neither one nor two supported
            // and moves on to Float16.
            if (dimension <= 3 && ((supported >> dimension) & 1))
            {
                ++dimension;
                continue;
            }
            uint32_t next;
            switch (format)
            {
            case kChannelFormatUInt8:
                // Integers widen within their own signedness, so their values are kept.
                next = kChannelFormatUInt16;
                break;
            case kChannelFormatSInt8:
                next = kChannelFormatSInt16;
                break;
            case kChannelFormatUInt16:
                next = kChannelFormatUInt32;
                break;
            case kChannelFormatSInt16:
                next = kChannelFormatSInt32;
                break;
            case kChannelFormatUNorm8:
            case kChannelFormatSNorm8:
                next = kChannelFormatFloat16;
                break;
            case kChannelFormatUInt32:
            case kChannelFormatSInt32:
                // A 32-bit integer has nowhere wider to go; repeating the format ends the search
                // below.
                next = format;
                break;
            default:
                next = kChannelFormatFloat32;
                // On reaching Float32 the high four bits of dimension, if set, give the component
                // count to use, undoing any widening done on the way.
                if (channel.dimension >> 4)
                    dimension = channel.dimension >> 4;
                break;
            }
            if (next == format)
                break;
            format = next;
        }
        if (format != channel.format || dimension != (channel.dimension & 0xFu))
        {
            outFormats.channels[c] = {uint8_t(format), uint8_t(dimension)};
            outChangedMask |= 1u << c;
        }
    }
    // Runs last so that it overrides the choices above: unless the device keeps skinned formats,
    // position, normal and tangent of a skinned mesh must be Float32 with 3, 3 and 4 components.
    if (data.HasChannel(kShaderChannelBlendIndices) && !caps.skinnedMeshesKeepVertexFormats)
    {
        static const uint8_t kSkinDimension[3] = {3, 3, 4};
        for (int c = 0; c < 3; ++c)
        {
            if (!data.HasChannel(c))
                continue;
            const ChannelInfo& channel = data.GetChannel(c);
            if (channel.format == kChannelFormatFloat32 && (channel.dimension & 0xF) == kSkinDimension[c])
                continue;
            outFormats.channels[c] = {kChannelFormatFloat32, kSkinDimension[c]};
            outChangedMask |= 1u << c;
        }
    }
}

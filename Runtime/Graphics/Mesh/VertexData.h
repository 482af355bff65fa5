#pragma once
// VertexData: the CPU copy of a mesh's vertices. Up to fourteen shader channels
// (ShaderChannel 0..13) spread over up to four streams inside one data block.
//
// Storage: one block, 32-byte aligned, allocated with 16 zeroed bytes past dataSize,
// under the owner's memory label. Stream s occupies [offset, offset + stride * count);
// channels are packed back to back inside a stream, only stream starts are aligned to 16.
// After every operation below the streams, vertexSize, channelMask, dataSize and
// batchableLayout match `channels` and `vertexCount`; the one exception is a block read
// from stored data, whose size is the stored byte count (the mesh reader checks it).
//
// Threading: none of its own; a VertexData inside shared mesh data is read by other
// threads only while nobody edits it (copy-on-write in the mesh).
// Ownership: the block belongs to the VertexData and is freed by its destructor.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

struct GraphicsCaps;

enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat32 = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatUNorm8 = 2,
    kChannelFormatSNorm8 = 3,
    kChannelFormatUNorm16 = 4,
    kChannelFormatSNorm16 = 5,
    kChannelFormatUInt8 = 6,
    kChannelFormatSInt8 = 7,
    kChannelFormatUInt16 = 8,
    kChannelFormatSInt16 = 9,
    kChannelFormatUInt32 = 10,
    kChannelFormatSInt32 = 11,
    kChannelFormatCount = 12,
};

enum ShaderChannelMask : uint32_t
{
    kShaderChannelsNone = 0,
    kShaderChannelVertexMask = 1u << kShaderChannelVertex,
    kShaderChannelNormalMask = 1u << kShaderChannelNormal,
    kShaderChannelTangentMask = 1u << kShaderChannelTangent,
    kShaderChannelColorMask = 1u << kShaderChannelColor,
    kShaderChannelTexCoord0Mask = 1u << kShaderChannelTexCoord0,
    kShaderChannelBlendWeightsMask = 1u << kShaderChannelBlendWeights,
    kShaderChannelBlendIndicesMask = 1u << kShaderChannelBlendIndices,
    kShaderChannelsAll = (1u << kShaderChannelCount) - 1,
};

enum
{
    kMaxVertexStreams = 4,
    // Bytes past dataSize that every block carries (zeroed), so vector loads may overrun.
    kVertexDataPadding = 16,
    kVertexStreamAlign = 16,
};

// Bytes of one component of the format (0 for a value outside the table).
uint8_t GetVertexChannelFormatSize(uint32_t format);
// Name that mesh messages print for the channel: "vertices", "uv2", "blend indices", ...
const char* GetShaderChannelScriptName(int channel);

struct VertexChannelFormatDimension
{
    uint8_t format;
    uint8_t dimension;
};

// A layout request: one {format, dimension} per channel.
struct VertexChannelFormats
{
    VertexChannelFormatDimension channels[kShaderChannelCount];
};

// Each channel's default {format, dimension}: Float32 x3 position and normal, x4 tangent,
// UNorm8 x4 colour, Float32 x2 texture coordinates, Float32 x4 weights, UInt32 x4 indices.
extern const VertexChannelFormats kDefaultChannelFormats;

// Packing order of channels: entry k is (stream << 4) | channel.
struct ChannelStreamOrder
{
    uint8_t entries[kShaderChannelCount];
};

struct VertexStream
{
    uint32_t channelMask;
    uint32_t offset;
    uint32_t stride;
};

inline uint32_t GetChannelSize(const ChannelInfo& channel)
{
    return uint32_t(uint8_t((channel.dimension & 0xF) * GetVertexChannelFormatSize(channel.format)));
}

class VertexData
{
  public:
    explicit VertexData(MemLabelId label = kMemVertexData);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    static uint8_t* AllocateData(size_t size);
    static uint8_t* ReallocateData(uint8_t* block, size_t oldSize, size_t newSize);
    static void FreeData(uint8_t* block);

    void UpdateStreams();
    void SetLayout(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const ChannelStreamOrder& order,
                   const VertexChannelFormats& formats);
    void SetSingleChannelLayout(uint32_t vertexCount, int channel, VertexChannelFormatDimension format);
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const ChannelStreamOrder& order,
                const VertexChannelFormats& formats);
    void CopyWithLayout(const VertexData& source, uint32_t channelMask, const ChannelStreamOrder& order,
                        const VertexChannelFormats& formats);
    void Copy(const VertexData& source);

    ChannelStreamOrder GetChannelStreamOrder() const;
    bool HasAscendingChannelOffsets() const;
    VertexChannelFormats GetChannelFormats() const;

    static bool LayoutEquals(const VertexData& a, const VertexData& b);
    // Every field but the data pointer.
    void CopyLayout(const VertexData& source);
    void Swap(VertexData& other);
    void SwapEndianness();

    // Replaces the block with `size` zeroed bytes (dataSize becomes size; used by readers).
    void AllocateStoredData(size_t size);
    // Points a vertex data without a block at bytes it does not own, for readers that run
    // while nothing else touches it (the asynchronous mesh upload cooks physics meshes from
    // the bytes it read); null takes them back, before anything frees or resizes the block.
    void LendData(uint8_t* bytes);

    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    size_t GetDataSize() const { return m_DataSize; }
    bool HasChannel(int channel) const { return (m_ChannelMask >> channel) & 1; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    ChannelInfo* GetChannelsMutable() { return m_Channels; }
    const VertexStream& GetStream(int stream) const { return m_Streams[stream]; }
    const VertexStream* GetStreams() const { return m_Streams; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    MemLabelId GetMemoryLabel() const { return m_MemoryLabel; }
    bool IsBatchableLayout() const { return m_BatchableLayout; }
    bool GetGpuSkinSourceHint() const { return m_GpuSkinSourceHint; }
    void SetGpuSkinSourceHint(bool hint) { m_GpuSkinSourceHint = hint; }
    // Bytes the layout needs for vertexCount vertices (the computed dataSize).
    size_t GetExpectedDataSize() const;
    // Whether stored channel records describe a layout this data can hold: each present
    // channel valid, in a stream that exists, of a known format and dimension, inside its
    // stream's stride, and (unless the bytes live in another file) a block of at least the
    // bytes the layout needs. Readers of stored vertices reject data that fails it.
    bool HasConsistentStoredLayout(bool dataInAnotherFile = false) const;

    // Start of channel c's value in vertex 0 and the distance between vertices (null when
    // absent or without data).
    uint8_t* GetChannelDataPtr(int channel);
    const uint8_t* GetChannelDataPtr(int channel) const;
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    VertexChannelsInfo GetChannelsInfo() const;

    static const char* GetTypeString() { return "VertexData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

  private:
    void ChannelsFromOldChannelMask(uint32_t oldMask, ChannelInfo* channels, uint32_t& count) const;

    ChannelInfo m_Channels[kShaderChannelCount];
    VertexStream m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize = 0;
    uint32_t m_ChannelMask = 0;
    uint32_t m_VertexCount = 0;
    uint64_t m_DataSize = 0;
    bool m_GpuSkinSourceHint = false;
    bool m_BatchableLayout = true;
    MemLabelId m_MemoryLabel;
    uint8_t* m_Data = nullptr;
};

// True when the present channels among Vertex, Normal, Tangent are Float32 x3, x3, x4 packed
// from offset 0 of stream 0 in that order, and the present channels 3..11 follow each
// other in stream 0 with a total size that is a multiple of 4.
bool IsBatchableVertexLayout(const VertexData& data);

void CopyChannelsBetween(uint32_t vertexCount, uint32_t channelMask, const VertexData& source,
                         const uint8_t* sourceBytes, const VertexData& destination, uint8_t* destinationBytes);
// New vertices' defaults: 0xFF bytes for Color (opaque white), zero for every other channel.
void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask, VertexData& data);

// Packs the channels of (used | alias) into stream 0 in index order; a channel only in
// the alias mask copies the record of the channel placed last before it. Returns the stride.
uint32_t BuildPackedChannelLayout(ChannelInfo* channels, const VertexChannelFormats& formats, uint32_t usedMask,
                                  uint32_t aliasMask);
uint32_t BuildPackedChannelLayout(ChannelInfo* channels, uint32_t usedMask, uint32_t aliasMask);
uint32_t BuildPackedChannelLayout(ChannelInfo* channels, const VertexChannelFormats& formats, uint32_t usedMask,
                                  uint32_t defaultUsedMask, uint32_t aliasMask);

// The formats the device can fetch for this vertex data: widening to the next dimension,
// then replacing the format along the fallback chain. Channels that change get their bit
// in outChangedMask.
void AdaptChannelFormatsToDevice(const GraphicsCaps& caps, const VertexData& data, VertexChannelFormats& outFormats,
                                 uint32_t& outChangedMask);

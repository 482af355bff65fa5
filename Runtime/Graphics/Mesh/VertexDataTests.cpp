/*
 * Checks how VertexData lays out, resizes and converts vertex channels, and how the free functions
 * around it fill, pack, adapt and copy them. The layout tests build a VertexData through Resize or
 * SetLayout with an order from IdentityOrder, then look at offsets, sizes and single components,
 * using At and Put to reach the bytes. The conversion tests go through ConvertOne, which hands
 * CopyChannelsBetween two local buffers. Expected numbers follow from the default formats: a
 * position takes 12 bytes, a colour 4 and a texture coordinate 8. The memory label and profiler
 * marker tests also depend on global managers.
 */
#include "Runtime/Graphics/Mesh/VertexChannelCopy.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Half.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Packing order by channel index, with every channel in stream 0 except that colour can be
    // sent to another stream. With streamOfColor 1 the colour entry is 0x10 plus the channel
    // index, since the stream sits in the high four bits.
    ChannelStreamOrder IdentityOrder(int streamOfColor = 0)
    {
        ChannelStreamOrder order{};
        for (int c = 0; c < kShaderChannelCount; ++c)
            order.entries[c] = uint8_t(((c == kShaderChannelColor ? streamOfColor : 0) << 4) | c);
        return order;
    }

    // Reads one component of one vertex. T must have the size of the channel's stored component,
    // because the component index is scaled by sizeof(T). The channel must be present and the
    // block allocated, as GetChannelDataPtr gives null otherwise.
    template <class T> T At(const VertexData& data, int channel, uint32_t vertex, int component = 0)
    {
        T value;
        // Copying the bytes avoids reading through a cast pointer, which would need the address to
        // be aligned for T and the object there to be a T.
        std::memcpy(&value,
                    data.GetChannelDataPtr(channel) + vertex * data.GetChannelStride(channel) + component * sizeof(T),
                    sizeof(T));
        return value;
    }

    // Write counterpart of At, with the same address arithmetic and the same preconditions.
    // Callers name T explicitly when the literal would deduce a type of the wrong width.
    template <class T> void Put(VertexData& data, int channel, uint32_t vertex, int component, T value)
    {
        std::memcpy(data.GetChannelDataPtr(channel) + vertex * data.GetChannelStride(channel) + component * sizeof(T),
                    &value, sizeof(T));
    }
} // namespace

// Covers the stride, the aligned start of a second stream and the total size, all for a fresh
// VertexData whose channels take the default formats.
TEST(VertexDataLayout, StreamsOffsetsAndSizes)
{
    struct Case
    {
        uint32_t channels;
        uint32_t vertices;
        int colorStream;
        uint32_t stream1Offset;
        uint64_t dataSize;
        // In the second case position and normal give stride 24, so three vertices end at byte 72
        // and stream 1 starts at the next multiple of 16, 80. Three 4-byte colours then end the
        // data at 92. In the third case one stream holds 12 + 4 + 8 = 24 bytes per vertex, 48 for
        // two. An unused stream 1 is expected at offset 0, and the 16 padding bytes are not part
        // of dataSize.
        uint32_t stride0;
    } const cases[] = {
        {kShaderChannelVertexMask, 5, 0, 0, 60, 12},
        {kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask, 3, 1, 80, 92, 24},
        {kShaderChannelVertexMask | kShaderChannelColorMask | kShaderChannelTexCoord0Mask, 2, 0, 0, 48, 24},
    };
    for (const Case& c : cases)
    {
        VertexData data;
        data.Resize(c.vertices, c.channels, 0, IdentityOrder(c.colorStream), kDefaultChannelFormats);
        EXPECT_EQ(data.GetStream(0).stride, c.stride0);
        EXPECT_EQ(data.GetStream(1).offset, c.stream1Offset);
        EXPECT_EQ(data.GetDataSize(), c.dataSize);
        EXPECT_EQ(data.GetChannelMask(), c.channels);
        ASSERT_NE(data.GetDataPtr(), nullptr);
    }
}

// Growing must carry old vertices over and zero the new ones. The two-stream run matters because
// stream 1 moves: with 10 vertices it starts at 128 (120 rounded up to 16), with 20 at 240, so a
// plain copy of the block's front would lose the colours.
TEST(VertexDataLayout, ResizeKeepsContentsWithOneAndWithTwoStreams)
{
    for (int colorStream : {0, 1})
    {
        VertexData data;
        uint32_t channels = kShaderChannelVertexMask | kShaderChannelColorMask;
        data.Resize(10, channels, 0, IdentityOrder(colorStream), kDefaultChannelFormats);
        for (uint32_t v = 0; v < 10; ++v)
        {
            Put(data, kShaderChannelVertex, v, 0, float(v));
            // Colours are stored as v + 1 so that vertex 0 also holds a nonzero value, which tells
            // a kept colour apart from a zeroed one.
            Put<uint8_t>(data, kShaderChannelColor, v, 0, uint8_t(v + 1));
        }
        // Both channel masks are zero, so the channels already present stay and only the vertex
        // count changes.
        data.Resize(20, 0, 0, IdentityOrder(colorStream), kDefaultChannelFormats);
        for (uint32_t v = 0; v < 20; ++v)
        {
            EXPECT_EQ(At<float>(data, kShaderChannelVertex, v), v < 10 ? float(v) : 0.0f) << colorStream;
            // New colours are zero here, not opaque white: Resize only zeroes, and white comes
            // from a separate call to FillChannelDefaults.
            EXPECT_EQ(At<uint8_t>(data, kShaderChannelColor, v), v < 10 ? v + 1 : 0) << colorStream;
        }
        // Zero vertices release the block but keep the channels, so the next Resize allocates
        // again without naming them.
        data.Resize(0, 0, 0, IdentityOrder(colorStream), kDefaultChannelFormats);
        EXPECT_EQ(data.GetDataPtr(), nullptr);
        data.Resize(4, 0, 0, IdentityOrder(colorStream), kDefaultChannelFormats);
        ASSERT_NE(data.GetDataPtr(), nullptr);
        // Vertex 3 held 3.0 before the block was released, so 0.0 shows that the new block starts
        // zeroed and nothing of the old contents returns.
        EXPECT_EQ(At<float>(data, kShaderChannelVertex, 3), 0.0f);
    }
}

// Vector loads read past the last vertex: the 16 bytes after dataSize stay zero when the
// block shrinks in place as well as when it grows.
TEST(VertexDataLayout, ThePaddingAfterTheDataIsZeroAfterEveryResize)
{
    // The counts cover a large shrink, a shrink and a growth by one vertex, the same count, and a
    // large growth. Data sizes are 24, 108, 120, 132 and 360 bytes.
    for (uint32_t to : {2u, 9u, 10u, 11u, 30u})
    {
        VertexData data;
        data.Resize(10, kShaderChannelVertexMask, 0, IdentityOrder(), kDefaultChannelFormats);
        // Only the data is filled, not the padding. After shrinking to 9 vertices the data ends at
        // 108, so bytes 108 to 119 of the new padding lie where 0xAB was written and pass only if
        // the resize clears them.
        std::memset(data.GetDataPtr(), 0xAB, data.GetDataSize());
        data.Resize(to, 0, 0, IdentityOrder(), kDefaultChannelFormats);
        ASSERT_EQ(data.GetDataSize(), to * 12u);
        const uint8_t* bytes = data.GetDataPtr();
        for (uint32_t i = 0; i < kVertexDataPadding; ++i)
            EXPECT_EQ(bytes[data.GetDataSize() + i], 0) << to << " vertices, padding byte " << i;
        // The last byte that both sizes share must survive, so clearing the padding may not reach
        // into the data: byte 107 for 9 vertices, byte 119 for 30.
        EXPECT_EQ(bytes[std::min(to, 10u) * 12 - 1], 0xAB) << to;
    }
}

// A channel named in both masks is cleared first and then laid out afresh from the request:
// the widening record of its stored form goes with it.
TEST(VertexDataLayout, AChannelRemovedAndAddedStartsFromAClearedRecord)
{
    VertexData data;
    data.Resize(3, kShaderChannelVertexMask | kShaderChannelColorMask, 0, IdentityOrder(), kDefaultChannelFormats);
    // The low four bits, 4, are the dimension that GetChannelSize uses, so the colour still counts
    // as 4 bytes. The 3 in the high bits is the extra record whose fate the test follows.
    data.GetChannelsMutable()[kShaderChannelColor].dimension = 0x34;
    data.SetLayout(3, kShaderChannelColorMask, kShaderChannelColorMask, IdentityOrder(), kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).dimension, 4);
    data.GetChannelsMutable()[kShaderChannelColor].dimension = 0x34;
    data.SetLayout(3, 0, 0, IdentityOrder(), kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).dimension, 0x34) << "a kept channel keeps its record";
    data.SetLayout(3, 0, kShaderChannelColorMask, IdentityOrder(), kDefaultChannelFormats);
    EXPECT_FALSE(data.HasChannel(kShaderChannelColor));
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).dimension, 0);
}

// A stored layout whose bytes were not read (the checked reader found no block) is refused:
// its computed size would have the upload allocate for vertices nothing holds. A layout with
// its block, or without vertices or channels, stands.
TEST(VertexDataLayout, AStoredLayoutWithoutItsBytesIsNotConsistent)
{
    struct Case
    {
        // The first case is about 3.2 billion bytes of positions (0x10000000 * 12), described by
        // the layout without being allocated.
        const char* name;
        uint32_t vertices;
        uint32_t channels;
        bool withBlock;
        bool consistent;
    } const cases[] = {
        {"many vertices, no block", 0x10000000u, kShaderChannelVertexMask, false, false},
        {"block", 4, kShaderChannelVertexMask, true, true},
        {"no vertices", 0, kShaderChannelVertexMask, false, true},
        {"no channels", 4, 0, false, true},
    };
    for (const Case& c : cases)
    {
        VertexData data;
        if (c.withBlock)
            data.Resize(c.vertices, c.channels, 0, IdentityOrder(), kDefaultChannelFormats);
        else
            data.SetLayout(c.vertices, c.channels, 0, IdentityOrder(), kDefaultChannelFormats);
        EXPECT_EQ(data.HasConsistentStoredLayout(), c.consistent) << c.name;
        // With the flag set, the size of the block is not held against the layout, so even the
        // case without a block passes.
        EXPECT_TRUE(data.HasConsistentStoredLayout(true)) << c.name << ": bytes in another file";
    }
}

// The bytes are counted under the vertex data's own label whatever label its owner gave it
// (a sprite's render data passes the sprites' one), through growth, re-layout and release.
TEST(VertexDataLayout, TheBlockIsAllocatedUnderTheVertexDataLabel)
{
    const int64_t vertexBefore = MemoryManager::GetAllocatedBytes(kMemVertexData);
    const int64_t ownerBefore = MemoryManager::GetAllocatedBytes(kMemSprites);
    {
        VertexData data(kMemSprites);
        data.Resize(100, kShaderChannelVertexMask, 0, IdentityOrder(), kDefaultChannelFormats);
        // 100 positions of 12 bytes make 1200. The comparison is a lower bound because the block
        // also carries its padding.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVertexData) - vertexBefore, int64_t(1200));
        data.Resize(200, kShaderChannelColorMask, 0, IdentityOrder(1), kDefaultChannelFormats);
        // 200 positions take 2400 bytes, already a multiple of 16, and 200 colours in stream 1 add
        // 800.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVertexData) - vertexBefore, int64_t(3200));
        data.Resize(300, 0, 0, IdentityOrder(1), kDefaultChannelFormats);
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemSprites), ownerBefore);
    }
    // The inner scope has run the destructor, so the count must return exactly to its starting
    // value; a block left behind by either re-layout would show here.
    EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVertexData), vertexBefore);
}

// Naming a channel that is already present in the add mask makes Resize take its format from the
// request and convert the stored values to it.
TEST(VertexDataLayout, ChangingAFormatConvertsTheChannel)
{
    VertexData data;
    data.Resize(2, kShaderChannelVertexMask | kShaderChannelNormalMask, 0, IdentityOrder(), kDefaultChannelFormats);
    Put(data, kShaderChannelNormal, 1, 2, 0.5f);
    VertexChannelFormats halfNormals = kDefaultChannelFormats;
    // Three floats become four halves, so a normal shrinks from 12 to 8 bytes while gaining a
    // component.
    halfNormals.channels[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
    data.Resize(2, kShaderChannelNormalMask, 0, IdentityOrder(), halfNormals);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).format, kChannelFormatFloat16);
    EXPECT_EQ(At<uint16_t>(data, kShaderChannelNormal, 1, 2), FloatToHalf(0.5f));
    // The added fourth component of a normal is 0; a position would get 1 in this conversion.
    EXPECT_EQ(At<uint16_t>(data, kShaderChannelNormal, 1, 3), 0);
}

// Three separate checks: default values for new vertices, the packed layout builder, and reading
// the channel order back from a layout whose offsets do not follow the channel index.
TEST(VertexDataLayout, FillDefaultsPackedLayoutAndStreamOrder)
{
    VertexData data;
    data.Resize(3, kShaderChannelColorMask | kShaderChannelTexCoord0Mask, 0, IdentityOrder(), kDefaultChannelFormats);
    // Fills vertices 1 and 2 only. Vertex 0 keeps the zeros from Resize, which shows that the
    // range is respected.
    FillChannelDefaults(1, 2, kShaderChannelColorMask | kShaderChannelTexCoord0Mask, data);
    EXPECT_EQ(At<uint32_t>(data, kShaderChannelColor, 0), 0u);
    EXPECT_EQ(At<uint32_t>(data, kShaderChannelColor, 2), 0xFFFFFFFFu);
    EXPECT_EQ(At<float>(data, kShaderChannelTexCoord0, 2), 0.0f);

    ChannelInfo channels[kShaderChannelCount];
    uint32_t stride = BuildPackedChannelLayout(
        channels, kShaderChannelVertexMask | kShaderChannelColorMask | kShaderChannelTexCoord0Mask, 0);
    // Position at 0, colour at 12, texture coordinate at 16, and 16 + 8 gives the stride of 24.
    EXPECT_EQ(stride, 24u);
    EXPECT_EQ(channels[kShaderChannelVertex].offset, 0);
    EXPECT_EQ(channels[kShaderChannelColor].offset, 12);
    EXPECT_EQ(channels[kShaderChannelTexCoord0].offset, 16);
    // An alias copies the record of the channel placed last before it.
    BuildPackedChannelLayout(channels, kShaderChannelVertexMask, kShaderChannelNormalMask);
    EXPECT_EQ(std::memcmp(&channels[kShaderChannelNormal], &channels[kShaderChannelVertex], 4), 0);

    // A layout whose offsets go backwards lists its channels by position.
    VertexData reordered;
    reordered.Resize(1, kShaderChannelVertexMask | kShaderChannelNormalMask, 0, IdentityOrder(),
                     kDefaultChannelFormats);
    ChannelStreamOrder normalFirst = IdentityOrder();
    // Entries 0 and 1 are position and normal, so the normal now lies at offset 0 and the position
    // at 12.
    std::swap(normalFirst.entries[0], normalFirst.entries[1]);
    reordered.SetLayout(1, 0, 0, normalFirst, kDefaultChannelFormats);
    EXPECT_FALSE(reordered.HasAscendingChannelOffsets());
    ChannelStreamOrder order = reordered.GetChannelStreamOrder();
    // An entry in stream 0 has zero high bits and so equals the plain channel number.
    EXPECT_EQ(order.entries[0], kShaderChannelNormal);
    EXPECT_EQ(order.entries[1], kShaderChannelVertex);
}

// Each case gives a texture coordinate format and the dimensions the device can fetch, then the
// expected result and whether the channel is reported as changed.
TEST(VertexDataLayout, AdaptingToTheDeviceWidensThenReplacesFormats)
{
    struct Case
    {
        uint8_t format, dimension;
        // Bit d - 1 stands for dimension d, so 0x8 allows only four components and 0x2 only two.
        uint8_t halfMask, byteMask;
        uint8_t wantFormat, wantDimension;
    } const cases[] = {
        {kChannelFormatFloat16, 3, 0x8, 0, kChannelFormatFloat16, 4},
        {kChannelFormatFloat16, 3, 0x0, 0, kChannelFormatFloat32, 3},
        {kChannelFormatFloat16, 2, 0x2, 0, kChannelFormatFloat16, 2},
        {kChannelFormatUNorm8, 4, 0x8, 0x0, kChannelFormatFloat16, 4},
        {kChannelFormatUNorm8, 4, 0x0, 0x8, kChannelFormatUNorm8, 4},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.vertexFormatDimensions[kChannelFormatFloat16] = c.halfMask;
        caps.vertexFormatDimensions[kChannelFormatUNorm8] = c.byteMask;
        VertexChannelFormats formats = kDefaultChannelFormats;
        formats.channels[kShaderChannelTexCoord0] = {c.format, c.dimension};
        VertexData data;
        data.Resize(1, kShaderChannelTexCoord0Mask, 0, IdentityOrder(), formats);
        VertexChannelFormats adapted;
        uint32_t changed = 0;
        AdaptChannelFormatsToDevice(caps, data, adapted, changed);
        bool same = c.format == c.wantFormat && c.dimension == c.wantDimension;
        EXPECT_EQ(changed, same ? 0u : uint32_t(kShaderChannelTexCoord0Mask));
        EXPECT_EQ(adapted.channels[kShaderChannelTexCoord0].format, c.wantFormat);
        EXPECT_EQ(adapted.channels[kShaderChannelTexCoord0].dimension, c.wantDimension);
    }
}

// One component through CopyChannels: a single-vertex layout per side.
namespace
{
    // Converts one value and returns the chosen destination component. Out and In must match the
    // component types of the two formats, since the bytes are copied without a check.
    template <class Out, class In>
    Out ConvertOne(int channel, uint8_t fromFormat, uint8_t fromDim, In value, uint8_t toFormat, uint8_t toDim,
                   int component = 0)
    {
        VertexData source, target;
        source.SetSingleChannelLayout(1, channel, {fromFormat, fromDim});
        target.SetSingleChannelLayout(1, channel, {toFormat, toDim});
        // Sixteen bytes hold four components of the widest format. Zeroing matters on both sides:
        // source components after the first read as 0, and a destination that was not written
        // gives 0.
        uint8_t in[16] = {}, out[16] = {};
        std::memcpy(in, &value, sizeof(In));
        CopyChannelsBetween(1, 1u << channel, source, in, target, out);
        Out result;
        std::memcpy(&result, out + component * sizeof(Out), sizeof(Out));
        return result;
    }
} // namespace

// Covers clamping, scaling, half-float limits, integer conversion and the filling of added
// components.
TEST(VertexChannelCopy, ConversionsBetweenFormats)
{
    // 1.5 is above the normalized range and is clamped to 1, giving 255.
    EXPECT_EQ((ConvertOne<uint8_t>(kShaderChannelColor, kChannelFormatFloat32, 1, 1.5f, kChannelFormatUNorm8, 1)), 255);
    // -0.3 * 127 is -38.1, which becomes -38.
    EXPECT_EQ((ConvertOne<int8_t>(kShaderChannelColor, kChannelFormatFloat32, 1, -0.3f, kChannelFormatSNorm8, 1)), -38);
    // 70000 is beyond the largest half, 65504, and becomes positive infinity, 0x7C00.
    EXPECT_EQ(
        (ConvertOne<uint16_t>(kShaderChannelNormal, kChannelFormatFloat32, 1, 70000.0f, kChannelFormatFloat16, 1)),
        0x7C00);
    // 65519 lies just below 65520, the halfway point at which rounding would reach infinity, so it
    // gives the largest finite half.
    EXPECT_EQ(
        (ConvertOne<uint16_t>(kShaderChannelNormal, kChannelFormatFloat32, 1, 65519.0f, kChannelFormatFloat16, 1)),
        FloatToHalf(65504.0f));
    // The smallest positive half is about 6e-8, and 1e-8 is less than half of it, so it rounds to
    // zero.
    EXPECT_EQ((ConvertOne<uint16_t>(kShaderChannelNormal, kChannelFormatFloat32, 1, 1e-8f, kChannelFormatFloat16, 1)),
              0);
    EXPECT_FLOAT_EQ(
        (ConvertOne<float>(kShaderChannelColor, kChannelFormatUNorm8, 1, uint8_t(255), kChannelFormatFloat32, 1)),
        1.0f);
    EXPECT_NEAR(
        (ConvertOne<float>(kShaderChannelColor, kChannelFormatUNorm8, 1, uint8_t(128), kChannelFormatFloat32, 1)),
        0.50196f, 1e-5f);
    // Integer conversion keeps the low byte instead of clamping: -2 is 0xFFFE in 16 bits, and 0xFE
    // is 254.
    EXPECT_EQ(
        (ConvertOne<uint8_t>(kShaderChannelTexCoord0, kChannelFormatSInt16, 1, int16_t(-2), kChannelFormatUInt8, 1)),
        254);
    // 200 has its top bit set as a byte, so the result shows that the value is extended as
    // unsigned.
    EXPECT_EQ(
        (ConvertOne<int32_t>(kShaderChannelTexCoord0, kChannelFormatUInt8, 1, uint8_t(200), kChannelFormatSInt32, 1)),
        200);
    // Widening: a position's fourth component is 1, any other channel's 0.
    EXPECT_EQ((ConvertOne<uint16_t>(kShaderChannelVertex, kChannelFormatFloat32, 3, 2.0f, kChannelFormatFloat16, 4, 3)),
              0x3C00);
    EXPECT_EQ((ConvertOne<uint16_t>(kShaderChannelNormal, kChannelFormatFloat32, 3, 2.0f, kChannelFormatFloat16, 4, 3)),
              0);
    // With Float32 on both sides a position's added component is expected to be 0, unlike the
    // Float16 case above. The buffer starts zeroed, so this does not tell a written zero from an
    // untouched one.
    EXPECT_EQ((ConvertOne<float>(kShaderChannelVertex, kChannelFormatFloat32, 3, 2.0f, kChannelFormatFloat32, 4, 3)),
              0.0f);
}

// The first two checks see only a zero result; the second half uses a filled buffer to show that
// nothing is written, and checks the logged message.
TEST(VertexChannelCopy, PairsWithoutAConversionLeaveTheDestinationAlone)
{
    EXPECT_EQ((ConvertOne<uint16_t>(kShaderChannelTexCoord0, kChannelFormatFloat32, 1, 3.0f, kChannelFormatUInt16, 1)),
              0);
    EXPECT_EQ(
        (ConvertOne<float>(kShaderChannelTexCoord0, kChannelFormatUNorm16, 1, uint16_t(9), kChannelFormatFloat32, 1)),
        0.0f);

    // Bytes already in the destination stay as they were, and the error names the source
    // format, the destination format, then the two dimensions.
    GfxLogCapture log;
    VertexData source, target;
    source.SetSingleChannelLayout(1, kShaderChannelTexCoord0, {kChannelFormatFloat32, 2});
    target.SetSingleChannelLayout(1, kShaderChannelTexCoord0, {kChannelFormatUInt16, 3});
    const float in[2] = {3.0f, 4.0f};
    uint8_t out[16];
    // A nonzero fill makes any write visible, even a write of zeros.
    std::memset(out, 0xAB, sizeof(out));
    CopyChannelsBetween(1, 1u << kShaderChannelTexCoord0, source, reinterpret_cast<const uint8_t*>(in), target, out);
    for (uint8_t byte : out)
        EXPECT_EQ(byte, 0xAB);
    const std::string expected = "Unsupported conversion of vertex data (format " +
                                 std::to_string(kChannelFormatFloat32) + " to " + std::to_string(kChannelFormatUInt16) +
                                 ", dimensions 2 to 3)";
    // Exactly one message for the copy, although the channel has several components.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], expected);
}

// Each copy is one sample of the "CopyChannels" marker in a frame capture.
TEST(VertexChannelCopy, EachCopyIsASampleOfItsMarker)
{
    // This copy comes before the recorder is created, so it is not among the two samples counted
    // below.
    ConvertOne<float>(kShaderChannelVertex, kChannelFormatFloat32, 3, 1.0f, kChannelFormatFloat32, 3);
    ASSERT_NE(GetProfilerManager(), nullptr);
    const ProfilerMarker* marker = GetProfilerManager()->GetMarker("CopyChannels");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetCategory(), kProfilerCategoryRender);
    ProfilerRecorder* recorder = GetProfilerManager()->CreateRecorder(const_cast<ProfilerMarker*>(marker));
    ASSERT_NE(recorder, nullptr);
    recorder->SetEnabled(true);
    ConvertOne<float>(kShaderChannelVertex, kChannelFormatFloat32, 3, 1.0f, kChannelFormatFloat32, 3);
    ConvertOne<uint8_t>(kShaderChannelColor, kChannelFormatFloat32, 1, 0.5f, kChannelFormatUNorm8, 1);
    // One sample for each ConvertOne call, whether the formats match or need a conversion.
    EXPECT_EQ(recorder->GetSampleCount(), 2u);
    recorder->Release();
}

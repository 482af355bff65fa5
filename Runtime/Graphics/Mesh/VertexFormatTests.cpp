#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshTestFixture.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
    VertexChannelsInfo Packed(uint32_t mask)
    {
        VertexChannelsInfo info;
        BuildPackedChannelLayout(info.channels, mask, 0);
        return info;
    }
    constexpr uint32_t kUV1 = 1u << (kShaderChannelTexCoord0 + 1);

    // The manager lives under the vertex-data label until the engine's clean-ups, which free
    // it; a later use makes a new one. Run in a child: no other test sees the clean-ups.
    int ManagerIsFreedByTheRuntimeCleanups()
    {
        MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
        if (manager.GetVertexFormat(Packed(kShaderChannelVertexMask)) == nullptr)
            return 2;
        const int64_t held = MemoryManager::GetAllocatedBytes(kMemVertexData);
        RunRuntimeCleanups();
        if (MemoryManager::GetAllocatedBytes(kMemVertexData) >= held)
            return 3;
        return GetMeshVertexFormatManager().GetVertexFormat(Packed(kShaderChannelVertexMask)) != nullptr ? 0 : 4;
    }
    constexpr uint32_t kUV3 = 1u << (kShaderChannelTexCoord0 + 3);
} // namespace

TEST_F(MeshTest, VertexFormatSlotsAndSubstitutes)
{
    uint32_t positionUV = kShaderChannelVertexMask | kShaderChannelTexCoord0Mask;
    VertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(Packed(positionUV));
    EXPECT_EQ(GetMeshVertexFormatManager().GetVertexFormat(Packed(positionUV)), format);

    uint32_t request = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelTexCoord0Mask | kUV1;
    int slot = VertexFormat::GetCacheSlot(format->GetAvailableChannels(), request);
    EXPECT_EQ(slot, 3);
    VertexChannelsInfo channels =
        format->BuildDeclarationChannels(VertexFormat::GetSlotMask(format->GetAvailableChannels(), slot), nullptr);
    EXPECT_EQ(
        std::memcmp(&channels.channels[kShaderChannelTexCoord0 + 1], &channels.channels[kShaderChannelTexCoord0], 4),
        0);
    for (int c : {kShaderChannelNormal, kShaderChannelTangent, kShaderChannelColor})
        EXPECT_EQ(channels.channels[c].stream, 1) << c;
    EXPECT_EQ(VertexFormat::GetCacheSlot(format->GetAvailableChannels(), kShaderChannelVertexMask), 0);
    EXPECT_NE(format->GetVertexDeclaration(*device, request), nullptr);
    EXPECT_EQ(format->GetVertexDeclaration(*device, request), format->GetVertexDeclaration(*device, request));

    struct Case
    {
        uint32_t available, requested;
        bool needsDefault;
    } const cases[] = {
        {kShaderChannelVertexMask, kShaderChannelTexCoord0Mask, true},
        {kShaderChannelVertexMask | kUV1, kShaderChannelTexCoord0Mask, true},
        {positionUV, kUV3, false},
        {positionUV, kShaderChannelNormalMask, true},
        {positionUV, positionUV, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NeedsDefaultVertexStream(c.requested, c.available), c.needsDefault)
            << c.available << " " << c.requested;

    // Additional streams past stream 7 are dropped.
    VertexChannelsInfo far = Packed(kShaderChannelColorMask);
    far.channels[kShaderChannelColor].stream = 7;
    VertexFormat extra(far);
    VertexChannelsInfo joined = format->BuildDeclarationChannels(kShaderChannelVertexMask, &extra);
    EXPECT_EQ(joined.channels[kShaderChannelColor].IsZero(), true);
}

TEST_F(MeshTest, UploadGivesTheMeshItsSharedFormatAndStaticFormatsAreBounded)
{
    Mesh* a = NewQuad();
    Mesh* b = NewQuad();
    a->CreateMesh();
    b->CreateMesh();
    ASSERT_NE(a->GetVertexFormat(), nullptr);
    EXPECT_EQ(a->GetVertexFormat(), b->GetVertexFormat());

    // Static formats live as long as the process (their registry only grows), so this set is
    // made once per process: a repeated run checks the same objects instead of finding the
    // registry full.
    static std::vector<std::unique_ptr<StaticVertexFormat>> formats;
    if (formats.empty())
    {
        for (int i = 0; i <= StaticVertexFormat::kMaxStaticFormats; ++i)
            formats.push_back(std::make_unique<StaticVertexFormat>(uint32_t(kShaderChannelVertexMask)));
        EXPECT_GE(log.Count("Too many static vertex formats"), 1);
    }
    ResolveStaticVertexFormats();
    EXPECT_EQ(formats.back()->Get(), nullptr);
    EXPECT_NE(formats.front()->Get(), nullptr);
    ClearStaticVertexFormats();
    EXPECT_EQ(formats.front()->Get(), nullptr);
}

// Per-frame geometry asks for its layouts through the device's recent-layouts cache: a layout
// asked for again is answered without the device.
TEST_F(MeshTest, LayoutDeclarationsComeFromTheRecentLayoutsCache)
{
    const VertexChannelsInfo layout = Packed(kShaderChannelVertexMask | kShaderChannelTexCoord0Mask);
    const uint32_t requested = kShaderChannelVertexMask | kShaderChannelTexCoord0Mask | kShaderChannelColorMask;
    VertexDeclaration* first = BuildDeclarationFromLayout(*device, layout.channels, requested, 1, false);
    ASSERT_NE(first, nullptr);
    device->ClearLog();
    EXPECT_EQ(BuildDeclarationFromLayout(*device, layout.channels, requested, 1, false), first);
    EXPECT_TRUE(Recorded("GetVertexDeclaration").empty());
}

// A device that goes takes its declarations with it: a shared vertex format drops the ones
// it cached, so the next device is asked for its own instead of being handed a freed one.
TEST_F(MeshTest, VertexFormatsForgetTheDeclarationsOfADeviceThatGoes)
{
    VertexFormat* format =
        GetMeshVertexFormatManager().GetVertexFormat(Packed(kShaderChannelVertexMask | kShaderChannelColorMask | kUV3));
    const uint32_t requested = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask;
    GfxDeviceNull* going = new GfxDeviceNull();
    ASSERT_NE(format->GetVertexDeclaration(*going, requested), nullptr);
    delete going;
    device->ClearLog();
    EXPECT_NE(format->GetVertexDeclaration(*device, requested), nullptr);
    EXPECT_EQ(Recorded("GetVertexDeclaration").size(), 1u);
}

TEST(VertexFormatManager, LivesUntilTheRuntimeCleanupsAndIsMadeAgainAfterThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ManagerIsFreedByTheRuntimeCleanups()), ::testing::ExitedWithCode(0), "");
}

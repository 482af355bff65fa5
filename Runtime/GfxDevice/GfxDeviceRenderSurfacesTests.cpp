/*
 * Checks surface records, the render-target checking entry, registration for dynamic scaling and
 * texture IDs on a test device that logs its calls. The surface tests create through a fixture
 * that keeps the handles and destroys what is left at the end, so a surface that must go earlier
 * leaves through the fixture's own Destroy. Expectations are read from the records' fields, the
 * device's call log and the message log. The scaler and the ID allocator outlive a single test, so
 * the tests rely only on entries they made themselves.
 */
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"

#include <set>

class SurfaceTest : public GfxDeviceTest
{
  protected:
    // Created without a texture ID and with no mip limit. The flags go straight to the device, so
    // they decide on memoryless storage and scaler registration.
    RenderSurfaceHandle Color(int width, int height, int samples = 1, uint32_t flags = 0)
    {
        return Keep(device->CreateRenderColorSurface(TextureID(), width, height, samples, 1, -1, kTexDim2D, flags,
                                                     GraphicsFormat(8)));
    }
    RenderSurfaceHandle Depth(int width, int height, int samples = 1, uint32_t flags = 0)
    {
        return Keep(device->CreateRenderDepthSurface(TextureID(), width, height, samples, 1, kTexDim2D,
                                                     kDepthFormatMin24bits_Stencil, flags));
    }
    // Stores a copy of the handle. Both copies point to one record, so destroying the returned one
    // directly would leave a dangling copy for TearDown.
    RenderSurfaceHandle Keep(RenderSurfaceHandle surface)
    {
        m_Surfaces.push_back(surface);
        return surface;
    }
    // Destroys a kept surface before the test ends; tear-down destroys only what is left.
    void Destroy(RenderSurfaceHandle& surface)
    {
        // Matches by record address. The erase invalidates the iterator, so the loop has to stop
        // right after it.
        for (auto it = m_Surfaces.begin(); it != m_Surfaces.end(); ++it)
            if (it->object == surface.object)
            {
                m_Surfaces.erase(it);
                break;
            }
        // Resets the caller's handle as well, so it reads as invalid afterwards.
        device->DestroyRenderSurface(surface);
    }
    // Needs the device, so it runs before the base fixture's tear-down.
    void TearDown() override
    {
        for (RenderSurfaceHandle& surface : m_Surfaces)
            device->DestroyRenderSurface(surface);
        GfxDeviceTest::TearDown();
    }

  private:
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

// Setups the checking entry refuses: nothing reaches the device, the placement stays.
TEST_F(SurfaceTest, SetupsWithWrongKindsOrCountsAreRefused)
{
    RenderSurfaceHandle color256 = Color(256, 256);
    RenderSurfaceHandle color128 = Color(128, 128);
    RenderSurfaceHandle depth256 = Depth(256, 256);
    RenderSurfaceHandle depth128 = Depth(128, 128);
    struct Case
    {
        const char* name;
        std::vector<RenderSurfaceHandle> colors;
        RenderSurfaceHandle depth;
        int count;
        const char* message;
    } cases[] = {
        {"depth as colour",
         {depth256},
         depth256,
         1,
         "SetRenderTargets: Cannot set a depth surface as a color render target"},
        {"colour as depth",
         {color256},
         color128,
         1,
         "SetRenderTargets: Cannot set a color surface as a depth render target"},
        {"too many targets", {color256}, depth256, 9, "SetRenderTargets: Invalid number of color render targets"},
        {"negative count", {}, depth256, -1, "SetRenderTargets: Invalid number of color render targets"},
    };
    // Sets a known state first: mip 2, face 3, slice 4 and the 128x128 pair. After a refusal the
    // checks look for exactly these values.
    RenderTargetSetup good;
    good.colorCount = 1;
    good.color[0] = color128;
    good.depth = depth128;
    good.mipLevel = 2;
    good.cubemapFace = 3;
    good.depthSlice = 4;
    ASSERT_TRUE(ApplyRenderTargetSetup(*device, good));
    for (const Case& c : cases)
    {
        // Both logs are emptied for each case: the message must appear once, and the targets set
        // by the good setup must not be mistaken for the refused one.
        log.Clear();
        device->ClearLog();
        RenderTargetSetup setup;
        for (size_t i = 0; i < c.colors.size(); ++i)
            setup.color[i] = c.colors[i];
        // Fills the remaining slots with a proper colour surface, so the count is the only thing
        // wrong. For a count of 9 it fills slots 1 to 7 and stops at the end of the array; for -1
        // it does not run.
        for (int i = static_cast<int>(c.colors.size()); i < kMaxSupportedRenderTargets && i < c.count; ++i)
            setup.color[i] = c.colors.empty() ? RenderSurfaceHandle() : c.colors[0];
        setup.colorCount = c.count;
        setup.depth = c.depth;
        // Differs from the 2 set before, so a placement applied ahead of the checks would show up
        // below.
        setup.mipLevel = 7;
        EXPECT_FALSE(ApplyRenderTargetSetup(*device, setup)) << c.name;
        // The expected text may be just a part of the message: for a count of 9 the logged one
        // goes on with "(9, at most 8)".
        EXPECT_EQ(log.Count(c.message), 1) << c.name;
        EXPECT_TRUE(Recorded("SetRenderTargets").empty()) << c.name;
        EXPECT_EQ(device->GetActiveMipLevel(), 2) << c.name;
        EXPECT_EQ(device->GetActiveCubemapFace(), 3) << c.name;
        EXPECT_EQ(device->GetActiveDepthSlice(), 4) << c.name;
        EXPECT_EQ(device->GetActiveRenderColorSurface(0), color128) << c.name;
    }
}

// The entry checks the kinds of the attachments only: sizes and sample counts are the back
// end's to reconcile (a larger depth buffer under a smaller colour target is common).
TEST_F(SurfaceTest, TargetsOfDifferentSizesOrSampleCountsReachTheDevice)
{
    RenderSurfaceHandle color256 = Color(256, 256);
    RenderSurfaceHandle color128x4 = Color(128, 128, 4);
    RenderSurfaceHandle depth512 = Depth(512, 512);
    // Mixes three sizes and two sample counts, yet the kinds are right: two colour surfaces in the
    // colour slots and a depth surface for depth.
    RenderTargetSetup setup;
    setup.colorCount = 2;
    setup.color[0] = color256;
    setup.color[1] = color128x4;
    setup.depth = depth512;
    setup.mipLevel = 1;
    EXPECT_TRUE(ApplyRenderTargetSetup(*device, setup));
    EXPECT_EQ(Recorded("SetRenderTargets").size(), 1u);
    EXPECT_EQ(device->GetActiveRenderColorSurface(1), color128x4);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), depth512);
    EXPECT_EQ(device->GetActiveMipLevel(), 1);
    // The prefix is common to all messages of the checking entry, so zero matches means that none
    // of them was logged.
    EXPECT_EQ(log.Count("SetRenderTargets:"), 0);
}

TEST_F(SurfaceTest, MatchingTargetsAndTheBackBufferAreAccepted)
{
    RenderSurfaceHandle color = Color(64, 32, 2);
    RenderSurfaceHandle depth = Depth(64, 32, 2);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    EXPECT_TRUE(ApplyRenderTargetSetup(*device, setup));
    EXPECT_EQ(device->GetActiveRenderSurfaceWidth(), 64);
    EXPECT_FALSE(device->IsActiveRenderTargetBackBuffer());
    // A render texture drawn with the back buffer's depth: the back-buffer record is the
    // device's own and takes no part in the size check.
    setup.depth = device->GetBackBufferDepthSurface();
    EXPECT_TRUE(ApplyRenderTargetSetup(*device, setup));
    setup.color[0] = device->GetBackBufferColorSurface();
    EXPECT_TRUE(ApplyRenderTargetSetup(*device, setup));
    EXPECT_TRUE(device->IsActiveRenderTargetBackBuffer());
    // Three setups were accepted and each replaced at least one surface: first both, then the
    // depth, then the colour.
    EXPECT_EQ(device->GetFrameStats().counters.renderTargetChanges, 3u);
}

TEST_F(SurfaceTest, CreationFillsTheCommonRecord)
{
    // Without this capability the requested mip count is ignored and the first case would give 9
    // instead of 3.
    GetGraphicsCaps().hasMipMaxLevel = true;
    struct Case
    {
        uint32_t flags;
        int mipCount;
        int expectedMips;
    } cases[] = {{kSurfaceCreateMipmap, 3, 3}, {kSurfaceCreateMipmap, -1, 9}, {0, 3, 0}};
    // The largest side is 256, so the full chain is 9. A request of 3 cuts it to 3, -1 leaves it
    // at 9, and without the mipmap flag the count stays 0 whatever was asked.
    for (const Case& c : cases)
    {
        RenderSurfaceHandle surface = Keep(device->CreateRenderColorSurface(TextureID(), 256, 128, 1, 1, c.mipCount,
                                                                            kTexDim2D, c.flags, GraphicsFormat(8)));
        EXPECT_EQ(surface.object->mipCount, c.expectedMips) << c.flags << " " << c.mipCount;
        EXPECT_EQ(surface.object->scaledWidth, 256);
        EXPECT_EQ(surface.object->loadAction, kLoadActionDontCare);
        // Creation does not set this for an ordinary surface; it comes from the zeroed record. The
        // memoryless surface below is the exception.
        EXPECT_EQ(surface.object->storeAction, kStoreActionStore);
        EXPECT_TRUE(surface.object->colorSurface);
        EXPECT_FALSE(surface.object->backBuffer);
    }
    RenderSurfaceHandle memoryless = Color(16, 16, 1, kSurfaceCreateMemoryless);
    EXPECT_EQ(memoryless.object->loadAction, kLoadActionDontCare);
    EXPECT_EQ(memoryless.object->storeAction, kStoreActionDontCare);
}

TEST_F(SurfaceTest, DynamicallyScaledSurfacesRegisterWithTheScaler)
{
    DynamicResolutionScaler& scaler = GetDynamicResolutionScaler();
    RenderSurfaceHandle scaledColor = Color(32, 32, 1, kSurfaceCreateDynamicScale);
    RenderSurfaceHandle scaledDepth = Depth(32, 32, 1, kSurfaceCreateDynamicScale);
    // The extra flag alone keeps this one out; otherwise it is created like the depth surface
    // above.
    RenderSurfaceHandle unscaledDepth = Depth(32, 32, 1, kSurfaceCreateDynamicScale | kSurfaceCreateNoDepthRescale);
    EXPECT_TRUE(scaler.IsRegistered(scaledColor.object));
    EXPECT_TRUE(scaler.IsRegistered(scaledDepth.object));
    EXPECT_FALSE(scaler.IsRegistered(unscaledDepth.object));
    // Destroy resets the handle, so the address is saved first. Afterwards it is only compared,
    // never dereferenced.
    RenderSurfaceBase* record = scaledColor.object;
    Destroy(scaledColor);
    EXPECT_FALSE(scaledColor.IsValid());
    EXPECT_FALSE(scaler.IsRegistered(record));
}

TEST_F(SurfaceTest, BackBufferRecordsSurviveDestroy)
{
    // A handle to the device's own record, so it is not kept by the fixture.
    RenderSurfaceHandle backBuffer = device->GetBackBufferColorSurface();
    device->ClearLog();
    device->DestroyRenderSurface(backBuffer);
    // Destroy returned early: the handle was not reset and the platform was not called.
    EXPECT_TRUE(backBuffer.IsValid());
    EXPECT_EQ(Recorded("DestroyRenderSurfacePlatform").size(), 0u);

    RenderSurfaceHandle color = Color(8, 8);
    // Copies the surface into the device's record; the null depth leaves the depth record alone.
    device->SetBackBufferColorDepthSurface(color.object, nullptr);
    EXPECT_TRUE(device->GetBackBufferColorSurface().object->backBuffer);
    EXPECT_EQ(device->GetBackBufferColorSurface().object->width, 8);
    // Only the copy carries the mark. If the source had it too, TearDown could not destroy this
    // surface.
    EXPECT_FALSE(color.object->backBuffer);
}

TEST_F(SurfaceTest, AliasedSurfacesCopyTheSource)
{
    RenderSurfaceHandle source = Color(40, 20);
    device->ClearLog();
    // The alias is a record of its own and has to be destroyed separately, so it is kept as well.
    RenderSurfaceHandle alias = Keep(CreateAliasedRenderSurface(*device, TextureID(99), source.object));
    EXPECT_EQ(alias.object->width, 40);
    // The ID is the one field expected to differ from the source, whose own ID is the empty one.
    EXPECT_EQ(alias.object->textureID, TextureID(99));
    EXPECT_EQ(Recorded("AliasRenderSurfacePlatform").size(), 1u);
}

// The allocator is process-wide, so only what holds whatever other tests did is checked:
// live IDs are unique and at least 11, and a freed ID does not come back while no
// further IDs are freed (it waits behind 1024 later frees).
TEST_F(GfxDeviceTest, TextureIdentifiersAreUniqueAndReusedLate)
{
    TextureID freed = device->CreateTextureID();
    device->FreeTextureID(freed);
    std::vector<TextureID> ids;
    std::set<uint32_t> live;
    // 1100 is more than the reuse delay of 1024, which shows that allocations alone do not bring a
    // freed ID back; only later frees count.
    for (int i = 0; i < 1100; ++i)
    {
        ids.push_back(device->CreateTextureID());
        EXPECT_GE(ids.back().m_ID, 11u);
        // The insert reports false for a value already in the set, so a repeated live ID fails
        // here.
        EXPECT_TRUE(live.insert(ids.back().m_ID).second);
        EXPECT_NE(ids.back(), freed);
    }
    for (TextureID id : ids)
        device->FreeTextureID(id);
    device->FreeTextureID(TextureID()); // 0 is ignored
}

TEST_F(GfxDeviceTest, RenameSwapsRecordsDeletesAndFreesTheNewId)
{
    // Only the addresses matter: two distinct non-null values to tell the resources apart in the
    // map.
    int first = 1, second = 2;
    // The rename frees the new ID, so both come from the allocator like a texture's would.
    TextureID a = device->CreateTextureID(), b = device->CreateTextureID();
    device->RegisterNativeTexture(a, reinterpret_cast<intptr_t>(&first), kTexDim2D);
    device->RegisterNativeTexture(b, reinterpret_cast<intptr_t>(&second), kTexDim2D);
    device->ClearLog();
    device->RenameTexture(a, b);
    // The surviving ID now leads to the second resource. The freed ID still shows the first,
    // because neither the delete on this device nor the free clears the map entry.
    EXPECT_EQ(GetTextureIdMap().GetResource(a.m_ID), &second);
    EXPECT_EQ(GetTextureIdMap().GetResource(b.m_ID), &first);
    const std::string freed = "(texture=tex" + std::to_string(b.m_ID) + ")";
    EXPECT_EQ(Recorded("DeleteTexture"), (std::vector<std::string>{"DeleteTexture" + freed}));
    EXPECT_EQ(Recorded("FreeTextureID"), (std::vector<std::string>{"FreeTextureID" + freed}));
    // Would be logged if the new ID had not been in use when the rename freed it.
    EXPECT_EQ(log.Count("is freed but is not in use"), 0);
    device->UnregisterNativeTexture(a);
    device->UnregisterNativeTexture(b);
    // Only a is freed here; the rename already freed b, and a second free would be one too many.
    device->FreeTextureID(a);
    EXPECT_EQ(GetTextureIdMap().GetResource(a.m_ID), nullptr);
    // Out of range: the map's message, nothing stored.
    device->RegisterNativeTexture(TextureID(0x100000), 1, kTexDim2D);
    // The ID 0x100000 is 1048576, one past the highest index the map accepts.
    EXPECT_EQ(log.Count("Resource ID out of range in SetResource: 1048576 (max is 1048575)"), 1);
}

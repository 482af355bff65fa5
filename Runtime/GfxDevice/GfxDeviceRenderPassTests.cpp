/*
 * Checks how a render pass with several subpasses is validated and then emulated on a test device
 * that records its calls. The fixture builds surfaces, attachments and subpasses briefly, and the
 * tests hand them to ValidateRenderPassSetup or drive StartRenderPass, AdvanceSubPass and
 * FinishRenderPass in that order. Results are read back as text: the device's own log shows the
 * targets, clears and resolves, while the separate message log shows the errors. Load and store
 * actions are mostly written as bare integers, so the expected strings carry the same numbers as
 * the setups.
 */
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"

namespace
{

    // Lives at namespace scope, so its entries outlast a test; a test that reads it has to clear
    // it first.
    std::vector<std::pair<int, uint32_t>> s_GlobalTextures;
    // Stands in for the shader service so that the input textures bound by a subpass can be seen.
    // It keeps the name and texture ID of each call, in call order.
    class RecordingGlobalTextures : public NullDeviceShadersService
    {
      public:
        void SetGlobalTexture(int nameID, TextureID texture) override
        {
            s_GlobalTextures.push_back({nameID, texture.m_ID});
        }
    };
} // namespace

class RenderPassTest : public GfxDeviceTest
{
  protected:
    // Texture IDs count up from 500, so two surfaces of one test never share an ID and a recorded
    // ID points to one surface. The fixture keeps the handle and destroys it in TearDown; the
    // returned pointer is borrowed and must not be destroyed by the test.
    RenderSurfaceBase* Surface(bool color, int width, int height, int samples = 1)
    {
        RenderSurfaceHandle handle =
            color ? device->CreateRenderColorSurface(TextureID(m_NextTexture++), width, height, samples, 1, -1,
                                                     kTexDim2D, 0, GraphicsFormat(8))
                  : device->CreateRenderDepthSurface(TextureID(m_NextTexture++), width, height, samples, 1, kTexDim2D,
                                                     kDepthFormatMin24bits_Stencil, 0);
        m_Surfaces.push_back(handle);
        return handle.object;
    }
    // Clear values and the mip, face and slice stay at the attachment's defaults; a test that
    // needs others sets them on the returned copy.
    static RenderPassSetup::Attachment Attach(RenderSurfaceBase* surface, int load, int store)
    {
        RenderPassSetup::Attachment attachment;
        attachment.surface = surface;
        attachment.loadAction = load;
        attachment.storeAction = store;
        return attachment;
    }
    // The numbers are indices into the setup's attachments, kept in the given order: Sub({1}, {0})
    // draws to attachment 1 and reads attachment 0.
    static RenderPassSetup::SubPass Sub(std::initializer_list<int32_t> colors,
                                        std::initializer_list<int32_t> inputs = {})
    {
        RenderPassSetup::SubPass subPass;
        for (int32_t c : colors)
            subPass.colors.push_back(c);
        for (int32_t i : inputs)
            subPass.inputs.push_back(i);
        return subPass;
    }
    // The SetRenderTargets lines the emulation produced, in order.
    std::vector<std::string> Targets() const { return Recorded("SetRenderTargets"); }
    // Surfaces are destroyed through the device, so this has to come before the base fixture's own
    // tear-down.
    void TearDown() override
    {
        for (RenderSurfaceHandle& surface : m_Surfaces)
            device->DestroyRenderSurface(surface);
        GfxDeviceTest::TearDown();
    }

  private:
    std::vector<RenderSurfaceHandle> m_Surfaces;
    uint32_t m_NextTexture = 500;
};

TEST_F(RenderPassTest, ValidationRefusesEachFaultWithItsMessage)
{
    RenderSurfaceBase* color = Surface(true, 64, 64);
    RenderSurfaceBase* otherSize = Surface(true, 32, 64);
    RenderSurfaceBase* multisampled = Surface(true, 64, 64, 4);
    RenderSurfaceBase* depth = Surface(false, 64, 64);
    // A 0x0 surface has no size to compare. The last two cases put it second, beside a 64x64
    // surface, and first, where the size and sample count to match come from the next attachment,
    // 64x64 with 4 samples.
    RenderSurfaceBase* zero = Surface(true, 0, 0);
    struct Case
    {
        const char* name;
        std::vector<RenderPassSetup::Attachment> attachments;
        std::vector<RenderPassSetup::SubPass> subPasses;
        // Index into attachments, or -1 for a pass without depth.
        int depthIndex;
        const char* message; // null: valid
    } cases[] = {
        {"no attachments", {}, {Sub({0})}, -1, "BeginRenderPass: No attachments specified"},
        {"no subpasses", {Attach(color, 0, 0)}, {}, -1, "BeginRenderPass: No subpasses specified"},
        {"null surface", {Attach(nullptr, 0, 0)}, {Sub({0})}, -1, "BeginRenderPass: Attachment surface == NULL"},
        {"sizes",
         {Attach(color, 0, 0), Attach(otherSize, 0, 0)},
         {Sub({0, 1})},
         -1,
         "BeginRenderPass: Attachment resolutions must match: (64x64) vs (32x64) in attachment 1"},
        {"samples",
         {Attach(color, 0, 0), Attach(multisampled, 0, 0)},
         {Sub({0, 1})},
         -1,
         "BeginRenderPass: Attachment AA sample counts must match"},
        {"colour as depth",
         {Attach(color, 0, 0), Attach(color, 0, 0)},
         {Sub({0})},
         1,
         "BeginRenderPass: Cannot use color surface as depth attachment"},
        {"depth as colour",
         {Attach(color, 0, 0), Attach(depth, 0, 0)},
         {Sub({1})},
         -1,
         "BeginRenderPass: Cannot use depth surface as color attachment"},
        {"index out of range",
         {Attach(color, 0, 0)},
         {Sub({3})},
         -1,
         "BeginRenderPass: Attachment index 3 out of range"},
        {"zero-size attachment skips both checks",
         {Attach(color, 0, 0), Attach(zero, 0, 0)},
         {Sub({0, 1})},
         -1,
         nullptr},
        {"zero-size first attachment takes the next size",
         {Attach(zero, 0, 0), Attach(multisampled, 0, 0)},
         {Sub({0, 1})},
         -1,
         nullptr},
    };
    for (const Case& c : cases)
    {
        // The log must be empty when a case starts: a refused setup is expected to add its message
        // exactly once, and a valid one to add none at all.
        log.Clear();
        RenderPassSetup setup;
        for (const RenderPassSetup::Attachment& a : c.attachments)
            setup.attachments.push_back(a);
        for (const RenderPassSetup::SubPass& s : c.subPasses)
            setup.subPasses.push_back(s);
        setup.depthAttachment = c.depthIndex;
        // The message pointer doubles as the expected result: null means that the setup must pass.
        EXPECT_EQ(ValidateRenderPassSetup(setup), c.message == nullptr) << c.name;
        if (c.message != nullptr)
            EXPECT_EQ(log.Count(c.message), 1) << c.name;
        else
            EXPECT_TRUE(log.Messages().empty()) << c.name;
    }
}

// The action plan per subpass, read back from the targets the emulation sets.
TEST_F(RenderPassTest, EmulationPlansLoadAndStoreActions)
{
    RenderSurfaceBase* a = Surface(true, 16, 16);
    RenderSurfaceBase* b = Surface(true, 16, 16);
    RenderSurfaceBase* depth = Surface(false, 16, 16);
    // The device logs surfaces by name, so the expected strings are built from the names it gives
    // to these three.
    const std::string an = device->NameOf(a), bn = device->NameOf(b), dn = device->NameOf(depth);

    // The setup's load action belongs to the first use of an attachment and its store action to
    // the last. With depth at 1/3 over two subpasses, the first clears with 1 but stores with 0,
    // because the second still needs the contents; the second loads with 0 and ends with 3.
    struct Case
    {
        const char* name;
        std::vector<RenderPassSetup::Attachment> attachments;
        std::vector<RenderPassSetup::SubPass> subPasses;
        int depthIndex;
        // Being read as an input counts as a later use: the 3 of a becomes 0 in subpass 0 because
        // subpass 1 reads it, while b has no later use and keeps 3. A resolve, 1, also shows as 0,
        // since resolving waits for the end of the pass.
        std::vector<std::string> targets; // colour and depth with load/store per subpass
    } cases[] = {
        {"one subpass, depth don't care",
         {Attach(a, 1, 0), Attach(depth, 1, 3)},
         {Sub({0})},
         1,
         {"colors=[" + an + ":1/0] depth=" + dn + ":1/3"}},
        {"two subpasses, depth stored in the first",
         {Attach(a, 1, 0), Attach(depth, 1, 3)},
         {Sub({0}), Sub({0})},
         1,
         {"colors=[" + an + ":1/0] depth=" + dn + ":1/0", "colors=[" + an + ":0/0] depth=" + dn + ":0/3"}},
        {"read as input keeps don't care stored",
         {Attach(a, 2, 3), Attach(b, 2, 3)},
         {Sub({0}), Sub({1}, {0})},
         -1,
         {"colors=[" + an + ":2/0] depth=null", "colors=[" + bn + ":2/3] depth=null"}},
        {"clear in 0, load in 2",
         {Attach(a, 1, 0), Attach(b, 1, 0)},
         {Sub({0}), Sub({1}), Sub({0})},
         -1,
         {"colors=[" + an + ":1/0] depth=null", "colors=[" + bn + ":1/0] depth=null",
          "colors=[" + an + ":0/0] depth=null"}},
        {"resolve stores until the end", {Attach(a, 0, 1)}, {Sub({0})}, -1, {"colors=[" + an + ":0/0] depth=null"}},
    };
    for (const Case& c : cases)
    {
        // Targets recorded for the previous case would otherwise be counted in this one.
        device->ClearLog();
        RenderPassSetup setup;
        for (const RenderPassSetup::Attachment& attachment : c.attachments)
            setup.attachments.push_back(attachment);
        for (const RenderPassSetup::SubPass& subPass : c.subPasses)
            setup.subPasses.push_back(subPass);
        setup.depthAttachment = c.depthIndex;
        ASSERT_TRUE(StartRenderPass(*device, setup)) << c.name;
        // StartRenderPass already enters subpass 0, so a pass of three subpasses takes two
        // advances.
        for (size_t s = 1; s < c.subPasses.size(); ++s)
            AdvanceSubPass(*device);
        FinishRenderPass(*device);
        std::vector<std::string> targets = Targets();
        // Ends the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(targets.size(), c.targets.size()) << c.name;
        // A recorded line may hold more than colours and depth, so the expected text is searched
        // for inside it.
        for (size_t s = 0; s < targets.size(); ++s)
            EXPECT_NE(targets[s].find(c.targets[s]), std::string::npos) << c.name << ": " << targets[s];
        EXPECT_EQ(device->GetCurrentSubPass(), -1) << c.name;
    }
}

TEST_F(RenderPassTest, ClearsAndInputTexturesOfASubpass)
{
    RecordingGlobalTextures recording;
    // Declared after the recorder and therefore destroyed before it, so the recorder outlives its
    // use as the service.
    const ScopedService<DeviceShadersService> globalTextures(&recording);
    s_GlobalTextures.clear();
    RenderSurfaceBase* a = Surface(true, 16, 16);
    RenderSurfaceBase* depth = Surface(false, 16, 16);
    RenderPassSetup setup;
    RenderPassSetup::Attachment colorAttachment = Attach(a, kLoadActionClear, 0);
    colorAttachment.SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    // The arguments are slice, mip and face: the checks below read back slice 3, mip 2 and face 1.
    colorAttachment.SetTarget(3, 2, 1);
    RenderPassSetup::Attachment depthAttachment = Attach(depth, kLoadActionClear, 0);
    depthAttachment.SetClearDepthStencil(0.5f, 7);
    setup.attachments.push_back(colorAttachment);
    setup.attachments.push_back(depthAttachment);
    setup.subPasses.push_back(Sub({0}));
    // Has no colour target; it is there to read attachment 0 as its first input.
    setup.subPasses.push_back(Sub({}, {0}));
    setup.depthAttachment = 1;
    ASSERT_TRUE(StartRenderPass(*device, setup));
    // One call clears both attachments, joining the colour of the first with the depth and stencil
    // of the second.
    EXPECT_EQ(Recorded("Clear"), (std::vector<std::string>{"Clear(clearFlags=7, color=(0.25,0.5,0.75,1), depth=0.5, "
                                                           "stencil=7)"}));
    EXPECT_EQ(device->GetActiveMipLevel(), 2);
    EXPECT_EQ(device->GetActiveCubemapFace(), 1);
    EXPECT_EQ(device->GetActiveDepthSlice(), 3);
    AdvanceSubPass(*device);
    // A total of one also means that subpass 0, which has no inputs, bound nothing. The assertion
    // protects the element access below.
    ASSERT_EQ(s_GlobalTextures.size(), 1u);
    EXPECT_EQ(s_GlobalTextures[0].first, device->GetFramebufferFetchInputName(0));
    EXPECT_EQ(s_GlobalTextures[0].second, a->textureID.m_ID);
    FinishRenderPass(*device);
}

TEST_F(RenderPassTest, SubpassAndEndEntriesReportMisuse)
{
    AdvanceSubPass(*device);
    FinishRenderPass(*device);
    EXPECT_EQ(log.Count("NextSubPass: Not inside a renderpass"), 1);
    EXPECT_EQ(log.Count("EndRenderPass: Not inside a renderpass"), 1);

    RenderSurfaceBase* a = Surface(true, 16, 16);
    RenderPassSetup setup;
    setup.attachments.push_back(Attach(a, 0, 0));
    setup.subPasses.push_back(Sub({0}));
    ASSERT_TRUE(StartRenderPass(*device, setup));
    // Drops the targets set by StartRenderPass, so that Targets() shows only what the refused
    // advances might add.
    device->ClearLog();
    AdvanceSubPass(*device);
    AdvanceSubPass(*device);
    EXPECT_EQ(log.Count("NextSubPass: Already at the last subpass"), 2);
    EXPECT_TRUE(Targets().empty());
    // The refused advances leave the pass open, so it can still be ended normally.
    FinishRenderPass(*device);
    EXPECT_EQ(device->GetCurrentSubPass(), -1);
}

TEST_F(RenderPassTest, EndResolvesWhatAsksForIt)
{
    RenderSurfaceBase* multisampled = Surface(true, 16, 16, 4);
    RenderSurfaceBase* single = Surface(true, 16, 16);
    RenderSurfaceBase* target = Surface(true, 16, 16);
    RenderSurfaceBase* noTarget = Surface(true, 16, 16, 4);
    multisampled->resolveSurface = target;
    // Has a target as well, so that the error expected for this surface comes from its single
    // sample and not from a missing target.
    single->resolveSurface = target;
    RenderPassSetup setup;
    // Both attachments ask for a resolve but only the first has a target. One resolve and one
    // error are expected, so the refused one does not take the other with it.
    setup.attachments.push_back(Attach(multisampled, 0, kStoreActionStoreAndResolve));
    setup.attachments.push_back(Attach(noTarget, 0, kStoreActionResolve));
    setup.subPasses.push_back(Sub({0, 1}));
    ASSERT_TRUE(StartRenderPass(*device, setup));
    FinishRenderPass(*device);
    EXPECT_EQ(Recorded("ResolveColorSurface").size(), 1u);
    EXPECT_EQ(log.Count("Error: Attempting to resolve render surface with no resolve target specified."), 1);

    RenderPassSetup singleSample;
    singleSample.attachments.push_back(Attach(single, 0, kStoreActionStoreAndResolve));
    singleSample.subPasses.push_back(Sub({0}));
    // The first pass recorded a resolve, which would spoil the empty check at the end. The message
    // log can stay, as the two errors differ in text.
    device->ClearLog();
    ASSERT_TRUE(StartRenderPass(*device, singleSample));
    FinishRenderPass(*device);
    EXPECT_EQ(log.Count("Error: Attempting to resolve a render surface that isn't antialiased."), 1);
    EXPECT_TRUE(Recorded("ResolveColorSurface").empty());
}

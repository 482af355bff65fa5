/*
 * Checks the drawing helpers, the GPU fence pool and the choice of colour gamut without real
 * graphics hardware. A device test calls a helper and then reads, by call name, what the recording
 * device logged. Small fakes take the place of the clear shader, the headset, the dynamic vertex
 * buffer and the display; they keep what they were told in statics or members that the tests
 * inspect. A loop that counts calls therefore clears the log and those values before each case.
 * The services and managers swapped here are shared by the whole process, so each has to be put
 * back when its test ends.
 */
#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/Graphics/GPUFence.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include <optional>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"

#include <cstring>

namespace
{

    // Compares the 16 elements exactly, with no tolerance: a matrix that was saved and put back
    // has to return unchanged, not merely close. A NaN element would make even identical matrices
    // differ.
    bool SameHelperMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            if (a.m_Data[i] != b.m_Data[i])
                return false;
        return true;
    }
    class GraphicsHelperTest : public GfxDeviceTest
    {
      protected:
        void TearDown() override
        {
            // The surfaces go back to the device before the base class tears down, while the
            // device can still take them.
            for (RenderSurfaceHandle& surface : m_Surfaces)
                device->DestroyRenderSurface(surface);
            GfxDeviceTest::TearDown();
        }

        // The fixture keeps the handle and destroys the surface in TearDown, so a test may create
        // as many as it likes and must not destroy them itself. `flags` is how a test asks for a
        // memoryless surface.
        RenderSurfaceHandle Color(int width, int height, uint32_t flags = 0)
        {
            m_Surfaces.push_back(device->CreateRenderColorSurface(TextureID(), width, height, 1, 1, -1, kTexDim2D,
                                                                  flags, kFormatRGBA8_UNorm));
            return m_Surfaces.back();
        }
        RenderSurfaceHandle Depth(int width, int height, uint32_t flags = 0)
        {
            m_Surfaces.push_back(device->CreateRenderDepthSurface(TextureID(), width, height, 1, 1, kTexDim2D,
                                                                  kDepthFormatMin24bits_Stencil, flags));
            return m_Surfaces.back();
        }
        // Binds one colour surface with a depth surface at the given mip, with no cubemap face
        // (-1), slice 0 and no flags. It goes through the helper under test, so pending load and
        // store actions are applied here too.
        void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth, int mip)
        {
            GraphicsHelper::SetRenderTargets(*device, 1, &color, depth, mip, -1, 0, 0);
        }

        std::vector<RenderSurfaceHandle> m_Surfaces;

      private:
        // Tests replace the clear service with Set and do not undo it themselves. This scoped
        // entry, opened with the service in force when the fixture is built, is what covers them.
        ScopedService<ClearShaderService> m_ClearShader{&ClearShaderService::Get()};
    };

    // The pass the fake was last asked for; -1 means that no pass has been applied since the last
    // reset.
    int32_t s_ClearPassApplied = -1;
    class ClearShaderForTest : public ClearShaderService
    {
      public:
        // Answers the channel mask the pass reads: 0x19 is 25, or bits 0, 3 and 4. The quad test
        // looks for the same 25 in the logged ImmediateBegin, which shows that the answer reaches
        // the draw.
        int32_t ApplyClearPass(int pass) override
        {
            s_ClearPassApplied = pass;
            return 0x19;
        }
    };
    ClearShaderForTest s_ClearShaderForTest;

    TEST_F(GraphicsHelperTest, ViewportCoverageAccountsForTheBoundMip)
    {
        // A target's size halves with each mip but never drops below 1: 1024x512 at mip 1 is
        // 512x256, so a viewport of 511 misses by one column, and 1x1 at mip 3 is still 1x1. The
        // last row has the full size but starts at x = 1, so column 0 stays uncovered.
        const struct
        {
            int width, height, mip;
            RectInt viewport;
            bool covers;
        } cases[] = {
            {1024, 512, 1, RectInt(0, 0, 512, 256), true},  {1024, 512, 1, RectInt(0, 0, 511, 256), false},
            {1024, 512, 0, RectInt(0, 0, 512, 256), false}, {1, 1, 3, RectInt(0, 0, 1, 1), true},
            {64, 64, 0, RectInt(1, 0, 64, 64), false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.width * 100 + c.mip);
            Bind(Color(c.width, c.height), Depth(c.width, c.height), c.mip);
            device->SetViewport(c.viewport);
            EXPECT_EQ(GraphicsHelper::ViewportCoversTarget(*device), c.covers);
        }
    }

    // A headset whose four answers are set freely, so that each condition can be switched off on
    // its own.
    struct EyeVRDevice : IVRDevice
    {
        bool GetActive() const override { return active; }
        bool RendersToEyeTextures() const override { return eyeTextures; }
        bool IsRenderingEye() const override { return renderingEye; }
        bool IsEyeViewportFull() const override { return eyeFull; }
        bool active = false, eyeTextures = false, renderingEye = false, eyeFull = false;
    };

    // While a headset draws one of its eyes into its own texture, its answer for the eye's
    // viewport decides; otherwise the bound target's size does.
    TEST_F(GraphicsHelperTest, AHeadsetDrawingItsEyeJudgesTheEyesViewport)
    {
        EyeVRDevice vr;
        ScopedXRDevice installed(&vr);
        // The first two rows make the headset's answer contradict the target's size: half the
        // target counts as covered, and the whole target does not. The next three each switch off
        // one of the conditions, so the 32-wide viewport is again measured against the 64-wide
        // target and fails. The last shows that a headset not drawing an eye cannot veto a full
        // viewport.
        const struct
        {
            bool active, eyeTextures, renderingEye, eyeFull;
            RectInt viewport;
            bool covers;
        } cases[] = {
            {true, true, true, true, RectInt(0, 0, 32, 64), true},
            {true, true, true, false, RectInt(0, 0, 64, 64), false},
            {false, true, true, true, RectInt(0, 0, 32, 64), false},
            {true, false, true, true, RectInt(0, 0, 32, 64), false},
            {true, true, false, true, RectInt(0, 0, 32, 64), false},
            {true, true, false, false, RectInt(0, 0, 64, 64), true},
        };
        Bind(Color(64, 64), Depth(64, 64), 0);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.active << c.eyeTextures << c.renderingEye << c.eyeFull);
            vr.active = c.active;
            vr.eyeTextures = c.eyeTextures;
            vr.renderingEye = c.renderingEye;
            vr.eyeFull = c.eyeFull;
            device->SetViewport(c.viewport);
            EXPECT_EQ(GraphicsHelper::ViewportCoversTarget(*device), c.covers);
        }
    }

    TEST_F(GraphicsHelperTest, ClearUsesTheDeviceOnlyWhenExact)
    {
        ClearShaderService::Set(&s_ClearShaderForTest);
        Bind(Color(64, 32), Depth(64, 32), 0);
        // The active eyes are a mask: 3 is both, 1 is the first alone. The last row has a full
        // viewport and still expects a quad, because in single-pass stereo coverage is not enough
        // when only one eye is active.
        const struct
        {
            const char* name;
            RectInt viewport;
            int singlePassStereo;
            int activeEyes;
            bool deviceClear;
        } cases[] = {
            {"full viewport", RectInt(0, 0, 64, 32), 0, 3, true},
            {"partial viewport", RectInt(0, 0, 32, 32), 0, 3, false},
            {"single-pass stereo, both eyes", RectInt(0, 0, 64, 32), 1, 3, true},
            {"single-pass stereo, one eye", RectInt(0, 0, 64, 32), 1, 1, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            device->SetViewport(c.viewport);
            device->SetSinglePassStereo(c.singlePassStereo);
            device->SetStereoActiveEye(c.activeEyes);
            // The log grows across calls, so without this the counts below would include the
            // previous case's clear.
            device->ClearLog();
            s_ClearPassApplied = -1;
            GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
            EXPECT_EQ(Recorded("Clear").size(), c.deviceClear ? 1u : 0u);
            EXPECT_EQ(Recorded("ImmediateBegin").size(), c.deviceClear ? 0u : 1u);
            // Clearing everything selects pass 7, the last of the eight; -1 proves that the device
            // path never asked for a shader pass.
            EXPECT_EQ(s_ClearPassApplied, c.deviceClear ? -1 : 7);
        }
        device->SetSinglePassStereo(0);
    }

    TEST_F(GraphicsHelperTest, ClearQuadMapsDepthAndRestoresMatrices)
    {
        ClearShaderService::Set(&s_ClearShaderForTest);
        // A view that is not the identity, so that a quad which left its own matrix behind would
        // be noticed at the end.
        const Matrix4x4f view = GfxTestTranslation(0, 0, -3);
        device->SetViewMatrix(view);
        GraphicsHelper::DrawClearQuad(kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), 0.5f);
        // The clear flags choose the pass: depth alone gives 2, where clearing everything gives 7
        // in the test above.
        EXPECT_EQ(s_ClearPassApplied, 2);
        const std::vector<std::string> vertices = Recorded("ImmediateVertex");
        ASSERT_EQ(vertices.size(), 4u);
        // The requested depth travels in the vertices' z, not in a separate state: 0.5 has to come
        // out as -49.5.
        EXPECT_NE(vertices[0].find("z=-49.5"), std::string::npos) << vertices[0];
        const std::vector<std::string> begins = Recorded("ImmediateBegin");
        ASSERT_EQ(begins.size(), 1u);
        EXPECT_NE(begins[0].find("type=2"), std::string::npos) << begins[0];
        EXPECT_NE(begins[0].find("channelMask=25"), std::string::npos) << begins[0];
        EXPECT_TRUE(SameHelperMatrix(device->GetViewMatrix(), view));

        // Without a clear shader nothing is drawn.
        ClearShaderService::Set(nullptr);
        // Drops the quad drawn above, so that the zero expected below speaks for this call alone.
        device->ClearLog();
        GraphicsHelper::DrawClearQuad(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f);
        EXPECT_EQ(Recorded("ImmediateBegin").size(), 0u);
    }

    // In single-pass stereo the clear quad borrows the eyes' matrices and gives each eye its own
    // view and world-to-camera back (setting the device's view sets both eyes').
    TEST_F(GraphicsHelperTest, ClearQuadGivesTheEyesTheirMatricesBack)
    {
        ClearShaderService::Set(&s_ClearShaderForTest);
        device->SetSinglePassStereo(1);
        device->SetStereoActiveEye(3);
        // Runs with the projection upright and inverted, since the matrices have to survive the
        // round trip in both states.
        for (bool inverted : {false, true})
        {
            SCOPED_TRACE(inverted);
            device->SetInvertProjectionMatrix(inverted);
            const int kinds[] = {kShaderMatProj, kShaderMatView, kShaderMatWorldToCamera};
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 1.5f, 0.3f, 50.0f);
            for (int eye = 0; eye < 2; ++eye)
            {
                // Both eyes share a projection, but their views differ in x (0 and 0.03) and their
                // world-to-camera matrices in z (0 and 1). Giving one eye's matrices to both would
                // therefore fail the comparison.
                device->SetStereoMatrix(eye, kShaderMatProj, projection);
                device->SetStereoMatrix(eye, kShaderMatView, GfxTestTranslation(0.03f * float(eye), 0, -2));
                device->SetStereoMatrix(eye, kShaderMatWorldToCamera, GfxTestTranslation(0, 1, float(eye)));
            }
            // The reference is read back from the device instead of reusing the values set above,
            // so the test holds even if the device stores a matrix in another form than it was
            // given.
            Matrix4x4f before[2][3];
            for (int eye = 0; eye < 2; ++eye)
                for (int k = 0; k < 3; ++k)
                    ASSERT_TRUE(device->GetStereoMatrix(eye, kinds[k], before[eye][k]));
            GraphicsHelper::DrawClearQuad(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f);
            for (int eye = 0; eye < 2; ++eye)
                for (int k = 0; k < 3; ++k)
                {
                    Matrix4x4f after;
                    ASSERT_TRUE(device->GetStereoMatrix(eye, kinds[k], after));
                    EXPECT_TRUE(SameHelperMatrix(after, before[eye][k])) << "eye " << eye << " kind " << kinds[k];
                }
        }
        device->SetInvertProjectionMatrix(false);
        device->SetSinglePassStereo(0);
    }

    // A dynamic buffer that keeps the one chunk it hands out and counts what it is told.
    class RecordingVBO : public DynamicVBO
    {
      public:
        using DynamicVBO::DynamicVBO;
        // Hands out the same member array each time, so the vertices can still be read after the
        // chunk is released. With `refuse` set it behaves like a full buffer: a null pointer and
        // false.
        bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t, uint32_t indexCount, int renderMode,
                      void** outVertices, void** outIndices) override
        {
            stride = vertexStride;
            asked = vertexCount;
            askedIndices = indexCount;
            mode = renderMode;
            *outVertices = refuse ? nullptr : bytes;
            *outIndices = nullptr;
            return !refuse;
        }
        void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
        {
            released = vertexCount;
            releasedIndices = indexCount;
        }
        void DrawChunk(VertexDeclaration* declaration) override
        {
            ++draws;
            drewDeclaration = declaration != nullptr;
        }
        void ReleaseTransientBuffers() override {}
        // The buffer is a static shared by the cases, so its counters and contents are wiped
        // between them; otherwise vertices left from the upright case could hide a flipped quad
        // that was never written.
        void Reset()
        {
            refuse = drewDeclaration = false;
            stride = asked = askedIndices = released = releasedIndices = 0;
            mode = -1;
            draws = 0;
            std::memset(bytes, 0, sizeof(bytes));
        }

        bool refuse = false;
        uint32_t stride = 0, asked = 0, askedIndices = 0, released = 0, releasedIndices = 0;
        int mode = -1, draws = 0;
        bool drewDeclaration = false;
        // Room for exactly one blit quad: 4 vertices of 5 floats (x, y, z, u, v), 80 bytes.
        float bytes[20] = {};
    };

    // The blit quad is four vertices of a position and one texture coordinate in the device's
    // dynamic buffer: the rectangle's bottom and top trade places when flipped.
    TEST_F(GraphicsHelperTest, TheBlitQuadIsFourPositionAndUVVerticesInTheDynamicBuffer)
    {
        // Static because a member function of a local class cannot use the enclosing function's
        // automatic variables.
        static RecordingVBO* s_VBO = nullptr;
        class Geometry : public NullDynamicGeometryService
        {
          public:
            DynamicVBO* CreateDynamicVBO(GfxDevice& owner, MemLabelId) override
            {
                static RecordingVBO vbo(owner);
                s_VBO = &vbo;
                return &vbo;
            }
            // Nothing to free: the buffer handed out above is a static.
            void DestroyDynamicVBO(DynamicVBO*, MemLabelId) override {}
        } geometry;
        // The device's own buffer goes first, and the recording one before the service does.
        device->DestroyDynamicVBO();
        ScopedService<DynamicGeometryService> installed(&geometry);
        struct DropBuffer
        {
            GfxDevice& owner;
            // Locals are destroyed in reverse order, so this runs before `installed` ends, and the
            // device gives its buffer back through the service that made it.
            ~DropBuffer() { owner.DestroyDynamicVBO(); }
        } dropBuffer{*device};
        // With its own buffer gone, the device has to ask the installed service for a new one
        // here, and that call sets s_VBO. The assertion must come before s_VBO is dereferenced.
        ASSERT_NE(nullptr, device->GetDynamicVBO());
        RecordingVBO& vbo = *s_VBO;
        const struct
        {
            bool flip;
            float bottom, top;
        } kCases[] = {{false, 0.25f, 0.75f}, {true, 0.75f, 0.25f}};
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.flip ? "flipped" : "upright");
            vbo.Reset();
            // The source starts at (0.5, 0.25) and is 0.25 wide and 0.5 high, so u runs from 0.5
            // to 0.75 and v from 0.25 to 0.75. These fractions are exact in binary, which allows
            // the plain equality below.
            ASSERT_TRUE(GraphicsHelper::FillBlitQuad(*device, c.flip, Rectf(0.5f, 0.25f, 0.25f, 0.5f)));
            // Three position floats and two texture coordinates of 4 bytes each make 20. No
            // indices are asked for, as the four vertices are drawn as a quad.
            EXPECT_EQ(20u, vbo.stride);
            EXPECT_EQ(4u, vbo.asked);
            EXPECT_EQ(0u, vbo.askedIndices);
            EXPECT_EQ(int(kPrimitiveQuads), vbo.mode);
            EXPECT_EQ(4u, vbo.released);
            EXPECT_EQ(0u, vbo.releasedIndices);
            // Corners run (0,0), (0,1), (1,1), (1,0). Flipping exchanges only v: the first vertex
            // carries 0.25 upright and 0.75 flipped, while positions and u stay the same.
            const float expected[20] = {0, 0, 0.1f, 0.5f,  c.bottom, 0, 1, 0.1f, 0.5f,  c.top,
                                        1, 1, 0.1f, 0.75f, c.top,    1, 0, 0.1f, 0.75f, c.bottom};
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(expected[i], vbo.bytes[i]) << i;
            GraphicsHelper::DrawBlitQuad(*device, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
            EXPECT_EQ(1, vbo.draws);
            EXPECT_TRUE(vbo.drewDeclaration);
        }
        // No room in the buffer: nothing is written or released.
        vbo.Reset();
        vbo.refuse = true;
        EXPECT_FALSE(GraphicsHelper::FillBlitQuad(*device, false, Rectf(0, 0, 1, 1)));
        EXPECT_EQ(0u, vbo.released);
    }

    TEST_F(GraphicsHelperTest, MemorylessSurfacesAreNeitherLoadedNorStored)
    {
        RenderSurfaceHandle memoryless = Color(16, 16, kSurfaceCreateMemoryless);
        RenderSurfaceHandle plain = Color(16, 16);
        RenderSurfaceHandle depth = Depth(16, 16, kSurfaceCreateMemoryless);
        // The plain surface is given the actions that a memoryless one ends up with, but by
        // request, so its values have to pass through unaltered.
        plain.object->loadAction = kLoadActionDontCare;
        plain.object->storeAction = kStoreActionDontCare;
        RenderSurfaceHandle colors[2] = {memoryless, plain};
        GraphicsHelper::SetRenderTargets(*device, 2, colors, depth, 0, -1, 0, 0);
        std::vector<std::string> bound = Recorded("SetRenderTargets");
        ASSERT_EQ(bound.size(), 1u);
        // The log shows load and store as a pair, so 2/3 is "don't care" and "discard". The
        // memoryless surfaces started with 0/0 and can only show this after the fix-up.
        EXPECT_NE(bound[0].find(":2/3 "), std::string::npos) << bound[0];
        EXPECT_NE(bound[0].find("depth="), std::string::npos);
        // With "mip" straight after it, this match concerns the last surface listed, so the depth
        // surface is checked apart from the colours.
        EXPECT_NE(bound[0].find(":2/3 mip"), std::string::npos) << bound[0];
        // The plain surface's pending actions applied once and were reset.
        EXPECT_EQ(plain.object->loadAction, 0);
        EXPECT_EQ(plain.object->storeAction, 0);
        // Each warning goes to the log at most once in the process.
        const int first = log.Count("as it is memoryless");
        // Two memoryless surfaces with a load and a store each could warn four times at most. It
        // is an upper bound because an earlier test in the same process may already have used up a
        // warning.
        EXPECT_LE(first, 4);
        GraphicsHelper::SetRenderTargets(*device, 2, colors, depth, 0, -1, 0, 0);
        EXPECT_EQ(log.Count("as it is memoryless"), first);
        EXPECT_EQ(Recorded("SetRenderTargets").size(), 2u);
    }

    // The test decides when the GPU has got there: every fence counts as passed, or none does.
    class FenceDevice : public GfxDeviceRecorder
    {
      public:
        bool IsFencePassed(uint64_t fence) const override { return passed; }
        bool passed = false;
    };

    TEST_F(GraphicsHelperTest, FencesStayPendingUntilPassedAndAreRecycled)
    {
        GPUFencePool::Create();
        FenceDevice fences;
        GPUFenceNode* node = GPUFencePool::Acquire(1);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, 1);
        // Any value other than 0 will do; it lets the test find this fence in the ReleaseFence
        // entry and tell it from the 0 left after release.
        node->fence.value = 77;

        // Not passed: it moves between the two pending stacks, poll after poll.
        GPUFencePool::Poll(fences);
        GPUFencePool::Poll(fences);
        // Two polls without a pass leave the count at 1, so polling often cannot retire a node
        // early.
        EXPECT_EQ(node->passedCount.load(), 1);
        // The command buffer lets go first; the node still waits for the GPU.
        GPUFencePool::Release(node);
        // Letting go does not release the fence, because the GPU may not have reached it yet. Only
        // the poll after it passes may do that.
        EXPECT_EQ(node->fence.value, 77u);
        EXPECT_TRUE(Recorded("ReleaseFence").empty());

        fences.passed = true;
        GPUFencePool::Poll(fences);
        // The owner has let go and the fence has passed, so this poll brings the count to 2,
        // releases the fence once and sets its value to 0.
        EXPECT_EQ(node->passedCount.load(), 2);
        EXPECT_EQ(node->fence.value, 0u);
        const std::vector<std::string> released = Recorded("ReleaseFence");
        ASSERT_EQ(released.size(), 1u);
        EXPECT_NE(released[0].find("77"), std::string::npos);

        // Recycled nodes come back for the same kind.
        GPUFenceNode* again = GPUFencePool::Acquire(1);
        EXPECT_EQ(again->kind, 1);
        GPUFencePool::Release(again);
        GPUFencePool::Poll(fences);
        GPUFencePool::Destroy();
        EXPECT_FALSE(GPUFencePool::IsCreated());
    }

    bool s_WideColorShown = false;
    // The display admits to Display P3 only, and not even to sRGB, so a case that answers sRGB
    // shows that it is accepted without the display's consent.
    bool IsGamutSupportedForTest(int gamut)
    {
        return gamut == kColorGamutDisplayP3 && s_WideColorShown;
    }

    // The active gamut is the first of the list that the display shows, not the list's first.
    TEST(ColorGamutTest, FirstSupportedGamutOfTheListIsActive)
    {
        struct Display : NullShellServices
        {
            bool IsColorGamutSupported(int gamut) override { return IsGamutSupportedForTest(gamut); }
        } display;
        // Held in an optional so that the fake display can be removed part-way through the test,
        // before the test itself ends.
        std::optional<ScopedService<ShellServices>> shell(std::in_place, &display);
        RegisterObjectModelClasses();
        // Remembered so that the settings made for this test can be replaced by the earlier ones
        // at the end.
        PlayerSettings* previous = GetPlayerSettingsOrNull();
        PlayerSettings& settings = *Object::Produce<PlayerSettings>();
        SetManagerInContext(kPlayerSettings, &settings);
        // Order decides, not width: with both gamuts supported, the list that starts with sRGB
        // stays at sRGB. An unsupported entry such as 7 is passed over, so {7, P3} gives P3, while
        // {7} alone and the empty list fall back to sRGB.
        struct Case
        {
            std::vector<int32_t> list;
            bool wide;
            int expected;
        } cases[] = {
            {{}, true, kColorGamutSRGB},
            {{kColorGamutDisplayP3, kColorGamutSRGB}, false, kColorGamutSRGB},
            {{kColorGamutDisplayP3, kColorGamutSRGB}, true, kColorGamutDisplayP3},
            {{kColorGamutSRGB, kColorGamutDisplayP3}, true, kColorGamutSRGB},
            {{kColorGamutDisplayP3}, false, kColorGamutSRGB},
            {{7, kColorGamutDisplayP3}, true, kColorGamutDisplayP3},
            {{7}, true, kColorGamutSRGB},
        };
        for (const Case& c : cases)
        {
            settings.m_ColorGamuts = c.list;
            s_WideColorShown = c.wide;
            // Settings and display change between these calls, so the loop also relies on an
            // answer kept for the frame not being carried over from one case to the next.
            EXPECT_EQ(GetActiveColorGamut(), c.expected) << c.list.size() << " gamuts, wide " << c.wide;
        }
        // The fake must be gone before the null service goes in. Wide colour is still switched on
        // from the last case, yet P3 is refused because there is no display to confirm it.
        shell.reset();
        ScopedService<ShellServices> noShell(nullptr);
        settings.m_ColorGamuts = {kColorGamutDisplayP3, kColorGamutSRGB};
        EXPECT_EQ(GetActiveColorGamut(), kColorGamutSRGB);
        Object::DestroyAndFree(&settings);
        SetManagerInContext(kPlayerSettings, previous);
    }

} // namespace

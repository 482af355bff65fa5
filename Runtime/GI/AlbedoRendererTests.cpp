#include "Runtime/GI/AlbedoRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // A recording device that presents itself as a rendering one: its programs are made
    // (and never run) so that the meta passes set up.
    class RenderingRecorder : public GfxDeviceRecorder
    {
      public:
        RenderingRecorder() { SetRendererForTests(kGfxRendererOpenGLES3x); }
        GpuProgram* CreateGpuProgram(int, const uint8_t*, size_t, GpuProgramCreationOutput&) override
        {
            if (failPrograms)
                return nullptr;
            GpuProgram* program = new GpuProgram();
            program->m_Kind = kGpuProgramKindGLSL;
            return program;
        }
        bool failPrograms = false;
    };

    // A lit renderer (its material has a meta pass) over a unit quad in lightmap space, drawn
    // on the recording device.
    class AlbedoRenderTest : public renderlooptest::RenderLoopTest
    {
      protected:
        void SetUp() override
        {
            RenderLoopTest::SetUp();
            m_LoopDevice = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            RegisterTransformModule();
            RegisterMeshClass();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            RegisterMeshFilterClass();
            RegisterMeshRendererClass();
            TypeManager::InitializeAllTypes();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            GetGraphicsCaps().formatUsage[kFormatRGBA8_UNorm] |= 1u << kUsageRender;
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_Quad = Own(Object::Produce<Mesh>());
            const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
            m_Quad->SetVertices(positions, 4);
            m_Quad->SetUVs(1, uvs, 2, 4);
            m_Quad->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0);
            m_Object =
                GameObjectUtility::CreateGameObject("lit quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            m_Object->QueryComponent<MeshFilter>()->SetSharedMesh(m_Quad->GetInstanceID());
            m_Renderer = m_Object->QueryComponent<MeshRenderer>();
            m_Renderer->SetMaterialCount(1);
            m_Renderer->SetMaterialID(NewMaterial(m_Lit)->GetInstanceID(), 0);
            m_Entry.rendererInstanceID = m_Renderer->GetInstanceID();
            m_Entry.lightmapST = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
        }
        void TearDown() override
        {
            GameObjectUtility::DestroyObjectHighLevel(m_Object);
            // The shaders' programs were made by this device: they go while it is the device,
            // which frees them (with no device in place a sub-program keeps its program).
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                Object::DestroyAndFree(*it);
            m_Objects.clear();
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            SetRealGfxDevice(nullptr);
            SetGfxDevice(m_LoopDevice);
            RenderLoopTest::TearDown();
        }

        bool Albedo()
        {
            std::vector<uint8_t> out(8 * 8 * 4);
            return RenderAlbedo({m_Entry}, 16, 16, nullptr, out.data());
        }
        std::vector<std::string> Lines(const char* prefix) const
        {
            std::vector<std::string> lines;
            for (const std::string& line : m_Device.GetOperations())
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
            return lines;
        }
        static bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
        {
            return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
        }
        static std::string Strides(const std::string& draw)
        {
            const size_t at = draw.find("vertexStrides=");
            return at == std::string::npos ? draw : draw.substr(at, draw.find(']', at) - at + 1);
        }

        RenderingRecorder m_Device;
        GfxDevice* m_LoopDevice = nullptr;
        Mesh* m_Quad = nullptr;
        GameObject* m_Object = nullptr;
        MeshRenderer* m_Renderer = nullptr;
        AlbedoRenderEntry m_Entry;
    };

    // The realtime lightmap coordinates may live in the renderer's additional streams: the meta
    // draw takes their buffer as every other draw of the renderer does.
    TEST_F(AlbedoRenderTest, TheMetaDrawTakesTheRenderersAdditionalStreams)
    {
        Albedo();
        const std::vector<std::string> plain = Lines("DrawBuffers(");
        ASSERT_FALSE(plain.empty());

        Mesh* extra = Own(Object::Produce<Mesh>());
        const float realtime[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        const ColorRGBA32 colours[4] = {};
        std::vector<Vector3f> positions(4);
        extra->SetVertices(positions.data(), 4);
        extra->SetUVs(2, realtime, 2, 4);
        extra->SetColors32(colours, 4);
        m_Renderer->SetAdditionalVertexStreams(extra->GetInstanceID());
        m_Device.ClearLog();
        Albedo();
        const std::vector<std::string> streamed = Lines("DrawBuffers(");
        ASSERT_FALSE(streamed.empty());
        EXPECT_NE(Strides(streamed.front()), Strides(plain.front()));
        EXPECT_NE(streamed.front().find("streamCount=2"), std::string::npos) << streamed.front();
    }

    // The caller's sRGB writes and matrices are its own again after the render; a render outside
    // a frame begins one and ends it after the read-back, one inside the caller's frame does not.
    TEST_F(AlbedoRenderTest, TheCallersStateAndFrameAreKept)
    {
        Matrix4x4f world, view, projection;
        world.SetTranslate(Vector3f(1, 2, 3));
        view.SetTranslate(Vector3f(-4, 0, 0));
        projection.SetOrtho(-2, 2, -2, 2, 0.1f, 10);
        for (bool inside : {false, true})
        {
            SCOPED_TRACE(inside ? "inside a frame" : "outside a frame");
            if (inside)
                m_Device.BeginFrame();
            m_Device.SetSRGBWrite(true);
            // A new view matrix resets the world matrix, so the world one goes last.
            m_Device.SetViewMatrix(view);
            m_Device.SetProjectionMatrix(projection);
            m_Device.SetWorldMatrix(world);
            m_Device.ClearLog();
            Albedo();
            EXPECT_FALSE(Lines("DrawBuffers(").empty());
            EXPECT_TRUE(m_Device.GetSRGBWrite());
            EXPECT_TRUE(Same(m_Device.GetWorldMatrix(), world));
            EXPECT_TRUE(Same(m_Device.GetViewMatrix(), view));
            EXPECT_TRUE(Same(m_Device.GetProjectionMatrix(), projection));
            EXPECT_EQ(m_Device.IsInsideFrame(), inside);
            const std::vector<std::string> ops = m_Device.GetOperations();
            auto first = [&](const char* prefix)
            {
                return std::find_if(ops.begin(), ops.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }) -
                       ops.begin();
            };
            const auto none = ptrdiff_t(ops.size());
            if (inside)
            {
                EXPECT_EQ(first("BeginFrame("), none);
                EXPECT_EQ(first("EndFrame("), none);
                m_Device.EndFrame();
            }
            else
            {
                EXPECT_LT(first("BeginFrame("), first("DrawBuffers("));
                EXPECT_GT(first("EndFrame("), first("ReadbackImage("));
                EXPECT_NE(first("EndFrame("), none);
            }
        }
    }

    std::vector<std::string>* s_ConsoleLines = nullptr;
    int KeepConsoleLine(int, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof(line), format, args);
        s_ConsoleLines->push_back(line);
        return 0;
    }

    // An empty material slot has no meta pass of its own: it takes the fallback material, and
    // where that has none either (no render pipeline and no "Standard" shader here, so the
    // error shader stands in) the console says which object will not affect GI. The slot
    // beside it still draws.
    TEST_F(AlbedoRenderTest, AnEmptySlotTakesTheFallbackOrSaysWhyItIsLeftOut)
    {
        m_Renderer->SetMaterialCount(2);
        m_Renderer->SetMaterialID(0, 0);
        m_Renderer->SetMaterialID(NewMaterial(m_Lit)->GetInstanceID(), 1);
        std::vector<std::string> lines;
        s_ConsoleLines = &lines;
        SetConsoleLogHook(&KeepConsoleLine);
        m_Device.ClearLog();
        Albedo();
        SetConsoleLogHook(nullptr);
        s_ConsoleLines = nullptr;
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "GI: material 'N/A' does not have Meta pass, and could not find default material. "
                             "Object 'lit quad' will not be affecting GI.\n"),
                  1)
            << "once, from the filled pass";
        EXPECT_FALSE(Lines("DrawBuffers(").empty()) << "the second slot draws";
    }

    struct KeptEntry
    {
        std::string message, file;
        int32_t context;
    };
    std::vector<KeptEntry>* s_LogEntries = nullptr;
    void KeepLogEntry(const LogEntry& entry, LogType, bool)
    {
        s_LogEntries->push_back({entry.message, entry.file, entry.instanceID});
    }

    // A meta pass that cannot be set up is reported from the renderer's unit with the renderer as
    // the message's context.
    TEST_F(AlbedoRenderTest, APassThatCannotBeSetUpIsReportedAgainstItsRenderer)
    {
        m_Device.failPrograms = true;
        std::vector<KeptEntry> entries;
        s_LogEntries = &entries;
        RegisterLogCallback(&KeepLogEntry);
        Albedo();
        UnregisterLogCallback(&KeepLogEntry);
        s_LogEntries = nullptr;
        size_t seen = 0;
        for (const KeptEntry& e : entries)
            if (e.message.rfind("GI: Setting up material 'Kolvi/Lit Diffuse' failed.", 0) == 0)
            {
                ++seen;
                EXPECT_EQ(e.context, m_Renderer->GetInstanceID()) << e.message;
                EXPECT_EQ(e.file, "Runtime/GI/AlbedoRenderer");
            }
        EXPECT_EQ(seen, 1u) << "once, from the filled pass";
    }

    // The albedo target is the device's default LDR colour format, sRGB-written exactly when
    // that format is sRGB (linear colour space): the stored 8-bit albedo is gamma-encoded in
    // both colour spaces. The caller's sRGB writes come back afterwards.
    TEST_F(AlbedoRenderTest, TheAlbedoTargetIsTheDefaultLDRFormatWithItsSRGBWrites)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const int32_t savedLDR = caps.defaultFormats[kDefaultFormatLDR];
        caps.formatUsage[kFormatRGBA8_SRGB] |= 1u << kUsageRender;
        struct Case
        {
            GraphicsFormat ldr;
            const char* format;
            const char* srgb;
        };
        for (const Case& c : {Case{kFormatRGBA8_SRGB, "format=4", "SetSRGBWrite(enable=true)"},
                              Case{kFormatRGBA8_UNorm, "format=8", "SetSRGBWrite(enable=false)"}})
        {
            SCOPED_TRACE(c.format);
            caps.defaultFormats[kDefaultFormatLDR] = c.ldr;
            RenderBufferManager::Cleanup();
            RenderBufferManager::Initialize();
            m_Device.ClearLog();
            Albedo();
            const std::vector<std::string> surfaces = Lines("CreateRenderColorSurface");
            ASSERT_FALSE(surfaces.empty());
            EXPECT_NE(surfaces.front().find(c.format), std::string::npos) << surfaces.front();
            const std::vector<std::string> writes = Lines("SetSRGBWrite(");
            ASSERT_EQ(writes.size(), 2u);
            EXPECT_EQ(writes.front(), c.srgb);
            EXPECT_FALSE(m_Device.GetSRGBWrite());
        }
        caps.defaultFormats[kDefaultFormatLDR] = savedLDR;
    }
} // namespace

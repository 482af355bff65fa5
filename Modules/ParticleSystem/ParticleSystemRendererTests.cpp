// The particle renderer component: its defaults and clamps, the stored layout (and a stored
// stream list longer than the renderer holds), and the unknown streams it reports.

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/UVModule.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RendererModule.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace particle_renderer_tests
{
    std::vector<std::string>& LoggedWarnings()
    {
        static std::vector<std::string> s_Warnings;
        return s_Warnings;
    }

    // The object each captured warning is bound to (0: none).
    std::vector<int32_t>& LoggedWarningObjects()
    {
        static std::vector<int32_t> s_Objects;
        return s_Objects;
    }

    void CaptureWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type != kLogTypeWarning)
            return;
        LoggedWarnings().push_back(entry.message);
        LoggedWarningObjects().push_back(entry.instanceID);
    }

    class ParticleRendererFixture : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            ParticleSystemModuleRegistration::RegisterClasses();
            RegisterMeshClass();
            RegisterTextureClasses();
            RegisterSpriteClass();
            LoggedWarnings().clear();
            LoggedWarningObjects().clear();
            RegisterLogCallback(&CaptureWarnings);
        }
        void TearDown() override
        {
            UnregisterLogCallback(&CaptureWarnings);
            TransformTest::Fixture::TearDown();
        }

        ParticleSystemRenderer* MakeRenderer(const char* name)
        {
            Transform* t = Make(name);
            return static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<ParticleSystemRenderer>()));
        }

        static std::vector<uint8_t> Streams(const ParticleSystemRenderer& renderer)
        {
            const uint8_t* s = renderer.GetVertexStreams();
            return std::vector<uint8_t>(s, std::find(s, s + kMaxParticleVertexStreams, uint8_t(46)));
        }
    };

    TEST_F(ParticleRendererFixture, ANewRendererHasTheDefaultSettingsAndClampsItsValues)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Defaults");
        const ParticleSystemRendererSettings& s = renderer->GetSettings();
        EXPECT_EQ(Streams(*renderer), (std::vector<uint8_t>{0, 1, 3, 4}));
        EXPECT_TRUE(s.enableGPUInstancing);
        EXPECT_TRUE(s.applyActiveColorSpace);
        EXPECT_TRUE(s.allowRoll);
        EXPECT_EQ(s.maxParticleSize, 0.5f);
        EXPECT_EQ(s.lengthScale, 2.0f);
        EXPECT_EQ(s.normalDirection, 1.0f);
        EXPECT_EQ(renderer->GetCastShadows(), 0u);
        EXPECT_FALSE(renderer->GetReceiveShadows());

        struct Case
        {
            float minSize, maxSize, normal;
            Vector3f flip;
            float wantMin, wantMax, wantNormal;
            Vector3f wantFlip;
        };
        const Case cases[] = {
            {-1, -2, 1.5f, Vector3f(-1, 0.5f, 2), 0, 0, 1, Vector3f(0, 0.5f, 1)},
            {0.3f, 0.1f, -0.5f, Vector3f(0, 0, 0), 0.3f, 0.3f, 0, Vector3f(0, 0, 0)},
            // A maximum that is no number takes the default, not the minimum (which hid every
            // particle); +infinity is a maximum that limits nothing.
            {0, std::numeric_limits<float>::quiet_NaN(), 1, Vector3f(0, 0, 0), 0, 0.5f, 1, Vector3f(0, 0, 0)},
            {0, -std::numeric_limits<float>::infinity(), 1, Vector3f(0, 0, 0), 0, 0.5f, 1, Vector3f(0, 0, 0)},
            {0, std::numeric_limits<float>::infinity(), 1, Vector3f(0, 0, 0), 0, std::numeric_limits<float>::infinity(),
             1, Vector3f(0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            ParticleSystemRendererSettings& w = renderer->GetWritableSettings();
            w.minParticleSize = c.minSize;
            w.maxParticleSize = c.maxSize;
            w.normalDirection = c.normal;
            w.flip = c.flip;
            renderer->CheckConsistency();
            EXPECT_EQ(s.minParticleSize, c.wantMin);
            EXPECT_EQ(s.maxParticleSize, c.wantMax);
            EXPECT_EQ(s.normalDirection, c.wantNormal);
            EXPECT_EQ(s.flip, c.wantFlip);
        }
    }

    // Mesh particles go instanced only when every pass of the shader has the procedural
    // variant: a pass without it would draw each instance without its transform.
    TEST(ParticleInstancingTest, EveryPassOfTheShaderNeedsTheProceduralVariant)
    {
        struct Case
        {
            const char* name;
            std::vector<bool> passes;
            bool instanced;
        };
        const Case cases[] = {
            {"no pass", {}, false},
            {"one with", {true}, true},
            {"two with", {true, true}, true},
            {"second without", {true, false}, false},
            {"first without", {false, true}, false},
        };
        for (const Case& c : cases)
        {
            SubShader sub;
            for (bool procedural : c.passes)
            {
                ShaderPass* pass = new ShaderPass();
                pass->hasProceduralInstancingVariant = procedural;
                sub.AddPass(pass);
            }
            EXPECT_EQ(ParticleSystemRenderer::EveryPassDrawsInstanced(sub), c.instanced) << c.name;
        }
    }

    // The structured buffer of all instances holds whole groups of 32 records, at least one
    // group, so that a count growing by a few reuses it.
    TEST(ParticleInstanceBuffersTest, TheStructuredCapacityIsTheCountRoundedUpTo32)
    {
        const std::pair<size_t, uint32_t> cases[] = {{0, 32}, {1, 32}, {32, 32}, {33, 64}, {100, 128}, {4097, 4128}};
        for (const auto& [records, capacity] : cases)
            EXPECT_EQ(ParticleInstanceBuffers::StructuredCapacity(records), capacity) << records << " records";
    }

    TEST_F(ParticleRendererFixture, TheStoredRendererReadsBack)
    {
        ParticleSystemRenderer* stored = MakeRenderer("Stored");
        ParticleSystemRendererSettings& s = stored->GetWritableSettings();
        s.renderMode = ParticleRenderMode::Stretch;
        s.sortMode = ParticleSortMode::YoungestInFront;
        s.lengthScale = 3.5f;
        s.renderAlignment = ParticleRenderAlignment::Facing;
        s.pivot = Vector3f(0.1f, 0.2f, 0.3f);
        s.flip = Vector3f(1, 0, 0);
        s.useCustomVertexStreams = true;
        s.allowRoll = false;
        const uint8_t streams[] = {0, 3, 4, 10, 21};
        stored->SetVertexStreams(streams, sizeof streams);
        ParticleSystemRenderer* plain = MakeRenderer("Plain");
        ParticleSystemRenderer* checkedRead = MakeRenderer("Checked");
        ReadParticleValue(*plain, WriteParticleValue(*stored));
        ReadParticleValueChecked(*stored, *checkedRead);
        for (ParticleSystemRenderer* read : {plain, checkedRead})
        {
            const ParticleSystemRendererSettings& r = read->GetSettings();
            EXPECT_EQ(r.renderMode, ParticleRenderMode::Stretch);
            EXPECT_EQ(r.sortMode, ParticleSortMode::YoungestInFront);
            EXPECT_EQ(r.lengthScale, 3.5f);
            EXPECT_EQ(r.renderAlignment, ParticleRenderAlignment::Facing);
            EXPECT_EQ(r.pivot, Vector3f(0.1f, 0.2f, 0.3f));
            EXPECT_EQ(r.flip, Vector3f(1, 0, 0));
            EXPECT_TRUE(r.useCustomVertexStreams);
            EXPECT_FALSE(r.allowRoll);
            EXPECT_EQ(Streams(*read), std::vector<uint8_t>(streams, streams + sizeof streams));
            EXPECT_EQ(read->UpdateVertexLayout().vertexStride, 12 + 4 + 8 + 12 + 4);
        }
        EXPECT_TRUE(LoggedWarnings().empty());
    }

    // The renderer's own fields carry their meta flags into the type tree (so into every file
    // written with trees): the pivot and the flip are small vectors, the alignment and the
    // four switches carry 0x800000, and the other settings carry neither.
    TEST_F(ParticleRendererFixture, TheRenderersFieldsCarryTheirMetaFlags)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Layout");
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", ParticleSystemRenderer::GetTypeString(), nullptr, kNoTransferFlags);
            renderer->Transfer(builder);
            builder.EndTransfer();
        }
        std::map<std::string, uint32_t> flags;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            flags[it.Name()] = it.GetNode().m_MetaFlag;
        constexpr uint32_t kSmallVector = kTransferUsingFlowMappingStyle, kSwitch = 0x800000u;
        const std::pair<const char*, uint32_t> expected[] = {
            {"m_RenderMode", 0},
            {"m_SortMode", 0},
            {"m_MinParticleSize", 0},
            {"m_MaxParticleSize", 0},
            {"m_CameraVelocityScale", 0},
            {"m_VelocityScale", 0},
            {"m_LengthScale", 0},
            {"m_SortingFudge", 0},
            {"m_NormalDirection", 0},
            {"m_ShadowBias", 0},
            {"m_RenderAlignment", kSwitch},
            {"m_Pivot", kSmallVector},
            {"m_Flip", kSmallVector},
            {"m_UseCustomVertexStreams", kSwitch},
            {"m_EnableGPUInstancing", kSwitch},
            {"m_ApplyActiveColorSpace", kSwitch},
            {"m_AllowRoll", kSwitch},
            {"m_VertexStreams", 0},
            {"m_Mesh", 0},
            {"m_Mesh1", 0},
            {"m_Mesh2", 0},
            {"m_Mesh3", 0},
            {"m_MaskInteraction", 0},
        };
        for (const auto& [name, flag] : expected)
        {
            ASSERT_EQ(1u, flags.count(name)) << name;
            EXPECT_EQ(flags[name] & (kSmallVector | kSwitch), flag) << name;
        }
    }

    // The fields older versions stored that their upgrades look at.
    struct StoredOldRenderer
    {
        int version = 6;
        uint16_t renderMode = 0;
        Vector3f pivot = Vector3f(1, 2, 4);
        bool useCustomVertexStreams = false;
        bool enableGPUInstancing = true;
        bool applyActiveColorSpace = true;
        bool hasMask = false;
        int32_t mask = 0;
        static const char* GetTypeString() { return "ParticleSystemRenderer"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(renderMode, "m_RenderMode");
            MathTransfer::Vector3 storedPivot{pivot};
            transfer.Transfer(storedPivot, "m_Pivot");
            transfer.Transfer(useCustomVertexStreams, "m_UseCustomVertexStreams");
            transfer.Transfer(enableGPUInstancing, "m_EnableGPUInstancing");
            transfer.Transfer(applyActiveColorSpace, "m_ApplyActiveColorSpace");
            if (hasMask)
                transfer.Transfer(mask, "m_VertexStreamMask");
        }
    };

    // Data of older versions read through the checked reader take the upgrades of their
    // version: colour space, instancing, mesh alignment, stretched pivot and the legacy
    // stream mask.
    TEST_F(ParticleRendererFixture, OlderStoredRenderersAreUpgradedByTheirVersion)
    {
        using S = std::vector<uint8_t>;
        const uint16_t billboard = uint16_t(ParticleRenderMode::Billboard);
        const uint16_t stretch = uint16_t(ParticleRenderMode::Stretch);
        const uint16_t mesh = uint16_t(ParticleRenderMode::Mesh);
        struct Case
        {
            const char* name;
            int version;
            uint16_t mode;
            bool hasMask;
            int32_t mask;
            bool colorSpace, instancing, custom;
            ParticleRenderAlignment alignment;
            Vector3f pivot;
            S streams;
        } const cases[] = {
            {"current", 6, stretch, false, 0, true, true, false, ParticleRenderAlignment::View, Vector3f(1, 2, 4),
             S{0, 1, 3, 4}},
            {"version 5", 5, billboard, false, 0, false, true, false, ParticleRenderAlignment::View, Vector3f(1, 2, 4),
             S{0, 1, 3, 4}},
            {"version 4", 4, billboard, false, 0, false, false, false, ParticleRenderAlignment::View, Vector3f(1, 2, 4),
             S{0, 1, 3, 4}},
            {"version 3 stretched", 3, stretch, false, 0, false, false, false, ParticleRenderAlignment::View,
             Vector3f(0.5f, 1, 2), S{0, 1, 3, 4}},
            {"version 3 mesh", 3, mesh, false, 0, false, false, false, ParticleRenderAlignment::Local,
             Vector3f(1, 2, 4), S{0, 1, 3, 4}},
            {"version 2 without a mask", 2, billboard, false, 0, false, false, false, ParticleRenderAlignment::View,
             Vector3f(1, 2, 4), S{0, 1, 3, 4, 5}},
            {"version 2 with a mask", 2, billboard, true, 0x2009, false, false, false, ParticleRenderAlignment::View,
             Vector3f(1, 2, 4), S{0, 3, 25, 27}},
            {"version 1 with every old bit", 1, billboard, true, 0x7FF, false, false, true,
             ParticleRenderAlignment::View, Vector3f(1, 2, 4),
             S{0, 1, 2, 3, 4, 5, 5, 8, 9, 10, 11, 14, 12, 16, 15, 19, 31, 21, 22}},
            {"version 1 with the old default", 1, billboard, true, 0x1B, false, false, false,
             ParticleRenderAlignment::View, Vector3f(1, 2, 4), S{0, 1, 3, 4, 5}},
        };
        for (const Case& c : cases)
        {
            StoredOldRenderer stored;
            stored.version = c.version;
            stored.renderMode = c.mode;
            stored.hasMask = c.hasMask;
            stored.mask = c.mask;
            ParticleSystemRenderer* read = MakeRenderer(c.name);
            ReadParticleValueChecked(stored, *read);
            const ParticleSystemRendererSettings& r = read->GetSettings();
            EXPECT_EQ(r.applyActiveColorSpace, c.colorSpace) << c.name;
            EXPECT_EQ(r.enableGPUInstancing, c.instancing) << c.name;
            EXPECT_EQ(r.useCustomVertexStreams, c.custom) << c.name;
            EXPECT_EQ(r.renderAlignment, c.alignment) << c.name;
            EXPECT_EQ(r.pivot, c.pivot) << c.name;
            EXPECT_EQ(Streams(*read), c.streams) << c.name;
        }
    }

    // A stored list of 50 numbers: the renderer keeps the first 46 and warns once.
    TEST_F(ParticleRendererFixture, AStoredStreamListOverTheLimitKeepsItsFirst46)
    {
        ParticleSystemRenderer* stored = MakeRenderer("Long");
        const uint8_t four[] = {0, 1, 3, 4};
        stored->SetVertexStreams(four, sizeof four);
        std::vector<uint8_t> bytes = WriteParticleValue(*stored);
        // The list is stored as its count and its bytes, padded to 4: replace the four by 50
        // (Size1 .. then 0 .. 49 mod 46).
        const uint8_t pattern[] = {4, 0, 0, 0, 0, 1, 3, 4};
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
        ASSERT_NE(at, bytes.end());
        std::vector<uint8_t> list;
        for (int i = 0; i < 50; ++i)
            list.push_back(uint8_t(i % 46));
        std::vector<uint8_t> replacement = {50, 0, 0, 0};
        replacement.insert(replacement.end(), list.begin(), list.end());
        replacement.resize(replacement.size() + 2, 0);
        at = bytes.erase(at, at + sizeof pattern);
        bytes.insert(at, replacement.begin(), replacement.end());

        ParticleSystemRenderer* read = MakeRenderer("Read");
        EXPECT_EQ(ReadParticleValue(*read, bytes), bytes.size());
        EXPECT_EQ(Streams(*read), std::vector<uint8_t>(list.begin(), list.begin() + 46));
        ASSERT_EQ(LoggedWarnings().size(), 1u);
        EXPECT_NE(LoggedWarnings()[0].find("more than 46"), std::string::npos);
    }

    // The index width of mesh particles, how many of them one draw takes, and what each
    // preparation reports: the cut unbound, the missing 32-bit indices on the renderer.
    TEST_F(ParticleRendererFixture, MeshParticlesTakeTheIndexWidthTheDeviceAllows)
    {
        struct Case
        {
            const char* name;
            bool deviceIndex32;
            uint32_t meshVertices;
            bool meshIndex32;
            size_t particles;
            ParticleIndexFormat format;
            size_t drawn;
            const char* warning; // null: none
            bool no32BitIndices;
        };
        const Case cases[] = {
            {"16-bit device cuts", false, 300, false, 300, ParticleIndexFormat::UInt16, 218,
             "(90000 exceeds limit of 65535)", false},
            {"32-bit device draws all", true, 300, false, 300, ParticleIndexFormat::UInt32, 300, nullptr, false},
            {"32-bit device, fits 16 bits", true, 300, false, 218, ParticleIndexFormat::UInt16, 218, nullptr, false},
            {"32-bit device, 65536 vertices", true, 256, false, 256, ParticleIndexFormat::UInt32, 256, nullptr, false},
            {"16-bit device, reaching the limit", false, 13107, false, 5, ParticleIndexFormat::UInt16, 4,
             "(65536 exceeds limit of 65535)", false},
            {"32-bit device cuts, its limit printed signed", true, 70000, false, 61400, ParticleIndexFormat::UInt32,
             61356, "(4298000000 exceeds limit of -1)", false},
            {"first particle past the limit", false, 70000, false, 2, ParticleIndexFormat::UInt16, 0, nullptr, false},
            {"32-bit mesh, 16-bit device", false, 3, true, 2, ParticleIndexFormat::UInt32, 2, nullptr, true},
            {"32-bit mesh, 32-bit device", true, 3, true, 2, ParticleIndexFormat::UInt32, 2, nullptr, false},
        };
        const bool had32 = GetGraphicsCaps().hasIndex32;
        ParticleSystemRenderer* renderer = MakeRenderer("Indices");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GetGraphicsCaps().hasIndex32 = c.deviceIndex32;
            std::vector<ParticleMeshGeometry> meshes(1);
            meshes[0].positions.assign(c.meshVertices, Vector3f::zero);
            meshes[0].indices = {0, 1, 2};
            meshes[0].index32 = c.meshIndex32;
            std::vector<ParticleDrawInput> particles(c.particles);
            ParticleQuadSource source;
            source.particles = particles.data();
            source.count = particles.size();
            LoggedWarnings().clear();
            LoggedWarningObjects().clear();
            const MeshParticleCounts counts = CountMeshParticleMeshes(meshes, source, renderer->GetInstanceID());
            EXPECT_EQ(counts.indexFormat, c.format);
            EXPECT_EQ(counts.drawn, c.drawn);
            EXPECT_EQ(counts.vertices, uint64_t(c.drawn) * c.meshVertices);
            EXPECT_EQ(counts.indices, uint64_t(c.drawn) * 3);
            EXPECT_EQ(counts.drawable, !c.no32BitIndices);
            std::vector<std::string> want;
            std::vector<int32_t> wantObjects;
            if (c.warning != nullptr)
            {
                want.push_back(c.warning);
                wantObjects.push_back(0);
            }
            if (c.no32BitIndices)
            {
                want.push_back(ParticleSystemRenderer::kNo32BitIndicesWarning);
                wantObjects.push_back(renderer->GetInstanceID());
            }
            ASSERT_EQ(LoggedWarnings().size(), want.size());
            for (size_t k = 0; k < want.size(); ++k)
                EXPECT_NE(LoggedWarnings()[k].find(want[k]), std::string::npos) << LoggedWarnings()[k];
            EXPECT_EQ(LoggedWarningObjects(), wantObjects);
        }
        GetGraphicsCaps().hasIndex32 = had32;
        LoggedWarnings().clear();
    }

    TEST_F(ParticleRendererFixture, UnknownStreamsAreReportedOncePerList)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Unknown");
        renderer->GetWritableSettings().useCustomVertexStreams = true;
        const uint8_t streams[] = {0, 47, 4, 90};
        renderer->SetVertexStreams(streams, sizeof streams);
        TransformTest::LoggedErrors().clear();
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(renderer->UpdateVertexLayout().vertexStride, 20);
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 2u);
        EXPECT_NE(TransformTest::LoggedErrors()[0].find("Unexpected Particle System vertex stream (47)"),
                  std::string::npos);
        EXPECT_NE(TransformTest::LoggedErrors()[1].find("(90)"), std::string::npos);
        TransformTest::LoggedErrors().clear();
    }

    // Meshes (none, A with two sub-meshes, B with one, C without CPU data): only B draws, A
    // keeps its slot, C's slot is emptied.
    TEST_F(ParticleRendererFixture, OnlyReadableOneSubMeshMeshesAreDrawn)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Meshes");
        Mesh* a = Object::Produce<Mesh>();
        a->SetSubMeshCount(2, false);
        Mesh* b = Object::Produce<Mesh>();
        b->SetSubMeshCount(1, false);
        Mesh* c = Object::Produce<Mesh>();
        c->SetSubMeshCount(1, false);
        c->SetIsReadable(false);
        TransformTest::LoggedErrors().clear();
        renderer->SetMesh(1, a);
        renderer->SetMesh(2, b);
        TransformTest::LoggedErrors().clear();
        renderer->SetMesh(3, c);
        EXPECT_EQ(renderer->GetParticleMesh(0), b);
        EXPECT_EQ(renderer->GetParticleMesh(1), nullptr);
        EXPECT_EQ(renderer->GetMesh(1), a);
        EXPECT_EQ(renderer->GetMesh(3), nullptr);
        ASSERT_EQ(TransformTest::LoggedErrors().size(), 1u);
        EXPECT_NE(TransformTest::LoggedErrors()[0].find("exactly one (1) sub mesh"), std::string::npos);
        ASSERT_EQ(LoggedWarnings().size(), 1u);
        EXPECT_NE(LoggedWarnings()[0].find("No mesh data available for mesh"), std::string::npos);
        TransformTest::LoggedErrors().clear();
        for (Mesh* mesh : {a, b, c})
            Object::DestroyAndFree(mesh);
        // A mesh that is gone leaves its place empty.
        EXPECT_EQ(renderer->GetParticleMesh(0), nullptr);
    }

    // A loaded renderer has at least two material slots (the particles' and the trails'): one
    // or none grows to two with the first kept; more stay as they are.
    TEST_F(ParticleRendererFixture, ALoadedRendererHasSlotsForTheParticlesAndTheTrails)
    {
        RegisterMaterialClass();
        Material* material = Object::Produce<Material>();
        ASSERT_NE(material, nullptr);
        struct Case
        {
            int given, loaded;
        };
        for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}})
        {
            SCOPED_TRACE(c.given);
            ParticleSystemRenderer* renderer = MakeRenderer("Slots");
            renderer->SetMaterialCount(c.given);
            if (c.given > 0)
                renderer->SetMaterialID(material->GetInstanceID(), 0);
            renderer->AwakeFromLoad(kDidLoadFromDisk);
            ASSERT_EQ(renderer->GetMaterialCount(), c.loaded);
            EXPECT_EQ(renderer->GetMaterial(0), c.given > 0 ? material : nullptr);
            EXPECT_EQ(renderer->GetMaterial(1), nullptr);
        }
        Object::DestroyAndFree(material);
    }

    TEST_F(ParticleRendererFixture, ALegacySheetFlipMovesToTheRendererOnce)
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Flip");
        UVModule sheet;
        sheet.flipU = 0.5f;
        renderer->TakeLegacySheetFlip(sheet);
        EXPECT_EQ(renderer->GetSettings().flip, Vector3f(0.5f, 0.0f, 0.0f));
        EXPECT_EQ(sheet.flipU, 0.0f);
        // A flip set on the renderer afterwards stays.
        renderer->GetWritableSettings().flip = Vector3f(0.0f, 1.0f, 0.0f);
        renderer->TakeLegacySheetFlip(sheet);
        EXPECT_EQ(renderer->GetSettings().flip, Vector3f(0.0f, 1.0f, 0.0f));
    }
    // The frame table of a sprite list: each sprite's rectangle in its texture, pivot and size
    // against the first sprite's width; entries that are not sprites are left out, sprites on
    // another texture show the first sprite, and the sheet names the sprites' texture.
    TEST_F(ParticleRendererFixture, SpriteListsBuildTheirFrameTableAndDrawWithTheSpritesTexture)
    {
        Texture2D* atlas = Object::Produce<Texture2D>();
        ASSERT_TRUE(atlas->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, 1));
        Texture2D* other = Object::Produce<Texture2D>();
        ASSERT_TRUE(other->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1));
        const Vector4f noBorder(0, 0, 0, 0);
        Sprite* wide = Sprite::CreateSprite(atlas, Rectf(0, 0, 32, 16), Vector2f(0.5f, 0.5f), 32, 0,
                                            kSpriteMeshFullRect, noBorder, false);
        Sprite* small = Sprite::CreateSprite(atlas, Rectf(32, 16, 16, 16), Vector2f(0.5f, 0.0f), 32, 0,
                                             kSpriteMeshFullRect, noBorder, false);
        Sprite* elsewhere = Sprite::CreateSprite(other, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 32, 0,
                                                 kSpriteMeshFullRect, noBorder, false);
        ParticleSystemRenderer* renderer = MakeRenderer("Sprites");
        UVModule sheet;
        sheet.enabled = true;
        sheet.mode = SheetMode::SpriteList;
        sheet.sprites.resize(3);
        sheet.sprites[0].sprite = wide;
        sheet.sprites[1].sprite = atlas; // not a sprite: left out
        sheet.sprites[2].sprite = small;
        renderer->PrepareSpriteFrames(sheet);
        ASSERT_EQ(sheet.spriteFrames.size(), 2u);
        EXPECT_EQ(sheet.spriteFrames[0].uvMin, Vector2f(0.0f, 0.0f));
        EXPECT_EQ(sheet.spriteFrames[0].uvMax, Vector2f(0.5f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[0].sizeScale, Vector2f(1.0f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[1].uvMin, Vector2f(0.5f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[1].uvMax, Vector2f(0.75f, 1.0f));
        EXPECT_EQ(sheet.spriteFrames[1].pivotOffset, Vector2f(0.0f, 0.5f));
        EXPECT_EQ(sheet.spriteFrames[1].sizeScale, Vector2f(0.5f, 0.5f));
        EXPECT_EQ(sheet.GetFrameCount(), 2.0f);
        // The sheet draws with the first sprite's texture (the player's particle render case
        // shows the renderer binding it).
        EXPECT_EQ(sheet.BuildSpriteFrameTable(), atlas);

        // Sprites on two textures: every frame shows the first.
        sheet.sprites[1].sprite = elsewhere;
        renderer->PrepareSpriteFrames(sheet);
        ASSERT_EQ(sheet.spriteFrames.size(), 3u);
        for (const SpriteFrame& frame : sheet.spriteFrames)
            EXPECT_EQ(frame.uvMax, Vector2f(0.5f, 0.5f));

        // No sprite at all: one empty frame, and the material's own texture again.
        sheet.sprites.assign(1, SpriteData());
        renderer->PrepareSpriteFrames(sheet);
        ASSERT_EQ(sheet.spriteFrames.size(), 1u);
        EXPECT_EQ(sheet.spriteFrames[0].uvMax, Vector2f(0.0f, 0.0f));
        EXPECT_EQ(sheet.spriteFrames[0].sizeScale, Vector2f(1.0f, 1.0f));
        EXPECT_EQ(sheet.BuildSpriteFrameTable(), nullptr);
        // Outside sprite-list mode the table stays as it was and no texture is named.
        sheet.mode = SheetMode::Grid;
        EXPECT_EQ(sheet.BuildSpriteFrameTable(), nullptr);
        EXPECT_EQ(sheet.spriteFrames.size(), 1u);
        for (Object* o : std::initializer_list<Object*>{wide, small, elsewhere, atlas, other})
            Object::DestroyAndFree(o);
    }

    // Batching joins nodes whose sheets have equal hashes and draws the run with its first
    // node's sheet, so the sheet that binds a sprite list's texture carries the hash of what it
    // holds: never the empty sheet's 0 (a renderer with no sheet at all), and a new one at
    // each texture it binds.
    TEST_F(ParticleRendererFixture, TheSpriteTextureSheetCarriesTheHashOfWhatItHolds)
    {
        // A device, so that the textures have identifiers to bind.
        struct ScopedDevice
        {
            GfxDevice* previous = GetGfxDeviceUnchecked();
            GfxDevice* previousReal = GetRealGfxDeviceAlt();
            GfxDeviceRecorder recorder;
            ScopedDevice()
            {
                SetGfxDevice(&recorder);
                SetRealGfxDevice(&recorder);
            }
            ~ScopedDevice()
            {
                SetGfxDevice(previous);
                SetRealGfxDevice(previousReal);
            }
        } device;
        Texture2D* atlas = Object::Produce<Texture2D>();
        ASSERT_TRUE(atlas->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, 1));
        Texture2D* other = Object::Produce<Texture2D>();
        ASSERT_TRUE(other->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1));
        const Vector4f noBorder(0, 0, 0, 0);
        Sprite* onAtlas = Sprite::CreateSprite(atlas, Rectf(0, 0, 32, 16), Vector2f(0.5f, 0.5f), 32, 0,
                                               kSpriteMeshFullRect, noBorder, false);
        Sprite* onOther = Sprite::CreateSprite(other, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 32, 0,
                                               kSpriteMeshFullRect, noBorder, false);
        ParticleSystemRenderer* renderer = MakeRenderer("Sprites");
        UVModule sheet;
        sheet.enabled = true;
        sheet.mode = SheetMode::SpriteList;
        sheet.sprites.resize(1);
        // The hash a sheet holding exactly these values has.
        const auto freshHash = [](const ShaderPropertySheet& properties)
        {
            ShaderPropertySheet copy(kMemShader, properties);
            return copy.ComputeHash();
        };
        std::vector<int32_t> hashes;
        for (Sprite* sprite : {onAtlas, onOther, static_cast<Sprite*>(nullptr)})
        {
            SCOPED_TRACE(sprite == onAtlas ? "atlas" : sprite == onOther ? "other" : "none");
            sheet.sprites[0].sprite = sprite;
            renderer->PrepareSpriteFrames(sheet);
            const ShaderPropertySheet* properties = renderer->GetCustomPropertiesRaw();
            ASSERT_NE(properties, nullptr);
            EXPECT_NE(properties->GetValueHash(), 0);
            EXPECT_EQ(properties->GetValueHash(), freshHash(*properties));
            hashes.push_back(properties->GetValueHash());
        }
        EXPECT_NE(hashes[0], hashes[1]);
        EXPECT_NE(hashes[1], hashes[2]);
        for (Object* o : std::initializer_list<Object*>{onAtlas, onOther, atlas, other})
            Object::DestroyAndFree(o);
    }

    // A snapshot of `count` particles spread over a few units, each with its own seed (which
    // picks its mesh), age, size, spin and colour.
    ParticleDrawArrays SpreadParticles(size_t count)
    {
        ParticleDrawArrays a;
        a.count = count;
        for (size_t i = 0; i < count; ++i)
        {
            const float f = float(i);
            a.positionX.push_back(std::sin(f * 0.37f) * 4.0f);
            a.positionY.push_back(std::cos(f * 0.11f) * 3.0f);
            a.positionZ.push_back(float(i % 17) * 0.5f - 4.0f);
            a.velocityX.push_back(1.0f + float(i % 5));
            a.velocityY.push_back(-0.5f);
            a.velocityZ.push_back(0.25f * float(i % 3));
            a.rotationZ.push_back(f * 0.05f);
            a.sizeX.push_back(0.1f + float(i % 7) * 0.05f);
            a.color.push_back(0xFF000000u | uint32_t(i * 2654435761u & 0xFFFFFFu));
            a.randomSeed.push_back(uint32_t(i * 747796405u + 2891336453u));
            a.agePercent.push_back(float(i % 101) / 100.0f);
        }
        return a;
    }

    // The job writes exactly the records the generator gives on the calling thread, in every
    // sort order, for any number of meshes and particles; a later pass with fewer meshes
    // leaves nothing of the earlier one in the lists it does not use, and a renderer that goes
    // while its job runs waits for it.
    TEST(ParticleInstanceJobTest, TheJobWritesTheRecordsOfTheCallingThread)
    {
        struct Case
        {
            const char* name;
            ParticleSortMode sort;
            ParticleRenderAlignment alignment;
            uint32_t meshes;
            size_t particles;
        };
        const Case cases[] = {
            {"unsorted, one mesh", ParticleSortMode::None, ParticleRenderAlignment::View, 1, 4097},
            {"by distance, three meshes", ParticleSortMode::Distance, ParticleRenderAlignment::Local, 3, 4097},
            {"oldest in front, four meshes", ParticleSortMode::OldestInFront, ParticleRenderAlignment::Velocity, 4,
             1023},
            {"youngest in front, two meshes", ParticleSortMode::YoungestInFront, ParticleRenderAlignment::Facing, 2, 5},
            {"one particle", ParticleSortMode::Distance, ParticleRenderAlignment::World, 2, 1},
            {"no particles", ParticleSortMode::Distance, ParticleRenderAlignment::View, 3, 0},
        };
        ParticleInstanceBuffers buffers;
        for (const Case& c : cases)
        {
            ParticleSystemGeometryParams params;
            params.cameraPosition = Vector3f(0.5f, 1.0f, -12.0f);
            params.viewPlane = Vector4f(0.0f, 0.0f, 1.0f, 12.0f);
            params.particleToVertex.SetTRS(Vector3f(1, -2, 0.5f), Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(2, 2, 2));
            ParticleSystemRendererSettings settings;
            settings.renderMode = ParticleRenderMode::Mesh;
            settings.sortMode = c.sort;
            settings.renderAlignment = c.alignment;
            const ParticleDrawArrays arrays = SpreadParticles(c.particles);

            ParticleQuadSource source;
            source.arrays = &arrays;
            source.count = arrays.count;
            std::vector<uint32_t> order;
            if (c.sort != ParticleSortMode::None)
                SortParticles(params, c.sort, source, order);
            std::vector<MeshParticleInstance> serial[4];
            GenerateMeshParticleInstances(params, settings, c.meshes, source, order.empty() ? nullptr : order.data(),
                                          order.empty() ? source.count : order.size(), serial);

            std::unique_ptr<ParticleInstanceJobData> job(new ParticleInstanceJobData());
            job->params = params;
            job->settings = settings;
            job->particles = arrays;
            job->meshCount = c.meshes;
            buffers.Schedule(std::move(job));
            buffers.Wait();
            // The copies the draw is told of beforehand, one per particle of each mesh.
            size_t told[4] = {};
            for (size_t i = 0; i < arrays.count; ++i)
                ++told[GetParticleMeshIndex(c.meshes, arrays.Get(i))];
            size_t total = 0;
            for (int m = 0; m < 4; ++m)
            {
                const std::vector<MeshParticleInstance>& written = buffers.GetRecords(m);
                ASSERT_EQ(written.size(), serial[m].size()) << c.name << " mesh " << m;
                EXPECT_EQ(written.size(), told[m]) << c.name << " mesh " << m;
                EXPECT_TRUE(written.empty() ||
                            std::memcmp(written.data(), serial[m].data(), written.size() * sizeof written[0]) == 0)
                    << c.name << " mesh " << m;
                total += written.size();
            }
            EXPECT_EQ(total, c.particles) << c.name;
        }

        // A renderer that goes while its job still runs waits for it (the sanitizers see the
        // lists outlive the job).
        std::unique_ptr<ParticleInstanceBuffers> going(new ParticleInstanceBuffers());
        std::unique_ptr<ParticleInstanceJobData> job(new ParticleInstanceJobData());
        job->settings.renderMode = ParticleRenderMode::Mesh;
        job->particles = SpreadParticles(20000);
        job->meshCount = 2;
        going->Schedule(std::move(job));
        going.reset();
    }
    // The stored field a bundle sets the mask interaction with; nothing else is read.
    struct StoredMaskInteraction
    {
        int32_t mask = 0;
        static const char* GetTypeString() { return "ParticleSystemRenderer"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(6);
            transfer.Transfer(mask, "m_MaskInteraction");
        }
    };

    // A recording device with the frame's geometry buffers and job workers, and the particle
    // manager: a renderer's particles are really written, put in a node and drawn.
    class ParticleMaskDrawTest : public WithStripDevice<ParticleRendererFixture>
    {
      protected:
        void SetUp() override
        {
            WithStripDevice<ParticleRendererFixture>::SetUp();
            CreateParticleSystemManager();
        }
        void TearDown() override
        {
            DestroyParticleSystemManager();
            // The mask's stencil states belong to this device; a later one made at the same
            // address must not find them, so they go as they do at the player's shutdown.
            SpriteRenderer::ReleaseDeviceResources();
            WithStripDevice<ParticleRendererFixture>::TearDown();
        }

        // A renderer loaded with `mask` stored, over a system holding one particle.
        ParticleSystemRenderer* MakeMasked(const char* name, ParticleMaskInteraction mask)
        {
            GameObject& gameObject = *Make(name)->GetGameObjectPtr();
            ParticleSystem* system =
                static_cast<ParticleSystem*>(GameObjectUtility::AddComponent(gameObject, TypeOf<ParticleSystem>()));
            // The system came with its renderer.
            ParticleSystemRenderer* renderer = gameObject.QueryComponent<ParticleSystemRenderer>();
            StoredMaskInteraction stored{int32_t(mask)};
            ReadParticleValueChecked(stored, *renderer);
            renderer->AwakeFromLoad(kDidLoadFromDisk);
            system->Emit(1);
            return renderer;
        }

        // One pass over the renderers: their geometry written and waited for, then a node each
        // in the queue, in order.
        void Prepare(const std::vector<ParticleSystemRenderer*>& renderers, RenderNodeQueue& queue,
                     PerThreadPageAllocator& pages)
        {
            const CullingCallbackCameraInfo info = StripPassInfo(true, false);
            std::vector<const BaseRenderer*> list(renderers.begin(), renderers.end());
            ParticleSystemRenderer::ScheduleParticleGeometryJobs(list.data(), int32_t(list.size()), &info);
            for (ParticleSystemRenderer* renderer : renderers)
            {
                ASSERT_TRUE(renderer->GetDrawData().HasSomethingToDraw()) << renderer->GetName();
                GeometryJobFenceNumber fence = renderer->GetDrawData().fence;
                device->WaitOnGeometryJob(fence);
                queue.AppendNode();
                RenderNodePrepareRequest request;
                request.nodeIndex = int32_t(queue.GetNodeCount() - 1);
                request.allocator = &pages;
                ASSERT_EQ(renderer->AddAsRenderNode(queue, request), request.nodeIndex) << renderer->GetName();
            }
        }

        // The recorded line of setting the interaction's stencil state with reference 1.
        std::string StencilLine(ParticleMaskInteraction mask)
        {
            return "SetStencilState(state=" +
                   device->NameOf(SpriteRenderer::GetMaskInteractionStencilState(int32_t(mask))) + ", stencilRef=1)";
        }

        // A particle draw as the renderer issues it (the device's own draw follows it).
        static bool IsDraw(const std::string& line) { return line.compare(0, 23, "DrawGeometryJobBuffers(") == 0; }
    };

    // Inside and outside a sprite mask, a renderer's draw sets its stencil state with the
    // mask's reference 1 before it draws anything; without an interaction it sets none, and
    // the pass's own state stays. The float shaders read says which it is.
    TEST_F(ParticleMaskDrawTest, TheMaskInteractionSetsItsStencilStateBeforeAnythingIsDrawn)
    {
        struct Case
        {
            const char* name;
            ParticleMaskInteraction mask;
            float enabled;
        };
        const Case cases[] = {
            {"None", ParticleMaskInteraction::None, 0.0f},
            {"Inside", ParticleMaskInteraction::VisibleInsideMask, 1.0f},
            {"Outside", ParticleMaskInteraction::VisibleOutsideMask, 1.0f},
        };
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        RenderNodeQueue queue(kMemRenderer);
        PerThreadPageAllocator pages(queue.GetPageAllocator());
        std::vector<ParticleSystemRenderer*> renderers;
        for (const Case& c : cases)
            renderers.push_back(MakeMasked(c.name, c.mask));
        // Each node's draw, as it issues it on its own.
        std::vector<std::string> drawn(std::size(cases));
        Prepare(renderers, queue, pages);
        ASSERT_EQ(queue.GetNodeCount(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(renderers[i]->GetMaskInteraction(), c.mask);
            const ShaderPropertySheet* sheet = renderers[i]->GetCustomPropertiesRaw();
            ASSERT_NE(sheet, nullptr);
            const int enabled = sheet->FindPropertyIndex(FastPropertyName("_MaskInteractionEnabled"), kShaderPropFloat);
            ASSERT_GE(enabled, 0);
            EXPECT_EQ(sheet->GetFloat(enabled), c.enabled);
            EXPECT_EQ(sheet->GetValueHash(), ShaderPropertySheet(kMemShader, *sheet).ComputeHash());

            const std::string expected = c.mask == ParticleMaskInteraction::None ? "" : StencilLine(c.mask);
            device->ClearLog();
            const RenderNode& node = queue.GetNode(uint32_t(i));
            node.drawCallback(node, 0, channels);
            const std::vector<std::string> operations = device->GetOperations();
            ASSERT_EQ(std::count_if(operations.begin(), operations.end(), IsDraw), 1) << "the particle is drawn";
            drawn[i] = *std::find_if(operations.begin(), operations.end(), IsDraw);
            std::vector<std::string> stencil;
            for (const std::string& line : operations)
                if (line.compare(0, 15, "SetStencilState") == 0)
                    stencil.push_back(line);
            if (c.mask == ParticleMaskInteraction::None)
            {
                EXPECT_TRUE(stencil.empty()) << stencil.front();
                continue;
            }
            ASSERT_FALSE(operations.empty());
            EXPECT_EQ(operations.front(), expected);
            EXPECT_EQ(stencil, std::vector<std::string>{expected});
        }

        // The render loop applies the pass again between runs of different keys, which puts
        // its own stencil state back: nodes of different interactions never share one.
        EXPECT_NE(queue.GetNode(0).batchKey, queue.GetNode(1).batchKey);
        EXPECT_NE(queue.GetNode(1).batchKey, queue.GetNode(2).batchKey);
        EXPECT_NE(queue.GetNode(0).batchKey, queue.GetNode(2).batchKey);

        // Handed one run anyway, each node draws under its own state.
        struct Item
        {
            uint32_t nodeIndex;
            int32_t materialIndex;
            uint32_t words[2];
        } const items[2] = {{1, 0, {0, 0}}, {2, 0, {0, 0}}};
        RenderNodeBatch batch;
        batch.items = items;
        batch.itemCount = 2;
        device->ClearLog();
        queue.GetNode(1).drawBatchCallback(queue, batch, channels);
        std::set<std::pair<std::string, std::string>> underState;
        std::string state;
        for (const std::string& line : device->GetOperations())
        {
            if (line.compare(0, 15, "SetStencilState") == 0)
                state = line;
            else if (IsDraw(line))
                underState.emplace(line, state);
        }
        EXPECT_EQ(underState, (std::set<std::pair<std::string, std::string>>{
                                  {drawn[1], StencilLine(ParticleMaskInteraction::VisibleInsideMask)},
                                  {drawn[2], StencilLine(ParticleMaskInteraction::VisibleOutsideMask)}}));
        queue.Clear(false);
    }
    // A recording device and the particle manager, for systems that are updated and then
    // drawn as a frame does.
    class ParticleDrawPlaceTest : public WithStripDevice<ParticleRendererFixture>
    {
      protected:
        void SetUp() override
        {
            WithStripDevice<ParticleRendererFixture>::SetUp();
            CreateParticleSystemManager();
        }
        void TearDown() override
        {
            DestroyParticleSystemManager();
            WithStripDevice<ParticleRendererFixture>::TearDown();
        }

        // The centre of the first particle's quad as the geometry callback wrote it.
        Vector3f DrawnCentre(ParticleSystemRenderer& renderer)
        {
            const CullingCallbackCameraInfo info = StripPassInfo(true, false);
            const BaseRenderer* list[] = {&renderer};
            ParticleSystemRenderer::ScheduleParticleGeometryJobs(list, 1, &info);
            const ParticleRendererDrawData& draw = renderer.GetDrawData();
            EXPECT_TRUE(draw.HasSomethingToDraw());
            if (!draw.HasSomethingToDraw())
                return Vector3f(NAN, NAN, NAN);
            GeometryJobFenceNumber fence = draw.fence;
            device->WaitOnGeometryJob(fence);
            const uint8_t* base =
                static_cast<const uint8_t*>(device->BeginBufferWrite(draw.vertexBuffer.buffer, 0, 0)) +
                draw.vertexBuffer.offset + draw.vertexByteOffset;
            Vector3f sum = Vector3f::zero;
            for (int corner = 0; corner < 4; ++corner)
            {
                Vector3f p;
                std::memcpy(&p, base + size_t(corner) * draw.vertexStride, sizeof p);
                sum += p;
            }
            return sum / 4.0f;
        }
    };

    // A system moved after its update (as a LateUpdate does) is drawn where it stands in that
    // frame whenever its particles follow a transform: its own in local space, the space's in
    // a custom space. World-space particles stay where they were born.
    TEST_F(ParticleDrawPlaceTest, ASystemMovedAfterItsUpdateIsDrawnWhereItStands)
    {
        enum class Moved
        {
            Nothing,
            System,
            CustomSpace,
        };
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            Moved moved;
            float drawnX;
        };
        const Case cases[] = {
            {"local, still", ParticleSystemSimulationSpace::Local, Moved::Nothing, 1.0f},
            {"local, moved", ParticleSystemSimulationSpace::Local, Moved::System, 4.0f},
            {"world, moved", ParticleSystemSimulationSpace::World, Moved::System, 1.0f},
            {"custom, its space moved", ParticleSystemSimulationSpace::Custom, Moved::CustomSpace, 4.0f},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            Transform* space = Make(("Space" + tag).c_str());
            Transform* carrier = Make(("Moved" + tag).c_str());
            carrier->SetPosition(Vector3f(1, 0, 0));
            GameObject& gameObject = *carrier->GetGameObjectPtr();
            ParticleSystem* system =
                static_cast<ParticleSystem*>(GameObjectUtility::AddComponent(gameObject, TypeOf<ParticleSystem>()));
            // The system came with its renderer.
            ParticleSystemRenderer* renderer = gameObject.QueryComponent<ParticleSystemRenderer>();
            ParticleSystemReadOnlyState& ro = system->GetReadOnlyState();
            ro.moveWithTransform = int32_t(c.space);
            ro.moveWithCustomTransform = space;
            ParticleModuleSet& modules = system->GetModules();
            modules.shape.SetEnabled(false);
            modules.emission.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, 0.0f);
            modules.emission.GetData().m_BurstCount = 0;
            modules.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
            system->Stop();
            system->Clear();
            system->Play(true);
            system->Emit(1);
            ParticleSystem::ScheduleUpdates(1.0f / 30.0f, 1.0f / 30.0f);
            ParticleSystem::EndUpdateAll();
            // After the update, before the frame is drawn.
            if (c.moved == Moved::System)
                carrier->SetPosition(Vector3f(4, 0, 0));
            else if (c.moved == Moved::CustomSpace)
                space->SetPosition(Vector3f(3, 0, 0));
            UpdateParticleSystemRenderers();
            const Vector3f drawn = DrawnCentre(*renderer);
            EXPECT_NEAR(drawn.x, c.drawnX, 1e-4f);
            EXPECT_NEAR(drawn.y, 0.0f, 1e-4f);
        }
    }

    // Where a device puts the geometry jobs it is given.
    enum class JobPath
    {
        OwnTable,     // its own table, on this thread
        BehindClient, // the table of a device behind it on this thread (an unthreaded client)
        RenderThread, // a render thread, which never runs them here (a threaded client)
    };

    // A recording device that puts the geometry jobs where `path` says, as the device client
    // does in its two modes, and issues CPU fences while it hands them to a render thread.
    class ClientLikeRecorder : public GfxDeviceRecorder
    {
      public:
        ClientLikeRecorder() : GfxDeviceRecorder(kMemGfxDevice), behind(kMemGfxDevice) {}
        ~ClientLikeRecorder() override { ReleaseHandedJobs(); }

        void ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                            JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                            uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                            const GeometryBufferRef* indexRef) override
        {
            switch (path)
            {
            case JobPath::OwnTable:
                GfxDeviceRecorder::ScheduleDynamicVBOGeometryJobs(fence, itemFunction, releaseFunction, jobData,
                                                                  itemCount, vertexRef, indexRef);
                break;
            case JobPath::BehindClient:
                behind.ScheduleDynamicVBOGeometryJobs(fence, itemFunction, releaseFunction, jobData, itemCount,
                                                      vertexRef, indexRef);
                break;
            case JobPath::RenderThread:
                m_Handed.emplace_back(releaseFunction, jobData);
                break;
            }
        }
        void WaitOnGeometryJob(GeometryJobFenceNumber& fence) override
        {
            if (path == JobPath::BehindClient)
                behind.WaitOnGeometryJob(fence);
            else
                GfxDeviceRecorder::WaitOnGeometryJob(fence);
        }
        uint32_t InsertCPUFence() override
        {
            GfxDeviceRecorder::InsertCPUFence();
            return path == JobPath::RenderThread ? ++m_Issued : 0;
        }
        void WaitOnCPUFence(uint32_t fence) override
        {
            waitedFences.push_back(fence);
            GfxDeviceRecorder::WaitOnCPUFence(fence);
        }
        // The job lists the render thread would have freed after running them.
        void ReleaseHandedJobs()
        {
            for (const auto& [release, data] : m_Handed)
                release(data);
            m_Handed.clear();
        }
        // The table the jobs went into (the render thread's is not reachable here).
        GfxDevice& Table() { return path == JobPath::BehindClient ? static_cast<GfxDevice&>(behind) : *this; }

        JobPath path = JobPath::OwnTable;
        GfxDeviceRecorder behind;
        std::vector<uint32_t> waitedFences;

      private:
        std::vector<std::pair<JobFunc, void*>> m_Handed;
        uint32_t m_Issued = 0;
    };

    class ParticleGeometryWaitTest : public WithStripDevice<ParticleRendererFixture>
    {
      protected:
        GfxDeviceRecorder* MakeDevice() override
        {
            recorder = KOLVI_NEW(ClientLikeRecorder, kMemGfxDevice)();
            return recorder;
        }
        void SetUp() override
        {
            WithStripDevice<ParticleRendererFixture>::SetUp();
            CreateParticleSystemManager();
        }
        void TearDown() override
        {
            DestroyParticleSystemManager();
            WithStripDevice<ParticleRendererFixture>::TearDown();
        }
        ClientLikeRecorder* recorder = nullptr;
    };

    // The geometry jobs a renderer pass leaves behind are waited for by the calls that go on
    // to change the system's particles (SyncJobs with its geometry flag, deactivation, the
    // next frame's updates), not by a plain SyncJobs. Jobs on this thread are finished there,
    // in whichever table they went; jobs handed to a render thread are waited on through the
    // CPU fence issued after them, once.
    TEST_F(ParticleGeometryWaitTest, GeometryJobsOfTheLastPassAreWaitedForBeforeTheParticlesChange)
    {
        enum class Sync
        {
            UpdateOnly,
            AlsoGeometry,
            NextUpdates,
            // The next updates when the system left the list after the pass: they still wait.
            NextUpdatesNoneListed,
            Deactivation,
            // A clip writing a property the drawn particles read (their colour), or one they
            // do not (the start size).
            AnimatedColour,
            AnimatedSize,
        };
        struct Case
        {
            const char* name;
            JobPath path;
            Sync sync;
            bool waits;
        };
        const Case cases[] = {
            {"own table, SyncJobs", JobPath::OwnTable, Sync::UpdateOnly, false},
            {"own table, SyncJobs(true)", JobPath::OwnTable, Sync::AlsoGeometry, true},
            {"own table, the next updates", JobPath::OwnTable, Sync::NextUpdates, true},
            {"own table, deactivation", JobPath::OwnTable, Sync::Deactivation, true},
            {"behind a client, SyncJobs", JobPath::BehindClient, Sync::UpdateOnly, false},
            {"behind a client, SyncJobs(true)", JobPath::BehindClient, Sync::AlsoGeometry, true},
            {"render thread, SyncJobs", JobPath::RenderThread, Sync::UpdateOnly, false},
            {"render thread, SyncJobs(true)", JobPath::RenderThread, Sync::AlsoGeometry, true},
            {"render thread, the next updates", JobPath::RenderThread, Sync::NextUpdates, true},
            {"own table, the next updates, none listed", JobPath::OwnTable, Sync::NextUpdatesNoneListed, true},
            {"render thread, the next updates, none listed", JobPath::RenderThread, Sync::NextUpdatesNoneListed, true},
            {"render thread, deactivation", JobPath::RenderThread, Sync::Deactivation, true},
            {"own table, an animated colour", JobPath::OwnTable, Sync::AnimatedColour, true},
            {"own table, an animated start size", JobPath::OwnTable, Sync::AnimatedSize, false},
            {"render thread, an animated colour", JobPath::RenderThread, Sync::AnimatedColour, true},
        };
        const auto animate = [](ParticleSystem& system, const char* name)
        {
            const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
            GenericBinding generic;
            ASSERT_TRUE(binding.GenerateBinding(name, false, generic));
            BoundCurve bound;
            bound.targetObject = &system;
            ASSERT_NE(nullptr, binding.BindValue(system, generic, bound));
            binding.SetFloatValue(bound, 0.5f);
        };
        ParticleSystemManager& manager = *GetParticleSystemManagerPtr();
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GameObject& gameObject = *Make(("Drawn" + std::to_string(n++)).c_str())->GetGameObjectPtr();
            ParticleSystem* system =
                static_cast<ParticleSystem*>(GameObjectUtility::AddComponent(gameObject, TypeOf<ParticleSystem>()));
            // The system came with its renderer.
            ParticleSystemRenderer* renderer = gameObject.QueryComponent<ParticleSystemRenderer>();
            system->GetModules().emission.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, 0.0f);
            system->GetModules().emission.GetData().m_BurstCount = 0;
            system->Emit(3);
            ParticleSystem::ScheduleUpdates(1.0f / 30.0f, 1.0f / 30.0f);
            ParticleSystem::EndUpdateAll();
            UpdateParticleSystemRenderers();

            recorder->path = c.path;
            recorder->waitedFences.clear();
            const CullingCallbackCameraInfo info = StripPassInfo(true, false);
            const BaseRenderer* list[] = {renderer};
            ParticleSystemRenderer::ScheduleParticleGeometryJobs(list, 1, &info);
            ASSERT_TRUE(renderer->GetDrawData().HasSomethingToDraw());
            const GeometryJobFenceNumber fence = renderer->GetDrawData().fence;
            const uint32_t cpuFence = manager.GetGeometryCPUFence();
            GfxDevice& table = recorder->Table();
            const bool renderThread = c.path == JobPath::RenderThread;
            EXPECT_EQ(renderThread, cpuFence != 0);
            EXPECT_EQ(renderThread ? 0u : 1u, manager.GetQueuedGeometryJobCount());
            if (!renderThread)
            {
                EXPECT_TRUE(GeometryJobTable::IsPending(table, fence));
            }

            switch (c.sync)
            {
            case Sync::UpdateOnly:
                system->SyncJobs();
                break;
            case Sync::AlsoGeometry:
                system->SyncJobs(true);
                break;
            case Sync::NextUpdates:
                ParticleSystem::ScheduleUpdates(1.0f / 30.0f, 1.0f / 30.0f);
                ParticleSystem::EndUpdateAll();
                break;
            case Sync::NextUpdatesNoneListed:
                manager.Remove(*system);
                ASSERT_TRUE(manager.GetActive().empty());
                ParticleSystem::ScheduleUpdates(1.0f / 30.0f, 1.0f / 30.0f);
                break;
            case Sync::Deactivation:
                gameObject.SetActive(false);
                break;
            case Sync::AnimatedColour:
                animate(*system, "ColorModule.gradient.maxColor.g");
                break;
            case Sync::AnimatedSize:
                animate(*system, "InitialModule.startSize.scalar");
                break;
            }
            if (renderThread)
            {
                EXPECT_EQ(c.waits ? std::vector<uint32_t>{cpuFence} : std::vector<uint32_t>{}, recorder->waitedFences);
                EXPECT_EQ(c.waits ? 0u : cpuFence, manager.GetGeometryCPUFence());
            }
            else
            {
                EXPECT_EQ(!c.waits, GeometryJobTable::IsPending(table, fence));
                EXPECT_EQ(c.waits ? 0u : 1u, manager.GetQueuedGeometryJobCount());
            }
            // Once waited for, nothing is waited for again.
            system->SyncJobs(true);
            EXPECT_FALSE(GeometryJobTable::IsPending(table, fence));
            EXPECT_EQ(0u, manager.GetGeometryCPUFence());
            EXPECT_EQ(renderThread ? 1u : 0u, recorder->waitedFences.size());
            recorder->ReleaseHandedJobs();
            recorder->path = JobPath::OwnTable;
            GameObjectUtility::DestroyObjectHighLevel(&gameObject);
        }
    }
    // A recording device that keeps the items of each batch of geometry jobs it is given: the
    // vertices and indices of each, and whether the batch writes indices at all (trails do
    // not).
    class ItemRecorder : public GfxDeviceRecorder
    {
      public:
        ItemRecorder() : GfxDeviceRecorder(kMemGfxDevice) {}

        struct Batch
        {
            bool indexed;
            std::vector<std::pair<uint32_t, uint32_t>> items;
        };

        void ScheduleDynamicVBOGeometryJobs(GeometryJobFenceNumber fence, JobForEachFunc itemFunction,
                                            JobFunc releaseFunction, DynamicVBOGeometryJobData* jobData,
                                            uint32_t itemCount, const GeometryBufferRef* vertexRef,
                                            const GeometryBufferRef* indexRef) override
        {
            Batch batch{indexRef != nullptr, {}};
            for (uint32_t k = 0; k < itemCount; ++k)
                batch.items.emplace_back(jobData->items[k].vertexCount, jobData->items[k].indexCount);
            batches.push_back(batch);
            GfxDeviceRecorder::ScheduleDynamicVBOGeometryJobs(fence, itemFunction, releaseFunction, jobData, itemCount,
                                                              vertexRef, indexRef);
        }

        std::vector<Batch> batches;
    };

    // The particle manager and the renderer module's update manager, with a device that keeps
    // what each pass schedules: renderers are updated, brought up to date and scheduled as a
    // frame does.
    class ParticlePassTest : public WithStripDevice<ParticleRendererFixture>
    {
      protected:
        GfxDeviceRecorder* MakeDevice() override
        {
            recorder = KOLVI_NEW(ItemRecorder, kMemGfxDevice)();
            return recorder;
        }
        void SetUp() override
        {
            WithStripDevice<ParticleRendererFixture>::SetUp();
            RegisterRendererModule();
            CreateParticleSystemManager();
        }
        void TearDown() override
        {
            DestroyParticleSystemManager();
            for (Mesh* mesh : m_Meshes)
                Object::DestroyAndFree(mesh);
            WithStripDevice<ParticleRendererFixture>::TearDown();
        }

        // A system with its renderer at `position`, holding `count` particles born at its
        // centre that move at `speed`.
        ParticleSystem* MakeSystem(const std::string& name, const Vector3f& position, int count = 1, float speed = 0.0f)
        {
            Transform* carrier = Make(name.c_str());
            carrier->SetPosition(position);
            ParticleSystem* system = static_cast<ParticleSystem*>(
                GameObjectUtility::AddComponent(*carrier->GetGameObjectPtr(), TypeOf<ParticleSystem>()));
            ParticleModuleSet& modules = system->GetModules();
            modules.emission.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, 0.0f);
            modules.emission.GetData().m_BurstCount = 0;
            modules.initial.startSpeed.Reset(MinMaxCurveMode::Constant, speed);
            modules.shape.SetEnabled(false);
            system->Emit(count);
            return system;
        }

        // One frame's update of the systems and of their renderers.
        static void Frame()
        {
            ParticleSystem::ScheduleUpdates(1.0f / 30.0f, 1.0f / 30.0f);
            ParticleSystem::EndUpdateAll();
            UpdateParticleSystemRenderers();
            GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        }

        // A one-triangle mesh that particles can draw.
        Mesh* MakeTriangle()
        {
            Mesh* mesh = Object::Produce<Mesh>();
            m_Meshes.push_back(mesh);
            const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
            mesh->SetVertices(positions, 3);
            mesh->SetSubMeshCount(1, false);
            const uint32_t indices[3] = {0, 1, 2};
            mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles, 0);
            return mesh;
        }

        static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
        {
            return *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        }

        void Schedule(const std::vector<ParticleSystem*>& systems)
        {
            std::vector<const BaseRenderer*> list;
            for (ParticleSystem* system : systems)
                list.push_back(&RendererOf(*system));
            const CullingCallbackCameraInfo info = StripPassInfo(true, false);
            ParticleSystemRenderer::ScheduleParticleGeometryJobs(list.data(), int32_t(list.size()), &info);
        }

        ItemRecorder* recorder = nullptr;
        std::vector<Mesh*> m_Meshes;
    };

    // Drawn by a command buffer with no camera rendering, a renderer draws no particles: the
    // quads of the last pass face that pass's camera. With a camera rendering it keeps them.
    // The renderer pass reads the transform changes of the renderers it updates, and reading
    // clears the bits it asks for: it asks only for the renderers' own, so a system moved before
    // that pass still finds its move at its next update and emits where it now stands.
    TEST_F(ParticlePassTest, ASystemMovedBeforeTheRendererPassStillSeesItsMove)
    {
        ParticleSystem* system = MakeSystem("moved", Vector3f(1, 0, 0), 0);
        system->GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
        system->GetModules().emission.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, 300.0f);
        system->Stop();
        system->Clear();
        system->Play(true);
        Frame();
        ASSERT_GE(system->GetParticleCount(), 1u);
        EXPECT_NEAR(system->GetParticles().positionX[0], 1.0f, 1e-4f);
        system->Clear();
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(4, 0, 0));
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        Frame();
        // Born along the frame's path from the old place to the new one (world-space emitters
        // spread a frame's births over their move), none at the old place.
        const ParticleSystemParticles& particles = system->GetParticles();
        ASSERT_GE(system->GetParticleCount(), 2u);
        float lowest = 100.0f, highest = -100.0f;
        for (size_t i = 0; i < system->GetParticleCount(); ++i)
        {
            lowest = std::min(lowest, particles.positionX[i]);
            highest = std::max(highest, particles.positionX[i]);
        }
        EXPECT_GT(lowest, 1.0f + 1e-3f);
        EXPECT_NEAR(highest, 4.0f, 0.5f);
    }

    TEST_F(ParticlePassTest, WithoutACameraRenderingThereAreNoParticlesToDraw)
    {
        struct RenderingCamera : NullRendererCameraService
        {
            bool GetCurrentCameraPixelRect(Rectf& out) override
            {
                out = Rectf(0, 0, 64, 48);
                return true;
            }
        };
        for (bool camera : {true, false})
        {
            SCOPED_TRACE(camera ? "a camera renders" : "no camera renders");
            ParticleSystem* system = MakeSystem(camera ? "Seen" : "Unseen", Vector3f(0, 0, 0), 3);
            Frame();
            Schedule({system});
            ParticleSystemRenderer& renderer = RendererOf(*system);
            ASSERT_EQ(renderer.GetDrawData().particleCount, 3u);
            RenderingCamera rendering;
            NullRendererCameraService none;
            ScopedService<RendererCameraService> cameras(camera ? static_cast<RendererCameraService*>(&rendering)
                                                                : &none);
            renderer.InvokeWillRenderCallbacks();
            EXPECT_EQ(renderer.GetDrawData().particleCount, camera ? 3u : 0u);
        }
    }

    // The trails of a pass no camera renders were built facing that pass's camera as well:
    // without a camera they go with the particles, and the renderer has nothing to draw.
    TEST_F(ParticlePassTest, WithoutACameraRenderingThereAreNoTrailsToDraw)
    {
        ParticleSystem* system = MakeSystem("UnseenTrails", Vector3f::zero, 3, 10.0f);
        ParticleSystemRenderer& renderer = RendererOf(*system);
        system->GetModules().trail.SetEnabled(true);
        // Two frames, so that the trails have points behind their particles.
        Frame();
        Frame();
        Schedule({system});
        ASSERT_NE(renderer.GetDrawData().trailVertexCount, 0u);
        NullRendererCameraService none;
        ScopedService<RendererCameraService> cameras(&none);
        renderer.InvokeWillRenderCallbacks();
        EXPECT_EQ(renderer.GetDrawData().trailVertexCount, 0u);
        EXPECT_FALSE(renderer.GetDrawData().HasSomethingToDraw());
        GameObjectUtility::DestroyObjectHighLevel(&system->GetGameObject());
    }

    // A system whose update is still running when the pass is scheduled finishes it there,
    // and the pass then brings the particle renderers up to date: a move made after the
    // renderers' last update is in their matrices before they are drawn. With every update
    // finished the pass leaves that to the next frame's renderer update.
    TEST_F(ParticlePassTest, APassThatFinishesAnUpdateBringsTheRenderersUpToDate)
    {
        struct Case
        {
            const char* name;
            bool pending;
            float drawnAtX;
        };
        const Case cases[] = {{"update still running", true, 5.0f}, {"updates finished", false, 1.0f}};
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Pending" + std::to_string(n++), Vector3f(1, 0, 0));
            ParticleSystemRenderer& renderer = RendererOf(*system);
            Frame();
            ASSERT_NEAR(renderer.GetTransformInfoRaw().worldMatrix.GetPosition().x, 1.0f, 1e-5f);
            if (c.pending)
            {
                ParticleSystem::ScheduleUpdates(1.0f / 30.0f, 1.0f / 30.0f);
                ASSERT_TRUE(system->IsUpdatePending());
            }
            system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(5, 0, 0));
            Schedule({system});
            EXPECT_FALSE(system->IsUpdatePending());
            EXPECT_NEAR(renderer.GetTransformInfoRaw().worldMatrix.GetPosition().x, c.drawnAtX, 1e-5f);
            GameObjectUtility::DestroyObjectHighLevel(&system->GetGameObject());
        }
    }

    // What a pass schedules for each render mode with trails on: quads write their vertices
    // and share one item of quad indices; mesh particles write their own indices, so a batch
    // of them has no shared item; a mesh renderer with no mesh to draw draws nothing at all,
    // its trails neither.
    TEST_F(ParticlePassTest, MeshRenderersShareNoQuadIndicesAndDrawNothingWithoutAMesh)
    {
        struct Case
        {
            const char* name;
            ParticleRenderMode mode;
            bool mesh;
            // The geometry batch's items as (vertices, indices); none: no geometry batch.
            std::vector<std::pair<uint32_t, uint32_t>> items;
            bool trails;
        };
        const Case cases[] = {
            {"quads", ParticleRenderMode::Billboard, false, {{16, 0}, {0, 24}}, true},
            {"meshes", ParticleRenderMode::Mesh, true, {{9, 9}}, true},
            {"meshes without a mesh", ParticleRenderMode::Mesh, false, {}, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Trails" + std::to_string(n++), Vector3f::zero, 3, 10.0f);
            ParticleSystemRenderer& renderer = RendererOf(*system);
            system->GetModules().trail.SetEnabled(true);
            renderer.GetWritableSettings().renderMode = c.mode;
            renderer.GetWritableSettings().enableGPUInstancing = false;
            if (c.mesh)
                renderer.SetMesh(0, MakeTriangle());
            // Two frames, so that the trails have points behind their particles.
            Frame();
            Frame();
            recorder->batches.clear();
            Schedule({system});
            std::vector<std::pair<uint32_t, uint32_t>> items;
            int geometryBatches = 0;
            for (const ItemRecorder::Batch& batch : recorder->batches)
                if (batch.indexed)
                {
                    ++geometryBatches;
                    items = batch.items;
                }
            EXPECT_EQ(geometryBatches, c.items.empty() ? 0 : 1);
            EXPECT_EQ(items, c.items);
            const ParticleRendererDrawData& draw = renderer.GetDrawData();
            EXPECT_EQ(draw.trailVertexCount != 0, c.trails) << draw.trailVertexCount;
            EXPECT_EQ(draw.HasSomethingToDraw(), !c.items.empty());
            GameObjectUtility::DestroyObjectHighLevel(&system->GetGameObject());
        }
    }
    // The renderer's bounds between two updates of its system, as the renderer update keeps
    // them while the transform moves: particles simulated in world space stay where they are;
    // those in the system's space go with it, turned and scaled as well as moved. Quads facing
    // the camera reach as far along every axis as along the most scaled one.
    TEST_F(ParticlePassTest, ParticleBoundsFollowTheTransformOnlyWhenTheParticlesDo)
    {
        enum class Change
        {
            Moved,
            Turned,
        };
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            ParticleRenderAlignment alignment;
            Change change;
            float centreX;
            // The extents across x and y in units of the one along z.
            float extentX, extentY;
        };
        const Case cases[] = {
            {"world space, moved", ParticleSystemSimulationSpace::World, ParticleRenderAlignment::World, Change::Moved,
             1.0f, 1.0f, 1.0f},
            {"local space, moved", ParticleSystemSimulationSpace::Local, ParticleRenderAlignment::World, Change::Moved,
             101.0f, 1.0f, 4.0f},
            {"local space, turned", ParticleSystemSimulationSpace::Local, ParticleRenderAlignment::World,
             Change::Turned, 1.0f, 4.0f, 1.0f},
            {"local space, facing the camera", ParticleSystemSimulationSpace::Local, ParticleRenderAlignment::View,
             Change::Turned, 1.0f, 1.0f, 1.0f},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Bounds" + std::to_string(n++), Vector3f(1, 0, 0));
            Transform& transform = system->GetGameObject().GetComponent<Transform>();
            // A scale the world space does not take.
            if (c.space != ParticleSystemSimulationSpace::World)
                transform.SetLocalScale(Vector3f(1, 4, 1));
            system->GetReadOnlyState().moveWithTransform = int32_t(c.space);
            system->Stop();
            system->Clear();
            system->Play(true);
            system->Emit(1);
            ParticleSystemRenderer& renderer = RendererOf(*system);
            renderer.GetWritableSettings().renderAlignment = c.alignment;
            Frame();
            if (c.change == Change::Moved)
                transform.SetPosition(Vector3f(101, 0, 0));
            else
                transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
            GetRendererUpdateManager()->UpdateAll(GetRendererScene());
            const AABB& box = renderer.GetTransformInfoRaw().worldAABB;
            EXPECT_NEAR(box.GetCenter().x, c.centreX, 1e-4f);
            EXPECT_NEAR(box.GetCenter().y, 0.0f, 1e-4f);
            const Vector3f extent = box.GetExtent();
            ASSERT_GT(extent.z, 0.0f);
            EXPECT_NEAR(extent.x / extent.z, c.extentX, 1e-4f);
            EXPECT_NEAR(extent.y / extent.z, c.extentY, 1e-4f);
            GameObjectUtility::DestroyObjectHighLevel(&system->GetGameObject());
        }
    }

    // Transparent particles sort by their distance plus the renderer's sorting fudge: its
    // node carries the fudge as its sort offset.
    TEST_F(ParticlePassTest, TheSortingFudgeIsTheNodesSortOffset)
    {
        RenderNodeQueue queue(kMemRenderer);
        PerThreadPageAllocator pages(queue.GetPageAllocator());
        int n = 0;
        for (float fudge : {-10.0f, 0.0f, 25.0f})
        {
            ParticleSystem* system = MakeSystem("Fudge" + std::to_string(n++), Vector3f::zero);
            ParticleSystemRenderer& renderer = RendererOf(*system);
            renderer.GetWritableSettings().sortingFudge = fudge;
            Frame();
            Schedule({system});
            ASSERT_TRUE(renderer.GetDrawData().HasSomethingToDraw());
            GeometryJobFenceNumber fence = renderer.GetDrawData().fence;
            device->WaitOnGeometryJob(fence);
            queue.AppendNode();
            RenderNodePrepareRequest request;
            request.nodeIndex = int32_t(queue.GetNodeCount() - 1);
            request.allocator = &pages;
            ASSERT_EQ(renderer.AddAsRenderNode(queue, request), request.nodeIndex);
            EXPECT_EQ(queue.GetNode(uint32_t(request.nodeIndex)).sortOffset, fudge);
        }
        queue.Clear(false);
    }
    // The vertex a renderer lays out without custom streams: the default quad vertex, its
    // first mesh's channels in mesh mode, and none at all in mesh mode without a mesh.
    TEST_F(ParticlePassTest, MeshModeWithoutAMeshLaysOutNoVertex)
    {
        struct Case
        {
            const char* name;
            ParticleRenderMode mode;
            bool mesh;
            uint16_t stride;
        };
        const Case cases[] = {
            {"quads", ParticleRenderMode::Billboard, false, 36},
            {"mesh mode, a mesh of positions", ParticleRenderMode::Mesh, true, 16},
            {"mesh mode without a mesh", ParticleRenderMode::Mesh, false, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystemRenderer* renderer = MakeRenderer(c.name);
            renderer->GetWritableSettings().renderMode = c.mode;
            if (c.mesh)
                renderer->SetMesh(0, MakeTriangle());
            const ParticleVertexLayout& layout = renderer->UpdateVertexLayout();
            EXPECT_EQ(layout.vertexStride, c.stride);
            EXPECT_EQ(layout.Has(ParticleSystemVertexStream::Position), c.stride != 0);
            EXPECT_EQ(layout.uvStreamCount, c.mode == ParticleRenderMode::Billboard ? 1 : 0);
        }
    }
} // namespace particle_renderer_tests

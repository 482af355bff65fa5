/*
 * These tests build a one-pass shader in its serialized form, load it through the asset fixture
 * and check what the batching analysis recorded on the runtime shader. Each edit to the baseline
 * pass breaks or extends one rule, so the expected status can be traced to that edit alone. Other
 * tests feed the instancing-buffer classifier hand-made reflection data. The last two put a
 * recording graphics device in place and follow a material's shared data through acquire, upload,
 * change and release, first on the main thread and then through the path job workers use. Those
 * two destroy their objects before the recording device goes away.
 */
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ShaderGraphicsBridge.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"

#include <functional>
#include <string>
#include <vector>

using namespace shadertest;

namespace
{
    // Used both as an index into a pass's program array and as a bit position in its program mask,
    // so the two values have to match the stage numbering of the builder.
    const int kVertex = 1;
    const int kFragment = 2;

    // The texture defaults are filled in whatever the type is; the builder reads them for texture
    // properties and ignores them for the others.
    SerializedProperty Property(const char* name, int type)
    {
        SerializedProperty p;
        p.name = name;
        p.type = type;
        p.defTexture.texDim = 2;
        p.defTexture.defaultName = "white";
        return p;
    }

    // Both stages of the baseline shader call this, which keeps their per-material layouts
    // identical; a caller that passes another size creates a mismatch. The members sit at 0, 16
    // and 32, so the default 48 bytes are three 16-byte registers.
    void AddPerMaterial(SerializedSubProgram& program, int size = 48)
    {
        // Members join the constant buffer added last, so the buffer has to be added before its
        // parameters.
        program.AddConstantBuffer("KolviPerMaterial", size);
        program.AddVectorParam("_Color", 0, 0, 0, 4);
        program.AddVectorParam("_Glossiness", 16, 0, 0, 1);
        // Declared here but absent from the property list of the shader, to show that the analysis
        // accepts this name without a property.
        program.AddVectorParam("_ObjectId", 32, 0, 0, 1);
        program.AddConstantBufferBinding("KolviPerMaterial", 1);
    }

    // A shader whose one pass reads its material values from "KolviPerMaterial", the object
    // matrices from "KolviPerDraw" and, in the fragment stage, a material texture and a
    // lightmap; `edit` changes it before it is stored.
    using Edit = std::function<void(SerializedPass& pass)>;
    // An empty `edit` gives the compatible baseline. The indices the edits rely on are fixed here:
    // in the vertex variant, constant buffer 0 is the per-material one and 1 the per-draw one.
    SerializedShader BatchingShader(const Edit& edit)
    {
        SerializedShader parsed;
        parsed.name = "Test/Batching";
        parsed.propInfo.props = {Property("_Color", kSerializedPropColor),
                                 Property("_Glossiness", kSerializedPropFloat),
                                 Property("_MainTex", kSerializedPropTexture)};
        SerializedSubShader sub;
        SerializedPass pass;
        pass.state.m_Name = "P";
        // Bits 1 and 2 give a mask of 6. The builder skips a stage whose bit is clear, even if the
        // pass holds sub-programs for it.
        pass.programMask = (1u << kVertex) | (1u << kFragment);
        SerializedSubProgram vertex;
        vertex.gpuProgramType = 23;
        AddPerMaterial(vertex);
        // The matrices take bytes 0 to 64 and 64 to 128, and the fade vector 128 to 144. The
        // stated size of 160 leaves 16 more bytes, and the analysis is expected to report the full
        // 160.
        vertex.AddConstantBuffer("KolviPerDraw", 160);
        vertex.AddMatrixParam("kolvi_ObjectToWorld", 0, 0, 0, 4);
        vertex.AddMatrixParam("kolvi_WorldToObject", 64, 0, 0, 4);
        vertex.AddVectorParam("kolvi_LODFade", 128, 0, 0, 4);
        vertex.AddConstantBufferBinding("KolviPerDraw", 0);
        SerializedSubProgram fragment;
        fragment.gpuProgramType = 23;
        AddPerMaterial(fragment);
        fragment.AddTextureParam("_MainTex", 0, 0, false, 2);
        fragment.AddTextureParam("kolvi_Lightmap", 1, 1, false, 2);
        // The sub-program is copied into the pass, so an edit must reach it through the pass; that
        // is why `edit` runs after both stages are stored and before the pass itself is copied.
        pass.programs[kVertex].subPrograms.push_back(vertex);
        pass.programs[kFragment].subPrograms.push_back(fragment);
        // Calling an empty std::function throws, so the baseline case skips the call.
        if (edit)
            edit(pass);
        sub.passes.push_back(pass);
        parsed.subShaders.push_back(sub);
        return parsed;
    }

    // A recording device as the current one, with the temporary-buffer pool the per-material
    // buffers come from, for the scope.
    struct ScopedPerMaterialBufferDevice
    {
        ScopedPerMaterialBufferDevice()
        {
            // The previous devices are already saved at this point, since the member initialisers
            // run before this body. The pool is initialised last, when the recorder is the current
            // device.
            recorder = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
            SetGfxDevice(recorder);
            SetRealGfxDevice(recorder);
            RenderBufferManager::Initialize();
        }
        ~ScopedPerMaterialBufferDevice()
        {
            // The mode is a static setting that would leak into later tests. Resetting it here
            // also covers a test that leaves early through a failed ASSERT.
            SharedMaterialData::SetPerMaterialConstantBuffers(false);
            // The pool is emptied while the recorder is still the current device, and the recorder
            // is freed last, after both device pointers have stopped referring to it.
            RenderBufferManager::Cleanup();
            SetGfxDevice(previous);
            SetRealGfxDevice(previousReal);
            KolviDeleteImpl(recorder, kMemGfxDevice);
        }
        // Counts the recorded operations that start with `prefix`; rfind with position 0 can match
        // nowhere but at the start of the line. The count covers everything since the last
        // ClearLog, so it accumulates across steps.
        int Count(const char* prefix) const
        {
            int n = 0;
            for (const std::string& line : recorder->GetOperations())
                n += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return n;
        }
        // Read before the constructor body replaces the devices; moving this into the body after
        // SetGfxDevice would save the recorder itself.
        GfxDevice* previous = GetGfxDeviceUnchecked();
        GfxDevice* previousReal = GetRealGfxDeviceAlt();
        GfxDeviceRecorder* recorder = nullptr;
        // The materials take their constant buffers from the graphics area's pool.
        ScopedService<ShaderGraphicsService> graphics{&GetGraphicsShaderBridge()};
    };

    // A renderer of given material slots, as node preparation on job workers reads it.
    class MaterialSlotsRenderer : public BaseRenderer
    {
      public:
        explicit MaterialSlotsRenderer(std::vector<int32_t> materials)
            : BaseRenderer(kRendererMesh), m_Materials(std::move(materials))
        {
        }
        // The tests call the material-filling step directly on a node of their own, so this
        // override has nothing to add to a queue.
        int AddAsRenderNode(RenderNodeQueue&, const RenderNodePrepareRequest&) override { return -1; }
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return int(m_Materials.size()); }
        int32_t GetMaterialID(int index) const override { return m_Materials[size_t(index)]; }

      private:
        std::vector<int32_t> m_Materials;
    };

    class ShaderBatchingTest : public ShaderAssetTest
    {
      protected:
        // No platform programs are supplied, so the builder makes the variants from the records
        // stored in the pass. Loading also runs the batching analysis, which is why most tests
        // read its results without asking for it.
        Shader* Build(const Edit& edit)
        {
            SerializedShader parsed = BatchingShader(edit);
            ShaderLocalKeywordMap keywords;
            parsed.BuildPassNameTables(keywords);
            return LoadShader(WriteShaderObjectBytes("Test/Batching", parsed, std::vector<ShaderPlatformPrograms>()));
        }
        // Looks in the first pass of the first sub-shader. `index` counts the variants the builder
        // kept, in stored order, and the stage must have a program because the pointer is
        // dereferenced unchecked.
        static ShaderSubProgram& Variant(Shader* shader, int stage, size_t index = 0)
        {
            return *shader->GetShaderImpl()->GetSubShader(0).GetPass(0)->state.programs[stage]->GetSubProgram(index);
        }
    };

    TEST_F(ShaderBatchingTest, ACompatibleShaderRecordsItsLayoutsTexturesAndBindings)
    {
        Shader* shader = Build(nullptr);
        ASSERT_TRUE(shader->IsSupported());
        const SubShader& sub = shader->GetShaderImpl()->GetSubShader(0);
        EXPECT_EQ(kPerDrawOK, sub.perDrawLayoutStatus) << "_ObjectId needs no property";
        EXPECT_TRUE(shader->IsBatchingCompatible());
        EXPECT_EQ(1u, sub.perDrawLayout.validGroups);
        // The two matrices and the fade vector are reported as one group that starts at 0 and
        // spans the whole buffer.
        EXPECT_EQ(0, sub.perDrawLayout.groupOffset[0]);
        EXPECT_EQ(160, sub.perDrawLayout.groupSize[0]);
        EXPECT_EQ(160, sub.perDrawLayout.bufferSize);

        EXPECT_EQ(48, shader->GetPerMaterialSize());
        const std::vector<PerMaterialLayoutEntry>& layout = shader->GetPerMaterialLayout();
        // An ASSERT, because the loop below indexes the three-entry table by the size of the
        // layout and would run past its end if there were more entries.
        ASSERT_EQ(3u, layout.size());
        struct Expected
        {
            const char* name;
            // The byte size is four per component: 4 components of _Color make 16 bytes, the
            // single floats 4. The kind is 1 for the colour and 0 for the floats.
            int kind, offset, count, bytes;
        } expected[] = {{"_Color", 1, 0, 4, 16}, {"_Glossiness", 0, 16, 1, 4}, {"_ObjectId", 0, 32, 1, 4}};
        for (size_t i = 0; i < layout.size(); ++i)
        {
            EXPECT_EQ(FastPropertyName(expected[i].name).index, layout[i].nameID) << i;
            EXPECT_EQ(expected[i].kind, layout[i].kind) << i;
            EXPECT_EQ(expected[i].offset, layout[i].offset) << i;
            EXPECT_EQ(expected[i].count, layout[i].componentCount) << i;
            EXPECT_EQ(expected[i].bytes, layout[i].byteSize) << i;
        }

        // The fragment stage reads two textures, but the lightmap is not a material property and
        // is counted per renderer instead.
        ASSERT_EQ(1, shader->GetMaterialTextureCount());
        EXPECT_EQ(FastPropertyName("_MainTex").index, shader->GetMaterialTexture(0).nameID);
        EXPECT_EQ(2, shader->GetMaterialTexture(0).dimension);

        ShaderSubProgram& vertex = Variant(shader, kVertex);
        EXPECT_EQ(0, vertex.perDrawBufferBinding);
        EXPECT_EQ(1, vertex.perMaterialBufferBinding);
        EXPECT_EQ(0, vertex.materialTextureCount);
        ShaderSubProgram& fragment = Variant(shader, kFragment);
        // The fragment stage does not declare the per-draw buffer, and -1 records that it has no
        // binding there.
        EXPECT_EQ(-1, fragment.perDrawBufferBinding);
        ASSERT_EQ(1, fragment.materialTextureCount);
        EXPECT_EQ(0, fragment.materialTextures[0].index);
        EXPECT_EQ(0, fragment.materialTextures[0].texture);
        // The per-renderer textures are stored by fixed slot, so a count of 1 goes with an entry
        // at index 2. The count is not an upper bound for the index.
        EXPECT_EQ(1, fragment.perRendererTextureCount);
        EXPECT_EQ(1, fragment.perRendererTextures[2].texture) << "kolvi_Lightmap's slot";
        EXPECT_EQ(1, fragment.perRendererTextures[2].sampler);
    }

    TEST_F(ShaderBatchingTest, IncompatibleShadersKeepTheReason)
    {
        // The explicit reference return type matters: with a deduced type the lambda would return
        // a copy and the edits would be lost.
        auto vertexOf = [](SerializedPass& pass) -> SerializedSubProgram&
        { return pass.programs[kVertex].subPrograms[0]; };
        struct Case
        {
            const char* what;
            Edit edit;
            int status;
        } cases[] = {
            {"a second variant with a larger per-material buffer",
             [](SerializedPass& pass)
             {
                 // The copy keeps the fragment's textures but drops its buffers and bindings,
                 // because AddPerMaterial appends and would otherwise leave two buffers of the
                 // same name, one of 48 bytes and one of 64.
                 SerializedSubProgram wider = pass.programs[kFragment].subPrograms[0];
                 wider.constantBuffers.clear();
                 wider.constantBufferBindings.clear();
                 AddPerMaterial(wider, 64);
                 wider.AddVectorParam("_Extra", 48, 0, 0, 4);
                 pass.programs[kFragment].subPrograms.push_back(wider);
             },
             kPerDrawPerMaterialSizeMismatch},
            {"lightmaps read by two stages",
             [&](SerializedPass& pass) { vertexOf(pass).AddTextureParam("kolvi_Lightmap", 0, 0, false, 2); },
             kPerDrawPerRendererTexturesInStages},
            {"a per-draw value in another buffer",
             [&](SerializedPass& pass)
             {
                 // The per-draw buffer still holds its own kolvi_LODFade; a second declaration in
                 // another buffer is enough to reject the shader.
                 vertexOf(pass).AddConstantBuffer("Globals", 16);
                 vertexOf(pass).AddVectorParam("kolvi_LODFade", 0, 0, 0, 4);
             },
             kPerDrawBuiltinOutsidePerDraw},
            {"object matrices in another buffer",
             [&](SerializedPass& pass)
             {
                 vertexOf(pass).AddConstantBuffer("Globals", 64);
                 vertexOf(pass).AddMatrixParam("kolvi_ObjectToWorld", 0, 0, 0, 4);
             },
             kPerDrawBuiltinOutsidePerDraw},
            {"a property in another buffer",
             [&](SerializedPass& pass)
             {
                 vertexOf(pass).AddConstantBuffer("Globals", 16);
                 vertexOf(pass).AddVectorParam("_Color", 0, 0, 0, 4);
             },
             kPerDrawPropertyOutsidePerMaterial},
            {"a buffer named as a property",
             [&](SerializedPass& pass) { vertexOf(pass).AddBufferParam("_MainTex", 0); }, kPerDrawPropertyAsBuffer},
            {"a per-material member of another kind",
             [&](SerializedPass& pass)
             {
                 SerializedSubProgram& v = vertexOf(pass);
                 // Member 1 is _Glossiness, declared as a float property; four components make it
                 // a vector in the buffer.
                 v.constantBuffers[0].vectorParams[1].dim = 4;
             },
             kPerDrawPerMaterialKindMismatch},
            {"a per-material member that is no property",
             [&](SerializedPass& pass)
             {
                 SerializedSubProgram& v = vertexOf(pass);
                 // Member 2 is _ObjectId, which needs no property. Under another name the same
                 // member has to match a property and fails.
                 v.constantBuffers[0].vectorParams[2].name = "_Unknown";
             },
             kPerDrawPerMaterialUnknownMember},
            {"object matrices without room for their group",
             [&](SerializedPass& pass)
             {
                 SerializedSubProgram& v = vertexOf(pass);
                 // 128 bytes still hold both matrices, at 0 and 64, so no matrix lies outside the
                 // buffer. What is lacking is the rest of the group, which spans 160 bytes in the
                 // baseline.
                 v.constantBuffers[1].size = 128;
                 v.constantBuffers[1].vectorParams.clear();
             },
             kPerDrawOverlap},
        };
        for (const Case& c : cases)
        {
            Shader* shader = Build(c.edit);
            // Incompatibility must not make the shader unsupported: it still loads and can be
            // drawn without batching.
            ASSERT_TRUE(shader->IsSupported()) << c.what;
            EXPECT_EQ(c.status, shader->GetShaderImpl()->GetSubShader(0).perDrawLayoutStatus) << c.what;
            EXPECT_FALSE(shader->IsBatchingCompatible()) << c.what;
        }
    }

    // Loading has already analysed the shader successfully, so this also shows that a second
    // analysis replaces the earlier size, layout and status.
    TEST_F(ShaderBatchingTest, ASubShaderWhoseVariantsAreGoneIsNotComputed)
    {
        Shader* shader = Build(nullptr);
        ShaderPass* pass = shader->GetShaderImpl()->GetSubShader(0).GetPass(0);
        // The array has an entry for stages the pass does not use, and those are null. The
        // variants carry no keywords, so removing the empty keyword set removes them.
        for (ShaderProgram* program : pass->state.programs)
            if (program != nullptr)
                program->RemoveSubPrograms({ShaderKeywordSet()});
        // True means that the analysis ran, not that it found the shader compatible; the status of
        // the sub-shader carries the result.
        EXPECT_TRUE(Shader::AnalyseBatchingCompatibility(shader));
        EXPECT_EQ(kPerDrawNotComputed, shader->GetShaderImpl()->GetSubShader(0).perDrawLayoutStatus);
        EXPECT_FALSE(shader->IsBatchingCompatible());
        EXPECT_EQ(-1, shader->GetPerMaterialSize());
        EXPECT_TRUE(shader->GetPerMaterialLayout().empty());
    }

    TEST_F(ShaderBatchingTest, AWiderSecondVariantAddsNothingToTheLayout)
    {
        Shader* shader = Build(
            [](SerializedPass& pass)
            {
                SerializedSubProgram wider;
                wider.gpuProgramType = 23;
                AddPerMaterial(wider, 64);
                wider.AddVectorParam("_Extra", 48, 0, 0, 4);
                pass.programs[kFragment].subPrograms.push_back(wider);
            });
        // The size comes from the first variant's 48 bytes; neither the 64 bytes nor the extra
        // member at offset 48 of the second one is merged in.
        EXPECT_EQ(48, shader->GetPerMaterialSize());
        for (const PerMaterialLayoutEntry& entry : shader->GetPerMaterialLayout())
            EXPECT_NE(FastPropertyName("_Extra").index, entry.nameID);
        // The variant does store a binding of 1 for this buffer, so -1 shows that the analysis
        // left a mismatching variant without a per-material binding.
        EXPECT_EQ(-1, Variant(shader, kFragment, 1).perMaterialBufferBinding);
    }

    TEST_F(ShaderBatchingTest, TheInstancingBufferReportsItsMatrices)
    {
        Shader* shader = Build(
            [](SerializedPass& pass)
            {
                SerializedSubProgram& v = pass.programs[kVertex].subPrograms[0];
                // Room for four records of 128 bytes, each made of two 64-byte matrices; the
                // members name their structure as a prefix.
                v.AddConstantBuffer("KolviInstancing_PerDraw0", 128 * 4);
                v.AddStructParam("kolvi_Builtins0Array", 0, 4, 128);
                v.AddMatrixParam("kolvi_Builtins0Array.kolvi_ObjectToWorldArray", 0, 0, 0, 4);
                v.AddMatrixParam("kolvi_Builtins0Array.kolvi_WorldToObjectArray", 64, 0, 0, 4);
                v.AddConstantBufferBinding("KolviInstancing_PerDraw0", 3);
            });
        // The 3 is a mask, bit 0 for object-to-world and bit 1 for its inverse. It is unrelated to
        // the buffer binding below, which is also 3.
        EXPECT_EQ(3, shader->GetInstancingMatrices());
        ShaderSubProgram& vertex = Variant(shader, kVertex);
        EXPECT_EQ(3, vertex.otherBuiltinBufferBinding);
        EXPECT_EQ(3, vertex.otherBuiltinBufferKind);
        // Holds the size of one record, 128, and not the 512 bytes of the whole buffer.
        EXPECT_EQ(128, vertex.otherBuiltinBufferIndex);
    }

    TEST_F(ShaderBatchingTest, TheInstancingBufferIsClassifiedByItsNameItsOneStructureAndItsMembers)
    {
        struct Member
        {
            const char* name;
            int32_t offset;
        };
        struct Case
        {
            const char* what;
            const char* buffer;
            int structs; // records, each holding `members`
            std::vector<Member> members;
            // Bits 0 to 3 stand for the four matrices in the order of the second case. Bit 31
            // marks the instancing buffer with a layout that is not accepted, and the bits of
            // matrices recognised before that stay set: a good first matrix and a bad second give
            // 0x80000001. Zero means some other buffer.
            uint32_t expected;
            int32_t expectedSize;
        } cases[] = {
            {"both matrices",
             "KolviInstancing_PerDraw0",
             1,
             {{"kolvi_ObjectToWorldArray", 0}, {"kolvi_WorldToObjectArray", 64}},
             3u,
             128},
            {"all four matrices",
             "KolviInstancing_PerDraw0",
             1,
             {{"kolvi_ObjectToWorldArray", 0},
              {"kolvi_WorldToObjectArray", 64},
              {"kolvi_PreviousMatrixArray", 128},
              {"kolvi_PreviousMatrixIArray", 192}},
             15u,
             128},
            {"a matrix at another offset",
             "KolviInstancing_PerDraw0",
             1,
             {{"kolvi_ObjectToWorldArray", 0}, {"kolvi_WorldToObjectArray", 0}},
             0x80000001u,
             128},
            {"an unknown member",
             "KolviInstancing_PerDraw0",
             1,
             {{"kolvi_ObjectToWorldArray", 0}, {"_Color", 64}},
             0x80000001u,
             128},
            {"no structure", "KolviInstancing_PerDraw0", 0, {}, 0x80000000u, 0},
            {"two structures", "KolviInstancing_PerDraw0", 2, {{"kolvi_ObjectToWorldArray", 0}}, 0x80000000u, 0},
            {"another buffer", "KolviInstancing_PerDraw2", 1, {{"kolvi_ObjectToWorldArray", 0}}, 0u, 0},
            {"the per-draw buffer", "KolviPerDraw", 1, {{"kolvi_ObjectToWorldArray", 0}}, 0u, 0},
        };
        for (const Case& c : cases)
        {
            ConstantBufferInfo buffer;
            buffer.nameID = FastPropertyName(c.buffer).index;
            for (int i = 0; i < c.structs; ++i)
            {
                StructParamInfo record;
                // The name differs from the structure in the previous test and both are accepted,
                // so the classification does not depend on it.
                record.nameID = FastPropertyName("kolvi_PerDraw0Array").index;
                record.index = 0;
                // The expected size is this value and is not derived from the members: the case
                // with four matrices reaches offset 192 and still reports 128.
                record.structSize = 128;
                record.arraySize = 16;
                for (const Member& m : c.members)
                    record.members.push_back(StructMemberInfo{FastPropertyName(m.name).index, m.offset, 0, 4, 4, {}});
                buffer.structs.push_back(record);
            }
            // Starts at a value no case expects, so the cases that expect 0 prove that the size is
            // written even when the buffer is not the instancing one.
            int32_t size = -1;
            EXPECT_EQ(c.expected, ClassifyInstancingPerDrawBuffer(buffer, size)) << c.what;
            EXPECT_EQ(c.expectedSize, size) << c.what;
        }
    }

    TEST_F(ShaderBatchingTest, AShaderWithoutItsOwnRuntimeShaderIsNotAnalysed)
    {
        SerializedShader parsed = BatchingShader(nullptr);
        parsed.subShaders.clear();
        // Without sub-shaders and without a fallback the builder returns null. The flag keeps it
        // from logging the error that would normally go with that.
        parsed.disableNoSubshadersMessage = true;
        Shader* shader =
            LoadShader(WriteShaderObjectBytes("Test/Batching", parsed, std::vector<ShaderPlatformPrograms>()));
        ASSERT_FALSE(shader->IsSupported());
        EXPECT_FALSE(Shader::AnalyseBatchingCompatibility(shader));
        EXPECT_FALSE(shader->IsBatchingCompatible());
        EXPECT_EQ(-1, shader->GetPerMaterialSize());
    }

    TEST_F(ShaderBatchingTest, PerMaterialBuffersAreRefreshedOnlyInTheirModeAndOnlyWhenDirty)
    {
        {
            // The device lives in an inner scope, so it is gone before the fixture tears down, and
            // the objects created under it must be destroyed inside the same scope.
            ScopedPerMaterialBufferDevice gfx;
            const auto count = [&](const char* prefix) { return gfx.Count(prefix); };
            GfxDeviceRecorder* recorder = gfx.recorder;
            Shader* shader = Build(nullptr);
            ASSERT_TRUE(shader->IsBatchingCompatible());
            Material* material = NewMaterial(shader);
            SharedMaterialData* data = material->AcquireSharedMaterialData();
            EXPECT_EQ(nullptr, data->constantBuffer) << "the mode is off";
            data->Release();

            SharedMaterialData::SetPerMaterialConstantBuffers(true);
            EXPECT_FALSE(material->IsSharedMaterialDataReady()) << "its buffers are stale";
            // The upload counts below are totals from this point on, which is why the second
            // upload shows as 2.
            recorder->ClearLog();
            data = material->AcquireSharedMaterialData();
            ASSERT_NE(nullptr, data->constantBuffer);
            EXPECT_EQ(1, count("UpdateBuffer"));
            // _MainTex holds no texture: the 2D default (none without generated textures).
            EXPECT_EQ(int32_t(GetDefaultTextureID(kTexDim2D).m_ID), data->textureTable[0]);
            EXPECT_TRUE(material->IsSharedMaterialDataReady());
            data->Release();
            // This reference is kept across the change below; without it the data could be updated
            // in place instead of copied.
            data = material->AcquireSharedMaterialData();
            EXPECT_EQ(1, count("UpdateBuffer")) << "nothing changed";
            GfxBuffer* first = data->constantBuffer;

            // A change while the data is held copies it; the copy gets a buffer of its own.
            material->SetFloat(FastPropertyName("_Glossiness"), 0.5f);
            SharedMaterialData* changed = material->AcquireSharedMaterialData();
            EXPECT_NE(data, changed);
            // Holding a reference keeps the data alive but not its buffer, so a holder must not
            // rely on the pointer after the material changes.
            EXPECT_EQ(nullptr, data->constantBuffer) << "the held copy gave its buffer back";
            EXPECT_EQ(first, changed->constantBuffer) << "the pool hands the same buffer out again";
            EXPECT_EQ(2, count("UpdateBuffer"));
            data->Release();
            changed->Release();
            // Reverse order destroys the materials before the shader they use, while the pool and
            // the recorder still exist. Clearing the list keeps the fixture from seeing the freed
            // objects again.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                Object::DestroyAndFree(*it);
            m_Objects.clear();
        }
    }

    // Render nodes prepared on job workers take only shared data the main thread left ready:
    // built, keys clean and, in the per-material buffer mode, buffers current; anything else is
    // left to the main thread, which builds and uploads.
    TEST_F(ShaderBatchingTest, JobWorkersTakeOnlyMaterialDataTheMainThreadLeftReady)
    {
        {
            ScopedPerMaterialBufferDevice gfx;
            Material* material = NewMaterial(Build(nullptr));
            MaterialSlotsRenderer renderer({material->GetInstanceID()});
            RenderNodeQueue queue(kMemRenderer);
            // Runs the worker path on the test's own thread. The returned pointer serves for
            // comparison; it stays valid after the release because the material keeps its own
            // reference.
            const auto takenByWorker = [&]
            {
                PerThreadPageAllocator pages(queue.GetPageAllocator());
                RenderNode node;
                renderer.FillRenderNodeMaterialsThreaded(&pages, node);
                // A refused request leaves the node without materials, which shows up here as
                // null.
                SharedMaterialData* taken = node.materials != nullptr ? node.materials[0].sharedData : nullptr;
                if (taken != nullptr)
                    taken->Release();
                return taken;
            };
            // Acquiring on the main thread is what builds the sheet and, when the mode is on,
            // uploads the buffers.
            const auto mainThreadUse = [&]
            {
                SharedMaterialData* data = material->AcquireSharedMaterialData();
                data->Release();
                return data;
            };
            material->ClearBuiltProperties();
            EXPECT_FALSE(renderer.MaterialsReadyForThreadedPrepare()) << "its sheet is not built";
            EXPECT_EQ(nullptr, takenByWorker());

            SharedMaterialData* built = mainThreadUse();
            EXPECT_TRUE(renderer.MaterialsReadyForThreadedPrepare());
            EXPECT_EQ(built, takenByWorker());
            // The one reference left is the material's own.
            EXPECT_EQ(1, built->GetRefCount()) << "the worker's reference went with its node";

            gfx.recorder->ClearLog();
            SharedMaterialData::SetPerMaterialConstantBuffers(true);
            EXPECT_FALSE(renderer.MaterialsReadyForThreadedPrepare()) << "its buffers were never filled";
            EXPECT_EQ(nullptr, takenByWorker());
            EXPECT_EQ(0, gfx.Count("UpdateBuffer")) << "a worker uploads nothing";
            SharedMaterialData* uploaded = mainThreadUse();
            EXPECT_EQ(1, gfx.Count("UpdateBuffer"));
            EXPECT_TRUE(renderer.MaterialsReadyForThreadedPrepare());
            EXPECT_EQ(uploaded, takenByWorker());

            material->SetFloat(FastPropertyName("_Glossiness"), 0.25f);
            EXPECT_FALSE(renderer.MaterialsReadyForThreadedPrepare()) << "a changed value waits for its upload";
            // The queue gives up its pages before the objects and the device are destroyed.
            queue.Clear(false);
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                Object::DestroyAndFree(*it);
            m_Objects.clear();
        }
    }

} // namespace

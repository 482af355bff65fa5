// Shaders packed by the shader packer, read back, chosen and applied on the OpenGL ES
// device: the pass binds the variant for the context's keywords with the draw's, the
// material's and the global values, and a quad shows the result.
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/RenderLoop/ShaderVariantWarmUp.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"

using namespace glestest;
using namespace shadertest;

namespace
{
    // Colour from the material (_Color) times a tint nobody's material holds (_Tint),
    // plus a keyword variant that shows green instead.
    const char* const kTintProgram = "#ifdef VERTEX\n"
                                     "#version 300 es\n"
                                     "in highp vec4 in_POSITION0;\n"
                                     "void main() { gl_Position = in_POSITION0; }\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "#version 300 es\n"
                                     "precision mediump float;\n"
                                     "uniform vec4 _Color;\n"
                                     "uniform vec4 _Tint;\n"
                                     "layout(location = 0) out vec4 c;\n"
                                     "void main() { c = _Color * _Tint; }\n"
                                     "#endif\n";
    // Reads no uniform, so its pixel is the same whatever the property sheets hold. In the keyword
    // test the material is red, so a green pixel can only come from this program.
    const char* const kGreenProgram = "#ifdef VERTEX\n"
                                      "#version 300 es\n"
                                      "in highp vec4 in_POSITION0;\n"
                                      "void main() { gl_Position = in_POSITION0; }\n"
                                      "#endif\n"
                                      "#ifdef FRAGMENT\n"
                                      "#version 300 es\n"
                                      "precision mediump float;\n"
                                      "layout(location = 0) out vec4 c;\n"
                                      "void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                                      "#endif\n";

    // The forward main light's colour, a built-in value no material holds.
    const char* const kLightColourProgram = "#ifdef VERTEX\n"
                                            "#version 300 es\n"
                                            "in highp vec4 in_POSITION0;\n"
                                            "void main() { gl_Position = in_POSITION0; }\n"
                                            "#endif\n"
                                            "#ifdef FRAGMENT\n"
                                            "#version 300 es\n"
                                            "precision mediump float;\n"
                                            "uniform vec4 _LightColor0;\n"
                                            "layout(location = 0) out vec4 c;\n"
                                            "void main() { c = _LightColor0; }\n"
                                            "#endif\n";

    // Joins two fixtures: DeviceTest supplies the device and the read-back, and the m_Assets
    // member supplies shader loading and materials. The device comes up first and goes down last,
    // because the assets are made on it.
    class ShaderPassGLESTest : public DeviceTest
    {
      protected:
        void SetUp() override
        {
            // Taken before the base set-up and the registration below, so that TearDown can put
            // back the back ends that were installed before this test changed them.
            m_PreviousBackEnds = InstalledGfxBackEnds();
            DeviceTest::SetUp();
            // A skip or fatal failure in the base SetUp only returns from that function, so it has
            // to be checked here. Without the check the lines below would go on with a device that
            // may not exist.
            if (IsSkipped() || HasFatalFailure())
                return;
            // The device's program factory, as device registration installs it.
            RegisterGfxDeviceGLES();
            // Follows the registration, so that shaders loaded through m_Assets find the GLES
            // program factory in place.
            m_Assets.SetUpAssets();
            // The last argument is the size of one element: two 4-byte floats for a vertex here,
            // one uint16_t for an index below. DrawQuad passes the same 8 as its stride.
            m_Vertices = MakeBuffer(kGfxBufferTargetVertex, kQuadVertices, sizeof(kQuadVertices), 8);
            m_Indices = MakeBuffer(kGfxBufferTargetIndex, kQuadIndexList, sizeof(kQuadIndexList), 2);
        }
        void TearDown() override
        {
            // gtest calls TearDown even after a skipped SetUp. A null device means the assets were
            // never set up, so there is nothing to tear down. Otherwise they go first, while the
            // device they were made on still exists.
            if (m_Device != nullptr)
                m_Assets.TearDownAssets();
            DeviceTest::TearDown();
            m_PreviousBackEnds.Reinstall();
        }
        InstalledGfxBackEnds m_PreviousBackEnds;

        // The tint shader: a property sheet default _Color (1, 1, 1, 1), variants {} and
        // {_SHOW_GREEN}; packed the way the packer packs content shaders.
        Shader* TintShader(bool localGreen = false)
        {
            SerializedShader parsed;
            parsed.name = "Test/Tint";
            SerializedProperty color;
            color.name = "_Color";
            color.type = kSerializedPropColor;
            color.flags = 0x10; // not a gamma colour
            color.defValue[0] = color.defValue[1] = color.defValue[2] = color.defValue[3] = 1.0f;
            parsed.propInfo.props.push_back(color);
            SerializedSubShader sub;
            SerializedPass pass;
            pass.state.m_Name = "TINT";
            pass.state.culling.val = 0;
            // One bit for each stage the loop below fills: (1 << 1) | (1 << 2) = 6. The mask and
            // the loop's range have to change together.
            pass.programMask = 6;
            ShaderLocalKeywordMap names;
            // The local name is entered before the loop, because EnableKeyword resolves the name
            // through this map when it marks the second variant.
            if (localGreen)
                names.Create("_LOCAL_GREEN");
            const char* const green = localGreen ? "_LOCAL_GREEN" : "_SHOW_GREEN";
            ShaderPlatformPrograms gles3;
            gles3.platform = kShaderCompPlatformGLES3Plus;
            for (int variant = 0; variant < 2; ++variant)
                for (int stage = 1; stage <= 2; ++stage)
                {
                    SerializedSubProgram program;
                    // Read before the push_back below, so it is the position the matching entry is
                    // about to take. The tint variant gets 0 and 1 for its two stages, the green
                    // one 2 and 3.
                    program.blobIndex = uint32_t(gles3.entries.size());
                    // Variant 0 keeps an empty keyword set, and the warm-up test tells the two
                    // variants apart by that.
                    if (variant == 1)
                        EnableKeyword(names, program.keywords, green);
                    pass.programs[stage].subPrograms.push_back(program);
                    // An entry has one list for global keywords and one for local ones, and the
                    // name goes into just one of them. With localGreen, variant 1 gets an empty
                    // first list and {"_LOCAL_GREEN"} second; without it, {"_SHOW_GREEN"} comes
                    // first and the second is empty.
                    const std::vector<std::string> none, named{green};
                    gles3.entries.push_back({4, variant == 1 && !localGreen ? named : none,
                                             variant == 1 && localGreen ? named : none,
                                             variant == 1 ? kGreenProgram : kTintProgram});
                }
            sub.passes.push_back(pass);
            parsed.subShaders.push_back(sub);
            // Works on the passes already held in parsed, so it has to come after the sub-shader
            // is added and before the object is written out.
            parsed.BuildPassNameTables(names);
            return m_Assets.LoadShaderBytes(WriteShaderObjectBytes("Test/Tint", parsed, {gles3}));
        }

        // One pass of one program (vertex and fragment), without properties.
        Shader* SingleProgramShader(const char* name, const char* text)
        {
            SerializedShader parsed;
            parsed.name = name;
            SerializedSubShader sub;
            SerializedPass pass;
            pass.state.culling.val = 0;
            pass.programMask = 6;
            ShaderPlatformPrograms gles3;
            gles3.platform = kShaderCompPlatformGLES3Plus;
            for (int stage = 1; stage <= 2; ++stage)
            {
                SerializedSubProgram program;
                program.blobIndex = uint32_t(gles3.entries.size());
                pass.programs[stage].subPrograms.push_back(program);
                // Both stages carry the whole text; its VERTEX and FRAGMENT sections keep the two
                // apart.
                gles3.entries.push_back({4, {}, {}, text});
            }
            sub.passes.push_back(pass);
            parsed.subShaders.push_back(sub);
            return m_Assets.LoadShaderBytes(WriteShaderObjectBytes(name, parsed, {gles3}));
        }

        // Draws with whatever pass was applied last, so a SetPass or Apply has to come first. The
        // six indices make two triangles from four corners. The layout holds positions only, which
        // is why the texture test issues its own draw.
        void DrawQuad()
        {
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.indexCount = 6;
            range.vertexCount = 4;
            GfxBuffer* streams[1] = {m_Vertices};
            const uint32_t strides[1] = {8};
            m_Device->DrawBuffers(m_Indices, 0, streams, strides, 1, &range, 1, PositionLayout());
        }
        uint32_t CenterPixel() { return ReadBackBuffer(m_Width / 2, m_Height / 2, 1, 1)[0]; }
        uint32_t DrawWith(Material& material, ShaderPassContext& context)
        {
            // The clear leaves alpha at 1, so an expected pixel of (0, 0, 0, 0) can only come from
            // the draw itself and not from an untouched buffer.
            ClearBackBuffer(0, 0, 0, 1);
            // The ASSERT macros return without a value and can't be used in a function that
            // returns one, so a failed SetPass is recorded and the draw still runs.
            EXPECT_NE(-1, material.SetPass(0, context));
            DrawQuad();
            return CenterPixel();
        }

        // The asset fixture's objects, driven from this device fixture.
        struct Assets : public ShaderAssetTest
        {
            void SetUpAssets() { SetUp(); }
            void TearDownAssets() { TearDown(); }
            Shader* LoadShaderBytes(const std::vector<uint8_t>& bytes) { return LoadShader(bytes); }
            using ShaderAssetTest::LoadContentShader;
            using ShaderAssetTest::NewMaterial;
            using ShaderAssetTest::Own;
            // testing::Test leaves TestBody pure virtual, so a body is needed before the struct
            // can be a member. It stays empty because gtest runs only the outer test.
            void TestBody() override {}
        } m_Assets;
        // The inline vertex programs copy the position to gl_Position, so these corners are clip
        // coordinates and the quad covers the whole viewport, centre included.
        static constexpr float kQuadVertices[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
        // The triangles share the diagonal from corner 0 to corner 2 and have the same winding.
        // Any other vertex buffer drawn with these indices has to list its corners in the same
        // order.
        static constexpr uint16_t kQuadIndexList[6] = {0, 2, 1, 0, 3, 2};
        GfxBuffer* m_Vertices = nullptr;
        GfxBuffer* m_Indices = nullptr;
    };

    TEST_F(ShaderPassGLESTest, APassTakesTheDrawsTheMaterialsAndTheGlobalValuesInThatOrder)
    {
        Shader* shader = TintShader();
        ASSERT_TRUE(shader->IsSupported());
        Material* material = m_Assets.NewMaterial(shader);
        ShaderPassContext context;
        // A white tint leaves the product equal to _Color, so the first pixel shows directly which
        // sheet the colour came from.
        context.properties.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 1));
        context.properties.SetVector(FastPropertyName("_Color"), Vector4f(0, 0, 1, 1));

        // Nothing saved: the shader's default white beats the global blue.
        EXPECT_EQ(RGBA(255, 255, 255, 255), DrawWith(*material, context));
        // The material's red wins over the global blue; the tint only the global sheet has applies.
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
        // Halving only the tint's alpha marks the pixel as having used the global sheet: 1 * 0.5 *
        // 255 = 127.5, which reads back as 128, while red still comes from the material.
        context.properties.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 0.5f));
        EXPECT_EQ(RGBA(255, 0, 0, 128), DrawWith(*material, context));

        // A draw's own sheet (the material's values with a per-object override) comes first.
        SharedMaterialData* data = material->AcquireSharedMaterialData();
        // A separate sheet that starts from the material's values. Yellow replaces red here, and
        // _Tint is still missing, so it is taken from the context.
        ShaderPropertySheet local(kMemShader, data->properties);
        local.SetVector(FastPropertyName("_Color"), Vector4f(1, 1, 0, 1));
        ShaderPass* pass = shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
        ClearBackBuffer(0, 0, 0, 1);
        // The SetPass call used elsewhere has no argument for a draw's own sheet, so the pass is
        // applied directly with the state key from the material's shared data.
        EXPECT_NE(-1, pass->Apply(int(data->stateKey), &local, context, shader, nullptr));
        DrawQuad();
        // Yellow (1, 1, 0, 1) times the global tint (1, 1, 1, 0.5) gives (255, 255, 0, 128), so
        // the override and the global value both took part.
        EXPECT_EQ(RGBA(255, 255, 0, 128), CenterPixel());
        // Balances the acquire above; data must not be used past this point.
        data->Release();
    }

    // A program keeps where it found each property and searches again when a sheet's layout
    // changes: every step changes a sheet and the drawn colour shows the values then held.
    TEST_F(ShaderPassGLESTest, KeptPropertyPositionsFollowEveryLayoutChange)
    {
        Shader* shader = TintShader();
        ASSERT_TRUE(shader->IsSupported());
        Material* red = m_Assets.NewMaterial(shader);
        red->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
        Material* blue = m_Assets.NewMaterial(shader);
        blue->SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 0, 1, 1));
        ShaderPassContext context;
        // Each row builds on the ones before it: change edits the shared context or the red
        // material, and nothing is reset in between. An expected pixel therefore holds only at its
        // place in the table, and a new row has to allow for what later rows inherit.
        struct Step
        {
            const char* name;
            void (*change)(ShaderPassContext& context, Material& red);
            bool drawBlue;
            uint32_t pixel;
        };
        const Step steps[] = {
            {"no tint anywhere: the default zeros", [](ShaderPassContext&, Material&) {}, false, RGBA(0, 0, 0, 0)},
            {"the global sheet gains the tint",
             [](ShaderPassContext& c, Material&)
             { c.properties.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 1)); },
             false, RGBA(255, 0, 0, 255)},
            {"a float added before the global vectors moves the tint",
             [](ShaderPassContext& c, Material&)
             {
                 // The float is added while _Tint is already in the sheet. The new alpha of 0.5
                 // then tells a fresh read of the moved vector (128) from the value it had before
                 // (255).
                 c.properties.SetFloat(FastPropertyName("_KeptPad"), 0.0f);
                 c.properties.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 0.5f));
             },
             false, RGBA(255, 0, 0, 128)},
            {"the global sheet rebuilt in another order",
             [](ShaderPassContext& c, Material&)
             {
                 // After the rebuild _KeptOther comes ahead of _Tint and holds zeros, so a program
                 // that took it for the tint would draw (0, 0, 0, 0) instead of red.
                 c.properties.Clear(true);
                 c.properties.SetVector(FastPropertyName("_KeptOther"), Vector4f(0, 0, 0, 0));
                 c.properties.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 1));
             },
             false, RGBA(255, 0, 0, 255)},
            {"another material of the same layout", [](ShaderPassContext&, Material&) {}, true, RGBA(0, 0, 255, 255)},
            {"the first material again", [](ShaderPassContext&, Material&) {}, false, RGBA(255, 0, 0, 255)},
            {"the material gains its own tint",
             [](ShaderPassContext&, Material& m) { m.SetVector(FastPropertyName("_Tint"), Vector4f(0, 1, 0, 1)); },
             false, RGBA(0, 0, 0, 255)},
            {"the global tint changes value only",
             [](ShaderPassContext& c, Material&)
             { c.properties.SetVector(FastPropertyName("_Tint"), Vector4f(0, 0, 0, 0)); },
             true, RGBA(0, 0, 0, 0)},
        };
        for (const Step& step : steps)
        {
            // The change always gets the red material, even in rows that draw the blue one. The
            // last row has to draw blue: red has had its own _Tint since the row before, which
            // would hide the global zeros, while blue has none and gives (0, 0, 1, 1) * 0 = 0.
            step.change(context, *red);
            EXPECT_EQ(step.pixel, DrawWith(step.drawBlue ? *blue : *red, context)) << step.name;
        }
    }

    TEST_F(ShaderPassGLESTest, TheKeywordVariantIsChosenFromTheMaterialAndTheContext)
    {
        Shader* shader = TintShader();
        Material* material = m_Assets.NewMaterial(shader);
        ShaderPassContext context;
        context.properties.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 1));
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
        EXPECT_EQ(RGBA(255, 0, 0, 255), DrawWith(*material, context));
        material->EnableKeyword("_SHOW_GREEN");
        // A copy, since DrawWith passes the context on by reference and the material's keyword
        // must not remain in it after the call.
        const ShaderKeywordSet before = context.keywords;
        EXPECT_EQ(RGBA(0, 255, 0, 255), DrawWith(*material, context));
        EXPECT_EQ(before, context.keywords) << "the material's keywords apply for the call only";
        // Switched off on the material before it is switched on in the context, so the last green
        // pixel can only be due to the context's set.
        material->DisableKeyword("_SHOW_GREEN");
        EnableKeyword(shader->GetKeywordMaps(), context.keywords, "_SHOW_GREEN");
        EXPECT_EQ(RGBA(0, 255, 0, 255), DrawWith(*material, context));
    }

    TEST_F(ShaderPassGLESTest, ContentShadersDrawOnTheDevice)
    {
        Shader* shader = m_Assets.LoadContentShader("UnlitColor");
        ASSERT_TRUE(shader->IsSupported());
        Material* material = m_Assets.NewMaterial(shader);
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 0, 1, 1));
        // The inline programs pass positions straight through, but a content shader may transform
        // them, so the matrices are set before the draw. The combined view-projection is updated
        // last, once both of its parts are in place.
        m_Device->SetWorldMatrix(Matrix4x4f());
        m_Device->SetViewMatrix(Matrix4x4f());
        m_Device->SetProjectionMatrix(Matrix4x4f());
        m_Device->UpdateViewProjectionMatrix();
        ShaderPassContext context;
        EXPECT_EQ(RGBA(0, 0, 255, 255), DrawWith(*material, context));
    }

    TEST_F(ShaderPassGLESTest, TheAppliedPassShowsTheMaterialsColourAndTexture)
    {
        RegisterTextureClasses();
        Shader* shader = m_Assets.LoadContentShader("UnlitTexture");
        ASSERT_TRUE(shader->IsSupported());
        // Two texels: yellow on the left, cyan on the right, point-sampled.
        Texture2D* texture = m_Assets.Own(Object::Produce<Texture2D>());
        texture->Reset();
        ASSERT_TRUE(texture->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, 1));
        texture->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 0, 1));
        texture->SetPixel(0, 1, 0, ColorRGBAf(0, 1, 1, 1));
        texture->SetFilterMode(0);
        texture->Apply(false, false);
        Material* material = m_Assets.NewMaterial(shader);
        // The material refers to the texture by instance ID, so the texture has to be alive still
        // when the pass is applied.
        material->SetTexture(FastPropertyName("_MainTex"), texture->GetInstanceID());
        // Magenta gives each half a result that needs both inputs: yellow (1, 1, 0) times (1, 0,
        // 1) is red, and cyan (0, 1, 1) times (1, 0, 1) is blue.
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 1, 1));
        m_Device->SetWorldMatrix(Matrix4x4f());
        m_Device->SetViewMatrix(Matrix4x4f());
        m_Device->SetProjectionMatrix(Matrix4x4f());
        m_Device->UpdateViewProjectionMatrix();
        // Each vertex is x, y, u, v, 16 bytes in all, with the corners in the order of
        // kQuadVertices so that m_Indices can be used again.
        const float quad[16] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
        GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, quad, sizeof(quad), 16);
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 2};
        // The texture coordinates start 8 bytes in, just after the two position floats.
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 8, 0, 2};
        ShaderPassContext context;
        ClearBackBuffer(0, 0, 0, 1);
        ASSERT_NE(-1, material->SetPass(0, context));
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        GfxBuffer* streams[1] = {vertices};
        const uint32_t strides[1] = {16};
        m_Device->DrawBuffers(m_Indices, 0, streams, strides, 1, &range, 1, m_Device->GetVertexDeclaration(channels));
        // A quarter of the way across, u is 0.25 and falls in the left texel; at three quarters it
        // is 0.75 and falls in the right one.
        EXPECT_EQ(RGBA(255, 0, 0, 255), ReadBackBuffer(m_Width / 4, m_Height / 2, 1, 1)[0]) << "yellow x magenta";
        EXPECT_EQ(RGBA(0, 0, 255, 255), ReadBackBuffer(3 * m_Width / 4, m_Height / 2, 1, 1)[0]) << "cyan x magenta";
    }

    TEST_F(ShaderPassGLESTest, BuiltInValuesWrittenThroughTheDeviceClientReachTheProgram)
    {
        // The engine writes built-in values (lights, camera, per-draw values) into the device it
        // draws with, the client in front of the back end; the back end's own block never sees them.
        GfxDeviceClient client(kMemGfxDevice, 1);
        client.AdoptRealDevice(m_Device);
        // Has to come before the shader and material are made, so that their device states belong
        // to the client.
        SetGfxDevice(&client);
        Shader* shader = SingleProgramShader("Test/LightColour", kLightColourProgram);
        Material* material = m_Assets.NewMaterial(shader);
        client.GetBuiltinParamValues().SetVectorParam(kShaderVecLightColor0Forward, Vector4f(0, 1, 0, 1));
        // The two devices get different colours on purpose: green in the client's block, red in
        // the back end's. The pixel then shows which block the program was fed from.
        m_Device->GetBuiltinParamValues().SetVectorParam(kShaderVecLightColor0Forward, Vector4f(1, 0, 0, 1));
        ShaderPassContext context;
        ClearBackBuffer(0, 0, 0, 1);
        // Kept in a variable and checked only at the end. An ASSERT here would leave the test at
        // once, with the local client still installed as the current device and the assets still
        // holding states that belong to it.
        const int pass = material->SetPass(0, context);
        if (pass != -1)
            DrawQuad();
        const uint32_t pixel = CenterPixel();
        // The shader's device states belong to the client: they go before it does.
        m_Assets.TearDownAssets();
        // The client is a local object, so the current device has to be m_Device again before the
        // function ends and destroys it.
        SetGfxDevice(m_Device);
        // TearDown will tear the assets down once more, so they need a set-up to match.
        m_Assets.SetUpAssets();
        ASSERT_NE(-1, pass);
        EXPECT_EQ(RGBA(0, 255, 0, 255), pixel);
    }

    TEST_F(ShaderPassGLESTest, AWarmedUpVariantNamingALocalKeywordMakesThatVariantsProgram)
    {
        ScopedService<ShaderWarmUpService> warmUp(&ShaderVariantWarmUp::GetService());
        InstallDynamicVBOService();
        ResolveStaticVertexFormats();
        Shader* shader = TintShader(true);
        ASSERT_NE(nullptr, shader);
        // Indices from 256 up are the local keywords. The qualified call picks the base class's
        // Find.
        ASSERT_LE(256, shader->GetKeywordMaps().ShaderKeywordMap::Find("_LOCAL_GREEN")) << "a local keyword";
        ShaderProgram* vertex = shader->GetShaderImpl()->GetSubShader(0).GetPass(0)->state.programs[kShaderVertex];
        ASSERT_NE(nullptr, vertex);
        // Fixes the number of variants before the loop at the end, which would pass without
        // checking anything if the count were zero.
        ASSERT_EQ(2u, vertex->GetSubProgramCount());
        ShaderVariantCollection* collection = m_Assets.Own(Object::Produce<ShaderVariantCollection>());
        ShaderVariantCollectionEntry entry;
        entry.shader.instanceID = shader->GetInstanceID();
        // The collection lists one variant of one shader, which is the 1 expected from WarmUp
        // below.
        entry.variants = {{"_LOCAL_GREEN", kPassAlways}};
        collection->GetShaders().push_back(entry);
        EXPECT_EQ(1, collection->WarmUp(false));
        // The green variant's program exists; the plain one was never applied.
        for (size_t i = 0; i < vertex->GetSubProgramCount(); ++i)
        {
            ShaderSubProgram* sub = vertex->GetSubProgram(i);
            const bool green = !sub->GetKeywords().IsEmpty();
            // Compares both ways: the variant with a keyword must have a program and the one
            // without must have none. Going by the keyword set and not by the index keeps the
            // check independent of the order of the variants.
            EXPECT_EQ(green, sub->GetGpuProgram() != nullptr) << "variant " << i;
        }
        // Transient buffers are released before the dynamic VBO is destroyed, and both go here,
        // while the device is still up, ahead of the fixture's TearDown.
        ReleaseAllThreadTransientBuffers(*m_Device);
        m_Device->DestroyDynamicVBO();
    }

} // namespace

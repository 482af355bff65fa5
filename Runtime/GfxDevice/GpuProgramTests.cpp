/*
 * Runs the GPU program type check and program creation against fake OpenGL ES and Metal back ends,
 * so the rules can be tested without a real graphics API. The fixture saves the installed back
 * ends, puts its own fakes in their place and restores the saved ones on tear-down. Two table
 * tests then switch the device's renderer row by row, and a last test looks at a bare program and
 * creation output without any device.
 */
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace
{
    // Counts calls that reach the OpenGL ES fake. SetUp zeroes it, so a test sees just its own
    // calls.
    int s_GLSLCreated = 0;
    GpuProgram* CreateTestGLSL(int, const uint8_t*, size_t, GpuProgramCreationOutput& output)
    {
        ++s_GLSLCreated;
        CreateGpuProgramParameters(output);
        // Overwrites whatever mask the caller put in the output, which is why the creation test
        // checks its preset mask on Metal rows alone.
        output.vertexInputChannelMask = 9;
        GpuProgram* program = new GpuProgram();
        program->m_Kind = kGpuProgramKindGLSL;
        return program;
    }
    // Stands in for the context's own filter: type 3 is refused here, so its row must give null
    // without reaching CreateTestGLSL.
    bool AcceptsTypes4And5(int type)
    {
        return type == 4 || type == 5;
    }
    GpuProgram* CreateTestMetal(int, const uint8_t*, size_t)
    {
        GpuProgram* program = new GpuProgram();
        program->m_Kind = kGpuProgramKindMetal;
        return program;
    }

} // namespace

class GpuProgramTest : public GfxDeviceTest
{
  protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        // Taken before the two Set calls; a later snapshot would hold the fakes and TearDown would
        // reinstall them.
        m_Previous = InstalledGfxBackEnds();
        GLESBackEndService::Set(&m_GLES);
        MetalBackEndService::Set(&m_Metal);
        s_GLSLCreated = 0;
    }
    void TearDown() override
    {
        // The services were given the addresses of this fixture's members, so they have to be
        // replaced before the fixture is destroyed.
        m_Previous.Reinstall();
        GfxDeviceTest::TearDown();
    }
    void SetRenderer(int renderer) { device->SetRendererForTests(static_cast<GfxDeviceRenderer>(renderer)); }

  private:
    class TestGLES : public NullGLESBackEndService
    {
      public:
        GpuProgram* CreateProgram(int type, const uint8_t* data, size_t size, GpuProgramCreationOutput& output) override
        {
            return CreateTestGLSL(type, data, size, output);
        }
        bool AcceptsProgramType(int type) override { return AcceptsTypes4And5(type); }
    };
    class TestMetal : public NullMetalBackEndService
    {
      public:
        GpuProgram* CreateProgram(int type, const uint8_t* data, size_t size) override
        {
            return CreateTestMetal(type, data, size);
        }
    };
    TestGLES m_GLES;
    TestMetal m_Metal;
    InstalledGfxBackEnds m_Previous;
};

TEST_F(GpuProgramTest, TypeCheckByRenderer)
{
    struct Case
    {
        int renderer;
        int type;
        // 0 goes with a type the renderer can take: type 4 on OpenGL ES 3 and type 24 on Metal
        // give 0 here, and both build a program in the creation test below.
        int expected;
    } cases[] = {
        {kGfxRendererNull, 0, 0},        {kGfxRendererNull, 24, 0},      {kGfxRendererNull, 100, 0},
        {kGfxRendererMetal, 24, 0},      {kGfxRendererMetal, 5, 1},      {kGfxRendererMetal, 20, 1},
        {kGfxRendererOpenGLES3x, 24, 1}, {kGfxRendererOpenGLES3x, 4, 0}, {kGfxRendererOpenGLES3x, 3, 1},
        {kGfxRendererOpenGLES3x, 13, 1}, {kGfxRendererOpenGLES3x, 0, 0}, {kGfxRendererOpenGLES3x, 26, 0},
        {kGfxRendererOpenGLES20, 5, 0},  {kGfxRendererOpenGLES20, 9, 1},
    };
    for (const Case& c : cases)
    {
        SetRenderer(c.renderer);
        EXPECT_EQ(CheckGpuProgramType(c.type), c.expected) << c.renderer << " " << c.type;
    }
}

TEST_F(GpuProgramTest, CreationRulesByTypeAndRenderer)
{
    struct Case
    {
        int renderer;
        int type;
        size_t size;
        int expectedKind; // 0: null
        // Separates a known type that is refused silently, such as 9 on Metal, from an
        // unrecognised one, such as 13, which must log once.
        bool logs;
    } cases[] = {
        {kGfxRendererOpenGLES3x, 4, 8, kGpuProgramKindGLSL, false},
        {kGfxRendererOpenGLES3x, 3, 8, 0, false}, // not accepted by the context: null, silently
        {kGfxRendererMetal, 4, 8, 0, false},
        {kGfxRendererMetal, 23, 0, kGpuProgramKindBase, false}, // empty vertex blob: the dummy program
        {kGfxRendererMetal, 24, 8, kGpuProgramKindMetal, false},
        {kGfxRendererOpenGLES3x, 23, 8, 0, false},
        {kGfxRendererMetal, 9, 8, 0, false},
        {kGfxRendererMetal, 20, 8, 0, false},
        {kGfxRendererMetal, 13, 8, 0, true},
        {kGfxRendererMetal, 26, 8, 0, true},
    };
    const uint8_t blob[8] = {};
    for (const Case& c : cases)
    {
        SetRenderer(c.renderer);
        log.Clear();
        GpuProgramCreationOutput output;
        // Marker values set before creation. The Metal fake never touches the output, so finding
        // 0x13 and 7 on the program shows that the creation path around it copied them over, for
        // the dummy program too.
        output.vertexInputChannelMask = 0x13;
        output.attributeLocations[3] = 7;
        GpuProgram* program = device->CreateGpuProgram(c.type, blob, c.size, output);
        EXPECT_EQ(program != nullptr, c.expectedKind != 0) << c.renderer << " " << c.type;
        if (program != nullptr)
        {
            EXPECT_EQ(program->GetKind(), c.expectedKind);
            EXPECT_TRUE(program->IsSupported());
            if (c.renderer == kGfxRendererMetal)
            {
                EXPECT_EQ(program->GetVertexInputChannelMask(), 0x13);
                EXPECT_EQ(program->GetAttributeLocation(3), 7);
            }
            device->DestroyGpuProgram(program);
        }
        EXPECT_EQ(log.Count("GpuProgram creation error: shader program type is unrecognised."), c.logs ? 1 : 0)
            << c.type;
    }
    // Of all the rows just the first may reach the OpenGL ES creator; types 3 and 23 must be
    // turned away before it.
    EXPECT_EQ(s_GLSLCreated, 1);
}

TEST(GpuProgramBase, ConstructionAndCreationOutput)
{
    GpuProgram program;
    EXPECT_EQ(program.GetStage(), -1);
    EXPECT_EQ(program.GetKind(), kGpuProgramKindBase);
    EXPECT_EQ(program.GetVertexInputChannelMask(), -1);
    EXPECT_EQ(program.GetAttributeLocation(13), -1);
    program.SetUnsupported(true);
    EXPECT_FALSE(program.IsSupported());

    GpuProgramCreationOutput output;
    EXPECT_EQ(output.parameters, nullptr);
    // The returned record and the one stored in the output are the same object, not two copies.
    GpuProgramParamRecord* first = CreateGpuProgramParameters(output);
    EXPECT_EQ(output.parameters, first);
    EXPECT_EQ(first->GetPreparedSize(), 0);
}

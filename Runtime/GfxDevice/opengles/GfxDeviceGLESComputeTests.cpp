// Compute on the OpenGL ES device (context level 3.1 and later): programs, dispatches
// writing storage buffers and images read back by the CPU, random-write targets, uniform
// size checks, buffer copies and counters.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"

#include "Runtime/GfxDevice/GfxComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"

using namespace glestest;

namespace
{
    // Fixture for tests that need a compute-capable context. Programs made through Compute are
    // collected and destroyed at tear-down, so a test can leave at a failed ASSERT without
    // cleaning up.
    class GLESComputeTest : public DeviceTest
    {
      protected:
        // The level is set in the constructor because it has to be in place before
        // DeviceTest::SetUp runs.
        GLESComputeTest() { m_DeviceLevel = kLevelES31; }
        void SetUp() override
        {
            DeviceTest::SetUp();
            // A skip or fatal failure in the base only returns from the base's SetUp, so it has to
            // be checked before this one goes on.
            if (IsSkipped() || HasFatalFailure())
                return;
            if (!GetGraphicsCapsGLES().hasCompute)
                GTEST_SKIP() << "no compute on this context";
        }
        void TearDown() override
        {
            // The device can be null when set-up was skipped or failed. The programs go first
            // because destroying them needs the device that the base then tears down.
            if (m_Device != nullptr)
                for (GfxComputeProgram*& p : m_ComputePrograms)
                    m_Device->DestroyComputeProgram(p);
            DeviceTest::TearDown();
        }
        // Returns null when compiling or linking fails, and only a program that was made is kept
        // for tear-down, so the failure tests can use it too.
        GfxComputeProgram* Compute(const char* source, const char* name = "test kernel")
        {
            GfxComputeProgram* p =
                m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source), name);
            if (p != nullptr)
                m_ComputePrograms.push_back(p);
            return p;
        }
        // The id is what the binding lists use to find the buffer, so a test must give different
        // ids to buffers that are alive together. The element stride is 4 bytes.
        GfxBuffer* Structured(uint32_t id, size_t size, const void* data = nullptr, uint32_t extraTarget = 0)
        {
            return MakeBuffer(kGfxBufferTargetStructured | extraTarget, data, size, 4, kGfxBufferModeImmutable, id);
        }
        std::vector<GfxComputeProgram*> m_ComputePrograms;
    };

    // Each group runs 8 invocations and each writes one element, so n groups along x fill 8 * n
    // elements. With _Offset at 7, element 3 becomes 3 * 3 + 7 = 16.
    const char* const kSquares = "#version 310 es\n"
                                 "layout(local_size_x = 8) in;\n"
                                 "layout(std430, binding = 0) buffer Data { uint values[]; };\n"
                                 "uniform uint _Offset;\n"
                                 "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * i + _Offset; }\n";

    TEST_F(GLESComputeTest, DispatchWritesAStorageBufferTheCPUReadsBack)
    {
        GfxComputeProgram* program = Compute(kSquares);
        ASSERT_NE(nullptr, program);
        GfxBuffer* buffer = Structured(501, 64 * 4);
        ASSERT_NE(nullptr, buffer);
        ComputeUniformGLES offset;
        // Base type 2 selects the unsigned setters. The shape keeps its defaults, and the 4 bytes
        // passed below are a single scalar.
        offset.baseType = 2;
        offset.location =
            m_Device->GetApi().gl.glGetUniformLocation(m_Device->GetComputeProgramName(program), "_Offset");
        const uint32_t seven = 7;
        m_Device->SetComputeUniformGLES(program, offset, 4, &seven);
        ComputeResourcesGLES resources;
        ComputeResourcesGLES::Written written;
        written.bufferID = 501;
        written.bindingWord = 0;
        resources.written.push_back(written);
        m_Device->UpdateComputeResourcesGLES(resources);
        // 8 groups of 8 invocations cover exactly the 64 elements of the buffer.
        m_Device->DispatchComputeProgram(program, 8, 1, 1);
        std::vector<uint32_t> values(64, 0);
        // The read-back issues the barrier that makes the shader's writes visible, so the test
        // needs none of its own.
        m_Device->GetComputeBufferData(buffer, values.data(), values.size() * 4, 0);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ(i * i + 7, values[i]) << i;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(GLESComputeTest, ReflectionReadsTheThreadGroupSizeAndTheStorageBlock)
    {
        GfxComputeProgram* program = Compute(kSquares);
        ASSERT_NE(nullptr, program);
        GpuProgramParamRecord parameters;
        uint32_t groupSize[3] = {};
        ASSERT_TRUE(m_Device->ReflectComputeProgramGLES(program, parameters, groupSize));
        // The kernel declares only local_size_x = 8; GLSL gives the undeclared y and z sizes the
        // value 1.
        EXPECT_EQ(8u, groupSize[0]);
        EXPECT_EQ(1u, groupSize[1]);
        EXPECT_EQ(1u, groupSize[2]);
        ASSERT_EQ(1u, parameters.GetBufferParams().size());
        EXPECT_EQ(ResolveShaderPropertyName("Data"), parameters.GetBufferParams()[0].nameID);
        EXPECT_EQ(0, parameters.GetBufferParams()[0].index);
        // A null program is refused before the outputs are touched.
        EXPECT_FALSE(m_Device->ReflectComputeProgramGLES(nullptr, parameters, groupSize));
    }

    // A kernel whose lists were resolved before keeps its entries and takes the program's
    // bindings (a texture the program lacks is dropped, a buffer without a counter loses its
    // counter words); its constant buffers and thread-group size always come from the program.
    TEST_F(GLESComputeTest, AResolvedKernelTakesTheProgramsBindingsAndConstantBuffers)
    {
        const char* const source = "#version 310 es\n"
                                   "layout(local_size_x = 4, local_size_y = 2) in;\n"
                                   "layout(binding = 3) uniform highp sampler2D _Tex;\n"
                                   "layout(std430, binding = 0) buffer Data { float values[]; };\n"
                                   "layout(std140) uniform Params { vec4 _Gain; };\n"
                                   "void main() { values[gl_LocalInvocationIndex] = "
                                   "textureLod(_Tex, vec2(0.5), 0.0).x * _Gain.x; }\n";
        GfxComputeProgram* program = Compute(source);
        ASSERT_NE(nullptr, program);
        // A fresh resolve of the same program supplies the expected bindings, so the test does not
        // have to assume which numbers reflection gives.
        ComputeProgramResources fresh;
        m_Device->ResolveComputeProgramResources(program, fresh);
        ASSERT_EQ(1u, fresh.textures.size());
        ASSERT_EQ(1u, fresh.outBuffers.size());
        ASSERT_EQ(1u, fresh.constantBuffers.size());

        const int32_t tex = ResolveShaderPropertyName("_Tex"), data = ResolveShaderPropertyName("Data");
        ComputeProgramResources resolved;
        resolved.resolved = true;
        // Each entry holds name, texture binding, sampler binding and dimension. The bindings 5, 7
        // and 9 are deliberately not the program's, so a value that was not replaced shows up. The
        // unknown texture stands first, so the one that stays has to move down when it is erased.
        resolved.textures = {{ResolveShaderPropertyName("_Gone"), 5, 5, 2}, {tex, 9, 9, 2}};
        // The {4, 4} are counter words for a block that has no counter in this program; both must
        // come back as -1.
        resolved.inBuffers = {{data, 7, -1, -1, {4, 4}}};
        // Constant buffers are rebuilt even for a resolved kernel, so this entry must give way to
        // Params.
        resolved.constantBuffers = {{ResolveShaderPropertyName("Stale"), 64, {}}};
        m_Device->ResolveComputeProgramResources(program, resolved);
        ASSERT_EQ(1u, resolved.textures.size()) << "the texture the program lacks is dropped";
        EXPECT_EQ(tex, resolved.textures[0].nameID);
        EXPECT_EQ(fresh.textures[0].bindPoint, resolved.textures[0].bindPoint);
        EXPECT_EQ(2, resolved.textures[0].texDimension) << "the stored dimension stays";
        ASSERT_EQ(1u, resolved.inBuffers.size());
        EXPECT_TRUE(resolved.outBuffers.empty()) << "a resolved list is not made again";
        // The block was entered as an input here, while the fresh resolve lists it as an output.
        // The binding must be the same either way.
        EXPECT_EQ(fresh.outBuffers[0].bindPoint, resolved.inBuffers[0].bindPoint);
        EXPECT_EQ(-1, resolved.inBuffers[0].platform[0]);
        EXPECT_EQ(-1, resolved.inBuffers[0].platform[1]);
        ASSERT_EQ(1u, resolved.constantBuffers.size());
        EXPECT_EQ(ResolveShaderPropertyName("Params"), resolved.constantBuffers[0].nameID);
        EXPECT_EQ(1u, resolved.constantBufferBindings.size());
        EXPECT_EQ(4u, resolved.threadGroupSize[0]);
        EXPECT_EQ(2u, resolved.threadGroupSize[1]);
    }

    // Covers both exits of program creation: the first source fails in the compiler, the second
    // passes it and fails in the linker, where the message must carry the kernel's name.
    TEST_F(GLESComputeTest, CompileAndLinkFailuresAnswerNull)
    {
        struct Case
        {
            const char* source;
            const char* message;
        } cases[] = {
            {"#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { undefinedThing = 1; }\n", "undefinedThing"},
            // No local size: compiles, does not link.
            {"#version 310 es\nvoid main() {}\n", "ERROR: Unable to link compute shader: broken kernel"},
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            EXPECT_EQ(nullptr, Compute(c.source, "broken kernel"));
            // The text may arrive as a log entry or only on the console, so either one counts.
            const bool found = log.CountContaining(c.message) > 0 || log.console().find(c.message) != std::string::npos;
            EXPECT_TRUE(found) << c.message << "\n" << log.console();
        }
    }

    TEST_F(GLESComputeTest, RandomWriteTargetIndicesAboveSevenWarnAndChangeNothing)
    {
        GfxBuffer* buffer = Structured(601, 16);
        TextureID texture;
        // This id needs no texture behind it, since setting a target only records the id.
        texture.m_ID = 9;
        // The steps run on one device, so each expected highest index depends on those before it.
        // 8 and -1 warn and leave it at 3, 7 raises it, and the final 0 does not lower it again.
        struct Step
        {
            int index;
            bool isBuffer;
            int highest;
            bool warns;
        } steps[] = {
            {3, false, 3, false}, {3, true, 3, false},  {8, false, 3, true},
            {-1, true, 3, true},  {7, false, 7, false}, {0, true, 7, false},
        };
        for (const Step& s : steps)
        {
            LogCapture log;
            if (s.isBuffer)
                m_Device->SetRandomWriteTargetBuffer(s.index, buffer);
            else
                m_Device->SetRandomWriteTargetTexture(s.index, texture);
            EXPECT_EQ(s.highest, m_Device->GetRandomWriteHighest()) << s.index;
            EXPECT_EQ(s.warns ? 1u : 0u, log.CountContaining("Random write target index out of bounds")) << s.index;
        }
        EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
        m_Device->ClearRandomWriteTargets();
        // Clearing brings the highest index back to -1, the value this query compares with.
        EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    }

    TEST_F(GLESComputeTest, UniformSizesAreCheckedAgainstTheParameterShape)
    {
        GfxComputeProgram* program = Compute("#version 310 es\nlayout(local_size_x = 1) in;\nuniform vec4 _Values[2];\n"
                                             "layout(std430, binding = 0) buffer Out { vec4 o[]; };\n"
                                             "void main() { o[0] = _Values[0]; o[1] = _Values[1]; }\n");
        ASSERT_NE(nullptr, program);
        GfxBuffer* out = Structured(701, 32);
        ComputeUniformGLES values;
        values.baseType = 0;
        // Four rows in one column describe a vec4, and two array elements make 8 expected scalars.
        values.rows = 4;
        values.columns = 1;
        values.arraySize = 2;
        values.location =
            m_Device->GetApi().gl.glGetUniformLocation(m_Device->GetComputeProgramName(program), "_Values[0]");
        // Given counts are bytes / 4: 40 gives 10 and warns but still sets, 24 gives 6 and is
        // refused, 32 gives exactly 8 and logs nothing.
        struct Case
        {
            size_t bytes;
            const char* message;
            bool set;
        } cases[] = {
            {40, "Trying to set uniform with 10 elements whereas only 8 were expected", true},
            {24, "Trying to set uniform with 6 elements whereas 8 were expected. Could not set uniform.", false},
            {32, nullptr, true},
        };
        // Ten floats, so the 40-byte case has real data behind its two surplus elements.
        float data[10];
        for (const Case& c : cases)
        {
            // The values depend on the case: 40 to 49 in the first, 32 to 41 in the last. A
            // uniform left over from an earlier case therefore cannot pass for the new one.
            for (int i = 0; i < 10; ++i)
                data[i] = float(c.bytes + i);
            LogCapture log;
            m_Device->SetComputeUniformGLES(program, values, c.bytes, data);
            if (c.message)
                EXPECT_EQ(1u, log.CountContaining(c.message)) << c.bytes;
            else
                EXPECT_TRUE(log.entries().empty()) << c.bytes;
            ComputeResourcesGLES resources;
            ComputeResourcesGLES::Written w;
            w.bufferID = 701;
            resources.written.push_back(w);
            m_Device->UpdateComputeResourcesGLES(resources);
            m_Device->DispatchComputeProgram(program, 1, 1, 1);
            float result[8] = {};
            m_Device->GetComputeBufferData(out, result, sizeof(result), 0);
            // Element i must equal data[i] for all 8 scalars, which shows that the surplus was cut
            // from the end. In the refused case only the message is checked.
            if (c.set)
            {
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(float(c.bytes + i), result[i]) << c.bytes << " element " << i;
            }
        }
    }

    // The 16-byte source reaches the buffer of the same size but not the 32-byte one, which must
    // still read as zeros. A partial copy would show up as 1, 2, 3, 4 in its first half.
    TEST_F(GLESComputeTest, BufferCopiesNeedEqualSizes)
    {
        const uint32_t source[4] = {1, 2, 3, 4};
        GfxBuffer* a = Structured(801, 16, source);
        GfxBuffer* same = Structured(802, 16);
        GfxBuffer* larger = Structured(803, 32);
        m_Device->CopyBuffer(a, same);
        m_Device->CopyBuffer(a, larger);
        uint32_t copied[4] = {}, untouched[8] = {};
        m_Device->GetComputeBufferData(same, copied, 16, 0);
        m_Device->GetComputeBufferData(larger, untouched, 32, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(source[i], copied[i]);
        for (uint32_t v : untouched)
            EXPECT_EQ(0u, v);
    }

    // The upload comes before the binding. SetComputeBufferData stamps the buffer's write epoch,
    // and the binding then records a storage use against that stamp, so the dispatch can issue
    // whatever barrier is due.
    TEST_F(GLESComputeTest, DataWrittenByTheCPUIsSeenByADispatch)
    {
        GfxComputeProgram* program = Compute("#version 310 es\nlayout(local_size_x = 4) in;\n"
                                             "layout(std430, binding = 1) buffer In { uint a[]; };\n"
                                             "layout(std430, binding = 2) buffer Out { uint b[]; };\n"
                                             "void main() { uint i = gl_GlobalInvocationID.x; b[i] = a[i] * 3u; }\n");
        ASSERT_NE(nullptr, program);
        GfxBuffer* input = Structured(901, 16);
        GfxBuffer* output = Structured(902, 16);
        const uint32_t values[4] = {5, 6, 7, 8};
        m_Device->SetComputeBufferData(input, values, 16, 0);
        ComputeResourcesGLES resources;
        // The three values are id, storage binding and counter word; -1 means that no counter is
        // bound.
        resources.readBuffers.push_back(ComputeResourcesGLES::Buffer{901, 1, -1});
        ComputeResourcesGLES::Written w;
        w.bufferID = 902;
        w.bindingWord = 2;
        resources.written.push_back(w);
        m_Device->UpdateComputeResourcesGLES(resources);
        m_Device->DispatchComputeProgram(program, 1, 1, 1);
        uint32_t result[4] = {};
        m_Device->GetComputeBufferData(output, result, 16, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(values[i] * 3, result[i]);
    }

    TEST_F(GLESComputeTest, IndirectDispatchReadsItsGroupCountFromARegisteredBuffer)
    {
        GfxComputeProgram* program = Compute(kSquares);
        ASSERT_NE(nullptr, program);
        GfxBuffer* buffer = Structured(1001, 64 * 4);
        // Three unsigned integers, the x, y and z group counts, in the layout GL reads for an
        // indirect dispatch.
        const uint32_t groups[3] = {2, 1, 1};
        GfxBuffer* args = Structured(1002, 12, groups, kGfxBufferTargetIndirectArgs);
        ComputeResourcesGLES resources;
        ComputeResourcesGLES::Written w;
        w.bufferID = 1001;
        resources.written.push_back(w);
        m_Device->UpdateComputeResourcesGLES(resources);
        m_Device->DispatchComputeProgramIndirect(program, args, 0);
        // Filled with ones so that the expected zeros beyond element 15 must come from the buffer
        // and not from an untouched destination.
        std::vector<uint32_t> values(64, 0xFFFFFFFFu);
        m_Device->GetComputeBufferData(buffer, values.data(), values.size() * 4, 0);
        // 2 groups of 8 write elements 0 to 15. _Offset was not set, and GL starts uniforms at 0,
        // so these are plain squares.
        for (uint32_t i = 0; i < 64; ++i)
            EXPECT_EQ(i < 16 ? i * i : 0u, values[i]) << i << ": two groups of eight";
    }

    TEST_F(GLESComputeTest, CounterValuesMoveBetweenBufferAndSharedSlot)
    {
        GfxBuffer* append = Structured(1101, 64, nullptr, kGfxBufferTargetAppend);
        GfxBuffer* destination = Structured(1102, 16);
        // The test relies on the append target giving the buffer a counter buffer of its own,
        // where the value lives before it has a slot.
        ASSERT_NE(nullptr, static_cast<BufferGLES*>(append)->GetCounterBuffer());
        m_Device->SetComputeBufferCounterValue(append, 5);
        // Binding the buffer with a counter at binding 0, offset 8 moves its value into the slot.
        ComputeResourcesGLES resources;
        // The low half of the counter word is binding 0 and the high half byte offset 8, so the
        // slot is 8 / 4 = 2.
        resources.readBuffers.push_back(ComputeResourcesGLES::Buffer{1101, 0, int64_t(uint64_t(8) << 32)});
        m_Device->UpdateComputeResourcesGLES(resources);
        EXPECT_EQ(2, static_cast<BufferGLES*>(append)->GetComputeState()->counterSlot);
        m_Device->SetComputeBufferCounterValue(append, 11);
        // The source is the shared buffer at byte 8. The destination offset of 4 bytes is the
        // second integer, hence result[1] below.
        m_Device->CopyComputeBufferCount(append, destination, 4);
        uint32_t result[4] = {};
        m_Device->GetComputeBufferData(destination, result, 16, 0);
        EXPECT_EQ(11u, result[1]) << "the value in the shared slot is the live one";
    }

    // A storage block whose atomic counter is named after it: the resolved program gives the
    // block the counter's binding and byte offset as its two platform values, and a dispatch's
    // bindings carrying them bind the buffer's counter into the shared counter buffer's slot.
    TEST_F(GLESComputeTest, AStorageBlocksCounterReachesTheBindingThroughItsPlatformValues)
    {
        const char* const source = "#version 310 es\n"
                                   "layout(local_size_x = 1) in;\n"
                                   "layout(std430, binding = 0) buffer Data { uint values[]; };\n"
                                   "layout(binding = 0, offset = 8) uniform atomic_uint Data_counter;\n"
                                   "void main() { values[atomicCounterIncrement(Data_counter)] = 7u; }\n";
        GfxComputeProgram* program = Compute(source);
        ASSERT_NE(nullptr, program);
        ComputeProgramResources resources;
        m_Device->ResolveComputeProgramResources(program, resources);
        ASSERT_EQ(1u, resources.outBuffers.size());
        EXPECT_EQ(ResolveShaderPropertyName("Data"), resources.outBuffers[0].nameID);
        EXPECT_EQ(0, resources.outBuffers[0].platform[0]) << "the counter's binding";
        EXPECT_EQ(8, resources.outBuffers[0].platform[1]) << "its byte offset";

        GfxBuffer* append = Structured(1201, 64, nullptr, kGfxBufferTargetAppend);
        ComputeResourceBindings bindings;
        bindings.randomWriteCount = 1;
        bindings.randomWriteBufferIDs[0] = 1201;
        bindings.randomWriteBinds[0] = 0;
        // The same pair the program reported above, packed by hand: binding 0 in the low half,
        // offset 8 in the high half.
        bindings.randomWritePlatformValues[0] = int64_t(uint64_t(8) << 32);
        // Set before the binding, so the zero is copied into the slot and the counter starts from
        // a known value.
        m_Device->SetComputeBufferCounterValue(append, 0);
        m_Device->SetComputeProgram(program);
        m_Device->UpdateComputeResources(bindings);
        EXPECT_EQ(2, static_cast<BufferGLES*>(append)->GetComputeState()->counterSlot);
        m_Device->DispatchComputeProgram(program, 3, 1, 1);
        // Three invocations each took the next index through the bound counter.
        GfxBuffer* count = Structured(1203, 16);
        m_Device->CopyComputeBufferCount(append, count, 0);
        uint32_t counted[4] = {};
        m_Device->GetComputeBufferData(count, counted, 16, 0);
        EXPECT_EQ(3u, counted[0]);
        uint32_t values[4] = {};
        m_Device->GetComputeBufferData(append, values, 16, 0);
        // atomicCounterIncrement returns the value before the increment, so the invocations write
        // elements 0, 1 and 2, in whatever order they run. Element 3 stays zero.
        EXPECT_EQ((std::vector<uint32_t>{7, 7, 7, 0}), std::vector<uint32_t>(values, values + 4));

        // Without platform values no counter is bound.
        GfxBuffer* plain = Structured(1202, 64, nullptr, kGfxBufferTargetAppend);
        bindings.randomWriteBufferIDs[0] = 1202;
        // -1 makes both halves of the counter word negative, and the binding returns before it
        // assigns a slot.
        bindings.randomWritePlatformValues[0] = -1;
        m_Device->UpdateComputeResources(bindings);
        EXPECT_EQ(-1, static_cast<BufferGLES*>(plain)->GetComputeState()->counterSlot);
    }

    // Turns the capability off on a live device to check that buffers are refused and that
    // constant-buffer ids come back as 0.
    TEST_F(GLESComputeTest, RandomWriteBuffersNeedCompute)
    {
        GetGraphicsCapsGLES().hasCompute = false;
        LogCapture log;
        GfxBufferDesc desc;
        desc.size = 16;
        desc.target = kGfxBufferTargetStructured;
        desc.bufferID = 1201;
        EXPECT_EQ(nullptr, m_Device->CreateBuffer(desc));
        EXPECT_NE(std::string::npos, log.console().find("needs compute support"));
        // Starting at 9 shows that the zeros were written by the call and were not there before.
        uint32_t ids[2] = {9, 9};
        const uint32_t sizes[2] = {16, 32};
        m_Device->CreateComputeConstantBuffers(2, sizes, ids);
        EXPECT_EQ(0u, ids[0]);
        EXPECT_EQ(0u, ids[1]);
        // The capabilities are shared state, so the flag has to be restored. The checks above are
        // EXPECTs, which do not leave the test early, so this line is still reached.
        GetGraphicsCapsGLES().hasCompute = true;
    }

    // An sRGB texture has no image format of its own: it binds through a plain-RGBA8 view of
    // itself, and without texture views it binds nothing at all.
    TEST_F(GLESComputeTest, AnSRGBImageBindsThroughAnRGBA8ViewOrNotAtAll)
    {
        const GLFunctionsGLES& gl = m_Device->GetApi().gl;
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        // Texture views can be made only of immutable storage, which is why the texture comes from
        // glTexStorage2D.
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_SRGB8_ALPHA8, 4, 4);
        TextureID id;
        id.m_ID = 7301;
        TextureGLES* record = TextureIdMapGLES::GetOrCreate(id.m_ID);
        ASSERT_NE(nullptr, record);
        record->name = name;
        record->target = GL_TEXTURE_2D;
        record->internalFormat = GL_SRGB8_ALPHA8;
        // Asks GL itself which texture sits on image unit 1, the unit named by the binding word
        // below; 0 means none.
        auto boundImage = [&gl]()
        {
            GLint bound = -1;
            gl.glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 1, &bound);
            return bound;
        };
        // The real capability is saved before it is turned off, and the view half of the test runs
        // only where the context supports it.
        const bool views = GetGraphicsCapsGLES().hasTextureView && gl.glTextureView != nullptr;
        ComputeResourcesGLES resources;
        ComputeResourcesGLES::Written image;
        image.texture = id;
        // Bit 31 marks an image in the written list; the remaining bits give unit 1.
        image.bindingWord = int32_t(0x80000001u);
        resources.written.push_back(image);

        GetGraphicsCapsGLES().hasTextureView = false;
        m_Device->UpdateComputeResourcesGLES(resources);
        EXPECT_EQ(0, boundImage()) << "no view, nothing bound";
        EXPECT_EQ(0u, record->viewName);
        // The binding returns before it records a use, so a refused image must not leave a barrier
        // pending.
        EXPECT_EQ(0u, m_Device->GetWriteTracker().pending & 0x20u);
        GetGraphicsCapsGLES().hasTextureView = views;
        if (views)
        {
            m_Device->UpdateComputeResourcesGLES(resources);
            ASSERT_NE(0u, record->viewName);
            EXPECT_EQ(GLint(record->viewName), boundImage());
            GLint format = 0;
            gl.glGetIntegeri_v(GL_IMAGE_BINDING_FORMAT, 1, &format);
            EXPECT_EQ(GLint(GL_RGBA8), format);
            // The test made the texture and its record by hand, so it also deletes the view, the
            // texture and the record itself.
            gl.glDeleteTextures(1, &record->viewName);
        }
        gl.glDeleteTextures(1, &name);
        TextureIdMapGLES::Remove(id.m_ID);
    }

    // Two append buffers whose counters share one offset in successive dispatches: the second
    // takes the slot only after the first's counter went home to its own counter buffer.
    TEST_F(GLESComputeTest, ASecondCounterAtTheSameOffsetSendsTheFirstHome)
    {
        GfxComputeProgram* program = Compute("#version 310 es\nlayout(local_size_x = 1) in;\n"
                                             "layout(binding = 0, offset = 12) uniform atomic_uint counter;\n"
                                             "void main() { atomicCounterIncrement(counter); }\n");
        ASSERT_NE(nullptr, program);
        GfxBuffer* first = Structured(1301, 64, nullptr, kGfxBufferTargetAppend);
        GfxBuffer* second = Structured(1302, 64, nullptr, kGfxBufferTargetAppend);
        GfxBuffer* count = Structured(1303, 16);
        auto bindCounter = [this](uint32_t id)
        {
            ComputeResourcesGLES resources;
            // Byte offset 12 is slot 12 / 4 = 3 for both buffers, which forces them to compete for
            // it.
            resources.readBuffers.push_back(ComputeResourcesGLES::Buffer{id, 0, int64_t(uint64_t(12) << 32)});
            m_Device->UpdateComputeResourcesGLES(resources);
        };
        m_Device->SetComputeBufferCounterValue(first, 9);
        m_Device->SetComputeBufferCounterValue(second, 4);
        bindCounter(1301);
        const ComputeBufferStateGLES* firstState = static_cast<BufferGLES*>(first)->GetComputeState();
        ASSERT_EQ(3, firstState->counterSlot);
        // The increments land in the shared slot only.
        m_Device->DispatchComputeProgram(program, 5, 1, 1);

        bindCounter(1302);
        // -1 shows that the first buffer lost its slot, so its count is now read from its own
        // counter buffer.
        EXPECT_EQ(-1, firstState->counterSlot);
        EXPECT_EQ(3, static_cast<BufferGLES*>(second)->GetComputeState()->counterSlot);
        uint32_t counted[4] = {};
        // The two copies take different paths: the first reads the buffer's own counter buffer,
        // the second the shared slot. They land at bytes 0 and 4, the first two integers of the
        // result.
        m_Device->CopyComputeBufferCount(first, count, 0);
        m_Device->CopyComputeBufferCount(second, count, 4);
        m_Device->GetComputeBufferData(count, counted, 16, 0);
        EXPECT_EQ(14u, counted[0]) << "the first's incremented value went home";
        EXPECT_EQ(4u, counted[1]) << "the second brought its own value into the slot";
    }

    // A dispatch flushes the storage barrier a shader write left pending, but not the
    // indirect-argument one: a dispatch reads no draw arguments, the next indirect draw does.
    TEST_F(GLESComputeTest, ADispatchFlushesStorageBarriersAndKeepsTheCommandOnePending)
    {
        GfxComputeProgram* program = Compute(kSquares);
        ASSERT_NE(nullptr, program);
        // The buffer has both targets, so one binding of it records a storage use and an
        // indirect-argument use together.
        ASSERT_NE(nullptr, MakeBuffer(kGfxBufferTargetStructured | kGfxBufferTargetIndirectArgs, nullptr, 64 * 4, 4,
                                      kGfxBufferModeImmutable, 1401));
        ComputeResourcesGLES write;
        ComputeResourcesGLES::Written w;
        w.bufferID = 1401;
        w.bindingWord = 0;
        write.written.push_back(w);
        m_Device->UpdateComputeResourcesGLES(write);
        // This dispatch carries out the write that the binding above announced. Without it there
        // would be no shader write for the next binding to wait for.
        m_Device->DispatchComputeProgram(program, 8, 1, 1);

        ComputeResourcesGLES read;
        read.readBuffers.push_back(ComputeResourcesGLES::Buffer{1401, 0, -1});
        m_Device->UpdateComputeResourcesGLES(read);
        GpuWriteTrackerGLES& writes = m_Device->GetWriteTracker();
        // Binding for reading after the shader write leaves both bits pending, 0x2000 and 0x40,
        // before any flush.
        EXPECT_EQ(0x2040u, writes.pending & 0x2040u);
        // The dispatch flushes only the bits in its allowed mask, which contains 0x2000 but not
        // 0x40.
        m_Device->DispatchComputeProgram(program, 8, 1, 1);
        EXPECT_EQ(0u, writes.pending & 0x2000u) << "issued through the dispatch's flush";
        EXPECT_EQ(0x40u, writes.pending & 0x40u) << "still pending for the next indirect draw";
    }

} // namespace

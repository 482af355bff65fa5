#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GfxComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Shaders/ComputeShaderFuzzHarness.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace
{
    ComputeShaderResource Resource(const char* name, int bindPoint, int dimension = -1)
    {
        ComputeShaderResource r;
        r.name = FastPropertyName(name);
        r.bindPoint = bindPoint;
        r.texDimension = dimension;
        return r;
    }

    // One variant for the null device: kernel "Fill" writing "Result" (output 0) and reading
    // "Params" (constant buffer 0: "_Scale" float at 0, "_Tint" vector at 16).
    ComputeShaderVariant FillVariant(int renderer = kGfxRendererNull, int level = 0)
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = renderer;
        variant.targetLevel = level;
        variant.resourcesResolved = true;
        ComputeShaderKernel kernel;
        kernel.name = FastPropertyName("Fill");
        kernel.cbs.push_back(Resource("Params", 0));
        kernel.outBuffers.push_back(Resource("Result", 0, 2));
        const char code[] = "kernel code";
        kernel.code.assign(code, code + sizeof(code) - 1);
        kernel.threadGroupSize[0] = 8;
        kernel.threadGroupSize[1] = 8;
        kernel.threadGroupSize[2] = 1;
        variant.kernels.push_back(kernel);
        ComputeShaderCB cb;
        cb.name = FastPropertyName("Params");
        cb.byteSize = 32;
        ComputeShaderParamRecord scale;
        scale.name = FastPropertyName("_Scale");
        scale.rowCount = 1;
        scale.colCount = 1;
        ComputeShaderParamRecord tint;
        tint.name = FastPropertyName("_Tint");
        tint.offset = 16;
        tint.rowCount = 1;
        tint.colCount = 4;
        cb.params = {scale, tint};
        variant.constantBuffers.push_back(cb);
        return variant;
    }

    // The recording device with programs that exist (the null device makes none).
    class ComputeRecorder : public GfxDeviceRecorder
    {
      public:
        GfxComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override
        {
            GfxDeviceRecorder::CreateComputeProgram(code, size, name);
            static int s_Program;
            return reinterpret_cast<GfxComputeProgram*>(&s_Program);
        }
        void UpdateComputeResources(const ComputeResourceBindings& bindings) override
        {
            GfxDeviceRecorder::UpdateComputeResources(bindings);
            lastBindings = bindings;
        }
        void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, uint64_t dataSize,
                                          const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                          const int32_t* bindPoints) override
        {
            GfxDeviceRecorder::UpdateComputeConstantBuffers(count, ids, dirtyMask, dataSize, data, sizes, offsets,
                                                            bindPoints);
            lastDataSize = dataSize;
            lastConstantBuffers.clear();
            for (int i = 0; i < count; ++i)
                lastConstantBuffers.push_back({ids[i], sizes[i], offsets[i], bindPoints[i]});
            lastDirtyMask = dirtyMask;
        }
        struct ConstantBufferBinding
        {
            uint32_t id, size, offset;
            int32_t bindPoint;
        };
        ComputeResourceBindings lastBindings;
        std::vector<ConstantBufferBinding> lastConstantBuffers;
        uint32_t lastDirtyMask = 0;
        uint64_t lastDataSize = 0;
    };

    class ComputeShaderTest : public shadertest::ShaderTest
    {
      protected:
        void SetUp() override
        {
            ShaderTest::SetUp();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            m_Previous = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            m_ShaderCaps = GetGraphicsCaps().shaderCaps;
            m_Level = GetGraphicsCaps().glesLevel;
            GetGraphicsCaps().shaderCaps |= 1u << 14;
        }
        void TearDown() override
        {
            for (ComputeShader* shader : m_Shaders)
                Object::DestroyAndFree(shader);
            GetGraphicsCaps().shaderCaps = m_ShaderCaps;
            GetGraphicsCaps().glesLevel = m_Level;
            SetRealGfxDevice(nullptr);
            SetGfxDevice(m_Previous);
            ShaderTest::TearDown();
        }
        ComputeShader* Make(std::vector<ComputeShaderVariant> variants, const char* name = "Test Compute")
        {
            ComputeShader* shader = Object::Produce<ComputeShader>();
            m_Shaders.push_back(shader);
            shader->SetName(name);
            shader->GetVariants() = std::move(variants);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            return shader;
        }
        bool Logged(const char* prefix) const
        {
            for (const std::string& line : m_Device.GetOperations())
                if (line.rfind(prefix, 0) == 0)
                    return true;
            return false;
        }

        ComputeRecorder m_Device;
        GfxDevice* m_Previous = nullptr;
        uint32_t m_ShaderCaps = 0;
        int32_t m_Level = 0;
        std::vector<ComputeShader*> m_Shaders;
        GfxLogCapture m_Log;
    };

    // The stored form reads back as written through the stream and through the type tree; a
    // resource read from a file has -1 platform values.
    TEST_F(ComputeShaderTest, StoredFormRoundTrips)
    {
        ComputeShader* source = Make({FillVariant(), FillVariant(kGfxRendererMetal)});
        source->GetVariants()[0].kernels[0].outBuffers[0].platform[0] = 7;
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*source, bytes);
        for (uint32_t flags : {0u})
        {
            ComputeShader* copy = Object::Produce<ComputeShader>();
            m_Shaders.push_back(copy);
            ReadObjectFromVector(*copy, bytes, flags);
            ASSERT_EQ(copy->GetVariants().size(), 2u) << flags;
            const ComputeShaderKernel& kernel = copy->GetVariants()[0].kernels.at(0);
            EXPECT_EQ(kernel.name, FastPropertyName("Fill"));
            EXPECT_EQ(std::string(kernel.code.begin(), kernel.code.end()), "kernel code");
            EXPECT_EQ(kernel.threadGroupSize[0], 8u);
            EXPECT_EQ(kernel.threadGroupSize[2], 1u);
            EXPECT_EQ(kernel.outBuffers.at(0).platform[0], -1);
            EXPECT_EQ(copy->GetVariants()[0].constantBuffers.at(0).params.at(1).offset, 16);
            EXPECT_EQ(copy->GetVariants()[1].targetRenderer, int(kGfxRendererMetal));
        }
    }

    // The stored tree names the thread-group sizes a fixed-size list of unsigned ints, and
    // data stored under that tree reads back through it.
    TEST_F(ComputeShaderTest, TheThreadGroupSizeIsStoredAsAStaticVector)
    {
        ComputeShader* source = Make({FillVariant()});
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(source, 0, tree));
        std::function<TypeTreeIterator(TypeTreeIterator)> find = [&](TypeTreeIterator node)
        {
            for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
            {
                if (std::string(c.Name()) == "threadGroupSize")
                    return c;
                TypeTreeIterator inner = find(c);
                if (!inner.IsNull())
                    return inner;
            }
            return TypeTreeIterator();
        };
        const TypeTreeIterator sizes = find(tree.Root());
        ASSERT_FALSE(sizes.IsNull());
        EXPECT_STREQ("staticvector", sizes.Type());
        const TypeTreeIterator array = sizes.Children();
        ASSERT_FALSE(array.IsNull());
        EXPECT_STREQ("Array", array.Type());
        const TypeTreeIterator element = array.Children().Next();
        ASSERT_FALSE(element.IsNull());
        EXPECT_STREQ("data", element.Name());
        EXPECT_STREQ("unsigned int", element.Type());

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*source, bytes);
        ComputeShader* copy = Object::Produce<ComputeShader>();
        m_Shaders.push_back(copy);
        MemoryCacheReader reader(bytes);
        SafeBinaryRead read;
        read.Init(tree.Root(), 0, bytes.size(), 0).InitRead(reader, 0, bytes.size());
        read.BeginTransfer(CommonString(Base), "ComputeShader", nullptr, false);
        copy->VirtualRedirectTransfer(read);
        read.EndTransfer();
        ASSERT_EQ(copy->GetVariants().size(), 1u);
        const uint32_t* groups = copy->GetVariants()[0].kernels.at(0).threadGroupSize;
        EXPECT_EQ(groups[0], 8u);
        EXPECT_EQ(groups[1], 8u);
        EXPECT_EQ(groups[2], 1u);
    }

    // Stored records that do not fit together leave the asset without kernels, after one error
    // naming the problem; nothing of it is kept.
    TEST_F(ComputeShaderTest, InconsistentStoredRecordsLeaveNoKernels)
    {
        struct Case
        {
            const char* name;
            std::function<void(ComputeShaderVariant&)> damage;
            const char* message;
        };
        const Case cases[] = {
            {"seventeen constant buffers",
             [](ComputeShaderVariant& v) { v.constantBuffers.resize(17, v.constantBuffers[0]); },
             "17 constant buffers, more than the 16 supported"},
            {"output bind point past the limit",
             [](ComputeShaderVariant& v) { v.kernels[0].outBuffers[0].bindPoint = 8; },
             "binds outputs 'Result' at 8, outside 0..7"},
            {"negative bind point when resolved", [](ComputeShaderVariant& v) { v.kernels[0].cbs[0].bindPoint = -1; },
             "binds constant buffers 'Params' at -1"},
            {"parameter past its buffer", [](ComputeShaderVariant& v) { v.constantBuffers[0].params[1].offset = 20; },
             "parameter '_Tint' lies outside constant buffer 'Params'"},
            {"huge thread group", [](ComputeShaderVariant& v) { v.kernels[0].threadGroupSize[0] = 5000; },
             "thread group of 5000"},
        };
        for (const Case& c : cases)
        {
            ComputeShaderVariant variant = FillVariant();
            c.damage(variant);
            m_Log.Clear();
            ComputeShader* shader = Make({variant}, c.name);
            EXPECT_EQ(m_Log.Count(c.message), 1) << c.name;
            EXPECT_EQ(m_Log.Count("is not valid"), 1) << c.name;
            EXPECT_EQ(shader->GetKernelCount(), 0) << c.name;
            EXPECT_FALSE(Logged("CreateComputeProgram")) << c.name;
            m_Device.ClearLog();
        }
        // The undamaged variant loads its kernel.
        m_Log.Clear();
        EXPECT_EQ(Make({FillVariant()})->GetKernelCount(), 1);
        EXPECT_EQ(m_Log.Count("is not valid"), 0);
    }

    // A kernel with more resources of a kind than the device takes keeps working: each list
    // over its limit is named in an error at every build, and only the first entries up to the
    // limit are bound.
    TEST_F(ComputeShaderTest, ListsOverTheirLimitsAreNamedAndClamped)
    {
        struct Case
        {
            const char* what;
            std::function<void(ComputeShaderKernel&)> grow;
            const char* message;
            // What the dispatch hands the device of that kind, and the limit.
            std::function<size_t(const ComputeRecorder&)> bound;
            size_t limit;
        };
        auto named = [](const char* prefix, int i) { return std::string(prefix) + std::to_string(i); };
        const Case cases[] = {
            {"constant buffers", [](ComputeShaderKernel& k) { k.cbs.resize(17, k.cbs[0]); },
             "There are more constant buffers (17) than the maximum supported (16) in ComputeShader 'Over' kernel "
             "'Fill'.",
             [](const ComputeRecorder& d) { return d.lastConstantBuffers.size(); }, 1},
            {"textures",
             [&](ComputeShaderKernel& k)
             {
                 for (int i = 0; i < 65; ++i)
                     k.textures.push_back(Resource(named("_T", i).c_str(), i % 64));
             },
             "There are more textures (65) than the maximum supported (64) in ComputeShader 'Over' kernel 'Fill'.",
             [](const ComputeRecorder& d) { return size_t(d.lastBindings.textureCount); }, 64},
            {"samplers",
             [](ComputeShaderKernel& k) {
                 k.builtinSamplers.resize(33, ComputeShaderBuiltinSampler{0x10u, 0});
             },
             "There are more texture samplers (33) than the maximum supported (32) in ComputeShader 'Over' kernel "
             "'Fill'.",
             [](const ComputeRecorder& d) { return size_t(d.lastBindings.builtinSamplerCount); }, 32},
            {"buffers",
             [&](ComputeShaderKernel& k)
             {
                 for (int i = 0; i < 33; ++i)
                     k.inBuffers.push_back(Resource(named("_B", i).c_str(), i % 32));
             },
             "There are more buffers (33) than the maximum supported (32) in ComputeShader 'Over' kernel 'Fill'.",
             [](const ComputeRecorder& d) { return size_t(d.lastBindings.bufferCount); }, 32},
            {"outputs",
             [&](ComputeShaderKernel& k)
             {
                 k.outBuffers.clear();
                 for (int i = 0; i < 9; ++i)
                     k.outBuffers.push_back(Resource(named("_O", i).c_str(), i % 8));
             },
             "There are more uavs (9) than the maximum supported (8) in ComputeShader 'Over' kernel 'Fill'.",
             [](const ComputeRecorder& d) { return size_t(d.lastBindings.randomWriteCount); }, 8},
        };
        for (const Case& c : cases)
        {
            ComputeShaderVariant variant = FillVariant();
            c.grow(variant.kernels[0]);
            m_Log.Clear();
            ComputeShader* shader = Make({variant}, "Over");
            EXPECT_EQ(m_Log.Count(c.message), 1) << c.what;
            EXPECT_EQ(m_Log.Count("is not valid"), 0) << c.what;
            ASSERT_EQ(shader->GetKernelCount(), 1) << c.what;
            for (int i = 0; i < 65; ++i)
            {
                shader->SetTexture(0, FastPropertyName(named("_T", i).c_str()), 100 + i, 2, 0, false, false);
                shader->SetBuffer(0, FastPropertyName(named("_B", i).c_str()), 200 + i, false);
                shader->SetBuffer(0, FastPropertyName(named("_O", i).c_str()), 300 + i, false);
            }
            shader->SetBuffer(0, FastPropertyName("Result"), 9, false);
            ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr)) << c.what;
            EXPECT_EQ(c.bound(m_Device), c.limit) << c.what;
            // A second build names the list again.
            m_Log.Clear();
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(m_Log.Count(c.message), 1) << c.what;
        }
    }

    // The variant of a renderer: the exact OpenGL ES level, else (for the device's own renderer)
    // the highest lower level of its family; another renderer takes its first variant whatever
    // its level; none is -1, and the shader then appends an empty variant (no kernels).
    TEST_F(ComputeShaderTest, VariantChoice)
    {
        struct Case
        {
            const char* name;
            std::vector<std::pair<int, int>> variants; // renderer, level
            int renderer, level;
            bool fallback;
            int expected;
        };
        const Case cases[] = {
            {"fallback to the highest lower level", {{11, 1}, {11, 2}}, 11, 3, true, 1},
            {"exact level wins", {{11, 2}, {11, 3}, {11, 1}}, 11, 3, true, 1},
            {"equal levels: the first", {{11, 2}, {11, 2}}, 11, 3, true, 0},
            {"only a higher level", {{11, 4}}, 11, 3, true, -1},
            {"desktop levels are another family", {{17, 7}}, 17, 3, true, -1},
            {"desktop falls back among desktop levels", {{17, 3}, {17, 7}}, 17, 9, true, 1},
            {"explicit renderer, no fallback", {{11, 2}}, 11, 3, false, -1},
            {"metal ignores the level", {{17, 0}, {16, 9}, {16, 1}}, 16, 0, false, 1},
        };
        for (const Case& c : cases)
        {
            std::vector<ComputeShaderVariant> variants;
            for (auto [renderer, level] : c.variants)
            {
                ComputeShaderVariant v;
                v.targetRenderer = renderer;
                v.targetLevel = level;
                variants.push_back(v);
            }
            EXPECT_EQ(ChooseComputeShaderVariant(variants, c.renderer, c.level, c.fallback), c.expected) << c.name;
        }
        // No variant for the device: an empty one is appended, and found again the next time.
        ComputeShader* shader = Make({FillVariant(kGfxRendererMetal)});
        EXPECT_EQ(shader->GetKernelCount(), 0);
        EXPECT_EQ(shader->GetVariants().size(), 2u);
        shader->GetCompatibleVariant(ComputeShader::kRendererOfDevice, 0);
        EXPECT_EQ(shader->GetVariants().size(), 2u);
    }

    // Values set by name land in the constant-buffer block and mark it dirty only when they
    // change; a dispatch uploads and binds, then clears the dirty bits of the buffers it used.
    TEST_F(ComputeShaderTest, ValuesAndDispatch)
    {
        ComputeShader* shader = Make({FillVariant()});
        ASSERT_EQ(shader->GetKernelCount(), 1);
        EXPECT_EQ(shader->FindKernel(FastPropertyName("Fill")), 0);
        EXPECT_EQ(shader->FindKernel(FastPropertyName("Missing")), -1);
        EXPECT_EQ(m_Log.Count("Kernel 'Missing' not found"), 1);
        const float scale = 2.5f;
        const float tint[4] = {1, 0, 0, 1};
        EXPECT_TRUE(shader->SetValueParam(FastPropertyName("_Scale"), 4, &scale, false));
        EXPECT_TRUE(shader->SetValueParam(FastPropertyName("_Tint"), 16, tint, false));
        float stored[8];
        std::memcpy(stored, shader->GetConstantBufferBlock().data(), sizeof(stored));
        EXPECT_EQ(stored[0], 2.5f);
        EXPECT_EQ(stored[4], 1.0f);
        // Unbound output: the dispatch fails before anything is bound or dispatched.
        m_Device.ClearLog();
        EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1, nullptr));
        EXPECT_EQ(m_Log.Count("Property (Result) at kernel index (0) is not set"), 1);
        EXPECT_FALSE(Logged("DispatchComputeProgram"));
        // An output texture without random-write usage is refused.
        EXPECT_FALSE(shader->SetTexture(0, FastPropertyName("Result"), 44, 2, 0, false, true));
        EXPECT_TRUE(shader->SetTexture(0, FastPropertyName("Result"), 44, 2, 0, false, false));
        EXPECT_FALSE(shader->SetTexture(3, FastPropertyName("Result"), 44, 2, 0, false, false));
        struct Groups
        {
            int x, y, z;
            bool dispatched;
            const char* message;
        } groups[] = {
            {0, 1, 1, false, "Thread group size must be above zero"},
            {65536, 1, 1, false, "Maximum allowed thread group count is 65535."},
            {65535, 1, 1, true, nullptr},
            {2, 2, 1, true, nullptr},
        };
        for (const Groups& g : groups)
        {
            m_Device.ClearLog();
            m_Log.Clear();
            EXPECT_EQ(shader->Dispatch(0, g.x, g.y, g.z, nullptr), g.dispatched) << g.x;
            EXPECT_EQ(Logged("DispatchComputeProgram"), g.dispatched) << g.x;
            EXPECT_TRUE(Logged("UpdateComputeConstantBuffers")) << g.x;
            if (g.message != nullptr)
            {
                EXPECT_EQ(m_Log.Count(g.message), 1) << g.x;
            }
        }
        EXPECT_EQ(shader->GetDirtyMask(), 0u);
        // An indirect dispatch reads three group counts at its offset: an offset off a word
        // or whose counts would end past the 16-byte buffer is refused before the device
        // could read there.
        ComputeBuffer arguments(4, 4, kComputeBufferIndirectArguments, 0);
        const struct
        {
            uint32_t offset;
            bool dispatched;
        } offsets[] = {{0, true}, {4, true}, {2, false}, {8, false}, {16, false}, {0xFFFFFFF0u, false}};
        for (const auto& o : offsets)
        {
            m_Device.ClearLog();
            m_Log.Clear();
            EXPECT_EQ(shader->DispatchIndirect(0, arguments, o.offset, nullptr), o.dispatched) << o.offset;
            EXPECT_EQ(Logged("DispatchComputeProgramIndirect"), o.dispatched) << o.offset;
            EXPECT_EQ(m_Log.Count("Indirect dispatch arguments at offset"), o.dispatched ? 0 : 1) << o.offset;
        }
        // The same bytes again leave the buffer clean; a change marks it.
        shader->SetValueParam(FastPropertyName("_Scale"), 4, &scale, false);
        EXPECT_EQ(shader->GetDirtyMask(), 0u);
        const float other = 3.0f;
        shader->SetValueParam(FastPropertyName("_Scale"), 4, &other, false);
        EXPECT_EQ(shader->GetDirtyMask(), 1u);
    }

    // A kernel at each limit hands the device every texture, buffer and output it holds, in
    // order, with their bind points.
    TEST_F(ComputeShaderTest, AKernelAtItsLimitsBindsEveryResource)
    {
        ComputeShaderVariant variant = FillVariant();
        ComputeShaderKernel& kernel = variant.kernels[0];
        kernel.outBuffers.clear();
        auto name = [](const char* prefix, int i) { return std::string(prefix) + std::to_string(i); };
        // Every third texture a cube: each keeps its own dimension.
        auto dimensionOf = [](int i) { return i % 3 == 2 ? 4 : 2; };
        for (int i = 0; i < ComputeShader::kMaxTextures; ++i)
        {
            kernel.textures.push_back(Resource(name("_Tex", i).c_str(), i, dimensionOf(i)));
            kernel.textures.back().samplerBindPoint = i;
        }
        for (int i = 0; i < ComputeShader::kMaxInBuffers; ++i)
            kernel.inBuffers.push_back(Resource(name("_In", i).c_str(), i));
        for (int i = 0; i < ComputeShader::kMaxOutputs; ++i)
            kernel.outBuffers.push_back(Resource(name("_Out", i).c_str(), i, 2));
        ComputeShader* shader = Make({variant});
        ASSERT_EQ(shader->GetKernelCount(), 1);
        for (int i = 0; i < ComputeShader::kMaxTextures; ++i)
            shader->SetTexture(0, FastPropertyName(name("_Tex", i).c_str()), 100 + i, dimensionOf(i), 0, false, false);
        for (int i = 0; i < ComputeShader::kMaxInBuffers; ++i)
            shader->SetBuffer(0, FastPropertyName(name("_In", i).c_str()), 200 + i, false);
        for (int i = 0; i < ComputeShader::kMaxOutputs; ++i)
            shader->SetBuffer(0, FastPropertyName(name("_Out", i).c_str()), 300 + i, false);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
        const ComputeResourceBindings& bound = m_Device.lastBindings;
        ASSERT_EQ(bound.textureCount, uint32_t(ComputeShader::kMaxTextures));
        for (uint32_t i = 0; i < bound.textureCount; ++i)
        {
            EXPECT_EQ(bound.textureIDs[i], 100 + i) << i;
            EXPECT_EQ(bound.textureUnits[i], i) << i;
            EXPECT_EQ(bound.samplerUnits[i], i) << i;
            EXPECT_EQ(bound.textureDimensions[i], dimensionOf(int(i))) << i;
        }
        ASSERT_EQ(bound.bufferCount, uint32_t(ComputeShader::kMaxInBuffers));
        for (uint32_t i = 0; i < bound.bufferCount; ++i)
        {
            EXPECT_EQ(bound.bufferIDs[i], 200 + i) << i;
            EXPECT_EQ(bound.bufferIndices[i], i) << i;
        }
        ASSERT_EQ(bound.randomWriteCount, uint32_t(ComputeShader::kMaxOutputs));
        for (uint32_t i = 0; i < bound.randomWriteCount; ++i)
        {
            EXPECT_EQ(bound.randomWriteBufferIDs[i], 300 + i) << i;
            EXPECT_EQ(bound.randomWriteBinds[i], i) << i;
        }
    }

    // On an OpenGL ES device the constant buffers are the program's, also for a variant
    // whose bindings were resolved when it was built: the stored layouts give way to the
    // ones the device reflects, and the bindings the device gives are kept.
    TEST_F(ComputeShaderTest, AnOpenGLDeviceGivesEvenAResolvedVariantItsConstantBuffers)
    {
        struct Reflecting : ComputeRecorder
        {
            void ResolveComputeProgramResources(GfxComputeProgram*, ComputeProgramResources& r) override
            {
                const int32_t gain = FastPropertyName("_Gain").index;
                r.constantBuffers = {{FastPropertyName("Reflected").index, 16, {{gain, 0, 0, 0, 1, 4}}}};
                r.constantBufferBindings = {{FastPropertyName("Reflected").index, 2}};
                r.outBuffers[0].bindPoint = 5;
            }
        } device;
        device.SetRendererForTests(kGfxRendererOpenGLES3x);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GetGraphicsCaps().glesLevel = 3;
        ComputeShader* shader = Make({FillVariant(kGfxRendererOpenGLES3x, 3)});
        const ComputeShaderVariant& variant = shader->GetVariants()[0];
        ASSERT_EQ(variant.constantBuffers.size(), 1u);
        EXPECT_EQ(variant.constantBuffers[0].name, FastPropertyName("Reflected"));
        ASSERT_EQ(variant.kernels[0].cbs.size(), 1u);
        EXPECT_EQ(variant.kernels[0].cbs[0].bindPoint, 2);
        EXPECT_EQ(variant.kernels[0].outBuffers[0].bindPoint, 5);
        EXPECT_EQ(variant.kernels[0].outBuffers[0].texDimension, 2);
        const float gain[4] = {1, 2, 3, 4};
        shader->SetValueParam(FastPropertyName("_Gain"), 16, gain, false);
        EXPECT_EQ(0, std::memcmp(shader->GetConstantBufferBlock().data(), gain, 16));
        Object::DestroyAndFree(shader);
        m_Shaders.pop_back();
        SetRealGfxDevice(&m_Device);
        SetGfxDevice(&m_Device);
    }

    // The values a device gave a buffer when it resolved the program (the OpenGL ES device: its
    // counter binding and offset) reach the device with each dispatch, the first in the low half;
    // a buffer without them hands on -1. A texture bound to an output hands on its dimension, and
    // the kernel's built-in samplers their words and units.
    TEST_F(ComputeShaderTest, ResolvedPlatformValuesReachTheDeviceWithEachDispatch)
    {
        ComputeShaderVariant variant = FillVariant();
        ComputeShaderKernel& kernel = variant.kernels[0];
        kernel.inBuffers.push_back(Resource("_Counted", 1));
        kernel.inBuffers.back().platform[0] = 3;
        kernel.inBuffers.back().platform[1] = 8;
        kernel.inBuffers.push_back(Resource("_Plain", 2));
        kernel.outBuffers.push_back(Resource("_Appended", 1));
        kernel.outBuffers.back().platform[0] = 0;
        kernel.outBuffers.back().platform[1] = 4;
        kernel.outBuffers.push_back(Resource("_Image", 2, 3));
        kernel.builtinSamplers.push_back({0x1234u, 5});
        kernel.builtinSamplers.push_back({0x5678u, 6});
        ComputeShader* shader = Make({variant});
        shader->SetBuffer(0, FastPropertyName("Result"), 10, false);
        shader->SetBuffer(0, FastPropertyName("_Counted"), 11, false);
        shader->SetBuffer(0, FastPropertyName("_Plain"), 12, false);
        shader->SetBuffer(0, FastPropertyName("_Appended"), 13, false);
        shader->SetTexture(0, FastPropertyName("_Image"), 14, 3, 0, false, false);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
        const ComputeResourceBindings& bound = m_Device.lastBindings;
        ASSERT_EQ(bound.bufferCount, 2u);
        EXPECT_EQ(bound.bufferPlatformValues[0], int64_t(3) | (int64_t(8) << 32));
        EXPECT_EQ(bound.bufferPlatformValues[1], -1);
        ASSERT_EQ(bound.randomWriteCount, 3u);
        EXPECT_EQ(bound.randomWritePlatformValues[0], -1) << "Result";
        EXPECT_EQ(bound.randomWritePlatformValues[1], int64_t(4) << 32);
        EXPECT_EQ(bound.randomWritePlatformValues[2], -1);
        EXPECT_EQ(bound.randomWriteTextureDimensions[2], 3);
        EXPECT_EQ(bound.randomWriteTextureIDs[2], 14u);
        ASSERT_EQ(bound.builtinSamplerCount, 2u);
        EXPECT_EQ(bound.builtinSamplerWords[1], 0x5678u);
        EXPECT_EQ(bound.builtinSamplerUnits[1], 6);
    }

    // A texture without storage binds nothing yet reports success: a slot still empty stays
    // unset (and the dispatch names it), one bound before keeps its texture. An output whose
    // name marks a buffer's counter may stay unbound. A buffer for a kernel that does not exist
    // is an error; a texture for one is refused without a word.
    TEST_F(ComputeShaderTest, MemorylessTexturesCountersAndMissingKernels)
    {
        struct Memoryless : NullShaderGraphicsService
        {
            bool IsMemorylessTexture(uint32_t textureID) override { return textureID == 77; }
        } memoryless;
        ScopedService<ShaderGraphicsService> service(&memoryless);
        ComputeShaderVariant variant = FillVariant();
        variant.kernels[0].textures.push_back(Resource("_Source", 0));
        variant.kernels[0].outBuffers.push_back(Resource("_Data_counterBuf", 1));
        ComputeShader* shader = Make({variant});
        shader->SetBuffer(0, FastPropertyName("Result"), 9, false);
        EXPECT_TRUE(shader->SetTexture(0, FastPropertyName("_Source"), 77, 2, 0, false, false));
        EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1, nullptr));
        EXPECT_EQ(m_Log.Count("Property (_Source) at kernel index (0) is not set"), 1);
        EXPECT_TRUE(shader->SetTexture(0, FastPropertyName("_Source"), 5, 2, 0, false, false));
        EXPECT_TRUE(shader->SetTexture(0, FastPropertyName("_Source"), 77, 2, 0, false, false));
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr)) << "the counter output may stay unbound";
        EXPECT_EQ(m_Device.lastBindings.textureIDs[0], 5u);
        m_Log.Clear();
        EXPECT_FALSE(shader->SetBuffer(3, FastPropertyName("Result"), 9, false));
        EXPECT_EQ(m_Log.Count("Kernel index (3) out of range"), 1);
        EXPECT_FALSE(shader->SetTexture(3, FastPropertyName("_Source"), 5, 2, 0, false, false));
        EXPECT_EQ(m_Log.Count("Kernel index"), 1);
    }

    // Values the pass context supplies: a float array goes in at a 16-byte stride, and a
    // float for an integer parameter becomes that integer, truncated toward zero.
    TEST_F(ComputeShaderTest, ContextValuesTakeTheParametersLayoutAndScalarType)
    {
        ComputeShaderVariant variant = FillVariant();
        ComputeShaderCB& cb = variant.constantBuffers[0];
        cb.byteSize = 96;
        auto param = [](const char* name, int type, int offset, int arraySize)
        {
            ComputeShaderParamRecord p;
            p.name = FastPropertyName(name);
            p.type = type;
            p.offset = offset;
            p.arraySize = arraySize;
            p.rowCount = 1;
            p.colCount = 1;
            return p;
        };
        cb.params.push_back(param("_Weights", kComputeParamFloat, 32, 3));
        cb.params.push_back(param("_Count", kComputeParamInt, 80, 0));
        cb.params.push_back(param("_Mask", kComputeParamUInt, 84, 0));
        cb.params.push_back(param("_Steps", kComputeParamShort, 88, 0));
        ComputeShader* shader = Make({variant});
        shader->SetBuffer(0, FastPropertyName("Result"), 9, false);
        ShaderPassContext context;
        const float weights[3] = {1, 2, 3};
        context.properties.SetArray(FastPropertyName("_Weights"), kShaderPropFloat, weights, 3);
        context.properties.SetFloat(FastPropertyName("_Count"), -2.7f);
        context.properties.SetFloat(FastPropertyName("_Mask"), 3.9f);
        context.properties.SetFloat(FastPropertyName("_Steps"), 6.5f);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &context));
        const std::vector<uint8_t>& block = shader->GetConstantBufferBlock();
        float slots[12];
        std::memcpy(slots, block.data() + 32, sizeof(slots));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(slots[i], i % 4 == 0 ? weights[i / 4] : 0.0f) << i;
        int32_t count, steps;
        uint32_t mask;
        std::memcpy(&count, block.data() + 80, 4);
        std::memcpy(&mask, block.data() + 84, 4);
        std::memcpy(&steps, block.data() + 88, 4);
        EXPECT_EQ(count, -2);
        EXPECT_EQ(mask, 3u);
        EXPECT_EQ(steps, 6);
    }

    // A value the pass context holds fills a parameter the caller did not set; one set
    // explicitly is never replaced from the context.
    TEST_F(ComputeShaderTest, ContextValuesFillWhatWasNotSet)
    {
        ComputeShader* shader = Make({FillVariant()});
        shader->SetTexture(0, FastPropertyName("Result"), 44, 2, 0, false, false);
        ShaderPassContext context;
        context.properties.SetFloat(FastPropertyName("_Scale"), 9);
        context.properties.SetVector(FastPropertyName("_Tint"), Vector4f(0, 1, 0, 1));
        const float tint[4] = {0.5f, 0.5f, 0.5f, 1};
        shader->SetValueParam(FastPropertyName("_Tint"), 16, tint, false);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &context));
        float stored[8];
        std::memcpy(stored, shader->GetConstantBufferBlock().data(), sizeof(stored));
        EXPECT_EQ(stored[0], 9.0f);
        EXPECT_EQ(stored[4], 0.5f);
        EXPECT_EQ(stored[5], 0.5f);
    }

    // A parameter named as a built-in takes the device's current built-in value; a vector the
    // context holds only as a matrix takes the matrix's first four values.
    TEST_F(ComputeShaderTest, BuiltinsComeFromTheDeviceAndAVectorMayComeFromAMatrix)
    {
        ComputeShaderVariant variant = FillVariant();
        ComputeShaderCB& cb = variant.constantBuffers[0];
        cb.byteSize = 48;
        ComputeShaderParamRecord time;
        time.name = FastPropertyName("_Time");
        time.offset = 32;
        time.rowCount = 1;
        time.colCount = 4;
        cb.params.push_back(time);
        ComputeShader* shader = Make({variant});
        shader->SetTexture(0, FastPropertyName("Result"), 44, 2, 0, false, false);
        m_Device.GetBuiltinParamValues().SetVectorParam(kShaderVecTime, Vector4f(0.5f, 1, 2, 3));
        ShaderPassContext context;
        context.properties.SetVector(FastPropertyName("_Time"), Vector4f(9, 9, 9, 9));
        Matrix4x4f tint;
        for (int i = 0; i < 16; ++i)
            tint.m_Data[i] = float(i + 1);
        context.properties.SetMatrix(FastPropertyName("_Tint"), tint);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &context));
        float stored[12];
        std::memcpy(stored, shader->GetConstantBufferBlock().data(), sizeof(stored));
        const float expected[12] = {0, 0, 0, 0, 1, 2, 3, 4, 0.5f, 1, 2, 3};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(stored[i], expected[i]) << i;
    }

    // A built-in texture name in a constant buffer takes the device's 24-byte slot of that texture.
    TEST_F(ComputeShaderTest, ABuiltinTextureParameterTakesTheDevicesTextureSlot)
    {
        ComputeShaderVariant variant = FillVariant();
        ComputeShaderCB& cb = variant.constantBuffers[0];
        cb.byteSize = 112;
        ComputeShaderParamRecord cube;
        cube.name = FastPropertyName("kolvi_SpecCube0");
        cube.offset = 48;
        cube.rowCount = 2;
        cube.colCount = 4;
        cb.params.push_back(cube);
        ComputeShader* shader = Make({variant});
        shader->SetTexture(0, FastPropertyName("Result"), 44, 2, 0, false, false);
        BuiltinTextureValue& slot = m_Device.GetBuiltinParamValues().GetWritableTexParam(kShaderTexSpecCube0);
        slot.textureID.m_ID = 31;
        for (int i = 0; i < 5; ++i)
            slot.samplingWords[i] = 100 + i;
        ShaderPassContext context;
        context.properties.SetMatrix(FastPropertyName("_Tint"), Matrix4x4f());
        shadertest::ShaderLogCapture capture;
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &context))
            << (capture.messages().empty() ? "" : capture.messages()[0]);
        int32_t stored[8];
        std::memcpy(stored, shader->GetConstantBufferBlock().data() + 48, sizeof(stored));
        const int32_t expected[8] = {31, 100, 101, 102, 103, 104, 0, 0};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(stored[i], expected[i]) << i;
    }

    // A constant buffer the pass context supplies under the buffer's name is bound in place of
    // the shader's own, and the buffer's parameters are not filled from the context.
    TEST_F(ComputeShaderTest, AConstantBufferFromTheContextReplacesTheShadersOwn)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const GraphicsCaps saved = caps;
        caps.supportsConstantBuffers = true;
        caps.minConstantBufferOffsetAlignment = 16;
        ComputeShader* shader = Make({FillVariant()});
        shader->SetTexture(0, FastPropertyName("Result"), 44, 2, 0, false, false);
        ShaderPassContext context;
        context.properties.SetFloat(FastPropertyName("_Scale"), 9);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &context));
        ASSERT_EQ(m_Device.lastConstantBuffers.size(), 1u);
        const uint32_t ownId = m_Device.lastConstantBuffers[0].id;
        EXPECT_EQ(m_Device.lastConstantBuffers[0].bindPoint, 0);
        context.properties.SetConstantBuffer(FastPropertyName("Params"), 77, 64, 32);
        context.properties.SetFloat(FastPropertyName("_Scale"), 5);
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &context));
        ASSERT_EQ(m_Device.lastConstantBuffers.size(), 1u);
        EXPECT_EQ(m_Device.lastConstantBuffers[0].id, 77u);
        EXPECT_EQ(m_Device.lastConstantBuffers[0].offset, 64u);
        EXPECT_EQ(m_Device.lastConstantBuffers[0].size, 32u);
        EXPECT_EQ(uint32_t(m_Device.lastConstantBuffers[0].bindPoint), 0x80000000u);
        // The shader's own block goes with its size, whatever range the supplied buffer names.
        EXPECT_EQ(m_Device.lastDataSize, shader->GetConstantBufferBlock().size());
        EXPECT_EQ(m_Device.lastDirtyMask & 1u, 1u);
        float stored;
        std::memcpy(&stored, shader->GetConstantBufferBlock().data(), sizeof(stored));
        EXPECT_EQ(stored, 9.0f) << "the supplied buffer's parameters are not taken from the context";
        // Without the supplied buffer the shader's own is bound again.
        ShaderPassContext plain;
        ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &plain));
        EXPECT_EQ(m_Device.lastConstantBuffers[0].id, ownId);
        EXPECT_EQ(m_Device.lastConstantBuffers[0].bindPoint, 0);
        caps = saved;
    }

    // Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
    // by the fuzz.replay tests. Each seed also goes through the harness here.
    TEST_F(ComputeShaderTest, FuzzSeedsReadBack)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        auto add = [&](const char* name, std::vector<ComputeShaderVariant> variants)
        {
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*Make(std::move(variants), name), bytes);
            seeds.emplace_back(name, bytes);
        };
        add("one-kernel", {FillVariant()});
        add("two-renderers", {FillVariant(11, 3), FillVariant(kGfxRendererMetal)});
        ComputeShaderVariant unresolved = FillVariant(11, 3);
        unresolved.resourcesResolved = false;
        unresolved.kernels[0].outBuffers[0].bindPoint = -1;
        add("unresolved", {unresolved});
        if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        {
            std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "shaders");
            for (auto& seed : seeds)
            {
                std::string path = root + "/ComputeShader/" + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
        }
        for (auto& seed : seeds)
            EXPECT_GT(ComputeShaderFuzz::ReadComputeShaderInput(seed.second.data(), seed.second.size()), 0)
                << seed.first;
    }

    // A buffer's type decides its target flags; IDs rise and are never reused; without compute
    // support nothing is made and every operation does nothing; counters only where the type has
    // one; data past the end is refused.
    TEST_F(ComputeShaderTest, ComputeBuffers)
    {
        const struct
        {
            uint32_t type, target;
        } targets[] = {
            {0, 1u << 4},
            {kComputeBufferRaw, 1u << 5},
            {kComputeBufferRaw | kComputeBufferStructured, (1u << 5) | (1u << 4)},
            {kComputeBufferAppend, (1u << 6) | (1u << 4)},
            {kComputeBufferCounter, (1u << 7) | (1u << 4)},
            {kComputeBufferConstant, 1u << 9},
            {kComputeBufferIndirectArguments, 1u << 8},
        };
        for (const auto& t : targets)
            EXPECT_EQ(ComputeBuffer::TargetFlagsForType(t.type), t.target) << t.type;

        ComputeBuffer first(4, 16, 0, 0), second(8, 4, kComputeBufferCounter, 0);
        ASSERT_NE(first.GetBuffer(), nullptr);
        EXPECT_GT(second.GetID(), first.GetID());
        const uint8_t bytes[64] = {};
        struct Write
        {
            uint32_t size, offset;
            bool written;
        } writes[] = {{64, 0, true}, {16, 48, true}, {16, 49, false}, {0, 0, false}};
        for (const Write& w : writes)
        {
            m_Device.ClearLog();
            first.SetData(m_Device, bytes, w.size, w.offset);
            EXPECT_EQ(Logged("SetComputeBufferData"), w.written) << w.size << "@" << w.offset;
        }
        m_Device.ClearLog();
        first.SetCounterValue(3);
        EXPECT_FALSE(Logged("SetComputeBufferCounterValue"));
        second.SetCounterValue(3);
        EXPECT_TRUE(Logged("SetComputeBufferCounterValue"));
        m_Log.Clear();
        ComputeBuffer::CopyCount(&second, &first, 6);
        EXPECT_EQ(m_Log.Count("dstOffsetBytes must be a multiple of 4"), 1);
        EXPECT_TRUE(Logged("CopyComputeBufferCount"));

        GetGraphicsCaps().shaderCaps &= ~(1u << 14);
        ComputeBuffer none(4, 16, 0, 0);
        EXPECT_EQ(none.GetID(), 0u);
        EXPECT_EQ(none.GetBuffer(), nullptr);
        m_Device.ClearLog();
        none.SetData(m_Device, bytes, 16, 0);
        none.SetCounterValue(1);
        EXPECT_TRUE(m_Device.GetOperations().empty());
    }

} // namespace

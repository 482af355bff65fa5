/*
 * Runs InstancingBatcher against a device that records its calls, then compares the recorded
 * draws, uploads and resizes with numbers worked out by hand. The fixture installs that device and
 * a fixed set of capabilities, and puts the previous ones back afterwards. A typical test builds a
 * program's parameters, passes them to the batcher's setup, queues nodes or fills a property
 * sheet, draws, and reads the device's vectors. Capabilities have to be replaced before the
 * batcher is set up, because the setup derives the instance limit from them. The capability and
 * keyword tests need no device and stand outside the fixture.
 */
#include "Runtime/Graphics/Batching/InstancingBatcher.h"

#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // A device that keeps what the batcher asks of it: scratch sizes and uploads, buffer
    // resizes, the base-instance values and every draw's range.
    class InstancingDevice : public GfxDeviceNull
    {
      public:
        // One released scratch block. The bytes are a copy, since the block itself is freed on
        // release.
        struct Upload
        {
            int32_t id;
            uint32_t size;
            std::vector<uint8_t> bytes;
        };
        std::vector<Upload> uploads;
        // One entry per binding call, holding the sizes of that call in buffer order.
        std::vector<std::vector<int32_t>> resizes;
        std::vector<DrawBuffersRange> draws;
        // Lines up with `draws` by index only as long as one base value is set before each draw.
        std::vector<float> baseInstances;

        void AllocateScratchConstantBuffers(void** outBlocks, const uint32_t* sizes, int count) override
        {
            // The blocks are left uninitialised, so zeros found in an upload were written by the
            // batcher's fill and do not come from here.
            for (int i = 0; i < count; ++i)
                outBlocks[i] = new uint8_t[sizes[i]];
        }
        void ReleaseScratchConstantBuffers(JobFence& fence, void* const* blocks, const int32_t* ids,
                                           const uint32_t* sizes, int count) override
        {
            // The fill jobs write into the blocks, so they have to finish before the bytes are
            // copied and the memory is freed.
            fence.Complete();
            for (int i = 0; i < count; ++i)
            {
                const uint8_t* b = static_cast<const uint8_t*>(blocks[i]);
                // Copy first, then free: the pointer range is only valid until the delete[] that
                // matches the new[] of the allocation.
                uploads.push_back(Upload{ids[i], sizes[i], std::vector<uint8_t>(b, b + sizes[i])});
                delete[] b;
            }
        }
        void SetConstantBufferBindings(const int32_t*, const int32_t* sizes, int count) override
        {
            resizes.emplace_back(sizes, sizes + count);
        }
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            // Being local to the function, the name is constructed on the first call, which comes
            // after SetUp has initialised the shader registries.
            static const FastPropertyName s_Base("kolvi_BaseInstanceID");
            const int index = sheet.FindPropertyIndex(s_Base, kShaderPropFloat);
            // A sheet without the float adds no entry, so other sheets set by the batcher do not
            // shift the recorded values.
            if (index >= 0)
                baseInstances.push_back(sheet.GetFloat(index));
        }
        void DrawBuffers(GfxBuffer*, uint32_t, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration*) override
        {
            // Only the ranges are kept. Buffers, strides and declaration are ignored, which lets
            // tests draw with null buffers.
            for (int i = 0; i < rangeCount; ++i)
                draws.push_back(ranges[i]);
        }
    };

    // Accepts every node, so no instance drops out of a batch, and returns the same small range
    // with null buffers for each.
    bool PrepareAnything(const RenderNode&, uint32_t, int, InstancingPreparedDraw& out)
    {
        out.range.indexCount = 6;
        out.range.vertexCount = 4;
        return true;
    }

    Matrix4x4f Translation(float x)
    {
        Matrix4x4f m;
        // y is twice x, so each matrix is recognisable by two different values: instance 1000
        // gives 1000 and 2000, and swapped or shifted elements would show.
        m.SetTranslate(Vector3f(x, 2.0f * x, 0.0f));
        return m;
    }

    // Everything replaced in SetUp is process-wide state, so a test that changes the capabilities
    // itself relies on TearDown to restore them.
    class InstancingBatcherTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            InitializeShaderRegistries();
            // The current device and mode have to be read before they are replaced below, or
            // TearDown would restore the test's own.
            m_Previous = GetGfxDeviceUnchecked();
            m_PreviousMode = GetGfxThreadingMode();
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            SetGfxDevice(&device);
            // The defaults are plain instancing without resizable buffers, 64 KB constant buffers
            // and no instance limit. The call returns the earlier capabilities, which are kept
            // even if the test sets others later.
            m_Capabilities = SetInstancingCapabilities(Capabilities(kInstancingSupported, 65536, 0xFFFFFFFFu));
        }
        void TearDown() override
        {
            SetInstancingCapabilities(m_Capabilities);
            // The test's device is a member of the fixture and is destroyed after TearDown, so the
            // global pointer must be moved off it here.
            SetGfxDevice(m_Previous);
            SetGfxThreadingMode(m_PreviousMode);
        }
        static InstancingCapabilities Capabilities(uint32_t flags, uint32_t maxSize, uint32_t maxInstances)
        {
            InstancingCapabilities c;
            c.flags = flags;
            c.maxConstantBufferSize = maxSize;
            c.maxInstances = maxInstances;
            return c;
        }
        // A program with one instancing buffer of one struct array holding the object matrix
        // (and the inverse when asked) plus `extra` float4 members.
        static GpuProgramParamRecord MatrixProgram(int arraySize, int structSize, bool inverse = false, int offset = 0)
        {
            GpuProgramParamRecord p;
            // The declared size covers the whole array: 500 elements of 64 bytes make 32000 bytes.
            const int cb = p.AddConstantBuffer("KolviInstancing_PerDraw0", uint32_t(arraySize * structSize), 1);
            const int s = p.AddStructParam(cb, "kolvi_PerDraw0Array", 0, structSize, arraySize);
            p.AddMatrixParam("kolvi_ObjectToWorldArray", offset, 0, kShaderParamFloat, 4, 4, cb, s, nullptr);
            // The inverse directly follows the 64-byte object matrix, so a caller asking for it
            // needs a struct of at least offset + 128 bytes.
            if (inverse)
                p.AddMatrixParam("kolvi_WorldToObjectArray", offset + 64, 0, kShaderParamFloat, 4, 4, cb, s, nullptr);
            return p;
        }
        void Setup(InstancingBatcher& batcher, const GpuProgramParamRecord& vertex)
        {
            // Only slot 1 is filled. The null entries also exercise the rule that any of the six
            // programs may be absent.
            const GpuProgramParamRecord* programs[6] = {nullptr, &vertex, nullptr, nullptr, nullptr, nullptr};
            batcher.Setup(programs);
        }
        // `count` nodes; node i draws mesh meshes[i % meshes.size()].
        void AddNodes(uint32_t count, std::vector<uintptr_t> meshes = {1})
        {
            // Node indices in the items start at 0 on every call, so call this once per test; a
            // second call would append items that point at the first call's nodes.
            for (uint32_t i = 0; i < count; ++i)
            {
                RenderNode& node = queue.AppendNode();
                node.worldMatrix = Translation(float(i));
                node.meshID = meshes[i % meshes.size()];
                // Must stay 16 bytes (4 + 4 + 8) to match the record size the batcher expects and
                // the divisor in ItemCount.
                struct Item
                {
                    uint32_t node;
                    int32_t subMesh;
                    uint32_t words[2];
                };
                Item item{i, 0, {0, 0}};
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&item);
                items.insert(items.end(), bytes, bytes + sizeof(item));
            }
        }
        uint32_t ItemCount() const { return uint32_t(items.size() / 16); }

        InstancingDevice device;
        RenderNodeQueue queue{kMemTempJobAlloc};
        std::vector<uint8_t> items;
        GfxLogCapture log;

      private:
        GfxDevice* m_Previous = nullptr;
        GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;
        InstancingCapabilities m_Capabilities;
    };

    TEST(InstancingCapabilitiesTest, DevicesGetTheirBitsAndLimits)
    {
        struct Case
        {
            const char* name;
            uint32_t shaderCaps;
            int renderer;
            int maxConstantBuffer;
            int maxInstances;
            uint32_t flags;
            uint32_t size;
            uint32_t instances;
        };
        // The first row lacks bit 11 of the shader caps and gets no flags and size 0 despite its
        // 65536 bytes. Flags 7 are instancing, resizable and steps of 32; 11 are instancing,
        // resizable and exact size; 3 are instancing and resizable. The Metal row's 1048576 bytes
        // are cut to 65536, a size of 0 leaves only the instancing bit, and an instance limit of 0
        // is reported as 0xFFFFFFFF, meaning none.
        const Case cases[] = {
            {"no instancing", 1, kGfxRendererOpenGLES3x, 65536, 0, 0, 0, 0xFFFFFFFFu},
            {"OpenGL ES 3", 0x801, kGfxRendererOpenGLES3x, 16384, 1024, 7, 16384, 1024},
            {"Metal, capped size", 0x801, kGfxRendererMetal, 1 << 20, 0, 11, 65536, 0xFFFFFFFFu},
            {"no constant buffer", 0x801, kGfxRendererMetal, 0, 0, 1, 0, 0xFFFFFFFFu},
            {"OpenGL ES 2", 0x801, kGfxRendererOpenGLES20, 16384, 0, 1, 16384, 0xFFFFFFFFu},
            {"Direct3D 11", 0x801, kGfxRendererD3D11, 65536, 0, 3, 65536, 0xFFFFFFFFu},
        };
        for (const Case& c : cases)
        {
            GraphicsCaps caps;
            caps.shaderCaps = c.shaderCaps;
            caps.maxConstantBufferSize = c.maxConstantBuffer;
            caps.maxInstancesPerBatch = c.maxInstances;
            const InstancingCapabilities got = ComputeInstancingCapabilities(caps, c.renderer);
            EXPECT_EQ(c.flags, got.flags) << c.name;
            EXPECT_EQ(c.size, got.maxConstantBufferSize) << c.name;
            EXPECT_EQ(c.instances, got.maxInstances) << c.name;
        }
    }

    TEST(InstancingKeywordsTest, ModesSetOneKeywordAndClearTheOther)
    {
        // The same set is reused on purpose: each mode has to clear what the previous call
        // enabled, which a fresh set would not show.
        ShaderKeywordSet keywords;
        SetInstancingKeywords(keywords, kInstancingKeywordsInstanced);
        EXPECT_TRUE(keywords.IsEnabled(kKeywordInstancingOn));
        EXPECT_FALSE(keywords.IsEnabled(kKeywordProceduralInstancingOn));
        SetInstancingKeywords(keywords, kInstancingKeywordsProcedural);
        EXPECT_FALSE(keywords.IsEnabled(kKeywordInstancingOn));
        EXPECT_TRUE(keywords.IsEnabled(kKeywordProceduralInstancingOn));
        SetInstancingKeywords(keywords, kInstancingKeywordsOff);
        EXPECT_FALSE(keywords.IsEnabled(kKeywordInstancingOn));
        EXPECT_FALSE(keywords.IsEnabled(kKeywordProceduralInstancingOn));
    }

    TEST_F(InstancingBatcherTest, ArraysOf500SplitTwelveHundredInstancesIntoThreeBatches)
    {
        InstancingBatcher batcher;
        const GpuProgramParamRecord program = MatrixProgram(500, 64);
        Setup(batcher, program);
        ASSERT_TRUE(batcher.IsActive());
        EXPECT_EQ(500u, batcher.GetMaxInstances());
        EXPECT_FALSE(batcher.HasResizableBuffers());
        AddNodes(1200);
        batcher.RenderInstances(queue, items.data(), ItemCount(), 1, &PrepareAnything, nullptr);
        ASSERT_EQ(3u, device.draws.size());
        // 1200 instances at 500 per batch leave 200 for the last. Each batch has its own buffer,
        // so its first instance starts again at 0.
        const uint32_t counts[3] = {500, 500, 200};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(counts[i], device.draws[size_t(i)].instanceCount);
            EXPECT_EQ(0u, device.draws[size_t(i)].firstInstance);
        }
        ASSERT_EQ(3u, device.uploads.size());
        // Instance 1000 (the first of the third batch) sits at the start of its buffer; the
        // instances past the batch are zeros.
        const InstancingDevice::Upload& third = device.uploads[2];
        // Without resizable buffers the full declared 32000 bytes are uploaded, although only 200
        // instances are in use.
        ASSERT_EQ(500u * 64u, third.size);
        Matrix4x4f m;
        std::memcpy(m.m_Data, third.bytes.data(), 64);
        // Elements 12 and 13 hold the x and y translation, as the matrix is stored column by
        // column.
        EXPECT_EQ(1000.0f, m.m_Data[12]);
        EXPECT_EQ(2000.0f, m.m_Data[13]);
        // Bytes 12800 to 31999 belong to the 300 unused instances.
        for (size_t b = 200 * 64; b < third.bytes.size(); ++b)
            ASSERT_EQ(0, third.bytes[b]) << b;
    }

    TEST_F(InstancingBatcherTest, AlternatingMeshesFillOnceAndDrawPerChange)
    {
        InstancingBatcher batcher;
        const GpuProgramParamRecord program = MatrixProgram(128, 64);
        Setup(batcher, program);
        // The meshes run 1, 2, 1, 2, 1. No two neighbours match, so nothing merges into one draw,
        // yet all five fit one batch of 128 and share a single upload.
        AddNodes(5, {1, 2});
        batcher.RenderInstances(queue, items.data(), ItemCount(), 1, &PrepareAnything, nullptr);
        EXPECT_EQ(1u, device.uploads.size());
        ASSERT_EQ(5u, device.draws.size());
        for (uint32_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(1u, device.draws[i].instanceCount);
            EXPECT_EQ(i, device.draws[i].firstInstance);
            // The base is a float half a step above the index, for example 2.5 for instance 2, so
            // truncating it still gives 2 after a small rounding error.
            EXPECT_EQ(float(i) + 0.5f, device.baseInstances[i]);
        }
    }

    TEST_F(InstancingBatcherTest, ResizableBuffersGrowInStepsOf32OnOpenGLES)
    {
        SetInstancingCapabilities(
            Capabilities(kInstancingSupported | kInstancingResizableBuffers | kInstancingResizeBy32, 65536, 64));
        InstancingBatcher batcher;
        const GpuProgramParamRecord program = MatrixProgram(2, 64);
        Setup(batcher, program);
        ASSERT_TRUE(batcher.HasResizableBuffers());
        // The declared array of 2 does not limit a resizable buffer. 65536 / 64 would allow 1024
        // instances, so the device's limit of 64 decides.
        EXPECT_EQ(64u, batcher.GetMaxInstances());
        InstancingBatcher::BatchBuffers buffers;
        batcher.ComputeBatchBuffers(33, buffers);
        ASSERT_EQ(1, buffers.count);
        // The data ends with the last property of instance 33: 32 whole strides plus one matrix,
        // 2112 bytes. The buffer is larger because the count is raised from 33 to 64.
        EXPECT_EQ(32u * 64u + 64u, buffers.dataSizes[0]);
        // 64 instances of 64 bytes, raised to a multiple of 2048.
        EXPECT_EQ(64u * 64u, buffers.sizes[0]);
        AddNodes(33);
        batcher.RenderInstances(queue, items.data(), ItemCount(), 1, &PrepareAnything, nullptr);
        // Resized for the batch, then back to the declared 128 bytes.
        ASSERT_EQ(2u, device.resizes.size());
        EXPECT_EQ(4096, device.resizes[0][0]);
        // 128 bytes are the declared 2 elements of 64. Without this second call the binding would
        // keep the size of the batch.
        EXPECT_EQ(128, device.resizes[1][0]);
    }

    TEST_F(InstancingBatcherTest, MetalSizesResizableBuffersByTheirLastProperty)
    {
        SetInstancingCapabilities(Capabilities(
            kInstancingSupported | kInstancingResizableBuffers | kInstancingExactBufferSize, 65536, 0xFFFFFFFFu));
        InstancingBatcher batcher;
        const GpuProgramParamRecord program = MatrixProgram(2, 128, false, 64);
        Setup(batcher, program);
        // The matrix's offset of 64 is taken off first: 65472 / 128 is 511.5, so 511 instances
        // fit.
        EXPECT_EQ((65536u - 64u) / 128u, batcher.GetMaxInstances());
        InstancingBatcher::BatchBuffers buffers;
        batcher.ComputeBatchBuffers(10, buffers);
        // Nine whole strides, then the matrix's offset and its own 64 bytes in the tenth: 1280
        // bytes, with no raising to 32 instances.
        EXPECT_EQ(9u * 128u + 64u + 64u, buffers.sizes[0]);
    }

    TEST_F(InstancingBatcherTest, UnusableDeclarationsWarnAndDoNotDrawInstanced)
    {
        struct Case
        {
            const char* name;
            int arraySize;
            int structSize;
            bool valueMember;
            uint32_t maxSize;
            const char* message;
        };
        // The rows break one rule each: an array size of 0, a float4 array outside the struct
        // array, and 2048 * 64 = 131072 bytes against a limit of 65536.
        const Case cases[] = {
            {"non-array struct", 0, 64, false, 65536, "Ignore non-array property 'kolvi_PerDraw0Array'"},
            {"loose array", 4, 64, true, 65536, "has non-struct arrays. Ignoring."},
            {"larger than the device binds", 2048, 64, false, 65536, "exceeds the largest constant buffer"},
        };
        for (const Case& c : cases)
        {
            // Cleared for each row, so that the count of one below belongs to this row's setup
            // alone.
            log.Clear();
            GpuProgramParamRecord program = MatrixProgram(c.arraySize, c.structSize);
            // Constant buffer 0 with struct index -1 places the array inside the instancing buffer
            // but outside its struct.
            if (c.valueMember)
                program.AddVectorParam("_Loose", 0, 4, kShaderParamFloat, 4, 0, -1, nullptr);
            SetInstancingCapabilities(Capabilities(kInstancingSupported, c.maxSize, 0xFFFFFFFFu));
            InstancingBatcher batcher;
            Setup(batcher, program);
            EXPECT_FALSE(batcher.IsActive()) << c.name;
            EXPECT_EQ(1, log.Count(c.message)) << c.name;
        }
        // Resizable buffers that leave no room for one instance.
        SetInstancingCapabilities(Capabilities(kInstancingSupported | kInstancingResizableBuffers, 128, 0xFFFFFFFFu));
        InstancingBatcher batcher;
        // The matrix starts at byte 100, which leaves 28 of the 128 bytes, less than one stride of
        // 64, so the limit comes to 0 instances.
        const GpuProgramParamRecord program = MatrixProgram(2, 64, false, 100);
        log.Clear();
        Setup(batcher, program);
        EXPECT_FALSE(batcher.IsActive());
        EXPECT_EQ(1, log.Count("no instance fits"));
        // Drawing with an inactive batcher has to be a no-op: neither a draw nor a scratch buffer
        // may reach the device.
        AddNodes(3);
        batcher.RenderInstances(queue, items.data(), ItemCount(), 1, &PrepareAnything, nullptr);
        EXPECT_TRUE(device.draws.empty());
        EXPECT_TRUE(device.uploads.empty());
    }

    TEST_F(InstancingBatcherTest, SheetsWithOnlyInstancedScalarsVectorsAndMatricesAreCompatible)
    {
        // The 80-byte struct is the 64-byte matrix followed by the 16 bytes of _Tint at offset 64.
        GpuProgramParamRecord program = MatrixProgram(16, 80);
        program.AddVectorParam("_Tint", 64, 0, kShaderParamFloat, 4, 0, 0, nullptr);
        // Buffer and struct index are both -1, so the name is known to the program but cannot vary
        // per instance.
        program.AddVectorParam("_Ordinary", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        InstancingBatcher batcher;
        Setup(batcher, program);
        ASSERT_TRUE(batcher.IsActive());
        EXPECT_EQ(1, batcher.GetParameterKind(FastPropertyName("_Tint").index));
        EXPECT_EQ(3, batcher.GetParameterKind(FastPropertyName("_Ordinary").index));
        struct Case
        {
            const char* name;
            void (*fill)(ShaderPropertySheet&);
            bool compatible;
        };
        // One unsuitable property is enough to reject a sheet. The type counts as well as the
        // name: _Tint is an instanced vector, so the same name set as a float fails, while an
        // empty sheet has nothing to reject.
        const Case cases[] = {
            {"empty", [](ShaderPropertySheet&) {}, true},
            {"instanced vector",
             [](ShaderPropertySheet& s) { s.SetVector(FastPropertyName("_Tint"), Vector4f(1, 0, 0, 1)); }, true},
            {"ordinary vector",
             [](ShaderPropertySheet& s) { s.SetVector(FastPropertyName("_Ordinary"), Vector4f(1, 0, 0, 1)); }, false},
            {"instanced name as a float", [](ShaderPropertySheet& s) { s.SetFloat(FastPropertyName("_Tint"), 1.0f); },
             false},
            {"texture", [](ShaderPropertySheet& s) { s.SetTextureByID(FastPropertyName("_MainTex"), 5, 2, 0); }, false},
        };
        for (const Case& c : cases)
        {
            // A new sheet per row keeps a property of one row from deciding the next.
            ShaderPropertySheet sheet(kMemTempAlloc);
            c.fill(sheet);
            EXPECT_EQ(c.compatible, batcher.IsSheetCompatible(sheet)) << c.name;
        }
    }

    TEST_F(InstancingBatcherTest, SheetDrawsTakeTheirMatricesFromTheSheetArray)
    {
        InstancingBatcher batcher;
        const GpuProgramParamRecord program = MatrixProgram(4, 128, true);
        Setup(batcher, program);
        ShaderPropertySheet sheet(kMemTempAlloc);
        std::vector<Matrix4x4f> matrices;
        // Six matrices against arrays of 4 force a second batch. Source instance i is moved by i +
        // 1, so even the first differs from an identity matrix.
        for (int i = 0; i < 6; ++i)
            matrices.push_back(Translation(float(i + 1)));
        sheet.SetArray(FastPropertyName("kolvi_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 6);
        InstancedDrawBuiltins builtins(sheet);
        InstancingPreparedDraw draw;
        // The count of -1 takes the number of instances from the sheet's matrix array, here 6,
        // drawn as 4 and 2.
        batcher.RenderMeshInstanced(draw, sheet, builtins, -1, nullptr);
        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ(4u, device.draws[0].instanceCount);
        EXPECT_EQ(2u, device.draws[1].instanceCount);
        ASSERT_EQ(2u, device.uploads.size());
        // Source instance 4 is the second batch's first; its inverse follows it.
        Matrix4x4f world, inverse;
        std::memcpy(world.m_Data, device.uploads[1].bytes.data(), 64);
        // The sheet supplies no inverse, so this one is derived from the object matrix: a move by
        // (5, 10) becomes (-5, -10).
        std::memcpy(inverse.m_Data, device.uploads[1].bytes.data() + 64, 64);
        EXPECT_EQ(5.0f, world.m_Data[12]);
        EXPECT_EQ(-5.0f, inverse.m_Data[12]);
        EXPECT_EQ(-10.0f, inverse.m_Data[13]);
    }

} // namespace

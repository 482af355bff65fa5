/*
 * Checks the byte layout of the prepared value stream by building small records, preparing them
 * against sheets made from maps, and reading words back at offsets worked out by hand. Property
 * names resolve to IDs both when a parameter is added and when a test fills a sheet, so the two
 * meet in the lookup that the fixture installs for the length of a test. A record is filled,
 * finalized and then prepared, and the bytes land in the fixture's shared stream. The last test
 * goes the other way and hands a prepared stream to the block readers, comparing the calls the
 * device recorded.
 */
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/Core/Services/ScopedService.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // A property sheet of the tests: values, textures and buffers by property ID.
    struct TestSheet
    {
        // The element count is kept apart from the floats because it counts whole elements: eight
        // floats with a count of 2 are two vectors. It must agree with the kind the record asks
        // for, since the lookup does not derive or check it.
        struct Value
        {
            std::vector<float> floats;
            int elements;
        };
        std::map<int, Value> values;
        // The dimension stored beside the texture ID is what the lookup reports, so a test can
        // give a cube texture to a parameter that expects a 2D one.
        std::map<int, std::pair<TextureID, int>> textures;
        std::map<int, uint32_t> buffers;
        std::map<int, uint32_t> constantBuffers;

        // The device layer handles a sheet as an opaque reference and reads it through the
        // installed lookup, so a pointer to a TestSheet can travel under that type. It works only
        // while TestLookup is the lookup that receives it.
        const ShaderPropertySheet* AsSheet() const { return reinterpret_cast<const ShaderPropertySheet*>(this); }
    };

    // Undoes the cast of AsSheet. The reference must have come from there; a sheet of another kind
    // would be read as a set of maps.
    const TestSheet& Sheet(const ShaderPropertySheet& sheet)
    {
        return reinterpret_cast<const TestSheet&>(sheet);
    }

    // GetLayoutKey is left at its default of 0, so this lookup gives no positions and properties
    // are searched by name.
    class TestLookup : public ShaderPropertyLookup
    {
      public:
        // The requested kind is ignored, so one ID holds one value whatever its shape. The
        // returned pointer aims into the sheet's own vector: the sheet must stay alive and
        // unchanged while the values are being read.
        bool FindValue(const ShaderPropertySheet& sheet, int nameID, ShaderPropertyKind, const float*& values,
                       int& available, int& offset) const override
        {
            auto it = Sheet(sheet).values.find(nameID);
            if (it == Sheet(sheet).values.end())
                return false;
            values = it->second.floats.data();
            available = it->second.elements;
            // The ID serves as the offset here, as the maps have no value bytes to give a real
            // one.
            offset = nameID;
            return true;
        }
        bool FindTexture(const ShaderPropertySheet& sheet, int nameID, TextureID& texture, int& dimension,
                         int& offset) const override
        {
            auto it = Sheet(sheet).textures.find(nameID);
            if (it == Sheet(sheet).textures.end())
                return false;
            texture = it->second.first;
            dimension = it->second.second;
            offset = 0;
            return true;
        }
        bool FindConstantBuffer(const ShaderPropertySheet& sheet, int nameID, uint32_t& handle,
                                uint64_t& rest) const override
        {
            auto it = Sheet(sheet).constantBuffers.find(nameID);
            if (it == Sheet(sheet).constantBuffers.end())
                return false;
            handle = it->second;
            // A bound buffer's handle comes from the sheet, while the 64-bit rest is the same
            // constant for each of them.
            rest = 0x1122334455667788ull;
            return true;
        }
        bool FindBuffer(const ShaderPropertySheet& sheet, int nameID, uint32_t& handle, int& offset) const override
        {
            auto it = Sheet(sheet).buffers.find(nameID);
            if (it == Sheet(sheet).buffers.end())
                return false;
            handle = it->second;
            offset = 0;
            return true;
        }
        // The defaults, texture 3 and buffer 99, differ from the IDs and handles the tests put in
        // their sheets, so a default in the stream can be told from a value that was found.
        TextureID GetDefaultTexture(int) const override { return TextureID(3); }
        uint32_t GetDefaultBuffer() const override { return 99; }
    };

    // Copies the bytes instead of casting the pointer, so the position needs no alignment. The
    // caller must make sure that four bytes exist there.
    uint32_t U32At(const dynamic_array<uint8_t>& bytes, size_t position)
    {
        uint32_t value;
        std::memcpy(&value, bytes.data() + position, 4);
        return value;
    }
    float FloatAt(const dynamic_array<uint8_t>& bytes, size_t position)
    {
        float value;
        std::memcpy(&value, bytes.data() + position, 4);
        return value;
    }

    class ParamRecordTest : public GfxDeviceTest
    {
      protected:
        // The base fixture is set up before the lookup is installed, and TearDown undoes the two
        // in the opposite order, so the lookup stays installed for the whole body of a test.
        void SetUp() override
        {
            GfxDeviceTest::SetUp();
            m_Installed.emplace(&lookup);
        }
        void TearDown() override
        {
            m_Installed.reset();
            GfxDeviceTest::TearDown();
        }
        TestLookup lookup;
        // PrepareValues appends to its output. A test that prepares twice must clear this in
        // between, or its offsets would still point into the first stream.
        dynamic_array<uint8_t> stream{kMemTempAlloc};

      private:
        // Optional, so that the installation can start in SetUp and end in TearDown. It is
        // declared after the lookup it points to and is therefore destroyed before it.
        std::optional<ScopedService<ShaderPropertyLookup>> m_Installed;
    };

    TEST_F(ParamRecordTest, EmptyRecordAndOneConstantBuffer)
    {
        GpuProgramParamRecord empty;
        empty.Finalize();
        EXPECT_EQ(empty.GetPreparedSize(), 20);
        EXPECT_EQ(empty.PrepareValues(*device, nullptr, nullptr, stream), 20u);
        // One word per block: the terminator of the values, no textures, the -1 that ends the
        // buffer pairs, no inline samplers and no bound constant buffers.
        const uint32_t expected[5] = {0xFFFF, 0, 0xFFFFFFFF, 0, 0};
        EXPECT_EQ(std::memcmp(stream.data(), expected, 20), 0);

        GpuProgramParamRecord withBuffer;
        withBuffer.AddConstantBuffer("TestBuffer", 20, 0);
        withBuffer.Finalize();
        // The prepared size is an upper bound: 20 bytes for the empty record, 4 for the buffer's
        // terminator and 16 for a list entry in case a sheet binds it. Without sheets no entry is
        // written, so the stream below takes 24. The buffer's own size of 20 rounds up to 32.
        EXPECT_EQ(withBuffer.GetPreparedSize(), 40);
        EXPECT_EQ(withBuffer.GetConstantBuffers()[0].size, 32u);
        stream.clear();
        EXPECT_EQ(withBuffer.PrepareValues(*device, nullptr, nullptr, stream), 24u);
    }

    TEST_F(ParamRecordTest, FinalizeOrdersScalarsVectorsMatrices)
    {
        GpuProgramParamRecord record;
        // Added in the reverse of the order expected afterwards, so the checks fail if Finalize
        // leaves the list as it was.
        record.AddMatrixParam("_M", 0, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        record.AddVectorParam("_V", 1, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        record.AddVectorParam("_S", 2, 0, kShaderParamFloat, 1, -1, -1, nullptr);
        record.Finalize();
        EXPECT_EQ(record.GetScalarCount(), 1u);
        EXPECT_EQ(record.GetVectorCount(), 1u);
        EXPECT_EQ(record.GetMatrixCount(), 1u);
        EXPECT_EQ(record.GetValueParams()[0].nameID, ResolveShaderPropertyName("_S"));
        EXPECT_EQ(record.GetValueParams()[2].nameID, ResolveShaderPropertyName("_M"));
        // 16 + (4 + (4+4) + (4+16) + (4+64))
        EXPECT_EQ(record.GetPreparedSize(), 16 + 4 + 8 + 20 + 68);
    }

    // A matrix of one column after the scalars is still a matrix: counted as a scalar it
    // would be written as one float and lose the rest of its elements.
    TEST_F(ParamRecordTest, AOneColumnMatrixAfterTheScalarsStaysAMatrix)
    {
        GpuProgramParamRecord record;
        // The matrix goes in first so that Finalize has to move the scalar ahead of it. It takes
        // the full 64 bytes in the prepared size although it declares 4 rows and 1 column.
        record.AddMatrixParam("_Column", 0, 0, kShaderParamFloat, 4, 1, -1, -1, nullptr);
        record.AddVectorParam("_S", 1, 0, kShaderParamFloat, 1, -1, -1, nullptr);
        record.Finalize();
        EXPECT_EQ(record.GetScalarCount(), 1u);
        EXPECT_EQ(record.GetVectorCount(), 0u);
        EXPECT_EQ(record.GetMatrixCount(), 1u);
        EXPECT_EQ(record.GetValueParams()[1].nameID, ResolveShaderPropertyName("_Column"));
        // 16 + (4 + (4+4) + (4+64))
        EXPECT_EQ(record.GetPreparedSize(), 16 + 4 + 8 + 68);
    }

    TEST_F(ParamRecordTest, BuiltinPerObjectMatrices)
    {
        GpuProgramParamRecord record;
        dynamic_array<int32_t> used(kMemTempAlloc);
        // The object matrix goes to its own built-in slot and stays out of the value list, whereas
        // the view-projection matrix fills a slot and is also listed as a value. Both happen as
        // the parameter is added, so no Finalize is needed here.
        record.AddMatrixParam("kolvi_ObjectToWorld", 3, 0, kShaderParamFloat, 4, 4, -1, -1, &used);
        record.AddMatrixParam("kolvi_MatrixVP", 7, 0, kShaderParamFloat, 4, 4, -1, -1, &used);
        record.AddVectorParam("_Tint", 8, 0, kShaderParamFloat, 4, -1, -1, &used);
        EXPECT_EQ(record.GetBuiltinMatrixParam(kShaderInstanceMatM).location, 3);
        EXPECT_EQ(record.GetBuiltinMatrixParam(kShaderInstanceMatVP).location, 7);
        ASSERT_EQ(record.GetValueParams().size(), 2u); // kolvi_MatrixVP and _Tint
        // Built-in IDs are not reported as used names.
        ASSERT_EQ(used.size(), 1u);
        EXPECT_EQ(used[0], ResolveShaderPropertyName("_Tint"));
    }

    TEST_F(ParamRecordTest, ArraysArePaddedOnlyInTheTwoSheetForm)
    {
        GpuProgramParamRecord record;
        record.AddVectorParam("_Colors", 0, 4, kShaderParamFloat, 4, -1, -1, nullptr);
        record.Finalize();
        TestSheet sheet;
        // Two vectors for an array declared with four. The two-sheet form writes all four, the
        // last two as zeros, and its terminator follows at 4 + 64 = 68. The single-sheet form
        // writes the two it has, puts 2 in the header's high half and ends at 4 + 32 = 36.
        sheet.values[ResolveShaderPropertyName("_Colors")] = {{1, 2, 3, 4, 5, 6, 7, 8}, 2};
        record.PrepareValues(*device, sheet.AsSheet(), nullptr, stream);
        EXPECT_EQ(U32At(stream, 0), 0u | (4u << 16));
        EXPECT_EQ(FloatAt(stream, 4), 1.0f);
        EXPECT_EQ(FloatAt(stream, 4 + 16), 5.0f);
        EXPECT_EQ(FloatAt(stream, 4 + 32), 0.0f);
        EXPECT_EQ(U32At(stream, 4 + 64), 0xFFFFu);

        stream.clear();
        record.PrepareValuesFromSheet(*sheet.AsSheet(), stream);
        EXPECT_EQ(U32At(stream, 0), 0u | (2u << 16));
        EXPECT_EQ(U32At(stream, 4 + 32), 0xFFFFu);
    }

    TEST_F(ParamRecordTest, LookupOrderAndPatches)
    {
        GpuProgramParamRecord record;
        record.AddVectorParam("_Own", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        record.AddVectorParam("_Global", 1, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        record.AddVectorParam("_Missing", 2, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        record.AddMatrixParam("kolvi_MatrixV", 3, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        record.AddTextureParam("_MainTex", 0, 0, false, kTexDim2D, nullptr);
        record.AddTextureParam("_Absent", 1, 1, false, kTexDim2D, nullptr);
        record.AddBufferParam("_Data", 0, nullptr);
        record.Finalize();
        // The two sheets overlap in _Global, with 9 in the first and 2 in the second, so the value
        // read back shows which one wins.
        TestSheet material, global;
        material.values[ResolveShaderPropertyName("_Own")] = {{1, 1, 1, 1}, 1};
        material.values[ResolveShaderPropertyName("_Global")] = {{9, 9, 9, 9}, 1};
        global.values[ResolveShaderPropertyName("_Global")] = {{2, 2, 2, 2}, 1};
        global.textures[ResolveShaderPropertyName("_MainTex")] = {TextureID(40), kTexDim2D};
        // The translation's z is float 14 of the matrix. The three vectors take 60 bytes and the
        // matrix header 4, so it is read at 64 + 56 = 120.
        Matrix4x4f view = GfxTestTranslation(0, 0, -3);
        device->SetViewMatrix(view);

        ParamPatchList patches;
        bool missing = false;
        // The base position of 1000 shifts the positions recorded in the patches but not the
        // bytes, which still start at 0 in the output.
        size_t size =
            record.PrepareValues(*device, material.AsSheet(), global.AsSheet(), stream, 1000, &patches, &missing);
        EXPECT_LE(size, static_cast<size_t>(record.GetPreparedSize()));
        // _Own from the material, _Global from the material too (it comes first), _Missing zero.
        EXPECT_EQ(FloatAt(stream, 4), 1.0f);
        EXPECT_EQ(FloatAt(stream, 4 + 20), 9.0f);
        EXPECT_EQ(FloatAt(stream, 4 + 40), 0.0f);
        // The view matrix comes from the device's built-ins.
        EXPECT_EQ(FloatAt(stream, 4 + 60 + 4 * 14), -3.0f);
        // Patches: the default vector and the built-in matrix, not the material's values.
        EXPECT_EQ(patches.vectors.size(), 1u);
        EXPECT_EQ(patches.matrices.size(), 1u);
        // Two values of 20 bytes come first, then the third value's 4-byte header, so its data
        // starts at 44.
        EXPECT_EQ(patches.vectors[0].streamPosition, 1000u + 44); // the data of the third value
        // _Absent is in neither sheet: its binding still goes into the stream with the default
        // texture, and the flag reports it.
        EXPECT_TRUE(missing);
        const size_t textures = 132; // after the four values (20, 20, 20, 68 bytes) and the terminator
        EXPECT_EQ(U32At(stream, textures), 2u);
        TextureBinding binding;
        // Bindings are 16 bytes each and follow the count, so they sit at 136 and 152, and the
        // buffer pairs begin at 168.
        std::memcpy(&binding, stream.data() + textures + 4, sizeof(binding));
        EXPECT_EQ(binding.texture, TextureID(40));
        std::memcpy(&binding, stream.data() + textures + 20, sizeof(binding));
        EXPECT_EQ(binding.texture, TextureID(3));     // the default
        EXPECT_EQ(U32At(stream, textures + 36), 0u);  // buffer 0
        EXPECT_EQ(U32At(stream, textures + 40), 99u); // the default handle
        EXPECT_EQ(U32At(stream, textures + 44), 0xFFFFFFFFu);
    }

    TEST_F(ParamRecordTest, BoundConstantBuffersGoToTheList)
    {
        GpuProgramParamRecord record;
        int cb = record.AddConstantBuffer("PerMaterial", 16, 0);
        record.AddVectorParam("_InBuffer", 0, 0, kShaderParamFloat, 4, cb, -1, nullptr);
        record.Finalize();
        TestSheet sheet;
        // Binding the buffer in the sheet replaces its values: _InBuffer is not written, and the
        // buffer's block is a terminator alone. The list count therefore lies at 4 + 4 + 4 + 4 + 4
        // = 20, followed by the buffer's position and handle.
        sheet.constantBuffers[ResolveShaderPropertyName("PerMaterial")] = 555;
        record.PrepareValues(*device, sheet.AsSheet(), nullptr, stream);
        // own terminator, buffer terminator, textures 0, buffers -1, samplers 0, list
        EXPECT_EQ(U32At(stream, 4), 0xFFFFu);
        EXPECT_EQ(U32At(stream, 20), 1u);
        EXPECT_EQ(U32At(stream, 24), 0u);
        EXPECT_EQ(U32At(stream, 28), 555u);
    }

    // At most 64 bound constant buffers go to the list (it is a fixed list of 64); a 65th
    // bound in the sheet is prepared as an unbound buffer.
    TEST_F(ParamRecordTest, AtMostSixtyFourBoundConstantBuffersGoToTheList)
    {
        GpuProgramParamRecord record;
        TestSheet sheet;
        const int kBuffers = 65;
        std::vector<std::string> names;
        for (int i = 0; i < kBuffers; ++i)
            names.push_back("Bound" + std::to_string(i));
        for (int i = 0; i < kBuffers; ++i)
        {
            record.AddConstantBuffer(names[i].c_str(), 16, i);
            sheet.constantBuffers[ResolveShaderPropertyName(names[i].c_str())] = 1000 + i;
        }
        record.Finalize();
        record.PrepareValues(*device, sheet.AsSheet(), nullptr, stream);
        // own terminator, a terminator per buffer, textures 0, buffers -1, samplers 0, list
        const size_t list = 4 + 4 * kBuffers + 12;
        ASSERT_GE(stream.size(), list + 4);
        EXPECT_EQ(U32At(stream, list), 64u);
        EXPECT_EQ(U32At(stream, list + 4), 0u) << "the first entry is buffer 0";
        EXPECT_EQ(U32At(stream, list + 8), 1000u);
    }

    TEST_F(ParamRecordTest, SingleSheetTexturesMustMatchTheirDimension)
    {
        GpuProgramParamRecord record;
        record.AddTextureParam("_Tex2D", 0, 0, false, kTexDim2D, nullptr);
        record.AddTextureParam("_AnyTex", 1, 1, false, kTexDimAny, nullptr);
        record.Finalize();
        TestSheet sheet;
        // The single-sheet form leaves out a texture of the wrong dimension instead of writing the
        // default for it. The count covers what was written, so the cube texture accepted by
        // kTexDimAny becomes the first and only binding.
        sheet.textures[ResolveShaderPropertyName("_Tex2D")] = {TextureID(50), kTexDimCUBE};
        sheet.textures[ResolveShaderPropertyName("_AnyTex")] = {TextureID(51), kTexDimCUBE};
        record.PrepareValuesFromSheet(*sheet.AsSheet(), stream);
        EXPECT_EQ(U32At(stream, 4), 1u);
        TextureBinding binding;
        std::memcpy(&binding, stream.data() + 8, sizeof(binding));
        EXPECT_EQ(binding.texture, TextureID(51));
    }

    TEST_F(ParamRecordTest, ReadingHelpersHandTheBlocksToTheDevice)
    {
        GpuProgramParamRecord record;
        record.AddTextureParam("_A", 2, 3, false, kTexDim2D, nullptr);
        record.AddInlineSampler(4, 0x55);
        record.Finalize();
        record.PrepareValues(*device, nullptr, nullptr, stream);
        // The record has no values, so the block is its terminator and the reader stops at 4. Each
        // reader must start where the one before it ended, because the stream stores no block
        // offsets.
        size_t position = SkipValueBlock(stream.data(), 0, record.GetValueParams(), 0, 0);
        EXPECT_EQ(position, 4u);
        // Cleared so that the counts below cover just the calls made by the readers.
        device->ClearLog();
        position = ApplyTextureBlock(stream.data(), position, *device, kShaderFragment);
        EXPECT_EQ(Recorded("SetTextures").size(), 1u);
        // No reader is called for the buffer pairs. With no buffer parameters the block is just
        // the -1, from 24 to 28; a record with buffers would need its pairs skipped too.
        position += 4; // the buffer block's end marker
        position = ApplyInlineSamplerBlock(stream.data(), position, *device, kShaderFragment);
        // The sampler word holds the state in its high half and the bind point in its low half:
        // 0x55 and 4 give 365072220164.
        EXPECT_EQ(Recorded("SetInlineSamplers"),
                  (std::vector<std::string>{"SetInlineSamplers(stage=2, count=1, samplers=[" +
                                            std::to_string((uint64_t(0x55) << 32) | 4) + "])"}));
        // The position has reached the last block, at 28 + 4 + 8 = 40, where the count of bound
        // constant buffers is 0.
        EXPECT_EQ(U32At(stream, position), 0u);
    }

} // namespace

/*
 * Checks that shader records survive storage: data in older layouts is converted on reading, and
 * the names in a pass turn into table indices and back. Small structs reproduce the older layouts;
 * they are written with a type tree under the current record's type string and then read into the
 * current record, so the reader's version handling does the conversion. Records are filled with
 * values before a read, so a test can tell a field that was read from one that was left alone. The
 * last test feeds similar records to the fuzz harness and can save them as corpus files.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderFuzzHarness.h"
#include "Runtime/Shaders/ShaderTestFixture.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using ShaderFuzz::SafeReadRecord;
    using ShaderFuzz::WriteStoredRecord;

    class SerializedShaderTest : public shadertest::ShaderTest
    {
    };

    // A render state as version 1 stored it: one blend state, as fields of the state itself.
    struct StoredShaderStateV1
    {
        // The numbers below differ from each other, so a value read into the wrong blend field
        // shows up in the comparison.
        std::string m_Name = "old";
        // Stored as true on purpose: the current record must still end up with separate blending
        // off, which a plain copy of this field would not give.
        bool rtSeparateBlend = true;
        SerializedShaderFloatValue srcBlend{5}, destBlend{10}, srcBlendAlpha{2}, destBlendAlpha{3}, blendOp{1},
            blendOpAlpha{4}, colMask{7}, zTest{6};
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version goes into the stored data ahead of the fields; the reader needs it to
            // tell this flat layout from the one with a blend state per target.
            transfer.SetVersion(1);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
            // The bool takes less room than the alignment, so padding is needed before the float
            // values that follow.
            transfer.Align();
            transfer.Transfer(srcBlend, "srcBlend");
            transfer.Transfer(destBlend, "destBlend");
            transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
            transfer.Transfer(destBlendAlpha, "destBlendAlpha");
            transfer.Transfer(blendOp, "blendOp");
            transfer.Transfer(blendOpAlpha, "blendOpAlpha");
            transfer.Transfer(colMask, "colMask");
            transfer.Transfer(zTest, "zTest");
        }
    };

    // A sub-program with one list of keyword indices, stored as version `Version`.
    template <int Version> struct StoredSubProgramWithOneKeywordList
    {
        // Present in each version used here, so reading back 4 proves the record itself was read
        // even when its keyword list is ignored.
        uint32_t m_BlobIndex = 4;
        ParserBindChannels m_Channels;
        std::vector<uint16_t> m_KeywordIndices{3, 7};
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The fields are the same for each instantiation; only this number changes, so any
            // difference in the result comes from the version alone.
            transfer.SetVersion(Version);
            transfer.Transfer(m_BlobIndex, "m_BlobIndex");
            transfer.Transfer(m_Channels, "m_Channels");
            transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
            // Two-byte indices can end off an aligned offset, for example after an odd count, so
            // the list is followed by padding.
            transfer.Align();
        }
    };

    // Stores one type and reads the bytes back as another, matching fields through the type tree
    // instead of assuming equal layouts.
    template <class Stored, class Record> void ReadThroughStoredTree(Stored& stored, Record& record)
    {
        TypeTree tree;
        std::vector<uint8_t> bytes;
        // The type string is the one of the record being read, not of the struct being written, so
        // the tree describes the bytes as an older form of that same record.
        WriteStoredRecord(stored, Record::GetTypeString(), tree, bytes);
        SafeReadRecord(record, tree, bytes);
    }

    // A stored map of tags sets the keys it names and leaves the others, through either reader.
    TEST_F(SerializedShaderTest, ReadingATagMapKeepsKeysTheFileDoesNotName)
    {
        const ShaderTagID renderType = GetShaderTagID("RenderType");
        const ShaderTagID queue = GetShaderTagID("Queue");
        const ShaderTagID lightMode = GetShaderTagID("LightMode");
        SerializedTagMap stored;
        stored.tags[queue] = GetShaderTagID("Transparent");
        stored.tags[lightMode] = GetShaderTagID("Always");
        // False reads the bytes directly with the binary reader, true goes through the type tree;
        // both must merge alike.
        for (const bool throughTree : {false, true})
        {
            // Made anew for each reader, so keys set by the first pass cannot satisfy the check of
            // the second.
            SerializedTagMap read;
            read.tags[renderType] = GetShaderTagID("Opaque");
            // This key is also in the stored map, so Geometry must give way to Transparent, while
            // RenderType, which is not stored, must stay Opaque.
            read.tags[queue] = GetShaderTagID("Geometry");
            if (throughTree)
                ReadThroughStoredTree(stored, read);
            else
            {
                std::vector<uint8_t> bytes = StoredBytesOf(stored);
                // The source reads from the byte vector, which is therefore declared first and
                // outlives both it and the reader.
                MemoryCacheReader source(bytes);
                BinaryStreamRead reader;
                reader.Init(0).InitRead(source, 0, bytes.size());
                read.Transfer(reader);
            }
            const ShaderTagMap expected = {{renderType, GetShaderTagID("Opaque")},
                                           {queue, GetShaderTagID("Transparent")},
                                           {lightMode, GetShaderTagID("Always")}};
            EXPECT_EQ(read.tags, expected) << throughTree;
        }
    }

    // Version-1 state data carries its blending into the first render target and no separate
    // blending; the other targets keep their defaults.
    TEST_F(SerializedShaderTest, AVersionOneRenderStateBlendsTheFirstTarget)
    {
        StoredShaderStateV1 stored;
        SerializedShaderState state;
        ReadThroughStoredTree(stored, state);
        const SerializedShaderRTBlendState& first = state.rtBlend[0];
        // Listed in the same order as the expected numbers, so the index printed on a failure
        // names the field: 3 is destBlendAlpha.
        const float values[7] = {first.srcBlend.val,       first.destBlend.val, first.srcBlendAlpha.val,
                                 first.destBlendAlpha.val, first.blendOp.val,   first.blendOpAlpha.val,
                                 first.colMask.val};
        const float expected[7] = {5, 10, 2, 3, 1, 4, 7};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(values[i], expected[i]) << i;
        // Had the old blending been copied to every target, this would be 5 and the colour mask
        // below 7, instead of the defaults 1 and 15.
        EXPECT_EQ(state.rtBlend[1].srcBlend.val, 1);
        EXPECT_EQ(state.rtBlend[1].colMask.val, 15);
        EXPECT_FALSE(state.rtSeparateBlend);
        EXPECT_EQ(state.zTest.val, 6);
        EXPECT_EQ(state.m_Name, "old");

        // Current data keeps its own targets and separate blending.
        SerializedShaderState current;
        // Both changes differ from what the old-version path produces: that path would clear the
        // flag and would not fill the second target.
        current.rtSeparateBlend = true;
        current.rtBlend[1].srcBlend.val = 9;
        SerializedShaderState again;
        ReadThroughStoredTree(current, again);
        EXPECT_TRUE(again.rtSeparateBlend);
        // The first target keeps its default 1, so the 9 set on the second has not leaked into it.
        EXPECT_EQ(again.rtBlend[0].srcBlend.val, 1);
        EXPECT_EQ(again.rtBlend[1].srcBlend.val, 9);
    }

    // A sub-program of version 2 or older reads its one keyword list as the global keywords;
    // a newer one never looks for that list. Lists the data lacks keep their values.
    TEST_F(SerializedShaderTest, OlderSubProgramsReadTheirKeywordsAsGlobal)
    {
        // The three lists share no index, so the result shows where it came from: {3, 7} is the
        // stored list, {1} and {9} were there before the read.
        const std::vector<uint16_t> kept = {1}, keptLocal = {9}, old = {3, 7};
        struct Case
        {
            int version;
            std::vector<uint16_t> global;
        } cases[] = {{1, old}, {2, old}, {3, kept}};
        for (const Case& c : cases)
        {
            SerializedSubProgram program;
            program.globalKeywordIndices = kept;
            program.localKeywordIndices = keptLocal;
            // The version is a template argument and must be known at compile time, so the loop
            // value has to be turned into a type by branching.
            if (c.version == 1)
            {
                StoredSubProgramWithOneKeywordList<1> stored;
                ReadThroughStoredTree(stored, program);
            }
            else if (c.version == 2)
            {
                StoredSubProgramWithOneKeywordList<2> stored;
                ReadThroughStoredTree(stored, program);
            }
            else
            {
                StoredSubProgramWithOneKeywordList<3> stored;
                ReadThroughStoredTree(stored, program);
            }
            EXPECT_EQ(program.globalKeywordIndices, c.global) << c.version;
            EXPECT_EQ(program.localKeywordIndices, keptLocal) << c.version;
            EXPECT_EQ(program.blobIndex, 4u) << c.version;
        }
    }

    // Writes the stored-record seeds of the shader fuzz target when asked
    // (KOLVI_WRITE_FUZZ_SEEDS=1); each also goes through the harness here.
    // A pass with a vertex and a fragment sub-program: "_MainTex" in both, a constant buffer
    // and its own parameter in the vertex one, a keyword in each.
    SerializedPass PassWithSharedNames(ShaderLocalKeywordMap& keywords)
    {
        SerializedPass pass;
        // Bits 1 and 2 match the slots filled below, programs[1] for the vertex and programs[2]
        // for the fragment sub-program.
        pass.programMask = (1u << 1) | (1u << 2);
        SerializedSubProgram vertex;
        TextureParameter mainTex;
        mainTex.name = "_MainTex";
        vertex.textureParams.push_back(mainTex);
        VectorParameter zColor;
        zColor.name = "_ZColor";
        vertex.vectorParams.push_back(zColor);
        ConstantBuffer perDraw;
        perDraw.name = "PerDraw";
        MatrixParameter world;
        world.name = "_AWorld";
        // push_back copies, so the matrix has to be in the buffer before the buffer is added to
        // the sub-program, and likewise for the sub-programs and the pass.
        perDraw.matrixParams.push_back(world);
        vertex.constantBuffers.push_back(perDraw);
        // Create adds the keyword to the caller's map, so the same map must be used later to turn
        // this bit into a name and back.
        vertex.keywords.Enable(keywords.Create("LOCAL_ONE"));
        SerializedSubProgram fragment;
        fragment.textureParams.push_back(mainTex);
        BufferBinding binding;
        binding.name = "PerDraw";
        // The same name as the vertex sub-program's constant buffer, but in a different kind of
        // list, so sharing one entry is tested across kinds as well.
        fragment.constantBufferBindings.push_back(binding);
        pass.programs[1].subPrograms.push_back(vertex);
        pass.programs[2].subPrograms.push_back(fragment);
        return pass;
    }

    TEST_F(SerializedShaderTest, PassNameTablesNumberNamesByFirstUseAndResolveBack)
    {
        ShaderLocalKeywordMap keywords;
        SerializedPass pass = PassWithSharedNames(keywords);
        // Fills the name table, the nameIndex of each parameter and the keyword index lists, which
        // are all still unset at this point.
        RebuildPassNameTable(pass, keywords);
        // Lists in their order, not names in theirs: vectors, textures, buffers, their members,
        // then the keywords; a name met twice is one entry.
        const std::map<std::string, int32_t> expected{
            {"_ZColor", 0}, {"_MainTex", 1}, {"PerDraw", 2}, {"_AWorld", 3}, {"LOCAL_ONE", 4}};
        EXPECT_EQ(pass.nameIndices, expected);
        const SerializedSubProgram& vertex = pass.programs[1].subPrograms[0];
        const SerializedSubProgram& fragment = pass.programs[2].subPrograms[0];
        EXPECT_EQ(fragment.textureParams[0].nameIndex, 1);
        EXPECT_EQ(fragment.constantBufferBindings[0].nameIndex, 2);
        EXPECT_EQ(vertex.localKeywordIndices, std::vector<uint16_t>{4});
        EXPECT_TRUE(vertex.globalKeywordIndices.empty());

        // Read back: names from the indices; -1 and an index the table lacks keep their name; a
        // keyword named twice is one bit.
        SerializedPass read = pass;
        // These references point into the copied pass's vectors, so no sub-program may be added
        // while they are in use.
        SerializedSubProgram& readVertex = read.programs[1].subPrograms[0];
        SerializedSubProgram& readFragment = read.programs[2].subPrograms[0];
        // With the names cleared, only index 1 in the table can bring "_MainTex" back.
        for (SerializedSubProgram* sub : {&readVertex, &readFragment})
            sub->textureParams[0].name.clear();
        readVertex.vectorParams[0].name = "kept";
        readVertex.vectorParams[0].nameIndex = -1;
        readFragment.constantBufferBindings[0].name = "unknown";
        readFragment.constantBufferBindings[0].nameIndex = 99;
        // Indices 0 to 4 are taken by the table built above, so 5 is the next free one.
        read.nameIndices.emplace("GLOBAL_FOO", 5);
        // 5 appears twice and must set one bit; 42 is not in the table and must set none.
        readFragment.globalKeywordIndices = {5, 5, 42};
        // Drops the bit copied from the original pass, so LOCAL_ONE can only return through the
        // stored local index 4.
        readVertex.keywords.Reset();
        ResolvePassNames(read, keywords);
        EXPECT_EQ(readVertex.textureParams[0].name, "_MainTex");
        EXPECT_EQ(readFragment.textureParams[0].name, "_MainTex");
        EXPECT_EQ(readVertex.vectorParams[0].name, "kept");
        EXPECT_EQ(readFragment.constantBufferBindings[0].name, "unknown");
        EXPECT_EQ(readVertex.constantBuffers[0].matrixParams[0].name, "_AWorld");
        EXPECT_TRUE(readVertex.keywords.IsEnabled(keywords.Find("LOCAL_ONE")));
        ShaderKeywordSet foo;
        foo.Enable(keywords.GetGlobal()->Find("GLOBAL_FOO"));
        // Comparing whole sets also catches an extra bit, which a check of the one keyword would
        // miss.
        EXPECT_EQ(readFragment.keywords, foo);
    }

    TEST_F(SerializedShaderTest, StoredRecordFuzzSeedsReadBack)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
        auto add = [&seeds](const char* name, std::vector<uint8_t> input)
        {
            // The leading byte becomes part of the seed, so the saved file and the harness call
            // below get identical input.
            input.insert(input.begin(), uint8_t(3));
            seeds.emplace_back(name, std::move(input));
        };
        StoredShaderStateV1 oldState;
        add("stored-state-v1", ShaderFuzz::StoredRecordInput(ShaderFuzz::kStoredRenderState, oldState,
                                                             SerializedShaderState::GetTypeString()));
        StoredSubProgramWithOneKeywordList<2> oldProgram;
        add("stored-subprogram-v2", ShaderFuzz::StoredRecordInput(ShaderFuzz::kStoredSubProgram, oldProgram,
                                                                  SerializedSubProgram::GetTypeString()));
        SerializedShader parsed;
        parsed.name = "Test/Stored";
        SerializedSubShader sub;
        SerializedPass pass;
        // 2 is bit 1, matching the programs[1] slot filled below.
        pass.programMask = 2;
        SerializedSubProgram program;
        program.AddVectorParam("_Color", 0, 0, 0, 4);
        pass.programs[1].subPrograms.push_back(program);
        pass.state.rtBlend[0].srcBlend.val = 5;
        sub.passes.push_back(pass);
        parsed.subShaders.push_back(sub);
        ShaderLocalKeywordMap keywords;
        // Must come before the record is written, so that its names have their indices by then;
        // Shader::Transfer keeps the same order when writing.
        parsed.BuildPassNameTables(keywords);
        add("stored-parsed-shader",
            ShaderFuzz::StoredRecordInput(ShaderFuzz::kStoredParsedShader, parsed, SerializedShader::GetTypeString()));
        // An unset variable gives null and skips the writing. Only the first character is
        // compared, so "10" counts as a request too.
        if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        {
            const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "shaders");
            for (auto& seed : seeds)
            {
                const std::string path = root + "/ShaderAsset/" + seed.first;
                // A failed write ends the test here, so the harness loop below does not run in
                // that case.
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
        }
        // Runs whether or not files were written. The harness result is not compared with
        // anything; the seeds only have to pass through it without bringing the test down.
        for (auto& seed : seeds)
            ShaderFuzz::ReadShaderInput(seed.second.data(), seed.second.size());
    }
} // namespace

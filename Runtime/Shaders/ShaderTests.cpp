/*
 * Tests the life of a shader from its packed bytes to the state a draw sets on the device.
 * Programs are encoded and compressed into a container, read back with bounds checks, built into
 * sub-shaders, passes and variants, and then selected and applied through recording devices that
 * stand in for a real one. The tests change process-wide state: the current device, the script
 * mapper, the level-of-detail limit, the rebuild queue, the graphics capabilities and the default
 * property sheet. Each test that replaces a device, a mapper or the capabilities saves the old one
 * first and puts it back at its end, because the replacements mostly live on the test's own stack.
 */
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/PluginInterface/ShaderCompilerExtPluginConfigure.h"
#include "Runtime/Shaders/GpuPrograms/GpuProgramManager.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgramContainer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <cstring>

using namespace shadertest;

namespace
{
    // Supplies the smallest shader that still builds, in its parsed form and as program data;
    // tests then alter one detail of it before writing it out.
    class ShaderBuildTest : public ShaderAssetTest
    {
      protected:
        // A parsed form with one pass whose two stages use entry 0 of each platform.
        static SerializedShader OnePassShader(const char* name, const char* fallback = "")
        {
            SerializedShader parsed;
            parsed.name = name;
            parsed.fallbackName = fallback;
            SerializedSubShader sub;
            SerializedPass pass;
            pass.state.m_Name = "P";
            // One bit per stage: 6 is 1 << 1 | 1 << 2, which matches the two stages filled by the
            // loop below. Adding a stage there means adding its bit here.
            pass.programMask = 6;
            for (int stage = 1; stage <= 2; ++stage)
            {
                SerializedSubProgram program;
                // Both stages point at entry 0, so OneEntry, with its single entry, is enough for
                // the whole shader.
                program.blobIndex = 0;
                pass.programs[stage].subPrograms.push_back(program);
            }
            sub.passes.push_back(pass);
            parsed.subShaders.push_back(sub);
            return parsed;
        }
        static std::vector<ShaderPlatformPrograms> OneEntry()
        {
            // Only one platform is written, the one Contain uses by default too.
            ShaderPlatformPrograms gles3;
            gles3.platform = kShaderCompPlatformGLES3Plus;
            gles3.entries.push_back({4, {}, {}, "#ifdef VERTEX\n#endif\n"});
            return {gles3};
        }
    };

    // Counts lines that begin with the prefix; a line that has the text further along does not
    // count. A line shorter than the prefix compares unequal.
    int CountLines(const std::vector<std::string>& lines, const char* prefix)
    {
        int n = 0;
        for (const std::string& line : lines)
            n += line.compare(0, std::strlen(prefix), prefix) == 0 ? 1 : 0;
        return n;
    }

    // Gives a table of equal entries, for tests that care about the table and not about what the
    // entries say.
    std::vector<uint8_t> ProgramData(uint32_t entries)
    {
        std::vector<ShaderProgramEntrySource> sources(entries, ShaderProgramEntrySource{4, {}, {}, "code"});
        return EncodeProgramData(sources);
    }

    // Packs the data as a container with one platform. The four lists run in parallel, with one
    // element per platform, and the only block starts at offset 0 of the blob.
    ShaderProgramContainer Contain(const std::vector<uint8_t>& data, uint32_t platform = kShaderCompPlatformGLES3Plus)
    {
        ShaderProgramContainer c;
        // LZ4_compressBound is the worst-case size, so compression cannot run out of room even
        // when the data does not shrink. Only the first `size` bytes are kept afterwards.
        std::vector<char> packed(size_t(LZ4_compressBound(int(data.size()))));
        int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), packed.data(), int(data.size()),
                                        int(packed.size()));
        c.platforms = {platform};
        c.offsets = {0};
        c.compressedLengths = {uint32_t(size)};
        c.decompressedLengths = {uint32_t(data.size())};
        c.compressedBlob.assign(packed.begin(), packed.begin() + size);
        return c;
    }

    TEST_F(ShaderBuildTest, ContainerPicksThePlatformAndChecksEveryLengthAndOffset)
    {
        // The second argument is a renderer and the list holds compiler platforms. Renderer 16
        // wants platform 14, which is at index 2; renderer 11 wants 9, and of two equal platforms
        // the first is taken.
        EXPECT_EQ(2u, FindPlatformBlobIndex({5, 9, 14}, 16));
        EXPECT_EQ(0u, FindPlatformBlobIndex({9, 9}, 11));
        EXPECT_EQ(0u, FindPlatformBlobIndex({5, 9}, 4));
        {
            ShaderLogCapture log;
            // A platform that is not there also gives index 0, the same as a match at the front,
            // so the log entry is what tells the two apart.
            EXPECT_EQ(0u, FindPlatformBlobIndex({5, 9}, 16));
            EXPECT_EQ(1u, log.Count("Desired shader compiler platform 14 is not available in shader blob"));
        }
        const std::vector<uint8_t> data = ProgramData(2);
        // Each case starts from an intact container and damages one thing, so a case that passes
        // by mistake points at the one check that failed to catch it.
        struct Case
        {
            const char* name;
            void (*damage)(ShaderProgramContainer&);
            bool ok;
        } cases[] = {
            {"intact", [](ShaderProgramContainer&) {}, true},
            {"lists of different lengths", [](ShaderProgramContainer& c) { c.offsets.push_back(0); }, false},
            {"offset outside the blob",
             [](ShaderProgramContainer& c) { c.offsets[0] = uint32_t(c.compressedBlob.size()); }, false},
            {"length past the blob", [](ShaderProgramContainer& c) { c.compressedLengths[0] += 8; }, false},
            {"stated length too long", [](ShaderProgramContainer& c) { c.decompressedLengths[0] += 4; }, false},
            {"stated length too short", [](ShaderProgramContainer& c) { c.decompressedLengths[0] -= 4; }, false},
            {"garbage bytes",
             [](ShaderProgramContainer& c) { std::memset(c.compressedBlob.data(), 0xF0, c.compressedBlob.size()); },
             false},
        };
        // The container is made anew for each case, as the damage is done in place.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ShaderProgramContainer container = Contain(data);
            c.damage(container);
            // Starts with bytes in it so that the result shows what happens to old contents: a
            // good read replaces them, a refused one leaves the vector empty and not as it was.
            std::vector<uint8_t> programData = {1, 2, 3};
            ShaderLogCapture log;
            EXPECT_EQ(c.ok, ReadShaderProgramContainer(container, 11, "S", programData));
            EXPECT_EQ(c.ok ? data : std::vector<uint8_t>(), programData);
            EXPECT_EQ(c.ok ? 0u : 1u, log.Count("Shader 'S' has a damaged program container"));
        }
        // A table that claims entries outside the data is refused too.
        std::vector<uint8_t> lying = data;
        // Overwrites the first number of the entry table, behind the leading four bytes. The two
        // short entries come to far less than 1000 bytes, so the table now points outside the
        // data.
        uint32_t far = 1000;
        std::memcpy(lying.data() + 4, &far, 4);
        std::vector<uint8_t> programData;
        // Contain compresses the altered bytes afresh, so all lengths and offsets agree and only
        // the check of the table itself can refuse this one.
        EXPECT_FALSE(ReadShaderProgramContainer(Contain(lying), 11, "S", programData));
        // No platforms: the program data stays.
        programData = {7};
        // An empty container counts as success and leaves the vector untouched, in contrast to a
        // damaged one, which empties it.
        EXPECT_TRUE(ReadShaderProgramContainer(ShaderProgramContainer(), 11, "S", programData));
        EXPECT_EQ(std::vector<uint8_t>{7}, programData);
    }

    TEST_F(ShaderBuildTest, ProgramDataEntriesAreBoundsChecked)
    {
        // Two entries make 1 the last valid index and 2 the first invalid one.
        const std::vector<uint8_t> data = ProgramData(2);
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(GetProgramDataEntry(data, 1, &entry, &length));
        EXPECT_GT(length, 0u);
        EXPECT_FALSE(GetProgramDataEntry(data, 2, &entry, &length));
        EXPECT_FALSE(GetProgramDataEntry({}, 0, &entry, &length));
        // Cuts into the last entry while the table still states its full length, so entry 1 would
        // end four bytes past the data.
        std::vector<uint8_t> truncated(data.begin(), data.end() - 4);
        EXPECT_FALSE(GetProgramDataEntry(truncated, 1, &entry, &length));
    }

    TEST_F(ShaderBuildTest, ProgramEntriesReadBackAndShortOnesFail)
    {
        // The source has one global and one local keyword so that both lists in the entry are
        // read, each into its own part of the keyword set.
        ShaderProgramEntrySource source{4, {"FOG_LINEAR"}, {"_LOCAL_ENTRY_KW"}, "void main() {}"};
        std::vector<uint8_t> entry = EncodeProgramEntry(source);
        EXPECT_EQ(4, ReadProgramEntryHeader(entry.data(), entry.data() + entry.size()));
        // The header is two 32-bit numbers, the version and the program type. Seven bytes cannot
        // hold them, and the reader answers with type 0.
        EXPECT_EQ(0, ReadProgramEntryHeader(entry.data(), entry.data() + 7));
        ShaderLocalKeywordMap local;
        uint32_t codeOffset = 0;
        // The reader hands over a new object, hence the unique_ptr, or null when the entry cannot
        // be read.
        std::unique_ptr<SerializedSubProgram> sub(
            ReadSerializedSubProgram(entry.data(), entry.data() + entry.size(), &codeOffset, &local));
        ASSERT_NE(nullptr, sub);
        EXPECT_EQ(4, sub->gpuProgramType);
        EXPECT_EQ("void main() {}", std::string(sub->code.begin(), sub->code.end()));
        // The code offset counts from the start of the entry, so the code can also be found in the
        // original bytes without using the copy in the object.
        EXPECT_EQ(0, std::memcmp(entry.data() + codeOffset, "void main() {}", 14));
        EXPECT_TRUE(sub->keywords.IsEnabled(17)) << "FOG_LINEAR is built-in keyword 17";
        // The index of a local keyword is given out while reading, so it has to be looked up by
        // name in the map that was passed in; a fixed number as for FOG_LINEAR would not do.
        EXPECT_TRUE(sub->keywords.IsEnabled(local.Find("_LOCAL_ENTRY_KW")));
        EXPECT_TRUE(sub->constantBuffers.empty()) << "buffer 0 holds the loose parameters";
        // Cuts the entry short at many places, from just behind the header to just before the end.
        // Each time the reader must give null and must not return a half-filled object.
        for (size_t cut = 8; cut < entry.size(); cut += 3)
            EXPECT_EQ(nullptr, ReadSerializedSubProgram(entry.data(), entry.data() + cut, nullptr, &local)) << cut;
        // An old entry version is refused.
        uint32_t old = 201609009u;
        std::memcpy(entry.data(), &old, 4);
        EXPECT_EQ(nullptr, ReadSerializedSubProgram(entry.data(), entry.data() + entry.size(), nullptr, &local));
    }

    // An entry written field by field, as the shader compiler of each format version wrote it.
    std::vector<uint8_t> HandBuiltEntry(uint32_t version)
    {
        // The order of the writes below is the format itself. The version decides which optional
        // fields are present, so a field added or moved here shifts everything behind it.
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v)
        {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
            out.insert(out.end(), b, b + 4);
        };
        // A string is its length, its bytes and zeros up to the next multiple of four: "abc" takes
        // 4 + 3 + 1 = 8 bytes. Rounding the size of the whole output works because each field
        // starts on such a multiple.
        auto text = [&](const std::string& t)
        {
            u32(uint32_t(t.size()));
            out.insert(out.end(), t.begin(), t.end());
            out.resize((out.size() + 3) & ~size_t(3), 0);
        };
        // A vector is written as one row, so its dimension is in the column count: 1 by 4 reads
        // back as dimension 4. The index comes last.
        auto member = [&](const char* name, uint32_t rows, uint32_t columns, uint32_t isMatrix, uint32_t index)
        {
            text(name);
            for (uint32_t v : {0u, rows, columns, isMatrix, 2u, index})
                u32(v);
        };
        u32(version);
        u32(9); // program type
        for (int i = 0; i < 4; ++i)
            u32(0);
        u32(0); // no global keywords
        // From this version on a list of local keywords follows the global one. Older readers
        // would take its count for the length of the code.
        if (version >= 201806140u)
        {
            u32(1);
            text("_HAND_LOCAL_KW");
        }
        text("abc");
        // The source map starts with bit 8 and gains one bit per channel pair: source 3 adds 0x8
        // and source 0 adds 0x1, which gives 0x109. The pair for source 3 has target -1, so it
        // marks the bit but is not stored as a channel.
        u32(0x100); // source map
        u32(2);
        u32(3), u32(uint32_t(-1)); // marks source 3 only
        u32(0), u32(5);
        u32(2); // constant buffers
        // The members of this first buffer end up among the loose parameters, so only CB1 is found
        // in the list of constant buffers afterwards.
        text("$Globals");
        u32(16), u32(1);
        member("_Color", 1, 4, 0, 0);
        // Even a buffer without structs carries the count from this version on, here 0.
        if (version >= 201703280u)
            u32(0);
        text("CB1");
        u32(64), u32(1);
        member("_M", 4, 4, 1, 0);
        // One struct named S: offset 16, two elements, 32 bytes each, one member. The member is a
        // single row of three columns and so reads back with dimension 3.
        if (version >= 201703280u)
        {
            u32(1);
            text("S");
            u32(16), u32(2), u32(32), u32(1);
            member("_V", 1, 3, 0, 4);
        }
        u32(3); // bindings
        // The number after the name is the kind of binding: 0 for a texture, 4 for a sampler, and
        // 6 for one the reader skips. Index 2 and the value 5 follow.
        text("_Tex");
        u32(0), u32(2), u32(5);
        // Textures alone have this extra word, and only from this version on. The kinds below keep
        // three words in all versions.
        if (version >= 201708220u)
            u32(5);
        text("samp");
        u32(4), u32(7), u32(9);
        // Comes last so that the reader has to step over a kind it does not keep and still finish
        // the entry.
        text("_Later");
        u32(6), u32(1), u32(1);
        return out;
    }

    TEST_F(ShaderBuildTest, EntriesOfEachFormatVersionReadTheirOwnFields)
    {
        // The versions are the thresholds themselves, plus 201806139 as the last one without local
        // keywords. The same two fives for the texture are read in three ways: dimension 5 alone,
        // dimension 5 with the multisampled flag, and from 201802150 on sampler 5 with a packed 5,
        // whose low bit is the flag and whose rest is the dimension (5 = 2 * 2 + 1).
        struct Case
        {
            uint32_t version;
            bool localKeyword;
            bool structs;
            int textureSampler;
            bool multiSampled;
            int dimension;
        } cases[] = {
            {201609010u, false, false, 0, false, 5}, {201703280u, false, true, 0, false, 5},
            {201708220u, false, true, 0, true, 5},   {201802150u, false, true, 5, true, 2},
            {201806139u, false, true, 5, true, 2},   {201806140u, true, true, 5, true, 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.version);
            const std::vector<uint8_t> entry = HandBuiltEntry(c.version);
            ShaderLocalKeywordMap local;
            std::unique_ptr<SerializedSubProgram> sub(
                ReadSerializedSubProgram(entry.data(), entry.data() + entry.size(), nullptr, &local));
            ASSERT_NE(nullptr, sub);
            EXPECT_EQ(9, sub->gpuProgramType);
            // The index is checked before it is used, because Find gives a negative number for a
            // name the map does not know.
            EXPECT_EQ(c.localKeyword,
                      local.Find("_HAND_LOCAL_KW") >= 0 && sub->keywords.IsEnabled(local.Find("_HAND_LOCAL_KW")));
            ASSERT_EQ(1u, sub->channels.channels.size()) << "a pair with target -1 is not stored";
            // The first pair was dropped, so the stored channel at index 0 is the second pair that
            // was written.
            EXPECT_EQ(5, sub->channels.channels[0].target);
            EXPECT_EQ(0x100u | 1u << 3 | 1u << 0, sub->channels.sourceMap);
            ASSERT_EQ(1u, sub->vectorParams.size()) << "buffer 0's members are the loose parameters";
            EXPECT_EQ("_Color", sub->vectorParams[0].name);
            EXPECT_EQ(4, sub->vectorParams[0].dim);
            ASSERT_EQ(1u, sub->constantBuffers.size());
            const ConstantBuffer& cb = sub->constantBuffers[0];
            EXPECT_EQ("CB1", cb.name);
            EXPECT_EQ(64, cb.size);
            ASSERT_EQ(1u, cb.matrixParams.size());
            EXPECT_EQ(4, cb.matrixParams[0].rowCount);
            // The struct count decides whether the checks below may look at structParams[0]; in
            // the oldest version the list is empty.
            ASSERT_EQ(c.structs ? 1u : 0u, cb.structParams.size());
            if (c.structs)
            {
                EXPECT_EQ(32, cb.structParams[0].structSize);
                ASSERT_EQ(1u, cb.structParams[0].vectorMembers.size());
                EXPECT_EQ("_V", cb.structParams[0].vectorMembers[0].name);
                EXPECT_EQ(3, cb.structParams[0].vectorMembers[0].dim);
            }
            ASSERT_EQ(1u, sub->textureParams.size());
            const TextureParameter& texture = sub->textureParams[0];
            EXPECT_EQ(2, texture.index);
            EXPECT_EQ(c.textureSampler, texture.samplerIndex);
            EXPECT_EQ(c.multiSampled, texture.multiSampled);
            EXPECT_EQ(c.dimension, texture.dim);
            ASSERT_EQ(1u, sub->samplers.size()) << "kinds 5 and above are skipped";
            // For the sampler the two words after the kind are the bind point, 7, and then the
            // sampler value, 9.
            EXPECT_EQ(9u, sub->samplers[0].sampler);
            EXPECT_EQ(7, sub->samplers[0].bindPoint);
        }
    }

    TEST_F(ShaderBuildTest, PackedShaderReadsBackAndBuilds)
    {
        LoadErrorShader();
        Shader* shader = LoadContentShader("UnlitTexture");
        EXPECT_STREQ("Unlit/Texture", shader->GetName());
        ASSERT_TRUE(shader->IsSupported());
        // The implementation is what a build produces. A shader that failed would point at the
        // error shader's one, which is why support is asserted before it is looked at.
        ShaderImpl* impl = shader->GetShaderImpl();
        ASSERT_EQ(1, impl->GetSubShaderCount());
        EXPECT_EQ(1, impl->GetActiveSubShader().GetPassCount());
        EXPECT_EQ(2000, impl->renderQueue);
        // A texture property brings a second one with the suffix _ST, and both must have a default
        // on the sheet.
        EXPECT_TRUE(impl->defaultProperties->HasProperty(FastPropertyName("_MainTex")));
        EXPECT_TRUE(impl->defaultProperties->HasProperty(FastPropertyName("_MainTex_ST")));
        ShaderPass* pass = impl->GetActiveSubShader().GetPass(0);
        ASSERT_NE(nullptr, pass->state.programs[1]);
        // The plain variant, the instanced one and the two stereo ones.
        EXPECT_EQ(4u, pass->state.programs[1]->GetSubProgramCount());
        EXPECT_TRUE(pass->hasInstancingVariant);
        EXPECT_FALSE(pass->hasProceduralInstancingVariant);
        EXPECT_EQ(kPassAlways, pass->state.lightMode);
    }

    TEST_F(ShaderBuildTest, EveryContentShaderPacks)
    {
        // The error shader has its place in the list like the others. IsSupported is the useful
        // question, since a shader that cannot be used still loads, with the error shader's
        // implementation in place of its own.
        for (const char* folder :
             {"ErrorShader", "Clear", "BlitCopy", "UIDefault", "UnlitColor", "UnlitTexture", "TextSDF"})
        {
            SCOPED_TRACE(folder);
            Shader* shader = LoadContentShader(folder);
            EXPECT_TRUE(shader->IsSupported());
        }
    }

    // A pass whose shader.json says nothing of stencil or depth clipping must not test the
    // stencil (compare always with full masks) and must clip depth. (The canvas shader names
    // material properties for its stencil state instead: see the next test; the text shader
    // beside it states none.)
    TEST_F(ShaderBuildTest, PackedPassesLeaveStencilOffAndClipDepthUnlessToldOtherwise)
    {
        LoadErrorShader();
        for (const char* folder : {"UnlitTexture", "Font", "BlitCopy"})
        {
            SCOPED_TRACE(folder);
            ShaderPass* pass = LoadContentShader(folder)->GetShaderImpl()->GetActiveSubShader().GetPass(0);
            const ShaderState& state = pass->state;
            // The state holds three separate sets of stencil operations: a general one, one for
            // front and one for back faces. A default missing from any one of them would show only
            // on some geometry, so all three are checked.
            for (const auto* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            {
                EXPECT_EQ(float(kFuncAlways), op->comp.value);
                EXPECT_EQ(0.0f, op->pass.value);
            }
            EXPECT_EQ(255.0f, state.stencilReadMask.value);
            EXPECT_EQ(255.0f, state.stencilWriteMask.value);
            EXPECT_EQ(1.0f, state.zClip.value);
        }
    }

    // The canvas shader takes its stencil test and colour mask from material properties (the
    // stencil variants of materials set them), named in shader.json as state values; the
    // property defaults are the "no test, write everything" state.
    TEST_F(ShaderBuildTest, CanvasShaderReadsStencilAndColourMaskFromItsProperties)
    {
        LoadErrorShader();
        Shader* shader = LoadContentShader("UIDefault");
        const ShaderState& state = shader->GetShaderImpl()->GetActiveSubShader().GetPass(0)->state;
        // Ties a field of the pass state to the property that feeds it and to the default the
        // property must have.
        struct Case
        {
            const ShaderStateValue* value;
            const char* property;
            float fallback;
        };
        // Element 6 of a blend entry is the colour write mask, and 15 has all four channel bits
        // set.
        const Case cases[] = {
            {&state.stencilRef, "_Stencil", 0.0f},
            {&state.stencilOp.comp, "_StencilComp", float(kFuncAlways)},
            {&state.stencilOp.pass, "_StencilOp", 0.0f},
            {&state.stencilReadMask, "_StencilReadMask", 255.0f},
            {&state.stencilWriteMask, "_StencilWriteMask", 255.0f},
            {&state.blend[0][6], "_ColorMask", 15.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.property);
            // The state value stores the index of the property name and not its text, so the two
            // indices are compared.
            EXPECT_EQ(FastPropertyName(c.property).index, c.value->property);
            const ShaderPropertySheet* defaults = shader->GetShaderImpl()->defaultProperties;
            // A property that is not on the sheet gives a negative index. It is asserted here
            // because GetFloat takes the index as it is.
            const int index = defaults->FindPropertyIndex(FastPropertyName(c.property), 0);
            ASSERT_GE(index, 0);
            EXPECT_EQ(c.fallback, defaults->GetFloat(index));
        }
        // The alpha-clip and the instanced variants exist beside the plain one.
        EXPECT_EQ(3u, state.programs[1]->GetSubProgramCount());
    }

    // A pass that says nothing of depth tests it less-or-equal and writes it, as the device's
    // own depth state does; a pass that states either keeps what it says.
    TEST_F(ShaderBuildTest, PackedPassesTestAndWriteDepthUnlessToldOtherwise)
    {
        LoadErrorShader();
        // The five folders cover a pass that states neither value, one that states a single value
        // and passes that state both, so a default that overwrites a stated value is noticed too.
        struct Case
        {
            const char* folder;
            float zTest;
            float zWrite;
        };
        const Case cases[] = {
            {"UnlitColor", float(kFuncLEqual), 1.0f},        // states neither
            {"UnlitTexture", float(kFuncLEqual), 1.0f},      // states neither
            {"ParticlesAdditive", float(kFuncLEqual), 0.0f}, // states only zWrite
            {"StencilWrite", float(kFuncAlways), 0.0f},      // states both
            {"BlitCopy", float(kFuncAlways), 0.0f},          // states both
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.folder);
            ShaderPass* pass = LoadContentShader(c.folder)->GetShaderImpl()->GetActiveSubShader().GetPass(0);
            EXPECT_EQ(c.zTest, pass->state.zTest.value);
            EXPECT_EQ(c.zWrite, pass->state.zWrite.value);
        }
    }

    TEST_F(ShaderBuildTest, ADamagedContainerLoadsAsTheErrorShader)
    {
        Shader* error = LoadErrorShader();
        SerializedShader parsed = OnePassShader("Test/Damaged");
        std::vector<ShaderPlatformPrograms> platforms = OneEntry();
        std::vector<uint8_t> data = EncodeProgramData(platforms[0].entries);
        ShaderProgramContainer container = Contain(data);
        // The program data itself is intact. One extra length makes the lists unequal, which is
        // enough to refuse the container.
        container.compressedLengths.push_back(4); // lists of different lengths
        std::vector<uint8_t> bytes = WriteShaderObjectBytes("Test/Damaged", parsed, container);
        ShaderLogCapture log;
        Shader* shader = LoadShader(bytes);
        EXPECT_FALSE(shader->IsSupported());
        // The error shader's implementation is shared, not copied, so the two pointers are equal.
        // The shader still keeps its own name, which is what the log message and any lookup go by.
        EXPECT_EQ(error->GetShaderImpl(), shader->GetShaderImpl());
        EXPECT_STREQ("Test/Damaged", shader->GetName());
        EXPECT_EQ(1u, log.Count("Shader 'Test/Damaged' has a damaged program container"));
    }

    // A rebuild that drops unsupported sub-shaders chooses the active one again: the index it
    // had may be past the sub-shaders that are left.
    TEST_F(ShaderBuildTest, ARebuildThatDropsSubShadersChoosesTheActiveOneAgain)
    {
        LoadErrorShader();
        SerializedShader parsed = OnePassShader("Test/Levels");
        // Two equal sub-shaders, of which only the first then gets a level above the limit. With
        // 500 against a limit of 300 the second is chosen, so the active index is 1.
        parsed.subShaders.push_back(parsed.subShaders[0]);
        parsed.subShaders[0].lod = 500; // above the limit below: the second one is chosen
        // Has to be set before the load, because the active sub-shader is chosen while the shader
        // is built. It is put back right after, as the limit applies to all shaders.
        SetGlobalMaximumShaderLOD(300);
        Shader* shader = LoadShader(WriteShaderObjectBytes("Test/Levels", parsed, OneEntry()));
        SetGlobalMaximumShaderLOD(INT_MAX);
        ASSERT_EQ(2u, shader->GetShaderImpl()->subShaders.size());
        ASSERT_EQ(1, shader->GetActiveSubShaderIndex());
        // Points into the built shader and must not be used after the rebuild, which removes this
        // sub-shader.
        SubShader* dropped = shader->GetShaderImpl()->subShaders[0];
        // Marking each pass unsupported is what makes the rebuild drop the sub-shader. One entry
        // is left then, the old index 1 would point past it, and the choice has to fall on 0.
        for (int i = 0; i < dropped->GetPassCount(); ++i)
            dropped->GetPass(i)->state.unsupported = true;
        Shader::QueueForRebuild(shader);
        Shader::ProcessRebuildQueue();
        ASSERT_EQ(1u, shader->GetShaderImpl()->subShaders.size());
        EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
        EXPECT_TRUE(shader->IsSupported());
    }

    // A built shader has dropped its parsed form: copying it writes an empty one, said once.
    TEST_F(ShaderBuildTest, WritingAShaderWithoutItsParsedFormSaysItCannotBeClonedOnce)
    {
        LoadErrorShader();
        SerializedShader parsed = OnePassShader("Test/Clone");
        Shader* shader = LoadShader(WriteShaderObjectBytes("Test/Clone", parsed, OneEntry()));
        // The starting point of the test: the build has already given up the parsed form, so there
        // is nothing left to write out.
        ASSERT_EQ(shader->GetParsedForm(), nullptr);
        ShaderLogCapture log;
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*shader, bytes);
        EXPECT_EQ(1u,
                  log.Count("Trying to clone shader (Test/Clone) at runtime.\nAs we unload shader source data after "
                            "loading it, we cannot create a copy, so error shader will be used instead."));
        ASSERT_NE(shader->GetParsedForm(), nullptr);
        EXPECT_TRUE(shader->GetParsedForm()->subShaders.empty());
        // The second write finds the empty form that the first one left and logs nothing more. The
        // shorter text in the check below would match a message from either write.
        WriteObjectToVector(*shader, bytes);
        EXPECT_EQ(1u, log.Count("Trying to clone shader"));
    }

    TEST_F(ShaderBuildTest, UnloadingTheDefaultsTakesThePlaceholderAndResetsTheLimit)
    {
        Shader* error = LoadErrorShader();
        Shader* clear = LoadContentShader("Clear");
        // If the error shader were not supported itself, the checks after the unload would hold
        // for the wrong reason.
        ASSERT_TRUE(error->IsSupported());
        // A damaged program container loads as the error shader.
        SerializedShader parsed = OnePassShader("Test/Unusable");
        ShaderProgramContainer container = Contain(EncodeProgramData(OneEntry()[0].entries));
        container.compressedLengths.push_back(4);
        ShaderLogCapture log;
        Shader* unusable = LoadShader(WriteShaderObjectBytes("Test/Unusable", parsed, container));
        // This shader borrows its implementation from the error shader, so unloading the defaults
        // has to clear it here as well, or the pointer would be left behind.
        EXPECT_EQ(error->GetShaderImpl(), unusable->GetShaderImpl());

        SetGlobalMaximumShaderLOD(300);
        EXPECT_EQ(300, Shader::GetGlobalMaximumLOD());
        Shader::UnloadDefaults();
        EXPECT_FALSE(error->IsSupported());
        EXPECT_EQ(nullptr, error->GetShaderImpl());
        EXPECT_EQ(nullptr, unusable->GetShaderImpl()) << "no placeholder is left";
        EXPECT_TRUE(clear->IsSupported()) << "other shaders keep their own";
        // Unloading does not touch the limit at once. It stays at 300 until the next shader object
        // is made, whose set-up puts it back to INT_MAX.
        EXPECT_EQ(300, Shader::GetGlobalMaximumLOD());
        m_Objects.push_back(Object::Produce<Shader>());
        EXPECT_EQ(INT_MAX, Shader::GetGlobalMaximumLOD()) << "the next shader runs the one-time set-up again";
    }

    TEST_F(ShaderBuildTest, ShadersAreFoundByNameAndLegacyName)
    {
        Shader* unlit = LoadContentShader("UnlitColor");
        Shader* legacy = LoadContentShader("UnlitTexture");
        Shader* hidden = LoadContentShader("BlitCopy");
        // The hidden shader gets the same name as the visible one below, so the lookup has two
        // candidates and must pass over the hidden one.
        hidden->SetHideFlags(61);
        ScriptMapper* mapper = Own(Object::Produce<ScriptMapper>());
        Object* previous = GetManagerFromContext(kScriptMapper);
        // Lookups by name go through the mapper in the manager context, so the test's own one is
        // put there and the previous one is put back at the end.
        SetManagerInContext(kScriptMapper, mapper);
        NameToObjectMap& map = mapper->GetShaders();
        map.objectToName[unlit->GetInstanceID()] = "Unlit/Color";
        map.objectToName[legacy->GetInstanceID()] = "Legacy Shaders/Diffuse";
        map.objectToName[hidden->GetInstanceID()] = "Unlit/Color";
        // The tests write to objectToName directly, and a lookup by name uses a separate index.
        // Without this call the new entries would not be found.
        map.RebuildNameIndex();
        // Diffuse is registered only under its legacy name, so finding it shows the second try
        // with the prefix. A leading blank does not matter, but letter case does: "diffuse" finds
        // nothing.
        struct Case
        {
            const char* name;
            Shader* expected;
        } cases[] = {
            {"Unlit/Color", unlit}, // the hidden engine-made one does not win
            {"Diffuse", legacy},    {" Diffuse", legacy}, {"diffuse", nullptr}, {"No/Such Shader", nullptr},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, mapper->FindShader(c.name)) << c.name;
        EXPECT_STREQ("Legacy Shaders/Transparent/Diffuse", FindLegacyShaderName("Alpha/Diffuse"));
        // Unknown names give the error shader through a material.
        Shader* error = LoadErrorShader();
        // The lookup gives null, and the material replaces it with the error shader, which must be
        // loaded by then.
        Material* material = NewMaterial(mapper->FindShader("No/Such Shader"));
        EXPECT_EQ(error, material->GetShader());
        SetManagerInContext(kScriptMapper, previous);
    }

    // Of two visible shaders of one name the later reference wins; a lookup limited to a
    // shader's own dependencies never asks the registry and never adds to them.
    TEST_F(ShaderBuildTest, TheLaterOfTwoNamesakesWinsAndDependencyOnlyLookupsStayInTheirList)
    {
        Shader* first = LoadContentShader("UnlitColor");
        Shader* second = LoadContentShader("UnlitTexture");
        ScriptMapper* mapper = Own(Object::Produce<ScriptMapper>());
        Object* previous = GetManagerFromContext(kScriptMapper);
        SetManagerInContext(kScriptMapper, mapper);
        NameToObjectMap& map = mapper->GetShaders();
        map.objectToName[first->GetInstanceID()] = "Test/Twice";
        map.objectToName[second->GetInstanceID()] = "Test/Twice";
        map.RebuildNameIndex();
        // The order is that of the instance IDs, not that of loading or of insertion, so the
        // expected shader is worked out from the IDs.
        Shader* later = first->GetInstanceID() > second->GetInstanceID() ? first : second;
        EXPECT_EQ(later, mapper->FindShader("Test/Twice"));

        std::vector<int32_t> dependencies;
        // The last argument limits the search to the list. The list is empty, so the shader is not
        // found although the registry knows it.
        EXPECT_EQ(nullptr, FindShaderForDependency("Test/Twice", dependencies, true));
        EXPECT_TRUE(dependencies.empty());
        // Now the registry may be asked. The shader it finds is added to the list by its ID, and
        // the same call again must not add it twice.
        EXPECT_EQ(later, FindShaderForDependency("Test/Twice", dependencies, false));
        EXPECT_EQ((std::vector<int32_t>{later->GetInstanceID()}), dependencies);
        EXPECT_EQ(later, FindShaderForDependency("Test/Twice", dependencies, false));
        EXPECT_EQ(1u, dependencies.size()) << "added once";
        SetManagerInContext(kScriptMapper, previous);
    }

    // The registry's plain stream: count, per entry the reference and the padded name, then the
    // preload flag. While the preload option is set and the flag is clear only the flag is kept;
    // a reader of that form keeps the registry it has.
    TEST_F(ShaderBuildTest, TheRegistryIsStoredWithoutItsShadersOnlyWhenPreloadIsOffUnderTheOption)
    {
        Shader* shader = LoadContentShader("UnlitColor");
        ScriptMapper* mapper = Own(Object::Produce<ScriptMapper>());
        mapper->GetShaders().objectToName[shader->GetInstanceID()] = "Test/Saved";
        mapper->GetShaders().RebuildNameIndex();
        // The option goes to the writer and to the reader. Both need the same one, since the bytes
        // themselves do not say whether the registry was left out.
        const uint32_t kPreloadOption = 0x2000000u;
        std::vector<uint8_t> full, preloadOnly;
        WriteObjectToVector(*mapper, full);
        WriteObjectToVector(*mapper, preloadOnly, kPreloadOption);
        // Guards the subtraction below, which would wrap around for a shorter stream. The sum is
        // the count (4), the reference (12), the name's length (4) and the padded name (12).
        ASSERT_GE(full.size(), preloadOnly.size() + 4 + 12 + 4 + 12);
        // Finds the registry from the end, as the bytes before it belong to the base class. The 32
        // bytes and the one-byte flag make 33, so the length is at base + 16, the text at base +
        // 20, its padding from base + 30 and the flag at base + 32.
        const size_t base = full.size() - (4 + 12 + 4 + 12) - 1;
        int32_t count = 0, length = 0;
        std::memcpy(&count, full.data() + base, 4);
        std::memcpy(&length, full.data() + base + 16, 4);
        EXPECT_EQ(1, count);
        EXPECT_EQ(10, length);
        EXPECT_EQ(0, std::memcmp(full.data() + base + 20, "Test/Saved", 10));
        EXPECT_EQ(0, full[base + 30]) << "the name is padded to four bytes";
        EXPECT_EQ(0, full[base + 32]) << "the preload flag follows, one byte, the last";
        EXPECT_EQ(base + 1, preloadOnly.size()) << "only the flag under the option";

        // The reader starts with a different name for the same shader, so it is visible whether a
        // read kept the registry or replaced it: the short form keeps Test/Kept, the full one
        // removes it.
        ScriptMapper* reader = Own(Object::Produce<ScriptMapper>());
        reader->GetShaders().objectToName[shader->GetInstanceID()] = "Test/Kept";
        reader->GetShaders().RebuildNameIndex();
        ReadObjectFromVector(*reader, preloadOnly, kPreloadOption);
        EXPECT_EQ(shader, reader->FindShader("Test/Kept"));
        ReadObjectFromVector(*reader, full);
        EXPECT_EQ(shader, reader->FindShader("Test/Saved")) << "the name index is rebuilt on read";
        EXPECT_EQ(nullptr, reader->FindShader("Test/Kept"));
    }

    TEST_F(ShaderBuildTest, AFallbackCycleEndsWithoutTouchingAShaderUnderConstruction)
    {
        LoadErrorShader();
        ScriptMapper* mapper = Own(Object::Produce<ScriptMapper>());
        Object* previous = GetManagerFromContext(kScriptMapper);
        SetManagerInContext(kScriptMapper, mapper);
        // Each shader names the other as its fallback, so a build that simply followed the names
        // would never come to an end.
        SerializedShader a = OnePassShader("Test/CycleA", "Test/CycleB");
        SerializedShader b = OnePassShader("Test/CycleB", "Test/CycleA");
        Shader* shaderA = Own(Object::Produce<Shader>());
        Shader* shaderB = Own(Object::Produce<Shader>());
        // Not baked: fallbacks are looked up by name.
        ReadObjectFromVector(*shaderA, WriteShaderObjectBytes("Test/CycleA", a, OneEntry(), false));
        ReadObjectFromVector(*shaderB, WriteShaderObjectBytes("Test/CycleB", b, OneEntry(), false));
        // The names must be in the registry before either shader is built, as the fallbacks are
        // resolved during the build.
        mapper->GetShaders().objectToName[shaderA->GetInstanceID()] = "Test/CycleA";
        mapper->GetShaders().objectToName[shaderB->GetInstanceID()] = "Test/CycleB";
        mapper->GetShaders().RebuildNameIndex();
        // B is still waiting for its build when A asks for it; B then meets A under construction.
        shaderB->AwakeFromLoadThreaded();
        // This call builds both. A asks for B, which is built at that moment and in turn asks for
        // A. A is still under construction and is left out, so B ends with one sub-shader and A
        // with two.
        shaderA->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(shaderA->IsSupported());
        EXPECT_TRUE(shaderB->IsSupported());
        EXPECT_EQ(2, shaderA->GetShaderImpl()->GetSubShaderCount()) << "own sub-shader and B's";
        EXPECT_EQ(1, shaderB->GetShaderImpl()->GetSubShaderCount()) << "A was under construction";
        SetManagerInContext(kScriptMapper, previous);
    }

    TEST_F(ShaderBuildTest, OutOfRangeChannelBindingsAreSkippedWithOneWarning)
    {
        SerializedShader parsed = OnePassShader("Test/Channels");
        for (int stage = 1; stage <= 2; ++stage)
        {
            // Works on the parsed form before it is written, one variant in each of the two
            // stages.
            SerializedSubProgram& program = parsed.subShaders[0].passes[0].programs[stage].subPrograms[0];
            // With this index the sub-program does not refer to an entry of the program data. Its
            // content comes from the parsed form, which is why the shader is written without any
            // platform programs.
            program.blobIndex = 0xFFFFFFFFu;
            program.gpuProgramType = 23;
            // Three of the five pairs are bad: source 40, source -7 and target 120. The other two
            // are good, so the shader must still build, and three bad pairs give one warning and
            // not three.
            program.channels.channels = {{0, 13}, {40, 14}, {-7, 15}, {1, 120}, {2, 14}};
        }
        ShaderLogCapture log;
        Shader* shader =
            LoadShader(WriteShaderObjectBytes("Test/Channels", parsed, std::vector<ShaderPlatformPrograms>()));
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_EQ(2u, log.Count("vertex channel binding out of range")) << "one per variant";
    }

    // Bindings below the expected first attribute come from older bundles: each new lowest one is
    // reported against the expected minimum, and the inputs are renumbered from the lowest.
    TEST_F(ShaderBuildTest, OldVertexAttributeNumbersAreRenumberedFromTheLowest)
    {
        // The same kind of shader as in the test above, with its programs in the parsed form, but
        // here every pair is in range.
        SerializedShader parsed = OnePassShader("Test/OldAttributes");
        for (int stage = 1; stage <= 2; ++stage)
        {
            SerializedSubProgram& program = parsed.subShaders[0].passes[0].programs[stage].subPrograms[0];
            program.blobIndex = 0xFFFFFFFFu;
            program.gpuProgramType = 23;
            // The targets are visited in order. 12 is below 13 and is reported, 10 is lower still
            // and is reported too, 11 is not a new lowest one, and -1 is no target. That makes two
            // messages for each variant.
            program.channels.channels = {{0, 12}, {1, 10}, {2, 11}, {3, -1}};
        }
        ShaderLogCapture log;
        Shader* shader =
            LoadShader(WriteShaderObjectBytes("Test/OldAttributes", parsed, std::vector<ShaderPlatformPrograms>()));
        ASSERT_TRUE(shader->IsSupported());
        // Once per variant, two variants.
        EXPECT_EQ(2u, log.Count("Encountered vertex attr 12 (expecting minimum to be 13). Assuming old AssetBundle "
                                "and renumbering shader input bindings."));
        EXPECT_EQ(2u, log.Count("Encountered vertex attr 10 (expecting minimum to be 13)."));
        // Two messages in each of the two variants give four, so this also shows that neither 11
        // nor -1 was reported.
        EXPECT_EQ(4u, log.Count("Encountered vertex attr"));
        ShaderPass* pass = shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
        ASSERT_NE(pass->state.programs[1], nullptr);
        ASSERT_EQ(pass->state.programs[1]->GetSubProgramCount(), 1u);
        const int* remap = pass->state.programs[1]->GetSubProgram(0)->GetVertexInputRemap();
        // The lowest target, 10, becomes input 0, so 12 becomes 2 and 11 becomes 1. The remap is
        // indexed by the source channel.
        EXPECT_EQ(remap[0], 2);
        EXPECT_EQ(remap[1], 0);
        EXPECT_EQ(remap[2], 1);
        EXPECT_EQ(remap[3], -1) << "a binding without a target is no input";
        EXPECT_EQ(0u, log.Count("vertex channel binding out of range")) << "every binding here is valid";
    }

    // The stereo support's buffers are told apart by name and size on the renderers whose
    // back ends bind them by name; a stereo name of another size is ordinary, with a warning.
    TEST_F(ShaderBuildTest, StereoConstantBuffersAreRecognisedByNameAndSizeOnTheirRenderers)
    {
        struct Buffer
        {
            const char* name;
            int32_t size;
            uint32_t metalKind;
        };
        // The size is rounded up to a multiple of 16 before it is compared. KolviDrawCallInfo has
        // a known name with the wrong size, and OtherGlobals has a known size with another name,
        // so both must stay ordinary.
        const Buffer buffers[] = {
            {"KolviStereoGlobals", 1088, kConstantBufferStereo},
            {"KolviStereoEyeIndex", 16, kConstantBufferStereo},
            {"KolviStereoEyeIndices", 20, kConstantBufferStereo}, // rounded up to 32
            {"KolviDrawCallInfo", 32, kConstantBufferOrdinary},
            {"KolviInstancingPerDraw", 64, kConstantBufferInstancing},
            {"OtherGlobals", 1088, kConstantBufferOrdinary},
        };
        struct Case
        {
            GfxDeviceRenderer renderer;
            bool stereo;
        };
        const Case cases[] = {
            {kGfxRendererMetal, true},
            {kGfxRendererD3D11, true},
            {kGfxRendererOpenGLES3x, false},
        };
        GfxDevice* previous = GetGfxDeviceUnchecked();
        GfxDevice* previousReal = GetRealGfxDeviceAlt();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.renderer));
            // A new recorder for each renderer, so the log counted at the end holds the lines of
            // this round alone.
            GfxDeviceRecorder device;
            device.SetRendererForTests(c.renderer);
            SetGfxDevice(&device);
            // The current and the real device are two separate settings, and both must show the
            // renderer under test while the shader is built.
            SetRealGfxDevice(&device);
            SerializedShader parsed = OnePassShader("Test/Stereo");
            SerializedSubProgram& program = parsed.subShaders[0].passes[0].programs[1].subPrograms[0];
            program.blobIndex = 0xFFFFFFFFu;
            program.gpuProgramType = kShaderGpuProgramUnknown; // usable on every renderer
            // The buffers go into the first stage only, so each of them is built and announced
            // once.
            for (const Buffer& b : buffers)
            {
                ConstantBuffer cb;
                cb.name = b.name;
                cb.size = b.size;
                program.constantBuffers.push_back(cb);
            }
            ShaderLocalKeywordMap keywords;
            parsed.BuildPassNameTables(keywords);
            ShaderLogCapture log;
            Shader* shader =
                LoadShader(WriteShaderObjectBytes("Test/Stereo", parsed, std::vector<ShaderPlatformPrograms>()));
            ShaderPass* pass = shader->GetShaderImpl()->GetActiveSubShader().GetPass(0);
            ASSERT_NE(pass->state.programs[1], nullptr);
            ASSERT_EQ(pass->state.programs[1]->GetSubProgramCount(), 1u);
            const auto& built = pass->state.programs[1]->GetSubProgram(0)->GetParameters().GetConstantBuffers();
            ASSERT_EQ(built.size(), std::size(buffers));
            for (size_t i = 0; i < built.size(); ++i)
            {
                // Instancing buffers are recognised on each of the three renderers, the stereo
                // ones only where c.stereo is set. All others count as ordinary.
                const uint32_t expected = c.stereo || buffers[i].metalKind == kConstantBufferInstancing
                                              ? buffers[i].metalKind
                                              : kConstantBufferOrdinary;
                EXPECT_EQ(built[i].kind, expected) << buffers[i].name;
            }
            EXPECT_EQ(log.Count("Expected size of KolviDrawCallInfo constant buffer is 16, but found 32 in shader "
                                "'Test/Stereo'. Stereo rendering may not work."),
                      c.stereo ? 1u : 0u);
            // Looks for the common end of the message, so a warning about any other buffer would
            // raise the count above one.
            EXPECT_EQ(log.Count("Stereo rendering may not work."), c.stereo ? 1u : 0u);
            // Each buffer is announced to the device with its size and no data.
            size_t announced = 0;
            for (const std::string& line : device.GetLog())
                announced += line.rfind("UpdateConstantBuffer", 0) == 0 ? 1 : 0;
            EXPECT_EQ(announced, std::size(buffers));
            // The recorder is a local of the loop body, so both settings must stop pointing at it
            // before the round ends.
            SetGfxDevice(previous);
            SetRealGfxDevice(previousReal);
        }
    }

    TEST_F(ShaderBuildTest, VariantsAreChosenByBestFit)
    {
        ShaderLocalKeywordMap keywords;
        // All sets are made through one keyword map, so the same name has the same index in the
        // variants and in the request.
        auto set = [&](std::initializer_list<const char*> names)
        {
            ShaderKeywordSet s;
            for (const char* n : names)
                EnableKeyword(keywords, s, n);
            return s;
        };
        std::vector<int32_t> used;
        // The variants are listed in the order in which they are added, and `expected` is an index
        // into that list. In the third case the exact match beats a variant with an extra keyword
        // that was not asked for; in the fourth, two matching keywords beat one although _VC is
        // found in neither.
        struct Case
        {
            std::vector<ShaderKeywordSet> variants;
            ShaderKeywordSet request;
            size_t expected;
        } cases[] = {
            {{set({}), set({"_VA"})}, set({"_VA"}), 1},
            {{set({}), set({"_VA"})}, set({}), 0},
            {{set({"_VA"}), set({"_VA", "_VB"})}, set({"_VA"}), 0},
            {{set({"_VA"}), set({"_VA", "_VB"})}, set({"_VA", "_VB", "_VC"}), 1},
            {{set({"_VA"}), set({"_VB"})}, set({}), 0}, // equal scores: the earlier one
        };
        for (const Case& c : cases)
        {
            ShaderProgram program(kMemShader, int(c.variants.size()), 1);
            std::vector<ShaderSubProgram*> subs;
            for (const ShaderKeywordSet& k : c.variants)
            {
                // The program takes over the sub-program and deletes it with itself, so the list
                // here only keeps plain pointers for the comparison.
                subs.push_back(new ShaderSubProgram("t", 4, {}, &used, k));
                program.AddSubProgram(subs.back());
            }
            EXPECT_EQ(subs[c.expected], program.FindBestSubProgram(c.request));
        }
        ShaderProgram empty(kMemShader, 0, 1);
        // Set to -1 first to show that the lookup writes the status even when it finds nothing.
        int status = -1;
        EXPECT_EQ(nullptr, empty.FindSubProgram(set({}), nullptr, status));
        EXPECT_EQ(0, status);
    }

    // A program lives under the shader label on a cache line of its own, its variant lists
    // under the label it was made with; all of it goes back when the last pass lets it go.
    // Its missing keyword sets are read under the read lock, each set once.
    TEST_F(ShaderBuildTest, AProgramLivesUnderTheShaderLabelAndListsEachMissingSetOnce)
    {
        ShaderLocalKeywordMap keywords;
        ShaderKeywordSet a, b;
        EnableKeyword(keywords, a, "_MISSING_A");
        EnableKeyword(keywords, b, "_MISSING_B");
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemShader);
        // Room for four variants is asked for although none is added, so the check below can count
        // the space for the lists at once.
        ShaderProgram* program = new ShaderProgram(kMemShader, 4, 2);
        // The address is checked as well as the size, since an allocation of the right size could
        // still share its first cache line with something else.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(program) % 64);
        // At least this much is expected: the object itself plus, for each of the four places, a
        // pointer and a keyword set. An allocator may add its own overhead.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemShader) - before,
                  int64_t(sizeof(ShaderProgram) + 4 * (sizeof(ShaderSubProgram*) + sizeof(ShaderKeywordSet))));
        for (const ShaderKeywordSet& set : {a, b, a})
            program->AddMissingKeywordSet(set);
        // Returns with the read lock held, and the reference may only be used until the unlock
        // below. Adding a set needs the write lock and so has to wait until then.
        const dynamic_array<ShaderKeywordSet>& missing = program->LockMissingKeywordSets();
        ASSERT_EQ(2u, missing.size());
        EXPECT_EQ(a, missing[0]);
        EXPECT_EQ(b, missing[1]);
        program->UnlockMissingKeywordSets();
        program->AddMissingKeywordSet(b); // the write lock is free again
        // The test holds the only reference, so this deletes the program. All bytes under the
        // label must be back, including those of the list of missing sets.
        program->Release();
        EXPECT_EQ(before, MemoryManager::GetAllocatedBytes(kMemShader));
    }

    // The chosen variants are remembered per request in a table of 32 buckets that doubles
    // before an insert would leave it more than half full, and starts again at 32 when the
    // variants change; equal requests share one entry.
    TEST_F(ShaderBuildTest, TheVariantCacheDoublesPastHalfFullAndStartsAgainWhenVariantsGo)
    {
        std::vector<int32_t> used;
        ShaderKeywordSet none;
        ShaderProgram program(kMemShader, 1, 1);
        ShaderSubProgram* only = new ShaderSubProgram("t", 4, {}, &used, none);
        program.AddSubProgram(only);
        EXPECT_EQ(32u, program.GetCacheBucketCount());
        int status = -1;
        // Half of 32 is 16. The sixteenth entry still fits, and the seventeenth, at i = 16, would
        // need 34 places by that rule, so the table goes to 64 first.
        for (int i = 0; i < 17; ++i)
        {
            ShaderKeywordSet request;
            // Spreads the requests over the keyword range, from 0 to 304, so that the seventeen
            // sets all differ.
            request.Enable(i * 19);
            ASSERT_EQ(only, program.FindSubProgram(request, nullptr, status)) << i;
            // The repeated lookup must be answered from the entry just made. If it added one of
            // its own, the table would grow after half as many requests.
            EXPECT_EQ(only, program.FindSubProgram(request, nullptr, status)) << i;
            EXPECT_EQ(i < 16 ? 32u : 64u, program.GetCacheBucketCount()) << i;
        }
        // Removes the only variant, which all cached answers point to. The cache has to be emptied
        // with it, or a later lookup would return a deleted sub-program.
        program.RemoveSubPrograms({none});
        EXPECT_EQ(32u, program.GetCacheBucketCount());

        // Every request comes back out of a table that grew, each with its own value.
        ShaderVariantCache cache(kMemShader);
        std::vector<ShaderSubProgram*> values(100);
        for (int i = 0; i < 100; ++i)
        {
            ShaderKeywordSet key;
            key.Enable(i);
            key.Enable(319 - i);
            // Made-up addresses, distinct and not null. The cache only stores and returns them, so
            // nothing may look behind these pointers.
            values[size_t(i)] = reinterpret_cast<ShaderSubProgram*>(uintptr_t(16 * (i + 1)));
            cache.Insert(key, values[size_t(i)]);
        }
        EXPECT_EQ(100u, cache.GetSize());
        // The table doubles at the 17th, 33rd and 65th entry, to 64, 128 and 256. A hundred
        // entries are less than half of 256, so it stays there.
        EXPECT_EQ(256u, cache.GetBucketCount());
        for (int i = 0; i < 100; ++i)
        {
            ShaderKeywordSet key;
            key.Enable(i);
            key.Enable(319 - i);
            EXPECT_EQ(values[size_t(i)], cache.Find(key)) << i;
        }
        EXPECT_EQ(nullptr, cache.Find(none));
    }

    TEST_F(ShaderBuildTest, APluginKeywordBypassesACachedChoiceWithoutOne)
    {
        // Three requests matter here: no keyword, the plug-in's keyword, and that keyword together
        // with another one.
        ShaderLocalKeywordMap keywords;
        ShaderKeywordSet none, plugin, both;
        EnableKeyword(keywords, plugin, "_PLUGGED");
        EnableKeyword(keywords, both, "_PLUGGED");
        EnableKeyword(keywords, both, "_OTHER");
        std::vector<int32_t> used;
        for (bool registered : {false, true})
        {
            SCOPED_TRACE(registered ? "a plug-in handles the stage" : "no plug-in");
            KolviShaderCompilerExtPluginConfigure& configure = GetShaderCompilerExtPluginConfigure();
            // The configuration and the extension records are shared by the whole process, so a
            // copy is kept, and both are set back at the end of each round.
            const KolviShaderCompilerExtPluginConfigure saved = configure;
            ClearShaderCompilerExtensionRecords();
            // Answers questions for a keyword's index from the real global map. It is installed
            // only for the round, and ScopedService puts the former service back.
            struct KeywordMapFind : ShaderGlobalKeywordService
            {
                int GlobalKeywordIndex(const char* name) override { return GetShaderGlobalKeywordMap()->Find(name); }
            } keywordMapFind;
            ScopedService<ShaderGlobalKeywordService> keywordIndex(&keywordMapFind);
            if (registered)
            {
                configure = KolviShaderCompilerExtPluginConfigure();
                configure.ReserveKeyword("_PLUGGED");
                // The second number is a mask of stages: 1 << 1 is stage 1, the stage that the
                // program below is made for.
                AddShaderCompilerExtensionRecord({0, 1u << 1});
            }
            // {} fits the request {_PLUGGED} better than {_PLUGGED, _OTHER}; once {} is missing
            // only a lookup that does not trust the cache finds the other one.
            ShaderProgram program(kMemShader, 2, 1);
            ShaderSubProgram* plain = new ShaderSubProgram("t", 4, {}, &used, none);
            ShaderSubProgram* plugged = new ShaderSubProgram("t", 4, {}, &used, both);
            program.AddSubProgram(plain);
            program.AddSubProgram(plugged);
            int status = -1;
            // Must run before the set is marked as missing, as this is the lookup that puts the
            // plain variant into the cache.
            EXPECT_EQ(plain, program.FindSubProgram(plugin, nullptr, status));
            program.AddMissingKeywordSet(none);
            // Without a plug-in the cached choice is returned, even though its set is now listed
            // as missing. With one the choice is made again, the missing set is passed over and
            // the other variant wins.
            EXPECT_EQ(registered ? plugged : plain, program.FindSubProgram(plugin, nullptr, status));
            ClearShaderCompilerExtensionRecords();
            configure = saved;
        }
    }

    TEST_F(ShaderBuildTest, RemovedVariantsAreDeletedThroughTheDevice)
    {
        GfxDevice* previous = GetGfxDeviceUnchecked();
        // Allocated under the device label and not put on the stack, so it has to be freed with
        // the same label at the end of the test.
        GfxDeviceRecorder* recorder = KOLVI_NEW(GfxDeviceRecorder, kMemGfxDevice)(kMemGfxDevice);
        SetGfxDevice(recorder);
        ShaderLocalKeywordMap keywords;
        ShaderKeywordSet a, b;
        EnableKeyword(keywords, a, "_VA");
        EnableKeyword(keywords, b, "_VB");
        std::vector<int32_t> used;
        {
            ShaderProgram program(kMemShader, 2, 1);
            program.AddSubProgram(new ShaderSubProgram("t", 4, {}, &used, a));
            program.AddSubProgram(new ShaderSubProgram("t", 4, {}, &used, b));
            // Drops the lines from setting up, so that the count starts at zero. It is not cleared
            // again: the removal gives one line, and the end of the program adds the second.
            recorder->ClearLog();
            program.RemoveSubPrograms({a});
            EXPECT_EQ(1u, program.GetSubProgramCount());
            EXPECT_EQ(1, CountLines(recorder->GetOperations(), "DestroySubProgram"));
        }
        EXPECT_EQ(2, CountLines(recorder->GetOperations(), "DestroySubProgram")) << "the program's own go the same way";
        // The recorder must no longer be the current device when it is deleted on the next line.
        SetGfxDevice(previous);
        KolviDeleteImpl(recorder, kMemGfxDevice);
    }

    TEST_F(ShaderBuildTest, RenderQueueNames)
    {
        // The names stand for fixed numbers, and the offset is added to them: Transparent is 3000
        // and Geometry 2000, in any letter case. A bare number, a tail that is no offset and a
        // sign without digits are refused.
        struct Case
        {
            const char* text;
            bool ok;
            int value;
        } cases[] = {{"Transparent+1", true, 3001},
                     {"geometry-10", true, 1990},
                     {"Overlay", true, 4000},
                     {"AlphaTest", true, 2450},
                     {"2000", false, 0},
                     {"Transparentx", false, 0},
                     {"Geometry+", false, 0},
                     {"Transparent+99999999999", true, INT_MAX},
                     {"Background-99999999999999999999", true, INT_MIN},
                     {"Overlay+2147483647", true, INT_MAX}};
        for (const Case& c : cases)
        {
            int value = 0;
            EXPECT_EQ(c.ok, ParseRenderQueue(c.text, value)) << c.text;
            if (c.ok)
            {
                EXPECT_EQ(c.value, value) << c.text;
            }
        }
    }

    // A fragment-only linked program is drawn with the error shader's programs (1), unless a
    // variant of the request was missing on the way to it: then the selection still counts
    // as missing, the shader is queued and nothing is drawn (2), also after a retry found one.
    TEST_F(ShaderBuildTest, AFragmentOnlyLinkedProgramFoundAfterAMissingVariantIsQueued)
    {
        // Linked programs; one whose code starts with 'x' does not link.
        class LinkedProgramDevice : public GfxDeviceRecorder
        {
          public:
            GpuProgram* CreateGpuProgram(int, const uint8_t* data, size_t size, GpuProgramCreationOutput&) override
            {
                GpuProgram* program = new GpuProgram();
                program->m_Kind = kGpuProgramKindGLSL;
                // The size is tested first, so empty code is not read and counts as linked.
                program->SetUnsupported(size > 0 && data[0] == 'x');
                return program;
            }
        };
        GfxDevice* previous = GetGfxDeviceUnchecked();
        LinkedProgramDevice device;
        device.SetRendererForTests(kGfxRendererOpenGLES3x);
        SetGfxDevice(&device);
        ShaderLocalKeywordMap keywords;
        ShaderKeywordSet none, other;
        EnableKeyword(keywords, other, "_LINKED_OTHER");
        std::vector<int32_t> used;
        const std::vector<uint8_t> links = {'o', 'k'}, fails = {'x'};
        struct Case
        {
            // Says whether the variant that fits best links. If it does not, the selection falls
            // back on the variant with the other keyword.
            bool bestFitLinks;
            int outcome;
        } cases[] = {{true, 1}, {false, 2}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.bestFitLinks);
            ShaderProgram* fragment = new ShaderProgram(kMemShader, 2, 2);
            fragment->AddSubProgram(new ShaderSubProgram("t", 4, c.bestFitLinks ? links : fails, &used, none));
            fragment->AddSubProgram(new ShaderSubProgram("t", 4, links, &used, other));
            {
                ShaderState state;
                state.SetStageProgram(2, fragment);
                // The state holds a reference of its own, so the one from `new` is given back at
                // once and the program goes together with the state.
                fragment->Release();
                ShaderSubProgram* chosen[6];
                // The array has one place per stage, and the fragment stage is 2. With a variant
                // that fails to link, `other` is chosen on the retry, yet the outcome is 2 because
                // a variant was missing on the way.
                EXPECT_EQ(c.outcome, state.SelectSubPrograms(nullptr, chosen, none));
                ASSERT_NE(nullptr, chosen[2]);
                EXPECT_EQ(c.bestFitLinks ? none : other, chosen[2]->GetKeywords());
            }
            // The queue is shared, so what the second case put there must not remain for the next
            // test.
            Shader::ClearRebuildQueue();
        }
        SetGfxDevice(previous);
    }

    // Drawn with the error shader's programs (a linked fragment-only program), a pass whose
    // state names material properties still builds its render state for the draw: from the
    // error pass's values and this draw's sheets, not from the error pass's cached entry.
    TEST_F(ShaderBuildTest, AnErrorShaderDrawBuildsItsStateWhenThePassWould)
    {
        // Makes every program a linked one and notes the depth function set last. -1 means that no
        // depth state was set at all.
        class DepthDevice : public GfxDeviceRecorder
        {
          public:
            GpuProgram* CreateGpuProgram(int, const uint8_t*, size_t, GpuProgramCreationOutput&) override
            {
                GpuProgram* program = new GpuProgram();
                program->m_Kind = kGpuProgramKindGLSL;
                return program;
            }
            void SetDepthState(const DeviceDepthState* state) override
            {
                depthFunc = state != nullptr ? state->sourceState.depthFunc : -1;
                GfxDeviceRecorder::SetDepthState(state);
            }
            int depthFunc = -1;
        };
        // The error shader is built as every other test builds it; its programs are made on
        // the linking device when the draw needs them.
        Shader* error = LoadErrorShader();
        ShaderPass* errorPass = Shader::GetErrorShaderFirstPass();
        ASSERT_NE(nullptr, errorPass);
        // The cached entry 0 is the other possible source of the depth function, so it must exist
        // before the test can tell the two apart.
        ASSERT_FALSE(errorPass->state.deviceStates.empty());
        const DeviceDepthState* entry0 = errorPass->state.deviceStates[0].depth;
        const int cached = entry0 != nullptr ? entry0->sourceState.depthFunc : -1;
        GfxDevice* previous = GetGfxDeviceUnchecked();
        DepthDevice device;
        device.SetRendererForTests(kGfxRendererOpenGLES3x);
        SetGfxDevice(&device);
        const FastPropertyName zTest("_ErrorDrawZTest");
        errorPass->state.zTest = ShaderStateValue(0);
        // Lets the depth test of the error pass follow a property that this draw's material sets.
        // The cached entry was made before this change and still has the old value.
        errorPass->state.zTest.property = zTest.index;
        // Chosen to differ from the cached function, 6 if that is 7 and 7 otherwise. With equal
        // values the check would pass whichever source was used.
        const int drawn = cached == 7 ? 6 : 7;
        ShaderPropertySheet material(kMemShader);
        material.SetFloat(zTest, float(drawn));
        ShaderPassContext context;
        ShaderKeywordSet none;
        std::vector<int32_t> used;
        const std::vector<uint8_t> code = {'o', 'k'};
        for (bool passBuildsItsState : {true, false})
        {
            SCOPED_TRACE(passBuildsItsState);
            ShaderProgram* fragment = new ShaderProgram(kMemShader, 2, 2);
            fragment->AddSubProgram(new ShaderSubProgram("t", 4, code, &used, none));
            ShaderPass* pass = new ShaderPass();
            EXPECT_EQ(64u, alignof(ShaderPass));
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pass) % 64) << "a pass starts a cache line";
            pass->state.SetStageProgram(2, fragment);
            fragment->Release();
            // This flag of the pass that is applied, not of the error pass, decides whether the
            // state is built for the draw or taken from the cached entry.
            pass->state.hasMissingStateProperty = passBuildsItsState;
            // Reset for each round, so that a value left by the first one cannot pass for the
            // result of the second.
            device.depthFunc = -1;
            EXPECT_NE(-1, pass->Apply(0, &material, context, nullptr, nullptr));
            EXPECT_EQ(passBuildsItsState ? drawn : cached, device.depthFunc);
            pass->Release();
        }
        Shader::ClearRebuildQueue();
        // The error pass was changed, and its programs were made on this test's device. So the
        // default is put back and the shader is destroyed here, while that device is still
        // current.
        Shader::SetDefault(m_PreviousDefault);
        // Taken off the fixture's list first, as the object is freed on the next line.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), error));
        Object::DestroyAndFree(error);
        SetGfxDevice(previous);
    }

    // Applying a pass leaves the view and projection change bits set: the devices upload the
    // camera's matrices from them at the next draw, so clearing them at the apply would draw
    // with the previous camera's.
    TEST_F(ShaderBuildTest, ApplyingAPassLeavesTheCameraChangesToTheDraw)
    {
        // Gives a plain program for any code, so that applying the pass gets as far as the device.
        class ProgramDevice : public GfxDeviceRecorder
        {
          public:
            GpuProgram* CreateGpuProgram(int, const uint8_t*, size_t, GpuProgramCreationOutput&) override
            {
                return new GpuProgram();
            }
        };
        GfxDevice* previous = GetGfxDeviceUnchecked();
        ProgramDevice device;
        SetGfxDevice(&device);
        ShaderKeywordSet none;
        std::vector<int32_t> used;
        const std::vector<uint8_t> code = {'o', 'k'};
        // Once with a program in the first stage alone and once with one in the second, as the
        // bits must survive either way.
        for (int stage : {1, 2})
        {
            SCOPED_TRACE(stage);
            ShaderProgram* program = new ShaderProgram(kMemShader, 1, stage);
            program->AddSubProgram(new ShaderSubProgram("t", 4, code, &used, none));
            ShaderPass* pass = new ShaderPass();
            pass->state.SetStageProgram(stage, program);
            program->Release();
            Matrix4x4f view;
            view.SetTranslate(Vector3f(0, 0, -5));
            device.SetViewMatrix(view);
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
            device.SetProjectionMatrix(projection);
            // One bit stands for the view and one for the projection, together 3. The assertion
            // makes sure that both were set before the pass is applied.
            ASSERT_EQ(device.GetTransformDirtyBits(), 3u);
            ShaderPropertySheet material(kMemShader);
            ShaderPassContext context;
            pass->Apply(0, &material, context, nullptr, nullptr);
            // Without this a pass that did nothing would leave the bits alone as well, and the
            // test would show nothing.
            EXPECT_FALSE(device.GetOperations().empty());
            EXPECT_EQ(device.GetTransformDirtyBits(), 3u);
            // Clears them for the next stage, where the assertion has to see the bits set by that
            // round's own matrices.
            device.ClearTransformDirtyBits();
            pass->Release();
        }
        Shader::ClearRebuildQueue();
        SetGfxDevice(previous);
    }

    // Material properties may hold any float: a state value beyond the integer range
    // saturates before it is clamped (a plain conversion gave the lowest integer, so a huge
    // operation became 0), NaN counts as 0, and masks keep their low byte.
    TEST_F(ShaderBuildTest, StateValuesAreTruncatedAndClampedForAnyFloat)
    {
        GfxDevice* previous = GetGfxDeviceUnchecked();
        GfxDeviceRecorder device;
        SetGfxDevice(&device);
        // The sheet of the default pass context is shared, so the property is set back to 0 at the
        // end.
        ShaderPropertySheet& global = GetDefaultPassContext().properties;
        const FastPropertyName value("_StateRangeTestValue");
        // The operation is held to 0 to 35, the colour mask to 0 to 15 and the depth function to 0
        // to 8. The read mask keeps its low byte: 300 gives 300 - 256 = 44, and -3 gives 253. 1e10
        // saturates to the highest integer, whose low byte is 255, and -1e10 to the lowest, whose
        // low byte is 0.
        struct Case
        {
            float value;
            int blendOp, colMask, zTest, readMask;
        } cases[] = {
            {40, 35, 15, 8, 40},
            {-3, 0, 0, 0, 253},
            {300, 35, 15, 8, 44},
            {2.9f, 2, 2, 2, 2},
            {1e10f, 35, 15, 8, 255},
            {-1e10f, 0, 0, 0, 0},
            {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.value);
            ShaderState state;
            // One property feeds four fields, so a single number runs through each of the limits.
            state.blend[0][4].property = value.index;
            state.blend[0][6].property = value.index;
            state.zTest.property = value.index;
            state.stencilReadMask.property = value.index;
            global.SetFloat(value, c.value);
            const GfxBlendState blend = state.ResolveBlendState(&global, &global);
            EXPECT_EQ(c.blendOp, blend.renderTarget[0].blendOp);
            EXPECT_EQ(c.colMask, blend.renderTarget[0].writeMask);
            // Builds the depth and stencil states through the device, so the values are read back
            // from what the device was given.
            const DeviceStateSet set = state.CreateDeviceStates(0, &global, &global);
            ASSERT_NE(nullptr, set.depth);
            EXPECT_EQ(c.zTest, set.depth->sourceState.depthFunc);
            EXPECT_EQ(c.readMask, set.stencil->sourceState.readMask);
        }
        global.SetFloat(value, 0);
        SetGfxDevice(previous);
    }

    // Blend support is judged by the operations entry 0 resolved, so an operation a property
    // names counts as much as a constant one.
    TEST_F(ShaderBuildTest, BlendSupportReadsTheOperationsOfEntryZero)
    {
        // A reference to the capabilities of the whole process. The copy below is what restores
        // them at the end of the test.
        GraphicsCaps& caps = GetGraphicsCaps();
        const GraphicsCaps saved = caps;
        ShaderPropertySheet& global = GetDefaultPassContext().properties;
        const FastPropertyName op("_BlendSupportTestOp");
        // 3 needs the min/max capability, 7 the logical one, and 0 needs none. 50 is first clamped
        // to 35, which needs the advanced operations that are off throughout.
        struct Case
        {
            bool fromProperty;
            float value;
            bool minMax, logical;
            bool supported;
        } cases[] = {
            {false, 3, false, false, false}, {true, 3, false, false, false}, {true, 3, true, false, true},
            {true, 0, false, false, true},   {true, 7, false, false, false}, {true, 7, false, true, true},
            {true, 50, false, false, false}, // clamped to 35, an advanced equation
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.fromProperty << " " << c.value);
            caps.supportsBlendMinMax = c.minMax;
            caps.supportsLogicalBlendOps = c.logical;
            caps.supportsAdvancedBlendOps = false;
            ShaderState state;
            // Elements 4 and 5 are both operations of the blend entry, and both are given the same
            // source, so neither keeps a default that could decide the result.
            for (int which : {4, 5})
            {
                if (c.fromProperty)
                    state.blend[0][which].property = op.index;
                else
                    state.blend[0][which] = ShaderStateValue(c.value);
            }
            global.SetFloat(op, c.value);
            // Resolves the operations and stores them as entry 0. IsBlendSupported takes no sheets
            // and can only judge what is stored there, so this has to come first.
            state.GetOrCreateDeviceStates(0, &global, &global);
            EXPECT_EQ(c.supported, state.IsBlendSupported());
        }
        global.SetFloat(op, 0);
        caps = saved;
    }
} // namespace

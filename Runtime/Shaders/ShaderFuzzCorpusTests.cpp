/*
 * Builds seed inputs for the shader reading harness and runs each one through it. A seed is a mode
 * byte followed by bytes for the reader that mode picks: whole stored shaders for 0, one program
 * entry for 1, a program table for 2. The list is completed first, then written to the corpus
 * folder if the environment variable asks for it, and last replayed in memory, so an ordinary run
 * still exercises the readers and leaves the files alone.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderFuzzHarness.h"

#include <cstdlib>

using namespace shadertest;

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay tests. Each seed also goes through the harness here.
TEST_F(ShaderAssetTest, ShaderFuzzSeedsReadBack)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    auto add = [&seeds](const char* name, uint8_t mode, const std::vector<uint8_t>& bytes)
    {
        // The harness picks its reader with data[0] % 4, so bytes {a, b} added under mode 2 are
        // stored as {2, a, b}.
        std::vector<uint8_t> seed(1, mode);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.emplace_back(name, seed);
    };
    add("unlit-texture-shader", 0, Pack("UnlitTexture"));
    add("text-sdf-shader", 0, Pack("TextSDF"));
    ShaderProgramEntrySource entry{4, {"FOG_LINEAR"}, {"_LOCAL"}, "#ifdef VERTEX\n#endif\n"};
    add("program-entry", 1, EncodeProgramEntry(entry));
    // The entry is listed twice so that the harness's loop over the table has a second one to
    // reach.
    add("program-data", 2, EncodeProgramData({entry, entry}));
    // Stored parameter records with the per-material and per-draw buffers the build analyses.
    SerializedShader perDraw;
    perDraw.name = "Test/PerDraw";
    SerializedProperty color;
    color.name = "_Color";
    perDraw.propInfo.props.push_back(color);
    SerializedSubShader sub;
    SerializedPass pass;
    pass.programMask = 6;
    for (int stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram program;
        program.gpuProgramType = 23;
        program.AddConstantBuffer("KolviPerMaterial", 16);
        program.AddVectorParam("_Color", 0, 0, 0, 4);
        // Offsets start again with this buffer: two 64-byte matrices at 0 and 64, then 16-byte
        // vectors at 128 and 144, which end exactly at the declared 160.
        program.AddConstantBuffer("KolviPerDraw", 160);
        program.AddMatrixParam("kolvi_ObjectToWorld", 0, 0, 0, 4);
        program.AddMatrixParam("kolvi_WorldToObject", 64, 0, 0, 4);
        program.AddVectorParam("kolvi_LODFade", 128, 0, 0, 4);
        program.AddVectorParam("kolvi_WorldTransformParams", 144, 0, 3, 4);
        program.AddTextureParam("kolvi_Lightmap", 0, 0, false, 2);
        pass.programs[stage].subPrograms.push_back(program);
    }
    sub.passes.push_back(pass);
    perDraw.subShaders.push_back(sub);
    ShaderLocalKeywordMap keywords;
    perDraw.BuildPassNameTables(keywords);
    add("per-draw-shader", 0, WriteShaderObjectBytes("Test/PerDraw", perDraw, std::vector<ShaderPlatformPrograms>()));
    // Only the first character counts: unset or "0" writes nothing, "1" writes.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "shaders");
        for (auto& seed : seeds)
        {
            std::string path = root + "/ShaderAsset/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    for (auto& seed : seeds)
        ShaderFuzz::ReadShaderInput(seed.second.data(), seed.second.size());
}

/*
 * Builds the mesh fuzz seeds in memory and checks that they read back. The first test can also
 * write them to the corpus folders, then runs each group through its matching reader; the second
 * uses the checked reader alone and inspects the resulting vertices. The seed functions also run
 * the class registration, so they must be called before a test produces a mesh of its own.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Graphics/Mesh/MeshFuzzHarness.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpora are
// replayed by the fuzz.replay tests.
TEST(MeshFuzzCorpus, SeedsReadBackIntoMeshes)
{
    std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "meshes");
    auto stored = MeshFuzz::StoredMeshSeeds();
    auto compressed = MeshFuzz::CompressedMeshSeeds();
    auto safe = MeshFuzz::SafeStoredMeshSeeds();
    // Writing comes before reading back, and a failed write ends the test at once with the path in
    // the message.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (auto& [folder, seeds] :
             {std::make_pair("StoredMesh", &stored), std::make_pair("CompressedMesh", &compressed),
              std::make_pair("SafeStoredMesh", &safe)})
            for (auto& seed : *seeds)
            {
                std::string path = root + "/" + folder + "/" + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
    }
    // MakeSeedMesh gives each stored seed five vertices and two sub-meshes, so the compressed
    // kinds must unpack to those same counts once woken.
    for (auto& seed : stored)
    {
        Mesh* mesh = Object::Produce<Mesh>();
        ReadObjectFromVector(*mesh, seed.second);
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(mesh->GetVertexCount(), 5u) << seed.first;
        EXPECT_EQ(mesh->GetSubMeshCount(), 2u) << seed.first;
        Object::DestroyAndFree(mesh);
    }
    // These two loops expect no values; they pass when every seed runs through its reader to the
    // end.
    for (auto& seed : compressed)
        MeshFuzz::ReadCompressedMesh(seed.second.data(), seed.second.size());
    for (auto& seed : safe)
        MeshFuzz::SafeReadStoredMesh(seed.second.data(), seed.second.size());
}

// The checked reader's seeds reach a mesh: the current layouts whole, and the first vertex
// block's channels moved to their current places (tangent from last to 2, colour widened).
TEST(MeshFuzzCorpus, CheckedReaderSeedsReadBackIntoMeshes)
{
    for (auto& seed : MeshFuzz::SafeStoredMeshSeeds())
    {
        Mesh* mesh = MeshFuzz::SafeReadIntoNewMesh(seed.second.data(), seed.second.size());
        ASSERT_NE(mesh, nullptr) << seed.first << ": its type tree does not read";
        const VertexData& vertices = mesh->GetSharedData().vertexData;
        if (seed.first.rfind("current", 0) == 0)
        {
            EXPECT_EQ(vertices.GetVertexCount(), 5u) << seed.first;
            EXPECT_EQ(mesh->GetSubMeshCount(), 2u) << seed.first;
        }
        else
        {
            // The old block stores three vertices with colour as one packed value, so a dimension
            // of 4 here shows that the upgrade ran.
            EXPECT_EQ(vertices.GetVertexCount(), 3u) << seed.first;
            EXPECT_TRUE(vertices.HasChannel(kShaderChannelTangent)) << seed.first;
            EXPECT_EQ(vertices.GetChannel(kShaderChannelColor).dimension & 0xF, 4) << seed.first;
            EXPECT_EQ(vertices.GetChannel(kShaderChannelTexCoord0).dimension & 0xF, 2) << seed.first;
        }
        Object::DestroyAndFree(mesh);
    }
}

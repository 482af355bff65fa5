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
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (auto& [folder, seeds] :
             {std::make_pair("StoredMesh", &stored), std::make_pair("CompressedMesh", &compressed)})
            for (auto& seed : *seeds)
            {
                std::string path = root + "/" + folder + "/" + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
    }
    for (auto& seed : stored)
    {
        Mesh* mesh = Object::Produce<Mesh>();
        ReadObjectFromVector(*mesh, seed.second);
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(mesh->GetVertexCount(), 5u) << seed.first;
        EXPECT_EQ(mesh->GetSubMeshCount(), 2u) << seed.first;
        Object::DestroyAndFree(mesh);
    }
    for (auto& seed : compressed)
        MeshFuzz::ReadCompressedMesh(seed.second.data(), seed.second.size());
}

/*
 * Proves that the fuzz seeds survive a round trip: they are built in memory, optionally written to
 * the corpus folder, then read back into fresh objects and checked. Writing comes first and uses
 * the same byte vectors as the checks, so the files and the tested data cannot differ. Objects
 * made here are destroyed in the same loop pass.
 */
#include "Runtime/2D/Sprite/SpriteFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderTargetFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpora are
// replayed by the fuzz.replay tests. The seeds must read back whole.
TEST(RenderTargetFuzzCorpus, SeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "rendertargets");
    const RenderTargetFuzz::Seeds sprites = RenderTargetFuzz::SpriteSeeds();
    const RenderTargetFuzz::Seeds textures = RenderTargetFuzz::RenderTextureSeeds();
    const RenderTargetFuzz::Seeds quality = RenderTargetFuzz::QualitySettingsSeeds();
    // Unset, empty or starting with anything but the digit 1 means the files are left alone.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (auto& [folder, seeds] :
             {std::make_pair("StoredSprite", &sprites), std::make_pair("StoredRenderTexture", &textures),
              std::make_pair("StoredQualitySettings", &quality)})
            for (auto& seed : *seeds)
            {
                const std::string path = root + "/" + folder + "/" + seed.first;
                // A failed write ends the test here, before the read-back loops.
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
    }
    for (auto& seed : sprites)
    {
        Sprite* sprite = Object::Produce<Sprite>();
        ReadObjectFromVector(*sprite, seed.second);
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(sprite->GetRect().width, 32.0f) << seed.first;
        EXPECT_EQ(sprite->GetRenderData().GetMesh()->indexBuffer.size(), 12u) << seed.first;
        EXPECT_EQ(sprite->GetRenderData().GetMesh()->vertexData.GetVertexCount(), 4u) << seed.first;
        Object::DestroyAndFree(sprite);
    }
    for (auto& seed : textures)
    {
        RenderTexture* texture = Object::Produce<RenderTexture>();
        ReadObjectFromVector(*texture, seed.second);
        // The seeds are 256 and 64 wide, so 64 is the smallest width that may come back.
        EXPECT_GE(texture->GetRenderTextureDesc().width, 64) << seed.first;
        Object::DestroyAndFree(texture);
    }
    // There is no value to compare: reaching the end of the read and wake is the check.
    for (auto& seed : quality)
        RenderTargetFuzz::ReadStoredQualitySettings(seed.second.data(), seed.second.size());
}

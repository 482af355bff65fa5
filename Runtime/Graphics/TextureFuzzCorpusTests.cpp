/*
 * Checks that each seed, a kind byte followed by a serialized texture, loads back as a texture
 * with a width above zero, after writing the seeds to the corpus folder if asked.
 */
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Graphics/TextureFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. Every seed reads back with its pixels.
TEST(TextureFuzzCorpus, SeedsReadBackIntoTextures)
{
    std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "textures");
    // Building the seeds also registers the texture classes, which Object::Produce below depends
    // on.
    auto seeds = TextureFuzz::StoredTextureSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
        for (auto& seed : seeds)
        {
            std::string path = root + "/StoredTexture/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    for (auto& seed : seeds)
    {
        Object* object = Object::Produce(TextureFuzz::KindType(seed.second[0]));
        std::vector<uint8_t> bytes(seed.second.begin() + 1, seed.second.end());
        ReadObjectFromVector(*object, bytes);
        Texture* texture = dynamic_kolvi_object_cast<Texture>(object);
        ASSERT_NE(nullptr, texture) << seed.first;
        EXPECT_GT(texture->GetDataWidth(), 0) << seed.first;
        Object::DestroyAndFree(object);
        // Takes the whole seed, kind byte included, through the harness path, which also wakes the
        // object, reads its pixels and rebuilds its mipmaps.
        TextureFuzz::ReadStoredTexture(seed.second.data(), seed.second.size());
    }
}

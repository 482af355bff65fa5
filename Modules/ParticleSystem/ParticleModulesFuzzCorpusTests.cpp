/*
 * Builds the seeds for each stored module kind in memory, writes them to the corpus folder if the
 * environment asks, then deserialises each one. A seed passes when the read ends exactly at its
 * last byte and one known field comes back. The same bytes then go through the harness routine
 * that the fuzz targets run, so a seed that breaks it shows up here.
 */
#include "Modules/ParticleSystem/ParticleModulesFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay test. The seeds must read back whole.
TEST(ParticleModulesFuzzCorpus, SeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "particles");
    const ParticleModulesFuzz::Seeds seeds = ParticleModulesFuzz::EmissionModuleSeeds();
    // Only the first character counts, so "1" and "10" both write; unset gives null and skips the
    // block.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredEmissionModule/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // Indexed in step with the seeds (default, bursts, distance), so a new seed needs an entry
    // here or the loop reads past the end.
    const int burstCounts[] = {0, 3, 0};
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        EmissionModule module;
        MemoryCacheReader source(seeds[i].second);
        BinaryStreamRead reader;
        reader.Init(0).InitRead(source, 0, seeds[i].second.size());
        module.Transfer(reader);
        // A field written but not read back would leave the end short of the size.
        EXPECT_EQ(reader.GetCachedReader().End(), seeds[i].second.size()) << seeds[i].first;
        EXPECT_EQ(module.GetData().m_BurstCount, burstCounts[i]) << seeds[i].first;
        ParticleModulesFuzz::ReadStoredEmissionModule(seeds[i].second.data(), seeds[i].second.size());
    }
}

TEST(ParticleModulesFuzzCorpus, InitialModuleSeedsReadBack)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "particles");
    const ParticleModulesFuzz::Seeds seeds = ParticleModulesFuzz::InitialModuleSeeds();
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        for (const auto& seed : seeds)
        {
            const std::string path = root + "/StoredInitialModule/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // The default module's capacity, then the 64 set on the varied seed; the order must match the
    // seeds.
    const int32_t capacities[] = {1000, 64};
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        InitialModule module;
        MemoryCacheReader source(seeds[i].second);
        BinaryStreamRead reader;
        reader.Init(0).InitRead(source, 0, seeds[i].second.size());
        module.Transfer(reader);
        EXPECT_EQ(reader.GetCachedReader().End(), seeds[i].second.size()) << seeds[i].first;
        EXPECT_EQ(module.maxNumParticles, capacities[i]) << seeds[i].first;
        ParticleModulesFuzz::ReadStoredInitialModule(seeds[i].second.data(), seeds[i].second.size());
    }
}

// The stored variant collection: what is written reads back entry for entry, every cut of
// it reads without harm (never more variants than were written), and the fuzz seeds.
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollectionFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Produces the stored form by filling a temporary collection and writing it out, so the tests
    // need no hand-made bytes. Prepare comes before Produce because the registries have to exist
    // by then.
    std::vector<uint8_t> VariantCollectionBytes(const std::vector<ShaderVariantCollectionEntry>& entries)
    {
        ShaderVariantCollectionFuzz::Prepare();
        ShaderVariantCollection* collection = Object::Produce<ShaderVariantCollection>();
        collection->GetShaders() = entries;
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*collection, bytes);
        Object::DestroyAndFree(collection);
        return bytes;
    }

    ShaderVariantCollectionEntry VariantCollectionEntryOf(int32_t shader, std::vector<ShaderVariantRecord> variants)
    {
        ShaderVariantCollectionEntry entry;
        entry.shader.instanceID = shader;
        entry.variants = std::move(variants);
        return entry;
    }

    // Two entries with 2 and 3 variants, hence the total of 5 the cut test relies on. Both use
    // shader id 0, so they stay two entries when stored but merge into one when warmed up. The
    // pass type 99 has to come back unchanged like the named ones.
    const std::vector<ShaderVariantCollectionEntry>& TwoShaderVariantCollection()
    {
        static const std::vector<ShaderVariantCollectionEntry> entries = {
            VariantCollectionEntryOf(0, {{"", kPassAlways}, {"INSTANCING_ON", kPassAlways}}),
            VariantCollectionEntryOf(
                0, {{"SHADOWS_SCREEN LIGHTMAP_ON", kPassForwardBase}, {"", kPassForwardAdd}, {"", 99}}),
        };
        return entries;
    }
} // namespace

TEST(ShaderVariantCollectionStoredForm, ReadsBackWhatWasWritten)
{
    const std::vector<uint8_t> bytes = VariantCollectionBytes(TwoShaderVariantCollection());
    // Produced after the bytes are made, since that helper has already run Prepare.
    ShaderVariantCollection* read = Object::Produce<ShaderVariantCollection>();
    ReadObjectFromVector(*read, bytes);
    // An assert and not an expect: the loop below indexes both lists by the same position, so a
    // length mismatch has to end the test here. The variant counts are checked the same way.
    ASSERT_EQ(TwoShaderVariantCollection().size(), read->GetShaders().size());
    for (size_t e = 0; e < TwoShaderVariantCollection().size(); ++e)
    {
        const auto& want = TwoShaderVariantCollection()[e].variants;
        const auto& got = read->GetShaders()[e].variants;
        ASSERT_EQ(want.size(), got.size()) << "entry " << e;
        for (size_t v = 0; v < want.size(); ++v)
        {
            EXPECT_EQ(want[v].keywords, got[v].keywords) << e << "/" << v;
            EXPECT_EQ(want[v].passType, got[v].passType) << e << "/" << v;
        }
    }
    // Reading fills the list but leaves the flag at its initial false.
    EXPECT_FALSE(read->IsWarmedUp());
    Object::DestroyAndFree(read);
}

TEST(ShaderVariantCollectionStoredForm, EveryCutReadsWithoutHarm)
{
    const std::vector<uint8_t> bytes = VariantCollectionBytes(TwoShaderVariantCollection());
    // Runs from the empty input up to one byte short of the whole. Each cut is also warmed up and
    // written back by the harness, so a half-read collection must get through those steps too.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_LE(ShaderVariantCollectionFuzz::ReadCollectionInput(bytes.data(), size), 5) << size;
    // The exact count on the full input keeps the upper bound above meaningful; a reader that
    // returned nothing would pass the loop but fail here.
    EXPECT_EQ(5, ShaderVariantCollectionFuzz::ReadCollectionInput(bytes.data(), bytes.size()));
}

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed
// by the fuzz.replay tests.
TEST(ShaderVariantCollectionStoredForm, FuzzSeedsReadBack)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"two-shaders", VariantCollectionBytes(TwoShaderVariantCollection())},
        {"one-variant", VariantCollectionBytes({VariantCollectionEntryOf(0, {{"_SHOW_GREEN", kPassAlways}})})},
    };
    // With the variable unset, or not starting with 1, no file is touched and the test goes
    // straight on to the read check.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "shaders");
        for (auto& seed : seeds)
        {
            std::string path = root + "/ShaderVariantCollection/" + seed.first;
            ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
        }
    }
    // Runs whether or not the files were written. A seed that decoded to zero variants would give
    // the fuzzer little to start from; these two hold 5 and 1.
    for (auto& seed : seeds)
        EXPECT_GT(ShaderVariantCollectionFuzz::ReadCollectionInput(seed.second.data(), seed.second.size()), 0)
            << seed.first;
}

// A collection is warmed up as a map from shader to variants: the shaders in their id order,
// a shader listed twice once with all its variants, whatever order they were listed in.
TEST(ShaderVariantCollectionWarmUp, ShadersWarmUpInTheirIdOrderEachOnce)
{
    struct Recording : ShaderWarmUpService
    {
        int WarmUp(const std::vector<ShaderVariantCollectionEntry>& entries) override
        {
            // Copied because the list passed in is a local of the collection's WarmUp and is gone
            // once that returns.
            seen = entries;
            // Returns the number of entries, not of passes, so the result checked below is the
            // number of shaders after merging.
            return int(entries.size());
        }
        std::vector<ShaderVariantCollectionEntry> seen;
    } recording;
    // Declared after recording, so it is destroyed first and the service object outlives its
    // registration.
    ScopedService<ShaderWarmUpService> warmUp(&recording);
    ShaderVariantCollectionFuzz::Prepare();
    ShaderVariantCollection* collection = Object::Produce<ShaderVariantCollection>();
    // Id 30 comes first and again third, with another shader between, so both the sorting and the
    // merging of entries that aren't neighbours are exercised.
    collection->GetShaders() = {VariantCollectionEntryOf(30, {{"", kPassAlways}}),
                                VariantCollectionEntryOf(10, {{"A", kPassAlways}}),
                                VariantCollectionEntryOf(30, {{"B", kPassForwardBase}}),
                                VariantCollectionEntryOf(20, {{"", kPassShadowCaster}})};
    // Four listed entries become three. Unforced is enough, as a new collection has not been
    // warmed up.
    EXPECT_EQ(3, collection->WarmUp(false));
    ASSERT_EQ(3u, recording.seen.size());
    EXPECT_EQ(10, recording.seen[0].shader.instanceID);
    EXPECT_EQ(20, recording.seen[1].shader.instanceID);
    EXPECT_EQ(30, recording.seen[2].shader.instanceID);
    ASSERT_EQ(2u, recording.seen[2].variants.size());
    // Merging appends, so the variant of the first entry for 30 comes before the "B" of the later
    // one.
    EXPECT_EQ("", recording.seen[2].variants[0].keywords);
    EXPECT_EQ("B", recording.seen[2].variants[1].keywords);
    EXPECT_EQ(4u, collection->GetShaders().size()) << "the stored list stays as it was";
    Object::DestroyAndFree(collection);
}

/*
 * Checks that the generated seeds for clips, controller constants, animator controllers and
 * avatars are complete, meaningful input, and can write them to the corpus folder first. Each kind
 * is deserialized directly and its content inspected, then the whole seed goes through the
 * matching AnimationFuzz reader. The direct reads leave out a seed's first byte, while the
 * AnimationFuzz readers get it, so the two paths start at different offsets.
 */
#include "Modules/Animation/AnimationFuzzHarness.h"
#include "Runtime/File/Tests/FuzzCorpusFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Writes the seeds when asked (KOLVI_WRITE_FUZZ_SEEDS=1); the checked-in corpus is replayed by
// the fuzz.replay tests. The seeds must read back whole through both readers.
TEST(AnimationFuzzCorpus, SeedsReadBackWhole)
{
    const std::string root = FuzzCorpusFiles::CorpusFolder(__FILE__, "animation");
    const auto clipSeeds = AnimationFuzz::ClipSeeds();
    const auto controllerSeeds = AnimationFuzz::ControllerSeeds();
    const auto assetSeeds = AnimationFuzz::AnimatorControllerSeeds();
    const auto avatarSeeds = AnimationFuzz::AvatarSeeds();
    // Any value that begins with 1 turns writing on. The checks below run either way, so freshly
    // written seeds are verified in the same run.
    if (const char* write = getenv("KOLVI_WRITE_FUZZ_SEEDS"); write && write[0] == '1')
    {
        // The pairs hold addresses, so the seed lists are not copied. All four lists must have the
        // same type for this braced list to compile.
        for (auto& [folder, seeds] :
             {std::make_pair("AnimationClip", &clipSeeds), std::make_pair("ControllerConstant", &controllerSeeds),
              std::make_pair("AnimatorController", &assetSeeds), std::make_pair("Avatar", &avatarSeeds)})
            for (const auto& seed : *seeds)
            {
                const std::string path = root + "/" + folder + "/" + seed.first;
                ASSERT_TRUE(FuzzCorpusFiles::WriteFile(path, seed.second.data(), seed.second.size())) << path;
            }
    }
    // A fixed count makes the loop meaningful: an empty list would otherwise pass without checking
    // anything.
    ASSERT_EQ(clipSeeds.size(), 2u);
    for (const auto& seed : clipSeeds)
    {
        AnimationClip* clip = Object::Produce<AnimationClip>();
        // Starts at the second byte, so a seed must never be empty; for a seed of n bytes the
        // reader is given n - 1.
        const std::vector<uint8_t> bytes(seed.second.begin() + 1, seed.second.end());
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(0).InitRead(source, 0, bytes.size());
        clip->VirtualRedirectTransfer(reader);
        // A seed that ends too early makes the reader run past the end, which shows here rather
        // than as a crash.
        EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds()) << seed.first;
        // EXPECT does not stop the test, hence the null test that follows before the constant is
        // used.
        EXPECT_NE(clip->GetBuiltMuscleClip(), nullptr) << seed.first;
        if (const ravelon::animation::ClipMuscleConstant* constant = clip->GetBuiltMuscleClip())
        {
            // The seed reaches the human pose: muscles, loop pose, mirror and a reference pose.
            EXPECT_TRUE(ravelon::animation::HasHumanCurves(*constant)) << seed.first;
            EXPECT_TRUE(constant->m_LoopBlend && constant->m_Mirror) << seed.first;
            EXPECT_NE(constant->m_ValueArrayReferencePoseCount, 0u) << seed.first;
        }
        EXPECT_EQ(clip->GetEvents().size(), 2u) << seed.first;
        Object::DestroyAndFree(clip);
        // Nothing is compared for this second read; it only has to get through the whole seed.
        AnimationFuzz::ReadClip(seed.second.data(), seed.second.size());
    }
    ASSERT_EQ(controllerSeeds.size(), 2u);
    {
        // Declared before the constant that is read with it, so it is destroyed after that
        // constant.
        ravelon::memory::ChainedAllocator chain{16384, kMemAnimation};
        ravelon::ControllerConstant read;
        const std::vector<uint8_t> bytes(controllerSeeds[0].second.begin() + 1, controllerSeeds[0].second.end());
        const ravelon_test::ReadResult result = ravelon_test::ReadStream(read, bytes, chain);
        EXPECT_FALSE(result.corrupted);
        // Equal counts mean no bytes were left over, which the bounds check used for the other
        // kinds would not notice.
        EXPECT_EQ(result.consumed, bytes.size());
        EXPECT_EQ(read.m_LayerCount, 1u);
        // Must stop the test on failure, because the next line indexes the first state machine.
        ASSERT_EQ(read.m_StateMachineCount, 1u);
        EXPECT_EQ(read.m_StateMachineArray[0]->m_StateConstantCount, 2u);
    }
    for (const auto& seed : controllerSeeds)
        AnimationFuzz::ReadControllerConstant(seed.second.data(), seed.second.size());
    ASSERT_EQ(assetSeeds.size(), 2u);
    for (const auto& seed : assetSeeds)
    {
        AnimatorController* controller = Object::Produce<AnimatorController>();
        const std::vector<uint8_t> bytes(seed.second.begin() + 1, seed.second.end());
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(0).InitRead(source, 0, bytes.size());
        controller->VirtualRedirectTransfer(reader);
        // Run after the transfer and before the constant is inspected, so the check covers the
        // state after loading and not just the raw fields.
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds()) << seed.first;
        EXPECT_NE(controller->GetConstant(), nullptr) << seed.first << ": the seed passes the load checks";
        Object::DestroyAndFree(controller);
        AnimationFuzz::ReadAnimatorController(seed.second.data(), seed.second.size());
    }
    ASSERT_EQ(avatarSeeds.size(), 2u);
    for (const auto& seed : avatarSeeds)
    {
        Avatar* avatar = Object::Produce<Avatar>();
        const std::vector<uint8_t> bytes(seed.second.begin() + 1, seed.second.end());
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(0).InitRead(source, 0, bytes.size());
        avatar->VirtualRedirectTransfer(reader);
        avatar->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds()) << seed.first;
        EXPECT_TRUE(avatar->IsHuman()) << seed.first << ": the seed builds a human";
        // Guards the dereference on the next line, which would otherwise follow a null constant.
        ASSERT_TRUE(avatar->HasAvatarConstant());
        const ravelon::human::Human& human = *avatar->GetAvatarConstant()->m_Human.Get();
        // The seed has one hand only, so both the present and the absent case of a hand are
        // covered.
        EXPECT_TRUE(human.m_HasLeftHand && !human.m_HasRightHand) << seed.first;
        EXPECT_NE(human.m_LeftHand->m_HandBoneIndex[4], -1) << seed.first << ": the index intermediate";
        Object::DestroyAndFree(avatar);
        AnimationFuzz::ReadAvatar(seed.second.data(), seed.second.size());
    }
}

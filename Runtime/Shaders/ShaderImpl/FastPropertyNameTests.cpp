/*
 * Checks that names and ids convert both ways, then hash lookup, memory labels, behaviour after
 * shutdown, a registration race, and finally shader tags and pass types. The tests share one
 * process-wide registry that keeps names from test to test, so they use strings of their own and
 * mostly compare ids with one another instead of expecting fixed numbers. The shutdown case runs
 * in a child process, which leaves the shared registry in place.
 */
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderTestFixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using shadertest::ShaderTest;

namespace
{
    class FastPropertyNameTest : public ShaderTest
    {
    };

    TEST_F(FastPropertyNameTest, BuiltinNamesAndAliasesResolveToTheirClassIds)
    {
        struct Case
        {
            const char* name;
            uint32_t id;
            // Differs from name for an alias: glstate_light0_position resolves to vector 8, whose
            // own name is kolvi_LightPosition0.
            const char* nameBack;
        } cases[] = {
            {"kolvi_LightColor0", 0x40000000u, "kolvi_LightColor0"},
            {"glstate_matrix_projection", 0x80000000u, "glstate_matrix_projection"},
            {"white", 0xC0000000u, "white"},
            {"glstate_light0_position", 0x40000008u, "kolvi_LightPosition0"},
            {"_Time", 0x40000000u | 75u, "_Time"},
        };
        for (const Case& c : cases)
        {
            FastPropertyName name(c.name);
            EXPECT_EQ(c.id, uint32_t(name.index)) << c.name;
            EXPECT_TRUE(name.IsBuiltin()) << c.name;
            EXPECT_STREQ(c.nameBack, name.GetName()) << c.name;
        }
    }

    TEST_F(FastPropertyNameTest, RegisteredNamesGetOneStableIdAndReadBack)
    {
        FastPropertyName empty("");
        EXPECT_EQ(0, empty.index);
        FastPropertyName a("_FastNameTestA");
        FastPropertyName again("_FastNameTestA");
        FastPropertyName upper("_FASTNAMETESTA");
        EXPECT_GT(a.index, 0);
        EXPECT_EQ(a.index, again.index);
        EXPECT_NE(a.index, upper.index) << "property names are case-sensitive";
        EXPECT_FALSE(a.IsBuiltin());
        EXPECT_STREQ("_FastNameTestA", a.GetName());

        FastPropertyName noninit("<noninit>");
        EXPECT_EQ(-1, noninit.index);
        EXPECT_STREQ("<noninit>", FastPropertyName().GetName());
        // 0x3FFFFFF0 has both class bits clear, so it counts as a registered id far past the
        // list's end, and the bounds check in GetName answers.
        EXPECT_STREQ("<noninit>", FastPropertyName::FromIndex(0x3FFFFFF0).GetName());

        // A built-in id re-initialised with a new name becomes a registered id.
        FastPropertyName reused("white");
        reused.Init("_FastNameTestReused");
        EXPECT_FALSE(reused.IsBuiltin());
        EXPECT_STREQ("_FastNameTestReused", reused.GetName());
    }

    // The name copies are counted under Shader and the id -> name list under DynamicArray, so
    // a memory profile shows where the registry's memory went.
    TEST_F(FastPropertyNameTest, TheRegistryCountsItsMemoryUnderItsLabels)
    {
        static int s_Round = 0; // fresh names when the test is repeated
        const std::string prefix = "_FastNameTestLabel" + std::to_string(s_Round++) + "_";
        // The probe takes the newest id, so its index gives the list length. If it gets 10, the
        // list holds 11 names and count is 12; the new ids run from 11 to 22 and the list ends at
        // 23, more than double.
        FastPropertyName probe((prefix + "probe").c_str());
        ASSERT_GT(probe.index, 0);
        // As many new names again as the list holds: the list must grow at least once.
        const size_t count = size_t(probe.index) + 2;
        const int64_t shaderBefore = MemoryManager::GetAllocatedBytes(kMemShader);
        const int64_t listBefore = MemoryManager::GetAllocatedBytes(kMemDynamicArray);
        std::vector<FastPropertyName> names(count);
        for (size_t i = 0; i < count; ++i)
            names[i].Init((prefix + std::to_string(i)).c_str());
        // Ids are handed out consecutively, so this holds only while no other thread registers
        // names during the loop.
        EXPECT_EQ(names.back().index, probe.index + int32_t(count));
        // A lower bound, not an exact size: even _FastNameTestLabel0_0 needs 22 bytes with its
        // terminator.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemShader) - shaderBefore, int64_t(count * 16));
        EXPECT_GT(MemoryManager::GetAllocatedBytes(kMemDynamicArray), listBefore);
    }

    TEST_F(FastPropertyNameTest, HashFindsTheRegisteredName)
    {
        FastPropertyName name("_FastNameTestHash");
        uint32_t hash = ComputePropertyNameHash("_FastNameTestHash");
        EXPECT_EQ(0u, hash & 0xF0000000u);
        EXPECT_EQ(name.index, FindPropertyNameByHash(hash).index);
        // Hashing registers nothing, so this name stays absent, and the lookup goes through the
        // map and the three built-in tables before giving -1.
        EXPECT_EQ(-1, FindPropertyNameByHash(ComputePropertyNameHash("_NeverRegisteredHashName")).index);
    }

    // A built-in name nobody asked for by name is still found by its hash, as its built-in id.
    TEST_F(FastPropertyNameTest, HashFindsABuiltinNameNeverAskedFor)
    {
        const struct
        {
            const char* name;
            int32_t id;
        } cases[] = {{"kolvi_SHAr", int32_t(0x40000000u | kShaderVecSHAr)},
                     {"kolvi_SHC", int32_t(0x40000000u | (kShaderVecSHAr + 6))},
                     {"kolvi_ProbeVolumeWorldToObject", int32_t(0x80000000u | kShaderMatProbeVolumeWorldToObject)},
                     {"kolvi_ProbeVolumeSH", int32_t(0xC0000000u | kShaderTexProbeVolumeSH)}};
        // Only a hash reaches the lookup, so the loop itself adds none of these names to the map.
        // Constructing a FastPropertyName from one here would let the map answer instead of the
        // built-in tables.
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.id, FindPropertyNameByHash(ComputePropertyNameHash(c.name)).index);
        }
    }

    // A name made while the registry is gone again (after shutdown) is left uninitialised, not
    // queued: it may be a temporary, and the next start-up would write through it. Run in a
    // child: no other test sees the registry go.
    int ANameMadeAfterShutdownIsNotQueued()
    {
        // The result becomes the child's exit code: 2 means the name got an id at once, 3 means
        // the next start wrote one into it.
        CleanupFastPropertyNames();
        FastPropertyName late;
        late.Init("_NameMadeAfterShutdown");
        if (late.index != -1)
            return 2;
        InitializeFastPropertyNames();
        return late.index == -1 ? 0 : 3;
    }
    TEST_F(FastPropertyNameTest, ANameMadeAfterShutdownStaysUninitialisedThroughTheNextStart)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // std::_Exit ends the child with the helper's result, without running static destructors
        // or atexit handlers.
        EXPECT_EXIT(std::_Exit(ANameMadeAfterShutdownIsNotQueued()), ::testing::ExitedWithCode(0), "");
    }

    TEST_F(FastPropertyNameTest, ConcurrentRegistrationGivesOneId)
    {
        // Each thread writes its own element and the joins come before the reads, so the vector
        // needs no lock.
        std::vector<int> ids(8, -2);
        std::vector<std::thread> threads;
        // Several threads can miss in Init's first lookup; the second one, under the write lock,
        // gives the later ones the id of the first.
        for (size_t i = 0; i < ids.size(); ++i)
            threads.emplace_back([&ids, i] { ids[i] = FastPropertyName("_FastNameTestRace").index; });
        for (std::thread& t : threads)
            t.join();
        for (int id : ids)
            EXPECT_EQ(ids[0], id);
    }

    TEST_F(FastPropertyNameTest, FixedTagsAndPassTypes)
    {
        EXPECT_EQ(0, GetShaderTagID(""));
        EXPECT_STREQ("", GetShaderTagName(0));
        EXPECT_EQ(shadertag::kLightMode, GetShaderTagID("LightMode"));
        // Unlike property names, this tag is found in another letter case.
        EXPECT_EQ(shadertag::kVertex, GetShaderTagID("VERTEX"));
        EXPECT_EQ(shadertag::kPassTypes[kPassShadowCaster], shadertag::kShadowCaster);
        EXPECT_STREQ("<unknown tag>", GetShaderTagName(0x7FFFFF00));

        struct Case
        {
            const char* lightMode; // null: no tag
            ShaderPassType expected;
        } cases[] = {
            {"FORWARDBASE", kPassForwardBase},          {"ForwardBase", kPassForwardBase},
            {"forwardbase", kPassForwardBase},          {"ShadowCaster", kPassShadowCaster},
            {"NoSuchLightModeTag", kPassNeverExecuted}, {nullptr, kPassMeta},
        };
        for (const Case& c : cases)
        {
            ShaderTagMap tags;
            // With null the map stays empty and the kPassMeta passed in comes back, while a tag
            // with an unknown value gives kPassNeverExecuted.
            if (c.lightMode != nullptr)
                tags[shadertag::kLightMode] = GetShaderTagID(c.lightMode);
            EXPECT_EQ(c.expected, GetPassTypeFromTags(kPassMeta, tags)) << (c.lightMode ? c.lightMode : "none");
        }
    }

} // namespace

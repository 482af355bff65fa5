/*
 * Checks the keyword maps, the keyword set and its iterator, the cached global keyword and the
 * pass context, mostly by literal index, so that renumbering a keyword shows up as a failure.
 * Global keywords take indices from 0 and local ones 256 to 319, and many expectations rest on
 * that split. The tests share one process-wide global map that keeps its names from test to test.
 * One test tears that map down and builds it again, so whatever runs later sees the rebuilt map.
 */
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTestFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using shadertest::ShaderLogCapture;
using shadertest::ShaderTest;

namespace
{
    class ShaderKeywordsTest : public ShaderTest
    {
      protected:
        // Keyword names are process-wide and never forgotten: each run of a test uses
        // names of its own.
        static std::string Fresh(const char* base)
        {
            // One counter serves all bases, so two calls never share a suffix: if the first call
            // gets "_1", the next gets "_2" whatever its base.
            static int run = 0;
            return std::string(base) + "_" + std::to_string(++run);
        }
        // Passed where a test wants its names resolved as global keywords. The map is fetched at
        // each call, so no reference is kept across a restart.
        const ShaderLocalKeywordMap& Default() { return *GetDefaultLocalKeywordMap(); }
    };

    TEST_F(ShaderKeywordsTest, BuiltinKeywordsHaveFixedIndices)
    {
        ShaderGlobalKeywordMap* global = GetShaderGlobalKeywordMap();
        // Literal numbers are used on purpose: comparing with the enum constants would still pass
        // after a renumbering.
        EXPECT_EQ(0, global->Find("SPOT"));
        EXPECT_EQ(5, global->Find("SHADOWS_DEPTH"));
        EXPECT_EQ(25, global->Find("INSTANCING_ON"));
        EXPECT_EQ(32, global->Find("EDITOR_VISUALIZATION"));
        EXPECT_EQ(kKeywordTypeBuiltinAutoStripped, global->GetType(global->Find("FOG_LINEAR")));
        EXPECT_STREQ("DIRECTIONAL", global->GetName(1));
    }

    TEST_F(ShaderKeywordsTest, UnknownNamesBecomeUserGlobalKeywords)
    {
        const std::string name = Fresh("_KW_TEST_ENABLE");
        const std::string never = Fresh("_KW_TEST_NEVER_ENABLED");
        ShaderKeywordSet set;
        EXPECT_TRUE(EnableKeyword(Default(), set, name.c_str()));
        // The result tells whether the set changed, so enabling the same name again gives false.
        EXPECT_FALSE(EnableKeyword(Default(), set, name.c_str()));
        int index = GetShaderGlobalKeywordMap()->Find(name.c_str());
        ASSERT_GE(index, kBuiltinKeywordCount);
        EXPECT_TRUE(set.IsEnabled(index));
        EXPECT_EQ(kKeywordTypeUserDefined, GetShaderGlobalKeywordMap()->GetType(index));
        // Nothing was on, so the result is false, yet the lookup still registers the name, as the
        // Find below shows.
        EXPECT_FALSE(DisableKeyword(Default(), set, never.c_str()));
        EXPECT_GE(GetShaderGlobalKeywordMap()->Find(never.c_str()), 0);
        // Registering again as a system keyword upgrades the type.
        GetShaderGlobalKeywordMap()->Create(name.c_str(), kKeywordTypeSystem);
        // The type is read at the old index: registering a known name again must not move it.
        EXPECT_EQ(kKeywordTypeSystem, GetShaderGlobalKeywordMap()->GetType(index));
    }

    TEST_F(ShaderKeywordsTest, ParseAndNameKeywordStrings)
    {
        ShaderLocalKeywordMap local;
        int alpha = local.Create("_KW_ALPHA_LOCAL", 1);
        EXPECT_EQ(256, alpha);
        ShaderKeywordSet set;
        // The leading, doubled and trailing spaces must not produce empty names, hence exactly two
        // names below.
        ParseKeywordString(local, "  _KW_ZED_GLOBAL  _KW_ALPHA_LOCAL ", set);
        std::vector<std::string> names;
        GetKeywordNames(local, set, names);
        ASSERT_EQ(2u, names.size());
        // The order is by name, not by index: the local keyword is 256 and the global one lies
        // below that, yet the local one comes first.
        EXPECT_EQ("_KW_ALPHA_LOCAL", names[0]);
        EXPECT_EQ("_KW_ZED_GLOBAL", names[1]);
        EXPECT_EQ("_KW_ALPHA_LOCAL _KW_ZED_GLOBAL", GetKeywordString(local, set));
        std::vector<std::string> globals, locals;
        GetKeywordNamesSplit(local, set, globals, locals);
        EXPECT_EQ(std::vector<std::string>{"_KW_ZED_GLOBAL"}, globals);
        EXPECT_EQ(std::vector<std::string>{"_KW_ALPHA_LOCAL"}, locals);

        ShaderLogCapture log;
        ShaderKeywordSet unnamed;
        // 300 is inside the local range, but this map has named index 256 alone.
        unnamed.Enable(300);
        // The vector still holds two names from above, so finding it empty also shows that the
        // call clears its output.
        GetKeywordNames(local, unnamed, names);
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(1u, log.Count("Requesting non existent keyword at index 300."));
    }

    // The report names the overflowing keyword whole, however long, and lists the map's names
    // after its head.
    TEST_F(ShaderKeywordsTest, AFullLocalMapSharesItsLastIndexAndReportsOnce)
    {
        // Length 0 keeps the name as Fresh made it; length 600 pads it far beyond an ordinary
        // keyword.
        for (const size_t nameLength : {size_t(0), size_t(600)})
        {
            ShaderLocalKeywordMap local;
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ(256 + i, local.Create(("_KW_FILL_" + std::to_string(i)).c_str(), 1));
            // The report is logged once per process and text, so the overflowing name is fresh.
            std::string overflow = Fresh("_KW_OVERFLOW");
            // Without the max, a length of 0 would cut the name down to nothing.
            overflow.resize(std::max(overflow.size(), nameLength), 'X');
            ShaderLogCapture log;
            // The 64 fills took 256 to 319, so a 65th name has no slot left and is given 319,
            // which _KW_FILL_63 already holds.
            EXPECT_EQ(319, local.Create(overflow.c_str(), 1));
            EXPECT_EQ(319, local.Create(overflow.c_str(), 1));
            EXPECT_EQ(1u, log.Count("Maximum number (64) of shader local keywords exceeded, keyword " + overflow +
                                    " will be ignored.\n"))
                << nameLength;
            EXPECT_EQ(1u, log.Count("Keywords used in project now: _KW_FILL_0 _KW_FILL_1 ")) << nameLength;
        }
    }

    // A cached index must follow everything that changes what the global map answers for a
    // name: no map, a restarted map that numbers names in another order, and a capacity change
    // that makes the map full or gives it room again.
    TEST_F(ShaderKeywordsTest, ACachedGlobalKeywordFollowsTheMapThroughRestartsAndCapacityChanges)
    {
        const std::string name = Fresh("_KW_CACHED");
        const CachedGlobalKeyword cached(name.c_str());
        const int first = cached.Get();
        EXPECT_EQ(GetShaderGlobalKeywordMap()->Find(name.c_str()), first);
        EXPECT_EQ(first, cached.Get());

        CleanupShaderKeywords();
        // With no map there is no index, and the one remembered from before must not leak out.
        EXPECT_EQ(-1, cached.Get());
        InitializeShaderKeywords();
        // The new map learns other names first, so ours comes after the old index.
        while (GetShaderGlobalKeywordMap()->Create(Fresh("_KW_CACHED_EARLIER").c_str()) < first)
        {
        }
        // The loop ended once an earlier name took index `first` or higher. If `first` was 40,
        // that index now belongs to another keyword and ours is at least 41, so a stale cache
        // would enable the wrong keyword.
        const int restarted = cached.Get();
        EXPECT_GT(restarted, first);
        EXPECT_EQ(GetShaderGlobalKeywordMap()->Find(name.c_str()), restarted);

        // A full map answers its last index for a new name; given room, it registers the name.
        ShaderGlobalKeywordMap& map = *GetShaderGlobalKeywordMap();
        const std::string late = Fresh("_KW_CACHED_LATE");
        const CachedGlobalKeyword lateCached(late.c_str());
        // The next new name would get this index, so a capacity equal to it leaves the map exactly
        // full.
        const int count = map.Count();
        map.SetCapacity(count);
        {
            ShaderLogCapture log;
            EXPECT_EQ(count - 1, lateCached.Get());
            EXPECT_EQ(restarted, cached.Get());
        }
        // The index answered above was only a stand-by: the name itself was not registered.
        EXPECT_LT(map.Find(late.c_str()), 0);
        map.SetCapacity(256);
        // The count - 1 answered while the map was full must not stick; with room again the name
        // gets the next free index.
        EXPECT_EQ(count, lateCached.Get());
        EXPECT_EQ(count, map.Find(late.c_str()));
        EXPECT_EQ(restarted, cached.Get());
    }

    TEST_F(ShaderKeywordsTest, IteratorYieldsBitsInOrder)
    {
        ShaderKeywordSet set;
        // Enabled out of order, so the sorted result must come from the scan. 63 and 64 sit on
        // either side of a 64-bit boundary, and 0 and 319 are the two ends.
        for (int index : {319, 0, 63, 64, 200})
            set.Enable(index);
        ShaderKeywordSetIterator it(set);
        std::vector<int> seen;
        for (int i = it.Next(); i >= 0; i = it.Next())
            seen.push_back(i);
        EXPECT_EQ((std::vector<int>{0, 63, 64, 200, 319}), seen);
    }

    TEST_F(ShaderKeywordsTest, PassContextLightKeywords)
    {
        struct Case
        {
            int lightType, shadowType, splitSpheres;
            bool screen;
            int soft;
            std::vector<int> on, off;
        } cases[] = {
            {1, 2, 1, false, 1, {5, 8, 9}, {6, 7}},
            {2, 1, 0, false, 0, {7}, {5, 6, 8, 9}},
            {0, 1, 0, true, 0, {6}, {5, 7, 8, 9}},
        };
        // Row one is a directional soft light with split spheres: 5, 8 and 9. Row two is a hard
        // point light: 7 alone. In row three screen-space shadows choose 6 whatever the light
        // type.
        for (const Case& c : cases)
        {
            ShaderPassContext context;
            context.keywords.Enable(10);
            context.SetLightKeywords(c.lightType, c.shadowType, c.splitSpheres, c.screen, c.soft);
            for (int k : c.on)
                EXPECT_TRUE(context.keywords.IsEnabled(k)) << k;
            for (int k : c.off)
                EXPECT_FALSE(context.keywords.IsEnabled(k)) << k;
            EXPECT_TRUE(context.keywords.IsEnabled(10)) << "only ClearLightKeywords clears 10";
            context.ClearLightKeywords();
            EXPECT_FALSE(context.keywords.IsEnabled(10));
        }
        ShaderPassContext a, b;
        a.keywords.Enable(3);
        a.properties.SetFloat(FastPropertyName("_PassContextCopy"), 2.0f);
        b.CopyFrom(a);
        // Equal hashes stand for equal names, descriptors and value bytes.
        EXPECT_EQ(a.keywords, b.keywords);
        EXPECT_EQ(a.properties.ComputeHash(), b.properties.ComputeHash());
    }

} // namespace

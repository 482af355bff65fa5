/*
 * Builds small mappings with predictable contents, merges and cuts them as scenes, and compares
 * the results with values counted by hand. Scene makes a mapping whose indices start at 0, so a
 * test can see whether a merge moved them. CheckInvariants re-examines the arrays between steps,
 * while Ranges turns the range table into one string that is compared whole. Further tests cover
 * empty scenes, terrain grids, renderers listed twice, and damaged indices.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightingTestFixture.h"

#include <string>

namespace
{
    Hash128 H(uint64_t v)
    {
        return Hash128(v, v * 31 + 7);
    }

    // A scene's mapping: `systems` systems of `renderersEach` renderers (instance IDs from
    // firstID), one atlas per system, `probes` probe sets.
    EnlightenSceneMapping Scene(int systems, int renderersEach, int32_t firstID, uint64_t hashBase, int probes = 0)
    {
        EnlightenSceneMapping m;
        for (int s = 0; s < systems; ++s)
        {
            // System s owns the consecutive records from s * renderersEach: with two renderers per
            // system, system 1 owns records 2 and 3. The inner loop must push the records in this
            // order.
            EnlightenSystemInformation info;
            info.rendererIndex = uint32_t(s * renderersEach);
            info.rendererSize = uint32_t(renderersEach);
            info.atlasIndex = s;
            info.inputSystemHash = H(hashBase + uint64_t(s));
            info.radiositySystemHash = H(hashBase + 100 + uint64_t(s));
            m.GetSystems().push_back(info);
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 8;
            atlas.firstSystemId = s;
            m.GetSystemAtlases().push_back(atlas);
            for (int r = 0; r < renderersEach; ++r)
            {
                EnlightenRendererInformation record;
                record.renderer = firstID + s * renderersEach + r;
                record.systemId = s;
                m.GetRenderers().push_back(record);
            }
        }
        for (int p = 0; p < probes; ++p)
            m.GetProbesets().push_back(H(hashBase + 200 + uint64_t(p)));
        // Records pushed through GetRenderers() do not reach the instance ID index, so lookups
        // depend on this rebuild.
        m.BuildRendererIndex();
        return m;
    }

    // Every stored index lies inside its array and the renderers of each system are its own.
    void CheckInvariants(const EnlightenSceneMapping& m, const std::string& step)
    {
        // An ASSERT here ends this helper but not the calling test; the trace puts the step's name
        // into the failure.
        SCOPED_TRACE(step);
        for (size_t s = 0; s < m.GetSystems().size(); ++s)
        {
            const EnlightenSystemInformation& info = m.GetSystems()[s];
            // Asserted rather than expected, because the loop below would read past the array if
            // the slice were too long.
            ASSERT_LE(info.rendererIndex + info.rendererSize, m.GetRenderers().size());
            // The cast turns a negative index into a huge one, so this comparison catches both
            // ends.
            ASSERT_LT(size_t(info.atlasIndex), m.GetSystemAtlases().size());
            for (uint32_t r = info.rendererIndex; r < info.rendererIndex + info.rendererSize; ++r)
                EXPECT_EQ(m.GetRenderers()[r].systemId, int32_t(s));
            EXPECT_EQ(m.GetSystemAtlases()[size_t(info.atlasIndex)].firstSystemId <= int32_t(s), true);
        }
        for (const EnlightenTerrainChunksInformation& t : m.GetTerrainChunks())
            EXPECT_LE(size_t(t.firstSystemId + t.numChunksInX * t.numChunksInY), m.GetSystems().size());
        for (const EnlightenRendererInformation& r : m.GetRenderers())
            EXPECT_NE(m.GetRendererInformation(r.renderer), nullptr);
    }

    // Fields come out as {scene,firstA,countA,firstB,countB}, in table order.
    std::string Ranges(const EnlightenSceneMapping& m)
    {
        std::string text;
        for (const SceneRange& r : m.GetSceneRanges())
            text += "{" + std::to_string(r.sceneHandle) + "," + std::to_string(r.firstA) + "," +
                    std::to_string(r.countA) + "," + std::to_string(r.firstB) + "," + std::to_string(r.countB) + "}";
        return text;
    }
} // namespace

TEST(EnlightenSceneMapping, AddAndRemoveScenesFixTheIndicesUp)
{
    EnlightenSceneMapping active = Scene(2, 2, 100, 1000, 1);
    // The first scene is built in place, not added, so its slice has to be recorded by hand;
    // AddScene records its own.
    active.ResetSceneRange(1);
    CheckInvariants(active, "first");
    active.AddScene(2, Scene(1, 3, 200, 2000, 2));
    CheckInvariants(active, "second added");
    EXPECT_EQ(Ranges(active), "{1,0,2,0,1}{2,2,1,1,2}");
    // Scene 1 holds 4 renderers, 2 systems and 2 atlases, so the added system's local 0s become 4
    // for its first renderer and 2 for its atlas and system.
    EXPECT_EQ(active.GetSystems()[2].rendererIndex, 4u);
    EXPECT_EQ(active.GetSystems()[2].atlasIndex, 2);
    EXPECT_EQ(active.GetRendererInformation(201)->systemId, 2);
    active.AddScene(3, Scene(2, 1, 300, 3000));
    CheckInvariants(active, "third added");
    EXPECT_EQ(Ranges(active), "{1,0,2,0,1}{2,2,1,1,2}{3,3,2,3,0}");

    // The middle scene: its systems, atlas and renderers go, later ranges move down.
    LightmapIndexShift shift = active.RemoveScene(1);
    CheckInvariants(active, "second removed");
    // The argument 1 was a position in the range table, where scene 2 sat. Its atlas was 2, so old
    // indices from 3 up move by -1: scene 3's atlases 3 and 4 become 2 and 3.
    EXPECT_EQ(shift.threshold, 3u);
    EXPECT_EQ(shift.delta, -1);
    EXPECT_EQ(Ranges(active), "{1,0,2,0,1}{3,2,2,3,0}");
    EXPECT_EQ(active.GetProbesets().size(), 1u);
    EXPECT_EQ(active.GetRendererInformation(201), nullptr);
    EXPECT_EQ(active.GetRendererInformation(300)->systemId, 2);
    EXPECT_EQ(active.FindSystemIndex(H(3001)), 3);

    // The last scene: the null shift.
    shift = active.RemoveScene(1);
    // Position 1 held scene 3 after the previous cut. No atlas follows it, so no renderer index
    // has to move.
    CheckInvariants(active, "third removed");
    EXPECT_EQ(shift.threshold, 0xFFFFFFFFu);
    EXPECT_EQ(shift.delta, 0);
    shift = active.RemoveScene(0);
    EXPECT_EQ(shift.delta, 0) << "the only scene";
    EXPECT_TRUE(active.GetSystems().empty());
    EXPECT_TRUE(active.GetRenderers().empty());
}

TEST(EnlightenSceneMapping, AnEmptySceneStillTakesARangeAndRemovingItMovesNothing)
{
    EnlightenSceneMapping active = Scene(1, 1, 100, 1000);
    active.ResetSceneRange(1);
    active.AddScene(2, EnlightenSceneMapping());
    active.AddScene(3, Scene(1, 1, 300, 3000));
    // Scene 2 starts where scene 1's systems end, at 1, and with a count of 0 scene 3 starts there
    // too.
    EXPECT_EQ(Ranges(active), "{1,0,1,0,0}{2,1,0,0,0}{3,1,1,0,0}");
    const LightmapIndexShift shift = active.RemoveScene(1);
    EXPECT_EQ(shift.delta, 0);
    EXPECT_EQ(Ranges(active), "{1,0,1,0,0}{3,1,1,0,0}");
}

TEST(EnlightenSceneMapping, TerrainChunksInsideTheRemovedSystemsGoAndLaterOnesMove)
{
    EnlightenSceneMapping active = Scene(2, 1, 100, 1000);
    active.ResetSceneRange(1);
    EnlightenSceneMapping second = Scene(4, 1, 200, 2000);
    second.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 2, 2});
    active.AddScene(2, second);
    EnlightenSceneMapping third = Scene(2, 1, 300, 3000);
    third.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 2, 1});
    active.AddScene(3, third);
    ASSERT_EQ(active.GetTerrainChunks().size(), 2u);
    // Systems 0 and 1 are scene 1's and 2 to 5 scene 2's, so the local 0 becomes 6.
    EXPECT_EQ(active.GetTerrainChunks()[1].firstSystemId, 6);
    int x = 0, y = 0;
    EXPECT_TRUE(active.FindTerrainChunksByHash(H(2000), x, y));
    EXPECT_EQ(x * 10 + y, 22);
    Vector4f st;
    // H(2003) is the grid's fourth system, the chunk at (1, 1); in a 2 by 2 grid a chunk spans
    // 0.5, and its offset is 1 * 0.5 on both axes.
    ASSERT_TRUE(active.GetTerrainChunkScaleOffset(200, H(2003), st));
    EXPECT_EQ(st.x, 0.5f);
    EXPECT_EQ(st.z, 0.5f);
    EXPECT_EQ(st.w, 0.5f);
    active.RemoveScene(1);
    CheckInvariants(active, "second removed");
    // The grid on systems 2 to 5 left with them; the other moves from 6 to 6 - 4 = 2.
    ASSERT_EQ(active.GetTerrainChunks().size(), 1u);
    EXPECT_EQ(active.GetTerrainChunks()[0].firstSystemId, 2);
    int first = -1;
    EXPECT_TRUE(active.FindTerrainChunksByRenderer(300, first, &x, &y));
    EXPECT_EQ(first, 2);
}

TEST(EnlightenSceneMapping, LookupsOfUnknownRenderersAndDuplicates)
{
    EnlightenSceneMapping m = Scene(2, 1, 100, 1000);
    EnlightenRendererInformation again = m.GetRenderers()[0];
    again.systemId = 1;
    // Renderer 100 now stands in records 0 and 2. Giving system 1 two records makes its slice 1
    // and 2, in line with the new record's systemId.
    m.GetRenderers().push_back(again);
    m.GetSystems()[1].rendererSize = 2;
    m.BuildRendererIndex();
    EXPECT_EQ(m.GetRendererInformation(100)->systemId, 0) << "a renderer listed twice is found first";
    EXPECT_EQ(m.GetRendererInformation(555), nullptr);
    EXPECT_EQ(m.GetRendererSystemHash(555), Hash128());
    EXPECT_EQ(m.GetRendererSystemHash(101), H(1001));
    EXPECT_EQ(m.GetSystemFirstRenderer(-1), nullptr);
    EXPECT_EQ(m.GetSystemFirstRenderer(2), nullptr);
    EXPECT_EQ(m.GetSystemRendererCount(7), 0u);
    EXPECT_EQ(m.FindSystemAtlas(H(99)), nullptr);
}

TEST(EnlightenSceneMapping, StoredIndicesOutsideTheirArraysLoadEmptyWithOneError)
{
    struct Case
    {
        const char* name;
        void (*damage)(EnlightenSceneMapping&);
    } cases[] = {
        {"renderer system", [](EnlightenSceneMapping& m) { m.GetRenderers()[0].systemId = 9; }},
        {"system renderers", [](EnlightenSceneMapping& m) { m.GetSystems()[1].rendererSize = 40; }},
        {"system atlas", [](EnlightenSceneMapping& m) { m.GetSystems()[0].atlasIndex = -1; }},
        {"atlas first system", [](EnlightenSceneMapping& m) { m.GetSystemAtlases()[0].firstSystemId = 2; }},
        {"terrain chunks",
         [](EnlightenSceneMapping& m) {
             // Needs systems 1 and 2, but the mapping has 0 and 1: 1 + 2 * 1 = 3 exceeds 2.
             m.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{1, 2, 1});
         }},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, because a failed check empties the mapping.
        EnlightenSceneMapping m = Scene(2, 1, 100, 1000, 1);
        c.damage(m);
        LightingTest::LogCapture log;
        EXPECT_FALSE(m.ValidateIndices()) << c.name;
        EXPECT_EQ(log.Count("The realtime GI scene mapping is damaged"), 1u) << c.name;
        EXPECT_TRUE(m.GetRenderers().empty() && m.GetSystems().empty() && m.GetProbesets().empty()) << c.name;
    }
    // The same mapping undamaged passes, so the failures above come from the damage.
    EnlightenSceneMapping sound = Scene(2, 1, 100, 1000, 1);
    EXPECT_TRUE(sound.ValidateIndices());
}

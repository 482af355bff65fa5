#include "Runtime/Lighting/LightProbes.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <gtest/gtest.h>

namespace
{
    // Two inner cells sharing the face (1, 2, 3) and one outer cell beyond the first's face
    // opposite corner 1. Probes: 0 = (0,0,0), 1 = (2,0,0), 2 = (0,2,0), 3 = (0,0,2),
    // 4 = (2,2,2). Cell 0 = (1, 2, 3 | 0): its matrix turns p - probe 0 into the weights of
    // 1, 2, 3; cell 1 = (1, 2, 3 | 4).
    struct ProbeCloud
    {
        dynamic_array<Vector3f> positions{kMemTempAlloc};
        dynamic_array<Vector3f> rays{kMemTempAlloc};
        dynamic_array<SphericalHarmonicsL2> coefficients{kMemTempAlloc};
        dynamic_array<Tetrahedron> cells{kMemTempAlloc};

        ProbeCloud()
        {
            const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2),
                                        Vector3f(2, 2, 2)};
            for (int i = 0; i < 5; ++i)
            {
                positions.push_back(points[i]);
                rays.push_back(Normalize(points[i] - Vector3f(0.8f, 0.8f, 0.8f)));
                SphericalHarmonicsL2 sh;
                sh.sh[0] = float(i + 1);
                coefficients.push_back(sh);
            }
            Tetrahedron first;
            const int32_t firstCorners[4] = {1, 2, 3, 0};
            // Across the face opposite corner k: 3 (probe 0's face) leads to cell 1, the others
            // to the outer cell.
            const int32_t firstNeighbors[4] = {2, 2, 2, 1};
            std::copy(firstCorners, firstCorners + 4, first.indices);
            std::copy(firstNeighbors, firstNeighbors + 4, first.neighbors);
            SetInverse(first, points[1] - points[0], points[2] - points[0], points[3] - points[0]);
            cells.push_back(first);

            Tetrahedron second;
            const int32_t secondCorners[4] = {1, 2, 3, 4};
            const int32_t secondNeighbors[4] = {1, 1, 1, 0};
            std::copy(secondCorners, secondCorners + 4, second.indices);
            std::copy(secondNeighbors, secondNeighbors + 4, second.neighbors);
            SetInverse(second, points[1] - points[4], points[2] - points[4], points[3] - points[4]);
            cells.push_back(second);

            // Beyond the face (0, 2, 3) (the plane x = 0): a cubic outer cell whose polynomial is
            // t^3 (t = 0 everywhere), its neighbour 3 the inner cell behind the face.
            Tetrahedron outer;
            const int32_t outerCorners[4] = {0, 2, 3, -1};
            const int32_t outerNeighbors[4] = {2, 2, 2, 0};
            std::copy(outerCorners, outerCorners + 4, outer.indices);
            std::copy(outerNeighbors, outerNeighbors + 4, outer.neighbors);
            cells.push_back(outer);
        }

        // The matrix (by columns) that inverts [a b c].
        static void SetInverse(Tetrahedron& cell, const Vector3f& a, const Vector3f& b, const Vector3f& c)
        {
            const float det = Dot(a, Cross(b, c));
            const Vector3f rows[3] = {Cross(b, c) / det, Cross(c, a) / det, Cross(a, b) / det};
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    cell.matrix[column * 3 + row] = rows[row][column];
        }

        LightProbes* Make() const
        {
            LightProbes* probes = Object::Produce<LightProbes>();
            probes->Reset();
            EXPECT_TRUE(probes->SetData(positions, rays, coefficients, cells));
            return probes;
        }
    };

    class LightProbesTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterLightingClasses();
        }
    };

    TEST_F(LightProbesTest, FindTetrahedronWalksToTheCellHoldingThePosition)
    {
        struct Case
        {
            const char* name;
            Vector3f position;
            int start;
            int expectCell;
            Vector4f expectWeights;
        } const cases[] = {
            // Weights of probes 1, 2, 3 and 0.
            {"inside the start cell", Vector3f(0.5f, 0.5f, 0.5f), 0, 0, Vector4f(0.25f, 0.25f, 0.25f, 0.25f)},
            {"a start past the cells starts at 0", Vector3f(0.5f, 0.5f, 0.5f), 7, 0,
             Vector4f(0.25f, 0.25f, 0.25f, 0.25f)},
            {"a negative start starts at 0", Vector3f(0.2f, 0.4f, 0.6f), -3, 0, Vector4f(0.1f, 0.2f, 0.3f, 0.4f)},
            // Probe 4's side of the shared face: one step across.
            {"one step across the shared face", Vector3f(1.0f, 1.0f, 1.0f), 0, 1, Vector4f(0.25f, 0.25f, 0.25f, 0.25f)},
            {"from the second cell back into the first", Vector3f(0.2f, 0.4f, 0.6f), 1, 0,
             Vector4f(0.1f, 0.2f, 0.3f, 0.4f)},
            // Outside the cloud beyond x = 0: the outer cell, weights of the face's probes 0, 2, 3.
            {"out through a hull face", Vector3f(-1.0f, 0.5f, 0.5f), 0, 2, Vector4f(0.5f, 0.25f, 0.25f, 0.0f)},
        };
        ProbeCloud cloud;
        LightProbes* probes = cloud.Make();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            int index = c.start;
            Vector4f weights;
            probes->FindTetrahedron(c.position, index, weights);
            EXPECT_EQ(c.expectCell, index);
            EXPECT_NEAR(c.expectWeights.x, weights.x, 1e-5f);
            EXPECT_NEAR(c.expectWeights.y, weights.y, 1e-5f);
            EXPECT_NEAR(c.expectWeights.z, weights.z, 1e-5f);
            EXPECT_NEAR(c.expectWeights.w, weights.w, 1e-5f);
        }
        Object::DestroyAndFree(probes);
    }

    // A position on the inner side of an outer cell's hull face gets w3 = -1 and the walk goes on
    // through neighbour 3; a walk that would bounce between two cells stops; a neighbour outside
    // the cells (a set that was never checked) ends the walk where it is.
    TEST_F(LightProbesTest, WalkStopsWhereItWouldLoopOrLeaveTheSet)
    {
        ProbeCloud cloud;
        LightProbes* probes = cloud.Make();
        int index = 2;
        Vector4f weights;
        probes->FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), index, weights);
        EXPECT_EQ(0, index) << "behind the hull face the walk moves back inside";
        EXPECT_NEAR(0.25f, weights.w, 1e-5f);
        Object::DestroyAndFree(probes);

        struct Case
        {
            const char* name;
            int32_t neighborOfSecond;
            int expectCell;
        } const cases[] = {
            // The second cell's face back leads to itself's partner, which leads back: A, B, A.
            {"oscillation between two cells", 0, 0},
            {"a neighbour past the cells", 9, 1},
            {"a negative neighbour", -4, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A point outside both cells beyond probe 4's corner: the first cell sends it across to
            // the second, which sends it on through the stored neighbour.
            ProbeCloud broken;
            for (int k = 0; k < 3; ++k)
                broken.cells[1].neighbors[k] = c.neighborOfSecond;
            broken.cells[0].neighbors[3] = 1;
            LightProbes* raw = Object::Produce<LightProbes>();
            raw->Reset();
            // Unchecked cells reach the walk only through a load that failed to check them; the
            // test puts them in through a set that passes and edits the stored copy.
            ASSERT_TRUE(raw->SetData(broken.positions, broken.rays, broken.coefficients, cloud.cells));
            const_cast<Tetrahedron*>(raw->GetTetrahedra())[1] = broken.cells[1];
            int walk = 0;
            raw->FindTetrahedron(Vector3f(3.0f, 3.0f, 3.0f), walk, weights);
            EXPECT_EQ(c.expectCell, walk);
            Object::DestroyAndFree(raw);
        }
    }

    TEST_F(LightProbesTest, SetsThatNameWhatTheyLackAreRefused)
    {
        struct Case
        {
            const char* name;
            void (*damage)(ProbeCloud&);
            const char* fault;
        } const cases[] = {
            {"a hull ray short", [](ProbeCloud& c) { c.rays.pop_back(); }, "5 probes but 4 hull rays"},
            {"a coefficient set short", [](ProbeCloud& c) { c.coefficients.pop_back(); },
             "5 probes but 4 coefficient sets"},
            {"a corner past the probes", [](ProbeCloud& c) { c.cells[1].indices[3] = 5; }, "cell 1 names probe 5 of 5"},
            {"a negative first corner", [](ProbeCloud& c) { c.cells[0].indices[0] = -1; },
             "cell 0 names probe -1 of 5"},
            {"a neighbour past the cells", [](ProbeCloud& c) { c.cells[2].neighbors[1] = 3; },
             "cell 2 names neighbour 3 of 3 cells"},
            {"a negative neighbour", [](ProbeCloud& c) { c.cells[0].neighbors[0] = -1; },
             "cell 0 names neighbour -1 of 3 cells"},
            {"cells without probes",
             [](ProbeCloud& c)
             {
                 c.positions.clear();
                 c.rays.clear();
                 c.coefficients.clear();
             },
             "3 cells but no probes"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ProbeCloud cloud;
            c.damage(cloud);
            EXPECT_EQ(c.fault, LightProbes::Validate(cloud.positions, cloud.rays, cloud.coefficients, cloud.cells));
        }
        ProbeCloud good;
        EXPECT_EQ("", LightProbes::Validate(good.positions, good.rays, good.coefficients, good.cells));
        // Outer cells mark their last corner with any negative value.
        good.cells[2].indices[3] = -7;
        EXPECT_EQ("", LightProbes::Validate(good.positions, good.rays, good.coefficients, good.cells));
    }

    // A stored set that names a cell it lacks loads empty, with one error naming the set.
    TEST_F(LightProbesTest, DamagedStoredSetLoadsEmptyWithOneError)
    {
        ProbeCloud cloud;
        cloud.cells[0].neighbors[2] = 40;
        LightProbes* written = Object::Produce<LightProbes>();
        written->Reset();
        written->SetName("Cloud");
        // SetData checks; the stored form is written from what a damaged file would hold.
        ASSERT_TRUE(written->SetData(cloud.positions, cloud.rays, cloud.coefficients, ProbeCloud().cells));
        const_cast<Tetrahedron*>(written->GetTetrahedra())[0] = cloud.cells[0];
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*written, bytes);
        Object::DestroyAndFree(written);

        LightProbes* loaded = Object::Produce<LightProbes>();
        loaded->Reset();
        ReadObjectFromVector(*loaded, bytes);
        LightingTest::LogCapture log;
        loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(1u,
                  log.Count("The light probe set 'Cloud' is damaged and was not loaded: cell 0 names neighbour 40"));
        EXPECT_FALSE(loaded->HasData());
        EXPECT_EQ(0, loaded->GetProbeCount());
        SphericalHarmonicsL2 sh;
        int index = 0;
        loaded->GetInterpolatedSH(Vector3f(0.5f, 0.5f, 0.5f), index, sh);
        EXPECT_EQ(SphericalHarmonicsL2(), sh);
        Object::DestroyAndFree(loaded);
    }

    // The SH of a position is the barycentric blend of its cell's probes (probe i holds i + 1 in
    // its first red coefficient); the set reads back from its stored form unchanged.
    TEST_F(LightProbesTest, InterpolatedSHBlendsTheCellsProbesAndSurvivesStorage)
    {
        ProbeCloud cloud;
        LightProbes* probes = cloud.Make();
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*probes, bytes);
        LightProbes* loaded = Object::Produce<LightProbes>();
        loaded->Reset();
        ReadObjectFromVector(*loaded, bytes);
        loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (LightProbes* set : {probes, loaded})
        {
            int index = 1;
            SphericalHarmonicsL2 sh;
            // Weights 0.1, 0.2, 0.3 of probes 1, 2, 3 and 0.4 of probe 0.
            set->GetInterpolatedSH(Vector3f(0.2f, 0.4f, 0.6f), index, sh);
            EXPECT_EQ(0, index);
            EXPECT_NEAR(0.1f * 2 + 0.2f * 3 + 0.3f * 4 + 0.4f * 1, sh.sh[0], 1e-5f);
            EXPECT_EQ(0.0f, sh.sh[9]);
        }
        Object::DestroyAndFree(loaded);
        Object::DestroyAndFree(probes);
    }

    int s_ProbesChanged = 0;
    void CountProbesChanged()
    {
        ++s_ProbesChanged;
    }

    // The realtime GI's coefficients replace the baked ones only when there is one per probe;
    // a set that does not fit changes nothing (the last good one stays) and tells no one.
    TEST_F(LightProbesTest, RealtimeCoefficientsAreTakenOnlyWhenTheyFitTheSet)
    {
        ProbeCloud cloud;
        LightProbes* probes = cloud.Make();
        GlobalCallbacks::Get().lightProbesChanged.Register(&CountProbesChanged);
        s_ProbesChanged = 0;
        std::vector<SphericalHarmonicsL2> realtime(5);
        for (SphericalHarmonicsL2& sh : realtime)
            sh.sh[0] = 10.0f;
        const auto lit = [&]()
        {
            int index = 0;
            SphericalHarmonicsL2 sh;
            probes->GetInterpolatedSH(Vector3f(0.2f, 0.4f, 0.6f), index, sh);
            return sh.sh[0];
        };
        EXPECT_TRUE(probes->SetRealtimeCoefficients(realtime.data(), 5));
        EXPECT_NEAR(10.0f, lit(), 1e-5f);
        EXPECT_EQ(1, s_ProbesChanged);
        const struct
        {
            const SphericalHarmonicsL2* coefficients;
            size_t count;
        } refused[] = {{realtime.data(), 4}, {nullptr, 5}, {nullptr, 0}};
        for (const auto& entry : refused)
        {
            EXPECT_FALSE(probes->SetRealtimeCoefficients(entry.coefficients, entry.count)) << entry.count;
            EXPECT_NEAR(10.0f, lit(), 1e-5f) << "the accepted set stays";
        }
        EXPECT_EQ(1, s_ProbesChanged);
        GlobalCallbacks::Get().lightProbesChanged.Unregister(&CountProbesChanged);
        Object::DestroyAndFree(probes);
    }

    // Outside the hull the face's corners move out along their hull rays by the outer cell's
    // root t; every polynomial here has t = 1 as its root to take, the cubic's degenerate forms
    // (a triple root, a zero first term) included: the position's weights are those in the
    // moved face, not in the hull face itself (which would give probe 0 -0.125).
    TEST_F(LightProbesTest, OuterCellsMoveTheFaceAlongTheHullRaysByTheirRoot)
    {
        struct Case
        {
            const char* name;
            int32_t kind;
            Vector3f coefficients;
        } const cases[] = {
            {"cubic with three roots: the smallest non-negative", -1, Vector3f(-6, 11, -6)},
            {"cubic with one real root", -1, Vector3f(0, 0, -1)},
            {"cubic with a triple root", -1, Vector3f(-3, 3, -1)},
            {"cubic whose first cube-root term is zero", -1, Vector3f(-6, 12, -7)},
            {"quadratic", -2, Vector3f(1, 1, -2)},
            {"quadratic without its square term", -2, Vector3f(0, 2, -2)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ProbeCloud cloud;
            cloud.rays[0] = Vector3f(-1, 0, 0);
            cloud.rays[2] = Vector3f(-1, 1, 0);
            cloud.rays[3] = Vector3f(-1, 0, 1);
            Tetrahedron& outer = cloud.cells[2];
            outer.indices[3] = c.kind;
            outer.matrix[9] = c.coefficients.x;
            outer.matrix[10] = c.coefficients.y;
            outer.matrix[11] = c.coefficients.z;
            LightProbes* probes = cloud.Make();
            int index = 2;
            Vector4f weights;
            probes->FindTetrahedron(Vector3f(-1.0f, 1.5f, 0.75f), index, weights);
            EXPECT_EQ(2, index);
            EXPECT_NEAR(0.25f, weights.x, 1e-4f);
            EXPECT_NEAR(0.5f, weights.y, 1e-4f);
            EXPECT_NEAR(0.25f, weights.z, 1e-4f);
            EXPECT_EQ(0.0f, weights.w);
            Object::DestroyAndFree(probes);
        }
    }

    // The realtime GI probe sets each light a range of the probes; the index finds a set by hash
    // whatever the list's order, and a list naming probes the set lacks is refused, stored or set.
    TEST_F(LightProbesTest, ProbeSetsAreFoundByHashAndMustStayInsideTheSet)
    {
        ProbeCloud cloud;
        LightProbes* probes = cloud.Make();
        dynamic_array<LightProbeSetEntry> sets(kMemTempAlloc);
        const Hash128 hashes[3] = {Hash128(9, 1), Hash128(2, 7), Hash128(2, 3)};
        const int32_t firsts[3] = {0, 2, 4};
        for (int i = 0; i < 3; ++i)
        {
            LightProbeSetEntry entry;
            entry.hash = hashes[i];
            entry.firstProbe = firsts[i];
            entry.probeCount = i == 2 ? 1 : 2;
            sets.push_back(entry);
        }
        ASSERT_TRUE(probes->SetProbeSets(sets));
        for (int i = 0; i < 3; ++i)
        {
            const int32_t found = probes->GetProbeSetIndex().Find(hashes[i]);
            ASSERT_GE(found, 0);
            EXPECT_EQ(firsts[i], probes->GetProbeSetIndex().GetSorted()[size_t(found)].firstProbe);
        }
        EXPECT_EQ(-1, probes->GetProbeSetIndex().Find(Hash128(2, 5)));
        EXPECT_EQ(-1, probes->GetProbeSetIndex().Find(Hash128(10, 0)));

        // Probes 4 and 5 of five: refused, the list kept.
        dynamic_array<LightProbeSetEntry> past = sets;
        past[2].probeCount = 2;
        EXPECT_FALSE(probes->SetProbeSets(past));
        EXPECT_EQ(3u, probes->GetProbeSets().size());

        // Stored and read back; a damaged stored list loads the set empty with one error.
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*probes, bytes);
        LightProbes* loaded = Object::Produce<LightProbes>();
        loaded->Reset();
        ReadObjectFromVector(*loaded, bytes);
        loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(
            2, loaded->GetProbeSetIndex().GetSorted()[size_t(loaded->GetProbeSetIndex().Find(hashes[1]))].firstProbe);
        const_cast<LightProbeSetEntry&>(loaded->GetProbeSets()[0]).firstProbe = -1;
        loaded->SetName("Sets");
        WriteObjectToVector(*loaded, bytes);
        LightProbes* damaged = Object::Produce<LightProbes>();
        damaged->Reset();
        ReadObjectFromVector(*damaged, bytes);
        LightingTest::LogCapture log;
        damaged->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(1u,
                  log.Count("The light probe set 'Sets' is damaged and was not loaded: probe set 0 names probes -1"));
        EXPECT_EQ(0, damaged->GetProbeCount());
        EXPECT_EQ(-1, damaged->GetProbeSetIndex().Find(hashes[0]));
        Object::DestroyAndFree(damaged);
        Object::DestroyAndFree(loaded);
        Object::DestroyAndFree(probes);
    }

    // Probe i lists light 7 on shadow-mask channel 1 with occlusion i / 4, and probes 0 and 1
    // also light 9 without a channel (no shadow mask: only its own light lookup sees it).
    dynamic_array<LightProbeOcclusion> OcclusionOfTheCloud()
    {
        dynamic_array<LightProbeOcclusion> records(kMemTempAlloc);
        for (int i = 0; i < 5; ++i)
        {
            LightProbeOcclusion record;
            record.probeOcclusionLightIndex[0] = 7;
            record.occlusion[0] = float(i) / 4.0f;
            record.occlusionMaskChannel[0] = 1;
            if (i < 2)
            {
                record.probeOcclusionLightIndex[1] = 9;
                record.occlusion[1] = 0.5f;
            }
            records.push_back(record);
        }
        return records;
    }

    // Occlusion blends like the SH: weights 0.1, 0.2, 0.3 of probes 1, 2, 3 and 0.4 of probe 0.
    // Channels no probe lists stay 1; a light a probe does not list counts 1 for that probe.
    TEST_F(LightProbesTest, OcclusionBlendsPerChannelAndPerLightAndSurvivesStorage)
    {
        ProbeCloud cloud;
        LightProbes* probes = cloud.Make();
        int index = 0;
        EXPECT_EQ(Vector4f(1, 1, 1, 1), probes->GetInterpolatedOcclusion(Vector3f(0.2f, 0.4f, 0.6f), index));
        EXPECT_EQ(1.0f, probes->GetInterpolatedOcclusionForLight(Vector3f(0.2f, 0.4f, 0.6f), index, 7));
        ASSERT_TRUE(probes->SetOcclusion(OcclusionOfTheCloud()));

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*probes, bytes);
        LightProbes* loaded = Object::Produce<LightProbes>();
        loaded->Reset();
        ReadObjectFromVector(*loaded, bytes);
        loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(loaded->HasOcclusion());
        for (LightProbes* set : {probes, loaded})
        {
            index = 1;
            const Vector3f p(0.2f, 0.4f, 0.6f);
            const Vector4f mask = set->GetInterpolatedOcclusion(p, index);
            EXPECT_EQ(0, index);
            const float expected = 0.1f * 0.25f + 0.2f * 0.5f + 0.3f * 0.75f + 0.4f * 0.0f;
            EXPECT_NEAR(expected, mask.y, 1e-5f);
            EXPECT_EQ(1.0f, mask.x);
            EXPECT_EQ(1.0f, mask.z);
            EXPECT_EQ(1.0f, mask.w);
            EXPECT_NEAR(expected, set->GetInterpolatedOcclusionForLight(p, index, 7), 1e-5f);
            // Light 9: probes 0 and 1 say 0.5, probes 2 and 3 do not list it.
            EXPECT_NEAR(0.4f * 0.5f + 0.1f * 0.5f + 0.5f, set->GetInterpolatedOcclusionForLight(p, index, 9), 1e-5f);
            EXPECT_EQ(1.0f, set->GetInterpolatedOcclusionForLight(p, index, -1));
            EXPECT_EQ(1.0f, set->GetInterpolatedOcclusionForLight(p, index, 3));
        }
        Object::DestroyAndFree(loaded);
        Object::DestroyAndFree(probes);
    }

    // A node prepared with the cell and weights of its renderer's probe anchor takes its SH and
    // its baked occlusion from them, not from the probes around its bounds centre; a node
    // without them is looked up at its centre.
    TEST_F(LightProbesTest, ANodesProbeLightingComesFromTheCoordinatesItWasPreparedWith)
    {
        ProbeCloud cloud;
        LightProbes* probes = cloud.Make();
        ASSERT_TRUE(probes->SetOcclusion(OcclusionOfTheCloud()));
        const Vector3f anchor(0.2f, 0.4f, 0.6f), centre(1.2f, 1.2f, 1.2f);
        RenderNode node;
        node.worldAABB = AABB(centre, Vector3f(0.1f, 0.1f, 0.1f));
        node.lightProbeCoordinates = LightProbeSamplingCoordinates();
        struct Case
        {
            const char* name;
            bool prepared;
            Vector3f position;
        } cases[] = {
            {"prepared at the anchor", true, anchor},
            {"not prepared", false, centre},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            int cell = -1;
            Vector4f weights;
            probes->FindTetrahedron(anchor, cell, weights);
            LightProbeSamplingCoordinates& coordinates = node.lightProbeCoordinates;
            coordinates = LightProbeSamplingCoordinates();
            if (c.prepared)
            {
                coordinates.tetrahedronIndex = cell;
                coordinates.weights[0] = weights.x;
                coordinates.weights[1] = weights.y;
                coordinates.weights[2] = weights.z;
                coordinates.weights[3] = weights.w;
                coordinates.valid = true;
            }
            int start = -1, walk = -1;
            SphericalHarmonicsL2 expected, got;
            probes->GetInterpolatedSH(c.position, start, expected);
            GetNodeProbeSH(*probes, node, walk, got);
            EXPECT_NEAR(expected.sh[0], got.sh[0], 1e-5f);
            start = walk = -1;
            const Vector4f expectedOcclusion = probes->GetInterpolatedOcclusion(c.position, start);
            const Vector4f occlusion = GetNodeProbeOcclusion(*probes, node, walk);
            EXPECT_NEAR(expectedOcclusion.y, occlusion.y, 1e-5f);
        }
        // The two positions differ in both: the cases tell them apart.
        int a = -1, b = -1;
        SphericalHarmonicsL2 atAnchor, atCentre;
        probes->GetInterpolatedSH(anchor, a, atAnchor);
        probes->GetInterpolatedSH(centre, b, atCentre);
        EXPECT_GT(std::fabs(atAnchor.sh[0] - atCentre.sh[0]), 0.1f);
        a = b = -1;
        EXPECT_GT(
            std::fabs(probes->GetInterpolatedOcclusion(anchor, a).y - probes->GetInterpolatedOcclusion(centre, b).y),
            0.01f);
        Object::DestroyAndFree(probes);
    }

    // Occlusion records that disagree with the probes would be read past the array (a count) or
    // past the four channels (a channel): refused by the setter and, stored, by the load.
    TEST_F(LightProbesTest, OcclusionThatDoesNotFitTheSetIsRefused)
    {
        struct Case
        {
            const char* name;
            size_t count;
            int8_t channel;
            const char* fault;
        };
        const Case cases[] = {
            {"one record short", 4, 1, "4 occlusion records for 5 probes"},
            {"one record over", 6, 1, "6 occlusion records for 5 probes"},
            {"channel 4", 5, 4, "probe 0 names shadow-mask channel 4"},
            {"channel -2", 5, -2, "probe 0 names shadow-mask channel -2"},
        };
        ProbeCloud cloud;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            dynamic_array<LightProbeOcclusion> records = OcclusionOfTheCloud();
            records.resize_initialized(c.count, LightProbeOcclusion());
            records[0].occlusionMaskChannel[2] = c.channel;
            EXPECT_EQ(c.fault, LightProbes::ValidateOcclusion(records, cloud.positions.size()));
            LightProbes* probes = cloud.Make();
            probes->SetName("Cloud");
            EXPECT_FALSE(probes->SetOcclusion(records));
            EXPECT_FALSE(probes->HasOcclusion());
            // The stored form of a file that holds them anyway.
            ASSERT_TRUE(probes->SetOcclusion(OcclusionOfTheCloud()));
            const_cast<dynamic_array<LightProbeOcclusion>&>(probes->GetOcclusion()) = records;
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*probes, bytes);
            Object::DestroyAndFree(probes);
            LightProbes* loaded = Object::Produce<LightProbes>();
            loaded->Reset();
            ReadObjectFromVector(*loaded, bytes);
            LightingTest::LogCapture log;
            loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(
                1u,
                log.Count(
                    (std::string("The light probe set 'Cloud' is damaged and was not loaded: ") + c.fault).c_str()));
            EXPECT_FALSE(loaded->HasData());
            EXPECT_FALSE(loaded->HasOcclusion());
            Object::DestroyAndFree(loaded);
        }
        EXPECT_TRUE(LightProbes::ValidateOcclusion(dynamic_array<LightProbeOcclusion>(kMemTempAlloc), 5).empty());
    }

} // namespace

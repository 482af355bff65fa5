/*
 * Runs the complete job on small scenes and checks levels, sort order, budget handling and
 * requests. JobFixture holds the data, the results and the job: a test adds textures and
 * renderers, sets cameras and a budget, then calls Run and reads the outcome. Boxes are placed
 * with DistanceForValue, which inverts the level formula, so the expected level can be read from
 * the test itself. Most budgets are built from the textures' own sizes, which makes them exact to
 * the byte.
 */
#include "Runtime/Streaming/TextureStreamingJob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // A 128 x 128 RGBA texture seen through a 90-degree camera 256 pixels high: the screen
    // factor equals the texel count, so a renderer of density 1 asks for 0.5 log2(d^2).
    constexpr int kSide = 128;

    StreamingCamera MakeCamera(const Vector3f& position, float aspect = 1.0f)
    {
        StreamingCamera camera;
        camera.position = position;
        camera.fieldOfView = 90.0f;
        camera.pixelHeight = 256;
        camera.aspect = aspect;
        return camera;
    }

    // The job keeps a plain pointer to the results, so the fixture must outlive the run. Cameras
    // and limits stay in the job between runs, which lets a test run it again after changing one
    // setting.
    struct JobFixture
    {
        TextureStreamingDataRef data{TextureStreamingData::Create()};
        TextureStreamingResultsRef results{TextureStreamingResults::Create()};
        TextureStreamingJob job;

        JobFixture(int minMip = 0, int maxReduction = 7)
        {
            job.minMip = minMip;
            job.maxMipReduction = maxReduction;
            // 2^40 bytes is far more than these textures need, so the reduction pass stays out of
            // the way until a test sets a smaller budget.
            job.memoryBudget = uint64_t(1) << 40;
        }

        // The loaded level also becomes the requested level, so a new texture has no load in
        // flight.
        int AddTexture(int priority = 0, int loadedMip = 0, int side = kSide)
        {
            return data->AddTexture(side, side, kTexFormatRGBA32, priority, loadedMip);
        }
        // A unit box at `centre` referencing the textures with density 1.
        int AddRenderer(const Vector3f& centre, std::vector<int> textures, float density = 1.0f, float scale = 1.0f)
        {
            const int index = data->AddRenderer();
            std::vector<StreamingRendererEntry> entries;
            for (int t : textures)
            {
                entries.push_back({t, density});
                // Marks the texture as referenced by hand. Otherwise its level would start at
                // minMip, and merging by minimum would hide what the camera asked for.
                data->GetTextures()[size_t(t)].loadedMipAndReferenced |= StreamingTexture::kReferencedBit;
            }
            data->SetEntries(index, int(entries.size()), entries.data());
            // The extent is half the box, so a centre at 0.5 + d on the z axis puts the near face
            // exactly d from a camera at the origin.
            data->GetRenderers()[size_t(index)].bounds = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            data->GetRenderers()[size_t(index)].scale = scale;
            return index;
        }
        // The order matters. Flags are refreshed first, or new textures would be skipped. The
        // limits are copied before Reset, which uses them for new slots, and the results are sized
        // before the job writes to them. The snapshot is assigned on each call because the job
        // releases it at the end.
        void Run(int maxRequests = 8)
        {
            data->RefreshInUseFlags();
            results->minMip = uint8_t(job.minMip);
            results->maxMipReduction = uint8_t(job.maxMipReduction);
            results->Reset(int(data->GetTextures().size()), int(data->GetRenderers().size()));
            results->ResizeRequests(maxRequests);
            job.data = data;
            job.results = results.Get();
            RunTextureStreamingJob(job);
        }
        const StreamingTextureResult& Result(int t) const { return results->textureResults[size_t(t)]; }
        std::vector<int> Requests() const
        {
            // Slots from requestCount onwards were not filled by this run, so they are left out.
            return std::vector<int>(results->requests.begin(), results->requests.begin() + results->requestCount);
        }
        uint64_t Size(int t, int mip) const { return data->GetTextures()[size_t(t)].SizeAt(mip); }
    };

    // The camera distance (to the box surface) whose squared value gives level value v.
    float DistanceForValue(float v)
    {
        // The level value is 0.5 log2(d^2), so d is 2^v. For v = 3.2 the distance is about 9.19.
        return std::sqrt(std::pow(2.0f, 2.0f * v));
    }
} // namespace

TEST(TextureStreamingJob, WithoutCamerasReferencedTexturesSitAtTheCoarsestLevelAndOthersAtTheFinest)
{
    JobFixture f(1, 4);
    const int referenced = f.AddTexture();
    const int unreferenced = f.AddTexture();
    f.AddRenderer(Vector3f(0, 0, 10), {referenced});
    // With no cameras the camera step changes nothing, so the starting levels come through the
    // merge unchanged: 4, the coarsest allowed, for the referenced texture and 1, the finest, for
    // the other.
    f.Run();
    EXPECT_EQ(f.Result(referenced).desiredMip, 4);
    EXPECT_EQ(f.Result(unreferenced).desiredMip, 1);
    EXPECT_EQ(f.results->batchResults[0][size_t(referenced)].mip, 4);
}

TEST(TextureStreamingJob, CameraDistanceChoosesTheLevelWithinTheLimits)
{
    struct Case
    {
        float value; // wanted level value at the camera
        int minMip, maxReduction, expected;
    };
    // The first three cases show that the fraction is cut off. In the last two a limit decides:
    // 6.5 is held at the maximum of 4, and 0.6 is raised to the minimum of 2.
    const Case cases[] = {
        {3.2f, 0, 7, 3}, {0.6f, 0, 7, 0}, {5.9f, 0, 7, 5}, {6.5f, 0, 4, 4}, {0.6f, 2, 7, 2},
    };
    for (const Case& c : cases)
    {
        JobFixture f(c.minMip, c.maxReduction);
        const int t = f.AddTexture();
        f.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(c.value)), {t});
        f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
        f.Run();
        EXPECT_EQ(f.Result(t).desiredMip, c.expected) << "value " << c.value;
        // The stored distance is the measured one, whatever limit was applied to the level.
        EXPECT_NEAR(f.Result(t).sqrDistance, std::pow(2.0f, 2.0f * c.value), 0.01f);
    }
}

TEST(TextureStreamingJob, CameraInsideTheBoundsAsksForLevelZeroRaisedToTheFinestAllowed)
{
    JobFixture f(2, 6);
    const int t = f.AddTexture();
    f.AddRenderer(Vector3f(0, 0, 0), {t});
    // Each coordinate is within the half extent of 0.5, so the distance is 0. That gives level 0,
    // which minMip then raises to 2.
    f.job.cameras.push_back(MakeCamera(Vector3f(0.1f, 0.2f, 0.3f)));
    f.Run();
    EXPECT_EQ(f.Result(t).desiredMip, 2);
    EXPECT_EQ(f.Result(t).sqrDistance, 0.0f);
}

TEST(TextureStreamingJob, NegativeLevelValuesRoundDownAndClampToTheFinest)
{
    // value -0.5 floors to -1, then becomes minMip 0.
    EXPECT_EQ(ComputeStreamingMipLevel(std::pow(2.0f, -1.0f), 16384.0f, 1.0f, 16384.0f, 0.0f, 0, 7), 0);
    // The bias moves the value: 3.2 + 1 = 4.2.
    EXPECT_EQ(ComputeStreamingMipLevel(std::pow(2.0f, 6.4f), 16384.0f, 1.0f, 16384.0f, 1.0f, 0, 7), 4);
}

TEST(TextureStreamingJob, ATinyDensityProductCountsAsOne)
{
    const float d2 = std::pow(2.0f, 6.4f);
    const int withOne = ComputeStreamingMipLevel(d2, 16384.0f, 1.0f, 16384.0f, 0.0f, 0, 7);
    EXPECT_EQ(withOne, 3);
    // Used as they are, both products would push the value past the maximum and give 7. Both lie
    // under the 0.000001 limit, so they count as 1 and give 3.
    EXPECT_EQ(ComputeStreamingMipLevel(d2, 16384.0f, 0.0f, 16384.0f, 0.0f, 0, 7), withOne);
    EXPECT_EQ(ComputeStreamingMipLevel(d2, 16384.0f, 0.0000001f, 16384.0f, 0.0f, 0, 7), withOne);
    // Through the job: a renderer of zero scale.
    JobFixture f;
    const int t = f.AddTexture();
    // Density 1 times scale 0 gives a product of 0, so the same replacement has to work when the
    // value comes from a renderer.
    f.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(3.2f)), {t}, 1.0f, 0.0f);
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    f.Run();
    EXPECT_EQ(f.Result(t).desiredMip, 3);
}

TEST(TextureStreamingJob, AWideCameraLowersTheLevelValueByAHalfAndANarrowOneChangesNothing)
{
    // The factor is 16384 at aspect 1 and 32768 at aspect 2. An aspect below 1 is not applied, so
    // 0.5 also gives 16384.
    EXPECT_FLOAT_EQ(ComputeStreamingScreenFactor(MakeCamera(Vector3f(0, 0, 0), 2.0f)),
                    2.0f * ComputeStreamingScreenFactor(MakeCamera(Vector3f(0, 0, 0), 1.0f)));
    EXPECT_FLOAT_EQ(ComputeStreamingScreenFactor(MakeCamera(Vector3f(0, 0, 0), 0.5f)),
                    ComputeStreamingScreenFactor(MakeCamera(Vector3f(0, 0, 0), 1.0f)));
    for (float aspect : {1.0f, 2.0f, 0.5f})
    {
        JobFixture f;
        const int t = f.AddTexture();
        f.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(3.2f)), {t});
        f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0), aspect));
        f.Run();
        // Doubling the screen factor takes 0.5 off the value: 3.2 becomes 2.7, which is level 2.
        // The other two aspects stay at 3.2 and level 3.
        EXPECT_EQ(f.Result(t).desiredMip, aspect > 1.0f ? 2 : 3) << "aspect " << aspect;
    }
}

TEST(TextureStreamingJob, OrderPutsHigherPriorityFirstThenNearerAndCapsTheDistance)
{
    JobFixture f;
    const int farLow = f.AddTexture(0);
    const int nearLow = f.AddTexture(0);
    const int farHigh = f.AddTexture(5);
    const int veryFar = f.AddTexture(0);
    const int farthest = f.AddTexture(0);
    // The extra 0.5 in each centre cancels the half extent, so the distances are the round numbers
    // 100, 10, 1000, 4097 and 8000.
    f.AddRenderer(Vector3f(0, 0, 100.5f), {farLow});
    f.AddRenderer(Vector3f(0, 0, 10.5f), {nearLow});
    f.AddRenderer(Vector3f(0, 0, 1000.5f), {farHigh});
    f.AddRenderer(Vector3f(0, 0, 4097.5f), {veryFar}); // 4097^2 > 16777215
    f.AddRenderer(Vector3f(0, 0, 8000.5f), {farthest});
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    f.Run();
    // Priority outranks distance, so this texture comes first although it is 1000 away. The last
    // two places are not checked, because their keys are equal and the sort may return them either
    // way round.
    EXPECT_EQ(f.results->order[0], farHigh);
    EXPECT_EQ(f.results->order[1], nearLow);
    EXPECT_EQ(f.results->order[2], farLow);
    EXPECT_EQ(f.Result(veryFar).sortKey, f.Result(farthest).sortKey);
    EXPECT_EQ(f.Result(veryFar).sortKey & 0xFFFFFFu, 16777215u);
    // The top byte holds 127 - 5 = 122.
    EXPECT_EQ(f.Result(farHigh).sortKey >> 24, 122u);
}

TEST(TextureStreamingJob, ReductionLowersTheLeastImportantFirstOneLevelAWalk)
{
    // Three textures wanting level 0 (camera inside the boxes); the budget has room for two
    // at level 0 and one at level 1: the far, low-priority one drops a level.
    JobFixture f(0, 3);
    const int high = f.AddTexture(1);
    const int nearLow = f.AddTexture(0);
    const int farLow = f.AddTexture(0);
    f.AddRenderer(Vector3f(0, 0, 0), {high});
    f.AddRenderer(Vector3f(0, 0, 0), {nearLow});
    f.AddRenderer(Vector3f(0, 0, 2), {farLow}); // 1.5 away: still level 0, but behind nearLow
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    // Exactly what remains after farLow drops one level. The walk begins with farLow, meets the
    // budget there and returns before reaching the other two.
    f.job.memoryBudget = f.Size(high, 0) + f.Size(nearLow, 0) + f.Size(farLow, 1);
    f.Run();
    EXPECT_EQ(f.Result(farLow).desiredMip, 0);
    EXPECT_EQ(f.Result(farLow).budgetedMip, 1);
    EXPECT_EQ(f.Result(nearLow).budgetedMip, 0);
    EXPECT_EQ(f.Result(high).budgetedMip, 0);

    // Room for all three one level down only: each drops once before any drops twice.
    JobFixture g(0, 3);
    for (int i = 0; i < 3; ++i)
        g.AddRenderer(Vector3f(0, 0, float(i)), {g.AddTexture(0)});
    g.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    // The boxes are 0, 0.5 and 1.5 away, so all three textures want level 0. A single walk lowers
    // each of them once and lands exactly on the budget.
    g.job.memoryBudget = 3 * g.Size(0, 1);
    g.Run();
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(g.Result(t).budgetedMip, 1) << t;
}

TEST(TextureStreamingJob, ReductionStopsWithoutReachingAnImpossibleBudget)
{
    JobFixture f(0, 2);
    const int a = f.AddTexture(0);
    const int b = f.AddTexture(3);
    f.AddRenderer(Vector3f(0, 0, 0), {a, b});
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    // One byte can't be reached. The first two walks take a to level 2, and the third changes
    // nothing but goes on because b was held back. Walks four and five lower b to 2, and the sixth
    // finds nothing held back or changed and ends the pass.
    f.job.memoryBudget = 1;
    f.Run();
    EXPECT_EQ(f.Result(a).budgetedMip, 2);
    EXPECT_EQ(f.Result(b).budgetedMip, 2);
}

TEST(TextureStreamingJob, SpareBudgetKeepsAFinerLevelAlreadyLoaded)
{
    JobFixture f(0, 7);
    const int t = f.AddTexture(0, 1); // loaded (and requested) at level 1
    f.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(3.2f)), {t});
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    // Level 3 is wanted, which leaves room to spare, and keeping level 1 uses the budget exactly.
    // An exact fit is accepted. The budgeted level then equals the loaded one, so there is nothing
    // to request.
    f.job.memoryBudget = f.Size(t, 1);
    f.Run();
    EXPECT_EQ(f.Result(t).desiredMip, 3);
    EXPECT_EQ(f.Result(t).budgetedMip, 1);
    EXPECT_TRUE(f.Requests().empty());

    // One byte short of level 1: the desired level stands and the texture is dropped to it.
    JobFixture g(0, 7);
    const int u = g.AddTexture(0, 1);
    g.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(3.2f)), {u});
    g.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    g.job.memoryBudget = g.Size(u, 1) - 1;
    g.Run();
    EXPECT_EQ(g.Result(u).budgetedMip, 3);
    EXPECT_EQ(g.Requests(), std::vector<int>{u});
}

TEST(TextureStreamingJob, LoadsInFlightAreNeitherRequestedAgainNorDropped)
{
    JobFixture f(0, 7);
    const int loading = f.AddTexture(0, 4);
    // A requested level that differs from the loaded one marks the texture as in flight. Both
    // textures want level 0, so this is the only thing that tells them apart.
    f.data->GetTextures()[size_t(loading)].requestedMip = 0; // asked for level 0, not there yet
    const int idle = f.AddTexture(0, 4);
    f.AddRenderer(Vector3f(0, 0, 0), {loading, idle});
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    f.Run();
    EXPECT_EQ(f.Requests(), std::vector<int>{idle});
}

TEST(TextureStreamingJob, RequestsLoadWhileTheBudgetAllowsAndDropToMakeRoom)
{
    // One texture loaded at level 3 now wants level 0, another loaded at level 0 now wants
    // level 5: the budget holds both at their new levels but not the load before the drop.
    JobFixture f(0, 5);
    const int near = f.AddTexture(0, 3);
    const int far = f.AddTexture(0, 0);
    f.AddRenderer(Vector3f(0, 0, 0), {near});
    f.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(5.5f)), {far});
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    // The budget is 87384 + 88 + 16 = 87488 bytes, and 1368 + 87384 = 88752 are loaded, so 1264
    // too many are in use. The load costs 86016 and has to wait. Dropping far frees 87296, which
    // leaves 86032 available, and the load then fits with 16 bytes over.
    f.job.memoryBudget = f.Size(near, 0) + f.Size(far, 5) + 16;
    f.Run();
    EXPECT_EQ(f.Result(near).budgetedMip, 0);
    EXPECT_EQ(f.Result(far).budgetedMip, 5);
    EXPECT_EQ(f.Requests(), (std::vector<int>{far, near}));

    // With the far texture's drop already on its way, the load fits at once.
    JobFixture h(0, 5);
    const int near2 = h.AddTexture(0, 3);
    const int far2 = h.AddTexture(0, 0);
    // Puts the drop in flight, so it isn't requested again but its 87296 bytes already count as
    // available. That leaves 86032 for a load of 86016.
    h.data->GetTextures()[size_t(far2)].requestedMip = 5;
    h.AddRenderer(Vector3f(0, 0, 0), {near2});
    h.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(5.5f)), {far2});
    h.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    h.job.memoryBudget = h.Size(near2, 0) + h.Size(far2, 5) + 16;
    h.Run();
    EXPECT_EQ(h.Requests(), std::vector<int>{near2});

    // No request slots: nothing is chosen.
    JobFixture g(0, 7);
    g.AddRenderer(Vector3f(0, 0, 0), {g.AddTexture(0, 3)});
    g.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    // An empty request list ends the selection before any texture is looked at.
    g.Run(0);
    EXPECT_EQ(g.results->requestCount, 0);
}

TEST(TextureStreamingJob, OtherBatchesKeepTheirLastLevels)
{
    JobFixture f(0, 7);
    const int t = f.AddTexture();
    f.AddRenderer(Vector3f(0, 0, 0), {t});                             // batch 0: level 0
    f.AddRenderer(Vector3f(0, 0, 0.5f + DistanceForValue(4.2f)), {t}); // batch 1: level 4
    f.job.cameras.push_back(MakeCamera(Vector3f(0, 0, 0)));
    // One renderer per batch, so the two renderers land in separate batches and each run handles
    // just one of them.
    f.results->SetRenderersPerBatch(1);
    f.job.batchIndex = 0;
    f.Run();
    EXPECT_EQ(f.results->batchCount, 2);
    EXPECT_EQ(f.Result(t).desiredMip, 0);
    // Batch 1 alone: batch 0 still says level 0.
    f.job.batchIndex = 1;
    // Run calls Reset again with the same counts, and this must keep batch 0 as it was. The merge
    // then takes the minimum of the old 0 and the new 4.
    f.Run();
    EXPECT_EQ(f.results->batchResults[1][size_t(t)].mip, 4);
    EXPECT_EQ(f.Result(t).desiredMip, 0);
}

TEST(TextureStreamingJob, TheJobHandsItsSnapshotBack)
{
    JobFixture f;
    f.AddRenderer(Vector3f(0, 0, 0), {f.AddTexture()});
    f.data->RefreshInUseFlags();
    // Set up by hand instead of through Run, so the reference count can be read before the job
    // starts. The flags are refreshed before the data is shared.
    f.job.data = f.data;
    EXPECT_EQ(f.data->GetRefCount(), 2);
    f.job.results = f.results.Get();
    f.results->Reset(1, 1);
    RunTextureStreamingJob(f.job);
    // The job dropped its own reference, so a writer that calls Unshared now gets the same object
    // back without a copy.
    EXPECT_EQ(f.data->GetRefCount(), 1);
    EXPECT_FALSE(f.job.data);
}

#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Modules/Physics2DSolver/b2RangedTask.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/support/SoakLength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    // The process-wide solver settings, restored after each test.
    struct ScopedSolverSettings
    {
        ScopedSolverSettings() : saved(b2GetRuntimeSettings()) {}
        ~ScopedSolverSettings() { b2GetRuntimeSettings() = saved; }
        b2RuntimeSettings saved;
    };

    intptr_t TagOf(const b2Fixture* fixture)
    {
        return reinterpret_cast<intptr_t>(fixture->GetUserData());
    }

    struct ContactEventLog : b2ContactListener
    {
        void BeginContact(b2Contact* c) override { Add('B', c); }
        void EndContact(b2Contact* c) override { Add('E', c); }
        // One-way boxes: every fourth box's contacts are switched off before each solve, as a
        // pass-through platform's listener does; the collide enables them again first.
        void PreSolve(b2Contact* c, const b2Manifold* oldManifold) override
        {
            if (!passThrough)
                return;
            if (TagOf(c->GetFixtureA()) % 4 == 0 || TagOf(c->GetFixtureB()) % 4 == 0)
            {
                c->SetEnabled(false);
                events.push_back("P" + std::to_string(oldManifold->pointCount) + "@" + std::to_string(step));
            }
        }
        bool passThrough = false;
        void Add(char kind, b2Contact* c)
        {
            events.push_back(kind + std::to_string(reinterpret_cast<intptr_t>(c->GetFixtureA()->GetUserData())) + "/" +
                             std::to_string(reinterpret_cast<intptr_t>(c->GetFixtureB()->GetUserData())) + "@" +
                             std::to_string(step));
        }
        std::vector<std::string> events;
        int step = 0;
    };

    struct BodyState
    {
        b2Vec2 position;
        float angle;
        b2Vec2 velocity;
        float angularVelocity;
        bool awake;
    };

    struct PileRun
    {
        std::vector<BodyState> bodies;
        std::vector<std::string> events;
        int batches = 0;
    };

    // Once armed, rejects every pair with a fixture whose tag is a multiple of 7.
    struct ArmedContactFilter : b2ContactFilter
    {
        bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
        {
            if (armed && (TagOf(fixtureA) % 7 == 0 || TagOf(fixtureB) % 7 == 0))
                return false;
            return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
        }
        bool armed = false;
    };

    // What a run does besides stepping: from `refilterStep` on the filter drops the pairs of
    // every seventh fixture (the next collide destroys their contacts in the middle of the
    // contact array, each destruction moving the array's last contact into its slot), and
    // with `passThrough` the listener disables contacts in its pre-solve call.
    struct PileExtras
    {
        int refilterStep = -1;
        bool passThrough = false;
        bool warmStarting = true;
    };

    // 40 piles of 25 boxes, half on edges and half on polygon grounds, and fast bullets fired
    // at the piles; every fixture is tagged with its creation number for the event log.
    PileRun RunPiles(int piles, int steps, bool allowSleep, const PileExtras& extras = {})
    {
        auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
        world->SetAllowSleeping(allowSleep);
        world->SetWarmStarting(extras.warmStarting);
        ContactEventLog log;
        log.passThrough = extras.passThrough;
        world->SetContactListener(&log);
        ArmedContactFilter filter;
        world->SetContactFilter(&filter);
        std::vector<b2Fixture*> fixtures;
        intptr_t tag = 1;
        std::vector<b2Body*> bodies;
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        b2CircleShape bullet;
        bullet.m_radius = 0.1f;
        for (int p = 0; p < piles; ++p)
        {
            float x = 20.0f * p;
            b2BodyDef groundDef;
            groundDef.position.Set(x, 0.0f);
            b2Body* ground = world->CreateBody(&groundDef);
            b2FixtureDef groundFixture;
            b2EdgeShape edge;
            edge.Set(b2Vec2(-8.0f, 0.0f), b2Vec2(8.0f, 0.0f));
            b2PolygonShape slab;
            slab.SetAsBox(8.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
            groundFixture.shape = p % 2 == 0 ? static_cast<const b2Shape*>(&edge) : &slab;
            groundFixture.userData = reinterpret_cast<void*>(tag++);
            fixtures.push_back(ground->CreateFixture(&groundFixture));
            for (int i = 0; i < 25; ++i)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                // Five rows of five boxes side by side, each row shifted so the pile is one
                // island that settles and topples a little.
                def.position.Set(x - 2.0f + 1.0f * (i % 5) + 0.3f * (i / 5), 0.5f + 1.0f * (i / 5) + 0.05f);
                def.angle = 0.01f * ((i * 7) % 5 - 2);
                b2Body* body = world->CreateBody(&def);
                b2FixtureDef fixture;
                fixture.shape = &box;
                fixture.density = 1.0f;
                fixture.friction = 0.6f;
                fixture.userData = reinterpret_cast<void*>(tag++);
                fixtures.push_back(body->CreateFixture(&fixture));
                bodies.push_back(body);
            }
            b2BodyDef shot;
            shot.type = b2_dynamicBody;
            shot.bullet = true;
            shot.position.Set(x - 7.5f, 1.0f);
            shot.linearVelocity.Set(150.0f, 0.0f);
            b2Body* fast = world->CreateBody(&shot);
            b2FixtureDef fastFixture;
            fastFixture.shape = &bullet;
            fastFixture.density = 5.0f;
            fastFixture.userData = reinterpret_cast<void*>(tag++);
            fixtures.push_back(fast->CreateFixture(&fastFixture));
            bodies.push_back(fast);
        }
        PileRun run;
        for (int s = 0; s < steps; ++s)
        {
            log.step = s;
            if (s == extras.refilterStep)
            {
                filter.armed = true;
                for (b2Fixture* fixture : fixtures)
                    if (TagOf(fixture) % 7 == 0)
                        fixture->Refilter();
            }
            world->Step(1.0f / 60.0f, 8, 3);
            run.batches = b2Max(run.batches, world->GetSolverBatchCount());
        }
        for (b2Body* b : bodies)
            run.bodies.push_back(
                {b->GetPosition(), b->GetAngle(), b->GetLinearVelocity(), b->GetAngularVelocity(), b->IsAwake()});
        run.events = std::move(log.events);
        return run;
    }

    // A batch converges and sleeps as a whole, so the job path takes the serial solve's
    // decisions only where each batch is one island (a pile's batch would otherwise take the
    // bullet flying at the next pile): the comparisons with the serial solve run so.
    void OneIslandPerBatch()
    {
        b2GetRuntimeSettings().jobOptions.islandSolverCostThreshold = 1;
    }

    class Physics2DJobSolver : public ::testing::TestWithParam<int>
    {
      protected:
        void SetUp() override
        {
            ShutdownJobSystem();
            CreateJobSystem(GetParam());
            // These worlds are small: every pass spreads as a big world's would.
            b2GetRuntimeSettings().minItemsToSpread = 0;
        }
        void TearDown() override { ShutdownJobSystem(); }
        ScopedSolverSettings settings;
    };

    // What one ranged pass ran: its ranges and whether any ran off the calling thread.
    struct RangeLog
    {
        std::mutex mutex;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        std::thread::id caller = std::this_thread::get_id();
        bool offCaller = false;

        static void Range(void* context, int32_t begin, int32_t end)
        {
            RangeLog& log = *static_cast<RangeLog*>(context);
            std::lock_guard<std::mutex> lock(log.mutex);
            log.ranges.emplace_back(begin, end);
            log.offCaller = log.offCaller || std::this_thread::get_id() != log.caller;
        }
    };

    // A pass under the floor is one range on the calling thread however small its per-job
    // minimum; from the floor up it splits, and either way every item is run exactly once.
    TEST_P(Physics2DJobSolver, APassUnderTheSpreadFloorRunsAsOneRangeOnTheCallingThread)
    {
        b2GetRuntimeSettings() = b2RuntimeSettings();
        const int32_t floor = b2GetRuntimeSettings().minItemsToSpread;
        struct Case
        {
            int32_t count;
            bool spreads;
        };
        for (const Case& c : {Case{1, false}, Case{floor - 1, false}, Case{floor, true}, Case{3 * floor, true}})
        {
            SCOPED_TRACE("count " + std::to_string(c.count));
            RangeLog log;
            b2RangedTask task;
            task.Schedule(&RangeLog::Range, &log, c.count, 1);
            task.Complete();
            std::sort(log.ranges.begin(), log.ranges.end());
            ASSERT_FALSE(log.ranges.empty());
            EXPECT_EQ(log.ranges.front().first, 0);
            for (size_t i = 1; i < log.ranges.size(); ++i)
                EXPECT_EQ(log.ranges[i].first, log.ranges[i - 1].second);
            EXPECT_EQ(log.ranges.back().second, c.count);
            if (c.spreads)
                EXPECT_GT(log.ranges.size(), 1u);
            else
            {
                EXPECT_EQ(log.ranges.size(), 1u);
                EXPECT_FALSE(log.offCaller);
            }
        }
    }

    // The events of each step in text order: the job path makes a step's calls in the order
    // of the contact arrays as the pass found them, the serial collide in the order its
    // destructions leave them (each moves the last contact into the freed slot, examined next).
    std::vector<std::string> EventsByStep(std::vector<std::string> events)
    {
        const auto stepOf = [](const std::string& e) { return std::stoi(e.substr(e.rfind('@') + 1)); };
        std::stable_sort(events.begin(), events.end(),
                         [&](const std::string& a, const std::string& b)
                         {
                             const int sa = stepOf(a), sb = stepOf(b);
                             return sa != sb ? sa < sb : a < b;
                         });
        return events;
    }

    // The same bodies and, step by step, the same calls.
    void ExpectSameRuns(const PileRun& serial, const PileRun& jobs)
    {
        ASSERT_EQ(serial.bodies.size(), jobs.bodies.size());
        for (size_t i = 0; i < serial.bodies.size(); ++i)
        {
            SCOPED_TRACE("body " + std::to_string(i));
            const BodyState& a = serial.bodies[i];
            const BodyState& b = jobs.bodies[i];
            ASSERT_NEAR(a.position.x, b.position.x, 1e-4f);
            ASSERT_NEAR(a.position.y, b.position.y, 1e-4f);
            ASSERT_NEAR(a.angle, b.angle, 1e-4f);
            ASSERT_NEAR(a.velocity.x, b.velocity.x, 1e-4f);
            ASSERT_NEAR(a.velocity.y, b.velocity.y, 1e-4f);
            ASSERT_NEAR(a.angularVelocity, b.angularVelocity, 1e-4f);
            ASSERT_EQ(a.awake, b.awake);
        }
        EXPECT_EQ(EventsByStep(serial.events), EventsByStep(jobs.events));
    }

    // A world under the spread floor steps its passes and solves its islands on the stepping
    // thread as they are found, with the bodies and the calls of the serial step.
    TEST_P(Physics2DJobSolver, AWorldUnderTheSpreadFloorStepsAsTheSerialSolve)
    {
        PileExtras extras;
        extras.refilterStep = 60;
        extras.passThrough = true;
        const int piles = 8;
        b2GetRuntimeSettings() = b2RuntimeSettings();
        ASSERT_GT(b2GetRuntimeSettings().minItemsToSpread, piles * 27 * 4)
            << "8 piles of 27 bodies and their contacts are under the floor";
        const PileRun serial = RunPiles(piles, 120, false, extras);
        b2GetRuntimeSettings().jobOptions.useMultithreading = true;
        b2GetRuntimeSettings().jobOptions.useConsistencySorting = true;
        OneIslandPerBatch();
        const PileRun jobs = RunPiles(piles, 120, false, extras);
        EXPECT_GT(jobs.batches, 1);
        ExpectSameRuns(serial, jobs);
        EXPECT_FALSE(serial.events.empty());
    }

    TEST_P(Physics2DJobSolver, PilesOnJobsMatchTheSerialSolve)
    {
        // Each run starts from these: a per-job minimum of 1 left from the last run would
        // split a pile's sleep test into ranges that each decide for themselves.
        OneIslandPerBatch();
        const b2JobOptions defaults = b2GetRuntimeSettings().jobOptions;
        for (bool allowSleep : {false, true})
        {
            SCOPED_TRACE(allowSleep ? "sleeping" : "no sleeping");
            b2GetRuntimeSettings().jobOptions = defaults;
            // Every pile is an island of its own, the same work again: under the sanitizer 8
            // of them (both kinds of ground, several batches) take the same paths.
            const int piles = testsupport::SoakLength(40, 8);
            PileRun serial = RunPiles(piles, 300, allowSleep);
            // A pile's batch runs its stages as one job; with a per-job minimum of 1 (the piles
            // awake) the per-item stages and every world pass split into ranges on several
            // workers, and every TOI island (two bodies at least) integrates on jobs too.
            std::vector<std::string> firstSpread;
            for (int32_t perJob : {0, 1})
            {
                if (allowSleep && perJob != 0)
                    continue;
                SCOPED_TRACE("per job " + std::to_string(perJob));
                b2JobOptions& options = b2GetRuntimeSettings().jobOptions;
                options = defaults;
                options.useMultithreading = true;
                options.useConsistencySorting = true;
                if (perJob > 0)
                    for (int32_t* minimum : {&options.islandSolverBodiesPerJob, &options.islandSolverContactsPerJob,
                                             &options.findNearestContactsPerJob, &options.newContactsPerJob,
                                             &options.syncDiscreteFixturesPerJob, &options.syncContinuousFixturesPerJob,
                                             &options.collideContactsPerJob, &options.updateTriggerContactsPerJob,
                                             &options.clearBodyForcesPerJob, &options.clearFlagsPerJob})
                        *minimum = perJob;
                PileRun jobs = RunPiles(piles, 300, allowSleep);
                EXPECT_GT(jobs.batches, 1);
                ExpectSameRuns(serial, jobs);
                // However the work is spread, the calls come in one order.
                if (perJob == 0)
                    firstSpread = std::move(jobs.events);
                else
                    EXPECT_EQ(firstSpread, jobs.events);
            }
            // Something happened: the piles settled and the bullets hit them.
            EXPECT_FALSE(serial.events.empty());
        }
    }

    // Without warm starting each step's contacts start from no impulse on the jobs as in the
    // serial solve; the piles then settle otherwise than with it.
    TEST_P(Physics2DJobSolver, WithoutWarmStartingJobsMatchTheSerialSolve)
    {
        PileExtras cold;
        cold.warmStarting = false;
        const int piles = testsupport::SoakLength(8, 2);
        b2GetRuntimeSettings().jobOptions.useMultithreading = false;
        const PileRun serial = RunPiles(piles, 120, false, cold);
        const PileRun warm = RunPiles(piles, 120, false);
        b2GetRuntimeSettings().jobOptions.useMultithreading = true;
        b2GetRuntimeSettings().jobOptions.useConsistencySorting = true;
        OneIslandPerBatch();
        const PileRun jobs = RunPiles(piles, 120, false, cold);
        ExpectSameRuns(serial, jobs);
        bool differs = false;
        for (size_t i = 0; i < serial.bodies.size() && !differs; ++i)
            differs = std::fabs(serial.bodies[i].position.y - warm.bodies[i].position.y) > 1e-4f ||
                      std::fabs(serial.bodies[i].angle - warm.bodies[i].angle) > 1e-4f;
        EXPECT_TRUE(differs) << "warm starting took part";
    }

    // Contacts destroyed by the filter in the middle of the collide, among contacts updated on
    // jobs: the contact moved into each freed slot still gets its own update, and each step
    // makes the end, begin and pre-solve calls of the serial step, in one order however the
    // work is spread. A pre-solve that disables contacts sees them enabled again by the next
    // collide, as in the serial step.
    TEST_P(Physics2DJobSolver, ContactsDestroyedAndDisabledInCallbacksMakeTheSerialCalls)
    {
        PileExtras extras;
        extras.refilterStep = 150;
        extras.passThrough = true;
        b2GetRuntimeSettings().jobOptions.useMultithreading = false;
        const PileRun serial = RunPiles(40, 220, false, extras);
        b2GetRuntimeSettings().jobOptions.useMultithreading = true;
        b2GetRuntimeSettings().jobOptions.useConsistencySorting = true;
        OneIslandPerBatch();
        const PileRun jobs = RunPiles(40, 220, false, extras);
        ExpectSameRuns(serial, jobs);
        b2GetRuntimeSettings().jobOptions.collideContactsPerJob = 1;
        b2GetRuntimeSettings().jobOptions.newContactsPerJob = 1;
        EXPECT_EQ(RunPiles(40, 220, false, extras).events, jobs.events);

        // The filter's destruction ended touching contacts at the refilter step, and the
        // pass-through boxes were reported while falling through their neighbours.
        const std::string refilterEnd = "@" + std::to_string(extras.refilterStep);
        const auto endsThen =
            std::count_if(serial.events.begin(), serial.events.end(),
                          [&](const std::string& e)
                          {
                              return e[0] == 'E' && e.size() > refilterEnd.size() &&
                                     e.compare(e.size() - refilterEnd.size(), refilterEnd.size(), refilterEnd) == 0;
                          });
        EXPECT_GT(endsThen, 10);
        EXPECT_TRUE(
            std::any_of(serial.events.begin(), serial.events.end(), [](const std::string& e) { return e[0] == 'P'; }));
    }

    INSTANTIATE_TEST_SUITE_P(Workers, Physics2DJobSolver, ::testing::Values(1, 2, 7));

    // Unit boxes 3 apart over one long static edge, the i-th with its centre at height(i):
    // each box its own island with the shared ground.
    template <typename Height> std::vector<b2Body*> BoxesOnOneGround(b2World& world, int count, Height height)
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        b2EdgeShape edge;
        edge.Set(b2Vec2(-100.0f, 0.0f), b2Vec2(100.0f, 0.0f));
        b2FixtureDef groundFixture;
        groundFixture.shape = &edge;
        ground->CreateFixture(&groundFixture);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        std::vector<b2Body*> boxes;
        for (int i = 0; i < count; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(3.0f * float(i), height(i));
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density = 1.0f;
            fixture.friction = 0.6f;
            boxes.push_back(world.CreateBody(&def));
            boxes.back()->CreateFixture(&fixture);
        }
        return boxes;
    }

    TEST(Physics2DJobSolverBatches, SmallIslandsShareABatchUntilTheCostThreshold)
    {
        ScopedSolverSettings settings;
        b2JobOptions& options = b2GetRuntimeSettings().jobOptions;
        options.useMultithreading = true;
        struct
        {
            const char* name;
            int threshold;
            int expectedBatches;
        } cases[] = {
            // Ten lone boxes on one ground: cost 1 + 10 (the ground) + 10 (the contact)... per island.
            {"every island its own batch", 1, 10},
            {"all islands in one batch", 1000000, 1},
            // A batch takes the ground once: its first island costs 1 + 1 + 10 = 12, each
            // further one 11 (34 after three, 45 after four, 100 after nine). A batch stays
            // open below the threshold and closes on reaching it, never splitting an island
            // (3 + 3 + 3 + 1, 4 + 4 + 2, 9 + 1).
            {"closed on reaching 34", 34, 4},
            {"open at 34 below 35", 35, 3},
            {"the default threshold reached at nine", 100, 2},
            {"open at 100 below 101", 101, 1},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            options.islandSolverCostThreshold = c.threshold;
            b2World world(b2Vec2(0.0f, -10.0f));
            BoxesOnOneGround(world, 10, [](int) { return 0.51f; });
            world.Step(1.0f / 60.0f, 8, 3);
            world.Step(1.0f / 60.0f, 8, 3);
            EXPECT_EQ(c.expectedBatches, world.GetSolverBatchCount());
        }
    }

    // Boxes dropped side by side onto one static ground: each box is an island of its own with
    // the shared ground, several islands make a batch and the rest the next batches. Every
    // batch holds the ground in a slot of its own, so each box lands and rests as in the
    // serial step (a ground left out of a later batch would give that batch's contacts no
    // slot for it, and its boxes would sink or drift).
    TEST(Physics2DJobSolverBatches, IslandsSharingAStaticBodyRestOnItInEveryBatch)
    {
        ScopedSolverSettings settings;
        ShutdownJobSystem();
        CreateJobSystem(2);
        const auto run = [](bool jobs)
        {
            b2GetRuntimeSettings().jobOptions.useMultithreading = jobs;
            b2World world(b2Vec2(0.0f, -10.0f));
            world.SetAllowSleeping(false);
            const std::vector<b2Body*> boxes =
                BoxesOnOneGround(world, 30, [](int i) { return 0.6f + 0.05f * float(i % 4); });
            int batches = 0;
            for (int s = 0; s < 120; ++s)
            {
                world.Step(1.0f / 60.0f, 8, 3);
                batches = b2Max(batches, world.GetSolverBatchCount());
            }
            std::vector<b2Vec2> positions;
            for (b2Body* b : boxes)
                positions.push_back(b->GetPosition());
            return std::make_pair(batches, positions);
        };
        const auto serial = run(false);
        const auto jobs = run(true);
        EXPECT_GT(jobs.first, 2);
        // Rest: the box's and the edge's skins of 0.01 overlapping by the linear slop.
        const float rest = 0.5f + 0.01f + 0.01f - b2_linearSlop;
        for (size_t i = 0; i < serial.second.size(); ++i)
        {
            SCOPED_TRACE("box " + std::to_string(i));
            EXPECT_NEAR(rest, jobs.second[i].y, b2_linearSlop);
            EXPECT_NEAR(3.0f * float(i), jobs.second[i].x, 1e-3f);
            EXPECT_NEAR(serial.second[i].x, jobs.second[i].x, 1e-4f);
            EXPECT_NEAR(serial.second[i].y, jobs.second[i].y, 1e-4f);
        }
        ShutdownJobSystem();
    }

    // A batch's positions converge as a whole: a box at rest sleeps in the serial solve, but on
    // jobs it shares its batch with a box a kinematic lid keeps pressing into the ground, whose
    // position constraints never converge, and so it stays awake as long as they do not.
    TEST(Physics2DJobSolverBatches, ABatchWhosePositionsNeverConvergeSleepsNoBody)
    {
        ScopedSolverSettings settings;
        const auto restingBoxSleeps = [](bool jobs)
        {
            b2GetRuntimeSettings().jobOptions.useMultithreading = jobs;
            b2World world(b2Vec2(0.0f, -10.0f));
            const std::vector<b2Body*> boxes = BoxesOnOneGround(world, 2, [](int) { return 0.5f; });
            b2BodyDef lidDef;
            lidDef.type = b2_kinematicBody;
            lidDef.position.Set(boxes[1]->GetPosition().x, 1.0f);
            lidDef.linearVelocity.Set(0.0f, -0.05f);
            b2PolygonShape lid;
            lid.SetAsBox(0.5f, 0.02f);
            b2FixtureDef lidFixture;
            lidFixture.shape = &lid;
            world.CreateBody(&lidDef)->CreateFixture(&lidFixture);
            for (int s = 0; s < 120; ++s)
                world.Step(1.0f / 60.0f, 8, 3);
            EXPECT_TRUE(boxes[1]->IsAwake());
            EXPECT_EQ(jobs ? 1 : 0, world.GetSolverBatchCount());
            return !boxes[0]->IsAwake();
        };
        EXPECT_TRUE(restingBoxSleeps(false));
        EXPECT_FALSE(restingBoxSleeps(true));
    }

    // The sleep test runs per range of a batch's bodies: with a per-job minimum of 1 a resting
    // box sleeps in its own range, and with sleeping disallowed no range runs at all, however
    // the batch's stages are spread.
    TEST_P(Physics2DJobSolver, TheSleepTestRunsPerRangeAndNotAtAllWithoutSleeping)
    {
        b2JobOptions& options = b2GetRuntimeSettings().jobOptions;
        options.useMultithreading = true;
        options.islandSolverBodiesPerJob = 1;
        for (bool allowSleep : {true, false})
        {
            SCOPED_TRACE(allowSleep ? "sleeping" : "no sleeping");
            b2World world(b2Vec2(0.0f, -10.0f));
            world.SetAllowSleeping(allowSleep);
            const std::vector<b2Body*> boxes = BoxesOnOneGround(world, 30, [](int) { return 0.51f; });
            for (int s = 0; s < 120; ++s)
                world.Step(1.0f / 60.0f, 8, 3);
            for (b2Body* box : boxes)
            {
                if (allowSleep)
                {
                    EXPECT_FALSE(box->IsAwake());
                }
                else
                {
                    EXPECT_TRUE(box->IsAwake());
                    EXPECT_EQ(0.0f, box->GetSleepTime());
                }
            }
        }
    }

    // A body asleep under a bullet (their contact in the continuous array) is woken by a box
    // that lands on it (a discrete contact). The collide jobs of both arrays judge the bodies
    // as they were when the pass started, so the sleeping pair is not updated in this pass:
    // the wake only takes effect once both arrays' jobs are done. A step of no time runs the
    // collide alone, so every call seen comes from it.
    TEST_P(Physics2DJobSolver, AWakeInTheCollideReachesNoContactOfTheSamePass)
    {
        b2GetRuntimeSettings().jobOptions.useMultithreading = true;
        b2World world(b2Vec2(0.0f, -10.0f));
        ContactEventLog log;
        world.SetContactListener(&log);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        const auto add = [&](float x, float y, bool awake, bool bullet, intptr_t tag)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(x, y);
            def.awake = awake;
            def.bullet = bullet;
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density = 1.0f;
            fixture.userData = reinterpret_cast<void*>(tag);
            b2Body* body = world.CreateBody(&def);
            body->CreateFixture(&fixture);
            return body;
        };
        b2Body* sleeper = add(0.0f, 0.0f, false, false, 1);
        b2Body* bullet = add(0.0f, 0.99f, false, true, 2);
        add(0.99f, -0.3f, true, false, 3);
        // The begin calls of a step, each pair by its tags in ascending order.
        const auto begins = [&](int step)
        {
            std::vector<std::string> pairs;
            const std::string at = "@" + std::to_string(step);
            for (const std::string& e : log.events)
            {
                if (e[0] != 'B' || e.substr(e.find('@')) != at)
                    continue;
                const int a = std::stoi(e.substr(1)), b = std::stoi(e.substr(e.find('/') + 1));
                pairs.push_back(std::to_string(b2Min(a, b)) + "/" + std::to_string(b2Max(a, b)));
            }
            return pairs;
        };
        world.Step(0.0f, 8, 3);
        EXPECT_TRUE(sleeper->IsAwake()) << "the landing box woke it";
        EXPECT_FALSE(bullet->IsAwake());
        EXPECT_EQ(begins(0), std::vector<std::string>{"1/3"});

        // The next pass sees the woken body and updates its pair with the bullet.
        log.step = 1;
        world.Step(0.0f, 8, 3);
        EXPECT_EQ(begins(1), std::vector<std::string>{"1/2"});
        EXPECT_TRUE(bullet->IsAwake());
    }

    // A bouncing bullet ball between two walls 0.4 apart, fast enough to cross the gap many
    // times in one step: every crossing is a time-of-impact event.
    void AddBulletBetweenTwoWalls(b2World& world)
    {
        for (float x : {0.3f, 0.7f})
        {
            b2BodyDef wallDef;
            b2Body* wall = world.CreateBody(&wallDef);
            b2EdgeShape edge;
            edge.Set(b2Vec2(x, -5.0f), b2Vec2(x, 5.0f));
            b2FixtureDef wallFixture;
            wallFixture.shape = &edge;
            wall->CreateFixture(&wallFixture);
        }
        b2CircleShape circle;
        circle.m_radius = 0.05f;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(0.5f, 0.0f);
        def.linearVelocity.Set(3000.0f, 0.0f);
        def.bullet = true;
        b2Body* ball = world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 1.0f;
        fixture.restitution = 1.0f;
        ball->CreateFixture(&fixture);
    }

    // The earliest-impact search on jobs stops a contact at its ninth time-of-impact event
    // as the serial one does: a bullet between two walls 0.4 m apart at 3000 m/s would meet
    // them over a hundred times in the step.
    TEST_P(Physics2DJobSolver, AContactTakesNineTimeOfImpactEventsOnJobsAsInTheSerialStep)
    {
        for (bool jobs : {false, true})
        {
            SCOPED_TRACE(jobs ? "jobs" : "serial");
            b2GetRuntimeSettings().jobOptions.useMultithreading = jobs;
            b2GetRuntimeSettings().jobOptions.findNearestContactsPerJob = 1;
            b2World world(b2Vec2(0.0f, 0.0f));
            AddBulletBetweenTwoWalls(world);
            world.Step(1.0f / 60.0f, 8, 3);
            int walls = 0;
            for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext(), ++walls)
                EXPECT_EQ(b2_maxSubSteps + 1, c->m_toiCount);
            EXPECT_EQ(2, walls);
        }
    }

    // With sub-stepping a step ends after one time-of-impact event and leaves the step
    // unfinished: the next step goes on from there without resetting the counts, so the ball
    // between the walls has taken exactly one event more per step, on jobs as in the serial step.
    TEST_P(Physics2DJobSolver, WithSubSteppingEachStepTakesOneTimeOfImpactEvent)
    {
        for (bool jobs : {false, true})
        {
            SCOPED_TRACE(jobs ? "jobs" : "serial");
            b2GetRuntimeSettings().jobOptions.useMultithreading = jobs;
            b2GetRuntimeSettings().jobOptions.findNearestContactsPerJob = 1;
            b2World world(b2Vec2(0.0f, 0.0f));
            world.SetSubStepping(true);
            AddBulletBetweenTwoWalls(world);
            for (int step = 1; step <= 3; ++step)
            {
                world.Step(1.0f / 60.0f, 8, 3);
                int events = 0;
                for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext())
                    events += c->m_toiCount;
                EXPECT_EQ(step, events) << "after step " << step;
            }
        }
    }

    // The new pairs are filtered by their jobs, before any of them becomes a contact: the
    // contact filter sees the world without the contacts of this search, whatever the number
    // of jobs.
    TEST_P(Physics2DJobSolver, NewPairsAreFilteredBeforeAnyContactIsMade)
    {
        struct CountingFilter : b2ContactFilter
        {
            bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(world->GetContactCount());
                return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
            }
            const b2World* world = nullptr;
            std::mutex mutex;
            std::vector<int32_t> seen;
        };
        for (int32_t perJob : {0, 1})
        {
            SCOPED_TRACE("per job " + std::to_string(perJob));
            b2GetRuntimeSettings().jobOptions.useMultithreading = true;
            b2GetRuntimeSettings().jobOptions.newContactsPerJob = perJob > 0 ? perJob : 64;
            b2World world(b2Vec2(0.0f, -10.0f));
            CountingFilter filter;
            filter.world = &world;
            world.SetContactFilter(&filter);
            BoxesOnOneGround(world, 12, [](int) { return 0.5f; });
            world.Step(0.0f, 8, 3);
            ASSERT_EQ(world.GetContactCount(), 12);
            // A pair found from both of its proxies in two jobs is asked about in each.
            EXPECT_GE(filter.seen.size(), 12u);
            EXPECT_EQ(std::count(filter.seen.begin(), filter.seen.end(), 0), std::ptrdiff_t(filter.seen.size()));
        }
    }

    // Sensors on the job path: a box dropped through three sensor strips (with bodies
    // entering several strips in one step) begins and ends each pair in the same step as the
    // serial step does; the trigger contacts are updated again after the solve, so a pair
    // begins in the step of the move that caused it. With one worker or several, and with
    // the new pairs made in job order or sorted, the steps of the events are the same.
    TEST_P(Physics2DJobSolver, SensorsBeginAndEndInTheStepsOfTheSerialStep)
    {
        const auto run = [](bool jobs, bool sorting)
        {
            b2GetRuntimeSettings().jobOptions.useMultithreading = jobs;
            b2GetRuntimeSettings().jobOptions.useConsistencySorting = sorting;
            b2World world(b2Vec2(0.0f, -10.0f));
            ContactEventLog log;
            world.SetContactListener(&log);
            intptr_t tag = 1;
            b2BodyDef stripDef;
            b2Body* strips = world.CreateBody(&stripDef);
            for (int i = 0; i < 3; ++i)
            {
                b2PolygonShape strip;
                strip.SetAsBox(4.0f, 0.25f, b2Vec2(0.0f, 1.0f + 1.5f * i), 0.0f);
                b2FixtureDef fixture;
                fixture.shape = &strip;
                fixture.isSensor = true;
                fixture.userData = reinterpret_cast<void*>(tag++);
                strips->CreateFixture(&fixture);
            }
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f);
            for (int i = 0; i < 6; ++i)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(-3.5f + 1.4f * i, 6.0f + 0.3f * i);
                def.linearVelocity.Set(0.0f, -8.0f);
                b2FixtureDef fixture;
                fixture.shape = &box;
                fixture.density = 1.0f;
                fixture.userData = reinterpret_cast<void*>(tag++);
                world.CreateBody(&def)->CreateFixture(&fixture);
            }
            for (int s = 0; s < 90; ++s)
            {
                log.step = s;
                world.Step(1.0f / 60.0f, 8, 3);
            }
            std::sort(log.events.begin(), log.events.end());
            return log.events;
        };
        const std::vector<std::string> serial = run(false, false);
        EXPECT_EQ(serial.size(), 36u) << "each box begins and ends with each strip";
        EXPECT_EQ(run(true, false), serial);
        EXPECT_EQ(run(true, true), serial);
    }

    // A contact of two sleeping bodies is left as it is by the collide jobs, even once its
    // boxes are apart: only a pending filter check that rejects it destroys it (and reports
    // its end, as it was touching).
    TEST_P(Physics2DJobSolver, ASleepingContactOutlivesItsBoxesUntilTheFilterRejectsIt)
    {
        b2GetRuntimeSettings().jobOptions.useMultithreading = true;
        b2GetRuntimeSettings().jobOptions.collideContactsPerJob = 1;
        b2World world(b2Vec2(0.0f, 0.0f));
        ContactEventLog log;
        world.SetContactListener(&log);
        ArmedContactFilter filter;
        world.SetContactFilter(&filter);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        std::vector<b2Body*> bodies;
        std::vector<b2Fixture*> fixtures;
        for (intptr_t tag : {1, 7})
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(0.9f * float(bodies.size()), 0.0f);
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density = 1.0f;
            fixture.userData = reinterpret_cast<void*>(tag);
            bodies.push_back(world.CreateBody(&def));
            fixtures.push_back(bodies.back()->CreateFixture(&fixture));
        }
        world.Step(0.0f, 8, 3);
        ASSERT_EQ(world.GetContactCount(), 1);
        ASSERT_TRUE(world.GetContactList()->IsTouching());

        for (b2Body* body : bodies)
            body->SetAwake(false);
        bodies[1]->SetTransform(b2Vec2(50.0f, 0.0f), 0.0f);
        log.events.clear();
        log.step = 1;
        world.Step(0.0f, 8, 3);
        EXPECT_EQ(world.GetContactCount(), 1) << "neither body is active: the contact stays";
        EXPECT_TRUE(world.GetContactList()->IsTouching());
        EXPECT_TRUE(log.events.empty());
        EXPECT_FALSE(bodies[0]->IsAwake());
        EXPECT_FALSE(bodies[1]->IsAwake());

        filter.armed = true;
        fixtures[1]->Refilter();
        log.step = 2;
        world.Step(0.0f, 8, 3);
        EXPECT_EQ(world.GetContactCount(), 0);
        EXPECT_EQ(log.events, std::vector<std::string>{"E1/7@2"});
    }

    // The new contacts of a search are made in the order of the moved proxies' jobs, or in
    // ascending proxy-id order with consistency sorting. The fourth and third circles move, in
    // that order, onto the second and the first: job order makes the second's pair first.
    TEST_P(Physics2DJobSolver, NewContactsAreMadeInJobOrderOrInProxyIdOrder)
    {
        for (bool sorting : {false, true})
        {
            SCOPED_TRACE(sorting ? "sorted" : "job order");
            b2GetRuntimeSettings().jobOptions.useMultithreading = true;
            b2GetRuntimeSettings().jobOptions.useConsistencySorting = sorting;
            b2GetRuntimeSettings().jobOptions.newContactsPerJob = 1;
            b2World world(b2Vec2(0.0f, 0.0f));
            b2CircleShape circle;
            circle.m_radius = 0.5f;
            const auto add = [&](float x)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(x, 0.0f);
                b2Body* body = world.CreateBody(&def);
                b2FixtureDef fixture;
                fixture.shape = &circle;
                fixture.density = 1.0f;
                body->CreateFixture(&fixture);
                return body;
            };
            std::vector<b2Body*> bodies;
            for (int i = 0; i < 4; ++i)
                bodies.push_back(add(10.0f * float(i)));
            world.Step(0.0f, 8, 3);
            ASSERT_EQ(world.GetContactCount(), 0);
            std::vector<int32_t> ids;
            for (b2Body* body : bodies)
                ids.push_back(body->GetFixtureList()->GetProxy(0)->proxyId);
            ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end()));

            bodies[3]->SetTransform(b2Vec2(10.5f, 0.0f), 0.0f);
            bodies[2]->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
            // A fixture far away makes the next step search for new pairs.
            add(100.0f);
            world.Step(0.0f, 8, 3);
            ASSERT_EQ(world.GetContactCount(), 2);
            // The world's list puts the newest contact first.
            std::vector<std::pair<int32_t, int32_t>> made;
            for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext())
            {
                const int32_t a = c->GetFixtureA()->GetProxy(c->GetChildIndexA())->proxyId;
                const int32_t b = c->GetFixtureB()->GetProxy(c->GetChildIndexB())->proxyId;
                made.insert(made.begin(), {b2Min(a, b), b2Max(a, b)});
            }
            const std::pair<int32_t, int32_t> ontoFirst{ids[0], ids[2]}, ontoSecond{ids[1], ids[3]};
            const std::vector<std::pair<int32_t, int32_t>> expected =
                sorting ? std::vector<std::pair<int32_t, int32_t>>{ontoFirst, ontoSecond}
                        : std::vector<std::pair<int32_t, int32_t>>{ontoSecond, ontoFirst};
            EXPECT_EQ(made, expected);
        }
    }
} // namespace

namespace
{
    void AddFixture(b2Body* body, const b2Shape& shape, float density)
    {
        b2FixtureDef def;
        def.shape = &shape;
        def.density = density;
        body->CreateFixture(&def);
    }

    // What keeps a resting box awake, on either path: no position iterations (its positions
    // are never solved, so its island never counts as converged), a world that allows no
    // sleeping (no sleep time is kept at all), and bodies that are all asleep make no solver
    // batch while their fixtures still take part in the new-contact search.
    TEST_P(Physics2DJobSolver, WhatKeepsARestingBoxAwake)
    {
        struct Case
        {
            const char* name;
            int32_t positionIterations;
            bool allowSleep;
            bool sleeps;
        } const cases[] = {
            {"plain", 3, true, true},
            {"no position iterations", 0, true, false},
            {"no sleeping allowed", 3, false, false},
        };
        for (bool jobs : {false, true})
            for (const Case& c : cases)
            {
                b2GetRuntimeSettings().jobOptions.useMultithreading = jobs;
                auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
                world->SetAllowSleeping(c.allowSleep);
                b2BodyDef groundDef;
                b2Body* ground = world->CreateBody(&groundDef);
                b2PolygonShape slab;
                slab.SetAsBox(10.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
                AddFixture(ground, slab, 0.0f);
                b2BodyDef boxDef;
                boxDef.type = b2_dynamicBody;
                boxDef.position.Set(0.0f, 0.51f);
                b2Body* box = world->CreateBody(&boxDef);
                b2PolygonShape square;
                square.SetAsBox(0.5f, 0.5f);
                AddFixture(box, square, 1.0f);
                float maxSleepTime = 0.0f;
                for (int s = 0; s < 300 && box->IsAwake(); ++s)
                {
                    world->Step(1.0f / 60.0f, 8, c.positionIterations);
                    maxSleepTime = b2Max(maxSleepTime, box->GetSleepTime());
                }
                EXPECT_EQ(c.sleeps, !box->IsAwake()) << c.name << (jobs ? ", jobs" : ", serial");
                if (!c.allowSleep)
                {
                    EXPECT_EQ(0.0f, maxSleepTime) << c.name << (jobs ? ", jobs" : ", serial");
                }
                if (c.sleeps && jobs)
                {
                    // Asleep: no solver, but a body dropped onto it still finds it.
                    world->Step(1.0f / 60.0f, 8, c.positionIterations);
                    EXPECT_EQ(0, world->GetSolverBatchCount()) << c.name;
                    b2BodyDef dropDef;
                    dropDef.type = b2_dynamicBody;
                    dropDef.position.Set(0.0f, 1.6f);
                    b2Body* drop = world->CreateBody(&dropDef);
                    AddFixture(drop, square, 1.0f);
                    for (int s = 0; s < 60; ++s)
                        world->Step(1.0f / 60.0f, 8, c.positionIterations);
                    EXPECT_GT(drop->GetPosition().y, 1.4f) << "rests on the sleeping box";
                }
            }
    }
} // namespace

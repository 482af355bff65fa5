/*
 * Exercises a real trail component from recorded point to drawn strip. Points enter either through
 * Transform moves seen by the renderer update manager, or directly with chosen times, which keeps
 * the ageing cases independent of the clock. The helpers then read the ring in order, check its
 * invariants and gather the ribbon as a job would. A second fixture adds a strip device, so that
 * geometry jobs, render nodes and draw callbacks can be run and their output compared. Other cases
 * cover shared records, delayed destruction and the stored form with its upgrade.
 */
#include "Runtime/Graphics/TrailRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/LineParametersTransfer.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    class TrailRendererTest : public RendererTest
    {
      protected:
        void SetUp() override
        {
            RendererTest::SetUp();
            // The class has to be registered before the types are initialised, or TypeOf and
            // AddComponent would have no finished type to work with.
            RegisterTrailRendererClass();
            TypeManager::InitializeAllTypes();
        }
        void TearDown() override
        {
            // Destruction of emptied trails is queued as a delayed call. Clearing the queue while
            // the scene still stands keeps a leftover call from reaching objects of a later test.
            GetDelayedCallManager().ClearAll();
            RendererTest::TearDown();
        }

        // A new trail component (Reset: 5 seconds, 0.1 apart) on its own game object, placed
        // before the trail is added.
        TrailRenderer* MakeTrail(const char* name, const Vector3f& position = Vector3f::zero)
        {
            Transform* transform = Make(name);
            transform->SetLocalPosition(position);
            GameObject& gameObject = transform->GetGameObject();
            // The cast is unchecked; it holds because the type asked for is TrailRenderer itself.
            return static_cast<TrailRenderer*>(GameObjectUtility::AddComponent(gameObject, TypeOf<TrailRenderer>()));
        }

        static Transform& TransformOf(TrailRenderer& trail) { return trail.GetGameObject().GetComponent<Transform>(); }

        // Moves the trail's Transform and lets the renderer update manager see the move.
        void MoveTo(TrailRenderer& trail, const Vector3f& position)
        {
            // Setting the position records nothing by itself. The point is added, if far enough
            // away, during the update that follows, so one call counts as one move however long
            // the distance.
            TransformOf(trail).SetLocalPosition(position);
            GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        }

        // The stored points, oldest first.
        static std::vector<Vector3f> Positions(const TrailRenderer& trail)
        {
            std::vector<Vector3f> out;
            // GetPoint counts from the oldest point, not from slot 0 of the storage, so the result
            // stays in order when the ring has wrapped.
            for (int i = 0; i < trail.GetPointCount(); ++i)
                out.push_back(trail.GetPoint(i).position);
            return out;
        }
        static std::vector<float> Times(const TrailRenderer& trail)
        {
            std::vector<float> out;
            for (int i = 0; i < trail.GetPointCount(); ++i)
                out.push_back(trail.GetPoint(i).time);
            return out;
        }

        // What the ring must always satisfy: the count fits the storage, the newest point
        // (the last one in order) is never older than the ones before it, and the points
        // read in order are the ring's slots from the oldest on.
        static ::testing::AssertionResult RingIsValid(const TrailRenderer& trail)
        {
            const int size = int(trail.GetPointsRecord().points.size());
            const int count = trail.GetPointCount();
            if (count < 0 || count > size)
                return ::testing::AssertionFailure() << count << " points in " << size << " slots";
            // The oldest index is checked only while there are points; an empty trail may leave it
            // at any value.
            if (count > 0 && (trail.GetOldestIndex() < 0 || trail.GetOldestIndex() >= size))
                return ::testing::AssertionFailure() << "oldest index " << trail.GetOldestIndex();
            // Equal times pass, since several points may be recorded at one instant.
            for (int i = 1; i < count; ++i)
                if (trail.GetPoint(i).time < trail.GetPoint(i - 1).time)
                    return ::testing::AssertionFailure() << "point " << i << " older than the one before";
            // Addresses are compared, not values, so two equal points in different slots can't
            // hide a wrong index. With 3 slots and the oldest at 1, point 2 must be slot (1 + 2) %
            // 3 = 0. The count check above makes sure size isn't zero when the loop runs.
            for (int i = 0; i < count; ++i)
                if (&trail.GetPoint(i) != &trail.GetPointsRecord().points[size_t((trail.GetOldestIndex() + i) % size)])
                    return ::testing::AssertionFailure() << "point " << i << " is not its ring slot";
            return ::testing::AssertionSuccess();
        }

        // The builder's input for the trail as a job of this moment would gather it.
        static void Gather(const TrailRenderer& trail, const Vector3f& head, float now,
                           std::vector<Vector3f>& positions, std::vector<float>& widths)
        {
            const int stored = trail.GetPointCount();
            // One entry more than the stored points: entry 0 is the head, the rest run from newest
            // to oldest. Both arrays must be sized before the call, which gets bare pointers.
            positions.assign(size_t(stored + 1), Vector3f::zero);
            // No real width is negative, so an entry the gathering leaves unwritten shows up as -1
            // in a comparison.
            widths.assign(size_t(stored + 1), -1.0f);
            const dynamic_array<TrailPoint>& ring = trail.GetPointsRecord().points;
            GatherTrailPoints(ring.data(), int(ring.size()), trail.GetOldestIndex(), stored, head, trail.GetEmitting(),
                              now, trail.GetTime(), positions.data(), widths.data());
        }
    };

    // Runs the trail tests' fixture on top of a strip device and binds the shared Prepare helper
    // to the trail's own job scheduling, so the tests below pass just trails and a camera.
    class TrailGeometryTest : public WithStripDevice<TrailRendererTest>
    {
      protected:
        void Prepare(const std::vector<TrailRenderer*>& trails, const CullingCallbackCameraInfo& info)
        {
            WithStripDevice<TrailRendererTest>::Prepare(&TrailRenderer::ScheduleGeometryJobs, trails, info);
        }
    };

    // The stored form of version 1: widths and five colours instead of the parameters.
    struct StoredTrailV1
    {
        // Differs from the 5 seconds a new trail gets, so the upgrade test can tell a value that
        // was read from one left at its default.
        float time = 3.0f;
        float startWidth = 0.5f, endWidth = 0.0f;
        LineTransfer::ByteColor colors[5];
        // Carries the current renderer's type name, because the old data has to pass for the same
        // type with an older layout.
        static const char* GetTypeString() { return "TrailRenderer"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Marks the data as version 1, which is what sends the reader down its upgrade path.
            transfer.SetVersion(1);
            transfer.Transfer(time, "m_Time");
            transfer.Transfer(startWidth, "m_StartWidth");
            transfer.Transfer(endWidth, "m_EndWidth");
            // The colours are nested one level down, under m_Colors, as five named fields and not
            // as an array.
            DeprecatedColorsStored stored{colors};
            transfer.Transfer(stored, "m_Colors");
        }
        // Borrows the colour array of the enclosing object and owns nothing, so it must not
        // outlive the transfer that creates it.
        struct DeprecatedColorsStored
        {
            LineTransfer::ByteColor* colors;
            static const char* GetTypeString() { return "DeprecatedColors"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer)
            {
                const char* names[5] = {"m_Color0", "m_Color1", "m_Color2", "m_Color3", "m_Color4"};
                for (int i = 0; i < 5; ++i)
                    transfer.Transfer(colors[i], names[i]);
            }
        };
    };

    TEST_F(TrailRendererTest, ANewComponentHoldsNoPointsUntilItsTransformMoves)
    {
        TrailRenderer* trail = MakeTrail("trail", Vector3f(2, 0, 0));
        EXPECT_EQ(trail->GetTime(), 5.0f);
        EXPECT_FLOAT_EQ(trail->GetMinVertexDistance(), 0.1f);
        EXPECT_TRUE(trail->GetEmitting());
        EXPECT_FALSE(trail->GetAutodestruct());
        EXPECT_EQ(trail->GetParameters().widthMultiplier, 1.0f);
        EXPECT_EQ(trail->GetParameters().shadowBias, 0.5f);
        // Trails keep motion vectors and take no probes.
        const uint32_t flags = trail->GetRendererData().flags;
        EXPECT_NE(flags & kMotionVectorsMask, 0u);
        EXPECT_EQ(flags & (kReflectionProbeUsageMask | kLightProbeUsageMask), 0u);

        // Updates without a move record nothing; an empty trail's box spans the origin and
        // the Transform, widened by half the width.
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        // A second update guards against a trail that stays quiet once and then records its
        // resting place.
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        EXPECT_EQ(trail->GetPointCount(), 0);
        const AABB box = trail->GetWorldAABB();
        // In x the box runs from 0 to 2: centre 1, half size 1, plus half the width of 1 gives
        // 1.5. In y only the 0.5 of the width is left.
        EXPECT_NEAR(box.GetCenter().x, 1.0f, 1e-5f);
        EXPECT_NEAR(box.GetExtent().x, 1.5f, 1e-5f);
        EXPECT_NEAR(box.GetExtent().y, 0.5f, 1e-5f);
    }

    TEST_F(TrailRendererTest, MovesRecordPointsFartherThanTheMinimumDistance)
    {
        TrailRenderer* trail = MakeTrail("trail");
        trail->SetMinVertexDistance(0.5f);
        // Runs while the trail is still at the origin, so the first step below is the first move
        // the manager sees and (0, 0, 0) is its starting place.
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        struct Step
        {
            const char* what;
            Vector3f to;
            std::vector<Vector3f> expect;
        };
        // One trail goes through all steps, so each expectation is the whole list so far. The
        // limit is strict: from (1, 0, 0) to (1.5, 0, 0) is exactly 0.5 and adds nothing, and
        // (1.2, 0.3, 0) is about 0.36 away. The move to (1, 2, 0) is 2 away and is kept.
        const Step steps[] = {
            // The first move of an empty trail records where it was, then where it is.
            {"first move", {1, 0, 0}, {{0, 0, 0}, {1, 0, 0}}},
            {"exactly the minimum", {1.5f, 0, 0}, {{0, 0, 0}, {1, 0, 0}}},
            {"within the minimum of the newest", {1.2f, 0.3f, 0}, {{0, 0, 0}, {1, 0, 0}}},
            {"beyond it", {1, 2, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            MoveTo(*trail, step.to);
            EXPECT_EQ(Positions(*trail), step.expect);
            EXPECT_TRUE(RingIsValid(*trail));
        }
        // The box holds the points and the head, widened by half the width.
        const AABB box = trail->GetWorldAABB();
        // The points span y from 0 to 2: centre 1, half size 1 plus 0.5 for the width. In x they
        // span 0 to 1, so 0.5 plus 0.5 gives 1.
        EXPECT_NEAR(box.GetCenter().y, 1.0f, 1e-5f);
        EXPECT_NEAR(box.GetExtent().x, 1.0f, 1e-5f);
        EXPECT_NEAR(box.GetExtent().y, 1.5f, 1e-5f);

        // Out of the scene (disabled) the Transform is not watched for points, unless another
        // trail of the game object still is in the scene.
        TrailRenderer* second = static_cast<TrailRenderer*>(
            GameObjectUtility::AddComponent(trail->GetGameObject(), TypeOf<TrailRenderer>()));
        second->SetEnabled(false);
        // The first trail is still enabled, so the disabled one beside it must not stop the
        // watching. Only when both are off does the next move go unrecorded.
        MoveTo(*trail, Vector3f(1, 5, 0));
        EXPECT_EQ(trail->GetPointCount(), 4);
        trail->SetEnabled(false);
        MoveTo(*trail, Vector3f(9, 9, 9));
        EXPECT_EQ(trail->GetPointCount(), 4);
        trail->SetEnabled(true);
    }

    TEST_F(TrailRendererTest, PointsAgeOutAndTheTailIsCutAtTheTrailsTime)
    {
        struct Case
        {
            const char* what;
            std::vector<float> recorded; // times; point i at (i, 0, 0)
            float now;
            std::vector<float> left;
            float tailX; // x of the ribbon's last point (NaN: fewer than three output points)
        };
        // NaN is unequal even to itself, so the check below has to use isnan and not a comparison
        // with this value.
        const float none = std::nanf("");
        // The lifetime is 5, so the cut lies at now - 5. An expired oldest point stays while the
        // next is young, because the tail is interpolated between them: at 5.5 the cut is 0.5,
        // halfway from x 0 to x 1. At 6.5 point 1 has expired too, so point 0 goes and the tail
        // sits at 1.5. An age of exactly 5 isn't expired yet. At 4 the cut is -1, before the
        // oldest point, and the tail stays at 0.
        const Case cases[] = {
            {"all young", {0, 1, 2}, 5.5f, {0, 1, 2}, 0.5f},
            {"the oldest expired with the next", {0, 1, 2}, 6.5f, {1, 2}, 1.5f},
            {"two expired", {0, 1}, 6.5f, {}, none},
            {"a single point at its time", {0}, 5.0f, {0}, none},
            {"a single point past its time", {0}, 5.01f, {}, none},
            {"the tail never passes the next point", {0, 1, 2}, 4.0f, {0, 1, 2}, 0.0f},
            {"points of one instant", {1, 1, 1}, 6.0f, {1, 1, 1}, 0.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            TrailRenderer* trail = MakeTrail(c.what);
            // Adds points straight to the ring, past the minimum distance and the clock, so each
            // case has exactly the times it lists.
            for (size_t i = 0; i < c.recorded.size(); ++i)
                trail->AddPosition(Vector3f(float(i), 0, 0), c.recorded[i]);
            trail->RemoveOldPoints(false, c.now);
            EXPECT_EQ(Times(*trail), c.left);
            EXPECT_TRUE(RingIsValid(*trail));
            std::vector<Vector3f> positions;
            std::vector<float> widths;
            Gather(*trail, Vector3f(10, 0, 0), c.now, positions, widths);
            ASSERT_EQ(positions.size(), c.left.size() + 1);
            EXPECT_EQ(positions[0], Vector3f(10, 0, 0));
            if (!std::isnan(c.tailX))
            {
                EXPECT_FLOAT_EQ(positions.back().x, c.tailX);
            }
            // The ribbon runs from the head through the points from newest to oldest.
            for (size_t i = 1; i + 1 < positions.size(); ++i)
                EXPECT_GT(positions[i - 1].x, positions[i].x) << i;
        }
    }

    TEST_F(TrailRendererTest, TheRingKeepsItsOrderThroughGrowthAndWrapping)
    {
        // Edit scripts over one trail: a number records a point at that time, a negative
        // number drops what expired by that time (negated), with the trail's time 5.
        struct Case
        {
            const char* what;
            std::vector<float> script;
            std::vector<float> expect;
        };
        // In the second script the removal at 6.5 drops only point 0: point 1 has expired, but the
        // young point 2 still needs it as the far end of the tail. In the last one the removal at
        // 7.5 empties the ring, as even point 2 is 5.5 old, while the one at 8.5 keeps point 3 for
        // the sake of point 4.
        const Case cases[] = {
            {"growing", {0, 1, 2, 3}, {0, 1, 2, 3}},
            {"wrapping into a freed slot", {0, 1, 2, -6.5f, 3}, {1, 2, 3}},
            {"growing while wrapped", {0, 1, 2, -6.5f, 3, 4}, {1, 2, 3, 4}},
            {"emptied and refilled", {0, 1, -100, 200, 201}, {200, 201}},
            {"wrapped twice", {0, 1, 2, -7.5f, 3, 4, -8.5f, 5, 6}, {3, 4, 5, 6}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            TrailRenderer* trail = MakeTrail(c.what);
            for (float step : c.script)
            {
                // Zero counts as a point to record, so a removal at time 0 can't be written in a
                // script.
                if (step < 0)
                    trail->RemoveOldPoints(false, -step);
                else
                    trail->AddPosition(Vector3f(step, 0, 0), step);
                // Checked after every step, so a broken ring is reported at the edit that broke it
                // and not at the end.
                ASSERT_TRUE(RingIsValid(*trail)) << step;
            }
            EXPECT_EQ(Times(*trail), c.expect);
            // Each x was recorded equal to its time. Comparing both shows that growth and wrapping
            // move whole points and never pair a position with another point's time.
            for (int i = 0; i < trail->GetPointCount(); ++i)
                EXPECT_EQ(trail->GetPoint(i).position.x, c.expect[size_t(i)]);
        }
    }

    TEST_F(TrailRendererTest, PointsRecordedWhileNotEmittingHaveNoWidth)
    {
        TrailRenderer* trail = MakeTrail("trail");
        trail->AddPosition(Vector3f(0, 0, 0), 0);
        // The state is taken when a point is recorded: switching emission back on later must not
        // give points 1 and 2 a width.
        trail->SetEmitting(false);
        trail->AddPosition(Vector3f(1, 0, 0), 0);
        trail->AddPosition(Vector3f(2, 0, 0), 0);
        trail->SetEmitting(true);
        trail->AddPosition(Vector3f(3, 0, 0), 0);
        std::vector<Vector3f> positions;
        std::vector<float> widths;
        Gather(*trail, Vector3f(4, 0, 0), 0.0f, positions, widths);
        // Head, then newest to oldest: a gap where emitting was off.
        EXPECT_EQ(widths, (std::vector<float>{1, 1, 0, 0, 1}));
        // The head isn't a stored point, so its width follows the present state. No point is added
        // here, and still the first width drops to 0.
        trail->SetEmitting(false);
        Gather(*trail, Vector3f(4, 0, 0), 0.0f, positions, widths);
        EXPECT_EQ(widths[0], 0.0f);
    }

    TEST_F(TrailRendererTest, EditsNeverTouchARecordAJobHolds)
    {
        TrailRenderer* trail = MakeTrail("trail");
        trail->AddPosition(Vector3f(1, 0, 0), 0);
        // The cast is needed because the getter hands out a const record while retaining changes
        // its count. With this second reference the record is shared, just as during a job.
        TrailPoints* held = const_cast<TrailPoints*>(&trail->GetPointsRecord());
        held->Retain();
        // The count is above one, so the trail must go on with a copy. From here the test's
        // reference alone keeps the old record alive, and it may be read only until the Release
        // below.
        trail->AddPosition(Vector3f(2, 0, 0), 1);
        EXPECT_NE(&trail->GetPointsRecord(), held);
        EXPECT_EQ(held->points.size(), 1u);
        EXPECT_EQ(held->points[0].position, Vector3f(1, 0, 0));
        EXPECT_EQ(Positions(*trail), (std::vector<Vector3f>{{1, 0, 0}, {2, 0, 0}}));
        held->Release();

        LineParameters* heldParameters = const_cast<LineParameters*>(&trail->GetParameters());
        heldParameters->Retain();
        // The same rule for the parameters: the held block keeps the width of 1 and only the
        // trail's new block gets 3.
        trail->GetWritableParameters().SetStartWidth(3.0f);
        EXPECT_EQ(heldParameters->GetStartWidth(), 1.0f);
        EXPECT_EQ(trail->GetParameters().GetStartWidth(), 3.0f);
        heldParameters->Release();
    }

    TEST_F(TrailRendererTest, StartAndEndWidthsAreTheCurvesEndsTimesTheMultiplier)
    {
        TrailRenderer* trail = MakeTrail("trail");
        // The reference stays good through the test because nothing else retains the block; a
        // later call for writable parameters on a shared block could return a different one.
        LineParameters& p = trail->GetWritableParameters();
        p.widthMultiplier = 2.0f;
        // The curve of a new trail is 1 at both ends, so the multiplier of 2 alone makes both
        // widths 2.
        EXPECT_EQ(p.GetStartWidth(), 2.0f);
        EXPECT_EQ(p.GetEndWidth(), 2.0f);
        p.SetStartWidth(1.0f);
        // The width is divided by the multiplier before it is stored: 1 / 2 = 0.5.
        EXPECT_EQ(p.widthCurve.GetKey(0).value, 0.5f);
        // One key: the end width adds a key at time 1.
        p.SetEndWidth(0.5f);
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
        EXPECT_EQ(p.GetEndWidth(), 0.5f);
        // The new end key holds 0.25, which times 2 gives the 0.5 above. Adding it must leave the
        // first key, and so the start width, as they were.
        EXPECT_EQ(p.GetStartWidth(), 1.0f);
    }

    TEST_F(TrailRendererTest, AnEmptiedTrailThatDestroysItselfGoesWithItsGameObject)
    {
        struct Case
        {
            const char* what;
            bool autodestruct;
            bool hadPoints;
            bool destroyed;
        };
        const Case cases[] = {
            {"had points", true, true, true},
            {"never had points", true, false, false},
            {"not set to destroy itself", false, true, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            TrailRenderer* trail = MakeTrail(c.what);
            // The ID is kept because the game object and the trail may be gone by the end of the
            // case, when neither pointer can be used any more.
            const int32_t gameObjectID = trail->GetGameObject().GetInstanceID();
            trail->SetAutodestruct(c.autodestruct);
            if (c.hadPoints)
            {
                trail->AddPosition(Vector3f(1, 0, 0), -10.0f);
                // The point's age is 0 at this call, so it survives, and the trail has been seen
                // holding a point before the next call lets it expire.
                trail->RemoveOldPoints(false, -10.0f);
                EXPECT_TRUE(trail->HadPoints());
            }
            // The move's own expiry never destroys; a prepared pass does.
            trail->RemoveOldPoints(false, 0.0f);
            // Running the queue proves that the expiry just above scheduled nothing; looking at
            // the object alone would miss a destruction still waiting.
            GetDelayedCallManager().Update(DelayedCallManager::kRunFixedFrameRate);
            ASSERT_NE(FindObjectByInstanceID(gameObjectID), nullptr);
            const BaseRenderer* list[1] = {trail};
            const CullingCallbackCameraInfo info = StripPassInfo(true, false);
            TrailRenderer::ScheduleGeometryJobs(list, 1, &info);
            // Scheduling only queues the destruction, as the renderer is still in the list being
            // prepared. The object goes when the queue runs next.
            EXPECT_NE(FindObjectByInstanceID(gameObjectID), nullptr) << "destroyed at the next delayed calls";
            GetDelayedCallManager().Update(DelayedCallManager::kRunFixedFrameRate);
            // In the case that destroys, trail is now a dangling pointer and must not be used
            // after this point.
            EXPECT_EQ(FindObjectByInstanceID(gameObjectID) == nullptr, c.destroyed);
        }
    }

    TEST_F(TrailRendererTest, StoredFormRoundTripsAndOldTrailsUpgrade)
    {
        TrailRenderer* trail = MakeTrail("trail");
        // Time, distance and both switches get values other than those of a new trail, since the
        // copy starts from the defaults and an unread field would otherwise look correct.
        trail->SetTime(2.5f);
        trail->SetMinVertexDistance(0.25f);
        trail->SetAutodestruct(true);
        trail->SetEmitting(false);
        trail->GetWritableParameters().numCapVertices = 3;
        trail->AddPosition(Vector3f(1, 2, 3), 0.0f);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*trail, bytes);
        TrailRenderer* copy = MakeTrail("copy");
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->GetTime(), 2.5f);
        EXPECT_EQ(copy->GetMinVertexDistance(), 0.25f);
        EXPECT_TRUE(copy->GetAutodestruct());
        EXPECT_FALSE(copy->GetEmitting());
        EXPECT_EQ(copy->GetParameters().numCapVertices, 3);
        // Points are not stored.
        EXPECT_EQ(copy->GetPointCount(), 0);

        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(trail, 0, tree));
        std::vector<std::string> tail;
        for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
            tail.push_back(c.Name());
        // Must stop the test when it fails, because end() - 5 below would point before the start
        // of a shorter list.
        ASSERT_GE(tail.size(), 5u);
        // Only the last five names are compared, so the fields of the base renderer can change
        // without touching this test. Their order is part of the stored layout.
        EXPECT_EQ(std::vector<std::string>(tail.end() - 5, tail.end()),
                  (std::vector<std::string>{"m_Time", "m_Parameters", "m_MinVertexDistance", "m_Autodestruct",
                                            "m_Emitting"}));

        // A reload of a trail that does not destroy itself forgets that it had points.
        trail->RemoveOldPoints(false, 0.0f);
        EXPECT_TRUE(trail->HadPoints());
        // Switched off before writing, so the value read back is false too; that is the case in
        // which the flag is cleared.
        trail->SetAutodestruct(false);
        WriteObjectToVector(*trail, bytes);
        ReadObjectFromVector(*trail, bytes);
        EXPECT_FALSE(trail->HadPoints());

        // Version 1: the widths become the multiplier and the curve, five colours the gradient.
        StoredTrailV1 old;
        // The lowest byte is red and the highest alpha: 0x80FF0000 has alpha 0x80 and blue 0xFF,
        // which reads back as (0, 0, 1, 128/255).
        const uint32_t rgba[5] = {0xFF0000FFu, 0xFF00FF00u, 0x80FF0000u, 0x00FFFFFFu, 0xFF000000u};
        for (int i = 0; i < 5; ++i)
            old.colors[i].rgba = rgba[i];
        TrailRenderer* upgraded = MakeTrail("upgraded");
        // Reads the old data against its own type tree, so the renderer meets the version 1 fields
        // by name and converts them in its transfer.
        ReadThroughTypeTree(old, "TrailRenderer",
                            [&](SafeBinaryRead& reader) { upgraded->VirtualRedirectTransfer(reader); });
        EXPECT_EQ(upgraded->GetTime(), 3.0f);
        const LineParameters& p = upgraded->GetParameters();
        EXPECT_EQ(p.widthMultiplier, 1.0f);
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(p.widthCurve.GetKey(0).value, 0.5f);
        EXPECT_EQ(p.widthCurve.GetKey(1).value, 0.0f);
        EXPECT_EQ(p.colorGradient.GetNumColorKeys(), 5);
        EXPECT_EQ(p.colorGradient.GetNumAlphaKeys(), 5);
        // Key times are stored as 16-bit fractions: colours read back at the keys within 1e-3.
        struct Key
        {
            float time;
            ColorRGBAf color;
        } const keys[] = {{0.0f, ColorRGBAf(1, 0, 0, 1)},
                          {0.25f, ColorRGBAf(0, 1, 0, 1)},
                          {0.5f, ColorRGBAf(0, 0, 1, 128 / 255.0f)},
                          {0.75f, ColorRGBAf(1, 1, 1, 0)},
                          {1.0f, ColorRGBAf(0, 0, 0, 1)}};
        for (const Key& key : keys)
        {
            // A time of 0.25 would be 16383.75 of 65535, so the stored key is slightly off. The
            // shift is below 1/65535, and with a colour change of at most 1 per quarter the error
            // stays under 1e-4.
            const ColorRGBAf c = p.colorGradient.Evaluate(key.time);
            EXPECT_NEAR(c.r, key.color.r, 1e-3f) << key.time;
            EXPECT_NEAR(c.g, key.color.g, 1e-3f) << key.time;
            EXPECT_NEAR(c.b, key.color.b, 1e-3f) << key.time;
            EXPECT_NEAR(c.a, key.color.a, 1e-3f) << key.time;
        }
    }

    TEST_F(TrailGeometryTest, ThePassBuildsTheRibbonFromTheHeadThroughThePoints)
    {
        TrailRenderer* trail = MakeTrail("trail");
        TrailRenderer* still = MakeTrail("still");
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        MoveTo(*trail, Vector3f(3, 0, 0));
        MoveTo(*trail, Vector3f(6, 0, 0));
        ASSERT_EQ(Positions(*trail), (std::vector<Vector3f>{{0, 0, 0}, {3, 0, 0}, {6, 0, 0}}));
        int points = 0;
        uint32_t vertices = 0;
        trail->CalculateVertexCount(points, vertices);
        // Three stored points and the head. Without corner or cap vertices each takes one pair, so
        // 4 points give 8 vertices.
        EXPECT_EQ(points, 4);
        EXPECT_EQ(vertices, 8u);

        Prepare({trail, still}, StripPassInfo(true, false));
        EXPECT_EQ(still->GetPreparedGeometry().vertexCount, 0u);
        const LinePreparedGeometry& prepared = trail->GetPreparedGeometry();
        ASSERT_EQ(prepared.vertexCount, 8u);
        // One pair per output point: the head (6), then 6, 3 and 0, a width of 1 across.
        const std::vector<Vector3f> strip = StripPositions(prepared);
        ASSERT_EQ(strip.size(), 8u);
        // The 6 appears twice because the head stands exactly on the newest stored point. The
        // builder has to cope with this zero-length segment and still give the pair its full
        // width.
        const float expectX[4] = {6, 6, 3, 0};
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f mid = (strip[size_t(2 * i)] + strip[size_t(2 * i + 1)]) * 0.5f;
            EXPECT_NEAR(mid.x, expectX[i], 1e-4f) << i;
            EXPECT_NEAR(mid.y, 0.0f, 1e-4f) << i;
            EXPECT_NEAR(Magnitude(strip[size_t(2 * i)] - strip[size_t(2 * i + 1)]), 1.0f, 1e-3f) << i;
        }
        // The job gave its snapshot back.
        EXPECT_EQ(trail->GetPointsRecord().refCount.load(), 1);
        EXPECT_EQ(trail->GetParameters().refCount.load(), 1);

        // Its node draws the strip; a trail without a strip gets none.
        RenderNodeQueue queue(kMemRenderer);
        SceneNode sceneNodes[2];
        sceneNodes[0].renderer = trail;
        sceneNodes[1].renderer = still;
        int32_t indices[2] = {0, 1};
        IndexList visible[2];
        // List 0 stays empty and the renderers are in list 1, whose indices point into the source
        // of the same number. The arrays are borrowed from this scope and have to live until the
        // nodes are prepared.
        visible[1].indices = indices;
        visible[1].size = 2;
        RendererCullingSource sources[2];
        sources[1].nodes = sceneNodes;
        sources[1].count = 2;
        RenderNodeQueueInput input;
        input.visibleLists = visible;
        input.sources = sources;
        input.listCount = 2;
        PrepareRenderNodes(input, 0, queue);
        ASSERT_EQ(queue.GetNodeCount(), 1u);
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.renderer, static_cast<BaseRenderer*>(trail));
        ASSERT_NE(node.drawCallback, nullptr);
        // Drops what was logged while the strip was being prepared, so that the one draw found
        // below comes from the callback.
        device->ClearLog();
        node.drawCallback(node, 0, 0);
        ASSERT_EQ(Recorded("DrawBuffers").size(), 1u);
        // The space after the 8 keeps a count such as 80 from matching.
        EXPECT_NE(Recorded("DrawBuffers")[0].find("vertices=8 "), std::string::npos) << Recorded("DrawBuffers")[0];
        EXPECT_EQ(still->AddAsRenderNode(queue, RenderNodePrepareRequest()), -1);
        queue.Clear(false);
    }

    TEST_F(TrailGeometryTest, TransformAlignedRibbonsIgnoreTheCamera)
    {
        TrailRenderer* trail = MakeTrail("trail");
        trail->GetWritableParameters().alignment = kLineAlignmentTransformZ;
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        MoveTo(*trail, Vector3f(2, 1, 0));
        Prepare({trail}, StripPassInfo(false, false, 0.0f));
        // Copied into a vector before the second pass, which prepares the same trail again and
        // replaces its geometry.
        const std::vector<Vector3f> first = StripPositions(trail->GetPreparedGeometry());
        Prepare({trail}, StripPassInfo(false, false, 25.0f));
        const std::vector<Vector3f> moved = StripPositions(trail->GetPreparedGeometry());
        // Two stored points and the head give 3 pairs. Both sizes are asserted first, since the
        // loop indexes the two lists together.
        ASSERT_EQ(first.size(), 6u);
        ASSERT_EQ(moved.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i)
        {
            EXPECT_NEAR(first[i].x, moved[i].x, 1e-4f) << i;
            EXPECT_NEAR(first[i].y, moved[i].y, 1e-4f) << i;
            EXPECT_NEAR(first[i].z, moved[i].z, 1e-4f) << i;
            // The ribbon lies in the Transform's XY plane.
            EXPECT_NEAR(first[i].z, 0.0f, 1e-4f) << i;
        }
    }

    TEST_F(TrailGeometryTest, CullResultsCallTheTrailsWillRenderCallback)
    {
        TrailRenderer* trail = MakeTrail("trail");
        GetRendererUpdateManager()->UpdateAll(GetRendererScene());
        MoveTo(*trail, Vector3f(1, 0, 0));
        SceneNode sceneNodes[1];
        sceneNodes[0].renderer = trail;
        CullResults results;
        results.sourceCount = 2;
        results.sources[1].nodes = sceneNodes;
        results.sources[1].count = 1;
        // The allocation is given the sources, so their node arrays and counts have to be filled
        // in first; the visible list is written afterwards.
        results.sceneCullingOutput.Allocate(results.sources.data(), 2);
        results.sceneCullingOutput.lists[1].indices[0] = 0;
        results.sceneCullingOutput.lists[1].size = 1;
        results.cameraInfo = StripPassInfo(true, false);
        // Nothing here schedules geometry jobs explicitly. Asking for the queue is what prepares
        // the trail, so the vertex count below may be read only after this call.
        RenderNodeQueue& queue = results.GetRenderNodeQueue();
        // Two stored points and the head.
        EXPECT_EQ(trail->GetPreparedGeometry().vertexCount, 6u);
        EXPECT_EQ(queue.GetNodeCount(), 1u);
    }

} // namespace

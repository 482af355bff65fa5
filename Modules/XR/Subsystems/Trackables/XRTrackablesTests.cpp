/*
 * Drives the plane and reference-point subsystems through whole frames with a scripted provider,
 * and checks the raycast hit buffers on their own. A test fills the shared lists, the provider
 * functions copy them into the subsystem's allocators during the frame's job, and a recording sink
 * turns the resulting events into lines of text to compare. The lists and the log are plain
 * globals without a lock, so tests change them only between frames, when no job is in flight.
 * Registering a provider and starting the subsystem come before the first frame.
 */
#include "Modules/XR/Subsystems/Trackables/XRTrackableSubsystems.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The events since the last clear, one line each; a test clears it before a phase so that the
    // next comparison covers that phase alone, order included.
    std::vector<std::string> g_Trackable;

    // Writes events as text so that one vector comparison checks their kind, number and order
    // together.
    class RecordingTrackables final : public XRTrackableEventSink
    {
      public:
        void PlaneChanged(XRSubsystem&, XRPlaneEvent event, const XRBoundedPlane& plane) override
        {
            const char* what = event == XRPlaneEvent::kAdded     ? "added"
                               : event == XRPlaneEvent::kUpdated ? "updated"
                                                                 : "removed";
            // Only the first half of the id is written, which is enough because the test ids keep
            // the second half at 0.
            g_Trackable.push_back(std::string(what) + " " + std::to_string(plane.id.subId1) + " align " +
                                  std::to_string(plane.alignment));
        }
        void ReferencePointUpdated(XRSubsystem&, const XRManagedReferencePoint& p, int32_t previousState,
                                   const KolviXRPose& previousPose) override
        {
            // Writes the state and pose from before the change, not the new ones. std::to_string
            // prints six decimals, so a move of 1e-7 could not be read from the text; only the
            // presence of a line can show it.
            g_Trackable.push_back("point " + std::to_string(p.id.subId1) + " was " + std::to_string(previousState) +
                                  " at " + std::to_string(previousPose.position.x) + " w " +
                                  std::to_string(previousPose.rotation[3]));
        }
    };

    // What the test provider reports in the next frame.
    std::vector<KolviXRPlane> g_Planes;
    // Matched to g_Planes by index; a missing or empty entry means the provider allocates no
    // boundary for that plane.
    std::vector<std::vector<KolviXRVector3>> g_PlaneBoundaries;
    std::vector<KolviXRReferencePoint> g_Points;
    // What the queries return: 0 has the report applied, anything else makes the subsystem keep
    // its known set.
    int32_t g_Status = 0;
    // The frame-aged job memory in use when the provider has filled its allocator.
    int64_t g_JobBytesAfterReport = 0;

    // May run on a job worker, so it only reads the scripted lists and touches neither the log nor
    // gtest.
    int32_t ReportPlanes(KolviSubsystemHandle, void*, KolviXRPlaneAllocator* allocator)
    {
        KolviXRPlane* planes = AllocatePlanes(allocator, g_Planes.size());
        for (size_t i = 0; i < g_Planes.size(); ++i)
        {
            planes[i] = g_Planes[i];
            if (i < g_PlaneBoundaries.size() && !g_PlaneBoundaries[i].empty())
            {
                // The boundary is keyed by the plane's id rather than its index, and is filled
                // before the next one is requested.
                KolviXRVector3* b = AllocatePlaneBoundary(allocator, &g_Planes[i].id, g_PlaneBoundaries[i].size());
                std::copy(g_PlaneBoundaries[i].begin(), g_PlaneBoundaries[i].end(), b);
            }
        }
        // Read inside the query because the report is freed again before the frame ends; a reading
        // after Frame() would miss it.
        g_JobBytesAfterReport = MemoryManager::GetAllocatedBytes(kMemTempJobAlloc);
        return g_Status;
    }
    int32_t ReportPoints(KolviSubsystemHandle, void*, KolviXRReferencePointAllocator* allocator)
    {
        KolviXRReferencePoint* points = AllocateReferencePoints(allocator, g_Points.size());
        for (size_t i = 0; i < g_Points.size(); ++i)
            points[i] = g_Points[i];
        g_JobBytesAfterReport = MemoryManager::GetAllocatedBytes(kMemTempJobAlloc);
        return g_Status;
    }
    // This and the remove function below exist to make the provider complete, since registration
    // refuses one that lacks a function.
    int32_t NoPointChange(KolviSubsystemHandle, void*, const KolviXRPose*, TrackableId*)
    {
        return 1;
    }
    int32_t NoPointRemove(KolviSubsystemHandle, void*, const TrackableId*)
    {
        return 1;
    }
    KolviSubsystemErrorCode TrackableSucceed(KolviSubsystemHandle, void*)
    {
        return 0;
    }

    // A plane turned about the x axis, as the quaternion (sin(a/2), 0, 0, cos(a/2)). An angle of
    // pi/2 gives about (0.707, 0, 0, 0.707), which turns the up normal (0, 1, 0) into (0, 0, 1).
    // The centre stays at the origin, so the 2 by 4 size spans x from -1 to 1 and z from -2 to 2.
    KolviXRPlane TestPlane(uint64_t id, float angleAboutX, uint8_t updated = 0)
    {
        KolviXRPlane p = {};
        p.id = {id, 0};
        p.pose.rotation[0] = std::sin(angleAboutX / 2);
        p.pose.rotation[3] = std::cos(angleAboutX / 2);
        p.size[0] = 2;
        p.size[1] = 4;
        p.updated = updated;
        return p;
    }

    class XRTrackablesTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            g_Trackable.clear();
            g_Planes.clear();
            g_PlaneBoundaries.clear();
            g_Points.clear();
            g_Status = 0;
            SetXRTrackableEventSink(&events);
            descriptor.lifecycle = {
                &descriptor, {nullptr, &TrackableSucceed, &TrackableSucceed, &TrackableSucceed, &TrackableSucceed}};
        }
        void TearDown() override
        {
            // The sink is a member of this fixture and must be unhooked before the fixture goes.
            // The subsystems are locals of the test bodies, so they are already destroyed when the
            // callbacks are.
            SetXRTrackableEventSink(nullptr);
            XREngineCallbacks::Destroy();
        }
        // One engine frame as the subsystems see it: the early update schedules the query, the
        // update waits for it and applies the result. The order matters, as an update without a
        // job before it has nothing to apply.
        static void Frame()
        {
            XREngineCallbacks::Get().earlyUpdate.Invoke();
            XREngineCallbacks::Get().update.Invoke();
        }
        RecordingTrackables events;
        XRPlaneSubsystemDescriptor descriptor;
    };

    // A half turn leaves the normal pointing straight down, which still counts as horizontal; at
    // pi/4 the normal is about (0, 0.707, 0.707), close to neither case. The angles use a rounded
    // pi, so the alignment cannot rely on exact components.
    TEST(XRPlaneAlignmentTest, TheNormalDecides)
    {
        const float pi = 3.14159265f;
        struct Case
        {
            float angle;
            XRPlaneAlignment alignment;
        };
        for (const Case& c : {Case{0, XRPlaneAlignment::kHorizontal}, Case{pi / 2, XRPlaneAlignment::kVertical},
                              Case{pi / 4, XRPlaneAlignment::kNone}, Case{pi, XRPlaneAlignment::kHorizontal}})
        {
            const KolviXRPlane p = TestPlane(1, c.angle);
            EXPECT_EQ(PlaneAlignmentOf(p.pose.rotation), c.alignment) << c.angle;
        }
    }

    TEST_F(XRTrackablesTest, PlanesAreAddedUpdatedAndRemovedFromEachReport)
    {
        XRPlaneSubsystem planes;
        planes.descriptor = &descriptor;
        const KolviXRPlaneProvider provider = {nullptr, &ReportPlanes};
        ASSERT_EQ(planes.RegisterPlaneProvider(&provider), 0);
        ASSERT_EQ(planes.Start(), 0);
        g_Planes = {TestPlane(1, 0), TestPlane(2, 3.14159265f / 2)};
        // Two points for plane 1 and three for plane 2, one on each side of the minimum for a
        // usable boundary.
        g_PlaneBoundaries = {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
        Frame();
        EXPECT_EQ(g_Trackable, (std::vector<std::string>{"added 1 align 1", "added 2 align 2"}));
        // Two boundary points: the rectangle from centre and size; three: kept.
        const auto& rectangle = planes.GetBoundaries().at({1, 0});
        ASSERT_EQ(rectangle.size(), 4u);
        // Corner 0 is the centre minus half the size, x = 0 - 2/2 = -1 and z = 0 - 4/2 = -2;
        // corner 2 lies opposite.
        EXPECT_FLOAT_EQ(rectangle[0].x, -1.0f);
        EXPECT_FLOAT_EQ(rectangle[0].z, -2.0f);
        EXPECT_FLOAT_EQ(rectangle[2].x, 1.0f);
        EXPECT_FLOAT_EQ(rectangle[2].z, 2.0f);
        EXPECT_EQ(planes.GetBoundaries().at({2, 0}).size(), 3u);

        // Reported again unchanged and not flagged: nothing, and the old record stays.
        g_Trackable.clear();
        // The size really differs here, yet without the updated flag the stored 2 must survive:
        // the flag decides, not a comparison of sizes.
        g_Planes[0].size[0] = 9;
        Frame();
        EXPECT_TRUE(g_Trackable.empty());
        EXPECT_FLOAT_EQ(planes.GetPlanes().at({1, 0}).size[0], 2.0f);
        g_Planes[0].updated = 1;
        Frame();
        EXPECT_EQ(g_Trackable, (std::vector<std::string>{"updated 1 align 1"}));

        // A failed report keeps the set; an empty successful one removes every plane.
        g_Trackable.clear();
        // The failing report is also empty, so both planes would be removed if the status were
        // ignored.
        g_Status = 1;
        g_Planes.clear();
        Frame();
        EXPECT_EQ(planes.GetPlanes().size(), 2u);
        g_Status = 0;
        Frame();
        // The report no longer holds these planes, so the alignment in the events comes from the
        // known records.
        EXPECT_EQ(g_Trackable, (std::vector<std::string>{"removed 1 align 1", "removed 2 align 2"}));
        EXPECT_TRUE(planes.GetBoundaries().empty());

        // Stopped with a job in flight: no event from it.
        g_Planes = {TestPlane(3, 0)};
        g_Trackable.clear();
        // Only the early half of a frame, which leaves the job scheduled but not applied. Were it
        // applied after the stop, the log would read "added 3 align 1".
        XREngineCallbacks::Get().earlyUpdate.Invoke();
        planes.Stop();
        XREngineCallbacks::Get().update.Invoke();
        EXPECT_TRUE(g_Trackable.empty());
        planes.Shutdown();
    }

    TEST_F(XRTrackablesTest, ReferencePointsReportOnlyRealChanges)
    {
        XRReferencePointSubsystemDescriptor pointDescriptor;
        pointDescriptor.lifecycle = descriptor.lifecycle;
        // The copied lifecycle still names the plane descriptor, so it is pointed at this one
        // before use.
        pointDescriptor.lifecycle.descriptor = &pointDescriptor;
        XRReferencePointSubsystem points;
        points.descriptor = &pointDescriptor;
        const KolviXRReferencePointProvider provider = {nullptr, &NoPointChange, &NoPointRemove, &ReportPoints};
        ASSERT_EQ(points.RegisterReferencePointProvider(&provider), 0);
        ASSERT_EQ(points.Start(), 0);
        KolviXRReferencePoint p = {};
        p.id = {5, 0};
        p.pose.position = {1, 0, 0};
        // Zeroing leaves a quaternion of length 0, which is no rotation; w = 1 makes it the
        // identity.
        p.pose.rotation[3] = 1;
        p.trackingState = 1;
        g_Points = {p};
        Frame();
        // A new point is compared with state 0 and the identity pose at the origin, so its first
        // event shows those and not the reported state 1 and x = 1.
        EXPECT_EQ(g_Trackable, (std::vector<std::string>{"point 5 was 0 at 0.000000 w 1.000000"}));
        g_Trackable.clear();
        Frame();
        // Floats near 1 are about 1.2e-7 apart, so this moves x to the very next float: a real
        // difference in bits that must still raise no event.
        g_Points[0].pose.position.x += 1e-7f;
        Frame();
        EXPECT_TRUE(g_Trackable.empty()) << "a move of 1e-7 is no move";
        // Set from 1 rather than added to the last value. A move of 1e-5 is reported, so the
        // tolerance lies between the two steps tried here.
        g_Points[0].pose.position.x = 1.0f + 1e-5f;
        Frame();
        EXPECT_EQ(g_Trackable, (std::vector<std::string>{"point 5 was 1 at 1.000000 w 1.000000"}));
        // Missing from a report: gone without a word; back later: new again.
        g_Trackable.clear();
        g_Points.clear();
        Frame();
        EXPECT_TRUE(points.GetReferencePoints().empty());
        EXPECT_TRUE(g_Trackable.empty());
        g_Points = {p};
        Frame();
        EXPECT_EQ(g_Trackable, (std::vector<std::string>{"point 5 was 0 at 0.000000 w 1.000000"}));
        // A provider missing a function is refused; the defaults report nothing.
        const KolviXRReferencePointProvider partial = {nullptr, nullptr, &NoPointRemove, &ReportPoints};
        EXPECT_EQ(points.RegisterReferencePointProvider(&partial), 2);
        points.Stop();
        points.Shutdown();
    }

    // A report lives in the frame-aged job memory and is given back in its frame; the known
    // planes, their boundaries and the known points stay under the VR label until shut down.
    TEST_F(XRTrackablesTest, ReportsAreJobMemoryAndTheKnownSetsAreVRMemory)
    {
        XRReferencePointSubsystemDescriptor pointDescriptor;
        pointDescriptor.lifecycle = descriptor.lifecycle;
        pointDescriptor.lifecycle.descriptor = &pointDescriptor;
        XRPlaneSubsystem planes;
        planes.descriptor = &descriptor;
        XRReferencePointSubsystem points;
        points.descriptor = &pointDescriptor;
        const KolviXRPlaneProvider planeProvider = {nullptr, &ReportPlanes};
        const KolviXRReferencePointProvider pointProvider = {nullptr, &NoPointChange, &NoPointRemove, &ReportPoints};
        ASSERT_EQ(planes.RegisterPlaneProvider(&planeProvider), 0);
        ASSERT_EQ(points.RegisterReferencePointProvider(&pointProvider), 0);

        struct Case
        {
            const char* kind;
            XRSubsystem* subsystem;
            // The least number of bytes the report's records take; the check allows more, since
            // the containers may need room of their own.
            int64_t reported;
        };
        const Case cases[] = {
            {"planes", &planes, static_cast<int64_t>(8 * sizeof(KolviXRPlane) + 8 * 5 * sizeof(KolviXRVector3))},
            {"reference points", &points, static_cast<int64_t>(8 * sizeof(KolviXRReferencePoint))},
        };
        for (const Case& c : cases)
        {
            g_Planes.clear();
            g_PlaneBoundaries.clear();
            g_Points.clear();
            for (uint64_t i = 1; i <= 8; ++i)
            {
                g_Planes.push_back(TestPlane(i, 0));
                // Five points are enough for the boundary to be kept as reported instead of being
                // replaced by a four-point rectangle.
                g_PlaneBoundaries.push_back(std::vector<KolviXRVector3>(5, KolviXRVector3{1, 0, 1}));
                KolviXRReferencePoint p = {};
                p.id = {i, 0};
                p.pose.rotation[3] = 1;
                g_Points.push_back(p);
            }
            // Started first: the frame steps' own entries are not what is measured.
            ASSERT_EQ(c.subsystem->Start(), 0) << c.kind;
            const int64_t jobBefore = MemoryManager::GetAllocatedBytes(kMemTempJobAlloc);
            const int64_t vrBefore = MemoryManager::GetAllocatedBytes(kMemVR);
            Frame();
            EXPECT_GE(g_JobBytesAfterReport - jobBefore, c.reported) << c.kind;
            EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemTempJobAlloc), jobBefore) << c.kind;
            // 48 bytes is the size of a reference point record, giving a floor of 384 for eight;
            // plane records are 96 bytes each, so they pass it easily.
            EXPECT_GT(MemoryManager::GetAllocatedBytes(kMemVR) - vrBefore, 8 * 48) << c.kind;
            // Shut down inside the loop so that the second kind is measured without the first
            // one's known set or job.
            c.subsystem->Shutdown();
            EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemVR), vrBefore) << c.kind;
        }
    }

    TEST(XRRaycastHitsTest, AllocationKeepsAndAppendZeroes)
    {
        KolviXRRaycastHitAllocator hits;
        XRRaycastHit* first = AllocateRaycastHits(&hits, 2);
        ASSERT_NE(first, nullptr);
        first[0].bytes[0] = 9;
        // Growing the vector may move its records, so the earlier pointer is not used after this
        // call. The result points at the first appended record, index 2 of 5.
        XRRaycastHit* third = AppendRaycastHits(&hits, 3);
        ASSERT_EQ(hits.hits.size(), 5u);
        EXPECT_EQ(third, hits.hits.data() + 2);
        EXPECT_EQ(third->bytes[0], 0);
        AllocateRaycastHits(&hits, 1);
        EXPECT_EQ(hits.hits[0].bytes[0], 9) << "a smaller count keeps the first records";
        EXPECT_EQ(AllocateRaycastHits(nullptr, 1), nullptr);
        EXPECT_EQ(AllocatePlanes(nullptr, 1), nullptr);
        EXPECT_EQ(AllocateReferencePoints(nullptr, 1), nullptr);
    }

} // namespace

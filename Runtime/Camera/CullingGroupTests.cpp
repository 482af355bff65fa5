#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/CullResults.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    struct Batch
    {
        std::vector<CullingGroupEvent> events;
    };
    std::vector<Batch> s_Batches;

    void RecordBatch(CullingGroup&, const CullingGroupEvent* events, int count)
    {
        s_Batches.push_back({std::vector<CullingGroupEvent>(events, events + count)});
    }

    // "index:previous>current" per event, batches split by " | ".
    std::string Describe(const std::vector<Batch>& batches)
    {
        std::string out;
        for (size_t b = 0; b < batches.size(); ++b)
        {
            if (b > 0)
                out += " | ";
            for (size_t e = 0; e < batches[b].events.size(); ++e)
            {
                const CullingGroupEvent& event = batches[b].events[e];
                out += (e > 0 ? " " : "") + std::to_string(event.index) + ":" + std::to_string(event.previousState) +
                       ">" + std::to_string(event.currentState);
            }
        }
        return out;
    }

    class CullingGroupTest : public CameraTestFixture
    {
      protected:
        void SetUp() override
        {
            CameraTestFixture::SetUp();
            s_Batches.clear();
            // Looking down +z from the origin, 60 degrees, near 0.3, far 1000.
            m_Camera->SetFieldOfView(60.0f);
        }

        // Moves the camera, culls the groups for it and returns what was sent.
        std::string CullAt(const Vector3f& position, int32_t camera = 0)
        {
            m_Transform->SetPosition(position);
            CullingParameters parameters;
            m_Camera->CalculateCullingParameters(parameters);
            s_Batches.clear();
            CullingGroupManager::Get().CullAndSendEvents(parameters.cullingPlanes, parameters.cullingPlaneCount,
                                                         camera != 0 ? camera : m_Camera->GetInstanceID());
            return Describe(s_Batches);
        }
    };

    // As the camera moves, spheres enter and leave its view and its distance bands (the reference
    // point follows the camera): every changed sphere that is visible now is reported in the first
    // batch, the others in the second, each against the state last reported.
    TEST_F(CullingGroupTest, SpheresEnteringAndLeavingTheViewAndBandsAreReportedInTwoBatches)
    {
        const Vector4f spheres[3] = {Vector4f(0, 0, 10, 1), Vector4f(0, 0, 30, 1), Vector4f(20, 0, 5, 1)};
        CullingGroup group;
        group.SetEventSink(&RecordBatch);
        group.SetTargetCamera(m_Camera->GetInstanceID());
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingSpheres(spheres, 3, 3));
        const float distances[2] = {15.0f, 25.0f};
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingDistances(distances, 2));
        group.SetReferenceTransform(m_Transform);
        struct Step
        {
            const char* name;
            Vector3f position;
            const char* sent;
        } const steps[] = {
            // Sphere 0 near and seen (band 0, 0x80 = 128), sphere 1 seen beyond 25 (band 2),
            // sphere 2 off to the side in band 1.
            {"first cull", Vector3f(0, 0, 0), "0:0>128 1:0>130 | 2:0>1"},
            {"nothing moved", Vector3f(0, 0, 0), " | "},
            // Forward past sphere 0 (behind the camera now), sphere 1 comes into band 1.
            {"forward", Vector3f(0, 0, 12), "1:130>129 | 0:128>0"},
            // Past everything: sphere 1 leaves the view, all change bands.
            {"past them", Vector3f(0, 0, 40), " | 0:0>2 1:129>0 2:1>2"},
            {"back", Vector3f(0, 0, 0), "0:2>128 1:0>130 | 2:2>1"},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.name);
            EXPECT_EQ(step.sent, CullAt(step.position));
        }
    }

    // A group without thresholds changes only its visible bit. A group targeting another camera
    // is evaluated (its visible bits cleared) but sends nothing until its own camera culls, and
    // then against what it last reported.
    TEST_F(CullingGroupTest, GroupsOfOtherCamerasWaitForTheirOwn)
    {
        const Vector4f spheres[2] = {Vector4f(0, 0, 10, 1), Vector4f(0, 0, -10, 1)};
        CullingGroup plain;
        plain.SetEventSink(&RecordBatch);
        plain.SetTargetCamera(m_Camera->GetInstanceID());
        ASSERT_EQ(kCullingGroupOK, plain.SetBoundingSpheres(spheres, 2, 2));
        EXPECT_EQ("0:0>128 | ", CullAt(Vector3f(0, 0, 0)));

        CullingGroup other;
        other.SetEventSink(&RecordBatch);
        other.SetTargetCamera(m_Camera->GetInstanceID());
        ASSERT_EQ(kCullingGroupOK, other.SetBoundingSpheres(spheres, 2, 2));
        CullAt(Vector3f(0, 0, 0));
        EXPECT_EQ(0x80, other.GetState(0));
        other.SetTargetCamera(m_Camera->GetInstanceID() + 1000);
        // Culled for a camera it does not target: the state loses its visible bit, nothing sent
        // (the plain group has nothing new).
        EXPECT_EQ(" | ", CullAt(Vector3f(0, 0, 0)));
        EXPECT_EQ(0, other.GetState(0));
        EXPECT_EQ(0x80, other.GetReportedState(0));
        // Its own camera culls it from the other side: sphere 1 is seen, sphere 0 went.
        other.SetTargetCamera(m_Camera->GetInstanceID() + 1000);
        m_Transform->SetRotation(Quaternionf(0, 1, 0, 0));
        EXPECT_EQ("1:0>128 | 0:128>0", CullAt(Vector3f(0, 0, 0), m_Camera->GetInstanceID() + 1000));
    }

    // A sphere beyond the last band is reported invisible when the group asks for it.
    TEST_F(CullingGroupTest, BeyondTheLastBandIsInvisibleWhenAsked)
    {
        const Vector4f spheres[2] = {Vector4f(0, 0, 5, 1), Vector4f(0, 0, 50, 1)};
        CullingGroup group;
        group.SetEventSink(&RecordBatch);
        group.SetTargetCamera(m_Camera->GetInstanceID());
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingSpheres(spheres, 2, 2));
        const float distance = 20.0f;
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingDistances(&distance, 1));
        group.SetVisibleBeyondLastBand(false);
        EXPECT_EQ("0:0>128 | 1:0>1", CullAt(Vector3f(0, 0, 0)));
    }

    // Counts past the sphere array and more than 127 bands are refused and change nothing.
    TEST_F(CullingGroupTest, CountsPastTheirArraysAreRefused)
    {
        const Vector4f spheres[2] = {Vector4f(0, 0, 5, 1), Vector4f(0, 0, 6, 1)};
        std::vector<float> distances(128, 1.0f);
        CullingGroup group;
        group.SetEventSink(&RecordBatch);
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingSpheres(spheres, 2, 1));
        struct Case
        {
            const char* name;
            CullingGroupError got;
            CullingGroupError expect;
        } const cases[] = {
            {"three spheres of an array of two", group.SetBoundingSpheres(spheres, 2, 3), kCullingGroupCountPastArray},
            {"spheres without an array", group.SetBoundingSpheres(nullptr, 0, 1), kCullingGroupCountPastArray},
            {"a negative count", group.SetBoundingSpheres(spheres, 2, -1), kCullingGroupNegativeCount},
            {"128 bands", group.SetBoundingDistances(distances.data(), 128), kCullingGroupTooManyBands},
            {"127 bands", group.SetBoundingDistances(distances.data(), 127), kCullingGroupOK},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.expect, c.got);
        }
        EXPECT_EQ(1, group.GetSphereCount());
    }

    // Groups leave the manager when destroyed, the last one taking the slot.
    TEST_F(CullingGroupTest, DestroyedGroupsLeaveTheManager)
    {
        CullingGroupManager& manager = CullingGroupManager::Get();
        const size_t before = manager.GetGroupCount();
        CullingGroup* a = new CullingGroup();
        CullingGroup* b = new CullingGroup();
        CullingGroup* c = new CullingGroup();
        EXPECT_EQ(before + 3, manager.GetGroupCount());
        const int32_t slot = a->managerIndex;
        delete a;
        EXPECT_EQ(slot, c->managerIndex);
        EXPECT_EQ(before + 2, manager.GetGroupCount());
        delete b;
        delete c;
        EXPECT_EQ(before, manager.GetGroupCount());
    }

    // Changing the count keeps the states of the spheres that stay (nothing is reported again for
    // them); spheres added back start invisible in band 0, and a count past the array set is
    // refused without a change.
    TEST_F(CullingGroupTest, ACountChangeKeepsTheStatesOfTheSpheresThatStay)
    {
        const Vector4f spheres[3] = {Vector4f(0, 0, 10, 1), Vector4f(0, 0, 20, 1), Vector4f(0, 0, 30, 1)};
        CullingGroup group;
        group.SetEventSink(&RecordBatch);
        group.SetTargetCamera(m_Camera->GetInstanceID());
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingSpheres(spheres, 3, 2));
        EXPECT_EQ("0:0>128 1:0>128 | ", CullAt(Vector3f(0, 0, 0)));
        EXPECT_EQ(kCullingGroupCountPastArray, group.SetBoundingSphereCount(4));
        EXPECT_EQ(kCullingGroupNegativeCount, group.SetBoundingSphereCount(-1));
        EXPECT_EQ(2, group.GetSphereCount());
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingSphereCount(1));
        ASSERT_EQ(kCullingGroupOK, group.SetBoundingSphereCount(3));
        EXPECT_EQ(0x80, group.GetReportedState(0));
        EXPECT_EQ(0, group.GetReportedState(1));
        EXPECT_EQ("1:0>128 2:0>128 | ", CullAt(Vector3f(0, 0, 0)));
    }

    // A group handed over from another thread (a collected wrapper's finalizer) stays in the
    // manager until the next cull on the main thread destroys it before evaluating the groups.
    TEST_F(CullingGroupTest, GroupsHandedOverFromOtherThreadsGoAtTheNextCull)
    {
        CullingGroupManager& manager = CullingGroupManager::Get();
        const size_t before = manager.GetGroupCount();
        const Vector4f sphere(0, 0, 10, 1);
        const int64_t labelledBefore = MemoryManager::GetAllocationCount(kMemCulling);
        CullingGroup* group = CullingGroup::Create();
        EXPECT_EQ(labelledBefore + 1, MemoryManager::GetAllocationCount(kMemCulling)) << "made under Culling";
        group->SetEventSink(&RecordBatch);
        group->SetTargetCamera(m_Camera->GetInstanceID());
        ASSERT_EQ(kCullingGroupOK, group->SetBoundingSpheres(&sphere, 1, 1));
        std::thread finalizer([&] { manager.DestroyOnMainThread(group); });
        finalizer.join();
        EXPECT_EQ(before + 1, manager.GetGroupCount());
        EXPECT_EQ("", CullAt(Vector3f(0, 0, 0)));
        EXPECT_EQ(before, manager.GetGroupCount());
        EXPECT_EQ(labelledBefore, MemoryManager::GetAllocationCount(kMemCulling)) << "freed under Culling";
    }

} // namespace

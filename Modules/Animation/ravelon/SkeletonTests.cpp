/*
 * Checks skeletons and poses: the defaults of freshly created blocks, conversion between local and
 * global poses, node lookup by ID, index maps, pose copies, and Euler conversion against the
 * engine's own math. Several tests build the same four-node Chain and write the poses by hand, so
 * each expected number can be worked out on paper. Chain starts from default poses, and a test
 * sets just the fields it cares about. The heap test pairs its creations with Destroy calls.
 */
#include "Modules/Animation/ravelon/Skeleton.h"

#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ravelon_skeleton_tests
{
    using namespace ravelon;
    using namespace ravelon::skeleton;

    // Compares three components and ignores w, so the fourth value given to a float3 in the
    // expectations plays no part.
    void ExpectNear3(const float3& a, const float3& b, float eps, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, eps) << what;
        EXPECT_NEAR(a.y, b.y, eps) << what;
        EXPECT_NEAR(a.z, b.z, eps) << what;
    }
    // Compares component by component, so q and -q count as different here although they are the
    // same rotation.
    void ExpectNear4(const float4& a, const float4& b, float eps, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, eps) << what;
        EXPECT_NEAR(a.y, b.y, eps) << what;
        EXPECT_NEAR(a.z, b.z, eps) << what;
        EXPECT_NEAR(a.w, b.w, eps) << what;
    }

    // root <- a <- b, and root <- c.
    struct Chain
    {
        memory::ChainedAllocator alloc{4096, kMemAnimation};
        Skeleton* skeleton = nullptr;
        SkeletonPose* local = nullptr;
        SkeletonPose* global = nullptr;
        Chain()
        {
            skeleton = CreateSkeleton(4, 0, alloc);
            // Indices 0 to 3 are root, a, b and c. Each parent has a lower index than its
            // children, and -1 marks the root.
            const int32_t parents[4] = {-1, 0, 1, 0};
            for (int i = 0; i < 4; ++i)
            {
                skeleton->m_Node[i].m_ParentId = parents[i];
                // IDs run from 100 to 103, all distinct and none equal to an index, so a lookup
                // that mixed up the two would show.
                skeleton->m_ID[i] = uint32_t(100 + i);
            }
            local = CreateSkeletonPose(*skeleton, alloc);
            global = CreateSkeletonPose(*skeleton, alloc);
        }
    };

    TEST(RavelonSkeleton, CreatedBlocksHoldTheirDefaults)
    {
        memory::HeapAllocator heap(kMemAnimation);
        Skeleton* empty = CreateSkeleton(0, 0, heap);
        ASSERT_NE(empty, nullptr);
        // Counts of zero must leave the arrays null, and destroying such a skeleton, or a null
        // pointer, must still work.
        EXPECT_TRUE(empty->m_Node.IsNull());
        EXPECT_TRUE(empty->m_ID.IsNull());
        EXPECT_TRUE(empty->m_AxesArray.IsNull());
        DestroySkeleton(empty, heap);
        DestroySkeleton(nullptr, heap);

        Skeleton* s = CreateSkeleton(2, 1, heap);
        // The last element is checked rather than the first, to show that the defaults reach the
        // whole array.
        EXPECT_EQ(s->m_Node[1].m_ParentId, -1);
        EXPECT_EQ(s->m_Node[1].m_AxesId, -1);
        EXPECT_EQ(s->m_ID[0], 0u);
        EXPECT_EQ(s->m_AxesArray[0].m_Type, 3u);
        EXPECT_EQ(s->m_AxesArray[0].m_LimitMin.x, 1.0f);
        SkeletonPose* pose = CreateSkeletonPose(*s, heap);
        EXPECT_EQ(pose->m_X[1].q.w, 1.0f);
        EXPECT_EQ(pose->m_X[1].s.z, 1.0f);
        DestroySkeletonPose(pose, heap);
        DestroySkeleton(s, heap);
    }

    TEST(RavelonSkeleton, GlobalAndLocalAreInverse)
    {
        Chain c;
        // A quaternion holds the half angle: sin 45 = cos 45 = sqrt(0.5), about 0.7071.
        const float s = std::sqrt(0.5f);
        c.local->m_X[0].t = float3(1, 0, 0, 0);
        c.local->m_X[1].t = float3(0, 2, 0, 0);
        c.local->m_X[1].q = float4(0, 0, s, s); // 90 degrees about z
        c.local->m_X[1].s = float3(2, 2, 2, 1);
        c.local->m_X[2].t = float3(1, 0, 0, 0);
        c.local->m_X[3].t = float3(0, 0, 5, 0);
        SkeletonPoseComputeGlobal(*c.skeleton, *c.local, *c.global);
        // b: a's origin (1, 2, 0) plus a's rotation of a's scale (2) times (1, 0, 0): (0, 2, 0).
        ExpectNear3(c.global->m_X[2].t, float3(1, 4, 0, 0), 1e-5f, "b global");
        // c hangs from the root, so a's rotation and scale must not reach it: (1, 0, 0) + (0, 0,
        // 5).
        ExpectNear3(c.global->m_X[3].t, float3(1, 0, 5, 0), 1e-5f, "c global");
        SkeletonPose* back = CreateSkeletonPose(*c.skeleton, c.alloc);
        // Going back from the global pose must restore the locals that were set by hand, including
        // a's rotation under b.
        SkeletonPoseComputeLocal(*c.skeleton, *c.global, *back);
        for (int i = 0; i < 4; ++i)
        {
            ExpectNear3(back->m_X[i].t, c.local->m_X[i].t, 1e-5f, "local t");
            ExpectNear4(back->m_X[i].q, c.local->m_X[i].q, 1e-5f, "local q");
        }
    }

    TEST(RavelonSkeleton, ZeroScaleParentGivesZeroNotInfinity)
    {
        Chain c;
        // One axis is exactly zero, one is normal and one is tiny, so a plain division would give
        // infinity or a huge number on x and z.
        c.global->m_X[1].s = float3(0, 1, 1e-10f, 1);
        c.global->m_X[2].t = float3(3, 3, 3, 0);
        c.global->m_X[2].s = float3(2, 2, 2, 1);
        // Node and stop are both 2, so just b is converted, using the global values written above.
        // On y the result is the ordinary 2 / 1 = 2.
        SkeletonPoseComputeLocalOfNode(*c.skeleton, *c.global, *c.local, 2, 2);
        EXPECT_EQ(c.local->m_X[2].t.x, 0.0f);
        EXPECT_EQ(c.local->m_X[2].t.z, 0.0f);
        EXPECT_EQ(c.local->m_X[2].s.x, 0.0f);
        EXPECT_EQ(c.local->m_X[2].s.y, 2.0f);
        EXPECT_FALSE(std::isinf(c.local->m_X[2].s.z));
    }

    TEST(RavelonSkeleton, ChainOperationsStopWhereAsked)
    {
        Chain c;
        c.local->m_X[0].t = float3(1, 0, 0, 0);
        c.local->m_X[1].t = float3(1, 0, 0, 0);
        c.local->m_X[2].t = float3(1, 0, 0, 0);
        c.global->m_X[1].t = float3(10, 0, 0, 0); // stale parent global
        SkeletonPoseComputeGlobalOfNode(*c.skeleton, *c.local, *c.global, 2, 2);
        EXPECT_EQ(c.global->m_X[2].t.x, 11.0f) << "only the node, from its parent's current global";
        // The walk now covers all three nodes, so the stale 10 is replaced: 1 + 1 + 1 = 3.
        SkeletonPoseComputeGlobalOfNode(*c.skeleton, *c.local, *c.global, 2, -1);
        EXPECT_EQ(c.global->m_X[2].t.x, 3.0f) << "a stop that is no ancestor recomputes up to the root";
        SkeletonPoseComputeGlobalOfNode(*c.skeleton, *c.local, *c.global, 0, 0);
        EXPECT_EQ(c.global->m_X[0].t.x, 1.0f) << "the root copies its local";
    }

    TEST(RavelonSkeleton, GlobalRotationMirrorsByNegativeParentScale)
    {
        Chain c;
        const float s = std::sqrt(0.5f);
        c.local->m_X[0].s = float3(-1, 1, 1, 1);
        c.local->m_X[1].q = float4(s, s, 0, 0) * s; // some child rotation
        const float4 child = c.local->m_X[1].q;
        // The child is (0.5, 0.5, 0, 0), so the mirrored result is (0.5, -0.5, 0, 0), while the
        // whole-pose walk below keeps (0.5, 0.5, 0, 0).
        const float4 r = SkeletonGetGlobalRotation(*c.skeleton, *c.local, 1);
        // sign(s.x) = -1 negates y and z of the child before the (identity) parent rotation.
        ExpectNear4(r, float4(child.x, -child.y, -child.z, child.w), 1e-6f, "mirrored");
        SkeletonPoseComputeGlobal(*c.skeleton, *c.local, *c.global);
        ExpectNear4(c.global->m_X[1].q, child, 1e-6f, "the whole-pose walk ignores the sign");
    }

    TEST(RavelonSkeleton, NodeLookupsAndIndexMaps)
    {
        Chain c;
        c.skeleton->m_ID[3] = 101; // shares node 1's ID
        EXPECT_EQ(SkeletonFindNode(*c.skeleton, 101), 1) << "the lower index wins";
        EXPECT_EQ(SkeletonFindNode(*c.skeleton, 7), -1);

        memory::ChainedAllocator alloc(4096, kMemAnimation);
        Skeleton* other = CreateSkeleton(2, 0, alloc);
        other->m_ID[0] = 102;
        other->m_ID[1] = 100;
        int32_t index[4];
        // Entry i gives the node of the second skeleton with the same ID as node i of the first,
        // or -1. IDs 100, 101, 102 against {102, 100} give 1, -1, 0.
        SkeletonBuildIndexArray(index, *c.skeleton, *other);
        EXPECT_EQ(index[0], 1);
        EXPECT_EQ(index[1], -1);
        EXPECT_EQ(index[2], 0);
        int32_t reverse[2];
        SkeletonBuildReverseIndexArray(reverse, index, 4, *other);
        EXPECT_EQ(reverse[0], 2);
        EXPECT_EQ(reverse[1], 0);
        const int32_t none[4] = {-1, -1, -1, -1};
        // The array still holds 2 and 0 from the call before, so this also proves that unmatched
        // entries are overwritten with -1.
        SkeletonBuildReverseIndexArray(reverse, none, 4, *other);
        EXPECT_EQ(reverse[0], -1);
        EXPECT_EQ(reverse[1], -1);
    }

    TEST(RavelonSkeleton, PoseCopiesTakeTheCommonPrefix)
    {
        memory::ChainedAllocator alloc(4096, kMemAnimation);
        Skeleton* two = CreateSkeleton(2, 0, alloc);
        Skeleton* three = CreateSkeleton(3, 0, alloc);
        SkeletonPose* a = CreateSkeletonPose(*three, alloc);
        SkeletonPose* b = CreateSkeletonPose(*two, alloc);
        // Node 2 exists in the three-node pose but not in b, so a copy sized by its source would
        // write past b's end.
        a->m_X[2].t = float3(9, 9, 9, 0);
        a->m_X[1].t = float3(5, 0, 0, 0);
        SkeletonPoseCopy(*a, *b);
        EXPECT_EQ(b->m_X[1].t.x, 5.0f);
        SkeletonPoseAffine* affine = CreateSkeletonPoseAffine(*two, alloc);
        SkeletonPoseToAffine(*b, *affine);
        EXPECT_EQ(affine->m_X[1].t.x, 5.0f);
        // A default rotation and scale must turn into an identity axis, not zeros.
        EXPECT_EQ(affine->m_X[1].c0.x, 1.0f);
    }

    TEST(RavelonMath, EulerConversionMatchesTheEngineForEveryOrder)
    {
        const float3 angles[] = {{0, 0, 0, 0}, {30, 0, 0, 0}, {0, 45, 0, 0}, {10, 20, 30, 0}, {-70, 120, 200, 0}};
        // The same integer selects the order on both sides, so the two numberings have to agree.
        for (int order = 0; order < 6; ++order)
        {
            for (const float3& a : angles)
            {
                const float4 q = EulerToQuaternion(a, order);
                // The engine's function takes radians, while the tested one takes degrees.
                const float k = 3.14159265358979323846f / 180.0f;
                const Quaternionf e = ::EulerToQuaternion(Vector3f(a.x * k, a.y * k, a.z * k), RotationOrder(order));
                // The same rotation (either sign).
                const float dot = std::fabs(q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w);
                EXPECT_NEAR(dot, 1.0f, 1e-5f) << "order " << order << " angles " << a.x << " " << a.y << " " << a.z;
                // Different angles can describe one rotation, so the round trip compares the
                // rotations and not the angles.
                const float3 back = QuaternionToEuler(q, order);
                const float4 again = EulerToQuaternion(back, order);
                EXPECT_NEAR(std::fabs(Dot4(again, q)), 1.0f, 1e-5f) << "round trip, order " << order;
            }
            // The tolerance is 0: zero angles must give the exact identity.
            ExpectNear4(EulerToQuaternion(float3(0, 0, 0, 0), order), float4(0, 0, 0, 1), 0, "zero angles");
        }
    }
} // namespace ravelon_skeleton_tests

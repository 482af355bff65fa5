#pragma once
// Skeletons and skeleton poses: the immutable, relocatable description of an animated
// hierarchy (nodes with parents, a 32-bit path hash per node, optional joint axes) and the
// arrays of one xform per node, local (relative to the parent) or global (relative to the
// skeleton's root space).
//
// Invariants: node 0 is the root; a parent index is always below its child's index (so a
// forward walk visits parents first); an axes index, when not -1, is below the axes count.
//
// Ownership: the creator destroys a block with the allocator that made it; destroying
// null does nothing. Create* return null when the allocator refuses (nothing leaks).
//
// Pure operations over caller blocks; any thread; they never allocate.

#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/OffsetPtr.h"

#include <cstdint>

namespace ravelon
{
    namespace skeleton
    {
        struct Node
        {
            int32_t m_ParentId = -1;
            int32_t m_AxesId = -1;
        };

        struct Axes
        {
            float4 m_PreQ{0, 0, 0, 1};
            float4 m_PostQ{0, 0, 0, 1};
            float4 m_Sgn{1, 1, 1, 1};
            float4 m_LimitMin{1, 1, 1, 1};
            float4 m_LimitMax{-1, -1, -1, -1};
            float m_Length = 1.0f;
            uint32_t m_Type = 3;
        };

        struct Skeleton
        {
            uint32_t m_Count = 0;
            OffsetPtr<Node> m_Node;
            OffsetPtr<uint32_t> m_ID;
            uint32_t m_AxesCount = 0;
            OffsetPtr<Axes> m_AxesArray;
        };

        struct SkeletonPose
        {
            uint32_t m_Count = 0;
            OffsetPtr<xform> m_X;
        };

        // Four float4 columns: the rotation-and-scale matrix and the translation.
        struct alignas(16) AffineX
        {
            float4 c0{1, 0, 0, 0};
            float4 c1{0, 1, 0, 0};
            float4 c2{0, 0, 1, 0};
            float4 t{0, 0, 0, 0};
        };

        struct SkeletonPoseAffine
        {
            uint32_t m_Count = 0;
            OffsetPtr<AffineX> m_X;
        };

        struct SkeletonMaskElement
        {
            uint32_t m_PathHash = 0;
            float m_Weight = 0.0f;

            static constexpr size_t kStoredSize = 8;
            static const char* GetTypeString() { return "SkeletonMaskElement"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };

        struct SkeletonMask
        {
            uint32_t m_Count = 0;
            OffsetPtr<SkeletonMaskElement> m_Data;

            static const char* GetTypeString() { return "SkeletonMask"; }
            template <class TransferFunction> void Transfer(TransferFunction& transfer);
        };

        Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeBaseAllocator& allocator);
        void DestroySkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator);
        SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
        inline SkeletonPose* CreateSkeletonPoseFromSkeleton(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
        {
            return CreateSkeletonPose(skeleton, allocator);
        }
        void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator);
        SkeletonPoseAffine* CreateSkeletonPoseAffine(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
        void DestroySkeletonPoseAffine(SkeletonPoseAffine* pose, RuntimeBaseAllocator& allocator);
        SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements,
                                         RuntimeBaseAllocator& allocator);
        void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator);

        // The first min(counts) xforms.
        void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
        void SkeletonPoseToAffine(const SkeletonPose& source, SkeletonPoseAffine& destination);
        // destination[map[i]] = source[i] for i < count with map[i] != -1 (and in range).
        void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                                     const int32_t* map);
        // Source node i goes to the first destination node with the same ID.
        void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source,
                                  const Skeleton& destinationSkeleton, SkeletonPose& destination);

        void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
        void SkeletonPoseAffineComputeGlobal(const Skeleton& skeleton, const SkeletonPoseAffine& local,
                                             SkeletonPoseAffine& global);
        // local and global must be different blocks.
        void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
        void SkeletonPoseComputeGlobalOfNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                             int32_t node, int32_t stop);
        void SkeletonPoseComputeLocalOfNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                            int32_t node, int32_t stop);
        void SkeletonPoseComputeGlobalQOfNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                              int32_t node, int32_t stop);
        void SkeletonPoseComputeLocalQOfNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                             int32_t node, int32_t stop);
        // Takes negative parent scales into account; not normalised.
        float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

        int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
        // out[i] = the first destination node with source node i's ID, or -1.
        void SkeletonBuildIndexArray(int32_t* out, const Skeleton& source, const Skeleton& destination);
        // out (destination count entries) := -1, then out[index[i]] = i.
        void SkeletonBuildReverseIndexArray(int32_t* out, const int32_t* index, uint32_t sourceCount,
                                            const Skeleton& destination);

        AffineX XformToAffine(const xform& x);
    } // namespace skeleton
} // namespace ravelon

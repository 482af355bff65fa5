/*
 * Builds and frees skeletons, poses and masks, and converts poses between parent-relative and
 * root-relative space. A skeleton supplies the hierarchy and the node IDs, and a pose is a
 * separate array that lines up with it by node index, so the pose functions take the skeleton as
 * an argument and clamp to the smaller count. Whole-pose functions run forward and rely on parents
 * having lower indices, while the per-node ones walk up from one node to a stop node or a root.
 * Index maps between two skeletons come from matching IDs and can then drive the indexed copy
 * without searching again.
 */
#include "Modules/Animation/ravelon/Skeleton.h"

#include "Modules/Animation/ravelon/BlobTransfer.h"

#include <algorithm>
#include <cstring>

namespace ravelon
{
    namespace skeleton
    {
        template <class TransferFunction> void SkeletonMaskElement::Transfer(TransferFunction& transfer)
        {
            // Two 4-byte fields, which together make up the kStoredSize of 8 declared in the
            // header; a change to the fields has to keep the two in step.
            TRANSFER(m_PathHash);
            TRANSFER(m_Weight);
        }

        template <class TransferFunction> void SkeletonMask::Transfer(TransferFunction& transfer)
        {
            RAVELON_TRANSFER_BLOB_ARRAY(m_Count, m_Data, "m_Data");
        }

        // The Transfer templates are declared in the header but defined here, so code in other
        // translation units depends on these instantiations to link.
        RAVELON_INSTANTIATE_TRANSFER(SkeletonMaskElement)
        RAVELON_INSTANTIATE_TRANSFER(SkeletonMask)

        Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeBaseAllocator& allocator)
        {
            Skeleton* skeleton = New<Skeleton>(allocator, 8);
            if (skeleton == nullptr)
                return nullptr;
            if (nodeCount != 0)
            {
                Node* nodes = NewArray<Node>(allocator, nodeCount, 4);
                uint32_t* ids = NewArray<uint32_t>(allocator, nodeCount, 4);
                if (nodes == nullptr || ids == nullptr)
                {
                    // One of the two may have succeeded. Neither is attached to the record yet, so
                    // DestroySkeleton would not find them and they are released by hand.
                    memory::DeallocateIfNotNull(nodes, allocator);
                    memory::DeallocateIfNotNull(ids, allocator);
                    Delete(skeleton, allocator);
                    return nullptr;
                }
                skeleton->m_Node.Set(nodes);
                skeleton->m_ID.Set(ids);
                skeleton->m_Count = nodeCount;
            }
            if (axesCount != 0)
            {
                Axes* axes = NewArray<Axes>(allocator, axesCount, 16);
                if (axes == nullptr)
                {
                    // By now the nodes and IDs are attached, so the full destroy releases them
                    // along with the record; m_AxesArray is still null and is skipped.
                    DestroySkeleton(skeleton, allocator);
                    return nullptr;
                }
                skeleton->m_AxesArray.Set(axes);
                skeleton->m_AxesCount = axesCount;
            }
            return skeleton;
        }

        void DestroySkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator)
        {
            if (skeleton == nullptr)
                return;
            // The arrays go before the record: Get() computes each address from the offset field
            // stored inside the record, so the record has to be alive while they are released.
            memory::DeallocateIfNotNull(skeleton->m_Node.Get(), allocator);
            memory::DeallocateIfNotNull(skeleton->m_ID.Get(), allocator);
            memory::DeallocateIfNotNull(skeleton->m_AxesArray.Get(), allocator);
            Delete(skeleton, allocator);
        }

        SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
        {
            SkeletonPose* pose = New<SkeletonPose>(allocator, 8);
            // Two outcomes share this return: null when the allocator refused, or a valid pose
            // with count 0 and a null m_X for a skeleton without nodes. Callers must not read the
            // empty pose as a failure.
            if (pose == nullptr || skeleton.m_Count == 0)
                return pose;
            xform* xs = NewArray<xform>(allocator, skeleton.m_Count, 16);
            if (xs == nullptr)
            {
                Delete(pose, allocator);
                return nullptr;
            }
            // The pose takes just the node count from the skeleton and keeps no link to it.
            // Whoever uses the pose later has to pass a skeleton with the same node order.
            pose->m_X.Set(xs);
            pose->m_Count = skeleton.m_Count;
            return pose;
        }

        void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator)
        {
            if (pose == nullptr)
                return;
            memory::DeallocateIfNotNull(pose->m_X.Get(), allocator);
            Delete(pose, allocator);
        }

        SkeletonPoseAffine* CreateSkeletonPoseAffine(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
        {
            SkeletonPoseAffine* pose = New<SkeletonPoseAffine>(allocator, 8);
            // As in CreateSkeletonPose, an empty skeleton gives an empty pose and not null.
            if (pose == nullptr || skeleton.m_Count == 0)
                return pose;
            AffineX* xs = NewArray<AffineX>(allocator, skeleton.m_Count, 16);
            if (xs == nullptr)
            {
                Delete(pose, allocator);
                return nullptr;
            }
            pose->m_X.Set(xs);
            pose->m_Count = skeleton.m_Count;
            return pose;
        }

        void DestroySkeletonPoseAffine(SkeletonPoseAffine* pose, RuntimeBaseAllocator& allocator)
        {
            if (pose == nullptr)
                return;
            memory::DeallocateIfNotNull(pose->m_X.Get(), allocator);
            Delete(pose, allocator);
        }

        // The elements are copied, so the caller may release its own array afterwards. With a
        // count of 0, elements is never read and may be null; otherwise it must hold count
        // entries.
        SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements,
                                         RuntimeBaseAllocator& allocator)
        {
            SkeletonMask* mask = New<SkeletonMask>(allocator, 8);
            if (mask == nullptr || count == 0)
                return mask;
            SkeletonMaskElement* copy = NewArray<SkeletonMaskElement>(allocator, count, 4);
            if (copy == nullptr)
            {
                Delete(mask, allocator);
                return nullptr;
            }
            std::memcpy(copy, elements, sizeof(SkeletonMaskElement) * count);
            mask->m_Data.Set(copy);
            mask->m_Count = count;
            return mask;
        }

        void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator)
        {
            if (mask == nullptr)
                return;
            memory::DeallocateIfNotNull(mask->m_Data.Get(), allocator);
            Delete(mask, allocator);
        }

        void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
        {
            // Nodes of the destination beyond the smaller count keep their previous values.
            const uint32_t n = std::min(source.m_Count, destination.m_Count);
            for (uint32_t i = 0; i < n; ++i)
                destination.m_X[i] = source.m_X[i];
        }

        // Expands the quaternion into a rotation matrix and scales each column by one scale
        // component, so scale applies before rotation. The formula expects q to be of unit length.
        // For a quarter turn about z, q.z and q.w are both about 0.7071; with a scale x of 2, c0
        // becomes (1 - 2 * 0.5, 2 * 0.5, 0) * 2 = (0, 2, 0).
        AffineX XformToAffine(const xform& x)
        {
            const float4& q = x.q;
            AffineX a;
            a.c0 =
                float4(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z), 2 * (q.x * q.z - q.w * q.y), 0) *
                x.s.x;
            a.c1 =
                float4(2 * (q.x * q.y - q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z + q.w * q.x), 0) *
                x.s.y;
            a.c2 =
                float4(2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y), 0) *
                x.s.z;
            a.t = float4(x.t.x, x.t.y, x.t.z, 0);
            return a;
        }

        void SkeletonPoseToAffine(const SkeletonPose& source, SkeletonPoseAffine& destination)
        {
            const uint32_t n = std::min(source.m_Count, destination.m_Count);
            for (uint32_t i = 0; i < n; ++i)
                destination.m_X[i] = XformToAffine(source.m_X[i]);
        }

        // The map needs min(count, source.m_Count) entries. Destination nodes that no entry names
        // are left untouched, and when two entries name the same node the later source wins.
        void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                                     const int32_t* map)
        {
            const uint32_t n = std::min(count, source.m_Count);
            for (uint32_t i = 0; i < n; ++i)
                if (map[i] >= 0 && uint32_t(map[i]) < destination.m_Count)
                    destination.m_X[map[i]] = source.m_X[i];
        }

        void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source,
                                  const Skeleton& destinationSkeleton, SkeletonPose& destination)
        {
            const uint32_t n = std::min(sourceSkeleton.m_Count, source.m_Count);
            for (uint32_t i = 0; i < n; ++i)
            {
                // A linear search per source node, so the cost grows with the product of both node
                // counts. For repeated copies between the same skeletons, SkeletonBuildIndexArray
                // with SkeletonPoseCopyIndexed does the search once.
                const int32_t j = SkeletonFindNode(destinationSkeleton, sourceSkeleton.m_ID[i]);
                if (j >= 0 && uint32_t(j) < destination.m_Count)
                    destination.m_X[j] = source.m_X[i];
            }
        }

        namespace
        {
            bool ValidNode(const Skeleton& skeleton, int32_t node)
            {
                return node >= 0 && uint32_t(node) < skeleton.m_Count;
            }

            // Composes parent * child: the child's columns are turned and scaled by the parent's
            // matrix, and its translation is also offset by the parent's. Full columns can hold
            // the shear that a non-uniformly scaled parent gives a rotated child, which a rotation
            // with per-axis scale cannot.
            AffineX AffineMul(const AffineX& parent, const AffineX& child)
            {
                auto transform = [&parent](const float4& v)
                { return parent.c0 * v.x + parent.c1 * v.y + parent.c2 * v.z; };
                AffineX r;
                r.c0 = transform(child.c0);
                r.c1 = transform(child.c1);
                r.c2 = transform(child.c2);
                r.t = parent.t + transform(child.t);
                // Translations carry w = 0, as in XformToAffine; this restores it whatever the
                // inputs held.
                r.t.w = 0.0f;
                return r;
            }

            // Yields 1 or -1 and never 0, so a zero scale does not wipe out the rotation
            // components it is multiplied into. Negative zero counts as negative.
            float SignOf(float v)
            {
                return std::signbit(v) ? -1.0f : 1.0f;
            }
        } // namespace

        // One forward pass suffices: when node i is reached, global.m_X[parent] is already final
        // because parent < i. Each local is read before its own slot is written, so local and
        // global may be the same pose.
        void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
        {
            const uint32_t n = std::min(skeleton.m_Count, std::min(local.m_Count, global.m_Count));
            if (n == 0)
                return;
            global.m_X[0] = local.m_X[0];
            for (uint32_t i = 1; i < n; ++i)
            {
                const int32_t parent = skeleton.m_Node[i].m_ParentId;
                // A node whose parent is negative or not below its own index is treated as a root,
                // its local xform being taken as global.
                global.m_X[i] =
                    parent >= 0 && uint32_t(parent) < i ? XformMul(global.m_X[parent], local.m_X[i]) : local.m_X[i];
            }
        }

        void SkeletonPoseAffineComputeGlobal(const Skeleton& skeleton, const SkeletonPoseAffine& local,
                                             SkeletonPoseAffine& global)
        {
            const uint32_t n = std::min(skeleton.m_Count, std::min(local.m_Count, global.m_Count));
            if (n == 0)
                return;
            global.m_X[0] = local.m_X[0];
            for (uint32_t i = 1; i < n; ++i)
            {
                const int32_t parent = skeleton.m_Node[i].m_ParentId;
                global.m_X[i] =
                    parent >= 0 && uint32_t(parent) < i ? AffineMul(global.m_X[parent], local.m_X[i]) : local.m_X[i];
            }
        }

        // Inverse of SkeletonPoseComputeGlobal: removes the parent's global xform from each
        // node's. With one shared block, node 1 would already be local when its child, node 2,
        // reads it as a global parent, which is why the two blocks must differ.
        void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
        {
            const uint32_t n = std::min(skeleton.m_Count, std::min(local.m_Count, global.m_Count));
            if (n == 0)
                return;
            for (uint32_t i = 1; i < n; ++i)
            {
                const int32_t parent = skeleton.m_Node[i].m_ParentId;
                local.m_X[i] = parent >= 0 && uint32_t(parent) < i ? XformInvMul(global.m_X[parent], global.m_X[i])
                                                                   : global.m_X[i];
            }
            local.m_X[0] = global.m_X[0];
        }

        // Refreshes the globals from stop, included, down to node and leaves the others alone. The
        // global of stop's parent must already be right. In a chain 0-1-2-3 with node 3 and stop
        // 2, the walk collects {3, 2}, then computes global 2 from the existing global 1, and
        // global 3 from the new global 2. A stop of -1 matches no node, so the walk goes on to the
        // root.
        void SkeletonPoseComputeGlobalOfNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                             int32_t node, int32_t stop)
        {
            // Parents precede children, so walking up terminates; collect the chain first to
            // compute it top-down without recursion.
            int32_t chain[256];
            int count = 0;
            int32_t current = node;
            while (ValidNode(skeleton, current) && count < 256)
            {
                chain[count++] = current;
                const int32_t parent = skeleton.m_Node[current].m_ParentId;
                if (parent < 0 || parent >= current || current == stop)
                    break;
                current = parent;
            }
            // The chain was collected from node upwards, so it is read backwards to finish each
            // parent before its child.
            for (int k = count - 1; k >= 0; --k)
            {
                const int32_t i = chain[k];
                const int32_t parent = skeleton.m_Node[i].m_ParentId;
                if (parent < 0 || parent >= i || uint32_t(i) >= local.m_Count || uint32_t(i) >= global.m_Count)
                {
                    // The test above joins two cases: a root within both poses takes its local
                    // xform, while a node outside either pose is skipped.
                    if (uint32_t(i) < local.m_Count && uint32_t(i) < global.m_Count)
                        global.m_X[i] = local.m_X[i];
                    continue;
                }
                global.m_X[i] = XformMul(global.m_X[parent], local.m_X[i]);
            }
        }

        // Writes the locals of node and its ancestors up to and including stop, reading global
        // xforms that must be current for them and for stop's parent. Going upwards, a parent's
        // global is read before the parent's own slot is written, so no chain has to be collected.
        void SkeletonPoseComputeLocalOfNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                            int32_t node, int32_t stop)
        {
            int32_t current = node;
            while (ValidNode(skeleton, current) && uint32_t(current) < global.m_Count &&
                   uint32_t(current) < local.m_Count)
            {
                const int32_t parent = skeleton.m_Node[current].m_ParentId;
                if (parent < 0 || parent >= current)
                {
                    local.m_X[current] = global.m_X[current];
                    return;
                }
                local.m_X[current] = XformInvMul(global.m_X[parent], global.m_X[current]);
                if (current == stop)
                    return;
                current = parent;
            }
        }

        // Rotation-only counterpart of SkeletonPoseComputeGlobalOfNode: translations and scales in
        // global keep their old values. Scale signs are not considered here, unlike in
        // SkeletonGetGlobalRotation.
        void SkeletonPoseComputeGlobalQOfNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                              int32_t node, int32_t stop)
        {
            int32_t chain[256];
            int count = 0;
            int32_t current = node;
            while (ValidNode(skeleton, current) && count < 256)
            {
                chain[count++] = current;
                const int32_t parent = skeleton.m_Node[current].m_ParentId;
                if (parent < 0 || parent >= current || current == stop)
                    break;
                current = parent;
            }
            for (int k = count - 1; k >= 0; --k)
            {
                const int32_t i = chain[k];
                if (uint32_t(i) >= local.m_Count || uint32_t(i) >= global.m_Count)
                    continue;
                const int32_t parent = skeleton.m_Node[i].m_ParentId;
                // Normalising at each level keeps rounding errors from building up along the
                // chain; a root's rotation is copied as it is.
                global.m_X[i].q = parent < 0 || parent >= i
                                      ? local.m_X[i].q
                                      : NormalizeOrIdentity(QuatMul(global.m_X[parent].q, local.m_X[i].q));
            }
        }

        void SkeletonPoseComputeLocalQOfNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                             int32_t node, int32_t stop)
        {
            int32_t current = node;
            while (ValidNode(skeleton, current) && uint32_t(current) < global.m_Count &&
                   uint32_t(current) < local.m_Count)
            {
                const int32_t parent = skeleton.m_Node[current].m_ParentId;
                if (parent < 0 || parent >= current)
                {
                    local.m_X[current].q = global.m_X[current].q;
                    return;
                }
                // The conjugate is the inverse for a unit quaternion, so this takes the parent's
                // global rotation off the left; the parent rotations are expected to be of unit
                // length.
                local.m_X[current].q =
                    NormalizeOrIdentity(QuatMul(QuatConj(global.m_X[parent].q), global.m_X[current].q));
                if (current == stop)
                    return;
                current = parent;
            }
        }

        // Accumulates rotations from node up to its root without needing a global pose. The node's
        // own scale plays no part; only its ancestors' scales do. An invalid node gives the
        // identity.
        float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
        {
            if (!ValidNode(skeleton, node) || uint32_t(node) >= local.m_Count)
                return kQuaternionIdentity;
            float4 r = local.m_X[node].q;
            int32_t child = node;
            int32_t p = skeleton.m_Node[node].m_ParentId;
            while (p >= 0 && p < child && uint32_t(p) < local.m_Count)
            {
                const float3& s = local.m_X[p].s;
                // A mirroring parent scale flips the sense of rotations below it. Each component
                // is multiplied by the signs of the other two axes: for scale signs (-1, 1, 1), x
                // stays while y and z change sign, so a turn of 0.5 about y becomes -0.5. This
                // comes before the parent's rotation because scale applies first.
                r.x *= SignOf(s.y) * SignOf(s.z);
                r.y *= SignOf(s.x) * SignOf(s.z);
                r.z *= SignOf(s.x) * SignOf(s.y);
                r = QuatMul(local.m_X[p].q, r);
                child = p;
                p = skeleton.m_Node[p].m_ParentId;
            }
            return r;
        }

        // When IDs repeat, the lowest index wins.
        int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
        {
            for (uint32_t i = 0; i < skeleton.m_Count; ++i)
                if (skeleton.m_ID[i] == id)
                    return int32_t(i);
            return -1;
        }

        // out must hold source.m_Count entries. The result can serve as the map of
        // SkeletonPoseCopyIndexed or as the index of SkeletonBuildReverseIndexArray.
        void SkeletonBuildIndexArray(int32_t* out, const Skeleton& source, const Skeleton& destination)
        {
            for (uint32_t i = 0; i < source.m_Count; ++i)
                out[i] = SkeletonFindNode(destination, source.m_ID[i]);
        }

        void SkeletonBuildReverseIndexArray(int32_t* out, const int32_t* index, uint32_t sourceCount,
                                            const Skeleton& destination)
        {
            // Clearing first marks destination nodes that no source node reaches.
            for (uint32_t i = 0; i < destination.m_Count; ++i)
                out[i] = -1;
            // When several source nodes share a destination, the last one stays: index {2, -1, 2}
            // with three destination nodes gives {-1, -1, 2}.
            for (uint32_t i = 0; i < sourceCount; ++i)
                if (index[i] >= 0 && uint32_t(index[i]) < destination.m_Count)
                    out[index[i]] = int32_t(i);
        }
    } // namespace skeleton
} // namespace ravelon

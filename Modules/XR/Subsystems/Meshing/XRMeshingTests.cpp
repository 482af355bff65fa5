/*
 * Checks the mesh allocator through the free allocation entries, and the subsystem's provider
 * adaptation, cancelling and memory accounting. Expected sizes and offsets are worked out by hand
 * from the layout, so a change to attribute order or size shows up here. The fake provider
 * functions pack small integers into their pointer arguments and return arithmetic on them, which
 * proves that each argument arrived in its place.
 */
#include "Modules/XR/Subsystems/Meshing/XRMeshingSubsystem.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/AtomicNode.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    // Distance in bytes from base to p; meaningful only when both lie in the same block.
    ptrdiff_t OffsetFrom(const void* base, const void* p)
    {
        return static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(base);
    }
    constexpr uint32_t kAllAttributes = kMeshVertexAttributeNormals | kMeshVertexAttributeTangents |
                                        kMeshVertexAttributeUVs | kMeshVertexAttributeColors;

    // Adds userData and the argument, so the result is right only if the adapter passed the
    // provider's own userData and not the block.
    int32_t V1Function1(KolviSubsystemHandle, void* userData, void* a)
    {
        return int32_t(reinterpret_cast<intptr_t>(userData)) + int32_t(reinterpret_cast<intptr_t>(a));
    }
    // Uses the last of the three arguments, so an adapter that swapped or dropped it would change
    // the product.
    int32_t V1Function3(KolviSubsystemHandle, void* userData, void*, void*, void* c)
    {
        return int32_t(reinterpret_cast<intptr_t>(userData)) * int32_t(reinterpret_cast<intptr_t>(c));
    }
    KolviSubsystemErrorCode MeshingSucceed(KolviSubsystemHandle, void*)
    {
        return 0;
    }
} // namespace

TEST(XRMeshAllocatorTest, OneBlockHoldsTheRequestedAttributesInOrder)
{
    KolviXRMeshDataAllocator allocator(kMemVR, kAllAttributes);
    struct Case
    {
        int32_t format;
        size_t needed;
        bool indices;
    };
    // Both cases need 4 * (12 + 12 + 8) = 128 bytes for the vertices. The first adds 6 * 2 for its
    // indices, giving 140; format 2 is neither known index format, so its 6 indices take no space.
    for (const Case& c : {Case{kKolviXRMeshIndexFormat16, 140, true}, Case{2, 128, false}})
    {
        const KolviXRMeshDescriptor* d =
            AllocateMesh(&allocator, 4, 6, c.format, kMeshVertexAttributeNormals | kMeshVertexAttributeUVs, 77);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(allocator.GetCapacity(), size_t(140)) << c.format; // the second, smaller one keeps the block
        ASSERT_NE(d->positions, nullptr);
        // Normals follow 4 positions of 12 bytes, at 48; uvs follow 4 normals of 12 bytes, at 96.
        // Tangents were not requested and leave no gap.
        EXPECT_EQ(OffsetFrom(d->positions, d->normals), 48);
        EXPECT_EQ(OffsetFrom(d->positions, d->uvs), 96);
        EXPECT_EQ(d->tangents, nullptr);
        EXPECT_EQ(d->colors, nullptr);
        EXPECT_EQ(d->indices != nullptr, c.indices) << c.format;
        if (c.indices)
        {
            EXPECT_EQ(OffsetFrom(d->positions, d->indices), 128);
        }
        EXPECT_EQ(d->extraParameter, 77);
        EXPECT_EQ(allocator.GetActualAttributes(), uint32_t(kMeshVertexAttributeNormals | kMeshVertexAttributeUVs));
        EXPECT_TRUE(allocator.IsEngineOwned());
    }
    // A larger mesh grows the block to exactly its need.
    AllocateMesh(&allocator, 10, 3, kKolviXRMeshIndexFormat32, kAllAttributes, 0);
    // Growth is to the exact need, with no rounding: 10 * 52 + 3 * 4 = 532 bytes.
    EXPECT_EQ(allocator.GetCapacity(), size_t(10 * (12 + 12 + 16 + 8 + 4) + 3 * 4));
    // Counts whose size does not fit get no buffer instead of a short one.
    const KolviXRMeshDescriptor* huge = AllocateMesh(&allocator, SIZE_MAX / 4, 0, 2, 0, 0);
    // With SIZE_MAX / 4 vertices the largest stride that fits is 4, and positions alone take 12.
    EXPECT_EQ(huge->positions, nullptr);
    EXPECT_EQ(AllocateMesh(nullptr, 1, 1, 0, 0, 0), nullptr);
}

TEST(XRMeshAllocatorTest, AttributesNotAllowedAreLeftOut)
{
    // Only normals are allowed, while the mesh below asks for all four attributes.
    KolviXRMeshDataAllocator allocator(kMemVR, kMeshVertexAttributeNormals);
    const KolviXRMeshDescriptor* d = AllocateMesh(&allocator, 2, 0, 2, kAllAttributes, 0);
    EXPECT_NE(d->normals, nullptr);
    EXPECT_EQ(d->tangents, nullptr);
    EXPECT_EQ(allocator.GetActualAttributes(), uint32_t(kMeshVertexAttributeNormals));

    // The provider's own buffers: a pointer not allowed is cleared in the engine's view only.
    float positions[6] = {};
    // Two tangents of four floats each, matching the vertex count of 2.
    float tangents[8] = {};
    KolviXRMeshDescriptor own = {};
    own.positions = positions;
    own.tangents = tangents;
    own.vertexCount = 2;
    SetMeshBuffers(&allocator, &own);
    EXPECT_FALSE(allocator.IsEngineOwned());
    EXPECT_EQ(allocator.GetDescriptor().tangents, nullptr);
    EXPECT_EQ(allocator.GetProviderCopy().tangents, tangents);
    // Positions are not an optional attribute, so they set no bit, and the tangents were not
    // allowed.
    EXPECT_EQ(allocator.GetActualAttributes(), 0u);
    EXPECT_NE(allocator.GetBuffer(), nullptr); // kept for a later mesh
    // A null descriptor is ignored; the adopted one stays in effect.
    SetMeshBuffers(&allocator, nullptr);
    SetMeshValue(&allocator, 42);
    EXPECT_EQ(allocator.GetMeshValue(), 42u);

    KolviXRMeshInfoArray infos;
    KolviXRMeshInfo* first = AllocateMeshInfos(&infos, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(infos.infos.size(), 3u);
    EXPECT_EQ(AllocateMeshInfos(nullptr, 3), nullptr);
}

TEST(XRMeshingSubsystemTest, VersionOneProvidersAreAdapted)
{
    XRMeshingSubsystem meshing;
    // The userData is the number 5, and Function2 is left null to show that its slot falls back to
    // the default.
    const KolviXRMeshProviderV1 v1 = {reinterpret_cast<void*>(intptr_t(5)), &V1Function1, nullptr, &V1Function3};
    ASSERT_EQ(meshing.RegisterMeshProviderV1(&v1), 0);
    const KolviXRMeshProvider& p = meshing.GetProvider();
    // 5 + 2 = 7. p.userData is the subsystem's block, from which the adapter fetches the 5.
    EXPECT_EQ(p.Function1(&meshing, p.userData, reinterpret_cast<void*>(intptr_t(2))), 7);
    EXPECT_EQ(p.Function2(&meshing, p.userData, nullptr, nullptr), 1); // kept its default
    EXPECT_EQ(p.Function3(&meshing, p.userData, nullptr, nullptr, reinterpret_cast<void*>(intptr_t(3))), 15);
    EXPECT_EQ(p.Function4(&meshing, p.userData), 3);
    EXPECT_EQ(p.Function5(&meshing, p.userData), 3);
    // The copy of the version-1 record is the one block the subsystem owns.
    EXPECT_EQ(meshing.ownedBlocks.size(), 1u);

    // Null records answer 1; a null current record still leaves the defaults.
    EXPECT_EQ(meshing.RegisterMeshProviderV1(nullptr), 1);
    EXPECT_EQ(meshing.RegisterMeshProvider(nullptr), 1);
    // The null registration above replaced the adapters with the defaults, which accept a null
    // userData.
    EXPECT_EQ(meshing.GetProvider().Function1(&meshing, nullptr, nullptr), 1);
}

TEST(XRMeshingSubsystemTest, StoppingCancelsPendingGenerations)
{
    MeshSubsystemDescriptor descriptor;
    // Start needs a lifecycle provider that succeeds; without a running subsystem Stop would
    // return early and cancel nothing.
    descriptor.lifecycle = {&descriptor, {nullptr, &MeshingSucceed, &MeshingSucceed, &MeshingSucceed, &MeshingSucceed}};
    XRMeshingSubsystem meshing;
    meshing.descriptor = &descriptor;
    XRMeshGeneration* a = meshing.AddPendingGeneration({1, 0}, kAllAttributes);
    XRMeshGeneration* b = meshing.AddPendingGeneration({2, 0}, kAllAttributes);
    // The same id gives back the same record, even with a different attribute mask.
    EXPECT_EQ(meshing.AddPendingGeneration({1, 0}, 0), a);
    // A nonzero result makes it visible that cancelling clears it.
    a->result = 9;
    // Not running: nothing changes.
    meshing.Stop();
    EXPECT_EQ(a->status, XRMeshGenerationStatus::kInProgress);
    ASSERT_EQ(meshing.Start(), 0);
    meshing.Stop();
    EXPECT_EQ(a->status, XRMeshGenerationStatus::kCanceled);
    EXPECT_EQ(b->status, XRMeshGenerationStatus::kCanceled);
    EXPECT_EQ(a->result, 0u);
    // A finished one leaves the pending map; the subsystem frees both kinds.
    meshing.FinishGeneration({2, 0});
    // Only the record for {1, 0} is still pending. It and the finished one are freed when the
    // subsystem goes out of scope.
    EXPECT_EQ(meshing.GetPendingGenerations().size(), 1u);
    meshing.Shutdown();
}

// The pending map is hash-map memory; the generation records and the finished stack's nodes
// are VR memory, given back when the subsystem goes.
TEST(XRMeshingSubsystemTest, GenerationsAreCountedUnderTheirLabels)
{
    auto* meshing = new XRMeshingSubsystem();
    // Measured after construction, so the finished stack made in the constructor is already part
    // of this figure.
    const int64_t vrBefore = MemoryManager::GetAllocatedBytes(kMemVR);
    const int64_t mapBefore = MemoryManager::GetAllocatedBytes(kMemHashMap);
    meshing->AddPendingGeneration({1, 0}, kAllAttributes);
    meshing->AddPendingGeneration({2, 0}, kAllAttributes);
    meshing->FinishGeneration({2, 0});
    // At least, not exactly: two records and one stack node are certain, but the allocator may
    // count overhead as well.
    EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemVR) - vrBefore,
              static_cast<int64_t>(2 * sizeof(XRMeshGeneration) + sizeof(AtomicNode)));
    EXPECT_GT(MemoryManager::GetAllocatedBytes(kMemHashMap), mapBefore);
    delete meshing;
    // Below the starting figure, not equal to it, because the destructor also gives back the stack
    // that was counted in vrBefore.
    EXPECT_LT(MemoryManager::GetAllocatedBytes(kMemVR), vrBefore);
    EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemHashMap), mapBefore);
}

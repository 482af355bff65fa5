#pragma once
// The meshing kind of XR subsystem: a plug-in hands the engine meshes of the real-world
// surroundings. The subsystem holds the plug-in's mesh provider (current or version-1
// table), answers the allocation entries through which a provider either asks for one
// engine block holding a mesh's attributes and indices (non-interleaved: positions, then
// normals, tangents, uvs, colours when present, then the indices) or hands over buffers of
// its own, and ends pending generations on Stop (status 3) and Shutdown (after their
// background jobs are done). Issuing generations is left to a later generation path; the
// pending map and finished stack are where it keeps its records.
//
// Threading: the allocation entries on the provider's thread, one allocator from one thread
// at a time; registration and the lifecycle on the main thread.

#include "Modules/XR/XRKindsPluginInterface.h"
#include "Modules/XR/XRSensingPluginInterface.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/Map.h"
#include "Runtime/Jobs/JobFence.h"

#include <cstdint>
#include <vector>

class AtomicStack;

// The engine's allocator of one mesh's buffers. `buffer` grows to the largest mesh it has
// held and never shrinks; `engineOwned` says whether `descriptor` points into it.
class KolviXRMeshDataAllocator
{
  public:
    KolviXRMeshDataAllocator(MemLabelId label, uint32_t allowedAttributes);
    virtual ~KolviXRMeshDataAllocator();
    KolviXRMeshDataAllocator(const KolviXRMeshDataAllocator&) = delete;
    KolviXRMeshDataAllocator& operator=(const KolviXRMeshDataAllocator&) = delete;

    KolviXRMeshDescriptor* AllocateMesh(size_t vertexCount, size_t indexCount, int32_t indexFormat, uint32_t attributes,
                                        int32_t extraParameter);
    void SetMeshBuffers(const KolviXRMeshDescriptor& descriptor);
    void SetMeshValue(uint64_t value) { m_MeshValue = value; }

    const KolviXRMeshDescriptor& GetDescriptor() const { return m_Descriptor; }
    const KolviXRMeshDescriptor& GetProviderCopy() const { return m_ProviderCopy; }
    uint32_t GetActualAttributes() const { return m_ActualAttributes; }
    uint32_t GetAllowedAttributes() const { return m_AllowedAttributes; }
    size_t GetCapacity() const { return m_Capacity; }
    const void* GetBuffer() const { return m_Buffer; }
    uint64_t GetMeshValue() const { return m_MeshValue; }
    bool IsEngineOwned() const { return m_EngineOwned; }

  private:
    MemLabelId m_Label;
    uint8_t* m_Buffer = nullptr;
    size_t m_Capacity = 0;
    uint32_t m_AllowedAttributes;
    uint32_t m_ActualAttributes = 0;
    KolviXRMeshDescriptor m_Descriptor{};
    KolviXRMeshDescriptor m_ProviderCopy{};
    uint64_t m_MeshValue = 0;
    bool m_EngineOwned = false;
};

// The provider-sized array of mesh-info records behind AllocateMeshInfos.
struct KolviXRMeshInfoArray
{
    std::vector<KolviXRMeshInfo> infos;
};

enum class XRMeshGenerationStatus : int32_t
{
    kInProgress = 0,
    kSucceeded = 1,
    kFailed = 2,
    kCanceled = 3,
};

// A mesh generation as far as the subsystem touches it.
struct XRMeshGeneration
{
    XRMeshGeneration(MemLabelId label, uint32_t allowedAttributes) : allocator(label, allowedAttributes) {}
    XRMeshGenerationStatus status = XRMeshGenerationStatus::kInProgress;
    uint64_t result = 0;    // the mesh the generation fills, 0 when none
    JobFence backgroundJob; // on the background job queue
    KolviXRMeshDataAllocator allocator;
};

class XRMeshingSubsystem final : public XRKindSubsystem<XRManagedClassSlot::kMeshSubsystem>
{
  public:
    XRMeshingSubsystem();
    ~XRMeshingSubsystem() override;
    void Stop() override;
    void Shutdown() override;

    int32_t RegisterMeshProvider(const KolviXRMeshProvider* provider);
    int32_t RegisterMeshProviderV1(const KolviXRMeshProviderV1* provider);
    const KolviXRMeshProvider& GetProvider() const { return m_Provider; }

    // The generation path's entries: a pending generation for a mesh (replacing none: an id
    // already pending keeps its record), and a finished one handed to the finished stack.
    XRMeshGeneration* AddPendingGeneration(const TrackableId& mesh, uint32_t allowedAttributes);
    void FinishGeneration(const TrackableId& mesh);
    // Pending records by mesh, counted as hash-map memory; the records themselves are VR memory.
    using PendingGenerations = core::map<TrackableId, XRMeshGeneration*, std::less<TrackableId>, kMemLabel_HashMap>;
    const PendingGenerations& GetPendingGenerations() const { return m_Pending; }

    void CancelPendingGenerations();
    void WaitForPendingGenerations();

  private:
    void ResetProvider();

    KolviXRMeshProvider m_Provider{};
    PendingGenerations m_Pending;
    AtomicStack* m_Finished;
};

// The allocation entries of both meshing tables.
KolviXRMeshInfo* AllocateMeshInfos(KolviXRMeshInfoArray* infos, size_t count);
KolviXRMeshDescriptor* AllocateMesh(KolviXRMeshDataAllocator* allocator, size_t vertexCount, size_t indexCount,
                                    int32_t indexFormat, uint32_t attributes, int32_t extraParameter);
void SetMeshBuffers(KolviXRMeshDataAllocator* allocator, const KolviXRMeshDescriptor* descriptor);
void SetMeshValue(KolviXRMeshDataAllocator* allocator, uint64_t value);

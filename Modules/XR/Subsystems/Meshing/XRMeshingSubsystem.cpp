/*
 * Connects a plug-in's mesh provider to the engine and hands out the memory its meshes are written
 * into. Provider tables, current or version 1, end up in one record whose function slots are never
 * null, so callers need no checks. The allocation entries forward to an allocator that lays a mesh
 * out in one reusable block or adopts the provider's own pointers. Generations sit in a pending
 * map until FinishGeneration moves them to the finished stack, and the subsystem deletes what is
 * left in either place when it is destroyed.
 */
#include "Modules/XR/Subsystems/Meshing/XRMeshingSubsystem.h"

#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/AtomicStack.h"

#include <cstring>
#include <thread>

namespace
{
    constexpr size_t kMeshBufferAlignment = 16;
    // What a version-1 provider answers for the functions its table does not have.
    constexpr int32_t kMeshFunctionNotInVersion = 3;

    // The defaults stand in for functions a provider leaves null. Each ignores its arguments and
    // answers 1, the same value registration uses for failure, so they work with any userData,
    // null included.
    int32_t DefaultFunction1(KolviSubsystemHandle, void*, void*)
    {
        return 1;
    }
    int32_t DefaultFunction2(KolviSubsystemHandle, void*, void*, void*)
    {
        return 1;
    }
    int32_t DefaultFunction3(KolviSubsystemHandle, void*, void*, void*, void*)
    {
        return 1;
    }
    int32_t DefaultFunction(KolviSubsystemHandle, void*)
    {
        return 1;
    }
    // Fills slots 4 and 5 for version-1 providers, so a caller can tell "the table has no such
    // function" (3) from "the provider left it null" (1).
    int32_t NotInVersion1(KolviSubsystemHandle, void*)
    {
        return kMeshFunctionNotInVersion;
    }

    // A version-1 provider's record lives in a block the subsystem owns; the current record's
    // userData points at it and these forward each call with the copied userData.
    const KolviXRMeshProviderV1& Version1Record(void* block)
    {
        return *static_cast<const KolviXRMeshProviderV1*>(block);
    }
    // The adapters receive the owned block where a current provider would get its userData, and
    // pass the plug-in's own userData on in its place. They call the version-1 pointer unchecked,
    // so one may be installed only when that pointer is not null.
    int32_t Version1Adapter1(KolviSubsystemHandle handle, void* block, void* a)
    {
        const KolviXRMeshProviderV1& v1 = Version1Record(block);
        return v1.Function1(handle, v1.userData, a);
    }
    int32_t Version1Adapter2(KolviSubsystemHandle handle, void* block, void* a, void* b)
    {
        const KolviXRMeshProviderV1& v1 = Version1Record(block);
        return v1.Function2(handle, v1.userData, a, b);
    }
    int32_t Version1Adapter3(KolviSubsystemHandle handle, void* block, void* a, void* b, void* c)
    {
        const KolviXRMeshProviderV1& v1 = Version1Record(block);
        return v1.Function3(handle, v1.userData, a, b, c);
    }

    // Both registration entries turn the plug-in's handle back into a meshing subsystem and answer
    // 1 when it does not resolve to one.
    int32_t RegisterMeshProviderEntry(KolviSubsystemHandle handle, const KolviXRMeshProvider* provider)
    {
        XRMeshingSubsystem* meshing = XRKindFromHandle<XRMeshingSubsystem>(handle);
        return meshing == nullptr ? 1 : meshing->RegisterMeshProvider(provider);
    }
    int32_t RegisterMeshProviderV1Entry(KolviSubsystemHandle handle, const KolviXRMeshProviderV1* provider)
    {
        XRMeshingSubsystem* meshing = XRKindFromHandle<XRMeshingSubsystem>(handle);
        return meshing == nullptr ? 1 : meshing->RegisterMeshProviderV1(provider);
    }

    // Bytes per index: 2 or 4 for the two known formats, and 0 for any other value. A size of 0
    // means the mesh gets no index storage, whatever its index count.
    size_t IndexSize(int32_t indexFormat)
    {
        return indexFormat == kKolviXRMeshIndexFormat16 ? 2 : indexFormat == kKolviXRMeshIndexFormat32 ? 4 : 0;
    }

    // The optional attributes in buffer order, with their size per vertex.
    struct OptionalAttribute
    {
        MeshVertexAttributes bit;
        size_t bytesPerVertex;
    };
    // The order here is the layout order of the block: AllocateMesh walks this table twice, once
    // to add up the stride and once to place the pointers. A new attribute also needs a case in
    // both switches below, or its pointer would never be read or set.
    const OptionalAttribute kOptionalAttributes[] = {
        {kMeshVertexAttributeNormals, 12},
        {kMeshVertexAttributeTangents, 16},
        {kMeshVertexAttributeUVs, 8},
        {kMeshVertexAttributeColors, 4},
    };
    const void* AttributePointer(const KolviXRMeshDescriptor& d, MeshVertexAttributes bit)
    {
        switch (bit)
        {
        case kMeshVertexAttributeNormals:
            return d.normals;
        case kMeshVertexAttributeTangents:
            return d.tangents;
        case kMeshVertexAttributeUVs:
            return d.uvs;
        case kMeshVertexAttributeColors:
            return d.colors;
        default:
            return nullptr;
        }
    }
    void SetAttributePointer(KolviXRMeshDescriptor& d, MeshVertexAttributes bit, uint8_t* p)
    {
        switch (bit)
        {
        case kMeshVertexAttributeNormals:
            d.normals = reinterpret_cast<float*>(p);
            break;
        case kMeshVertexAttributeTangents:
            d.tangents = reinterpret_cast<float*>(p);
            break;
        case kMeshVertexAttributeUVs:
            d.uvs = reinterpret_cast<float*>(p);
            break;
        case kMeshVertexAttributeColors:
            d.colors = reinterpret_cast<uint32_t*>(p);
            break;
        default:
            break;
        }
    }
    constexpr size_t kPositionBytes = 12;
} // namespace

// ---------------------------------------------------------------------------------------
// The allocation entries.

KolviXRMeshInfo* AllocateMeshInfos(KolviXRMeshInfoArray* infos, size_t count)
{
    if (infos == nullptr)
        return nullptr;
    // Earlier records are replaced by zeroed ones, so a pointer from a previous call must not be
    // used after this.
    infos->infos.assign(count, KolviXRMeshInfo{});
    // A count of 0 answers null rather than whatever data() gives for an empty vector.
    return infos->infos.empty() ? nullptr : infos->infos.data();
}

// The four entries are free functions because they go into the plug-in's function tables; a null
// allocator makes each a no-op or a null answer.
KolviXRMeshDescriptor* AllocateMesh(KolviXRMeshDataAllocator* allocator, size_t vertexCount, size_t indexCount,
                                    int32_t indexFormat, uint32_t attributes, int32_t extraParameter)
{
    return allocator == nullptr
               ? nullptr
               : allocator->AllocateMesh(vertexCount, indexCount, indexFormat, attributes, extraParameter);
}

void SetMeshBuffers(KolviXRMeshDataAllocator* allocator, const KolviXRMeshDescriptor* descriptor)
{
    if (allocator != nullptr && descriptor != nullptr)
        allocator->SetMeshBuffers(*descriptor);
}

void SetMeshValue(KolviXRMeshDataAllocator* allocator, uint64_t value)
{
    if (allocator != nullptr)
        allocator->SetMeshValue(value);
}

// ---------------------------------------------------------------------------------------
// The allocator.

KolviXRMeshDataAllocator::KolviXRMeshDataAllocator(MemLabelId label, uint32_t allowedAttributes)
    : m_Label(label), m_AllowedAttributes(allowedAttributes)
{
}

// Only the engine's block is freed here. Buffers adopted through SetMeshBuffers stay with the
// provider, since m_Buffer never points at them.
KolviXRMeshDataAllocator::~KolviXRMeshDataAllocator()
{
    if (m_Buffer != nullptr)
        KOLVI_FREE(m_Label, m_Buffer);
}

// Describes the mesh, sizes one block for it, grows the buffer if needed and points the descriptor
// into it. The result is a copy inside the allocator, so it stays valid only until the next
// AllocateMesh or SetMeshBuffers overwrites it.
KolviXRMeshDescriptor* KolviXRMeshDataAllocator::AllocateMesh(size_t vertexCount, size_t indexCount,
                                                              int32_t indexFormat, uint32_t attributes,
                                                              int32_t extraParameter)
{
    m_Descriptor = KolviXRMeshDescriptor{};
    m_Descriptor.vertexCount = vertexCount;
    m_Descriptor.indexCount = indexCount;
    m_Descriptor.indexFormat = indexFormat;
    m_Descriptor.extraParameter = extraParameter;
    // Attributes the engine did not allow are dropped without an error; the provider sees this as
    // a null pointer in the returned descriptor.
    m_ActualAttributes = attributes & m_AllowedAttributes;

    // Positions are always present. With normals and uvs the stride is 12 + 12 + 8 = 32 bytes per
    // vertex.
    size_t stride = kPositionBytes;
    for (const OptionalAttribute& a : kOptionalAttributes)
        if (m_ActualAttributes & a.bit)
            stride += a.bytesPerVertex;
    const size_t indexSize = IndexSize(indexFormat);
    // Counts come from a plug-in: a size that does not fit gets no buffer rather than a
    // wrapped, short one.
    const bool fits = (vertexCount == 0 || stride <= SIZE_MAX / vertexCount) &&
                      (indexCount == 0 || indexSize <= (SIZE_MAX - stride * vertexCount) / indexCount);
    if (!fits)
    {
        // The descriptor still carries the requested counts but all its pointers are null, so a
        // provider must test the pointers before writing.
        m_ActualAttributes = 0;
        m_EngineOwned = true;
        m_ProviderCopy = m_Descriptor;
        return &m_ProviderCopy;
    }
    // For 4 vertices of stride 32 and 6 16-bit indices this is 2 * 6 + 32 * 4 = 140 bytes.
    const size_t needed = indexSize * indexCount + stride * vertexCount;
    // Growing frees the old block first and copies nothing, so pointers from an earlier mesh
    // dangle afterwards. A mesh that fits reuses the block with its old bytes still in it.
    if (needed > m_Capacity)
    {
        if (m_Buffer != nullptr)
            KOLVI_FREE(m_Label, m_Buffer);
        m_Buffer = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(m_Label, needed, kMeshBufferAlignment));
        // Capacity drops to 0 when the allocation fails, so the next call tries again instead of
        // trusting a block that is gone.
        m_Capacity = m_Buffer != nullptr ? needed : 0;
    }
    if (m_Buffer != nullptr)
    {
        uint8_t* cursor = m_Buffer;
        m_Descriptor.positions = reinterpret_cast<float*>(cursor);
        cursor += kPositionBytes * vertexCount;
        for (const OptionalAttribute& a : kOptionalAttributes)
        {
            if ((m_ActualAttributes & a.bit) == 0)
                continue;
            SetAttributePointer(m_Descriptor, a.bit, cursor);
            cursor += a.bytesPerVertex * vertexCount;
        }
        // The cursor now stands just past the last vertex attribute, which is where the indices
        // begin.
        if (indexSize != 0)
            m_Descriptor.indices = cursor;
    }
    m_EngineOwned = true;
    // The provider gets a copy, so changes it makes to the returned descriptor do not reach the
    // engine's view.
    m_ProviderCopy = m_Descriptor;
    return &m_ProviderCopy;
}

// Adopts the provider's pointers without copying the data, so those buffers must outlive the
// engine's use of the descriptor. The engine's own block is kept for a later AllocateMesh.
void KolviXRMeshDataAllocator::SetMeshBuffers(const KolviXRMeshDescriptor& descriptor)
{
    m_ProviderCopy = descriptor;
    m_Descriptor = descriptor;
    m_EngineOwned = false;
    // The attribute mask is rebuilt from the pointers: a bit is set only if the pointer is there
    // and the attribute is allowed. Other optional pointers are cleared in m_Descriptor, while
    // m_ProviderCopy keeps them as given.
    m_ActualAttributes = 0;
    for (const OptionalAttribute& a : kOptionalAttributes)
    {
        if (AttributePointer(m_Descriptor, a.bit) != nullptr && (m_AllowedAttributes & a.bit) != 0)
            m_ActualAttributes |= a.bit;
        else
            SetAttributePointer(m_Descriptor, a.bit, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// The descriptor.

XRSubsystem* MeshSubsystemDescriptor::CreateInstance()
{
    return new XRMeshingSubsystem();
}

// Registers both table versions under their own GUIDs. They differ only in which
// RegisterMeshProvider entry they hold. The tables are static because plug-ins keep calling
// through them after this returns.
void MeshSubsystemDescriptor::RegisterProviderInterface()
{
    static IKolviXRMeshing table = []
    {
        IKolviXRMeshing t;
        t.AllocateMeshInfos = &AllocateMeshInfos;
        t.AllocateMesh = &AllocateMesh;
        t.SetMeshBuffers = &SetMeshBuffers;
        t.SetMeshValue = &SetMeshValue;
        t.RegisterMeshProvider = &RegisterMeshProviderEntry;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        return t;
    }();
    static IKolviXRMeshingV1 tableV1 = []
    {
        IKolviXRMeshingV1 t;
        t.AllocateMeshInfos = &AllocateMeshInfos;
        t.AllocateMesh = &AllocateMesh;
        t.SetMeshBuffers = &SetMeshBuffers;
        t.SetMeshValue = &SetMeshValue;
        t.RegisterMeshProvider = &RegisterMeshProviderV1Entry;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kInterfaceGUID, &table);
    GetPluginInterfaceRegistry()->RegisterInterface(kKolviXRMeshingInterfaceV1GUID, &tableV1);
}

// ---------------------------------------------------------------------------------------
// The subsystem.

XRMeshingSubsystem::XRMeshingSubsystem() : m_Finished(AtomicStack::Create(kMemVR))
{
    // Makes the provider callable before any plug-in has registered.
    ResetProvider();
}

XRMeshingSubsystem::~XRMeshingSubsystem()
{
    // FinishGeneration stored the record in data[0]. The node does not own it, so both are
    // deleted, and the stack must be empty before it is destroyed.
    while (AtomicNode* node = m_Finished->Pop())
    {
        XRMeshGeneration* generation = static_cast<XRMeshGeneration*>(node->data[0]);
        KOLVI_DELETE(generation, kMemVR);
        KOLVI_DELETE(node, kMemVR);
    }
    AtomicStack::Destroy(m_Finished, kMemVR);
    // Pending records nobody finished are the subsystem's last owner.
    WaitForPendingGenerations();
    // Deleting a record also frees its mesh block through the allocator's destructor.
    for (auto& pending : m_Pending)
        KOLVI_DELETE(pending.second, kMemVR);
}

void XRMeshingSubsystem::ResetProvider()
{
    m_Provider = {nullptr, &DefaultFunction1, &DefaultFunction2, &DefaultFunction3, &DefaultFunction, &DefaultFunction};
}

int32_t XRMeshingSubsystem::RegisterMeshProvider(const KolviXRMeshProvider* provider)
{
    // Resetting first keeps functions of an earlier provider from mixing with the new one; a null
    // record therefore unregisters and still answers 1.
    ResetProvider();
    if (provider == nullptr)
        return 1;
    m_Provider.userData = provider->userData;
    if (provider->Function1 != nullptr)
        m_Provider.Function1 = provider->Function1;
    if (provider->Function2 != nullptr)
        m_Provider.Function2 = provider->Function2;
    if (provider->Function3 != nullptr)
        m_Provider.Function3 = provider->Function3;
    if (provider->Function4 != nullptr)
        m_Provider.Function4 = provider->Function4;
    if (provider->Function5 != nullptr)
        m_Provider.Function5 = provider->Function5;
    return 0;
}

int32_t XRMeshingSubsystem::RegisterMeshProviderV1(const KolviXRMeshProviderV1* provider)
{
    // Unlike the current-version path, null returns before any reset, so the provider already
    // registered stays in place.
    if (provider == nullptr)
        return 1;
    // The record is copied because the adapters read it on every call, long after the plug-in's
    // own struct may be gone.
    void* block = AddOwnedBlock(provider, sizeof(KolviXRMeshProviderV1), 32);
    // Null functions stay null here so that RegisterMeshProvider keeps the default for them; an
    // adapter would call through the null pointer.
    const KolviXRMeshProvider adapted = {block,
                                         provider->Function1 != nullptr ? &Version1Adapter1 : nullptr,
                                         provider->Function2 != nullptr ? &Version1Adapter2 : nullptr,
                                         provider->Function3 != nullptr ? &Version1Adapter3 : nullptr,
                                         &NotInVersion1,
                                         &NotInVersion1};
    return RegisterMeshProvider(&adapted);
}

XRMeshGeneration* XRMeshingSubsystem::AddPendingGeneration(const TrackableId& mesh, uint32_t allowedAttributes)
{
    // Indexing inserts a null pointer for a new id, which marks the record as still to be made.
    // For an id already pending, allowedAttributes is ignored.
    XRMeshGeneration*& slot = m_Pending[mesh];
    if (slot == nullptr)
        slot = KOLVI_NEW(XRMeshGeneration, kMemVR)(kMemVR, allowedAttributes);
    return slot;
}

// Moves ownership of the record from the map to the stack. An unknown id is ignored, so finishing
// twice does nothing the second time.
void XRMeshingSubsystem::FinishGeneration(const TrackableId& mesh)
{
    auto it = m_Pending.find(mesh);
    if (it == m_Pending.end())
        return;
    AtomicNode* node = KOLVI_NEW(AtomicNode, kMemVR){nullptr, {it->second, nullptr, nullptr}};
    m_Pending.erase(it);
    m_Finished->Push(node);
}

// Only marks the records: they stay in the map, and their background jobs are neither stopped nor
// waited for.
void XRMeshingSubsystem::CancelPendingGenerations()
{
    for (auto& pending : m_Pending)
    {
        pending.second->status = XRMeshGenerationStatus::kCanceled;
        pending.second->result = 0;
    }
}

// Blocks the calling thread, yielding in a loop until each job is done. A null fence means no job
// was scheduled and is passed over.
void XRMeshingSubsystem::WaitForPendingGenerations()
{
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    for (auto& pending : m_Pending)
    {
        const JobFence& job = pending.second->backgroundJob;
        while (!job.IsNull() && !background.IsJobFenceDone(job))
            std::this_thread::yield();
    }
}

void XRMeshingSubsystem::Stop()
{
    if (!IsRunning())
        return;
    CancelPendingGenerations();
    StopBase();
}

// Waits before cancelling, so that no background job is still at work on a record when its status
// and result are overwritten. Callbacks queued on the background queue then run before the base
// shuts down.
void XRMeshingSubsystem::Shutdown()
{
    WaitForPendingGenerations();
    CancelPendingGenerations();
    GetBackgroundJobQueue().RunQueuedCallbacks();
    ShutdownBase();
}

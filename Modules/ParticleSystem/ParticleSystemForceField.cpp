/*
 * Keeps the settings of each force field in a reference-counted, copy-on-write block and tracks
 * the registered fields in one global list. AcquireForUpdate hands out a counted reference to the
 * block, so an update can go on reading it while the field is edited, reset or destroyed. Edits go
 * through EditParameters, which first detaches the field from a block that someone else still
 * holds. The block also caches the pixels of its flow texture, refreshed on acquire when the
 * texture's instance ID has changed.
 */
#include "Modules/ParticleSystem/ParticleSystemForceField.h"

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParticleSystemForceField, "ParticleSystemForceField", "ParticleSystem", 96730,
                                        nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemForceField)

namespace
{
    // Non-owning pointers: a field must leave the list before its memory goes, which the
    // destructor ensures.
    std::vector<ParticleSystemForceField*> g_ForceFields;
} // namespace

bool ComputeFlowCacheCells(int32_t w, int32_t h, int32_t d, size_t& cells)
{
    cells = 0;
    if (w <= 0 || h <= 0 || d <= 0)
        return false;
    // Widened before multiplying: 2048 x 2048 x 1024 is 2^32, which would wrap to 0 in 32 bits and
    // slip under the limit.
    const uint64_t count = uint64_t(w) * uint64_t(h) * uint64_t(d);
    if (count > kMaxForceFieldFlowCells)
        return false;
    cells = size_t(count);
    return true;
}

ForceFieldParameters::ForceFieldParameters(MemLabelId label)
    : memoryLabel(label), pushX(label), pushY(label), pushZ(label), pullStrength(label), swirlSpeed(label),
      swirlBlend(label), dragStrength(label), flowSpeed(label), flowBlend(label), flowPixels(label)
{
    // Zero push, pull, swirl and drag make a new field inert until it is configured.
    for (MinMaxCurve* c : {&pushX, &pushY, &pushZ, &pullStrength, &swirlSpeed, &swirlBlend, &dragStrength})
        c->Reset(MinMaxCurveMode::Constant, 0.0f);
    flowSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
    flowBlend.Reset(MinMaxCurveMode::Constant, 1.0f);
}

// The count starts at 1 instead of being copied, since the holders of the source do not hold the
// copy. The list is written by hand, so a new member must be added here or detaching will lose its
// value.
ForceFieldParameters::ForceFieldParameters(const ForceFieldParameters& other)
    : memoryLabel(other.memoryLabel), referenceCount(1), shape(other.shape), innerDistance(other.innerDistance),
      outerDistance(other.outerDistance), cylinderLength(other.cylinderLength), pullPivot(other.pullPivot),
      axisJitterX(other.axisJitterX), axisJitterZ(other.axisJitterZ), pushX(other.pushX), pushY(other.pushY),
      pushZ(other.pushZ), pullStrength(other.pullStrength), swirlSpeed(other.swirlSpeed), swirlBlend(other.swirlBlend),
      dragStrength(other.dragStrength), dragScalesWithSize(other.dragScalesWithSize),
      dragScalesWithSpeed(other.dragScalesWithSpeed), flowTexture(other.flowTexture), flowSpeed(other.flowSpeed),
      flowBlend(other.flowBlend), flowTextureID(other.flowTextureID), flowPixels(other.flowPixels),
      flowWidth(other.flowWidth), flowHeight(other.flowHeight), flowDepth(other.flowDepth)
{
}

ForceFieldParameters* ForceFieldParameters::Create(MemLabelId label)
{
    return KOLVI_NEW(ForceFieldParameters, label)(label);
}

void ForceFieldParameters::Release()
{
    if (referenceCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    // Pairs with the release decrements of the other holders, so their last accesses to the block
    // happen before its deletion.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Copied to a local because the member is destroyed along with the object.
    const MemLabelId label = memoryLabel;
    ForceFieldParameters* self = this;
    KOLVI_DELETE(self, label);
}

// Consumes the caller's reference when the block is shared, so the caller must replace its pointer
// with the result.
ForceFieldParameters* ForceFieldParameters::MakeUnique()
{
    if (referenceCount.load(std::memory_order_acquire) == 1)
        return this;
    ForceFieldParameters* copy = KOLVI_NEW(ForceFieldParameters, memoryLabel)(*this);
    // Dropped only after copying, as this reference keeps the source alive. If the other holders
    // have let go meanwhile, this call frees it.
    Release();
    return copy;
}

void ForceFieldParameters::RebuildFlowCache(const Texture3D* texture, int32_t textureID)
{
    // Recorded before the early returns, so a missing or oversized texture is not tried again on
    // each acquire.
    flowTextureID = textureID;
    flowPixels.clear_dealloc();
    flowWidth = flowHeight = flowDepth = 0;
    if (texture == nullptr)
        return;
    const int32_t w = texture->GetDataWidth(), h = texture->GetDataHeight(), d = texture->GetDepth();
    size_t cells = 0;
    if (!ComputeFlowCacheCells(w, h, d, cells))
        return;
    flowPixels.resize_initialized(cells, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    // Pixels it cannot deliver leave the cache zero-filled: a flow of nothing.
    if (!texture->GetPixels(flowPixels.data(), flowPixels.size(), 0))
        std::fill(flowPixels.begin(), flowPixels.end(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    // Set last, so nonzero dimensions always come with width x height x depth cells in the cache.
    flowWidth = w;
    flowHeight = h;
    flowDepth = d;
}

ParticleSystemForceField::ParticleSystemForceField(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Parameters(ForceFieldParameters::Create(label))
{
}

ParticleSystemForceField::~ParticleSystemForceField()
{
    RemoveFromManager();
    // Drops just the field's own reference; a block still held by an update outlives the field.
    m_Parameters->Release();
}

void ParticleSystemForceField::Reset()
{
    Super::Reset();
    m_Parameters->Release();
    m_Parameters = ForceFieldParameters::Create(GetMemoryLabel());
}

// Do not keep the returned reference across AcquireForUpdate: the block may be shared by then, and
// writes need a fresh call.
ForceFieldParameters& ParticleSystemForceField::EditParameters()
{
    m_Parameters = m_Parameters->MakeUnique();
    return *m_Parameters;
}

ForceFieldParameters* ParticleSystemForceField::AcquireForUpdate()
{
    const int32_t textureID = m_Parameters->flowTexture.GetInstanceID();
    if (textureID != m_Parameters->flowTextureID)
    {
        ForceFieldParameters& block = EditParameters();
        block.RebuildFlowCache(block.flowTexture, textureID);
    }
    // This reference belongs to the caller, who must balance it with Release.
    m_Parameters->Retain();
    return m_Parameters;
}

void ParticleSystemForceField::AddToManager()
{
    ParticleSystemForceFieldManager::Add(*this);
}

void ParticleSystemForceField::RemoveFromManager()
{
    ParticleSystemForceFieldManager::Remove(*this);
}

void ParticleSystemForceFieldManager::Add(ParticleSystemForceField& field)
{
    // Adding a field twice leaves a single entry.
    if (std::find(g_ForceFields.begin(), g_ForceFields.end(), &field) == g_ForceFields.end())
        g_ForceFields.push_back(&field);
}

void ParticleSystemForceFieldManager::Remove(ParticleSystemForceField& field)
{
    // Does nothing for an unlisted field, so the destructor can call it unconditionally.
    g_ForceFields.erase(std::remove(g_ForceFields.begin(), g_ForceFields.end(), &field), g_ForceFields.end());
}

template <class TransferFunction> void ParticleSystemForceField::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A reader changes the block: one an update still holds is copied first.
    ForceFieldParameters& p = transfer.IsReading() ? EditParameters() : *m_Parameters;
    int32_t shape = int32_t(p.shape);
    transfer.Transfer(shape, "shape");
    // Clamped before the cast, so a stored 7 becomes shape 3 rather than an invalid enum value.
    p.shape = ForceFieldShape(std::clamp(shape, 0, 3));
    TransferNonNegativeFloat(p.innerDistance, "innerDistance", transfer);
    TransferNonNegativeFloat(p.outerDistance, "outerDistance", transfer);
    // Needs both distances loaded first: inner 5 with outer 3 gives inner 3.
    p.innerDistance = std::min(p.innerDistance, p.outerDistance);
    TransferNonNegativeFloat(p.cylinderLength, "cylinderLength", transfer);
    TransferClamped01Float(p.pullPivot, "pullPivot", transfer);
    TransferClamped01Float(p.axisJitterX, "axisJitterX", transfer);
    TransferClamped01Float(p.axisJitterZ, "axisJitterZ", transfer);
    transfer.Transfer(p.pushX, "pushX");
    transfer.Transfer(p.pushY, "pushY");
    transfer.Transfer(p.pushZ, "pushZ");
    transfer.Transfer(p.pullStrength, "pullStrength");
    transfer.Transfer(p.swirlSpeed, "swirlSpeed");
    transfer.Transfer(p.swirlBlend, "swirlBlend");
    transfer.Transfer(p.dragStrength, "dragStrength");
    transfer.Transfer(p.dragScalesWithSize, "dragScalesWithSize");
    transfer.Transfer(p.dragScalesWithSpeed, "dragScalesWithSpeed");
    transfer.Align();
    // Only the reference changes here; the next AcquireForUpdate sees the differing ID and
    // rebuilds the cached pixels.
    transfer.Transfer(p.flowTexture, "flowTexture");
    transfer.Transfer(p.flowSpeed, "flowSpeed");
    transfer.Transfer(p.flowBlend, "flowBlend");
}

const std::vector<ParticleSystemForceField*>& ParticleSystemForceFieldManager::GetForceFields()
{
    // This is the live list, so adding or removing a field while iterating can invalidate the
    // iterators.
    return g_ForceFields;
}

DECLARE_REGISTER_CLASS(ParticleSystemForceField)

void RegisterParticleSystemForceFieldClass()
{
    if (!TypeOf<ParticleSystemForceField>()->IsRegistered())
        RegisterClass_ParticleSystemForceField();
}
